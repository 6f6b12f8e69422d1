// Frames read from a Discord peer: the bytes arrive through a socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "discord_presence/ipc_frame.hpp"

// Writes the whole input into one end of the pair, then lets the frame reader drain the other end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // Nothing reads until every byte is sent, on this same thread, so a full socket buffer would
  // block send.
  int buffer = 1 << 20;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  for (size_t done = 0; done < size;) {
    ssize_t n = ::send(fds[1], data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  bm::DiscordPipe pipe(fds[0], std::chrono::milliseconds(200));
  for (int i = 0; i < 16 && pipe.in_sync(); ++i)
    if (!bm::discord_read_frame(pipe)) break;
  return 0;
}
