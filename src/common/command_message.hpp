#pragma once
// Bounds of one command message as the hosts receive it (a page message, a
// line of the headless host), and the answer to one that is refused unread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_strict.hpp"

namespace bm {

// No command takes more (a screenshot travels as Base64 text); a longer
// message is refused without being parsed.
inline constexpr size_t kMaxCommandMessageBytes = 64u << 20;

// "command message longer than N bytes"
std::string message_too_long_text();

// The top-level "id" of a message that is refused before it is read whole
// (too long, nested too deep), when it is a number, string or null, so the
// refusal can still be answered to it. A scan in constant memory; none when
// the text is not an object or the id is not found.
std::optional<json::Json> salvage_message_id(std::string_view text);

}  // namespace bm
