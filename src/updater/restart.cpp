#include "updater/restart.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include "common/io/files.hpp"

extern char** environ;

namespace bm::updater {

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running executable: " + files::describe_errno(ec.value()));
  // The kernel marks a file that was removed or replaced since it was started.
  constexpr std::string_view kDeleted = " (deleted)";
  // The existence test spares a file whose real name ends in " (deleted)".
  if (std::string text = p.string(); text.ends_with(kDeleted) && !std::filesystem::exists(p, ec))
    return fail("the running executable " + text.substr(0, text.size() - kDeleted.size()) +
                " was removed or replaced since it started; start the launcher again");
  return p;
}

std::vector<std::string> running_arguments() {
  std::vector<std::string> out;
  auto text = files::read_all("/proc/self/cmdline");
  // An unreadable command line gives an empty list, not an error.
  if (!text) return out;
  size_t start = text->find('\0');  // skip the program's own name
  // Each argument ends in a NUL, so `start` sits on the NUL before the next one. "a\0\0b\0" yields
  // an empty argument and "b"; the last NUL starts nothing.
  while (start != std::string::npos && start + 1 < text->size()) {
    size_t end = text->find('\0', start + 1);
    out.push_back(text->substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
    start = end;
  }
  return out;
}

Result<pid_t> spawn_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const SpawnOutput& output) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output.out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, output.out_fd, 1);
  if (output.drop_stderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program_text = program.string();
  std::vector<char*> argv{program_text.data()};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program_text.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(files::describe_errno(rc));
  return pid;
}

Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  BM_TRY(spawn_program(program, args));
  return {};
}

}  // namespace bm::updater
