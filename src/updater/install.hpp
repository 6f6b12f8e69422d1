#pragma once
// Downloading the offered release and putting it in place of the running
// executable: a private temporary file beside it, the signature checked on the
// bytes that file holds, then mode 0755, fsync and an atomic rename, and the
// new executable started.
#include <atomic>
#include <filesystem>
#include <functional>

#include "common/result.hpp"
#include "updater/feed.hpp"
#include "updater/progress.hpp"
#include "updater/updater.hpp"

namespace bm::updater {

// Starts the executable that was just put in place.
using RestartHook = std::function<Status(const std::filesystem::path& executable)>;

// The download request was answered with a status outside 200..299.
inline constexpr std::string_view kDownloadStatusError = "Download request failed with status: {}";

// Nothing is changed on any failure before the rename; a restart that fails
// after it is an error of its own (the new file stays in place).
Status download_and_install(const Updater& updater, const Release& release, const std::filesystem::path& executable,
                            const ProgressSink& on_piece, const RestartHook& restart);

// One install at a time in this process: `held` is false when another runs.
struct InstallSlot {
  InstallSlot();
  ~InstallSlot();
  InstallSlot(const InstallSlot&) = delete;
  InstallSlot& operator=(const InstallSlot&) = delete;
  bool held = false;
};

}  // namespace bm::updater
