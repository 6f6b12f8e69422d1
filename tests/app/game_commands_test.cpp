#include <gtest/gtest.h>

#include <future>

#include "app/commands/commands.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_host.hpp"
#include "fakes/file_server.hpp"
#include "fixture.hpp"
#include "test_support.hpp"

using namespace bm;
using Json = nlohmann::json;

namespace {

// An application whose game folder is a temp folder.
struct GameApp {
  test::TempDir dir;
  test::FakeHost host;
  // game_settings() runs during this initialisation and reads dir, so dir must be declared first.
  App app{host, default_endpoints(), dir / "state.json", PersistedState{game_settings(), {}}};

  LauncherSettings game_settings() {
    LauncherSettings s = default_launcher_settings(default_endpoints());
    s.gameDir = (dir / "game").string();
    s.ramMb = 2048;
    return s;
  }

  CommandResult call(const std::string& name, Json args = Json::object()) {
    auto r = test::call_command(app, name, std::move(args));
    app.runtime.wait_idle(std::chrono::seconds(10));
    return r;
  }
};

}  // namespace

TEST(GameCommands, AnswersWithoutAGame) {
  GameApp g;
  // An unreadable pid file counts as no running game, and the query deletes it, as checked below.
  test::write_file(g.dir / "game/game.pid", "not a pid");
  auto running = g.call("is_game_running");
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(json::dump_compact(*running), R"({"running":false,"pid":null})");
  EXPECT_FALSE(std::filesystem::exists(g.dir / "game/game.pid"));

  auto stopped = g.call("stop_game");
  ASSERT_TRUE(stopped) << stopped.error();
  // Having nothing to stop is a successful false, not an error.
  EXPECT_EQ(*stopped, false);

  test::write_file(g.dir / "game/logs/latest.log", "java.lang.OutOfMemoryError: Java heap space\n");
  auto tail = g.call("get_crash_tail");
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ((*tail)["source"], "logs/latest.log");
  EXPECT_EQ((*tail)["actionKind"], "increase_ram");
  // The hint quotes the configured ramMb of 2048, not a value from the log.
  EXPECT_NE((*tail)["hint"].get<std::string>().find("2048 МБ"), std::string::npos);

  auto opened = g.call("open_latest_log");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, nullptr);
  ASSERT_EQ(g.host.opened().size(), 1u);
  EXPECT_TRUE(g.host.opened()[0].starts_with("file:///")) << g.host.opened()[0];
  EXPECT_TRUE(g.host.opened()[0].ends_with("/game/logs/latest.log")) << g.host.opened()[0];
}

TEST(GameCommands, PoisonedStateLock) {
  GameApp g;
  // Poisons the lock directly, without a throwing holder.
  g.app.state.poison();
  for (const char* name : {"is_game_running", "stop_game", "get_crash_tail", "open_latest_log"}) {
    auto r = g.call(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "State lock poisoned") << name;
  }
  // The session is read first, the settings copied after it.
  auto launch = g.call("launch_game", {{"session", {{"nickname", "x"}}}});
  ASSERT_FALSE(launch);
  EXPECT_EQ(launch.error(), "State lock poisoned");
  // A session of the wrong type is refused while the arguments are read, so the poisoned lock is
  // never reached.
  launch = g.call("launch_game", {{"session", "x"}});
  ASSERT_FALSE(launch);
  EXPECT_TRUE(launch.error().starts_with("invalid args `session` for command `launch_game`: ")) << launch.error();
}

TEST(OptionalMods, CommandAnswersTheManifestsList) {
  test::FileServer server;
  server.serve("/api/launcher/manifest", R"({
    "minecraftVersion": "1.7.10", "yggdrasilUrl": "y", "filesBaseUrl": "f", "serverHost": "h", "serverPort": 25565,
    "authlibInjector": {"path": "a.jar", "fallbackUrl": "u"},
    "optionalMods": [{"id": "optifine", "name": "OptiFine", "defaultEnabled": true, "conflictsWith": ["x"]},
                     ["journeymap", "JourneyMap", "5.1"]],
    "files": []})");
  test::FakeHost host;
  test::TempDir dir;
  auto settings = default_launcher_settings(default_endpoints());
  settings.mcAuthUrl = server.url("//");
  App app{host, default_endpoints(), dir / "state.json", PersistedState{settings, {}}};
  std::optional<json::Json> none = json::Json::object();
  auto answer = commands::get_optional_mods(app, Args("get_optional_mods", &none));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(json::dump_compact(*answer),
            R"([{"id":"optifine","name":"OptiFine","version":"","category":"","description":"","defaultEnabled":true,)"
            R"("conflictsWith":["x"],"files":[]},{"id":"journeymap","name":"JourneyMap","version":"5.1","category":"",)"
            R"("description":"","defaultEnabled":false,"conflictsWith":[],"files":[]}])");
  EXPECT_EQ(server.requests()[0].target, "/api/launcher/manifest");

  server.script("/api/launcher/manifest", {{.status = 503}});
  auto refused = commands::get_optional_mods(app, Args("get_optional_mods", &none));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Ошибка получения списка модов (HTTP 503)");
}
