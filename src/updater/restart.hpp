#pragma once
// Starting the launcher again after its executable was replaced.
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace bm::updater {

// The file of the running program (links resolved); an error when that file
// was removed or replaced while the program runs.
Result<std::filesystem::path> running_executable();

// The running program's arguments after its name.
std::vector<std::string> running_arguments();

// Starts `program` with `args` in its own session: standard input from
// /dev/null, standard output and error shared with the launcher, no other
// descriptor inherited. The error is the system's text.
Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace bm::updater
