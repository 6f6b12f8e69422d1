#include "discord_presence/ipc_frame.hpp"

#include <array>

namespace bm {

namespace {

void put_u32(std::string& out, uint32_t v) {
  // Shifting fixes the byte order whatever the host uses: 1 becomes 01 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t get_u32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

IpcDeadline deadline_of(const DiscordPipe& pipe) { return std::chrono::steady_clock::now() + pipe.wait(); }

}  // namespace

Result<std::string> discord_frame_bytes(uint32_t opcode, const json::Json& payload) {
  std::string text;
  try {
    // dump() throws on a string that is not valid UTF-8; that becomes an ordinary error here.
    text = payload.dump();
  } catch (const json::Json::exception& e) {
    return fail(e.what());
  }
  std::string out;
  out.reserve(8 + text.size());
  put_u32(out, opcode);
  put_u32(out, static_cast<uint32_t>(text.size()));
  out += text;
  return out;
}

Status discord_write_frame(DiscordPipe& pipe, uint32_t opcode, const json::Json& payload) {
  auto bytes = discord_frame_bytes(opcode, payload);
  if (!bytes) return fail(bytes.error());
  return send_all(pipe, *bytes, deadline_of(pipe));
}

Result<DiscordIpcFrame> discord_read_frame(DiscordPipe& pipe) {
  IpcDeadline deadline = deadline_of(pipe);
  std::array<unsigned char, 8> header{};
  size_t got = 0;
  if (auto r = recv_exact(pipe, reinterpret_cast<char*>(header.data()), header.size(), deadline, got); !r) {
    if (got > 0 || r.error().kind == ErrorKind::end_of_stream) pipe.lose_sync();
    return fail(r.error());
  }
  DiscordIpcFrame frame;
  frame.opcode = get_u32(header.data());
  uint32_t length = get_u32(header.data() + 4);
  if (length > kDiscordMaxPayload) {
    pipe.lose_sync();  // its payload is still in the stream
    return fail(kDiscordFrameTooLarge);
  }
  std::string payload(length, '\0');
  if (auto r = recv_exact(pipe, payload.data(), payload.size(), deadline, got); !r) {
    pipe.lose_sync();
    return fail(r.error());
  }
  auto value = json::parse_lenient(payload);
  if (!value) return fail(value.error());
  frame.payload = std::move(*value);
  return frame;
}

}  // namespace bm
