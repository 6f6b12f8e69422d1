// The window around the page: native tooltips follow the page's elements.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gtk/window_driver.hpp"
#include "test_support.hpp"

using namespace bm::test;
using namespace std::chrono_literals;

namespace {

// Polls `done` for up to `timeout`.
template <class F>
bool within(std::chrono::milliseconds timeout, F done) {
  for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms))
    if (done()) return true;
  return done();
}

}  // namespace

// The tooltip of "Назад" shows under a resting pointer; the page goes back
// (as after a click that the tooltip outlived) and the tooltip goes with the button.
TEST(ShellWindow, TooltipLeavesWithItsElement) {
  TempDir home;
  WindowDriver d(home.path());
  ASSERT_TRUE(d.started()) << d.error();
  auto gear = d.clickable_box("button[title='Настройки']");
  ASSERT_TRUE(gear) << d.error();
  d.click(*gear);
  auto back = d.clickable_box("button[title='Назад']");
  ASSERT_TRUE(back) << d.error();
  const int windows = d.shown_windows();
  const int x = (*back)[0] + (*back)[2] / 2, y = (*back)[1] + (*back)[3] / 2;
  for (int dx = 12; dx >= 0; dx -= 3) {
    d.move(x + dx, y);
    std::this_thread::sleep_for(60ms);
  }
  ASSERT_TRUE(within(10s, [&] { return d.shown_windows() > windows; })) << "no tooltip over the button";

  ASSERT_TRUE(d.eval("document.querySelector(\"button[title='Назад']\").click(); return true;")) << d.error();
  ASSERT_TRUE(d.wait_until("!document.querySelector(\"button[title='Назад']\")")) << d.error();
  EXPECT_TRUE(within(3s, [&] { return d.shown_windows() == windows; })) << "the tooltip stayed";
  EXPECT_EQ(d.finish(), 0);
}
