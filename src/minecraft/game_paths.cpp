#include "minecraft/game_paths.hpp"

#include <optional>
#include <vector>

#include "common/text/text.hpp"

namespace bm::minecraft {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes until nothing changes, so "%252e%252e" cannot slip through
// a consumer that decodes twice.
std::string fully_decoded(std::string_view s) {
  std::string cur(s);
  // "%252e" becomes "%2e" in the first round and "." in the second; the third changes nothing and
  // ends the loop.
  for (int round = 0; round < 8; ++round) {
    std::string next;
    next.reserve(cur.size());
    for (size_t i = 0; i < cur.size(); ++i) {
      // A "%" without two hex digits after it is kept as it stands.
      if (cur[i] == '%' && i + 2 < cur.size()) {
        int hi = hex_value(cur[i + 1]), lo = hex_value(cur[i + 2]);
        if (hi >= 0 && lo >= 0) {
          next.push_back(static_cast<char>(hi * 16 + lo));
          i += 2;
          continue;
        }
      }
      next.push_back(cur[i]);
    }
    if (next == cur) break;
    cur = std::move(next);
  }
  return cur;
}

bool component_escapes(std::string_view c) {
  if (c == "..") return true;
  std::string d = fully_decoded(c);
  if (d == "." || d == "..") return true;
  // "a%2f..%2fb" is one part to the splitter, and its slashes show only once decoded.
  for (char ch : d)
    if (is_separator(ch) || ch == '\0') return true;
  return false;
}

bool is_drive(std::string_view c) {
  return c.size() >= 2 && c[1] == ':' &&
         ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
}

// The parts are views into `rel`, still undecoded, and valid only while its text lives.
std::optional<std::vector<std::string_view>> safe_components(std::string_view rel) {
  if (rel.empty() || is_separator(rel.front())) return std::nullopt;
  if (rel.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Goes one step past the end so that the last part is closed as well.
  for (size_t i = 0; i <= rel.size(); ++i) {
    if (i < rel.size() && !is_separator(rel[i])) continue;
    std::string_view c = rel.substr(start, i - start);
    start = i + 1;
    if (c.empty() || c == ".") continue;
    if (parts.empty() && is_drive(c)) return std::nullopt;
    if (component_escapes(c)) return std::nullopt;
    parts.push_back(c);
  }
  // A path such as "./" would otherwise name the folder itself.
  if (parts.empty()) return std::nullopt;
  return parts;
}

}  // namespace

std::string refused_path_text(std::string_view relative) {
  return fmt("Путь «{}» ведёт за пределы папки игры", to_valid_utf8(relative));
}

Result<fs::path> confined_path(const fs::path& folder, std::string_view relative) {
  auto parts = safe_components(relative);
  if (!parts) return fail(refused_path_text(relative));
  fs::path out = folder;
  for (auto c : *parts) out /= fs::path(std::string(c));
  return out;
}

}  // namespace bm::minecraft
