#include "app/desktop.hpp"

#include <system_error>

#include "common/text/text.hpp"

namespace bm {

namespace fs = std::filesystem;

Status open_folder(Host& host, const fs::path& folder, bool create, const char* error_text) {
  if (create) {
    std::error_code ec;
    // The error_code overload reports a failure without throwing, so the open below is still
    // tried.
    fs::create_directories(folder, ec);
  }
  auto opened = host.open_uri(file_uri(folder));
  if (!opened) return fail(fmt(error_text, opened.error()));
  return {};
}

fs::path crash_reports_choice(const fs::path& game_dir) {
  for (const char* name : {"crash-reports", "logs"}) {
    std::error_code ec;
    fs::path p = game_dir / name;
    // A failed check counts as absent, so the search moves on: with only "logs" present, "logs" is
    // returned.
    if (fs::exists(p, ec)) return p;
  }
  return game_dir;
}

Status open_external_url(Host& host, std::string_view url) {
  if (url.size() > kMaxLinkBytes) return fail(kLinkTooLong);
  if (!is_openable_link(url)) return fail(kInvalidLink);
  auto opened = host.open_uri(std::string(url));
  if (!opened) return fail(fmt(kOpenLinkFailed, opened.error()));
  return {};
}

Status notify_cut(Host& host, std::string_view title, std::string_view body) {
  return host.notify(std::string(utf8_prefix(title, kMaxNotificationBytes)),
                     std::string(utf8_prefix(body, kMaxNotificationBytes)));
}

void show_main_window(Host& host) {
  // A failure to show does not stop the focus request.
  (void)host.show_window();
  (void)host.focus_window();
}

std::string escape_notification_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each input character is handled once, so added entities are not escaped again: "a<b" gives
    // "a&lt;b", and a literal "&lt;" gives "&amp;lt;".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace bm
