#include "app/desktop.hpp"

#include <system_error>

#include "common/files.hpp"
#include "common/text.hpp"

namespace bm {

namespace fs = std::filesystem;

std::string file_uri(const fs::path& path) {
  std::error_code ec;
  fs::path full = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
  if (ec) full = path;
  std::string text = files::path_text(full.lexically_normal());
  std::string out = "file://";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Status open_folder(Host& host, const fs::path& folder, bool create, const char* error_text) {
  if (create) {
    std::error_code ec;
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
    if (fs::exists(p, ec)) return p;
  }
  return game_dir;
}

bool is_openable_link(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

Status open_external_url(Host& host, std::string_view url) {
  if (!is_openable_link(url)) return fail(kInvalidLink);
  auto opened = host.open_uri(std::string(url));
  if (!opened) return fail(fmt(kOpenLinkFailed, opened.error()));
  return {};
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
