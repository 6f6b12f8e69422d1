#pragma once
// A host that speaks JSON lines on standard output; the window is simulated.
#include <functional>
#include <mutex>
#include <ostream>

#include "app/host.hpp"
#include "app/shell.hpp"

namespace bm {

class HeadlessHost : public Host, public Shell {
 public:
  // Its loop: reads the input to its end, handing each call to `on_call`.
  using InputLoop = std::function<void(HeadlessHost& host, const std::function<void(Call)>& on_call)>;

  HeadlessHost(std::ostream& out, InputLoop input) : out_(out), input_(std::move(input)) {}

  // One JSON object per line, flushed at once; safe from any thread.
  void write_line(const nlohmann::ordered_json& line);

  // There is no page and no tray to click: only the calls are kept.
  Status build(const AppContext& ctx, std::function<void(Call)> on_call,
               std::function<void(std::string_view item)> on_tray) override;
  void when_loop_started(std::function<void()> hook) override;
  // Runs the hook, then the input loop; answers 0 at the end of input.
  int run_loop() override;

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool window_exists() override { return true; }
  Status show_window() override;
  Status hide_window() override;
  Status unminimize_window() override;
  Status focus_window() override;
  Result<bool> window_visible() override;
  Result<bool> window_shown_before() override;
  Status create_tray(const std::vector<TrayItem>& items) override;
  Status set_tray_item(std::string_view id, std::string_view label, bool enabled) override;
  Status open_uri(const std::string& uri) override;
  Status notify(const std::string& title, const std::string& body) override;
  void exit(int code) override;

 private:
  std::ostream& out_;
  InputLoop input_;
  std::function<void(Call)> on_call_;
  std::function<void()> loop_started_;
  std::mutex out_mutex_;
  std::mutex window_mutex_;
  bool visible_ = false;  // the window starts hidden, like the real one
  bool shown_before_ = false;
  bool minimized_ = false;

  void action(std::string_view name);
};

}  // namespace bm
