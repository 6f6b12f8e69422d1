#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "fakes/game_recorder.hpp"
#include "launch_world.hpp"
#include "minecraft/game_process.hpp"
#include "minecraft/launch.hpp"

using namespace bm;
using namespace bm::minecraft;
using bm::test::GameRecorder;
using bm::test::LaunchWorld;
namespace fs = std::filesystem;

namespace {

// Built from the same JSON the headless test sends, and anew on each call, so a case may reset
// fields without touching the next one.
LaunchPlayer session() {
  const auto s = LaunchWorld::session_json();
  LaunchPlayer p;
  p.nickname = s["nickname"].get<std::string>();
  p.uuid = s["uuid"].get<std::string>();
  p.yggdrasilAccessToken = s["yggdrasilAccessToken"].get<std::string>();
  p.yggdrasilUrl = s["yggdrasilUrl"].get<std::string>();
  return p;
}

std::vector<int> percents(const GameRecorder& game) {
  std::vector<int> out;
  for (const auto& e : game.events())
    if (e.name == "launch-progress") out.push_back(e.payload["percent"].get<int>());
  return out;
}


std::optional<nlohmann::ordered_json> wait_event(const GameRecorder& game, const std::string& name) {
  for (int i = 0; i < 2000; ++i) {
    for (const auto& e : game.events())
      if (e.name == name) return e.payload;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

}  // namespace

// The heap is held between 2048 and 16384 MB: 0 becomes 2048, 2049 stays as it is and 20000
// becomes 16384.
TEST(GameArguments, HeapClampAndServerArguments) {
  for (auto [ram, heap] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 2048}, {1024, 2048}, {2048, 2048},
                                                                     {2049, 2049}, {16384, 16384}, {20000, 16384}})
    EXPECT_EQ(max_heap_mb(ram), heap) << ram;

  GameCommandLine c;
  c.java = "/j/bin/java";
  c.ram_mb = 20000;
  c.natives_dir = "/g/versions/1.7.10/natives";
  c.agent_jar = "/g/tools/a.jar";
  c.yggdrasil_url = "";
  c.class_path = {"/g/tools/s.jar", "/g/libraries/x.jar"};
  c.minecraft_version = "1.7.10";
  auto a = game_arguments(c);
  EXPECT_EQ(a[0], "/j/bin/java");
  EXPECT_EQ(a[2], "-Xmx16384M");
  EXPECT_EQ(a[6], "-javaagent:/g/tools/a.jar=");  // an empty session value is used unchanged
  EXPECT_EQ(a[8], "/g/tools/s.jar:/g/libraries/x.jar");
  EXPECT_EQ(a.back(), "cpw.mods.fml.common.launcher.FMLTweaker");  // autoConnect off
  // An empty host is still a host: only an unset one leaves the server arguments out, so --server
  // is followed by an empty argument here.
  c.server_host = "";
  c.server_port = 25565;
  a = game_arguments(c);
  EXPECT_EQ(std::vector<std::string>(a.end() - 4, a.end()), (std::vector<std::string>{"--server", "", "--port", "25565"}));
}

TEST(RunLaunch, ChecksBeforeAnyRequest) {
  std::atomic<bool> preparing{false};
  LaunchWorld w;
  struct Case {
    const char* what;
    std::function<void(LauncherSettings&, LaunchPlayer&)> change;
    std::string error;
  };
  const std::string missing_java = (w.root / "nowhere" / "java").string();
  const Case cases[] = {
      {"all three missing", [](auto&, auto& s) { s.nickname.reset(), s.uuid.reset(), s.yggdrasilAccessToken.reset(); },
       "Сначала задайте игровой никнейм"},
      {"uuid missing", [](auto&, auto& s) { s.uuid.reset(); }, "Отсутствует UUID профиля"},
      {"token missing", [](auto&, auto& s) { s.yggdrasilAccessToken.reset(); }, "Отсутствует игровой токен сессии"},
      {"an empty nickname passes; a missing override fails before the network",
       [&](auto& st, auto& s) { s.nickname = "", st.javaOverride = " " + missing_java + "\t"; },
       "Указанный путь к Java не найден: " + missing_java},
      {"game folder cannot be created", [&](auto& st, auto&) { st.gameDir = (w.java / "sub").string(); },
       "Не удалось создать папку игры: "},
  };
  for (const auto& c : cases) {
    LauncherSettings settings = w.settings();
    auto s = session();
    c.change(settings, s);
    GameRecorder recorder;
    auto r = run_launch(recorder.sink(), w.endpoints(), settings, s, preparing);
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.what << ": " << r.error();
  }
  EXPECT_TRUE(w.web.requests().empty());
}

TEST(RunLaunch, ManifestFailures) {
  std::atomic<bool> preparing{false};
  LaunchWorld w;
  test::FileServer api;
  api.script("/api/launcher/manifest", {{.status = 404, .body = "not yet"}, {.body = "<html>maintenance</html>"}});
  LauncherSettings settings = w.settings();
  settings.mcAuthUrl = api.url();
  GameRecorder recorder;
  auto r = run_launch(recorder.sink(), w.endpoints(), settings, session(), preparing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Манифест сборки ещё не опубликован на сервере (HTTP 404)");
  r = run_launch(recorder.sink(), w.endpoints(), settings, session(), preparing);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка разбора манифеста сборки: ")) << r.error();
  EXPECT_EQ(percents(recorder), (std::vector<int>{5, 28, 5, 28}));
}

TEST(RunLaunch, RunningGameOrSecondPreparationIsRefused) {
  std::atomic<bool> preparing{false};
  LaunchWorld w;
  // A live process whose command line is the game's.
  pid_t game = ::fork();
  if (game == 0) {
    ::execl("/bin/sh", "sh", "-c", "sleep 5", "net.minecraft.launchwrapper.Launch", nullptr);
    ::_exit(127);
  }
  for (int i = 0; i < 1000 && test::read_file("/proc/" + std::to_string(game) + "/cmdline").find("launchwrapper") ==
                                  std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  write_game_pid(w.game, static_cast<uint32_t>(game));
  GameRecorder recorder;
  auto r = run_launch(recorder.sink(), w.endpoints(), w.settings(), session(), preparing);
  ::kill(game, SIGKILL);
  ::waitpid(game, nullptr, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Игра уже запущена");
  EXPECT_TRUE(recorder.events().empty());

  // One launch stalls on the manifest; another arriving meanwhile is refused.
  auto stalled = std::make_unique<test::FileServer>();
  stalled->script("/api/launcher/manifest", {{.body = "{\"minecraftVersion\":", .stall = true}});
  LauncherSettings slow = w.settings();
  slow.mcAuthUrl = stalled->url();
  GameRecorder first_recorder;
  std::thread first([&] { (void)run_launch(first_recorder.sink(), w.endpoints(), slow, session(), preparing); });
  while (stalled->count("/api/launcher/manifest") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  GameRecorder second_recorder;
  r = run_launch(second_recorder.sink(), w.endpoints(), w.settings(), session(), preparing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Игра уже запущена");
  stalled.reset();  // ends the first launch's request
  first.join();
}

TEST(RunLaunch, CloseOnLaunchWithAnEarlyExit) {
  std::atomic<bool> preparing{false};
  LaunchWorld w;
  w.release();  // the script ends at once
  w.set_exit_code(0);
  LauncherSettings settings = w.settings();
  settings.closeOnLaunch = true;
  GameRecorder& recorder = test::lasting_game_recorder();
  LaunchWaits waits;
  waits.close_on_launch_wait = [&](std::chrono::nanoseconds wait) {
    EXPECT_EQ(wait, std::chrono::milliseconds(1200));
    pid_t pid = std::stoi(test::read_file(w.game / "game.pid"));
    siginfo_t info;
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);  // until it has ended, not reaped
  };
  auto r = run_launch(recorder.sink(), w.endpoints(), settings, session(), preparing, waits);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Игра завершилась сразу после запуска (код 0). Подробности в отчёте о вылете");
  int exits = 0;
  for (const auto& e : recorder.events()) exits += e.name == "game-exit" && e.payload == 0;
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(recorder.actions().empty());  // the window is left alone
  EXPECT_FALSE(fs::exists(w.game / "game.pid"));
  EXPECT_EQ(percents(recorder).back(), 100);
}

TEST(RunLaunch, CloseOnLaunchHidesThenRestoresAndRelativeFolderIsMadeAbsolute) {
  std::atomic<bool> preparing{false};
  LaunchWorld w;
  w.set_exit_code(1);
  LauncherSettings settings = w.settings();
  settings.closeOnLaunch = true;
  settings.autoConnect = false;
  settings.gameDir = fs::relative(w.game).string();
  ASSERT_TRUE(fs::path(settings.gameDir).is_relative());
  GameRecorder& recorder = test::lasting_game_recorder();
  LaunchWaits waits;
  waits.close_on_launch_wait = [](std::chrono::nanoseconds) {};
  auto r = run_launch(recorder.sink(), w.endpoints(), settings, session(), preparing, waits);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(recorder.actions(), (std::vector<std::string>{"hide"}));

  for (int i = 0; i < 2000 && w.runs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto runs = w.runs();
  ASSERT_EQ(runs.size(), 1u);
  const auto& args = runs[0];
  EXPECT_EQ(args.back(), "cpw.mods.fml.common.launcher.FMLTweaker");
  auto at = std::find(args.begin(), args.end(), "--gameDir");
  ASSERT_NE(at, args.end());
  EXPECT_TRUE(fs::path(*(at + 1)).is_absolute()) << *(at + 1);
  EXPECT_TRUE(fs::equivalent(*(at + 1), w.game)) << *(at + 1);
  EXPECT_TRUE(fs::path(args[4].substr(std::string("-Djava.library.path=").size())).is_absolute()) << args[4];

  w.release();
  auto code = wait_event(recorder, "game-exit");
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  EXPECT_EQ(recorder.actions(), (std::vector<std::string>{"hide", "restore"}));
}
