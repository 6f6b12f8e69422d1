#pragma once
// File helpers shared by every subsystem.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::files {

namespace fs = std::filesystem;

// Reads a whole file as bytes; the error is the system's description.
Result<std::string> read_all(const fs::path& path);

// The file's text when it can be read and is valid UTF-8.
std::optional<std::string> read_utf8(const fs::path& path);

// Writes to a temporary file in the same folder, flushes it to disk and renames
// it over `path`, so a crash never leaves a half-written file. `mode` is applied
// to the new file before any byte is written.
Status write_atomic(const fs::path& path, std::string_view bytes, fs::perms mode = fs::perms::owner_read |
                                                                                   fs::perms::owner_write);

// Whether a file or folder "exists" by the rule that its metadata (links
// followed) can be read.
bool metadata_readable(const fs::path& path);

// Writes a whole file in place (created or truncated), for files whose format
// says so; prefer write_atomic for our own records.
Status write_whole(const fs::path& path, std::string_view bytes);

// The system's description of an errno value, as std::error_code words it.
std::string describe_errno(int err);

// The path as UTF-8 text.
std::string path_text(const fs::path& p);

}  // namespace bm::files
