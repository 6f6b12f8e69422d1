#include "minecraft/game_spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "common/io/files.hpp"
#include "common/io/unique_fd.hpp"

extern char** environ;

namespace bm::minecraft {

namespace {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};


}  // namespace

Result<GameChild> start_game_process(const std::vector<std::string>& argv, const std::filesystem::path& working_dir) {
  if (argv.empty()) return fail(files::describe_errno(EINVAL));
  std::error_code ec;
  std::filesystem::path program = std::filesystem::absolute(argv[0], ec);
  if (ec) return fail(files::describe_errno(ec.value()));
  std::string program_text = program.string();

  PipeEnds out, err;
  BM_TRY_ASSIGN(out, files::open_pipe());
  BM_TRY_ASSIGN(err, files::open_pipe());

  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&s.actions, err.write.get(), 2);
  posix_spawn_file_actions_addchdir_np(&s.actions, working_dir.c_str());
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  // Own session (no terminal signals from the launcher's), default signal
  // dispositions and an empty mask, whatever the launcher ignores or blocks.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  args.push_back(program_text.data());
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program_text.c_str(), &s.actions, &s.attr, args.data(), environ);
  out.write.reset();
  err.write.reset();
  if (rc != 0) return fail(files::describe_errno(rc));
  return GameChild{pid, out.read.release(), err.read.release()};
}

}  // namespace bm::minecraft
