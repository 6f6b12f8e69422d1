#pragma once
// The one way the core reaches the desktop. The GTK host and the headless host
// implement it; tests use a fake. Window operations may be asked for from any
// thread: the host carries them out on its GUI thread.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace bm {

struct TrayItem {
  std::string id;     // "tray_status", "tray_play", ...; empty for a separator
  std::string label;
  bool enabled = true;
};

class Host {
 public:
  virtual ~Host() = default;

  // Pushes an event to the page: {event, payload}.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // The window labelled "main". Each fails when the window does not exist.
  virtual bool window_exists() = 0;
  virtual Status show_window() = 0;
  virtual Status hide_window() = 0;
  virtual Status unminimize_window() = 0;
  virtual Status focus_window() = 0;
  virtual Result<bool> window_visible() = 0;
  // Whether the window was shown since start, even if hidden again since (by a game's start).
  virtual Result<bool> window_shown_before() = 0;

  // Tray icon with its menu; clicks come back through handle_tray_menu().
  virtual Status create_tray(const std::vector<TrayItem>& items) = 0;
  virtual Status set_tray_item(std::string_view id, std::string_view label, bool enabled) = 0;

  // Opens a folder, file (as a file:// URI) or web address with the desktop's
  // default handler; never through a shell.
  virtual Status open_uri(const std::string& uri) = 0;
  virtual Status notify(const std::string& title, const std::string& body) = 0;

  // Ends the application with this exit code.
  virtual void exit(int code) = 0;
};

}  // namespace bm
