#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/text/text.hpp"
#include "fakes/game_recorder.hpp"
#include "minecraft/game_process.hpp"
#include "minecraft/game_spawn.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
using bm::test::GameRecorder;
using bm::test::read_file;
using bm::test::TempDir;
using bm::test::write_file;

namespace {

// A shell child whose command line names the game's main class.
GameChild start_shell(const std::string& script, const std::filesystem::path& dir) {
  // With sh -c, the word after the script becomes $0, so the class name is never run; it is only
  // there to be seen in the process's command line.
  auto child = start_game_process({"/bin/sh", "-c", script, std::string(kLaunchWrapperClass)}, dir);
  EXPECT_TRUE(child) << child.error();
  return *child;
}

// The kernel fills in a new command line a moment after the spawn returns.
void wait_for_command_line(pid_t pid) {
  auto cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
  // Gives up after 1000 polls of 1 ms without reporting anything; a test would then fail at its
  // own running check.
  for (int i = 0; i < 1000 && read_file(cmdline).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<std::string> log_events(const GameRecorder& recorder) {
  std::vector<std::string> out;
  for (const auto& e : recorder.events())
    if (e.name == "game-log") out.push_back(e.payload.get<std::string>());
  return out;
}

// Runs both readers of a child to their end and waits for it.
int run_to_end(const GameChild& child, GameRecorder& recorder, const std::shared_ptr<GameLog>& log) {
  std::thread out([&] { read_game_output(child.out_fd, recorder.sink(), log, ""); });
  std::thread err([&] { read_game_output(child.err_fd, recorder.sink(), log, "[stderr] "); });
  out.join();
  err.join();
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return exit_code_of_wait_status(status);
}

}  // namespace

TEST(GamePid, ParseTable) {
  struct Case {
    const char* text;
    std::optional<uint32_t> pid;
  };
  // White space around the number and one leading plus are accepted; a minus, a letter or an inner
  // space is not. The range is that of uint32_t: 4294967295 passes and 4294967296 is refused. A
  // sign without digits is no number.
  const Case cases[] = {
      {"4712", 4712u},         {"4712\n", 4712u},   {"  +4712 \r\n", 4712u}, {"4294967295", 4294967295u},
      {"-4712", std::nullopt}, {"4712a", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
      {"-", std::nullopt},     {"12345678901", std::nullopt}, {"4294967296", std::nullopt}, {"47 12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_game_pid(c.text), c.pid) << c.text;
}

TEST(GamePid, StaleOrForeignFileIsDeleted) {
  TempDir dir;
  EXPECT_FALSE(is_game_process_running(dir.path()).running);  // no file: nothing to delete

  for (std::string text : std::vector<std::string>{"-4712", "4712a", "", "12345678901", std::to_string(::getpid())}) {
    // The last one is this test: alive, but not the game.
    write_file(dir / "game.pid", text);
    auto s = is_game_process_running(dir.path());
    EXPECT_FALSE(s.running) << text;
    EXPECT_FALSE(std::filesystem::exists(dir / "game.pid")) << text;
    // The pid key stays in the answer as null instead of being left out.
    EXPECT_EQ(json::dump_compact(game_status_to_json(s)), R"({"running":false,"pid":null})");
  }

  write_file(dir / "game.pid", "\xFF\xFE");  // unreadable as text: left alone
  EXPECT_FALSE(is_game_process_running(dir.path()).running);
  EXPECT_TRUE(std::filesystem::exists(dir / "game.pid"));
}

TEST(GamePid, KillOnlyWithoutGameAnswersFalse) {
  TempDir dir;
  write_file(dir / "game.pid", "junk");
  // Finding no game is a success holding false, not an error, and the stale file is removed on the
  // way, as in the status check.
  auto r = kill_game_process(dir.path());
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_FALSE(std::filesystem::exists(dir / "game.pid"));
}

TEST(GameSupervision, RunningGameIsFoundStoppedAndReported) {
  TempDir dir;
  // The shell stays the process (no exec), so its command line keeps the class.
  GameChild child = start_shell("sleep 30; exit 0", dir.path());
  wait_for_command_line(child.pid);
  write_game_pid(dir.path(), static_cast<uint32_t>(child.pid));
  EXPECT_EQ(read_file(dir / "game.pid"), std::to_string(child.pid));

  auto s = is_game_process_running(dir.path());
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.pid, static_cast<uint32_t>(child.pid));
  EXPECT_EQ(json::dump_compact(game_status_to_json(s)), "{\"running\":true,\"pid\":" + std::to_string(child.pid) + "}");

  GameRecorder recorder;
  std::thread watcher([&] { watch_game_exit(child.pid, recorder.sink(), dir.path(), false); });
  auto stopped = kill_game_process(dir.path());
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(*stopped);
  watcher.join();
  ::kill(-child.pid, SIGKILL);  // the shell's own sleep, in the game's session
  ::close(child.out_fd);
  ::close(child.err_fd);

  auto events = recorder.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "game-exit");
  EXPECT_EQ(events[0].payload, 128 + SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(dir / "game.pid"));
  EXPECT_TRUE(recorder.actions().empty());  // closeOnLaunch off: the window is never touched
}

TEST(GameSupervision, WatcherRestoresWindowWithCloseOnLaunch) {
  TempDir dir;
  GameChild child = start_shell("exit 3", dir.path());
  write_game_pid(dir.path(), static_cast<uint32_t>(child.pid));
  GameRecorder recorder;
  watch_game_exit(child.pid, recorder.sink(), dir.path(), true);
  ::close(child.out_fd);
  ::close(child.err_fd);
  ASSERT_EQ(recorder.events().size(), 1u);
  EXPECT_EQ(recorder.events()[0].payload, 3);
  EXPECT_EQ(recorder.actions(), (std::vector<std::string>{"restore"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "game.pid"));

  GameRecorder failing;  // a failed wait still reports and cleans up
  write_game_pid(dir.path(), 1);
  watch_game_exit(::getpid(), failing.sink(), dir.path(), false);
  EXPECT_EQ(failing.events().at(0).payload, -1);
  EXPECT_FALSE(std::filesystem::exists(dir / "game.pid"));
}

TEST(GameSupervision, ExitCodes) {
  EXPECT_EQ(exit_code_of_wait_status(0), 0);
  TempDir dir;
  struct Case {
    const char* script;
    int code;
  };
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 255", 255}, Case{"kill -TERM $$", 128 + SIGTERM}}) {
    // These scripts print nothing, so the pipes can be closed before the child has ended.
    GameChild child = start_shell(c.script, dir.path());
    ::close(child.out_fd);
    ::close(child.err_fd);
    // An empty optional means still running. The loop tests for presence, not value, so exit code
    // 0 ends it too.
    std::optional<int> code;
    while (!(code = poll_game_exit(child.pid))) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(*code, c.code) << c.script;
  }
}

TEST(GameOutput, LinesReachEventsAndLog) {
  TempDir dir;
  auto log = open_game_log(dir.path());
  ASSERT_TRUE(log);
  GameChild child = start_shell(
      "printf 'one\\r\\ntwo\\n\\n'; printf 'bad \\377 byte\\n'; printf 'oops\\r\\n' >&2; printf 'last'", dir.path());
  GameRecorder recorder;
  EXPECT_EQ(run_to_end(child, recorder, log), 0);
  log.reset();

  auto lines = log_events(recorder);
  std::vector<std::string> out_lines, err_lines;
  for (const auto& l : lines) (l.starts_with("[stderr] ") ? err_lines : out_lines).push_back(l);
  EXPECT_EQ(out_lines, (std::vector<std::string>{"one", "two", "", "bad \xEF\xBF\xBD byte", "last"}));
  EXPECT_EQ(err_lines, (std::vector<std::string>{"[stderr] oops"}));

  // The two streams interleave in the file; each keeps its own order.
  std::string file = read_file(dir / "launcher-game.log");
  EXPECT_TRUE(file.ends_with("\n"));
  std::vector<std::string> file_out;
  int oops = 0;
  for (auto l : split_lines(file)) {
    if (l == "oops") ++oops;
    else file_out.emplace_back(l);
  }
  EXPECT_EQ(oops, 1) << file;  // without the event's prefix
  EXPECT_EQ(file_out, out_lines) << file;
}

TEST(GameOutput, LongLinesAcrossReadsAndLogEmptiedAtOpen) {
  TempDir dir;
  write_file(dir / "launcher-game.log", "old game\n");
  auto log = open_game_log(dir.path());
  EXPECT_EQ(read_file(dir / "launcher-game.log"), "");
  GameChild child = start_shell("head -c 20000 /dev/zero | tr '\\0' x; echo; echo end", dir.path());
  GameRecorder recorder;
  run_to_end(child, recorder, log);
  EXPECT_EQ(log_events(recorder), (std::vector<std::string>{std::string(20000, 'x'), "end"}));

  std::filesystem::create_directories(dir / "blocked" / "launcher-game.log");
  EXPECT_FALSE(open_game_log(dir / "blocked"));
}

TEST(GameSpawn, ChildGetsNullInputOwnSessionFolderAndNoLauncherFds) {
  TempDir dir;
  int leaked = ::open("/dev/null", O_RDONLY);  // without close-on-exec, on purpose
  GameChild child = start_shell(
      "pwd; cat; echo stdin-done; ls /proc/self/fd | tr '\\n' ' '; echo; "
      "exec awk '{print \"sid=\" $6}' /proc/self/stat",
      dir.path());
  ::close(leaked);
  GameRecorder recorder;
  EXPECT_EQ(run_to_end(child, recorder, nullptr), 0);
  auto lines = log_events(recorder);
  ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
  EXPECT_EQ(std::filesystem::path(lines[0]), std::filesystem::canonical(dir.path()));
  EXPECT_EQ(lines[1], "stdin-done");
  EXPECT_EQ(lines[2], "0 1 2 3 ");  // 3: the listing's own handle
  EXPECT_EQ(lines[3], "sid=" + std::to_string(child.pid));

  auto missing = start_game_process({(dir / "no-java").string()}, dir.path());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
}

TEST(GameOutput, LogFileAndPageLinesAreBounded) {
  TempDir dir;
  int fd = ::open((dir / "launcher-game.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  auto log = std::make_shared<GameLog>(fd, 4096);  // a small cap stands for the real one
  GameChild child = start_shell("i=0; while [ $i -lt 3000 ]; do echo line-$i; i=$((i+1)); done", dir.path());
  GameRecorder recorder;
  EXPECT_EQ(run_to_end(child, recorder, log), 0);
  log.reset();

  const std::string file = read_file(dir / "launcher-game.log");
  EXPECT_LE(file.size(), 4096u + kGameLogCut.size() + 1);
  EXPECT_TRUE(file.starts_with("line-0\n")) << file.substr(0, 40);
  EXPECT_TRUE(file.ends_with(std::string(kGameLogCut) + "\n")) << file.substr(file.size() - 80);

  // 3000 lines at once: the page gets the first ones and one line with the count of the rest.
  auto lines = log_events(recorder);
  ASSERT_GE(lines.size(), kGameLogEventsPerSecond);
  EXPECT_LT(lines.size(), 3000u);
  EXPECT_EQ(lines.front(), "line-0");
  size_t told = 0;
  for (const auto& l : lines)
    if (l.starts_with("[launcher] ")) told += std::stoul(l.substr(l.rfind(' ') + 1));
  size_t shown = 0;
  for (const auto& l : lines) shown += l.starts_with("line-");
  EXPECT_EQ(shown + told, 3000u);
}
