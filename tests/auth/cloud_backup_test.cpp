#include <gtest/gtest.h>

#include <unistd.h>

#include "auth/cloud_backup.hpp"
#include "common/text/base64.hpp"
#include "common/text/text.hpp"
#include "fakes/cloud_backup_fake.hpp"
#include "fakes/signin_fakes.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::auth;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

const std::string kMp = "journeymap/data/mp/";

// A JSON object keeps its keys sorted, so the expected lists are in that order however the folder
// was walked.
std::vector<std::string> keys_of(const Json& files) {
  std::vector<std::string> out;
  for (const auto& [k, v] : files.items()) out.push_back(k);
  return out;
}

}  // namespace

TEST(CloudBackup, WhatTheBackupCollects) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> stage;
    std::function<void(const Json&)> check;
  };
  auto waypoint = [](const fs::path& g, const std::string& rel, size_t size) {
    test::write_file(g / ("journeymap/data/mp/" + rel), std::string(size, 'w'));
  };
  std::vector<Case> cases = {
      {"only options.txt",
       [](const fs::path& g) { test::write_file(g / "options.txt", std::string(3000, 'o')); },
       [](const Json& f) {
         EXPECT_EQ(keys_of(f), std::vector<std::string>{"options.txt"});
         EXPECT_EQ(*base64::decode(f["options.txt"].get<std::string>()), std::string(3000, 'o'));
       }},
      {"option file limit",
       [](const fs::path& g) {
         // 131072 bytes, 128 KiB, is still accepted; with one byte more the file is left out and
         // the other one still goes.
         test::write_file(g / "options.txt", std::string(131072, 'o'));
         test::write_file(g / "optionsof.txt", std::string(131073, 'o'));
       },
       [](const Json& f) { EXPECT_EQ(keys_of(f), std::vector<std::string>{"options.txt"}); }},
      {"240 members at most",
       [&](const fs::path& g) {
         test::write_file(g / "options.txt", "a");
         test::write_file(g / "optionsof.txt", "b");
         // The cap counts option files and waypoints together: 302 small candidates give 240
         // members.
         for (int i = 0; i < 300; ++i) waypoint(g, fmt("world/w{}.json", i), 10);
       },
       [](const Json& f) { EXPECT_EQ(f.size(), 240u); }},
      {"first fit by size",
       [&](const fs::path& g) {
         // A file that does not fit is passed over and the walk goes on: 100000 + 200000 + 100000
         // fits, a second 200000 does not.
         test::write_file(g / "options.txt", std::string(100000, 'o'));
         fs::create_directories(g / "journeymap/data/mp/world");
         waypoint(g, "world/a.json", 200000);
         waypoint(g, "world/b.json", 200000);
         waypoint(g, "world/c.json", 100000);
       },
       [](const Json& f) {
         EXPECT_EQ(f.size(), 3u);  // which of a and b fits depends on the listing order; c always does
         EXPECT_TRUE(f.contains(kMp + "world/c.json"));
       }},
      {"extensions",
       [&](const fs::path& g) {
         waypoint(g, "world/waypoints/UPPER.JSON", 5);
         waypoint(g, "world/waypoints/x.json.bak", 5);
         waypoint(g, "world/waypoints/x.jsonx", 5);
         // A name that is nothing but .json has no extension by the filesystem library's rules, so
         // it is skipped.
         waypoint(g, "world/.json", 5);
         waypoint(g, "direct.json", 5);
       },
       [](const Json& f) {
         EXPECT_EQ(keys_of(f), (std::vector<std::string>{kMp + "direct.json", kMp + "world/waypoints/UPPER.JSON"}));
       }},
      {"a folder link back into the tree ends the walk",
       [&](const fs::path& g) {
         waypoint(g, "world/a.json", 5);
         // Followed without a check, this link would lead into the same tree again and again. The
         // other link is followed, and its file is keyed by the path through the link,
         // linked/b.json, not by outside/b.json.
         fs::create_directory_symlink(g / "journeymap/data/mp", g / "journeymap/data/mp/world/loop");
         test::write_file(g / "outside/b.json", "b");
         fs::create_directory_symlink(g / "outside", g / "journeymap/data/mp/linked");  // links are followed
       },
       [](const Json& f) { EXPECT_EQ(keys_of(f), (std::vector<std::string>{kMp + "linked/b.json", kMp + "world/a.json"})); }},
      {"nothing to send", [](const fs::path& g) { fs::create_directories(g / "journeymap/data/mp/world"); },
       [](const Json& f) { EXPECT_TRUE(f.empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir game;
    c.stage(game.path());
    c.check(collect_backup_files(game.path()));
  }

  // The 200 000 + 200 000 + 100 000 case, met in a known order: one folder each.
  test::TempDir game;
  Json files = Json::object();
  // The total runs across the calls and grows only by what is accepted: 100000 + 200000 = 300000,
  // b would make 500000 and is dropped, c gives 400000.
  uint64_t total = 100000;  // the option files
  for (auto [name, size] : {std::pair{"a", 200000}, {"b", 200000}, {"c", 100000}}) {
    test::write_file(game / (kMp + name + "/w.json"), std::string(size, 'w'));
    collect_waypoint_files(game.path(), game / (kMp + name), files, total);
  }
  EXPECT_EQ(keys_of(files), (std::vector<std::string>{kMp + "a/w.json", kMp + "c/w.json"}));
  EXPECT_EQ(total, 400000u);
}

TEST(CloudBackup, RestorablePaths) {
  // kMp takes 19 bytes, w/f/ 4 and .json 5, which leaves 212 for the x's. A key of exactly 240
  // bytes is still accepted.
  const std::string long_key = kMp + "w/f/" + std::string(240 - kMp.size() - 4 - 5, 'x') + ".json";
  ASSERT_EQ(long_key.size(), 240u);
  // Option names must match whole and in exact case. A waypoint key needs the exact prefix, at
  // least one folder after it and a .json ending in either case. Its segments may not be empty,
  // end in a dot (which covers ..) or a space, or hold a control character or one of the marks
  // tried here; letters outside ASCII are fine. By the segment count direct.json, which the backup
  // collects, is not restorable.
  struct Case {
    std::string key;
    bool ok;
  } cases[] = {
      {"options.txt", true},
      {"optionsof.txt", true},
      {"Options.txt", false},
      {"/options.txt", false},
      {"options.txt/", false},
      {"optionsshaders.txt", false},
      {"servers.dat", false},
      {kMp + "world/waypoints/home.json", true},
      {kMp + "world/waypoints/HOME.JSON", true},
      {kMp + "мир/метки/дом.json", true},
      {"journeymap\\data\\mp\\world\\waypoints\\home.json", false},
      {kMp + "world.json", false},  // four segments
      {kMp + "world/x.json", true},
      {"Journeymap/data/mp/world/w/x.json", false},
      {kMp + "world./w/x.json", false},
      {kMp + "world /w/x.json", false},
      {kMp + "../w/x.json", false},
      {kMp + "world/../../x.json", false},
      {kMp + "world//x.json", false},
      {kMp + "wor:ld/w/x.json", false},
      {kMp + "wor|ld/w/x.json", false},
      {kMp + "wor\"ld/w/x.json", false},
      {kMp + "world/w/x?.json", false},
      {kMp + "world/w/\x01x.json", false},
      {kMp + "world/w/\xC2\x85x.json", false},  // U+0085
      {kMp + "world/w/x.json.bak", false},
      {long_key, true},
      {long_key + "n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_restorable_backup_path(c.key), c.ok) << c.key;
  EXPECT_EQ(to_forward_slashes("a\\b\\c"), "a/b/c");
}

TEST(CloudBackup, RestoreWritesOnlyAcceptableMembers) {
  test::TempDir dir;
  const fs::path game = dir / "fresh";
  test::write_file(dir / "victim.txt", "untouched");
  fs::create_directories(game);
  fs::create_symlink(dir / "victim.txt", game / "optionsof.txt");  // a planted link is replaced, not followed
  test::write_file(game / "kept.txt", "kept");
  Json answer = {{"exists", true},
                 {"updatedAt", 1766750400},
                 {"files",
                  {{"options.txt", base64::encode("fov:0\n")},
                   {"optionsof.txt", base64::encode("ofFogType:2\n")},
                   {kMp + "world/waypoints/home.json", base64::encode("{\"x\":1}")},
                   {kMp + "world/waypoints/mine.json", base64::encode("")},
                   {kMp + "../escape.json", base64::encode("x")},
                   {kMp + "world/waypoints/nopad.json", "YQ"},
                   {kMp + "world/waypoints/number.json", 5},
                   {kMp + "world/waypoints/space.json", "YQ== "}}}};
  auto r = restore_backup_files(game, answer);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->restoredFiles, 4u);
  EXPECT_EQ(r->waypointCount, 2u);
  EXPECT_EQ(json::dump_compact(cloud_restore_result_to_json(*r)),
            R"({"restoredFiles":4,"updatedAt":1766750400,"waypointCount":2})");
  EXPECT_EQ(test::read_file(game / "options.txt"), "fov:0\n");
  EXPECT_FALSE(fs::is_symlink(game / "optionsof.txt"));
  EXPECT_EQ(test::read_file(game / "optionsof.txt"), "ofFogType:2\n");
  EXPECT_EQ(test::read_file(dir / "victim.txt"), "untouched");
  EXPECT_EQ(test::read_file(game / (kMp + "world/waypoints/home.json")), "{\"x\":1}");
  EXPECT_EQ(test::read_file(game / "kept.txt"), "kept");
  for (const char* gone : {"journeymap/data/escape.json", "journeymap/data/mp/world/waypoints/nopad.json"})
    EXPECT_FALSE(fs::exists(game / gone)) << gone;

  // A folder link below the game folder is never walked through: its member
  // is skipped, wherever along the path the link sits.
  for (const char* link : {"journeymap", "journeymap/data/mp", "journeymap/data/mp/w2/wp"}) {
    test::TempDir linked;
    const fs::path g = linked / "game", away = linked / "away";
    fs::create_directories(away);
    fs::create_directories((g / link).parent_path());
    fs::create_directory_symlink(away, g / link);
    auto through = restore_backup_files(
        g, {{"exists", true},
            {"files", {{"options.txt", base64::encode("a:1\n")}, {kMp + "w2/wp/x.json", base64::encode("{}")}}}});
    ASSERT_TRUE(through) << through.error();
    EXPECT_EQ(through->restoredFiles, 1u) << link;
    EXPECT_EQ(through->waypointCount, 0u) << link;
    EXPECT_TRUE(fs::is_empty(away)) << link;
  }

  struct Refusal {
    Json answer;
    std::string error;
  } refusals[] = {
      {{{"exists", false}, {"files", Json::object()}}, kNoBackupYet},
      {{{"exists", 1}, {"files", Json::object()}}, kNoBackupYet},
      {Json::array(), kNoBackupYet},
      {{{"error", "Некорректный ответ сервера"}}, kNoBackupYet},
      {{{"exists", true}}, kBackupWithoutFiles},
      {{{"exists", true}, {"files", Json::array()}}, kBackupWithoutFiles},
  };
  for (const auto& c : refusals) {
    auto refused = restore_backup_files(game, c.answer);
    ASSERT_FALSE(refused) << c.answer.dump();
    EXPECT_EQ(refused.error(), c.error);
  }
  auto empty = restore_backup_files(game, {{"exists", true}, {"files", Json::object()}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->restoredFiles, 0u);
  EXPECT_TRUE(empty->updatedAt.is_null());
}

namespace {

// A signed-in work copy against the loopback account service and cloud API.
struct CloudWorld {
  test::TempDir dir;
  test::FakeAccountService accounts;
  test::FakeCloudBackup cloud{accounts};
  Guarded<PersistedState> state;
  RenewalLedger ledger;
  TokenHome home;
  WorkCopy work;

  CloudWorld() {
    auto pair = accounts.issue();
    StoredTokens tokens{pair.access, pair.refresh, pair.expires_at};
    PersistedState initial;
    // The trailing slash has to vanish when paths are joined; the recorded targets start with a
    // single one.
    initial.settings.mcAuthUrl = cloud.base() + "/";
    initial.tokens = tokens;
    *(*state.lock()) = initial;
    // Holds pointers to state and ledger in this same object, so a CloudWorld must stay where it
    // was built.
    home = TokenHome{&state, dir / "state.json", &ledger, accounts.base(), {}};
    work = WorkCopy{tokens, tokens, initial.settings};
  }
};

}  // namespace

TEST(CloudBackup, BackupAndRestoreAgainstTheApi) {
  CloudWorld w;
  test::TempDir source, fresh;
  test::write_file(source / "options.txt", "fov:0.25\r\nlang:ru_RU\n");
  // Starts with a NUL, so the length of 10 is given; without it the string would be empty.
  std::string binary("\x00\xff{\"n\":1}\n", 10);
  test::write_file(source / (kMp + "world/waypoints/a.json"), binary);
  test::write_file(source / (kMp + "direct.json"), "sent, never restored");

  auto meta = get_cloud_backup_meta_task(w.work, w.home);
  ASSERT_TRUE(meta) << meta.error();
  EXPECT_EQ(meta->dump(), R"({"exists":false,"updatedAt":null,"waypointCount":0})");

  auto saved = backup_cloud_profile_task(w.work, w.home, source.path());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ((*saved)["waypointCount"], 2);
  ASSERT_EQ(w.cloud.uploads().size(), 1u);
  EXPECT_EQ(keys_of(w.cloud.uploads()[0]),
            (std::vector<std::string>{kMp + "direct.json", kMp + "world/waypoints/a.json", "options.txt"}));

  // The access token was revoked meanwhile: one renewal, one repeat.
  w.accounts.revoke_access(*w.work.tokens.accessToken);
  // Taken before the restore, which replaces the tokens in w.work itself.
  const std::string old_access = *w.work.tokens.accessToken;
  auto restored = restore_cloud_profile_task(w.work, w.home, fresh.path());
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(w.accounts.refresh_calls(), 1);
  EXPECT_NE(*w.work.tokens.accessToken, old_access);
  // Three members went up; direct.json has only four segments and is not written back.
  EXPECT_EQ(restored->restoredFiles, 2u);
  EXPECT_EQ(restored->waypointCount, 1u);
  EXPECT_EQ(restored->updatedAt, "2026-12-26T12:00:00Z");
  EXPECT_EQ(test::read_file(fresh / "options.txt"), test::read_file(source / "options.txt"));
  EXPECT_EQ(test::read_file(fresh / (kMp + "world/waypoints/a.json")), binary);
  EXPECT_FALSE(fs::exists(fresh / (kMp + "direct.json")));
  // The last request stands twice: the attempt with the revoked token and its repeat.
  auto targets = w.cloud.targets();
  EXPECT_EQ(targets, (std::vector<std::string>{"GET /api/launcher/cloud-backup?meta=1", "PUT /api/launcher/cloud-backup",
                                               "GET /api/launcher/cloud-backup", "GET /api/launcher/cloud-backup"}));
}

TEST(CloudBackup, FailuresOfTheCalls) {
  {
    CloudWorld w;  // nothing to send: no token is looked at, no request made
    // With empty tokens a sign-in check made first would give another error, so the expected text
    // fixes the order of the two checks.
    w.work.tokens = {};
    test::TempDir empty;
    auto r = backup_cloud_profile_task(w.work, w.home, empty.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kNothingToBackUp);
    EXPECT_TRUE(w.cloud.targets().empty());
  }
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string meta, restore;  // error texts; "" meta: answered as a value
  };
  std::vector<Case> cases = {
      {"refusal with text", 500, R"({"error":"Хранилище недоступно"})", "Хранилище недоступно", "Хранилище недоступно"},
      {"refusal without text", 500, "{}", "Не удалось получить облачный бэкап", "Не удалось получить облачный бэкап"},
      {"success that is not JSON", 200, "<html>", "", kNoBackupYet},
  };
  for (const auto& c : cases) {
    CloudWorld w;
    w.cloud.script(c.status, c.body);
    auto meta = get_cloud_backup_meta_task(w.work, w.home);
    // A success that does not parse becomes an error object. The meta call hands it on as a value,
    // while the restore finds no exists in it and reports that there is no backup.
    if (c.meta.empty()) {
      ASSERT_TRUE(meta) << c.name;
      EXPECT_EQ(meta->dump(), R"({"error":"Некорректный ответ сервера"})") << c.name;
    } else {
      ASSERT_FALSE(meta) << c.name;
      EXPECT_EQ(meta.error(), c.meta) << c.name;
    }
    w.cloud.script(c.status, c.body);
    test::TempDir game;
    auto restore = restore_cloud_profile_task(w.work, w.home, game.path());
    ASSERT_FALSE(restore) << c.name;
    EXPECT_EQ(restore.error(), c.restore) << c.name;
  }
  {
    CloudWorld w;  // an answer without end is cut at the bound
    // Blanks alone are not valid JSON either; the expected text shows that the length is what
    // stops the answer.
    w.cloud.script(200, std::string(kMaxBackupAnswerBytes + 10, ' '));
    test::TempDir game;
    auto r = restore_cloud_profile_task(w.work, w.home, game.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fmt("Ошибка загрузки облачного бэкапа: the answer is longer than {} bytes", kMaxBackupAnswerBytes));
  }
  {
    CloudWorld w;  // 401 without a refresh token
    // Nothing is left to renew with, so the 401 ends in the expired-session text.
    w.work.tokens.refreshToken.reset();
    w.cloud.script(401, "{}");
    auto r = get_cloud_backup_meta_task(w.work, w.home);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Сессия Brindlemoor истекла");
  }
}
