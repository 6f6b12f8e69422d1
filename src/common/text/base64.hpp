#pragma once
// Base64 in the two alphabets the launcher needs: the standard one with "="
// fill for payloads, and the URL-safe one without fill for PKCE values.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::base64 {

std::string encode(std::string_view bytes);
// Appends the standard form to `out`, so a large payload is built in place.
void encode_append(std::string& out, std::string_view bytes);
std::string encode_url_nopad(std::string_view bytes);

// Standard alphabet with "=" fill; anything else (white space included) fails.
Result<std::string> decode(std::string_view text);

}  // namespace bm::base64
