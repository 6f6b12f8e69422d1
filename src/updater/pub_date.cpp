#include "updater/pub_date.hpp"

#include <cstdio>

#include "common/text/text.hpp"

namespace bm::updater {

namespace {

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// Reads exactly n decimal digits at s[pos].
bool digits(std::string_view s, size_t& pos, size_t n, int& out) {
  // On failure `pos` stays put, but `out` may already be overwritten. Signs and blanks are not
  // digits here.
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Result<PubDate> parse_rfc3339(std::string_view text) {
  auto bad = [&] {
    // The cut at 64 bytes can split a multi-byte character, so the shown part goes through
    // to_valid_utf8.
    constexpr size_t kShown = 64;
    return fail("invalid RFC 3339 date-time \"" + to_valid_utf8(text.substr(0, kShown)) +
                (text.size() > kShown ? "...\"" : "\""));
  };
  PubDate d;
  size_t p = 0;
  if (!digits(text, p, 4, d.year) || !expect(text, p, '-') || !digits(text, p, 2, d.month) ||
      !expect(text, p, '-') || !digits(text, p, 2, d.day))
    return bad();
  if (p >= text.size() || (text[p] != 'T' && text[p] != 't' && text[p] != ' ')) return bad();
  ++p;
  if (!digits(text, p, 2, d.hour) || !expect(text, p, ':') || !digits(text, p, 2, d.minute) ||
      !expect(text, p, ':') || !digits(text, p, 2, d.second))
    return bad();
  if (p < text.size() && text[p] == '.') {
    ++p;
    size_t start = p;
    uint32_t nanos = 0;
    // The cursor passes over all the digits but only nine are added, so `nanos` stays below
    // 1000000000 and fits 32 bits. ".25" gives 25, and seven multiplications by ten then make it
    // 250000000.
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
      if (p - start < 9) nanos = nanos * 10 + static_cast<uint32_t>(text[p] - '0');
    if (p == start) return bad();
    // Digits past the ninth are below a nanosecond and are dropped.
    for (size_t n = p - start; n < 9; ++n) nanos *= 10;
    d.nanosecond = nanos;
  }
  if (p >= text.size()) return bad();
  if (text[p] == 'Z' || text[p] == 'z') {
    ++p;
  } else if (text[p] == '+' || text[p] == '-') {
    int sign = text[p] == '-' ? -1 : 1;
    ++p;
    int h = 0, m = 0;
    if (!digits(text, p, 2, h) || !expect(text, p, ':') || !digits(text, p, 2, m) || h > 23 || m > 59) return bad();
    // Both parts take the sign, so "-00:30" keeps its minus in the minutes although the hours are
    // 0.
    d.offset_hours = sign * h;
    d.offset_minutes = sign * m;
  } else {
    return bad();
  }
  if (p != text.size()) return bad();
  // The month is tested before days_in_month uses it. A second of 60 is refused.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month) || d.hour > 23 ||
      d.minute > 59 || d.second > 59)
    return bad();
  return d;
}

std::string pub_date_text(const PubDate& d) {
  // The added 1000000000 keeps leading zeros: 5000000 becomes "1005000000", then "005000000", then
  // "005". A zero fraction keeps one digit, "0".
  std::string frac = std::to_string(1000000000u + d.nanosecond).substr(1);
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  bool negative = d.offset_hours < 0 || d.offset_minutes < 0 || d.offset_seconds < 0;
  auto abs2 = [](int v) { return v < 0 ? -v : v; };
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                d.minute, d.second, frac.c_str(), negative ? '-' : '+', abs2(d.offset_hours),
                abs2(d.offset_minutes), abs2(d.offset_seconds));
  return buf;
}

}  // namespace bm::updater
