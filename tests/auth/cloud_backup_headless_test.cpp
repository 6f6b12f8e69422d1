// Through the headless host against the loopback account service and cloud
// API: a backup of one game folder restores into a fresh one byte for byte.
#include <gtest/gtest.h>

#include "common/json/json_strict.hpp"
#include "fakes/cloud_backup_fake.hpp"
#include "fakes/headless_process.hpp"
#include "fakes/signin_fakes.hpp"
#include "state/settings.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(CloudBackupHeadless, BackupRestoresIntoAFreshFolder) {
  TempDir home;
  FakeAccountService accounts;
  FakeCloudBackup cloud(accounts);
  const fs::path source = home / "old game", fresh = home / "new game";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"options.txt", "fov:0.25\r\nlang:ru_RU\nkey_key.jump:57\n"},
      {"optionsof.txt", std::string("ofFogType:2\n\0\xff", 14)},
      {"journeymap/data/mp/Brindlemoor~1/waypoints/home.json", R"({"name":"Дом","x":10,"y":64,"z":-5})"},
      {"journeymap/data/mp/Brindlemoor~1/waypoints/mine.JSON", R"({"name":"Шахта"})"},
  };
  for (const auto& [rel, bytes] : files) write_file(source / rel, bytes);
  write_file(source / "journeymap/data/mp/Brindlemoor~1/waypoints/notes.txt", "not a waypoint");

  auto pair = accounts.issue();
  LauncherSettings settings = default_launcher_settings(default_endpoints());
  settings.gameDir = source.string();
  settings.mcAuthUrl = cloud.base();
  PersistedState state{settings, {pair.access, pair.refresh, pair.expires_at}};
  write_file(home / ".config" / kStateFolderName / kStateFileName, json::dump_pretty(persisted_state_to_json(state)));
  write_file(home / "endpoints.json", Json{{"authConsoleBase", accounts.base()}, {"tokenBase", accounts.base()}}.dump());
  HeadlessProcess host(home.path(), home / "endpoints.json");

  auto call = [&](int id, const std::string& cmd, const Json& args = Json::object()) {
    host.send(id, cmd, args);
    auto reply = host.reply(id);
    if (!reply) return Json{{"ok", false}, {"error", "no answer"}};
    return *reply;
  };
  Json meta = call(1, "get_cloud_backup_meta");
  ASSERT_EQ(meta["ok"], true) << meta.dump();
  EXPECT_EQ(meta["value"]["exists"], false);

  Json saved = call(2, "backup_cloud_profile");
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  EXPECT_EQ(saved["value"]["exists"], true);
  EXPECT_EQ(saved["value"]["waypointCount"], 2);

  settings.gameDir = fresh.string();
  Json moved = call(3, "save_settings", {{"settings", Json::parse(settings_to_json(settings))}});
  ASSERT_EQ(moved["ok"], true) << moved.dump();
  Json restored = call(4, "restore_cloud_profile");
  ASSERT_EQ(restored["ok"], true) << restored.dump();
  EXPECT_NE(host.raw_lines().back().find(
                R"("value":{"restoredFiles":4,"updatedAt":"2026-12-26T12:00:00Z","waypointCount":2})"),
            std::string::npos)
      << host.raw_lines().back();
  for (const auto& [rel, bytes] : files) EXPECT_EQ(read_file(fresh / rel), bytes) << rel;
  EXPECT_FALSE(fs::exists(fresh / "journeymap/data/mp/Brindlemoor~1/waypoints/notes.txt"));

  // A folder link on the way to the waypoints leads outside: those members are
  // skipped, the option files still come back.
  const fs::path linked = home / "linked game", outside = home / "outside";
  fs::create_directories(linked / "journeymap/data/mp/Brindlemoor~1");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, linked / "journeymap/data/mp/Brindlemoor~1/waypoints");
  settings.gameDir = linked.string();
  ASSERT_EQ(call(9, "save_settings", {{"settings", Json::parse(settings_to_json(settings))}})["ok"], true);
  Json guarded = call(10, "restore_cloud_profile");
  ASSERT_EQ(guarded["ok"], true) << guarded.dump();
  EXPECT_EQ(guarded["value"]["restoredFiles"], 2) << guarded.dump();
  EXPECT_EQ(guarded["value"]["waypointCount"], 0) << guarded.dump();
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(read_file(linked / "options.txt"), files[0].second);

  settings.gameDir = "";  // never the launcher's working folder
  ASSERT_EQ(call(6, "save_settings", {{"settings", Json::parse(settings_to_json(settings))}})["ok"], true);
  for (int id : {7, 8}) {
    Json refused = call(id, id == 7 ? "restore_cloud_profile" : "backup_cloud_profile");
    EXPECT_EQ(refused["error"], "Папка игры не задана — укажите её в настройках") << refused.dump();
  }

  accounts.revoke_access(pair.access);  // the next call renews once and repeats
  Json again = call(5, "get_cloud_backup_meta");
  ASSERT_EQ(again["ok"], true) << again.dump();
  EXPECT_EQ(accounts.refresh_calls(), 1);
  Json tokens = Json::parse(read_file(home / ".config" / kStateFolderName / kStateFileName))["tokens"];
  EXPECT_NE(tokens["accessToken"], pair.access);
  EXPECT_EQ(host.finish(), 0);
}
