#pragma once
// A host that speaks JSON lines on standard output; the window is simulated.
#include <mutex>
#include <ostream>

#include "common/host.hpp"

namespace bm {

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(std::ostream& out) : out_(out) {}

  // One JSON object per line, flushed at once; safe from any thread.
  void write_line(const nlohmann::ordered_json& line);

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool window_exists() override { return true; }
  Status show_window() override;
  Status hide_window() override;
  Status unminimize_window() override;
  Status focus_window() override;
  Result<bool> window_visible() override;
  Status create_tray(const std::vector<TrayItem>& items) override;
  Status set_tray_item(std::string_view id, std::string_view label, bool enabled) override;
  Status open_uri(const std::string& uri) override;
  Status notify(const std::string& title, const std::string& body) override;
  void exit(int code) override;

 private:
  std::ostream& out_;
  std::mutex out_mutex_;
  std::mutex window_mutex_;
  bool visible_ = false;  // the window starts hidden, like the real one
  bool minimized_ = false;

  void action(std::string_view name);
};

}  // namespace bm
