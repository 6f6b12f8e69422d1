#include "common/file_uri.hpp"

#include <system_error>

#include "common/files.hpp"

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

}  // namespace bm
