/*
 * Holds the Minecraft status ping to its wire format and to its time and size limits. The
 * ServerPingWire tests compare encoder output with literal bytes. The ServerPing tests start a
 * scripted MinecraftServer on loopback, ping its port and check whether a latency came back and
 * how soon. The exchange test builds its expected bytes with handshake_and_status_request, so it
 * relies on the wire tests for the format itself.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "auth/server_ping.hpp"
#include "fakes/minecraft_server.hpp"

using namespace bm::auth;
using namespace std::chrono_literals;
using bm::test::MinecraftServer;
using bm::test::PingBehaviour;

namespace {

// Builds the string byte by byte so that zero bytes stay in it; a plain C literal would end at the
// first one.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// Short limits so the failing cases end quickly; the overall bound is what a
// trickling peer runs into.
const PingLimits kQuick{.connect = 1000ms, .io = 500ms, .overall = 1000ms};

// Seven bits go into each byte, lowest first, with bit 7 set while more follow: 300 is 0x2C plus 2
// * 128, hence AC 02.
TEST(ServerPingWire, VarIntUsesAsFewBytesAsNeeded) {
  struct Case {
    uint32_t value;
    std::string wire;
  } cases[] = {
      {0, bytes({0x00})},
      {127, bytes({0x7F})},
      {128, bytes({0x80, 0x01})},
      {300, bytes({0xAC, 0x02})},
      {262144, bytes({0x80, 0x80, 0x10})},
      {0xFFFFFFFF, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_varint(c.value), c.wire) << c.value;
}

TEST(ServerPingWire, HandshakeAndStatusRequestBytes) {
  // The length 0x10 counts the id, version and host length bytes, ten host bytes, two port bytes
  // and the next state: 3 + 10 + 2 + 1 = 16. Port 25565 is 63 DD, high byte first, and the closing
  // 01 00 is a second frame holding only its id.
  EXPECT_EQ(handshake_and_status_request("mc.example", 25565),
            bytes({0x10, 0x00, 0x05, 0x0A}) + "mc.example" + bytes({0x63, 0xDD, 0x01, 0x01, 0x00}));
  // A non-ASCII host is announced by its UTF-8 byte count, not its letters.
  const std::string host = "сервер.рф";  // 9 letters, 17 bytes
  ASSERT_EQ(host.size(), 17u);
  EXPECT_EQ(handshake_and_status_request(host, 1), bytes({0x17, 0x00, 0x05, 0x11}) + host + bytes({0x00, 0x01, 0x01, 0x01, 0x00}));
  // A host of 200 bytes needs a two-byte length, and so does its frame.
  const std::string long_host(200, 'a');
  // The frame holds 200 + 7 = 207 bytes, written CF 01; the host length 200 is C8 01.
  EXPECT_EQ(handshake_and_status_request(long_host, 2).substr(0, 6), bytes({0xCF, 0x01, 0x00, 0x05, 0xC8, 0x01}));
}

TEST(ServerPingWire, PingFrameCarriesBigEndianMilliseconds) {
  EXPECT_EQ(ping_frame(0x0102030405060708), bytes({0x09, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
  EXPECT_EQ(ping_frame(0), bytes({0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ServerPing, SendsHandshakeThenPingWithTheWallClock) {
  MinecraftServer mc;
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto latency = ping_minecraft_server("127.0.0.1", mc.port(), kQuick);
  ASSERT_TRUE(latency.has_value());
  EXPECT_GE(*latency, 1u);
  const std::string got = mc.received();
  const std::string hello = handshake_and_status_request("127.0.0.1", mc.port());
  // The ping frame adds ten bytes: its length, its id and eight bytes of time.
  ASSERT_EQ(got.size(), hello.size() + 10);
  EXPECT_EQ(got.substr(0, hello.size()), hello);
  EXPECT_EQ(got.substr(hello.size(), 2), bytes({0x09, 0x01}));
  int64_t sent = 0;
  // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended over the bits already
  // gathered.
  for (size_t i = hello.size() + 2; i < got.size(); ++i) sent = (sent << 8) | static_cast<uint8_t>(got[i]);
  EXPECT_GE(sent, before);
  EXPECT_LT(sent, before + 5000);
}

TEST(ServerPing, LatencyCoversTheWaitForThePong) {
  MinecraftServer mc({.pong_delay = 120ms});
  auto latency = ping_minecraft_server("127.0.0.1", mc.port(), kQuick);
  ASSERT_TRUE(latency.has_value());
  EXPECT_GE(*latency, 120u);
  EXPECT_LT(*latency, 1000u);
}

// The rows sit on both sides of each limit: a pong counts up to the fourth frame after the status,
// and a status frame may hold 262144 bytes but not one more.
TEST(ServerPing, BehaviourTable) {
  struct Case {
    const char* name;
    PingBehaviour behaviour;
    bool measured;
  } cases[] = {
      {"normal", {}, true},
      {"pong after two junk frames", {.junk_frames = 2}, true},
      {"pong as the fourth frame", {.junk_frames = 3}, true},
      {"pong as the fifth frame", {.junk_frames = 4}, false},
      {"no pong at all", {.junk_frames = 4, .no_pong = true}, false},
      {"empty frame before the pong", {.empty_frame_first = true}, false},
      {"empty status frame", {.status_size = 0}, true},
      {"status frame of 262144 bytes", {.status_size = 262144}, true},
      {"status frame of 262145 bytes", {.status_size = 262145}, false},
      {"five-byte length with bit 7 set", {.bad_status_length = true}, false},
      {"closes after the status", {.close_after_status = true}, false},
      {"silent", {.silent = true}, false},
  };
  for (const auto& c : cases) {
    MinecraftServer mc(c.behaviour);
    auto latency = ping_minecraft_server("127.0.0.1", mc.port(), kQuick);
    EXPECT_EQ(latency.has_value(), c.measured) << c.name;
    if (latency) {
      EXPECT_GE(*latency, 1u) << c.name;
    }
  }
}

TEST(ServerPing, TricklingPeerMeetsTheOverallDeadline) {
  // Every byte comes well within the single-read limit, the whole far after the deadline.
  MinecraftServer mc({.byte_gap = 40ms});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ping_minecraft_server("127.0.0.1", mc.port(), kQuick).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kQuick.overall + 400ms);
}

// The overall limit is 5000ms here, so only the 300ms read limit can explain a return within
// 1500ms.
TEST(ServerPing, SilentPeerIsLeftAfterTheReadLimit) {
  MinecraftServer mc({.silent = true});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ping_minecraft_server("127.0.0.1", mc.port(), {.connect = 1000ms, .io = 300ms, .overall = 5000ms}).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST(ServerPing, RefusedPortAndBadHostGiveNothing) {
  bm::test::RefusingPort refusing;
  EXPECT_FALSE(ping_minecraft_server("127.0.0.1", refusing.port(), kQuick).has_value());
  // The explicit length 14 covers nine address characters, the zero byte and four more; without it
  // the string would stop at the zero.
  EXPECT_FALSE(ping_minecraft_server(std::string("127.0.0.1\0evil", 14), refusing.port(), kQuick).has_value());
}

}  // namespace
