// Through the headless host against a loopback web API: a repair mends a
// damaged mod and removes a stale one, a shader pack and a graphics preset
// change the option files and the saved settings.
#include <gtest/gtest.h>

#include <thread>

#include "common/json/json_strict.hpp"
#include "fakes/headless_process.hpp"
#include "fakes/modpack_web.hpp"
#include "state/settings.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Sends one command and waits up to 30 seconds for the reply with the same id. gtest's ASSERT
// macros need a void function, so a missing answer is recorded as a failure and null is returned;
// the caller carries on.
Json ok_value(HeadlessProcess& host, int id, const std::string& cmd, const Json& args = Json::object()) {
  host.send(id, cmd, args);
  auto reply = host.reply(id, std::chrono::seconds(30));
  if (!reply) {
    ADD_FAILURE() << cmd << ": no answer";
    return nullptr;
  }
  EXPECT_EQ((*reply)["ok"], true) << cmd << ": " << reply->dump();
  return (*reply)["value"];
}

}  // namespace

TEST(GameFolderHeadless, RepairPackAndPreset) {
  TempDir home;
  ModpackWeb web;
  web.add_optional_mod("optifine", false);
  web.add_optional_mod("shaders-mod", true);
  web.add_file("mods/core.jar", "core mod", "mod");
  web.add_file("mods/damaged.jar", "the real jar", "mod");
  web.add_file("mods/optifine.jar", "optifine", "optional_mod", "optifine");
  web.add_file("mods/shadersmod.jar", "shaders mod", "optional_mod", "shaders-mod");
  web.publish();
  web.server.serve("/files/shaderpacks/Sildurs-Vibrant-Shaders-v2.02-Lite.zip", "PK\x03\x04" + std::string(50000, 'v'));
  const fs::path game = home / "Brindlemoor game";
  write_file(game / "mods/core.jar", "core mod");
  write_file(game / "mods/damaged.jar", "the real jar, broken");
  write_file(game / "mods/stale.jar", "removed from the modpack");
  write_file(game / "shaderpacks/mine.zip", "the player's own");
  write_file(game / "options.txt", "fov:0.5\nclouds:true\n");

  HeadlessProcess host(home.path());
  Json settings = ok_value(host, 1, "get_launcher_state")["settings"];
  settings["gameDir"] = game.string();
  settings["mcAuthUrl"] = web.auth_url();
  settings["theme"] = "dark";
  ok_value(host, 2, "save_settings", {{"settings", settings}});

  Json repaired = ok_value(host, 3, "repair_client");
  EXPECT_EQ(repaired, (Json{{"checked", 3}, {"repaired", 2}, {"removed", 1}}));
  EXPECT_EQ(read_file(game / "mods/damaged.jar"), "the real jar");
  EXPECT_EQ(read_file(game / "mods/shadersmod.jar"), "shaders mod");
  EXPECT_FALSE(fs::exists(game / "mods/stale.jar"));
  EXPECT_TRUE(fs::exists(game / "shaderpacks/mine.zip"));

  Json packs = ok_value(host, 4, "apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-vibrant-lite"}});
  EXPECT_EQ(packs["packs"]["activeShaderPack"], "sildurs-vibrant-lite");
  EXPECT_EQ(packs["packs"]["installedFiles"], Json{"shaderpacks/Sildurs-Vibrant-Shaders-v2.02-Lite.zip"});
  // The defaults without shaders-mod, OptiFine and the pack's own mod.
  EXPECT_EQ(packs["settings"]["enabledOptionalMods"], (Json{"optifine", "shader-sildurs-vibrant-lite"}));
  EXPECT_EQ(packs["settings"]["theme"], "dark");
  EXPECT_EQ(read_file(game / "options.txt"), "fov:0.5\nclouds:false\n");
  EXPECT_TRUE(read_file(game / "optionsshaders.txt").starts_with("shaderPack=Sildurs-Vibrant-Shaders-v2.02-Lite.zip\n"));
  EXPECT_EQ(ok_value(host, 5, "get_visual_packs_state"), packs["packs"]);

  Json preset = ok_value(host, 6, "apply_graphics_preset", {{"preset", "fps"}});
  EXPECT_EQ(preset["graphicsPreset"], "laptop");
  EXPECT_TRUE(preset["ramMb"] == 2560 || preset["ramMb"] == 3072 || preset["ramMb"] == 3584) << preset["ramMb"];
  EXPECT_EQ(preset["enabledOptionalMods"], (Json{"optifine", "shader-sildurs-vibrant-lite"}));
  EXPECT_TRUE(read_file(game / "options.txt").starts_with("fov:0.5\nclouds:false\nrenderDistance:6\n"));
  EXPECT_TRUE(read_file(game / "optionsof.txt").find("ofFogStart:0.8\n") != std::string::npos);
  EXPECT_TRUE(read_file(game / "optionsshaders.txt").starts_with("shaderPack=OFF\n"));

  Json stored = Json::parse(read_file(home / ".config" / kStateFolderName / kStateFileName))["settings"];
  EXPECT_EQ(stored["graphicsPreset"], "laptop");
  EXPECT_EQ(stored["ramMb"], preset["ramMb"]);
  EXPECT_EQ(stored["enabledOptionalMods"], (Json{"optifine", "shader-sildurs-vibrant-lite"}));
  EXPECT_EQ(stored["theme"], "dark");

  // The mod choice takes effect at the next repair (or launch): OptiFine in, the shaders mod out.
  Json again = ok_value(host, 7, "repair_client");
  EXPECT_EQ(again, (Json{{"checked", 3}, {"repaired", 1}, {"removed", 1}}));
  EXPECT_TRUE(fs::exists(game / "mods/optifine.jar"));
  EXPECT_FALSE(fs::exists(game / "mods/shadersmod.jar"));
  EXPECT_EQ(host.finish(), 0);
}

namespace {

const std::string kVibrantFile = "shaderpacks/Sildurs-Vibrant-Shaders-v2.02-Lite.zip";
const std::string kEnhancedFile = "shaderpacks/Sildurs-Enhanced-Default-v1.20.zip";

std::string zip_body(char fill) { return "PK\x03\x04" + std::string(8000, fill); }

// A headless host on a game folder whose modpack carries both shader packs as
// optional mods, their files served where the packs are downloaded from.
struct ShaderWorld {
  TempDir home;
  ModpackWeb web;
  fs::path game = home / "game";
  std::unique_ptr<HeadlessProcess> host;
  Json settings;

  ShaderWorld() {
    web.add_optional_mod("optifine", false);
    web.add_optional_mod("shader-sildurs-vibrant-lite", false);
    web.add_optional_mod("shader-sildurs-enhanced-default", false);
    web.add_file("mods/optifine.jar", "optifine", "optional_mod", "optifine");
    web.add_file(kVibrantFile, zip_body('v'), "shaderpack", "shader-sildurs-vibrant-lite");
    web.add_file(kEnhancedFile, zip_body('e'), "shaderpack", "shader-sildurs-enhanced-default");
    web.publish();
    host = std::make_unique<HeadlessProcess>(home.path());
    settings = ok_value(*host, 1, "get_launcher_state")["settings"];
    settings["gameDir"] = game.string();
    settings["mcAuthUrl"] = web.auth_url();
    ok_value(*host, 2, "save_settings", {{"settings", settings}});
  }
  Json call(int id, const std::string& cmd, const Json& args = Json::object()) {
    host->send(id, cmd, args);
    auto reply = host->reply(id, std::chrono::seconds(30));
    return reply ? *reply : Json{{"ok", false}, {"error", "no answer"}};
  }
};

}  // namespace

TEST(GameFolderHeadless, AChosenShaderPackSurvivesTheModpackSync) {
  ShaderWorld w;
  struct Step {
    const char* command;
    Json args;
    std::string active, kept, gone;
  };
  const Step steps[] = {
      {"apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-vibrant-lite"}}, "sildurs-vibrant-lite",
       kVibrantFile, kEnhancedFile},
      {"apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-enhanced"}}, "sildurs-enhanced", kEnhancedFile,
       kVibrantFile},
      {"apply_graphics_preset", {{"preset", "shaders"}}, "sildurs-enhanced", kEnhancedFile, kVibrantFile},
      {"apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-vibrant-lite"}}, "sildurs-vibrant-lite",
       kVibrantFile, kEnhancedFile},
  };
  int id = 10;
  for (const auto& s : steps) {
    const std::string label = std::string(s.command) + " " + s.args.dump();
    Json chosen = w.call(id++, s.command, s.args);
    ASSERT_EQ(chosen["ok"], true) << label << ": " << chosen.dump();
    Json repaired = w.call(id++, "repair_client");
    ASSERT_EQ(repaired["ok"], true) << label << ": " << repaired.dump();
    EXPECT_TRUE(fs::exists(w.game / s.kept)) << label;
    EXPECT_FALSE(fs::exists(w.game / s.gone)) << label;
    Json state = w.call(id++, "get_visual_packs_state");
    EXPECT_EQ(state["value"]["activeShaderPack"], s.active) << label;
    EXPECT_EQ(state["value"]["installedFiles"], Json{s.kept}) << label;
    // A second sync finds everything in place.
    Json again = w.call(id++, "repair_client");
    EXPECT_EQ(again["value"]["repaired"], 0) << label << ": " << again.dump();
    EXPECT_EQ(again["value"]["removed"], 0) << label << ": " << again.dump();
  }
  EXPECT_EQ(w.host->finish(), 0);
}

TEST(GameFolderHeadless, APackDownloadThatIsNoPackLeavesNothing) {
  ShaderWorld w;
  w.web.server.script("/files/" + kVibrantFile, {{.body = "<!doctype html><p>maintenance</p>"}});
  w.web.server.script("/files/" + kEnhancedFile,
                      {{.body = zip_body('e'), .declare_length = false, .headers = {{"Content-Length", "900000000"}}}});
  struct Case {
    const char* pack;
    std::string file, cause;
  };
  const Case cases[] = {
      {"sildurs-vibrant-lite", kVibrantFile, "the answer is not a ZIP archive"},
      {"sildurs-enhanced", kEnhancedFile, "размер больше 536870912 байт"},
  };
  int id = 10;
  for (const auto& c : cases) {
    Json r = w.call(id++, "apply_visual_pack", {{"kind", "shaderpack"}, {"packId", c.pack}});
    ASSERT_EQ(r["ok"], false) << r.dump();
    const std::string error = r["error"];
    EXPECT_TRUE(error.starts_with("Ошибка сохранения пака (" + c.file + "): ")) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(w.game / c.file)) << c.pack;
    EXPECT_FALSE(fs::exists(w.game / (c.file + ".part"))) << c.pack;
    EXPECT_EQ(w.web.server.count("/files/" + c.file), 1u) << c.pack;
  }
  Json stored = Json::parse(read_file(w.home / ".config" / kStateFolderName / kStateFileName))["settings"];
  EXPECT_TRUE(stored["enabledOptionalMods"].is_null()) << stored.dump();  // a failed choice stores nothing
  EXPECT_EQ(w.host->finish(), 0);
}

TEST(GameFolderHeadless, AnEmptyGameFolderIsRefusedBeforeAnyFileIsTouched) {
  ShaderWorld w;
  const fs::path cwd = fs::current_path();
  const bool had_screenshots = fs::exists(cwd / "screenshots");
  w.settings["gameDir"] = "";
  ok_value(*w.host, 3, "save_settings", {{"settings", w.settings}});
  const std::pair<const char*, Json> commands[] = {
      {"open_game_dir", Json::object()},
      {"open_screenshots_dir", Json::object()},
      {"open_crash_reports_dir", Json::object()},
      {"is_game_running", Json::object()},
      {"stop_game", Json::object()},
      {"get_crash_tail", Json::object()},
      {"open_latest_log", Json::object()},
      {"list_local_screenshots", Json::object()},
      {"read_local_screenshot", {{"filename", "a.png"}}},
      {"repair_client", Json::object()},
      {"apply_visual_pack", {{"kind", "resourcepack"}, {"packId", "vanilla"}}},
      {"launch_game", {{"session", {{"nickname", "Steve"}, {"uuid", "u"}, {"yggdrasilAccessToken", "t"}}}}},
  };
  int id = 10;
  for (const auto& [cmd, args] : commands) {
    Json r = w.call(id++, cmd, args);
    EXPECT_EQ(r["ok"], false) << cmd << ": " << r.dump();
    EXPECT_EQ(r["error"], "Папка игры не задана — укажите её в настройках") << cmd << ": " << r.dump();
  }
  EXPECT_EQ(fs::exists(cwd / "screenshots"), had_screenshots);
  EXPECT_EQ(w.host->finish(), 0);
}

TEST(GameFolderHeadless, AModListSavedDuringAPackDownloadIsKept) {
  ShaderWorld w;
  w.web.server.hold("/files/" + kVibrantFile);
  w.host->send(10, "apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-vibrant-lite"}});
  for (int i = 0; i < 2000 && w.web.server.count("/files/" + kVibrantFile) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(w.web.server.count("/files/" + kVibrantFile), 1u);
  w.settings["enabledOptionalMods"] = Json{"a", "b"};
  w.settings["theme"] = "dark";
  ok_value(*w.host, 11, "save_settings", {{"settings", w.settings}});
  w.web.server.let_go();
  auto chosen = w.host->reply(10, std::chrono::seconds(30));
  ASSERT_TRUE(chosen);
  ASSERT_EQ((*chosen)["ok"], true) << chosen->dump();
  const Json want = {"a", "b", "optifine", "shader-sildurs-vibrant-lite"};
  EXPECT_EQ((*chosen)["value"]["settings"]["enabledOptionalMods"], want);
  Json stored = Json::parse(read_file(w.home / ".config" / kStateFolderName / kStateFileName))["settings"];
  EXPECT_EQ(stored["enabledOptionalMods"], want);
  EXPECT_EQ(stored["theme"], "dark");
  EXPECT_EQ(w.host->finish(), 0);
}
