/*
 * Runs a Unix socket server on one background thread that polls a wake pipe, the listening socket
 * and all open connections. Received bytes collect in a buffer per connection until a whole frame
 * is there; the frame then goes to the responder, is recorded, and the reply is sent. Frames and
 * counters are shared with the test under a mutex, and a condition variable wakes the waiting
 * methods on each change. The destructor writes to the pipe to end the loop.
 */
#include "fakes/discord_peer.hpp"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace bm::test {

namespace {

// Writes the lowest byte first whatever the host's byte order: 258 (0x102) becomes the bytes 02 01
// 00 00.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t get_u32(const std::string& s, size_t at) {
  // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended into the
  // upper bits.
  auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(s[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

struct Conn {
  int fd;
  int number;
  int frames = 0;
  std::string buffer;
};

}  // namespace

std::string peer_frame_header(uint32_t opcode, uint32_t length) {
  std::string out;
  put_u32(out, opcode);
  put_u32(out, length);
  return out;
}

std::string peer_frame_bytes(uint32_t opcode, std::string_view payload) {
  return peer_frame_header(opcode, static_cast<uint32_t>(payload.size())) + std::string(payload);
}

// Opcode 0 gets the READY event; any other opcode gets a command answer with the request's nonce
// copied, so the client can match the two. A payload that is not valid JSON does not throw and is
// answered without a nonce.
PeerReply discord_like_reply(const PeerFrame& frame) {
  if (frame.opcode == 0) {
    return {peer_frame_bytes(1, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})"), false};
  }
  auto request = nlohmann::json::parse(frame.payload, nullptr, false);
  nlohmann::json answer = {{"cmd", "SET_ACTIVITY"}, {"evt", nullptr}, {"data", nullptr}};
  if (request.is_object() && request.contains("nonce")) answer["nonce"] = request["nonce"];
  return {peer_frame_bytes(1, answer.dump()), false};
}

DiscordPeer::DiscordPeer(std::filesystem::path socket_path, PeerResponder responder)
    : path_(std::move(socket_path)), responder_(std::move(responder)) {
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The comparison is >= because the copy below also takes the terminating NUL, which must fit
  // into sun_path too.
  if (listen_fd_ < 0 || path_.native().size() >= sizeof addr.sun_path) throw std::runtime_error("peer socket");
  std::memcpy(addr.sun_path, path_.c_str(), path_.native().size() + 1);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("peer listen: ") + std::strerror(errno));
  }
  // The thread starts last, since run() uses the listening socket and the pipe from its first
  // pass.
  thread_ = std::thread([this] { run(); });
}

DiscordPeer::~DiscordPeer() {
  // The poll in run() has no timeout, so this byte is what wakes it. The join comes before the
  // closes so that the thread no longer uses the descriptors.
  char x = 0;
  (void)!::write(wake_[1], &x, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  ::unlink(path_.c_str());
}

void DiscordPeer::run() {
  std::vector<Conn> conns;
  for (;;) {
    // Slots 0 and 1 are fixed, so the connection in slot i is conns[i - 2]. One accepted below has
    // no slot until the next pass, which is why the later loop runs to fds.size().
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const auto& c : conns) fds.push_back({c.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard l(mutex_);
        conns.push_back(Conn{fd, connections_++, 0, {}});
        changed_.notify_all();
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      Conn& c = conns[i - 2];
      char buf[4096];
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      // Zero means the client hung up and a negative value an error; both end the connection.
      bool close = n <= 0;
      if (n > 0) c.buffer.append(buf, static_cast<size_t>(n));
      // One read can hold part of a frame or several. A frame needs 8 header bytes plus its
      // payload: with length 5 it is handled once 13 bytes are there, and 10 bytes wait for more.
      while (!close && c.buffer.size() >= 8 && c.buffer.size() >= 8 + size_t(get_u32(c.buffer, 4))) {
        PeerFrame frame{c.number, c.frames++, get_u32(c.buffer, 0), c.buffer.substr(8, get_u32(c.buffer, 4))};
        c.buffer.erase(0, 8 + frame.payload.size());
        // The responder runs without the lock, so it may call frames() or the counters. The frame
        // is recorded before the reply goes out, so a client that has its answer can count on
        // finding the frame.
        PeerReply reply = responder_(frame);
        {
          std::lock_guard l(mutex_);
          frames_.push_back(std::move(frame));
          changed_.notify_all();
        }
        // A peer that hangs up stops reading before it answers, so a client
        // write after that answer fails every time instead of racing the close.
        if (reply.close) ::shutdown(c.fd, SHUT_RD);
        if (!reply.bytes.empty()) (void)!::send(c.fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        close = reply.close;
      }
      if (close) {
        ::close(c.fd);
        // Only marks the entry; erasing it here would shift conns against fds while the loop still
        // pairs them by index.
        c.fd = -1;
        std::lock_guard l(mutex_);
        ++closed_;
        changed_.notify_all();
      }
    }
    std::erase_if(conns, [](const Conn& c) { return c.fd < 0; });
  }
  // Connections still open when the loop ends are closed here without being added to closed_.
  for (auto& c : conns) ::close(c.fd);
}

std::vector<PeerFrame> DiscordPeer::frames() const {
  std::lock_guard l(mutex_);
  return frames_;
}

int DiscordPeer::connections() const {
  std::lock_guard l(mutex_);
  return connections_;
}

int DiscordPeer::closed() const {
  std::lock_guard l(mutex_);
  return closed_;
}

bool DiscordPeer::wait_frames(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock l(mutex_);
  return changed_.wait_for(l, limit, [&] { return frames_.size() >= count; });
}

bool DiscordPeer::wait_closed(int count, std::chrono::milliseconds limit) const {
  std::unique_lock l(mutex_);
  return changed_.wait_for(l, limit, [&] { return closed_ >= count; });
}

}  // namespace bm::test
