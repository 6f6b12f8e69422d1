#pragma once
// File helpers shared by every subsystem.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/io/unique_fd.hpp"
#include "common/result.hpp"

namespace bm::files {

namespace fs = std::filesystem;

// What read_all keeps in memory unless the caller says otherwise.
inline constexpr uint64_t kDefaultReadCap = 64ull << 20;

// Files the launcher reads are opened without blocking (a FIFO or device put in
// place of one never hangs the caller) and must be regular files.
inline constexpr std::string_view kNotRegularFile = "not a regular file";

// Opens `path` for reading: a descriptor of a regular file (close-on-exec), or
// the system's description / kNotRegularFile.
Result<UniqueFd> open_regular(const fs::path& path);

// A pipe whose ends close on exec; the error is the system's description.
Result<PipeEnds> open_pipe();

// Writes every byte to `fd`, again after an interrupted write: 0, or the errno
// of the failed write (EIO for one that took nothing). `done`, when given,
// counts the bytes that reached the file.
int write_fully(int fd, std::string_view bytes, size_t* done = nullptr);

// Everything in the open file `fd`, from its first byte to its end, read
// through `buffer` without moving the file's position and handed to `take`
// block by block. The error is the system's description.
Status read_blocks(int fd, std::span<char> buffer, const std::function<void(std::string_view)>& take);

// Reads a whole regular file as bytes; the error is the system's description.
// A file longer than `max_bytes` fails with "file is larger than N bytes".
Result<std::string> read_all(const fs::path& path, uint64_t max_bytes = kDefaultReadCap);

// At most `max_bytes` from `offset` of a regular file (fewer at its end).
Result<std::string> read_range(const fs::path& path, uint64_t offset, size_t max_bytes);

// The size of a regular file.
Result<uint64_t> regular_file_size(const fs::path& path);

// The file's text when it can be read and is valid UTF-8.
std::optional<std::string> read_utf8(const fs::path& path);

// Writes to a temporary file in the same folder, flushes it to disk and renames
// it over `path`, so a crash never leaves a half-written file. `mode` is applied
// to the new file before any byte is written.
Status write_atomic(const fs::path& path, std::string_view bytes, fs::perms mode = fs::perms::owner_read |
                                                                                   fs::perms::owner_write);

// write_atomic inside the open folder `dir_fd`, for a file named `name` there.
Status write_atomic_at(int dir_fd, const std::string& name, std::string_view bytes, fs::perms mode);

// Replaces a file's bytes as write_atomic does, for files the player owns: the
// present file keeps its permission bits (a new one gets 0644 less the umask)
// and a link keeps pointing where it did, its target getting the new bytes.
// On failure the old file stays whole and no temporary file is left.
Status replace_file(const fs::path& path, std::string_view bytes);

// Opens the folder `relative` below the open folder `base_fd` one component at
// a time, never following a link (a link fails with the system's text), and
// creates the missing ones.
Result<UniqueFd> open_folder_below(int base_fd, const fs::path& relative);

// Removes the temporary files that write_atomic left beside `path` when its
// process was killed mid-write: regular files named "<name>.tmp-<pid>-<n>" of
// a process that no longer runs (a live writer's file is left alone). Returns
// how many were removed; failures are ignored.
size_t remove_stale_temporaries(const fs::path& path);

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
