#pragma once
// Starts the game's Java without a shell: argv as given, standard input from
// /dev/null, standard output and error into two pipes, its own session, the
// launcher's environment, and no other descriptor of the launcher inherited.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace bm::minecraft {

struct GameChild {
  pid_t pid = -1;
  int out_fd = -1;  // read ends, close-on-exec
  int err_fd = -1;
};

// argv[0] is the program, made absolute against the launcher's own folder
// before the child changes into `working_dir`. The error is the system's text.
Result<GameChild> start_game_process(const std::vector<std::string>& argv, const std::filesystem::path& working_dir);

}  // namespace bm::minecraft
