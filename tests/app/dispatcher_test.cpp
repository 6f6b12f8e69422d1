#include <gtest/gtest.h>

#include <future>

#include "app/commands/commands.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_host.hpp"
#include "fixture.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using Json = nlohmann::json;

namespace {

struct Fixture {
  test::TempDir dir;
  test::FakeHost host;
  // Declared after dir and host because its initialiser uses both, which also means it is
  // destroyed before them.
  App app{host, default_endpoints(), dir / "cfg" / "state.Json",
          PersistedState{default_launcher_settings(default_endpoints()), {}}};

  // Calls a command and waits for its one answer and its threads.
  CommandResult call(const std::string& name, std::optional<Json> args = Json::object()) {
    auto r = test::call_command(app, name, std::move(args));
    // A command's threads may outlive its answer. Waiting for them keeps one call's work from
    // running into the next check or into the fixture's destruction.
    app.runtime.wait_idle(std::chrono::seconds(10));
    return r;
  }
};

Json settings_json() {
  return Json::parse(settings_to_json(default_launcher_settings(default_endpoints())));
}

}  // namespace

TEST(Dispatcher, TableHasEveryCommandOnce) {
  auto table = command_table();
  // Both this total and the count of synchronous commands below have to be adjusted when a command
  // is added or removed.
  ASSERT_EQ(table.size(), 39u);
  int sync = 0;
  for (const auto& c : table) {
    // Compares addresses, not names: if two entries shared a name, the lookup could return only
    // one of them and the other would fail here.
    EXPECT_EQ(find_command(c.name), &c);
    sync += c.kind == CommandKind::Sync;
  }
  EXPECT_EQ(sync, 12);
}

TEST(Dispatcher, ArgumentCases) {
  struct Case {
    const char* command;
    std::optional<Json> args;  // empty: a bytes payload
    std::string error;         // empty: the arguments are accepted
  };
  const std::string bytes = "command open_external_url expected a value for key url but the IPC call used a bytes payload";
  // The texts are compared whole, so wording and quoting count. They separate a missing key, a
  // wrong type and a number out of range: 1.5 is an invalid type for u32, while -1 and 4294967296
  // (2^32) are invalid values.
  std::vector<Case> cases = {
      {"open_external_url", Json::object(),
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
      {"open_external_url", std::nullopt, "invalid args `url` for command `open_external_url`: " + bytes},
      {"open_external_url", Json{{"url", nullptr}},
       "invalid args `url` for command `open_external_url`: invalid type: null, expected a string"},
      {"open_external_url", Json{{"url", 5}},
       "invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string"},
      {"upload_screenshot", Json{{"imageBase64", ""}, {"caption", ""}, {"publishToGallery", "true"}},
       "invalid args `publishToGallery` for command `upload_screenshot`: invalid type: string \"true\", expected a boolean"},
      {"sync_discord_presence", Json{{"active", true}, {"playersOnline", -1}},
       "invalid args `playersOnline` for command `sync_discord_presence`: invalid value: integer `-1`, expected u32"},
      {"sync_discord_presence", Json{{"active", true}, {"playersMax", 1.5}},
       "invalid args `playersMax` for command `sync_discord_presence`: invalid type: floating point `1.5`, expected u32"},
      {"sync_discord_presence", Json{{"active", true}, {"playersMax", 4294967296ull}},
       "invalid args `playersMax` for command `sync_discord_presence`: invalid value: integer `4294967296`, expected u32"},
      {"update_tray_status", Json{{"serverOnline", true}, {"gameRunning", false}, {"latencyMs", -3}},
       "invalid args `latencyMs` for command `update_tray_status`: invalid value: integer `-3`, expected u64"},
      {"update_tray_status", Json{{"gameRunning", false}},
       "invalid args `serverOnline` for command `update_tray_status`: command update_tray_status missing required key serverOnline"},
      // The first failing parameter decides.
      {"upload_skin", Json::object(),
       "invalid args `pngBase64` for command `upload_skin`: command upload_skin missing required key pngBase64"},
      {"save_settings", Json{{"settings", {{"gameDir", "/g"}}}},
       "invalid args `settings` for command `save_settings`: missing field `ramMb`"},
      {"save_settings", Json{{"settings", "x"}},
       "invalid args `settings` for command `save_settings`: invalid type: string \"x\", expected struct LauncherSettings"},
      {"launch_game", Json::object(),
       "invalid args `session` for command `launch_game`: command launch_game missing required key session"},
  };
  Fixture f;
  for (const auto& c : cases) {
    auto r = f.call(c.command, c.args);
    ASSERT_FALSE(r) << c.command;
    EXPECT_EQ(r.error(), c.error) << c.command;
  }
  // Accepted: optional numbers absent or null, extra members ignored.
  for (auto args : {Json{{"serverOnline", true}, {"gameRunning", false}},
                    Json{{"serverOnline", true}, {"gameRunning", false}, {"online", nullptr}, {"extra", {1}}}}) {
    auto r = f.call("update_tray_status", args);
    // The command may still fail for a reason of its own; only an argument error counts against
    // it.
    EXPECT_TRUE(r || r.error().find("invalid args") == std::string::npos) << r.error();
  }
}

TEST(Dispatcher, UnknownAndWronglyCasedNames) {
  Fixture f;
  for (const char* name : {"Stop_Game", "stop_game ", "", "get_launcher_statE", "x_very_long_name_that_is_no_command"}) {
    auto r = f.call(name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("Command ") + name + " not found");
  }
  // A name of megabytes is quoted by its first 64 bytes, never cut inside a character.
  struct Long {
    std::string name, shown;
  } longs[] = {
      {std::string(64, 'n'), std::string(64, 'n')},
      {std::string(6 << 20, 'n'), std::string(64, 'n') + "..."},
      {std::string(63, 'n') + "ж" + std::string(1000, 'n'), std::string(63, 'n') + "..."},
  };
  for (const auto& c : longs) {
    auto r = f.call(c.name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Command " + c.shown + " not found") << c.name.size();
  }
}

TEST(Dispatcher, SaveSettingsStoresWholeRecordAndKeepsItWhenTheSaveFails) {
  Fixture f;
  Json s = settings_json();
  // Zero RAM and an unknown theme are stored as sent, without a range check. The erased
  // enabledOptionalMods is optional and comes back as null, whereas a missing ramMb is an argument
  // error.
  s["ramMb"] = 0;
  s["theme"] = "purple";
  s.erase("enabledOptionalMods");
  auto r = f.call("save_settings", Json{{"settings", s}, {"other", 1}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["ramMb"], 0);
  EXPECT_EQ((*r)["theme"], "purple");
  EXPECT_EQ((*r)["enabledOptionalMods"], nullptr);

  // The state file's place is taken by a folder: the save fails, memory keeps the change.
  std::filesystem::remove(f.app.state_file);
  // A folder at the file's path makes writing fail whatever rights the test runs with. The file
  // from the first save has to be removed first, or the folder couldn't be created.
  std::filesystem::create_directories(f.app.state_file);
  s["ramMb"] = 7777;
  auto failed = f.call("save_settings", Json{{"settings", s}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Failed to save state: ")) << failed.error();
  auto state = f.call("get_launcher_state");
  ASSERT_TRUE(state);
  // The failed save still shows 7777, so memory is changed before the file is written and is not
  // rolled back.
  EXPECT_EQ((*state)["settings"]["ramMb"], 7777);
}

TEST(Dispatcher, HasTokensFollowsTheAccessToken) {
  Fixture f;
  {
    // The block ends the lock before the next call, which needs the same lock to read the state.
    auto st = f.app.state.lock();
    (*st)->tokens.refreshToken = "r";
  }
  // A refresh token alone doesn't count as having tokens.
  EXPECT_EQ((*f.call("get_launcher_state"))["hasTokens"], false);
  {
    auto st = f.app.state.lock();
    (*st)->tokens.accessToken = "a";
    (*st)->tokens.accessExpiresAt = 1;  // long expired
  }
  // Only the presence of an access token matters; its expiry time of 1 is not considered.
  EXPECT_EQ((*f.call("get_launcher_state"))["hasTokens"], true);
}

TEST(Dispatcher, PoisonedStateLock) {
  Fixture f;
  try {
    // The exception unwinds through the held guard, and that is what poisons the lock.
    auto st = f.app.state.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(f.app.state.poisoned());
  for (const char* name : {"get_launcher_state", "save_settings"}) {
    // save_settings needs a valid record here, or the argument error would come before the lock is
    // tried.
    Json args = std::string(name) == "save_settings" ? Json{{"settings", settings_json()}} : Json::object();
    auto r = f.call(name, args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "State lock poisoned");
  }
  // Neither refused call has written a state file.
  EXPECT_FALSE(std::filesystem::exists(f.app.state_file));
}

TEST(Runtime, WorkThatThrowsAnswersTaskJoinError) {
  // The exception is turned into an error result carrying its message, so it doesn't reach the
  // caller.
  auto r = run_blocking([]() -> Result<int> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Task join error: boom");
  auto ok = run_blocking([]() -> Result<int> { return 4; });
  EXPECT_EQ(*ok, 4);
}
