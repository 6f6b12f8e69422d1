// Through the headless host against a loopback web API: a repair mends a
// damaged mod and removes a stale one, a shader pack and a graphics preset
// change the option files and the saved settings.
#include <gtest/gtest.h>

#include "common/json_strict.hpp"
#include "fakes/headless_process.hpp"
#include "fakes/modpack_web.hpp"
#include "state/settings.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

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
