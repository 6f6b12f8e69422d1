#pragma once
// The client end of one Discord IPC socket and its bounded byte I/O. Every read
// and write waits at most the pipe's bound, so a Discord client that hangs never
// holds the presence lock for long.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "common/io/unique_fd.hpp"
#include "common/result.hpp"

namespace bm {

class DiscordPipe {
 public:
  // Takes `fd` over.
  DiscordPipe(int fd, std::chrono::milliseconds wait) : fd_(fd), wait_(wait) {}

  int fd() const { return fd_.get(); }
  // How long one whole frame read or write may take.
  std::chrono::milliseconds wait() const { return wait_; }
  // False once a frame was cut off midway: later reads would start inside it.
  bool in_sync() const { return in_sync_; }
  void lose_sync() { in_sync_ = false; }

 private:
  UniqueFd fd_;
  std::chrono::milliseconds wait_;
  bool in_sync_ = true;
};

using IpcDeadline = std::chrono::steady_clock::time_point;

inline constexpr const char* kDiscordReadTimedOut = "Discord IPC read timed out";
inline constexpr const char* kDiscordWriteTimedOut = "Discord IPC write timed out";
inline constexpr const char* kDiscordUnexpectedEof = "unexpected end of file";

// Opens the socket at `path` when it is a socket owned by the current user and
// its listener runs as that user; otherwise fails with the reason.
Result<DiscordPipe> open_discord_socket(const std::filesystem::path& path, std::chrono::milliseconds wait);

// Writes every byte or fails (timed_out when the deadline passes); never raises SIGPIPE.
Result<void, Error> send_all(DiscordPipe& pipe, std::string_view bytes, IpcDeadline deadline);

// Reads exactly `size` bytes into `out`; `got` counts what arrived before a
// failure (end_of_stream when the peer closed, timed_out at the deadline).
Result<void, Error> recv_exact(DiscordPipe& pipe, char* out, size_t size, IpcDeadline deadline, size_t& got);

}  // namespace bm
