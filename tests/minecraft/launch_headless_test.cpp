// The main road through the headless host: a player presses "Играть" with an
// empty game folder, the game is installed and started, its output and exit
// reach the page, the crash card gets its diagnosis; the second launch finds
// everything in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>
#include <thread>

#include "common/io/files.hpp"
#include "common/text/text.hpp"
#include "fakes/headless_process.hpp"
#include "launch_world.hpp"
#include "minecraft/options_files.hpp"
#include "minecraft/servers_dat.hpp"
#include "state/settings.hpp"

using namespace bm;
using namespace bm::test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

void write_state(const LaunchWorld& w, const LauncherSettings& s) {
  PersistedState state{s, {}};
  write_file(w.home / ".config" / kStateFolderName / kStateFileName, json::dump_pretty(persisted_state_to_json(state)));
}

fs::path write_endpoints(const LaunchWorld& w) {
  fs::path file = w.root / "endpoints.json";
  write_file(file, json::dump_compact(endpoints_to_json(w.endpoints())));
  return file;
}

// The launch-progress payloads seen so far, as "percent phase".
std::vector<std::string> progress_of(const HeadlessProcess& h, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < h.seen().size(); ++i) {
    const Json& line = h.seen()[i];
    if (line.value("event", "") == "launch-progress")
      out.push_back(std::to_string(line["payload"]["percent"].get<int>()) + " " +
                    line["payload"]["phase"].get<std::string>());
  }
  return out;
}

bool is_event(const Json& line, const char* name) { return line.value("event", "") == name; }

bool is_log(const Json& line, const char* text) { return is_event(line, "game-log") && line["payload"] == text; }

// A line matching `match` among those seen since `from`, or the next one that
// arrives (kept in `found`, since wait_for does not add its match to seen()).
bool seen_or_wait(HeadlessProcess& h, size_t from, const std::function<bool(const Json&)>& match,
                  std::vector<Json>& found) {
  for (size_t i = from; i < h.seen().size(); ++i)
    if (match(h.seen()[i])) return true;
  auto line = h.wait_for(match, std::chrono::seconds(20));
  if (line) found.push_back(*line);
  return line.has_value();
}

}  // namespace

TEST(LaunchThroughHeadlessHost, FreshFolderToExitAndDiagnosis) {
  LaunchWorld w;
  LauncherSettings settings = w.settings();
  settings.javaOverride.reset();  // the portable runtime is fetched and unpacked
  write_state(w, settings);
  HeadlessProcess h(w.home, write_endpoints(w));

  w.set_exit_code(3);
  h.send(1, "launch_game", {{"session", LaunchWorld::session_json()}});
  auto reply = h.reply(1, std::chrono::seconds(60));
  ASSERT_TRUE(reply);
  ASSERT_TRUE((*reply)["ok"].get<bool>()) << reply->dump();
  EXPECT_EQ((*reply)["value"], nullptr);

  EXPECT_EQ(progress_of(h), (std::vector<std::string>{
                                "5 Проверка Java 8...",
                                "10 Скачивание портативной Java 8 (Temurin)...",
                                "22 Распаковка Java 8...",
                                "28 Загрузка манифеста сборки...",
                                "34 Проверка authlib-injector...",
                                "42 Проверка Minecraft 1.7.10 и библиотек...",
                                "60 Проверка ассетов Minecraft 1.7.10...",
                                "60 Загрузка ресурсов игры (1/5)...",
                                "78 Синхронизация модов и конфигов...",
                                "87 Загрузка сборки (1/2)...",
                                "96 Загрузка сборки (2/2)...",
                                "98 Запуск Brindlemoor Clockthorne #1...",
                                "100 Игра запущена",
                            }));
  // closeOnLaunch off: the window is left alone; the only host lines are
  // start-up's own (the tray, the window fallback).
  for (const auto& line : h.seen()) {
    const std::string action = line.value("host", "");
    EXPECT_TRUE(action.empty() || action == "tray" || action == "show_window" || action == "focus_window")
        << line.dump();
  }

  // While it runs: game.pid names it and the page can ask.
  std::string pid = read_file(w.game / "game.pid");
  h.send(2, "is_game_running");
  auto running = h.reply(2);
  ASSERT_TRUE(running);
  EXPECT_EQ((*running)["value"], Json::parse("{\"running\":true,\"pid\":" + pid + "}")) << pid;
  h.send(3, "launch_game", {{"session", LaunchWorld::session_json()}});
  auto refused = h.reply(3);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["error"], "Игра уже запущена");

  // The arguments, exactly, each one argument (written before "started").
  std::vector<Json> matched;
  ASSERT_TRUE(seen_or_wait(h, 0, [](const Json& l) { return is_log(l, "started"); }, matched));
  auto runs = w.runs();
  ASSERT_EQ(runs.size(), 1u);
  const auto& args = runs[0];
  const std::string g = w.game.string();
  ASSERT_EQ(args.size(), 33u) << testing::PrintToString(args);
  std::vector<std::string> head(args.begin(), args.begin() + 7);
  EXPECT_EQ(head, (std::vector<std::string>{"-Xms1024M", "-Xmx3000M", "-XX:+UseG1GC", "-Dfile.encoding=UTF-8",
                                            "-Djava.library.path=" + g + "/versions/1.7.10/natives",
                                            "-javaagent:" + g + "/tools/authlib-injector.jar=https://session.example/ygg",
                                            "-cp"}));
  std::vector<std::string> class_path;
  for (auto part : std::string_view(args[7]) | std::views::split(':')) class_path.emplace_back(part.begin(), part.end());
  ASSERT_EQ(class_path.size(), 22u);
  EXPECT_EQ(class_path.front(), g + "/tools/brindlemoor-splash.jar");
  EXPECT_EQ(class_path.back(), g + "/versions/1.7.10/1.7.10.jar");
  for (const auto& p : class_path) EXPECT_TRUE(fs::is_regular_file(p)) << p;
  std::vector<std::string> tail(args.begin() + 8, args.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "net.minecraft.launchwrapper.Launch", "--username", "Игрок", "--version", "1.7.10-Forge",
                      "--gameDir", g, "--assetsDir", g + "/assets", "--assetIndex", "1.7.10", "--uuid",
                      "0123456789abcdef0123456789abcdef", "--accessToken", "game-token", "--userType", "mojang",
                      "--userProperties", "{}", "--tweakClass", "cpw.mods.fml.common.launcher.FMLTweaker", "--server",
                      "mc.example", "--port", "25566"}));

  // The option files the game finds on its first start.
  EXPECT_EQ(read_file(w.game / "servers.dat"),
            *minecraft::servers_dat_bytes(minecraft::default_server_name(), "mc.example:25566"));
  std::string options = read_file(w.game / "options.txt");
  EXPECT_TRUE(options.starts_with(minecraft::default_options_txt())) << options;
  EXPECT_NE(options.find("key_key.sprint:29\n"), std::string::npos);
  EXPECT_EQ(read_file(w.game / "config/splash.properties"), "enabled=false\n");

  // Output, then the exit.
  w.release();
  auto exit = h.wait_for([](const Json& l) { return is_event(l, "game-exit"); }, std::chrono::seconds(20));
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["payload"], 3);
  EXPECT_FALSE(fs::exists(w.game / "game.pid"));
  // The last line has no line end: it comes at the end of the stream, maybe
  // after game-exit.
  ASSERT_TRUE(seen_or_wait(h, 0, [](const Json& l) { return is_log(l, "bye"); }, matched));
  std::vector<std::string> lines;
  for (const auto& l : h.seen())
    if (is_event(l, "game-log")) lines.push_back(l["payload"]);
  for (const auto& l : matched) lines.push_back(l["payload"]);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"[stderr] warning: fake renderer", "bye", "started"}));
  std::string log = read_file(w.game / "launcher-game.log");
  EXPECT_NE(log.find("started\n"), std::string::npos) << log;
  EXPECT_NE(log.find("warning: fake renderer\n"), std::string::npos) << log;

  // The crash card's diagnosis of what the game left behind.
  h.send(4, "get_crash_tail");
  auto tail_reply = h.reply(4);
  ASSERT_TRUE(tail_reply);
  const Json& crash = (*tail_reply)["value"];
  EXPECT_EQ(crash["source"], "crash-reports/crash-fake-client.txt") << tail_reply->dump();
  EXPECT_EQ(crash["title"], "Не хватило оперативной памяти (ОЗУ)");
  EXPECT_EQ(crash["actionKind"], "increase_ram");
  EXPECT_EQ(crash["culprit"], "OutOfMemoryError");
  EXPECT_NE(crash["hint"].get<std::string>().find("3000 МБ"), std::string::npos);

  h.send(5, "is_game_running");
  auto after = h.reply(5);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["value"], Json::parse(R"({"running":false,"pid":null})"));

  // A second launch with a complete folder asks the web API for the manifest
  // only, and stop_game ends it.
  size_t web_before = w.web.requests().size();
  size_t adoptium_before = w.adoptium.server().requests().size();
  w.mojang.clear_requests();
  size_t seen_before = h.seen().size();
  h.send(6, "launch_game", {{"session", LaunchWorld::session_json()}});
  auto second = h.reply(6, std::chrono::seconds(30));
  ASSERT_TRUE(second);
  ASSERT_TRUE((*second)["ok"].get<bool>()) << second->dump();
  EXPECT_EQ(progress_of(h, seen_before), (std::vector<std::string>{
                                             "5 Проверка Java 8...",
                                             "28 Загрузка манифеста сборки...",
                                             "34 Проверка authlib-injector...",
                                             "42 Проверка Minecraft 1.7.10 и библиотек...",
                                             "60 Проверка ассетов Minecraft 1.7.10...",
                                             "78 Синхронизация модов и конфигов...",
                                             "98 Запуск Brindlemoor Clockthorne #1...",
                                             "100 Игра запущена",
                                         }));
  auto web_requests = w.web.requests();
  ASSERT_EQ(web_requests.size(), web_before + 1);
  EXPECT_EQ(web_requests.back().target, "/api/launcher/manifest");
  EXPECT_TRUE(w.mojang.requests().empty());
  EXPECT_EQ(w.adoptium.server().requests().size(), adoptium_before);
  std::vector<Json> second_started;
  ASSERT_TRUE(seen_or_wait(h, seen_before, [](const Json& l) { return is_log(l, "started"); }, second_started));
  EXPECT_EQ(w.runs().size(), 2u);

  h.send(7, "stop_game");
  auto stopped = h.reply(7);
  ASSERT_TRUE(stopped);
  EXPECT_EQ((*stopped)["value"], true);
  // The exit may arrive before the answer to stop_game, which keeps it in seen().
  auto is_exit = [](const Json& l) { return is_event(l, "game-exit"); };
  std::vector<Json> exits;
  ASSERT_TRUE(seen_or_wait(h, seen_before, is_exit, exits));
  for (size_t i = seen_before; i < h.seen().size(); ++i)
    if (is_exit(h.seen()[i])) exits.insert(exits.begin(), h.seen()[i]);
  EXPECT_EQ(exits.front()["payload"], 137);  // 128 + SIGKILL
  EXPECT_FALSE(fs::exists(w.game / "game.pid"));
  EXPECT_EQ(h.finish(), 0);
}

// A shader pack chosen while a launch waits for the game folder: the launch
// reads the settings once it holds the folder, so OptiFine and the pack's own
// mod are in its sync, and the pack file is kept, there and at a repair.
TEST(LaunchThroughHeadlessHost, ALaunchWaitingForAPackChoiceSeesIt) {
  LaunchWorld w;
  const std::string pack = "shaderpacks/Sildurs-Vibrant-Shaders-v2.02-Lite.zip";
  w.add_optional_mod("optifine", "OptiFine", false);
  w.add_shader_pack_mod("shader-sildurs-vibrant-lite", "Sildurs-Vibrant-Shaders-v2.02-Lite.zip",
                        "PK\x03\x04" + std::string(6000, 'v'));
  LauncherSettings settings = w.settings();
  settings.enabledOptionalMods.reset();  // the pack starts from the manifest's defaults
  write_state(w, settings);
  HeadlessProcess h(w.home, write_endpoints(w));

  // The pack fetches the manifest while it holds the game folder; the answer waits.
  w.web.hold("/api/launcher/manifest");
  h.send(1, "apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-vibrant-lite"}});
  for (int i = 0; i < 2000 && w.web.count("/api/launcher/manifest") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(w.web.count("/api/launcher/manifest"), 1u);
  h.send(2, "launch_game", {{"session", LaunchWorld::session_json()}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the launch reaches the folder lock
  w.web.let_go();

  auto chosen = h.reply(1, std::chrono::seconds(30));
  ASSERT_TRUE(chosen);
  ASSERT_TRUE((*chosen)["ok"].get<bool>()) << chosen->dump();
  EXPECT_EQ((*chosen)["value"]["settings"]["enabledOptionalMods"], (Json{"optifine", "shader-sildurs-vibrant-lite"}));
  auto launched = h.reply(2, std::chrono::seconds(60));
  ASSERT_TRUE(launched);
  ASSERT_TRUE((*launched)["ok"].get<bool>()) << launched->dump();
  EXPECT_TRUE(fs::exists(w.game / "mods/optifine.jar"));
  EXPECT_TRUE(fs::exists(w.game / pack));

  h.send(3, "stop_game");
  ASSERT_TRUE(h.reply(3));
  auto is_exit = [](const Json& l) { return is_event(l, "game-exit"); };
  std::vector<Json> exits;
  ASSERT_TRUE(seen_or_wait(h, 0, is_exit, exits));

  h.send(4, "repair_client");
  auto repaired = h.reply(4, std::chrono::seconds(30));
  ASSERT_TRUE(repaired);
  EXPECT_EQ((*repaired)["value"]["removed"], 0) << repaired->dump();
  h.send(5, "get_visual_packs_state");
  auto state = h.reply(5);
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["value"]["activeShaderPack"], "sildurs-vibrant-lite");
  EXPECT_EQ((*state)["value"]["installedFiles"], Json{pack});
  EXPECT_EQ(h.finish(), 0);
}

// A pack download that stalls holds only its own file: a launch meanwhile
// goes ahead without waiting for it.
TEST(LaunchThroughHeadlessHost, AStalledPackDownloadDoesNotHoldTheLaunch) {
  LaunchWorld w;
  const std::string pack = "shaderpacks/Sildurs-Enhanced-Default-v1.20.zip";
  w.web.serve("/files/" + pack, "PK\x03\x04" + std::string(6000, 'e'));
  w.web.hold("/files/" + pack);
  LauncherSettings settings = w.settings();
  settings.enabledOptionalMods = std::vector<std::string>{};
  write_state(w, settings);
  HeadlessProcess h(w.home, write_endpoints(w));

  h.send(1, "apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-enhanced"}});
  for (int i = 0; i < 2000 && w.web.count("/files/" + pack) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(w.web.count("/files/" + pack), 1u);
  h.send(2, "launch_game", {{"session", LaunchWorld::session_json()}});
  auto launched = h.reply(2, std::chrono::seconds(20));
  ASSERT_TRUE(launched) << "the launch waited for the pack download";
  EXPECT_TRUE((*launched)["ok"].get<bool>()) << launched->dump();

  w.web.let_go();
  auto chosen = h.reply(1, std::chrono::seconds(30));
  ASSERT_TRUE(chosen);
  EXPECT_TRUE((*chosen)["ok"].get<bool>()) << chosen->dump();
  EXPECT_TRUE(fs::exists(w.game / pack));
  h.send(3, "stop_game");
  ASSERT_TRUE(h.reply(3));
  EXPECT_EQ(h.finish(), 0);
}
