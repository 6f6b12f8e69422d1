#include "auth/session_record.hpp"

#include <limits>

#include "common/json/json_record.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

constexpr size_t kMaxDepth = 127;

// Refuses nesting deeper than kMaxDepth before the document is built, so a
// hostile answer cannot make the reader recurse without bound.
Status check_depth(std::string_view text) {
  // This is a scan of brackets and strings, not a parser: mismatched brackets pass here and are
  // left to the strict parser. Line and column serve the error text, and the column counts bytes.
  size_t depth = 0, line = 1, column = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      // A backslash shields exactly one following character. In "a\"[" the inner quote does not
      // end the string, so the bracket after it is not counted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The count rises before the test: 127 open brackets pass, the 128th is refused.
      if (++depth > kMaxDepth) return fail(fmt("recursion limit exceeded at line {} column {}", line, column));
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth is unsigned, so a stray closing bracket at depth 0 must not lower it; it would
      // wrap to a huge number and the next opening bracket would misjudge the limit.
      --depth;
    }
  }
  return {};
}

// Accepts 0 to 65535, so 65536 is refused. An integer held as signed is refused whatever its
// value, with the number in the text.
Result<uint16_t> as_u16(const json::Json& v) {
  if (v.is_number_unsigned()) {
    auto n = v.get<uint64_t>();
    if (n > std::numeric_limits<uint16_t>::max()) return fail(fmt("invalid value: integer `{}`, expected u16", n));
    return static_cast<uint16_t>(n);
  }
  if (v.is_number_integer()) return fail(fmt("invalid value: integer `{}`, expected u16", v.get<int64_t>()));
  return fail(fmt("invalid type: {}, expected u16", json::describe(v)));
}

using M = McSessionResponse;

template <class T>
json::Field<M> opt(std::string_view key, std::optional<T> M::*member) {
  return json::naming_key(json::optional(key, member));
}

// `stats` is carried as it came; the plain value type keeps its keys sorted,
// so it is written out sorted.
json::Field<M> stats_field() {
  return {"stats",
          [](const json::Json* v, M& s) -> Status {
            // A missing key and an explicit null both leave stats empty, which keeps the rule that
            // it never holds null; the writer turns empty back into null.
            if (v && !v->is_null()) s.stats = *v;
            return {};
          },
          [](const M& s) { return s.stats ? json::Ordered(*s.stats) : json::Ordered(nullptr); }};
}

const json::RecordTable<M>& session_table() {
  // Built on the first call and shared afterwards. The order of the entries is the order in which
  // the keys are written.
  static const json::RecordTable<M> table("McSessionResponse", 0, {
      json::naming_key(json::or_default("allowed", &M::allowed, false)),
      opt("userId", &M::userId),
      opt("emailMasked", &M::emailMasked),
      opt("needsNickname", &M::needsNickname),
      opt("nickname", &M::nickname),
      opt("uuid", &M::uuid),
      opt("tier", &M::tier),
      opt("skinUrl", &M::skinUrl),
      opt("skinModel", &M::skinModel),
      opt("capeUrl", &M::capeUrl),
      opt("playtimeSeconds", &M::playtimeSeconds),
      opt("lastSeenAt", &M::lastSeenAt),
      opt("joins", &M::joins),
      stats_field(),
      opt("mapUrl", &M::mapUrl),
      opt("yggdrasilUrl", &M::yggdrasilUrl),
      opt("yggdrasilAccessToken", &M::yggdrasilAccessToken),
      opt("yggdrasilClientToken", &M::yggdrasilClientToken),
      opt("serverHost", &M::serverHost),
      json::naming_key(json::optional<M, uint16_t>("serverPort", &M::serverPort, as_u16)),
      opt("serverName", &M::serverName),
      opt("error", &M::error),
  });
  return table;
}

// `resolve_duplicates`: the value came from parse_strict, whose repeated-key
// marks inside `stats` must be resolved (the last occurrence wins there).
Result<McSessionResponse> read_record(const json::Json& v, bool resolve_duplicates) {
  // The array form may be shorter than the table but not longer: with 22 keys, 23 elements are
  // refused.
  if (v.is_array() && v.size() > session_table().keys().size())
    return fail(fmt("invalid length {}, expected fewer elements in array", v.size()));
  McSessionResponse s;
  BM_TRY_ASSIGN(s, session_table().read(v));
  if (resolve_duplicates && s.stats) s.stats = json::last_key_wins(*s.stats);
  return s;
}

}  // namespace

Result<McSessionResponse> parse_mc_session_response(std::string_view body) {
  // Must stay ahead of parse_strict, which is what the depth limit protects.
  BM_TRY(check_depth(body));
  auto v = json::parse_strict(body);
  if (!v) return fail(v.error());
  return read_record(*v, true);
}

Result<McSessionResponse> mc_session_from_value(const json::Json& v) { return read_record(v, false); }

json::Ordered mc_session_to_value(const McSessionResponse& s) { return session_table().write(s); }

std::string mc_session_to_json(const McSessionResponse& s) { return json::dump_compact(mc_session_to_value(s)); }

}  // namespace bm::auth
