#pragma once
// Small text helpers; g++ 12 has no <format>, so "{}" placeholders are filled here.
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace bm {

namespace detail {
inline void append_value(std::string& out, std::string_view v) { out.append(v); }
inline void append_value(std::string& out, const std::string& v) { out.append(v); }
inline void append_value(std::string& out, const char* v) { out.append(v ? v : ""); }
inline void append_value(std::string& out, char v) { out.push_back(v); }
inline void append_value(std::string& out, bool v) { out.append(v ? "true" : "false"); }
template <class T>
  requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
void append_value(std::string& out, T v) { out.append(std::to_string(v)); }
template <class T>
  requires std::floating_point<T>
void append_value(std::string& out, T v) { out.append(std::to_string(v)); }
}  // namespace detail

// fmt("Ошибка загрузки {}: {}", name, cause): each "{}" takes the next argument.
template <class... Args>
std::string fmt(std::string_view pattern, const Args&... args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto put_next = [&](auto const& value) {
    auto pos = pattern.find("{}");
    if (pos == std::string_view::npos) return;
    out.append(pattern.substr(0, pos));
    detail::append_value(out, value);
    pattern.remove_prefix(pos + 2);
  };
  (put_next(args), ...);
  out.append(pattern);
  return out;
}

// Replaces every invalid UTF-8 sequence by U+FFFD, as outside text never throws.
std::string to_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The longest start of `s` of at most `max_bytes` that does not cut a UTF-8
// sequence in two.
std::string_view utf8_prefix(std::string_view s, size_t max_bytes);
// The start of an outside value for an error text: at most `max_bytes` of it,
// valid UTF-8, and "..." when something was left out.
std::string short_start(std::string_view s, size_t max_bytes = 64);

std::string_view trim_trailing(std::string_view s, char c);
// Removes Unicode white space (the White_Space property) at both ends of UTF-8
// text; bytes that are not valid UTF-8 count as non-space.
std::string_view trim_unicode_space(std::string_view s);
std::string to_lower_ascii(std::string_view s);
// Lines of a text: split at "\n", one "\r" before it dropped, no empty last line
// after a final "\n" (inner empty lines kept).
std::vector<std::string_view> split_lines(std::string_view text);
// Percent-encodes every byte except ASCII letters, digits, "-", ".", "_", "~"
// and the bytes of `keep` (for instance "/" for a whole path).
std::string percent_encode(std::string_view text, std::string_view keep = "");
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace bm
