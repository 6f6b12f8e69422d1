#pragma once
// Which addresses the launcher hands to the browser: web addresses only, so a
// link from a server answer or a setting never starts another handler.
#include <string_view>

namespace bm {

inline constexpr const char* kInvalidLink = "Некорректная ссылка";

// Only links whose first bytes are exactly "https://" or "http://".
inline bool is_openable_link(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

}  // namespace bm
