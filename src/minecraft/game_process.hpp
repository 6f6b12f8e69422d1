#pragma once
// Supervision of the started game: game.pid, the two output readers that copy
// every line into launcher-game.log and to the page (`game-log`), the exit
// watcher (`game-exit`, window shown again) and the running check / stop behind
// `is_game_running` and `stop_game`.
//
// Exit codes reported in `game-exit`: the process's own exit status (0-255);
// 128 + the signal number when a signal ended it (137 after `stop_game`'s
// SIGKILL, the shell's convention); -1 when waiting for the process failed.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/io/unique_fd.hpp"
#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "common/thread/guarded.hpp"
#include "minecraft/game_sink.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

// The game's main class; game.pid counts only for a process that runs it, so
// a pid reused by another program is never taken for the game.
inline constexpr std::string_view kLaunchWrapperClass = "net.minecraft.launchwrapper.Launch";

struct GameStatus {
  bool running = false;
  uint32_t pid = 0;  // meaningful only when running
};
json::Ordered game_status_to_json(const GameStatus& s);  // {"running":..,"pid":..|null}

void write_game_pid(const fs::path& game_dir, uint32_t pid);  // failures ignored
void delete_game_pid(const fs::path& game_dir);                // failures ignored

// Decimal digits with an optional "+", Unicode blanks around them, at most
// 4294967295; anything else is no pid.
std::optional<uint32_t> parse_game_pid(std::string_view text);

// Whether a /proc/<pid>/cmdline (NUL-separated arguments) is the game's.
bool is_game_command_line(std::string_view cmdline);

// Reads game.pid and checks the process. A readable game.pid that does not name
// a live game is deleted; an unreadable one is left alone.
GameStatus is_game_process_running(const fs::path& game_dir);

// true: a running game was found and killed (SIGKILL) and game.pid deleted;
// false: no game. Error: "Не удалось завершить процесс игры: {}" when the
// signal cannot be sent (game.pid then stays).
Result<bool> kill_game_process(const fs::path& game_dir);

// launcher-game.log, shared by the two readers of one game; one line per write
// under its lock.
// It stops growing at `max_bytes` (a runaway mod never fills the disk): the
// line that would pass it is replaced by kGameLogCut, and nothing follows.
inline constexpr uint64_t kMaxGameLogBytes = 64ull << 20;
inline constexpr std::string_view kGameLogCut = "[launcher] Вывод игры дальше не записан: журнал достиг предела";

class GameLog {
 public:
  // Takes `fd` over.
  explicit GameLog(int fd, uint64_t max_bytes = kMaxGameLogBytes) : fd_(File{UniqueFd(fd)}), max_bytes_(max_bytes) {}
  ~GameLog();
  GameLog(const GameLog&) = delete;
  GameLog& operator=(const GameLog&) = delete;
  // Writes the line and "\n"; failures and a poisoned lock skip the line.
  void write_line(std::string_view line);

 private:
  struct File {
    UniqueFd fd;
    uint64_t written = 0;
    bool cut = false;
  };
  Guarded<File> fd_;
  uint64_t max_bytes_;
};

// Lines to the page: at most this many per reader each second; the rest are
// counted and told as one line (kGameLogSkipped with the count) when the
// second is over or the output ends. The log file keeps them all.
inline constexpr size_t kGameLogEventsPerSecond = 500;
inline constexpr std::string_view kGameLogSkipped = "[launcher] Строк вывода пропущено: {}";

// Creates or empties launcher-game.log; none when it cannot be opened.
std::shared_ptr<GameLog> open_game_log(const fs::path& game_dir);

// The longest line of game output kept whole; a longer one goes on as further
// lines of at most this many bytes (cut before a UTF-8 character, not inside).
inline constexpr size_t kMaxGameLine = 64 * 1024;

// Reader body: reads the pipe to its end in 8 KiB reads, one line at a time
// ("\n" and a "\r" before it removed; a last line without "\n" delivered at the
// end; see kMaxGameLine), writes it to the log and emits `game-log` with `prefix` before it.
// Invalid UTF-8 is replaced. Closes the pipe.
void read_game_output(int fd, const GameSink& sink, const std::shared_ptr<GameLog>& log, std::string_view prefix);

// The reported code of a waitpid status (see the header comment).
int exit_code_of_wait_status(int status);
// The exit code of a child that has already ended, reaping it; none while it
// runs or when the question fails.
std::optional<int> poll_game_exit(pid_t pid);

// Watcher body: waits for the child, deletes game.pid, emits `game-exit` and,
// with closeOnLaunch, unminimizes, shows and focuses the window.
void watch_game_exit(pid_t pid, const GameSink& sink, const fs::path& game_dir, bool close_on_launch);

// The three detached threads of a started game; each owns copies of what it
// uses. The system's text when a thread cannot be started.
Status start_output_readers(const GameSink& sink, int out_fd, int err_fd, const std::shared_ptr<GameLog>& log);
Status start_exit_watcher(const GameSink& sink, pid_t pid, const fs::path& game_dir, bool close_on_launch);

}  // namespace bm::minecraft
