#pragma once
// SHA-256 and SHA-1 digests as lower-case hexadecimal text (OpenSSL).
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::hash {

// Appends each byte as two lower-case hex digits ("0a", never "a").
void lower_hex(std::span<const unsigned char> bytes, std::string& out);

std::string sha256_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);

// Digests of a whole file, read in large blocks. The error is the system's
// description of the read failure; callers add their own wording.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);
Result<std::string> sha1_file_hex(const std::filesystem::path& path);

// Equal digests without regard to ASCII letter case (the check after a download).
bool same_digest_ignoring_case(std::string_view a, std::string_view b);

}  // namespace bm::hash
