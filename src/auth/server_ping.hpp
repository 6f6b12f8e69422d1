#pragma once
// The Minecraft server-list ping (protocol 5, the one 1.7.10 speaks) over one
// TCP connection, measuring the time from the ping to the pong.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bm::auth {

inline constexpr uint32_t kMaxPingFrame = 262144;  // status answer and every frame before the pong
inline constexpr int kMaxPongFrames = 4;

struct PingLimits {
  std::chrono::milliseconds connect{2500};
  std::chrono::milliseconds io{2500};       // each single read or write wait
  std::chrono::milliseconds overall{5000};  // the whole ping; a trickling peer never holds the worker longer
};

// VarInt: 7-bit groups, least significant first, as few bytes as needed.
std::string encode_varint(uint32_t value);

// The handshake frame (next state: status) followed by the status request
// frame, sent together in one write.
std::string handshake_and_status_request(std::string_view host, uint16_t port);

// The ping frame carrying the wall-clock time in milliseconds since 1970.
std::string ping_frame(int64_t unix_ms);

// Milliseconds from sending the ping to reading the pong (at least 1), or
// nothing on any failure: resolution, connection, time limit, a bad frame, no
// pong within four frames. Only the first resolved address is tried.
std::optional<uint64_t> ping_minecraft_server(const std::string& host, uint16_t port, const PingLimits& limits = {});

}  // namespace bm::auth
