#pragma once
// A loopback Minecraft server that answers the server-list ping as its
// behaviour says, one client at a time, and records the bytes it received.
//
//   bm::test::MinecraftServer mc({.junk_frames = 2});
//   ping_minecraft_server("127.0.0.1", mc.port());
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace bm::test {

struct PingBehaviour {
  uint32_t status_size = 64;             // bytes after the length of the status frame
  bool bad_status_length = false;        // five length bytes, the fifth with bit 7 set
  bool close_after_status = false;       // hang up instead of reading the ping
  bool silent = false;                   // read the handshake, never answer
  int junk_frames = 0;                   // frames of id 0x02 in front of the pong
  bool empty_frame_first = false;        // a frame of length 0 in front of the pong
  bool no_pong = false;                  // only the junk frames, no pong
  std::chrono::milliseconds byte_gap{0};  // send every answer byte alone, this far apart
  std::chrono::milliseconds pong_delay{0};
};

class MinecraftServer {
 public:
  explicit MinecraftServer(PingBehaviour behaviour = {});
  ~MinecraftServer();
  MinecraftServer(const MinecraftServer&) = delete;
  MinecraftServer& operator=(const MinecraftServer&) = delete;

  uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }
  // Everything the last client sent, in order.
  std::string received() const;

 private:
  void serve();
  void serve_client(int fd);
  bool read_frame(int fd, std::string& frame);
  bool read_byte(int fd, uint8_t& b);
  bool send_bytes(int fd, const std::string& bytes);
  void hold(int fd);

  PingBehaviour behaviour_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

// A loopback port that refuses connections (bound, never listening).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace bm::test
