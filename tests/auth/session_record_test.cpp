/*
 * Pins down how a session record is read from JSON text, read from a parsed value and written
 * back. The body reader is checked first for what it accepts and refuses, then for exact values;
 * the writer is compared byte for byte; the value reader is then held against the body reader
 * through a round trip. A record may be an object or an array whose elements fill the fields in
 * written order. The helpers build bodies that sit right at the length and nesting limits.
 */
#include <gtest/gtest.h>

#include "auth/session_record.hpp"

using namespace bm;
using namespace bm::auth;

namespace {

// All 22 fields are written in a fixed order, unset ones as null; allowed has no unset state and
// is written as false.
const char* kDefaultWritten =
    R"({"allowed":false,"userId":null,"emailMasked":null,"needsNickname":null,"nickname":null,"uuid":null,)"
    R"("tier":null,"skinUrl":null,"skinModel":null,"capeUrl":null,"playtimeSeconds":null,"lastSeenAt":null,)"
    R"("joins":null,"stats":null,"mapUrl":null,"yggdrasilUrl":null,"yggdrasilAccessToken":null,)"
    R"("yggdrasilClientToken":null,"serverHost":null,"serverPort":null,"serverName":null,"error":null})";

// The first element fills allowed, which refuses null; the rest are null and leave their fields
// unset. For example, 3 gives [true,null,null]. The smallest result has one element, even for 0.
std::string array_of(size_t n) {
  std::string s = "[true";
  for (size_t i = 1; i < n; ++i) s += ",null";
  return s + "]";
}

// For 3 the result is {"stats":[[]]}: one object and two arrays. It needs at least 2, since with 1
// stats would have no value.
std::string nested(size_t levels) {
  // The record itself is the first level; stats adds the rest.
  std::string s = R"({"stats":)";
  for (size_t i = 1; i < levels; ++i) s += "[";
  for (size_t i = 1; i < levels; ++i) s += "]";
  return s + "}";
}

}  // namespace

// Known fields are strict about type, range and repetition, while unknown keys are skipped, even
// when repeated. The ranges show at their edges: joins refuses 4294967296, playtimeSeconds takes
// the largest unsigned 64-bit value, and lastSeenAt stops at the largest signed one. An integer
// field refuses 1.0 and 1e3 although their values are whole. An array may be shorter than the 22
// fields but not longer.
TEST(SessionRecord, ReadCases) {
  struct Case {
    std::string body;
    bool ok;
    std::string error_part;  // a part of the error text, when it fails
  };
  const Case cases[] = {
      {"{}", true, ""},
      {"[]", true, ""},
      {" \t\r\n{} \n", true, ""},
      {R"({"allowed":true,"serverPort":25565,"future":{"a":[1,{"b":2}]}})", true, ""},
      {R"({"allowed":true,"allowed":false})", false, "duplicate field `allowed`"},
      {R"({"future":1,"future":2})", true, ""},
      {R"({"serverPort":70000})", false, "serverPort"},
      {R"({"serverPort":-1})", false, "serverPort"},
      {R"({"serverPort":"25565"})", false, "serverPort"},
      {R"({"joins":1.0})", false, "joins"},
      {R"({"joins":-1})", false, "joins"},
      {R"({"joins":4294967296})", false, "joins"},
      {R"({"playtimeSeconds":-5})", false, "playtimeSeconds"},
      {R"({"playtimeSeconds":18446744073709551615})", true, ""},
      {R"({"userId":"7"})", false, "userId"},
      {R"({"userId":1e3})", false, "userId"},
      {R"({"lastSeenAt":9223372036854775807,"userId":-5})", true, ""},
      {R"({"lastSeenAt":9223372036854775808})", false, "lastSeenAt"},
      {R"({"allowed":null})", false, "allowed"},
      {R"({"allowed":"true"})", false, "allowed"},
      {R"({"nickname":null,"stats":null})", true, ""},
      {R"({"nickname":5})", false, "nickname"},
      {R"({"Allowed":true})", true, ""},  // keys are case-sensitive: skipped
      {R"([true,7,"a***@b.c"])", true, ""},
      {array_of(22), true, ""},
      {array_of(23), false, "invalid length 23, expected fewer elements in array"},
      {"[true,\"seven\"]", false, "userId"},
      {R"("text")", false, "expected struct McSessionResponse"},
      {"42", false, "expected struct McSessionResponse"},
      {"null", false, "expected struct McSessionResponse"},
      {"{} {}", false, "line 1"},
      {"{}x", false, "line 1"},
      {"", false, "line 1"},
      {"\xEF\xBB\xBF{}", false, ""},
      {"{\"nickname\":\"\xFF\"}", false, ""},
      {nested(127), true, ""},
      {nested(128), false, "recursion limit exceeded"},
      {R"({"stats":"[[[[","nickname":"{{{"})", true, ""},  // brackets inside strings do not nest
  };
  for (const auto& c : cases) {
    // The trace is cut to 80 bytes because the nesting rows are long.
    SCOPED_TRACE(c.body.substr(0, 80));
    auto r = parse_mc_session_response(c.body);
    EXPECT_EQ(r.has_value(), c.ok) << (r ? "" : r.error());
    // A failing row with no error_part checks only that the body is refused.
    if (!r && !c.error_part.empty()) {
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
  }
}

TEST(SessionRecord, ReadsValuesExactly) {
  auto r = parse_mc_session_response(
      R"({"allowed":true,"serverPort":25565,"userId":-5,"lastSeenAt":9223372036854775807,)"
      R"("nickname":"Игрок","stats":{"z":1,"a":{"y":2,"b":3},"z":9},"future":{"x":1}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->allowed);
  EXPECT_EQ(r->serverPort, 25565);
  EXPECT_EQ(r->userId, -5);
  // This value does not fit a double exactly, so it would change if the number passed through one.
  EXPECT_EQ(r->lastSeenAt, INT64_MAX);
  EXPECT_EQ(r->nickname, "Игрок");
  ASSERT_TRUE(r->stats);
  // The last of a repeated key inside stats wins; keys come out sorted.
  EXPECT_EQ(json::dump_compact(*r->stats), R"({"a":{"b":3,"y":2},"z":9})");

  // Elements go to fields by position: allowed, userId, emailMasked.
  auto arr = parse_mc_session_response(R"([true,7,"a***@b.c"])");
  ASSERT_TRUE(arr);
  EXPECT_TRUE(arr->allowed);
  EXPECT_EQ(arr->userId, 7);
  EXPECT_EQ(arr->emailMasked, "a***@b.c");
  // This tests presence, not the value: fields past the end of the array stay unset.
  EXPECT_FALSE(arr->needsNickname);
  EXPECT_FALSE(arr->error);

  auto nulls = parse_mc_session_response(R"({"nickname":null,"stats":null})");
  ASSERT_TRUE(nulls);
  // An explicit null leaves a field just as a missing key does.
  EXPECT_EQ(*nulls, McSessionResponse{});
}

// An empty array and an object with only unknown keys both write out like a default record, so
// nothing of the unknown part is carried along.
TEST(SessionRecord, WritesDefaultAndFullRecordExactly) {
  EXPECT_EQ(mc_session_to_json(McSessionResponse{}), kDefaultWritten);
  EXPECT_EQ(mc_session_to_json(*parse_mc_session_response("[]")), kDefaultWritten);
  EXPECT_EQ(mc_session_to_json(*parse_mc_session_response(R"({"unknown":{"a":1}})")), kDefaultWritten);

  // Field order, spacing and the order of the stats keys already match the writer's, so reading
  // and writing must give back the same bytes. The numbers sit at the ends of their types, such as
  // 65535 for the port. The empty error must stay an empty string and not turn into null. The
  // backslashes are JSON escapes, since a raw literal leaves them alone.
  const std::string full =
      R"({"allowed":true,"userId":-1,"emailMasked":"a***@b.c","needsNickname":false,"nickname":"Steve",)"
      R"("uuid":"0f2c","tier":"premium","skinUrl":"https://s/skin.png","skinModel":"slim",)"
      R"("capeUrl":"https://s/cape.png","playtimeSeconds":18446744073709551615,)"
      R"("lastSeenAt":-9223372036854775808,"joins":4294967295,"stats":{"a":[1,2.5,{"c":null,"d":"x"}],"z":true},)"
      R"("mapUrl":"https://m/","yggdrasilUrl":"https://y/api","yggdrasilAccessToken":"tok",)"
      R"("yggdrasilClientToken":"ct","serverHost":"play.example","serverPort":65535,)"
      R"("serverName":"Сервер \"1\"\\\n\u0001","error":"")"
      "}";
  auto r = parse_mc_session_response(full);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(mc_session_to_json(*r), full);

  // The stats keys given as z, a come out as a, z.
  auto sorted = parse_mc_session_response(R"({"stats":{"z":1,"a":2}})");
  ASSERT_TRUE(sorted);
  EXPECT_NE(mc_session_to_json(*sorted).find(R"("stats":{"a":2,"z":1})"), std::string::npos);
}

TEST(SessionRecord, ValueReaderMatchesBodyReaderAndRoundTrips) {
  auto body = parse_mc_session_response(
      R"({"allowed":true,"nickname":"Steve","serverPort":25565,"stats":{"k":[1,2]},"joins":3})");
  ASSERT_TRUE(body);
  // The writer puts null for each unset field, so equality below also needs the value reader to
  // take null as unset.
  auto value = json::Json::parse(mc_session_to_json(*body));
  auto back = mc_session_from_value(value);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, *body);

  // The array form as a value, and its length limit.
  auto arr = mc_session_from_value(json::Json::parse("[true]"));
  ASSERT_TRUE(arr);
  EXPECT_TRUE(arr->allowed);
  auto too_long = mc_session_from_value(json::Json::parse(array_of(23)));
  ASSERT_FALSE(too_long);
  // The full text is compared here; for the body reader only a part of the message is searched
  // for.
  EXPECT_EQ(too_long.error(), "invalid length 23, expected fewer elements in array");

  // Each of these is valid JSON of the wrong kind, so the refusal comes from the record reader,
  // not from the parser.
  for (const char* bad : {R"("s")", "1", "null", "true"}) {
    auto r = mc_session_from_value(json::Json::parse(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().find("invalid type"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("expected struct McSessionResponse"), std::string::npos) << r.error();
  }
}
