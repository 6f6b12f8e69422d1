#include "app/commands/host_callbacks.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_host.hpp"

using namespace bm;
using Strings = std::vector<std::string>;

TEST(HostCallbacks, GameSinkReachesTheWindowOnlyWhileItExists) {
  struct Case {
    bool window;
    Strings hidden, restored;
  };
  for (const Case& c : {Case{true, {"hide"}, {"hide", "unminimize", "show", "focus"}}, Case{false, {}, {}}}) {
    test::FakeHost host;
    host.exists = c.window;
    auto sink = commands::host_game_sink(host);
    sink.emit("game-exit", json::Ordered(3));
    ASSERT_EQ(host.events().size(), 1u);
    EXPECT_EQ(host.events()[0].name, "game-exit");
    EXPECT_EQ(host.events()[0].payload, 3);
    sink.hide_window();
    EXPECT_EQ(host.actions(), c.hidden) << c.window;
    host.visible = true;  // the player showed it again meanwhile: restoring still brings it forward
    sink.restore_window();
    EXPECT_EQ(host.actions(), c.restored) << c.window;
  }
}

TEST(HostCallbacks, UriOpenerAnswersTheHostsOpen) {
  test::FakeHost host;
  auto open = commands::host_uri_opener(host);
  ASSERT_TRUE(open("file:///tmp/latest.log"));
  EXPECT_EQ(host.opened(), Strings{"file:///tmp/latest.log"});
  host.fail_open = true;
  auto r = open("file:///tmp/latest.log");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no handler");
}
