#pragma once
// Bounds of one command message as the hosts receive it (a page message, a
// line of the headless host), and the answer to one that is refused unread.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm {

// No command takes more (a screenshot travels as Base64 text); a longer
// message is refused without being parsed.
inline constexpr size_t kMaxCommandMessageBytes = 64u << 20;

// "command message longer than N bytes"
std::string message_too_long_text();

// The top-level "id" of a message that is refused before it is read whole
// (too long, nested too deep, not JSON), when it is a number, string or null,
// so the refusal can still be answered to it. Fed in pieces as the message
// passes, in constant memory; none when the text is not an object or the id is
// not found. Of repeated ids the last counts, as in a full read.
class MessageIdScan {
 public:
  void feed(std::string_view bytes);
  std::optional<json::Json> id() const;

 private:
  enum class At { start, before_key, key, after_key, before_value, scalar, string, container, after_value, done };
  void step(char c);
  void begin_value(char c);
  void keep(char c);
  void end_value();

  At at_ = At::start;
  bool escape_ = false;
  bool in_string_ = false;  // inside a string of a container value
  size_t depth_ = 0;
  std::string key_;  // the raw key, kept while short
  bool key_long_ = false;
  bool is_id_ = false;
  std::string value_;  // the raw value of an "id", kept while short
  bool value_long_ = false;
  std::optional<json::Json> id_;
};

std::optional<json::Json> salvage_message_id(std::string_view text);

// A message as the hosts read it: invalid UTF-8 and escapes of lone UTF-16
// surrogates (a broken emoji as a page's JSON.stringify writes it) read as
// U+FFFD, so such a call is still answered.
Result<json::Json> parse_command_message(std::string_view text);

// A message refused before its fields are looked at: the error to answer, and
// the id to answer it to when that can still be found.
struct UnreadMessage {
  std::optional<json::Json> id;
  std::string error;
};

// The one read of a command message both hosts make; each then applies its own
// form. Refused unread: longer than the bound ("command message longer than N
// bytes"), nested too deep (the nesting error), else not JSON (`expected_form`).
[[nodiscard]] std::expected<json::Json, UnreadMessage> read_command_message(std::string_view text,
                                                                           std::string_view expected_form);

}  // namespace bm
