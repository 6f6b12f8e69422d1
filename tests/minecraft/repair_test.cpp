#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/io/game_folder.hpp"
#include "fakes/game_recorder.hpp"
#include "fakes/modpack_web.hpp"
#include "launch_world.hpp"
#include "minecraft/game_dir_lock.hpp"
#include "minecraft/launch.hpp"
#include "minecraft/repair.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
namespace fs = std::filesystem;

namespace {

struct RepairWorld {
  test::ModpackWeb web;
  test::TempDir game;

  // Without a list, each optional mod follows its default from the manifest. A given list replaces
  // those defaults outright, so {"extra"} also turns shaders off.
  LauncherSettings settings(std::optional<std::vector<std::string>> enabled = std::nullopt) const {
    LauncherSettings s;
    s.gameDir = game.path().string();
    s.mcAuthUrl = web.auth_url();
    s.enabledOptionalMods = std::move(enabled);
    return s;
  }
};

}  // namespace

TEST(Repair, CountsOverAGameFolder) {
  RepairWorld w;
  w.web.add_optional_mod("extra", false);
  w.web.add_optional_mod("shaders", true);
  w.web.add_file("mods/intact.jar", "intact", "mod");
  w.web.add_file("mods/tampered.jar", "original", "mod");
  w.web.add_file("mods/missing.jar", "missing", "optional_mod", "shaders");
  w.web.add_file("mods/extra.jar", "extra", "optional_mod", "extra");
  w.web.add_file("config/pack.cfg", "B:updateCheck=true\n", "config");
  w.web.add_file("shaderpacks/managed.zip", "managed", "shaderpack", "extra");
  w.web.publish();
  test::write_file(w.game / "mods/intact.jar", "intact");
  test::write_file(w.game / "config/pack.cfg", "B:updateCheck=true\n");
  test::write_file(w.game / "mods/tampered.jar", "changed by hand");
  test::write_file(w.game / "mods/extra.jar", "extra");        // its mod is off: stale
  test::write_file(w.game / "mods/stale.jar", "stale");
  // Needs a file system that tells case apart, where this is another file than extra.jar; the
  // clean-up passes over the upper-case suffix.
  test::write_file(w.game / "mods/extra.JAR", "kept");
  test::write_file(w.game / "mods/readme.txt", "kept");
  test::write_file(w.game / "shaderpacks/managed.zip", "managed");  // managed, not selected: stale
  test::write_file(w.game / "shaderpacks/players-own.zip", "kept");
  test::write_file(w.game / "tools/lwjgl-2.9.1-macos.jar", "mac");
  test::write_file(w.game / "tools/brindlemoor-splash.jar", "splash");
  test::write_file(w.game / "tools/authlib-injector.jar", "kept");
  test::write_file(w.game / "config/buildcraft/main.cfg", "B:updateCheck=true\n");

  auto r = repair_game_files(w.settings());
  ASSERT_TRUE(r) << r.error();
  // Checked are intact.jar, tampered.jar, missing.jar and pack.cfg; the extra mod is off by
  // default, so its two files do not count. Repaired are the tampered and the missing jar. Five
  // files go, but removed is 3, which fits the two jars in mods and the pack in shaderpacks
  // without the two in tools.
  EXPECT_EQ(*r, (RepairResult{.checked = 4, .repaired = 2, .removed = 3}));
  EXPECT_EQ(json::dump_compact(repair_result_to_json(*r)), R"({"checked":4,"repaired":2,"removed":3})");
  EXPECT_EQ(test::read_file(w.game / "mods/tampered.jar"), "original");
  EXPECT_EQ(test::read_file(w.game / "mods/missing.jar"), "missing");
  for (const char* gone : {"mods/extra.jar", "mods/stale.jar", "shaderpacks/managed.zip", "tools/lwjgl-2.9.1-macos.jar",
                           "tools/brindlemoor-splash.jar"})
    EXPECT_FALSE(fs::exists(w.game / gone)) << gone;
  for (const char* kept : {"mods/extra.JAR", "mods/readme.txt", "shaderpacks/players-own.zip", "tools/authlib-injector.jar"})
    EXPECT_TRUE(fs::exists(w.game / kept)) << kept;
  EXPECT_EQ(test::read_file(w.game / "config/buildcraft/main.cfg"), "B:updateCheck=false\n");  // tweaks again

  // Everything intact now: only the manifest is fetched.
  const size_t before = w.web.file_requests();
  auto again = repair_game_files(w.settings());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, (RepairResult{.checked = 4, .repaired = 0, .removed = 0}));
  EXPECT_EQ(w.web.file_requests(), before);
  EXPECT_EQ(w.web.server.count("/api/launcher/manifest"), 2u);

  // Switching the optional mod on brings its jar and pack back.
  auto on = repair_game_files(w.settings(std::vector<std::string>{"extra"}));
  ASSERT_TRUE(on) << on.error();
  // The five are intact.jar, tampered.jar, pack.cfg, extra.jar and managed.zip; the last two were
  // deleted by the first run and are fetched again.
  EXPECT_EQ(*on, (RepairResult{.checked = 5, .repaired = 2, .removed = 1}));  // missing.jar is now stale
}

TEST(Repair, AManifestWithoutShaderPacksLeavesShaderpacksAlone) {
  RepairWorld w;
  w.web.add_file("mods/a.jar", "a", "mod");
  w.web.publish();
  // The manifest does not list this pack, so it is treated like a player's own, whatever its name
  // says.
  test::write_file(w.game / "shaderpacks/old-managed.zip", "from an older manifest");
  auto r = repair_game_files(w.settings());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (RepairResult{.checked = 1, .repaired = 1, .removed = 0}));
  EXPECT_TRUE(fs::exists(w.game / "shaderpacks/old-managed.zip"));
}

TEST(Repair, ErrorTexts) {
  struct Case {
    // Each case gets a new world: stage prepares the server, then settings reads the world, since
    // the server's address exists only once the world does. Prefixes are compared because the full
    // text can go on with details such as the port.
    const char* name;
    std::function<void(RepairWorld&)> stage;
    std::function<LauncherSettings(const RepairWorld&)> settings;
    std::string expected_prefix;
  };
  auto normal = [](const RepairWorld& w) { return w.settings(); };
  std::vector<Case> cases = {
      {"manifest 404", [](RepairWorld&) {}, normal, "Ошибка манифеста сборки: HTTP status client error (404 Not Found) for url (http://127.0.0.1:"},
      {"manifest html", [](RepairWorld& w) { w.web.server.serve("/api/launcher/manifest", "<html>hi</html>"); }, normal,
       "Некорректный JSON манифеста: "},
      {"manifest 503", [](RepairWorld& w) { w.web.server.script("/api/launcher/manifest", {{.status = 503, .body = "{}"}}); },
       normal, "Ошибка манифеста сборки: HTTP status server error (503 Service Unavailable)"},
      {"no answer", [](RepairWorld&) {},
       [](const RepairWorld& w) {
         LauncherSettings s = w.settings();
         s.mcAuthUrl = "http://127.0.0.1:1";
         return s;
       },
       "Не удалось загрузить манифест сборки: "},
      {"empty game folder", [](RepairWorld&) {},
       [](const RepairWorld& w) {
         LauncherSettings s = w.settings();
         // Nothing is published here, so a manifest request would give the 404 text; getting
         // kNoGameFolder shows that the folder is checked first.
         s.gameDir = "";
         return s;
       },
       kNoGameFolder},
      {"path outside", [](RepairWorld& w) { w.web.add_file("../escape.jar", "x", "mod"); w.web.publish(); }, normal,
       "Путь «../escape.jar» ведёт за пределы папки игры"},
  };
  for (auto& c : cases) {
    RepairWorld w;
    c.stage(w);
    auto r = repair_game_files(c.settings(w));
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().starts_with(c.expected_prefix)) << c.name << ": " << r.error();
  }
}

TEST(Repair, AFailedDownloadEndsItWithoutDeletions) {
  RepairWorld w;
  // Downloads go one by one in manifest order: 1.jar is stored, 2.jar is listed but not served,
  // and its failure stops the run before 3.jar is asked for.
  w.web.add_file("mods/1.jar", "1", "mod");
  w.web.add_file("mods/2.jar", "2", "mod", std::nullopt, false);  // 404
  w.web.add_file("mods/3.jar", "3", "mod");
  w.web.publish();
  test::write_file(w.game / "mods/stale.jar", "stale");
  test::write_file(w.game / "config/buildcraft/main.cfg", "B:updateCheck=true\n");
  auto r = repair_game_files(w.settings());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 404 при загрузке " + w.web.server.url("/files/mods/2.jar"));
  EXPECT_TRUE(fs::exists(w.game / "mods/1.jar"));      // fetched so far: kept
  EXPECT_TRUE(fs::exists(w.game / "mods/stale.jar"));  // no clean-up
  EXPECT_EQ(test::read_file(w.game / "config/buildcraft/main.cfg"), "B:updateCheck=true\n");  // no tweaks
  EXPECT_EQ(w.web.server.count("/files/mods/3.jar"), 0u);
}

TEST(GameDirLock, ALaterWorkWaitsForTheEarlierOne) {
  RepairWorld w;
  w.web.add_file("mods/a.jar", "a", "mod");
  w.web.publish();
  std::atomic<bool> done{false};
  GameDirLock held = lock_game_dir(w.game.path() / "." / "");  // another spelling of the same folder
  // From here to join only EXPECT is used: a failing ASSERT would return while the thread is still
  // joinable, and its destructor would then call std::terminate.
  std::thread repair([&] {
    auto r = repair_game_files(w.settings());
    EXPECT_TRUE(r) << r.error();
    done = true;
  });
  // The pause gives a repair that ignored the lock time to reach the server. If the thread has not
  // even started by then, the checks below still hold, so a slow machine causes no false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(w.web.server.count("/api/launcher/manifest"), 0u);
  {
    test::TempDir other;  // another folder is never held up
    GameDirLock free = lock_game_dir(other.path());
    EXPECT_TRUE(free.held());
  }
  // The release must come before join, or the repair would wait for the lock and this thread for
  // the repair.
  held.release();
  repair.join();
  EXPECT_TRUE(done.load());
}

TEST(GameDirLock, TheLaunchPreparationWaitsToo) {
  test::LaunchWorld w;
  w.set_exit_code(0);
  auto& recorder = test::lasting_game_recorder();  // the game's reader threads outlive the test's scope
  GameDirLock held = lock_game_dir(w.game);
  std::atomic<bool> done{false};
  Status launched;
  LaunchPlayer player;
  player.nickname = "Игрок";
  player.uuid = "0123456789abcdef0123456789abcdef";
  player.yggdrasilAccessToken = "game-token";
  std::atomic<bool> preparing{false};
  std::thread launch([&] {
    launched = run_launch(recorder.sink(), w.endpoints(), w.settings(), player, preparing);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(w.web.count("/api/launcher/manifest"), 0u);
  held.release();
  launch.join();
  ASSERT_TRUE(launched) << launched.error();
  w.release();
}
