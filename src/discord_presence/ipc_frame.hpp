#pragma once
// Discord IPC frames: opcode and payload length as little-endian 32-bit
// integers, then the payload, one compact JSON value.
#include <cstdint>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "discord_presence/ipc_pipe.hpp"

namespace bm {

inline constexpr uint32_t kDiscordOpHandshake = 0;
inline constexpr uint32_t kDiscordOpFrame = 1;
inline constexpr uint32_t kDiscordMaxPayload = 65536;

inline constexpr const char* kDiscordFrameTooLarge = "Discord IPC frame too large";

struct DiscordIpcFrame {
  uint32_t opcode = 0;
  json::Json payload;
};

// Compact text: members in ascending key order, as nlohmann::json keeps them.
Result<std::string> discord_frame_bytes(uint32_t opcode, const json::Json& payload);

Status discord_write_frame(DiscordPipe& pipe, uint32_t opcode, const json::Json& payload);

// One frame, within the pipe's wait. A length above the limit is refused before
// any payload byte is taken, so no frame allocates more than the limit.
Result<DiscordIpcFrame> discord_read_frame(DiscordPipe& pipe);

}  // namespace bm
