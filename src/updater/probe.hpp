#pragma once
// Starting a downloaded executable once, before it replaces the launcher, to
// see that it runs on this machine and is the version it was offered as.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace bm::updater {

// Runs `program --version` (standard input from /dev/null, standard error
// dropped, its own process group) and answers what it printed, without the
// trailing line end, when it exited 0 within `limit`. A program that does not
// end in time, or when `cancelled` is set, is killed. At most 256 bytes of its
// output are kept.
Result<std::string> probe_version(const std::filesystem::path& program, std::chrono::milliseconds limit,
                                  const std::atomic<bool>* cancelled = nullptr);

}  // namespace bm::updater
