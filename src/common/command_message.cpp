/*
 * Finds the top-level id of a JSON object by walking its text key by key, without building the
 * whole document. The string and value helpers return the position just past what they skip, or
 * npos when a string or container is cut off. Damaged text ends the walk, and the id found up to
 * there is still returned.
 */
#include "common/command_message.hpp"

#include "common/text.hpp"

namespace bm {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t skip_space(std::string_view t, size_t i) {
  while (i < t.size() && is_space(t[i])) ++i;
  return i;
}

// Just past the string that starts at `i` (a quote), or npos.
size_t end_of_string(std::string_view t, size_t i) {
  for (++i; i < t.size(); ++i) {
    // Steps over the escaped character as well, so the middle quote of "a\"b" does not end the
    // string.
    if (t[i] == '\\') ++i;
    else if (t[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// Just past the value that starts at `i`, or npos; containers are skipped by
// counting brackets only.
size_t end_of_value(std::string_view t, size_t i) {
  if (i >= t.size()) return std::string_view::npos;
  if (t[i] == '"') return end_of_string(t, i);
  if (t[i] == '{' || t[i] == '[') {
    size_t depth = 0;
    for (; i < t.size(); ++i) {
      char c = t[i];
      if (c == '"') {
        i = end_of_string(t, i);
        if (i == std::string_view::npos) return i;
        // The loop's own increment then lands on the character after the closing quote.
        --i;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // Both bracket kinds share one depth: [{}] goes 1, 2, 1, 0 and ends at its last bracket.
        if (--depth == 0) return i + 1;
      }
    }
    return std::string_view::npos;
  }
  while (i < t.size() && t[i] != ',' && t[i] != '}' && !is_space(t[i])) ++i;
  return i;
}

}  // namespace

std::string message_too_long_text() { return fmt("command message longer than {} bytes", kMaxCommandMessageBytes); }

std::optional<json::Json> salvage_message_id(std::string_view t) {
  size_t i = skip_space(t, 0);
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  std::optional<json::Json> id;  // of repeated ids the last counts, as in a full read
  i = skip_space(t, i + 1);
  if (i < t.size() && t[i] == '}') return std::nullopt;
  while (i < t.size() && t[i] == '"') {
    size_t key_end = end_of_string(t, i);
    if (key_end == std::string_view::npos) break;
    auto key = json::parse_lenient(t.substr(i, key_end - i));
    i = skip_space(t, key_end);
    if (i >= t.size() || t[i] != ':') break;
    size_t start = skip_space(t, i + 1);
    size_t end = end_of_value(t, start);
    if (end == std::string_view::npos) break;
    if (key && key->is_string() && key->get_ref<const std::string&>() == "id") {
      auto v = json::parse_lenient(t.substr(start, end - start));
      // A later id of another type, or one that does not parse, clears an earlier usable one.
      if (v && (v->is_number() || v->is_string() || v->is_null())) id = std::move(*v);
      else id.reset();
    }
    i = skip_space(t, end);
    if (i >= t.size() || t[i] != ',') break;
    i = skip_space(t, i + 1);
  }
  return id;
}

}  // namespace bm
