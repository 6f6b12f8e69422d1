#pragma once
// The SHA-256 digest text of present files, as the launch's checks compare it.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

// SHA-256 of the whole file as 64 lower-case hex digits, or
// "Read error {path}: {system error}".
Result<std::string> sha256_file(const fs::path& path);

// A present file is correct when its digest equals the expected text byte for
// byte (an upper-case expected hash never matches); a file that cannot be read
// never matches.
bool present_file_matches(const fs::path& path, std::string_view expected_sha256);

}  // namespace bm::minecraft
