#pragma once
// Starting the launcher again after its executable was replaced.
#include <sys/types.h>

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

// Starts `program` with `args` in its own session (so its own process group):
// standard input from /dev/null, standard output to `out_fd` (or shared with
// the launcher when -1), standard error dropped or shared, no other
// descriptor inherited. The error is the system's text.
struct SpawnOutput {
  int out_fd = -1;
  bool drop_stderr = false;
};
Result<pid_t> spawn_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const SpawnOutput& output = {});

// spawn_program with the launcher's own output, not waited for.
Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace bm::updater
