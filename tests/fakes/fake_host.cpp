#include "fakes/fake_host.hpp"

#include <mutex>
#include <vector>

namespace bm::test {

std::vector<FakeHost::Event> FakeHost::events() const { std::lock_guard l(mutex_); return events_; }
std::vector<std::string> FakeHost::actions() const { std::lock_guard l(mutex_); return actions_; }
std::vector<std::string> FakeHost::opened() const { std::lock_guard l(mutex_); return opened_; }
std::vector<std::pair<std::string, std::string>> FakeHost::notifications() const {
  std::lock_guard l(mutex_);
  return notifications_;
}
std::vector<TrayItem> FakeHost::tray_items() const { std::lock_guard l(mutex_); return tray_; }

void FakeHost::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::lock_guard l(mutex_);
  events_.push_back({std::string(event), payload});
}

bool FakeHost::window_exists() { std::lock_guard l(mutex_); return exists; }

// The caller must already hold mutex_; it is not recursive, so locking again here would deadlock.
// Without a window nothing is recorded.
Status FakeHost::window_op(const char* name) {
  if (!exists) return fail("window main not found");
  actions_.push_back(name);
  return {};
}

Status FakeHost::show_window() {
  std::lock_guard l(mutex_);
  auto s = window_op("show");
  if (s) visible = shown_before = true;
  return s;
}
Status FakeHost::hide_window() {
  std::lock_guard l(mutex_);
  auto s = window_op("hide");
  if (s) visible = false;
  return s;
}
Status FakeHost::unminimize_window() {
  std::lock_guard l(mutex_);
  auto s = window_op("unminimize");
  if (s) minimized = false;
  return s;
}
Status FakeHost::focus_window() { std::lock_guard l(mutex_); return window_op("focus"); }

Result<bool> FakeHost::window_shown_before() {
  std::lock_guard l(mutex_);
  if (!exists) return fail("window main not found");
  return shown_before;
}

Result<bool> FakeHost::window_visible() {
  std::lock_guard l(mutex_);
  // The missing window is tested first, so its error wins when fail_visibility_query is set as
  // well.
  if (!exists) return fail("window main not found");
  if (fail_visibility_query) return fail("visibility query failed");
  return visible;
}

Status FakeHost::create_tray(const std::vector<TrayItem>& items) {
  std::lock_guard l(mutex_);
  // A failure keeps the items of an earlier call, while a success replaces the whole list.
  if (fail_tray) return fail("no tray");
  tray_ = items;
  return {};
}

Status FakeHost::set_tray_item(std::string_view id, std::string_view label, bool enabled) {
  std::lock_guard l(mutex_);
  // Edits the stored item in place, so tray_items() shows the current label and state, not the
  // ones from creation.
  for (auto& item : tray_)
    if (item.id == id) {
      item.label = label;
      item.enabled = enabled;
      return {};
    }
  return fail("no such tray item");
}

Status FakeHost::open_uri(const std::string& uri) {
  std::lock_guard l(mutex_);
  // A refused URI is not added to opened().
  if (fail_open) return fail("no handler");
  opened_.push_back(uri);
  return {};
}

Status FakeHost::notify(const std::string& title, const std::string& body) {
  std::lock_guard l(mutex_);
  notifications_.push_back({title, body});
  return {};
}

// Only notes the code and returns, so callers carry on running; a later call overwrites the value.
void FakeHost::exit(int code) { std::lock_guard l(mutex_); exit_code = code; }

}  // namespace bm::test
