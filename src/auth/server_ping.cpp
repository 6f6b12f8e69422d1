#include "auth/server_ping.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/io/unique_fd.hpp"

namespace bm::auth {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Serves both ways: ping_frame sends it as the packet id, and the reply loop looks for it as the
// first byte of a frame.
constexpr uint8_t kPongId = 0x01;
constexpr uint8_t kStatusNextState = 0x01;
constexpr uint8_t kProtocolVersion = 0x05;

// One non-blocking connection with the ping's two limits: every wait ends at the
// sooner of its own limit and the deadline of the whole ping.
class Wire {
 public:
  Wire(int fd, milliseconds io, Clock::time_point deadline) : fd_(fd), io_(io), deadline_(deadline) {}

  bool wait(short events, milliseconds limit) const {
    // The end is fixed once, before the loop, so interrupted polls do not extend the wait.
    const auto until = std::min(Clock::now() + limit, deadline_);
    for (;;) {
      // Rounded up so that a remainder of 0.3 ms still polls for 1 ms instead of counting as
      // expired.
      auto left = std::chrono::ceil<milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, events, 0};
      // The cap makes the value fit poll's int; when a capped poll times out early, the loop works
      // out the remaining time and goes on.
      int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n > 0) return true;  // an error or hang-up shows in the next call
    }
  }

  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      // Each partial send gets a fresh io limit, so a slow peer is held back overall by the
      // deadline alone.
      if (!wait(POLLOUT, io_)) return false;
      // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
      // end the process.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      // Readiness can be stale by the time of the call, so these errors lead back to waiting and
      // are not failures.
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  std::optional<uint8_t> byte() {
    if (pos_ == len_ && !fill()) return std::nullopt;
    return static_cast<uint8_t>(buf_[pos_++]);
  }

  // Reads and drops `n` bytes; answers the first one (0 for an empty frame).
  std::optional<uint8_t> skip(size_t n) {
    // The content is dropped piece by piece from the buffer, so a frame may be larger than the
    // buffer. Bytes of a following frame stay there for the next read.
    uint8_t first = 0;
    for (size_t done = 0; done < n;) {
      if (pos_ == len_ && !fill()) return std::nullopt;
      if (done == 0) first = static_cast<uint8_t>(buf_[pos_]);
      size_t take = std::min(n - done, len_ - pos_);
      pos_ += take;
      done += take;
    }
    return first;
  }

 private:
  bool fill() {
    // Called only once the buffer is used up, so resetting both positions loses nothing.
    pos_ = len_ = 0;
    for (;;) {
      if (!wait(POLLIN, io_)) return false;
      ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;  // closed or failed
      len_ = static_cast<size_t>(n);
      return true;
    }
  }

  int fd_;
  milliseconds io_;
  Clock::time_point deadline_;
  char buf_[16384];
  size_t pos_ = 0, len_ = 0;
};

// At most five bytes; the fifth must end the number, and of it only the bits
// that fit into 32 bits count.
std::optional<uint32_t> read_varint(Wire& wire) {
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    auto b = wire.byte();
    if (!b) return std::nullopt;
    // Seven bits per byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
    value |= static_cast<uint32_t>(*b & 0x7F) << (7 * i);
    if ((*b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// One frame: its first byte, or nothing when the length cannot be read, is
// too large, or (where `allow_empty` is false) is zero.
std::optional<uint8_t> read_frame(Wire& wire, bool allow_empty) {
  auto length = read_varint(wire);
  // The limit is checked before reading the content, so a huge announced length is refused at
  // once.
  if (!length || *length > kMaxPingFrame || (*length == 0 && !allow_empty)) return std::nullopt;
  return wire.skip(*length);
}

void put_u16_be(std::string& out, uint16_t v) {
  // High byte first: 25565 is 0x63DD and goes out as 63 DD.
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

int64_t unix_now_ms() {
  auto since = std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return since > 0 ? since : 0;
}

// Connects without waiting past the connect limit or the deadline.
bool connect_within(int fd, const addrinfo& a, milliseconds limit, Clock::time_point deadline) {
  if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return true;
  // EINPROGRESS is the normal answer of a non-blocking connect, and after EINTR the attempt also
  // goes on in the background; both are waited for below.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  Wire probe(fd, limit, deadline);
  // Writable only means the attempt has ended, not that it worked; SO_ERROR then tells success (0)
  // from failure.
  if (!probe.wait(POLLOUT, limit)) return false;
  int err = 0;
  socklen_t len = sizeof err;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

}  // namespace

std::string encode_varint(uint32_t value) {
  std::string out;
  // The body runs before the test so that 0 still yields one byte, 00. 300 yields AC 02.
  do {
    uint8_t group = value & 0x7F;
    value >>= 7;
    if (value) group |= 0x80;
    out.push_back(static_cast<char>(group));
  } while (value);
  return out;
}

std::string handshake_and_status_request(std::string_view host, uint16_t port) {
  std::string body;
  body.push_back(0x00);
  body.push_back(static_cast<char>(kProtocolVersion));
  body += encode_varint(static_cast<uint32_t>(host.size()));
  body.append(host);
  put_u16_be(body, port);
  body.push_back(static_cast<char>(kStatusNextState));
  // The prefix counts the body without itself. For "localhost" that is 1 + 1 + 1 + 9 + 2 + 1 = 15,
  // sent as 0F.
  std::string out = encode_varint(static_cast<uint32_t>(body.size())) + body;
  // The status request is a frame of its own: length 1, then packet id 0.
  out.push_back(0x01);
  out.push_back(0x00);
  return out;
}

std::string ping_frame(int64_t unix_ms) {
  std::string out;
  // Length 9: one id byte and the eight bytes of the time, written high byte first.
  out.push_back(0x09);
  out.push_back(static_cast<char>(kPongId));
  auto v = static_cast<uint64_t>(unix_ms);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
  return out;
}

std::optional<uint64_t> ping_minecraft_server(const std::string& host, uint16_t port, const PingLimits& limits) {
  const auto deadline = Clock::now() + limits.overall;
  // A name with a NUL would be resolved as a shorter name than the one announced.
  if (host.find('\0') != std::string::npos) return std::nullopt;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return std::nullopt;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(list, &::freeaddrinfo);
  const addrinfo& first = *list;

  const UniqueFd s(::socket(first.ai_family, first.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, first.ai_protocol));
  if (!s) return std::nullopt;
  if (!connect_within(s.get(), first, limits.connect, deadline)) return std::nullopt;
  int on = 1;
  (void)::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  Wire wire(s.get(), limits.io, deadline);
  if (!wire.write_all(handshake_and_status_request(host, port))) return std::nullopt;
  if (!read_frame(wire, true)) return std::nullopt;

  const std::string ping = ping_frame(unix_now_ms());
  const auto started = Clock::now();
  if (!wire.write_all(ping)) return std::nullopt;
  for (int i = 0; i < kMaxPongFrames; ++i) {
    auto id = read_frame(wire, false);
    if (!id) return std::nullopt;
    if (*id != kPongId) continue;
    auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
    return static_cast<uint64_t>(std::max<long long>(elapsed, 1));
  }
  return std::nullopt;
}

}  // namespace bm::auth
