#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_message.hpp"

namespace bm {
namespace {

using json::Json;

TEST(CommandMessage, ARefusedMessageStillFindsItsId) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::string text;
    std::optional<Json> id;
  };
  const std::vector<Case> cases = {
      {R"({"id": 7, "cmd": "x", "args": )" + deep + "}", Json(7)},
      {R"({"cmd": "x", "args": )" + deep + R"(, "id": "a\"b"})", Json("a\"b")},
      {R"({"args": {"id": 9}, "id": 2.5})", Json(2.5)},
      {R"({"id": 1, "id": 2})", Json(2)},
      {R"({"id": null})", Json(nullptr)},
      {R"({"id": )" + deep + "}", std::nullopt},
      {R"({"id": 7, "args": [[[)", Json(7)},  // cut short after the id
      {R"({"args": [[[ "id": 7)", std::nullopt},
      {"[1, 2]", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
      {R"({"id")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(salvage_message_id(c.text), c.id) << c.text.substr(0, 60);
}

TEST(CommandMessage, OneReadRefusesWhatNoHostReadsFurther) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> error;  // none: read
    std::optional<Json> id;
  };
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // At the bound exactly a message is read, spaces after it included.
  std::string at_bound = R"({"id": 1})";
  at_bound += std::string(kMaxCommandMessageBytes - at_bound.size(), ' ');
  const std::vector<Case> cases = {
      {"a message", R"({"id": 1, "cmd": "x"})", std::nullopt, std::nullopt},
      {"at the bound", at_bound, std::nullopt, std::nullopt},
      {"past the bound", at_bound + " ", message_too_long_text(), Json(1)},
      {"nested too deep", R"({"id": 4, "args": )" + deep + "}", json::nesting_error_text(), Json(4)},
      {"not JSON", R"({"id": "a", "cmd": )", "the host's form", Json("a")},
      {"not JSON, no id", "cmd", "the host's form", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = read_command_message(c.text, "the host's form");
    ASSERT_EQ(r.has_value(), !c.error) << c.name;
    if (r) continue;
    EXPECT_EQ(r.error().error, *c.error) << c.name;
    EXPECT_EQ(r.error().id, c.id) << c.name;
  }
}
}  // namespace
}  // namespace bm
