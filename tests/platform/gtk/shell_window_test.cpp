// The window around the page: it appears with the page already painted, and
// native tooltips follow the page's elements.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gtk/window_driver.hpp"
#include "test_support.hpp"

#include <X11/Xlib.h>  // after the rest: its macros clash with names above
#include <X11/Xutil.h>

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

// The largest number of pixels of the window's plain dark background
// (#090909) seen in one picture of the window's corner, sampled from before the
// launcher starts until `stop`.
struct DarkWatch {
  std::atomic<bool> stop{false};
  std::atomic<int> most{0}, pictures{0};
  std::thread sampler;

  void start(const std::string& display) {
    sampler = std::thread([this, display] {
      Display* x = XOpenDisplay(display.c_str());
      if (!x) return;
      while (!stop) {
        if (XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, 400, 600, AllPlanes, ZPixmap)) {
          int dark = 0;
          for (int py = 0; py < 600; ++py)
            for (int px = 0; px < 400; ++px) {
              unsigned long p = XGetPixel(image, px, py);
              auto near9 = [](unsigned long c) { return c >= 5 && c <= 13; };
              dark += near9(p >> 16 & 0xff) && near9(p >> 8 & 0xff) && near9(p & 0xff);
            }
          XDestroyImage(image);
          most = std::max(most.load(), dark);
          ++pictures;
        }
        std::this_thread::sleep_for(10ms);
      }
      XCloseDisplay(x);
    });
  }
  void finish() {
    stop = true;
    if (sampler.joinable()) sampler.join();
  }
};

}  // namespace

// A cold start in the light theme: from the first picture on, the window shows
// the page, never its dark background first.
TEST(ShellWindow, ColdStartShowsThePagePainted) {
  TempDir home;
  DarkWatch watch;
  WindowDriver d(home.path(), {}, [&](const std::string& display) { watch.start(display); });
  bool shown = d.started() && within(20s, [&] { return d.shown_windows() > 0; });
  if (shown) std::this_thread::sleep_for(2s);
  watch.finish();
  ASSERT_TRUE(shown) << d.error();
  auto light = d.eval("return getComputedStyle(document.body).backgroundColor;");
  ASSERT_TRUE(light) << d.error();
  EXPECT_EQ(*light, "rgb(248, 251, 255)") << "the light theme";
  EXPECT_GT(watch.pictures.load(), 20);
  EXPECT_LT(watch.most.load(), 2000) << "pixels of the dark background in one picture";
  EXPECT_EQ(d.finish(), 0);
}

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
