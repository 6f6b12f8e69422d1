#pragma once
// Reading an answer's head line by line, as the HTTP library hands it over.
// Kept apart from the transfer so it can be tried on any bytes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/net/http.hpp"

namespace bm::http {

// The most head bytes (every block of one request together) accepted.
inline constexpr uint64_t kMaxHeadBytes = 256 * 1024;

enum class HeadLine { status, header, end, other };

// Applies one line to `head`: a status line ("HTTP/1.1 206 Partial Content",
// "HTTP/2 200") starts a new block and clears the headers, a "Name: value"
// line adds a header, an empty line ends the block; anything else is ignored.
HeadLine apply_head_line(Response& head, std::string_view line);

// The body length a final head declares: a Content-Length that is one decimal
// number, when no Transfer-Encoding is given.
std::optional<uint64_t> declared_length(const Response& head);

// Without the spaces, tabs and line ends around it.
std::string_view trim_head_space(std::string_view s);

}  // namespace bm::http
