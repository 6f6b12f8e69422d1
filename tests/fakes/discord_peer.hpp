#pragma once
// A loopback stand-in for the Discord desktop client: a Unix stream socket
// server that records every frame it receives and answers as told.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bm::test {

struct PeerFrame {
  int connection = 0;  // 0 for the first accepted connection
  int index = 0;       // 0 for the first frame on that connection
  uint32_t opcode = 0;
  std::string payload;  // the exact bytes received
};

// What the peer does after a frame: send `bytes` (may be empty), then close
// the connection when `close` is set.
struct PeerReply {
  std::string bytes;
  bool close = false;
};

using PeerResponder = std::function<PeerReply(const PeerFrame&)>;

// One frame as it goes over the socket.
std::string peer_frame_bytes(uint32_t opcode, std::string_view payload);
// Header with any length, for frames that lie about their size.
std::string peer_frame_header(uint32_t opcode, uint32_t length);

// As the real client: READY after a handshake, an echo of each command.
PeerReply discord_like_reply(const PeerFrame& frame);

class DiscordPeer {
 public:
  explicit DiscordPeer(std::filesystem::path socket_path, PeerResponder responder = discord_like_reply);
  ~DiscordPeer();
  DiscordPeer(const DiscordPeer&) = delete;
  DiscordPeer& operator=(const DiscordPeer&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::vector<PeerFrame> frames() const;
  int connections() const;  // accepted so far
  int closed() const;       // connections that have ended, by either side

  // Each waits at most `limit`; true when the condition was reached.
  bool wait_frames(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  bool wait_closed(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  std::filesystem::path path_;
  PeerResponder responder_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<PeerFrame> frames_;
  int connections_ = 0;
  int closed_ = 0;

  void run();
};

}  // namespace bm::test
