#include "minecraft/game_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/events.hpp"
#include "common/io/files.hpp"
#include "common/text/text.hpp"
#include "common/thread/worker.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kStopFailed = "Не удалось завершить процесс игры: ";

fs::path pid_file(const fs::path& game_dir) { return game_dir / "game.pid"; }

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

json::Ordered game_status_to_json(const GameStatus& s) {
  json::Ordered out = json::Ordered::object();
  out["running"] = s.running;
  out["pid"] = s.running ? json::Ordered(s.pid) : json::Ordered(nullptr);
  return out;
}

void write_game_pid(const fs::path& game_dir, uint32_t pid) {
  (void)files::write_whole(pid_file(game_dir), std::to_string(pid));
}

void delete_game_pid(const fs::path& game_dir) {
  std::error_code ec;
  fs::remove(pid_file(game_dir), ec);
}

std::optional<uint32_t> parse_game_pid(std::string_view text) {
  text = trim_unicode_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

bool is_game_command_line(std::string_view cmdline) {
  while (!cmdline.empty()) {
    size_t end = cmdline.find('\0');
    std::string_view arg = cmdline.substr(0, end);
    if (arg == kLaunchWrapperClass) return true;
    if (end == std::string_view::npos) break;
    cmdline.remove_prefix(end + 1);
  }
  return false;
}

GameStatus is_game_process_running(const fs::path& game_dir) {
  auto text = files::read_all(pid_file(game_dir));
  if (!text || !is_valid_utf8(*text)) return {};
  auto pid = parse_game_pid(*text);
  // /proc has no process 0, and a zombie's command line is empty.
  if (pid && *pid != 0) {
    auto cmdline = files::read_all(fs::path("/proc") / std::to_string(*pid) / "cmdline");
    if (cmdline && is_game_command_line(*cmdline)) return {true, *pid};
  }
  delete_game_pid(game_dir);
  return {};
}

Result<bool> kill_game_process(const fs::path& game_dir) {
  GameStatus status = is_game_process_running(game_dir);
  if (!status.running) {
    delete_game_pid(game_dir);
    return false;
  }
  // A process that ended since the check counts as stopped; any other refusal
  // leaves the game running, so game.pid must keep tracking it.
  if (::kill(static_cast<pid_t>(status.pid), SIGKILL) != 0 && errno != ESRCH)
    return fail(kStopFailed + files::describe_errno(errno));
  delete_game_pid(game_dir);
  return true;
}

GameLog::~GameLog() = default;

void GameLog::write_line(std::string_view line) {
  auto f = fd_.lock();
  if (!f || (*f)->cut) return;
  File& file = **f;
  std::string text(line);
  text.push_back('\n');
  if (file.written + text.size() > max_bytes_) {
    text = std::string(kGameLogCut) + "\n";
    file.cut = true;
  }
  size_t done = 0;
  (void)files::write_fully(file.fd.get(), text, &done);  // a line that fails is skipped
  file.written += done;
}

std::shared_ptr<GameLog> open_game_log(const fs::path& game_dir) {
  int fd = ::open((game_dir / "launcher-game.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_shared<GameLog>(fd);
}

void read_game_output(int fd, const GameSink& sink, const std::shared_ptr<GameLog>& log, std::string_view prefix) {
  const UniqueFd owned(fd);
  // The page gets at most kGameLogEventsPerSecond lines a second from this reader.
  auto window = std::chrono::steady_clock::now();
  size_t sent = 0, skipped = 0;
  auto tell_skipped = [&] {
    if (skipped == 0) return;
    emit_event(sink, events::kGameLog, json::Ordered(std::string(prefix) + fmt(kGameLogSkipped, skipped)));
    skipped = 0;
  };
  auto deliver = [&](std::string_view raw) {
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    std::string line = to_valid_utf8(raw);
    if (log) log->write_line(line);
    const auto now = std::chrono::steady_clock::now();
    if (now - window >= std::chrono::seconds(1)) {
      tell_skipped();
      window = now;
      sent = 0;
    }
    if (sent >= kGameLogEventsPerSecond) {
      ++skipped;
      return;
    }
    ++sent;
    emit_event(sink, events::kGameLog, json::Ordered(std::string(prefix) + line));
  };
  // A line longer than the bound goes on as further lines, cut before a
  // character rather than inside one.
  auto deliver_long = [&](std::string_view text) {
    while (text.size() > kMaxGameLine) {
      size_t cut = kMaxGameLine;
      for (int back = 0; back < 3 && cut > 0 && is_utf8_continuation(text[cut]); ++back) --cut;
      if (cut == 0) cut = kMaxGameLine;
      deliver(text.substr(0, cut));
      text.remove_prefix(cut);
    }
    return text;
  };
  std::string pending;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // What is pending holds no line break yet: search only the new bytes.
    size_t from = pending.size();
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', from)) != std::string::npos; start = from = nl + 1)
      deliver(deliver_long(std::string_view(pending).substr(start, nl - start)));
    // An unfinished line keeps less than the bound in memory.
    std::string_view rest = std::string_view(pending).substr(start);
    if (rest.size() > kMaxGameLine) start = pending.size() - deliver_long(rest).size();
    pending.erase(0, start);
  }
  if (!pending.empty()) deliver(pending);
  tell_skipped();
}

int exit_code_of_wait_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::optional<int> poll_game_exit(pid_t pid) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r != pid) return std::nullopt;
  return exit_code_of_wait_status(status);
}

void watch_game_exit(pid_t pid, const GameSink& sink, const fs::path& game_dir, bool close_on_launch) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  int code = r == pid ? exit_code_of_wait_status(status) : -1;
  delete_game_pid(game_dir);
  emit_event(sink, events::kGameExit, json::Ordered(code));
  if (close_on_launch && sink.restore_window) sink.restore_window();
}

Status start_output_readers(const GameSink& sink, int out_fd, int err_fd, const std::shared_ptr<GameLog>& log) {
  if (out_fd >= 0)
    BM_TRY(start_detached([sink, out_fd, log] { read_game_output(out_fd, sink, log, ""); }, "bm-game-stdout"));
  if (err_fd >= 0)
    BM_TRY(start_detached([sink, err_fd, log] { read_game_output(err_fd, sink, log, "[stderr] "); },
                          "bm-game-stderr"));
  return {};
}

Status start_exit_watcher(const GameSink& sink, pid_t pid, const fs::path& game_dir, bool close_on_launch) {
  return start_detached([sink, pid, game_dir, close_on_launch] { watch_game_exit(pid, sink, game_dir, close_on_launch); },
                        "bm-game-exit");
}

}  // namespace bm::minecraft
