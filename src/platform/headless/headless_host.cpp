#include "platform/headless/headless_host.hpp"

#include <cstdlib>
#include <utility>

#include "common/json/json_strict.hpp"

namespace bm {

using nlohmann::ordered_json;

void HeadlessHost::write_line(const ordered_json& line) {
  // Held across text, newline and flush, so lines from different threads never mix.
  std::lock_guard l(out_mutex_);
  out_ << json::dump_compact(line) << '\n';
  out_.flush();
}

Status HeadlessHost::build(const AppContext&, std::function<void(Call)> on_call, std::function<void(std::string_view)>) {
  on_call_ = std::move(on_call);
  return {};
}

void HeadlessHost::when_loop_started(std::function<void()> hook) { loop_started_ = std::move(hook); }

int HeadlessHost::run_loop() {
  // The member is emptied before the hook runs, so the hook fires once and may register another
  // without it being wiped afterwards.
  if (loop_started_) std::exchange(loop_started_, nullptr)();
  input_(*this, on_call_);
  return 0;
}

void HeadlessHost::action(std::string_view name) { write_line({{"host", name}}); }

void HeadlessHost::emit(std::string_view event, const ordered_json& payload) {
  write_line({{"event", event}, {"payload", payload}});
}

Status HeadlessHost::show_window() {
  {
    std::lock_guard l(window_mutex_);
    visible_ = shown_before_ = true;
  }
  action("show_window");
  return {};
}

Status HeadlessHost::hide_window() {
  {
    std::lock_guard l(window_mutex_);
    visible_ = false;
  }
  action("hide_window");
  return {};
}

Status HeadlessHost::unminimize_window() {
  {
    std::lock_guard l(window_mutex_);
    minimized_ = false;
  }
  action("unminimize_window");
  return {};
}

Status HeadlessHost::focus_window() {
  action("focus_window");
  return {};
}

Result<bool> HeadlessHost::window_shown_before() {
  std::lock_guard l(window_mutex_);
  return shown_before_;
}

Result<bool> HeadlessHost::window_visible() {
  std::lock_guard l(window_mutex_);
  return visible_;
}

Status HeadlessHost::create_tray(const std::vector<TrayItem>& items) {
  ordered_json list = ordered_json::array();
  for (const auto& i : items) list.push_back({{"id", i.id}, {"label", i.label}, {"enabled", i.enabled}});
  write_line({{"host", "tray"}, {"items", list}});
  return {};
}

Status HeadlessHost::set_tray_item(std::string_view id, std::string_view label, bool enabled) {
  write_line({{"host", "tray_item"}, {"id", id}, {"label", label}, {"enabled", enabled}});
  return {};
}

Status HeadlessHost::open_uri(const std::string& uri) {
  write_line({{"host", "open_uri"}, {"uri", uri}});
  return {};
}

Status HeadlessHost::notify(const std::string& title, const std::string& body) {
  write_line({{"host", "notify"}, {"title", title}, {"body", body}});
  return {};
}

void HeadlessHost::exit(int code) {
  write_line({{"host", "exit"}, {"code", code}});
  // Ends the process without destructors or exit handlers; the line above still gets out because
  // write_line() flushes it.
  std::_Exit(code);
}

}  // namespace bm
