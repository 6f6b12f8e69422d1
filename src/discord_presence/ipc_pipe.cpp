#include "discord_presence/ipc_pipe.hpp"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/io/files.hpp"

namespace bm {

namespace {

// Waits until the socket is ready for `events`; false when the deadline passed.
Result<bool> wait_ready(int fd, short events, IpcDeadline deadline) {
  for (;;) {
    // Rounded up: 0.4 ms left becomes 1 ms, where truncation would give 0 and report a timeout too
    // early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    // The cap keeps the value within poll's int. When a round ends with n == 0, the loop goes back
    // to check the real deadline.
    int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(files::describe_errno(errno));
    }
    // Also true for a hang-up or socket error, which poll reports unasked; the caller's next send
    // or recv then shows what happened.
    if (n > 0) return true;
  }
}

}  // namespace

Result<DiscordPipe> open_discord_socket(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  sockaddr_un addr{};
  const std::string& text = path.native();
  // Equality is refused too, because the terminating null copied below needs the last byte.
  if (text.size() >= sizeof addr.sun_path) return fail("socket path too long");
  struct stat st{};
  // lstat does not follow a symbolic link, so a link fails the socket test below even when it
  // points to a socket.
  if (::lstat(text.c_str(), &st) != 0) return fail(files::describe_errno(errno));
  if (!S_ISSOCK(st.st_mode)) return fail("not a socket");
  // Temporary folders are shared: a socket another user planted there is never spoken to.
  if (st.st_uid != ::geteuid()) return fail("socket owned by another user");

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(files::describe_errno(errno));
  // Takes ownership at once, so each failing return below closes fd.
  DiscordPipe pipe(fd, wait);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // A full backlog answers EAGAIN at once on a non-blocking socket; it counts as closed.
    return fail(files::describe_errno(errno));
  }
  // The owner check above can race with a swap of the file; the listener's own
  // credentials can't.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return fail(files::describe_errno(errno));
  if (cred.uid != ::geteuid()) return fail("socket owned by another user");
  return pipe;
}

Result<void, Error> send_all(DiscordPipe& pipe, std::string_view bytes, IpcDeadline deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(pipe.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      auto ready = wait_ready(pipe.fd(), POLLOUT, deadline);
      if (ready && *ready) continue;
      if (sent > 0) pipe.lose_sync();
      if (ready) return fail(ErrorKind::timed_out, kDiscordWriteTimedOut);
      return fail(ready.error());
    }
    if (sent > 0) pipe.lose_sync();
    return fail(files::describe_errno(err));
  }
  return {};
}

Result<void, Error> recv_exact(DiscordPipe& pipe, char* out, size_t size, IpcDeadline deadline, size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = ::recv(pipe.fd(), out + got, size - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return fail(ErrorKind::end_of_stream, kDiscordUnexpectedEof);
    int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      auto ready = wait_ready(pipe.fd(), POLLIN, deadline);
      if (ready && *ready) continue;
      if (ready) return fail(ErrorKind::timed_out, kDiscordReadTimedOut);
      return fail(ready.error());
    }
    return fail(files::describe_errno(err));
  }
  return {};
}

}  // namespace bm
