#pragma once
// The real brindlemoor-launcher in a virtual X server of the test's own, its
// page driven through the binary's test-only page driver (BM_DESKTOP_DRIVE=1),
// the mouse moved through the XTEST extension and the screen read back, so a
// test sees what a player would: the composited window, 3D layers included.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/headless_process.hpp"

namespace bm::test {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool near(Rgb o, int tolerance = 24) const;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // row by row
  Rgb at(int x, int y) const;
  // Writes a PNG (through ImageMagick's convert) for a person to look at.
  bool save_png(const std::filesystem::path& file) const;
};

class WindowDriver {
 public:
  using Json = nlohmann::json;

  // Starts Xvfb and the launcher with HOME and the XDG folders inside `home`;
  // `before_launch` gets the X display's name once the server runs.
  explicit WindowDriver(const std::filesystem::path& home, std::map<std::string, std::string> env = {},
                        const std::function<void(const std::string&)>& before_launch = {});
  ~WindowDriver();
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  bool started() const { return display_ != nullptr; }

  // Runs an async function body in the page; its value, or nullopt with error() set.
  std::optional<Json> eval(const std::string& js, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Evaluates `condition` until it is truthy.
  bool wait_until(const std::string& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The screen box of the page element `selector` (x, y, width, height), from its client rectangle.
  std::optional<std::array<int, 4>> box_of(const std::string& selector);
  // The box of `selector` once a click there would reach it: unmoved over a few
  // frames and at least 300 ms (an entrance waits for its delay, a busy page draws
  // seldom), and hit at its middle (not covered, nor inside a panel change, during
  // which the view takes every click itself). A busy machine only makes it slower.
  std::optional<std::array<int, 4>> clickable_box(const std::string& selector,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
  const std::string& error() const { return error_; }
  // Hides or shows the launcher's window through the host, as a game's start
  // and end do; false with error() set when the launcher refused.
  bool set_window_shown(bool shown);

  // Real pointer input on the X server.
  void move(int x, int y);
  void press();
  void release();
  void click(int x, int y);
  void click(const std::array<int, 4>& box) { click(box[0] + box[2] / 2, box[1] + box[3] / 2); }
  // Types ASCII letters, digits, spaces and "/._-" on the keyboard; '\n' is Enter.
  void type(const std::string& text);
  // Ctrl with a lower-case letter.
  void ctrl(char letter);
  Screenshot screenshot();
  // Top-level windows shown on the screen (the launcher's, a file chooser's, ...).
  int shown_windows();
  // The text the X server's CLIPBOARD selection holds now (asked as UTF-8), or
  // nullopt when no owner answers within `timeout`.
  std::optional<std::string> clipboard_text(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Pixels of `box` within `tolerance` of `colour`.
  static int count(const Screenshot& shot, const std::array<int, 4>& box, Rgb colour, int tolerance = 30);

  // Closes the page driver's input; the launcher exits. Its exit code.
  int finish();

 private:
  int xvfb_pid_ = -1;
  void* display_ = nullptr;  // Display*
  std::unique_ptr<HeadlessProcess> launcher_;
  std::array<int, 2> view_origin_{0, 0};
  int next_id_ = 1;
  std::string error_;
};

}  // namespace bm::test
