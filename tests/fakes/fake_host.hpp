#pragma once
// A Host that records everything the core asks of the desktop.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host.hpp"

namespace bm::test {

class FakeHost : public Host {
 public:
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
  };

  // What the simulated window is like; a missing window fails every operation.
  bool exists = true;
  bool visible = false;
  bool shown_before = false;  // set by show_window
  bool minimized = false;
  bool fail_visibility_query = false;
  bool fail_tray = false;
  bool fail_open = false;
  std::optional<int> exit_code;

  std::vector<Event> events() const;
  std::vector<std::string> actions() const;  // "show", "hide", "focus", "unminimize", ...
  std::vector<std::string> opened() const;
  std::vector<std::pair<std::string, std::string>> notifications() const;
  std::vector<TrayItem> tray_items() const;

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool window_exists() override;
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
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<std::string> actions_;
  std::vector<std::string> opened_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::vector<TrayItem> tray_;
  Status window_op(const char* name);
};

}  // namespace bm::test
