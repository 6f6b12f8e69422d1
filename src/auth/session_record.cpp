#include "auth/session_record.hpp"

#include <array>
#include <limits>

#include "common/text.hpp"

namespace bm::auth {

namespace {

constexpr std::array<std::string_view, 22> kKeys = {
    "allowed",     "userId",       "emailMasked", "needsNickname",        "nickname",
    "uuid",        "tier",         "skinUrl",     "skinModel",            "capeUrl",
    "playtimeSeconds", "lastSeenAt", "joins",     "stats",                "mapUrl",
    "yggdrasilUrl", "yggdrasilAccessToken", "yggdrasilClientToken", "serverHost", "serverPort",
    "serverName",  "error"};

constexpr size_t kMaxDepth = 127;

// Refuses nesting deeper than kMaxDepth before the document is built, so a
// hostile answer cannot make the reader recurse without bound.
Status check_depth(std::string_view text) {
  size_t depth = 0, line = 1, column = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return fail(fmt("recursion limit exceeded at line {} column {}", line, column));
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return {};
}

template <class T>
Result<T> with_key(Result<T> r, std::string_view key) {
  if (!r) return fail(fmt("{} in field `{}`", r.error(), key));
  return r;
}

Result<std::optional<uint16_t>> opt_u16(const json::Json* v) {
  if (!v || v->is_null()) return std::optional<uint16_t>();
  if (v->is_number_unsigned()) {
    auto n = v->get<uint64_t>();
    if (n > std::numeric_limits<uint16_t>::max()) return fail(fmt("invalid value: integer `{}`, expected u16", n));
    return std::optional<uint16_t>(static_cast<uint16_t>(n));
  }
  if (v->is_number_integer()) return fail(fmt("invalid value: integer `{}`, expected u16", v->get<int64_t>()));
  return fail(fmt("invalid type: {}, expected u16", json::describe(*v)));
}

// `resolve_duplicates`: the value came from parse_strict, whose repeated-key
// marks inside `stats` must be resolved (the last occurrence wins there).
Result<McSessionResponse> read_record(const json::Json& v, bool resolve_duplicates) {
  if (v.is_array() && v.size() > kKeys.size())
    return fail(fmt("invalid length {}, expected fewer elements in array", v.size()));
  auto rec = json::RecordReader::open(v, "McSessionResponse", kKeys, 0);
  if (!rec) return fail(rec.error());
  auto f = [&](size_t i) { return rec->field(i); };
  McSessionResponse s;
  BM_TRY_ASSIGN(s.allowed, with_key(json::bool_or(f(0), false), kKeys[0]));
  BM_TRY_ASSIGN(s.userId, with_key(json::opt_i64(f(1)), kKeys[1]));
  BM_TRY_ASSIGN(s.emailMasked, with_key(json::opt_string(f(2)), kKeys[2]));
  BM_TRY_ASSIGN(s.needsNickname, with_key(json::opt_bool(f(3)), kKeys[3]));
  BM_TRY_ASSIGN(s.nickname, with_key(json::opt_string(f(4)), kKeys[4]));
  BM_TRY_ASSIGN(s.uuid, with_key(json::opt_string(f(5)), kKeys[5]));
  BM_TRY_ASSIGN(s.tier, with_key(json::opt_string(f(6)), kKeys[6]));
  BM_TRY_ASSIGN(s.skinUrl, with_key(json::opt_string(f(7)), kKeys[7]));
  BM_TRY_ASSIGN(s.skinModel, with_key(json::opt_string(f(8)), kKeys[8]));
  BM_TRY_ASSIGN(s.capeUrl, with_key(json::opt_string(f(9)), kKeys[9]));
  BM_TRY_ASSIGN(s.playtimeSeconds, with_key(json::opt_u64(f(10)), kKeys[10]));
  BM_TRY_ASSIGN(s.lastSeenAt, with_key(json::opt_i64(f(11)), kKeys[11]));
  BM_TRY_ASSIGN(s.joins, with_key(json::opt_u32(f(12)), kKeys[12]));
  if (const json::Json* stats = f(13); stats && !stats->is_null())
    s.stats = resolve_duplicates ? json::last_key_wins(*stats) : *stats;
  BM_TRY_ASSIGN(s.mapUrl, with_key(json::opt_string(f(14)), kKeys[14]));
  BM_TRY_ASSIGN(s.yggdrasilUrl, with_key(json::opt_string(f(15)), kKeys[15]));
  BM_TRY_ASSIGN(s.yggdrasilAccessToken, with_key(json::opt_string(f(16)), kKeys[16]));
  BM_TRY_ASSIGN(s.yggdrasilClientToken, with_key(json::opt_string(f(17)), kKeys[17]));
  BM_TRY_ASSIGN(s.serverHost, with_key(json::opt_string(f(18)), kKeys[18]));
  BM_TRY_ASSIGN(s.serverPort, with_key(opt_u16(f(19)), kKeys[19]));
  BM_TRY_ASSIGN(s.serverName, with_key(json::opt_string(f(20)), kKeys[20]));
  BM_TRY_ASSIGN(s.error, with_key(json::opt_string(f(21)), kKeys[21]));
  return s;
}

}  // namespace

Result<McSessionResponse> parse_mc_session_response(std::string_view body) {
  BM_TRY(check_depth(body));
  auto v = json::parse_strict(body);
  if (!v) return fail(v.error());
  return read_record(*v, true);
}

Result<McSessionResponse> mc_session_from_value(const json::Json& v) { return read_record(v, false); }

json::Ordered mc_session_to_value(const McSessionResponse& s) {
  json::Ordered o = json::Ordered::object();
  o["allowed"] = s.allowed;
  o["userId"] = json::or_null(s.userId);
  o["emailMasked"] = json::or_null(s.emailMasked);
  o["needsNickname"] = json::or_null(s.needsNickname);
  o["nickname"] = json::or_null(s.nickname);
  o["uuid"] = json::or_null(s.uuid);
  o["tier"] = json::or_null(s.tier);
  o["skinUrl"] = json::or_null(s.skinUrl);
  o["skinModel"] = json::or_null(s.skinModel);
  o["capeUrl"] = json::or_null(s.capeUrl);
  o["playtimeSeconds"] = json::or_null(s.playtimeSeconds);
  o["lastSeenAt"] = json::or_null(s.lastSeenAt);
  o["joins"] = json::or_null(s.joins);
  // The plain value type keeps its keys sorted, so `stats` comes out sorted.
  o["stats"] = s.stats ? json::Ordered(*s.stats) : json::Ordered(nullptr);
  o["mapUrl"] = json::or_null(s.mapUrl);
  o["yggdrasilUrl"] = json::or_null(s.yggdrasilUrl);
  o["yggdrasilAccessToken"] = json::or_null(s.yggdrasilAccessToken);
  o["yggdrasilClientToken"] = json::or_null(s.yggdrasilClientToken);
  o["serverHost"] = json::or_null(s.serverHost);
  o["serverPort"] = json::or_null(s.serverPort);
  o["serverName"] = json::or_null(s.serverName);
  o["error"] = json::or_null(s.error);
  return o;
}

std::string mc_session_to_json(const McSessionResponse& s) { return json::dump_compact(mc_session_to_value(s)); }

}  // namespace bm::auth
