#include "updater/probe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/io/files.hpp"
#include "common/text/text.hpp"
#include "updater/restart.hpp"

namespace bm::updater {

namespace {

constexpr size_t kMaxAnswerBytes = 256;
constexpr std::string_view kFlag = "--version";

}  // namespace

Result<std::string> probe_version(const std::filesystem::path& program, std::chrono::milliseconds limit,
                                  const std::atomic<bool>* cancelled) {
  auto out = files::open_pipe();
  if (!out) return fail("cannot start the new version: " + out.error());
  // Its own session is its own process group: a script's children go with it when it is killed.
  auto pid = spawn_program(program, {std::string(kFlag)}, {.out_fd = out->write.get(), .drop_stderr = true});
  if (!pid) return fail("the new version cannot be started here: " + pid.error());
  out->write.reset();

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  std::string answer;
  bool eof = false, ended = false, stopped = false;
  int status = 0;
  auto drain = [&] {
    char buf[512];
    for (;;) {
      ssize_t n = ::read(out->read.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        eof = n == 0;
        return;
      }
      answer.append(buf, std::min(static_cast<size_t>(n), kMaxAnswerBytes - std::min(answer.size(), kMaxAnswerBytes)));
    }
  };
  ::fcntl(out->read.get(), F_SETFL, O_NONBLOCK);
  while (!ended) {
    if (Clock::now() >= deadline || (cancelled && cancelled->load())) {
      stopped = true;
      break;
    }
    if (!eof) {
      pollfd p{out->read.get(), POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) drain();
    } else {
      ::usleep(10'000);
    }
    pid_t w = ::waitpid(*pid, &status, WNOHANG);
    if (w == *pid || (w < 0 && errno != EINTR)) ended = true;
  }
  if (stopped) {
    ::kill(-*pid, SIGKILL);
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (cancelled && cancelled->load()) return fail(std::string("the start test was cancelled"));
    return fail(fmt("the new version failed its start test: `{}` did not end within {} ms", kFlag, limit.count()));
  }
  if (!eof) drain();
  if (WIFSIGNALED(status))
    return fail(fmt("the new version failed its start test: `{}` was ended by signal {}", kFlag, WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail(fmt("the new version failed its start test: `{}` exited with status {}", kFlag,
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  return std::string(trim_trailing(trim_trailing(answer, '\n'), '\r'));
}

}  // namespace bm::updater
