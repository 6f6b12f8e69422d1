// The whole installation of a game folder against the loopback Mojang world
// and a modpack file server, in the order the launch runs the steps.
#include <gtest/gtest.h>

#include "common/io/hash.hpp"
#include "fakes/file_server.hpp"
#include "fakes/mojang_fake.hpp"
#include "minecraft/assets.hpp"
#include "minecraft/game_client.hpp"
#include "minecraft/modpack.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
namespace fs = std::filesystem;

namespace {

// What one installation leaves behind for comparison. class_path and asset_index stay empty when
// the Minecraft step fails.
struct InstallRun {
  std::vector<ProgressStep> steps;
  std::vector<fs::path> class_path;
  std::string asset_index;
};

// Runs the four steps with one shared client and one progress reporter. Failures are recorded as
// test failures; only a failed Minecraft step returns early, because the assets need the version
// file it yields.
InstallRun install_everything(const fs::path& game, const ModpackManifest& manifest, const Endpoints& endpoints) {
  InstallRun run;
  // Writes into the local run by reference, so it may be called only while this function is
  // running.
  ProgressReporter progress = [&](std::string_view phase, uint8_t percent) {
    run.steps.push_back({std::string(phase), percent});
  };
  auto client = *http::Client::create({.connect_timeout = std::chrono::seconds(15),
                                       .total_timeout = std::chrono::seconds(600),
                                       .tcp_keepalive = std::chrono::seconds(20)});
  auto agent = install_authlib_injector(game, manifest, client, progress);
  EXPECT_TRUE(agent) << agent.error();
  auto mc = install_minecraft(game, manifest.minecraftVersion, minecraft_sources(endpoints), client, progress);
  EXPECT_TRUE(mc) << mc.error();
  if (!mc) return run;
  run.class_path = mc->classPath;
  auto id = install_assets(game, mc->versionFile, endpoints.resourcesBase, client, progress);
  EXPECT_TRUE(id) << id.error();
  run.asset_index = id.value_or("");
  // nullopt stands for no stored choice of mods, so the defaults in the manifest decide.
  auto counts = sync_modpack_files(game, manifest, std::nullopt, client, progress);
  EXPECT_TRUE(counts) << counts.error();
  return run;
}

}  // namespace

TEST(GameFolderInstall, FreshFolderIsCompleteAndASecondRunFetchesNothing) {
  test::MojangFake mojang;
  mojang.set_fail_object(false);
  test::FileServer pack;
  ModpackManifest manifest;
  manifest.minecraftVersion = "1.7.10";
  // The agent is served under one name and installed under another, so both are given. Its hash is
  // taken from the very bytes served below.
  manifest.filesBaseUrl = pack.url("/files/");
  manifest.authlibInjector = {"libraries/moe/yushi/authlibinjector/authlib-injector.jar", "authlib.jar",
                              hash::sha256_hex("agent"), ""};
  pack.serve("/files/authlib.jar", "agent");
  manifest.optionalMods = {{"optifine", "OptiFine", "", "", "", true, {}, {}},
                           {"shaders", "Shaders", "", "", "", false, {}, {}}};
  // Serves a file and lists it with the hash of the same content, so the two cannot drift apart. A
  // file with a mod id is installed only if that mod is on.
  auto add = [&](std::string path, std::string content, std::string category, std::optional<std::string> mod = {}) {
    pack.serve("/files/" + path, content);
    manifest.files.push_back({path, path, hash::sha256_hex(content), std::move(category), std::move(mod)});
  };
  add("mods/brindlemoor-core.jar", "core mod", "mod");
  add("config/brindlemoor.cfg", "setting=1\n", "config");
  add("mods/OptiFine.jar", "optifine", "optional_mod", "optifine");
  add("shaderpacks/Pack.zip", "pack", "shaderpack", "shaders");

  test::TempDir game;
  InstallRun first = install_everything(game.path(), manifest, mojang.endpoints());
  // Four files are listed, but the shader pack belongs to a mod that is off by default, so the
  // counter runs to 3 and moves from 84 to 96 in steps of six. The texts and numbers are compared
  // exactly: a reworded phase or a shifted percentage fails here.
  EXPECT_EQ(first.steps, (std::vector<ProgressStep>{
                             {"Проверка authlib-injector...", 34},
                             {"Проверка Minecraft 1.7.10 и библиотек...", 42},
                             {"Проверка ассетов Minecraft 1.7.10...", 60},
                             {"Загрузка ресурсов игры (1/5)...", 60},
                             {"Загрузка сборки (1/3)...", 84},
                             {"Загрузка сборки (2/3)...", 90},
                             {"Загрузка сборки (3/3)...", 96},
                         }));
  EXPECT_EQ(first.asset_index, "1.7.10");
  ASSERT_EQ(first.class_path.size(), 22u);
  for (const auto& p : first.class_path) EXPECT_TRUE(fs::is_regular_file(p)) << p;
  for (const char* present : {"libraries/moe/yushi/authlibinjector/authlib-injector.jar", "versions/1.7.10/1.7.10.json",
                              "versions/1.7.10/1.7.10.jar", "versions/1.7.10/natives/liblwjgl64.so",
                              "assets/indexes/1.7.10.json", "mods/brindlemoor-core.jar", "config/brindlemoor.cfg",
                              "mods/OptiFine.jar", "tools/brindlemoor-splash.jar"})
    EXPECT_TRUE(fs::is_regular_file(game / present)) << present;
  EXPECT_FALSE(fs::exists(game / "shaderpacks/Pack.zip"));
  // Objects are stored by content, not by name: a SHA-1 beginning with ab12 lies in the folder ab
  // under its full hash.
  for (const auto& [name, content] : mojang.asset_objects()) {
    auto h = hash::sha1_hex(content);
    EXPECT_TRUE(fs::is_regular_file(game / "assets/objects" / h.substr(0, 2) / h)) << name;
  }

  // One request log is cleared and the other counted, so the checks at the end see the second run
  // alone.
  mojang.clear_requests();
  size_t pack_requests = pack.requests().size();
  InstallRun second = install_everything(game.path(), manifest, mojang.endpoints());
  // The checking phases are still reported, but no downloading phase: what is on disk already
  // matches.
  EXPECT_EQ(second.steps, (std::vector<ProgressStep>{{"Проверка authlib-injector...", 34},
                                                     {"Проверка Minecraft 1.7.10 и библиотек...", 42},
                                                     {"Проверка ассетов Minecraft 1.7.10...", 60}}));
  EXPECT_EQ(second.class_path, first.class_path);
  // Even the version file and the asset index are not asked for again; a complete folder needs no
  // network in these steps.
  EXPECT_TRUE(mojang.requests().empty());
  EXPECT_EQ(pack.requests().size(), pack_requests);
}
