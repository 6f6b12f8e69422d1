/*
 * Acts out a server-list ping on a raw loopback socket, with each frame a varint length followed
 * by its content. A single thread serves one client to the end before accepting the next, and its
 * socket waits are 20 ms polls so that stop_ is noticed. An exchange reads handshake and request,
 * sends a status, reads the ping, sends the configured frames and then holds the connection.
 * Received bytes pass through read_byte(), which records them under mutex_.
 */
#include "fakes/minecraft_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace bm::test {

namespace {

// Seven bits per byte, lowest first, with 0x80 set while more follow: 300 becomes AC 02. The
// do-while makes 0 a single zero byte.
std::string varint(uint32_t v) {
  std::string out;
  do {
    uint8_t g = v & 0x7F;
    v >>= 7;
    if (v) g |= 0x80;
    out.push_back(static_cast<char>(g));
  } while (v);
  return out;
}

std::string frame(const std::string& content) { return varint(static_cast<uint32_t>(content.size())) + content; }

uint16_t bound_port(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

int bound_loopback_socket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // sin_port stays 0, so the kernel picks a free port and bound_port() reads it back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

}  // namespace

MinecraftServer::MinecraftServer(PingBehaviour behaviour) : behaviour_(behaviour) {
  listen_fd_ = bound_loopback_socket();
  ::listen(listen_fd_, 8);
  port_ = bound_port(listen_fd_);
  // The thread starts last because serve() uses listen_fd_. The socket already listens, so a
  // client may connect as soon as the constructor returns.
  thread_ = std::thread([this] { serve(); });
}

MinecraftServer::~MinecraftServer() {
  stop_ = true;
  // Joining before the close keeps serve() from polling a closed descriptor.
  thread_.join();
  ::close(listen_fd_);
}

std::string MinecraftServer::received() const {
  std::lock_guard l(mutex_);
  return received_;
}

void MinecraftServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    {
      std::lock_guard l(mutex_);
      received_.clear();
    }
    serve_client(fd);
    ::close(fd);
  }
}

bool MinecraftServer::read_byte(int fd, uint8_t& b) {
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, 20);
    if (n < 0 && errno != EINTR) return false;
    // A timeout or an interrupted poll goes round again to check stop_.
    if (n <= 0) continue;
    char c;
    ssize_t r = ::recv(fd, &c, 1, 0);
    if (r <= 0) return false;
    b = static_cast<uint8_t>(c);
    std::lock_guard l(mutex_);
    received_.push_back(c);
    return true;
  }
  return false;
}

bool MinecraftServer::read_frame(int fd, std::string& out) {
  uint32_t length = 0;
  for (int i = 0;; ++i) {
    uint8_t b;
    // Five bytes carry 35 bits, enough for a 32-bit length, so a sixth is refused. AC 02 reads
    // back as 44 + (2 << 7) = 300.
    if (i == 5 || !read_byte(fd, b)) return false;
    length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  out.clear();
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t b;
    if (!read_byte(fd, b)) return false;
    out.push_back(static_cast<char>(b));
  }
  return true;
}

bool MinecraftServer::send_bytes(int fd, const std::string& bytes) {
  // MSG_NOSIGNAL turns a client that hung up into a failed send instead of a SIGPIPE.
  if (behaviour_.byte_gap.count() == 0) return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  for (char c : bytes) {
    if (stop_ || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
    std::this_thread::sleep_for(behaviour_.byte_gap);
  }
  return true;
}

// Keeps the connection open until the client hangs up or the server stops.
void MinecraftServer::hold(int fd) {
  uint8_t b;
  while (read_byte(fd, b)) {
  }
}

void MinecraftServer::serve_client(int fd) {
  std::string handshake, request, ping;
  if (!read_frame(fd, handshake) || !read_frame(fd, request)) return;
  if (behaviour_.silent) return hold(fd);

  std::string status;
  if (behaviour_.bad_status_length) {
    status = std::string("\x80\x80\x80\x80\x80", 5);
  } else {
    std::string content(behaviour_.status_size, 'x');
    // The first byte is the packet id, and the rest is filler rather than JSON. A status_size of
    // 64 sends 65 bytes, the first being the length 0x40.
    if (!content.empty()) content[0] = 0x00;
    status = frame(content);
  }
  if (!send_bytes(fd, status) || behaviour_.close_after_status || behaviour_.bad_status_length) return;

  if (!read_frame(fd, ping)) return;
  std::string answer;
  if (behaviour_.empty_frame_first) answer += frame("");
  for (int i = 0; i < behaviour_.junk_frames; ++i) answer += frame(std::string("\x02junk", 5));
  if (!behaviour_.no_pong) answer += frame(ping);  // the pong echoes the ping
  // The answer goes out in one piece, so the delay holds back the junk frames too. stop_ doesn't
  // cut this sleep short, so the destructor waits for it.
  if (behaviour_.pong_delay.count() > 0) std::this_thread::sleep_for(behaviour_.pong_delay);
  if (!send_bytes(fd, answer)) return;
  hold(fd);
}

RefusingPort::RefusingPort() {
  // Holding the bound socket open keeps the port from being given to another listener.
  fd_ = bound_loopback_socket();
  port_ = bound_port(fd_);
}

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace bm::test
