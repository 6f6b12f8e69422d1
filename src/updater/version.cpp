#include "updater/version.hpp"

#include <algorithm>
#include <charconv>

#include "common/text/text.hpp"

namespace bm::updater {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits without a leading zero, within 64 bits.
bool read_number(std::string_view s, uint64_t& out) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  // from_chars reports a value beyond 64 bits as an error, so 18446744073709551616 is refused
  // instead of wrapping round.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and an empty string gives one empty
// piece; the callers then reject these as malformed.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    auto dot = s.find('.', start);
    out.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

std::string quoted(std::string_view text) {
  constexpr size_t kShown = 64;
  // Joined with append: `"\"" + std::string` trips GCC 12's false -Wrestrict at -O3.
  return std::string("\"").append(to_valid_utf8(text.substr(0, kShown))).append(text.size() > kShown ? "...\"" : "\"");
}

// Compares digits as text, which sets no upper limit on pre-release numbers: "10" beats "9" by
// length, and "12" beats "11" by its characters.
int compare_identifiers(std::string_view a, std::string_view b) {
  bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    // Numeric identifiers have no leading zeros, so the longer one is larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  auto bad = [&](std::string_view why) {
    return fail(std::string("invalid version ").append(quoted(text)).append(": ").append(why));
  };
  std::string_view s = text;
  if (s.starts_with('v')) s.remove_prefix(1);
  Version v;
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    auto build = s.substr(plus + 1);
    for (auto id : split_dots(build))
      if (!is_identifier(id)) return bad("malformed build metadata");
    v.build = std::string(build);
    s = s.substr(0, plus);
  }
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    for (auto id : split_dots(s.substr(dash + 1))) {
      if (!is_identifier(id)) return bad("malformed pre-release identifier");
      if (is_digits(id) && id.size() > 1 && id[0] == '0') return bad("pre-release number with a leading zero");
      v.pre.emplace_back(id);
    }
    s = s.substr(0, dash);
  }
  auto core = split_dots(s);
  if (core.size() != 3) return bad("expected major.minor.patch");
  if (!read_number(core[0], v.major) || !read_number(core[1], v.minor) || !read_number(core[2], v.patch))
    return bad("major, minor and patch must be decimal numbers without leading zeros");
  return v;
}

std::string version_text(const Version& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (size_t i = 0; i < v.pre.size(); ++i) out += (i == 0 ? "-" : ".") + v.pre[i];
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

int compare_versions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  // A version with pre-release identifiers comes before the release itself.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : a.pre.empty() ? 1 : -1;
  for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i)
    if (int c = compare_identifiers(a.pre[i], b.pre[i])) return c;
  // With a shared beginning, the version with fewer identifiers comes first: 1.0.0-rc is below
  // 1.0.0-rc.1.
  return a.pre.size() == b.pre.size() ? 0 : a.pre.size() < b.pre.size() ? -1 : 1;
}

}  // namespace bm::updater
