// The optional-mod choice through the headless host: the page reads the
// catalogue, saves a toggled list, and the next launch installs the mod that
// was switched on and removes the one that was switched off.
#include <gtest/gtest.h>

#include "common/io/files.hpp"
#include "common/text/text.hpp"
#include "fakes/headless_process.hpp"
#include "launch_world.hpp"
#include "state/settings.hpp"

using namespace bm;
using namespace bm::test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

fs::path state_path(const LaunchWorld& w) { return w.home / ".config" / kStateFolderName / kStateFileName; }

// Launches, waits for the game to start, lets it end.
void launch_and_end(HeadlessProcess& h, LaunchWorld& w, int id) {
  h.send(id, "launch_game", {{"session", LaunchWorld::session_json()}});
  auto reply = h.reply(id, std::chrono::seconds(60));
  ASSERT_TRUE(reply);
  ASSERT_TRUE((*reply)["ok"].get<bool>()) << reply->dump();
  w.release();
  ASSERT_TRUE(h.wait_for([](const Json& l) { return l.value("event", "") == "game-exit"; }, std::chrono::seconds(20)));
}

}  // namespace

TEST(OptionalModsThroughHeadlessHost, ASavedToggleDecidesTheNextLaunch) {
  LaunchWorld w;
  w.add_optional_mod("journeymap", "JourneyMap", true);
  w.add_optional_mod("fastcraft", "FastCraft", false, {"optifine"});
  PersistedState initial{w.settings(), {}};
  write_file(state_path(w), json::dump_pretty(persisted_state_to_json(initial)));
  fs::path endpoints = w.root / "endpoints.json";
  write_file(endpoints, json::dump_compact(endpoints_to_json(w.endpoints())));
  HeadlessProcess h(w.home, endpoints);

  h.send(1, "get_optional_mods");
  auto catalogue = h.reply(1);
  ASSERT_TRUE(catalogue);
  ASSERT_TRUE((*catalogue)["ok"].get<bool>()) << catalogue->dump();
  ASSERT_EQ((*catalogue)["value"].size(), 2u);
  EXPECT_EQ((*catalogue)["value"][1]["conflictsWith"], Json::array({"optifine"}));

  // No choice stored: the default-enabled mod only.
  launch_and_end(h, w, 2);
  EXPECT_EQ(read_file(w.game / "mods/journeymap.jar"), "optional mod journeymap");
  EXPECT_FALSE(fs::exists(w.game / "mods/fastcraft.jar"));

  // The page switches JourneyMap off and FastCraft on, saving the whole settings each time.
  Json settings = persisted_state_to_json(initial)["settings"];
  settings["enabledOptionalMods"] = Json::array();
  h.send(3, "save_settings", {{"settings", settings}});
  settings["enabledOptionalMods"] = Json::array({"fastcraft"});
  h.send(4, "save_settings", {{"settings", settings}});
  auto saved = h.reply(4);
  ASSERT_TRUE(saved);
  ASSERT_TRUE((*saved)["ok"].get<bool>()) << saved->dump();
  auto stored = parse_persisted_state(read_file(state_path(w)));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->settings.enabledOptionalMods, std::vector<std::string>{"fastcraft"});

  launch_and_end(h, w, 5);
  EXPECT_EQ(read_file(w.game / "mods/fastcraft.jar"), "optional mod fastcraft");
  EXPECT_FALSE(fs::exists(w.game / "mods/journeymap.jar"));
  EXPECT_TRUE(fs::exists(w.game / "mods/brindlemoor-core.jar"));

  // Back to the recommended set (null): JourneyMap returns, FastCraft goes.
  settings["enabledOptionalMods"] = nullptr;
  h.send(6, "save_settings", {{"settings", settings}});
  ASSERT_TRUE(h.reply(6));
  launch_and_end(h, w, 7);
  EXPECT_TRUE(fs::exists(w.game / "mods/journeymap.jar"));
  EXPECT_FALSE(fs::exists(w.game / "mods/fastcraft.jar"));
  EXPECT_EQ(h.finish(), 0);
}
