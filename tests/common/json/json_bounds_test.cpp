#include <gtest/gtest.h>

#include "common/json/json_strict.hpp"

namespace bm::json {
namespace {

std::string nested(size_t depth, std::string_view open = "[", std::string_view close = "]", std::string_view core = "1") {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += open;
  s += core;
  for (size_t i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(JsonBounds, EveryParseRefusesNestingPastTheLimit) {
  const std::string deep_error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
  struct Case {
    std::string name;
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"arrays at the limit", nested(kMaxDepth), true},
      {"arrays one past it", nested(kMaxDepth + 1), false},
      {"objects one past it", nested(kMaxDepth + 1, "{\"a\":", "}"), false},
      {"a command nested 100000 deep in args", "{\"id\":1,\"cmd\":\"x\",\"args\":" + nested(100000) + "}", false},
      {"an unclosed run of brackets", std::string(100000, '['), false},
      {"brackets inside strings", "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
      {"siblings do not add up", "[" + nested(kMaxDepth - 1) + "," + nested(kMaxDepth - 1) + "]", true},
  };
  for (const auto& c : cases) {
    for (auto parse : {&parse_strict, &parse_lenient}) {
      auto r = parse(c.text);
      EXPECT_EQ(r.has_value(), c.ok) << c.name;
      if (!c.ok && !r) {
        // Malformed text past the limit is refused by depth before the syntax is looked at.
        EXPECT_EQ(r.error(), deep_error) << c.name;
      }
    }
  }
}

TEST(JsonBounds, ATypeErrorQuotesOnlyTheStartOfALongString) {
  struct Case {
    std::string value;
    std::string described;
  };
  const std::string at_limit(kQuotedValueBytes, 'a');
  std::string cyrillic;
  for (int i = 0; i < 40; ++i) cyrillic += "Ж";  // 80 bytes; byte 64 starts a letter
  std::string odd = "x" + cyrillic;              // byte 64 falls inside a letter
  const std::vector<Case> cases = {
      {"short", "string \"short\""},
      {at_limit, "string \"" + at_limit + "\""},
      {at_limit + "b", "string \"" + at_limit + "...\""},
      {std::string(100u << 20, 'z'), "string \"" + std::string(kQuotedValueBytes, 'z') + "...\""},
      {cyrillic, "string \"" + cyrillic.substr(0, 64) + "...\""},
      {odd, "string \"" + odd.substr(0, 63) + "...\""},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(Json(c.value)), c.described) << c.value.substr(0, 80);
  // A reader's own message quotes the token it stopped at: only its start.
  for (auto parse : {&parse_strict, &parse_lenient}) {
    auto r = parse("[\"" + std::string(1u << 20, 'q'));
    ASSERT_FALSE(r.has_value());
    EXPECT_LE(r.error().size(), 259u);
    EXPECT_TRUE(r.error().ends_with("...")) << r.error();
  }
  // As an argument error says it.
  auto r = as_string(Json::parse("[1]"));
  EXPECT_EQ(r.error(), "invalid type: sequence, expected a string");
}

}  // namespace
}  // namespace bm::json
