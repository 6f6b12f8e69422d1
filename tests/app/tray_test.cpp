/*
 * Checks the tray from its text to its clicks: how status numbers become the first menu line, how
 * update_tray_status rewrites the items held by the fake host, and what a menu click does to the
 * window, the events and the exit code. Updates go through the command with JSON arguments, so
 * argument checks are covered too. The icon has to be created first for an update to show.
 */
#include <gtest/gtest.h>

#include "app/commands/commands.hpp"
#include "app/tray.hpp"
#include "fixture.hpp"

using namespace bm;
using bm::test::AppFixture;

TEST(Tray, StatusText) {
  // Missing numbers fall back to 0 online and 30 places, while a missing latency drops its whole
  // part; a latency of 0 is still shown. Offline hides the numbers even when they are given.
  struct Case {
    TrayStatus in;
    const char* text;
  } cases[] = {
      {{std::nullopt, std::nullopt, std::nullopt, true, false}, "Clockthorne #1 · 0/30"},
      {{12, 40, 0, true, false}, "Clockthorne #1 · 12/40 · 0 мс"},
      {{1234, 100000, 18446744073709551615ull, true, false}, "Clockthorne #1 · 1234/100000 · 18446744073709551615 мс"},
      {{7, std::nullopt, std::nullopt, true, false}, "Clockthorne #1 · 7/30"},
      {{12, 40, 35, false, false}, "Clockthorne #1 · Офлайн"},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_status_text(c.in), c.text);
}

TEST(Tray, MenuItemsInOrder) {
  auto items = tray_menu_items();
  ASSERT_EQ(items.size(), 6u);
  // The two entries with neither id nor label are the separators.
  const char* ids[] = {"tray_status", "", "tray_play", "tray_open", "", "tray_quit"};
  const char* labels[] = {"Clockthorne #1 · Подключение...", "", "Играть", "Открыть лаунчер", "", "Выйти"};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, ids[i]);
    EXPECT_EQ(items[i].label, labels[i]);
  }
  EXPECT_FALSE(items[0].enabled);
  EXPECT_TRUE(items[2].enabled && items[3].enabled && items[5].enabled);
}

namespace {
// Args gets a pointer to the local optional, so the command has to finish with it before this
// function returns.
CommandResult call_update(App& app, json::Json args) {
  std::optional<json::Json> a = std::move(args);
  return commands::update_tray_status(app, Args("update_tray_status", &a));
}
// Points into the given vector and is null for an unknown id. The vector has to stay alive and
// unchanged while the result is used.
const TrayItem* item(const std::vector<TrayItem>& items, std::string_view id) {
  for (const auto& i : items)
    if (i.id == id) return &i;
  return nullptr;
}
}  // namespace

TEST(Tray, UpdateChangesStatusAndPlayItem) {
  AppFixture f;
  ASSERT_TRUE(create_tray_icon(*f.app));
  // A null maxPlayers counts as missing and shows as 30.
  auto r = call_update(*f.app, {{"online", 3u}, {"maxPlayers", nullptr}, {"latencyMs", 42u}, {"serverOnline", true},
                                {"gameRunning", true}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  auto items = f.host.tray_items();
  EXPECT_EQ(item(items, "tray_status")->label, "Clockthorne #1 · 3/30 · 42 мс");
  EXPECT_EQ(item(items, "tray_play")->label, "Игра запущена");
  EXPECT_FALSE(item(items, "tray_play")->enabled);

  ASSERT_TRUE(call_update(*f.app, {{"serverOnline", false}, {"gameRunning", false}}));
  // items is a copy, so the second update shows only after a new fetch.
  items = f.host.tray_items();
  EXPECT_EQ(item(items, "tray_status")->label, "Clockthorne #1 · Офлайн");
  EXPECT_EQ(item(items, "tray_play")->label, "Играть");
  EXPECT_TRUE(item(items, "tray_play")->enabled);
}

TEST(Tray, UpdateWithoutTrayOrWithBrokenLock) {
  AppFixture f;
  f.host.fail_tray = true;
  EXPECT_FALSE(create_tray_icon(*f.app));
  // Without a tray the update succeeds with nothing to change; the poisoned lock below makes it
  // fail.
  auto r = call_update(*f.app, {{"serverOnline", true}, {"gameRunning", false}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(f.host.tray_items().empty());

  f.app->tray.poison();
  r = call_update(*f.app, {{"serverOnline", true}, {"gameRunning", false}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Tray lock poisoned");
}

TEST(Tray, UpdateRefusesNumbersOutOfRange) {
  AppFixture f;
  auto r = call_update(*f.app, {{"online", -1}, {"serverOnline", true}, {"gameRunning", false}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("invalid args `online` for command `update_tray_status`")) << r.error();
}

TEST(Tray, MenuHandler) {
  struct Case {
    const char* id;
    bool window;
    std::vector<std::string> actions;
    bool launch_event;
    std::optional<int> exit;
  } cases[] = {
      {"tray_open", true, {"unminimize", "show", "focus"}, false, std::nullopt},
      {"tray_play", true, {"unminimize", "show", "focus"}, true, std::nullopt},
      {"tray_play", false, {}, true, std::nullopt},  // the event goes out without a window too
      {"tray_quit", true, {}, false, 0},
      {"tray_status", true, {}, false, std::nullopt},
      {"something_else", true, {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    AppFixture f;
    f.host.exists = c.window;
    // Each case starts minimised, so the expected lists show which items also restore the window.
    f.host.minimized = true;
    handle_tray_menu_event(*f.app, c.id);
    EXPECT_EQ(f.host.actions(), c.actions);
    auto events = f.host.events();
    ASSERT_EQ(events.size(), c.launch_event ? 1u : 0u);
    if (c.launch_event) {
      EXPECT_EQ(events[0].name, "tray-launch");
      EXPECT_TRUE(events[0].payload.is_null());
    }
    EXPECT_EQ(f.host.exit_code, c.exit);
  }
}
