#include "fakes/headless_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace bm::test {

namespace {
std::vector<std::string> headless_argv(const std::filesystem::path& binary,
                                       const std::optional<std::filesystem::path>& endpoints_file) {
  std::vector<std::string> args = {binary.string()};
  if (endpoints_file) {
    args.push_back("--endpoints");
    args.push_back(endpoints_file->string());
  }
  return args;
}
}  // namespace

HeadlessProcess::HeadlessProcess(const std::filesystem::path& home, std::optional<std::filesystem::path> endpoints_file,
                                 std::map<std::string, std::string> env, const std::filesystem::path& binary)
    : HeadlessProcess(headless_argv(binary, endpoints_file), home, std::move(env)) {}

HeadlessProcess::HeadlessProcess(std::vector<std::string> args, const std::filesystem::path& home,
                                 std::map<std::string, std::string> env) {
  std::filesystem::create_directories(home / "run");
  // The XDG specification wants the runtime directory accessible to its owner only. `replace` sets
  // exactly 0700, whatever the umask left.
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  std::map<std::string, std::string> vars;
  // Later writes to `vars` win: the inherited environment first, then the folders under home, then
  // the caller's `env`. Splitting at the first '=' keeps values that contain one: "A=b=c" gives A
  // and "b=c".
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars["HOME"] = home.string();
  vars["XDG_CONFIG_HOME"] = (home / ".config").string();
  vars["XDG_DATA_HOME"] = (home / ".local" / "share").string();
  vars["XDG_RUNTIME_DIR"] = (home / "run").string();
  for (auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> env_strings;
  for (auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  // These pointers refer into env_strings, which must be complete by now and must not change
  // before execve().
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps the original pipe ends out of the started program; the dup2() copies on 0 and
  // 1 lack the flag and stay open. If the child inherited the write end of its own input, it would
  // never see end of input.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The arrays are built before the fork, so the child makes only plain system calls. setpgid(0,
  // 0) makes its group id equal its pid, which lets finish() signal the group as -pid_. A failed
  // execve() shows up as exit code 127.
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  ::signal(SIGPIPE, SIG_IGN);
}

HeadlessProcess::~HeadlessProcess() {
  if (!finished_) finish(std::chrono::seconds(5));
  if (in_fd_ >= 0) ::close(in_fd_);
  if (out_fd_ >= 0) ::close(out_fd_);
}

void HeadlessProcess::send_raw(const std::string& line) {
  std::string data = line + "\n";
  const char* p = data.data();
  size_t left = data.size();
  // A pipe may take only part of the data, so the loop goes on from where write() stopped.
  while (left > 0) {
    ssize_t n = ::write(in_fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // SIGPIPE is ignored since the constructor, so a child that has gone appears here as a
      // failed write. The rest of the line is dropped without a report.
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void HeadlessProcess::send(int id, const std::string& cmd, const Json& args) {
  send_raw(Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
}

std::optional<HeadlessProcess::Json> HeadlessProcess::next(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered lines come first, since one read can bring several. With a timeout of 0 this is all
    // next() does, which finish() relies on. An unfinished last line stays in buffer_.
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      raw_.push_back(line);
      try {
        return Json::parse(line);
      } catch (...) {
        // A line that isn't JSON is wrapped instead of thrown, so stray output can still be seen
        // by a test.
        return Json{{"unparsed", line}};
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{out_fd_, POLLIN, 0};
    int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return std::nullopt;
    }
    char buf[65536];
    ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<HeadlessProcess::Json> HeadlessProcess::wait_for(const std::function<bool(const Json&)>& match,
                                                               std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // One deadline covers all the lines read, so a talkative child can't extend the wait. Unlike
    // next(), a timeout of 0 returns without looking at the buffer.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = next(left);
    if (!line) return std::nullopt;
    if (match(*line)) return line;
    seen_.push_back(*line);
  }
}

std::optional<HeadlessProcess::Json> HeadlessProcess::reply(int id, std::chrono::milliseconds timeout) {
  // contains() is false for values that aren't objects, which keeps j["id"] from being applied to
  // them.
  return wait_for([id](const Json& j) { return j.contains("id") && j["id"] == id; }, timeout);
}

int HeadlessProcess::finish(std::chrono::milliseconds timeout) {
  if (in_fd_ >= 0 && !finished_) {
    ::close(in_fd_);
    in_fd_ = -1;
  }
  return wait_exit(timeout);
}

int HeadlessProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (finished_) return -1;
  finished_ = true;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      return -1;
    }
    // Keep draining so the child never blocks on a full pipe.
    pollfd pfd{out_fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 20) > 0) {
      char buf[65536];
      ssize_t n = ::read(out_fd_, buf, sizeof buf);
      if (n > 0) buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  // Collect what is still in the pipe.
  for (;;) {
    char buf[65536];
    ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) break;
    buffer_.append(buf, static_cast<size_t>(n));
  }
  while (auto line = next(std::chrono::milliseconds(0))) seen_.push_back(*line);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bm::test
