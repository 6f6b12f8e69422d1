/*
 * Checks the reading and writing of single frames over a socket pair: DiscordPipe holds one end,
 * and the test sends or collects raw bytes at the other. A frame is a four-byte opcode and a
 * four-byte length, both little-endian, then that many bytes of JSON. Besides the result, the read
 * tests watch in_sync(), which tells whether the next read would start at a frame boundary. It
 * stays true after a whole frame or when nothing arrived, and turns false once a frame is partly
 * taken or the stream has ended.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "discord_presence/ipc_frame.hpp"
#include "fakes/discord_peer.hpp"

using namespace bm;
using namespace std::chrono_literals;

namespace {

// Our end as a DiscordPipe, the other end as a raw descriptor the test drives.
struct SocketPair {
  std::optional<DiscordPipe> ours;
  int theirs = -1;
  explicit SocketPair(std::chrono::milliseconds wait = 2s) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) throw std::runtime_error("socketpair");
    // The pipe takes over fds[0] and closes it, so the destructor below deals with the other end
    // alone.
    ours.emplace(fds[0], wait);
    theirs = fds[1];
  }
  ~SocketPair() {
    if (theirs >= 0) ::close(theirs);
  }
  // A failed ASSERT here returns from put(), not from the test that called it.
  void put(const std::string& bytes) const { ASSERT_EQ(::send(theirs, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
  // Everything waiting on their side, without blocking.
  std::string take() const {
    std::string out;
    char buf[8192];
    ssize_t n;
    while ((n = ::recv(theirs, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, size_t(n));
    return out;
  }
  void hang_up() {
    ::close(theirs);
    // Tells the destructor that the descriptor is gone. Closing the number twice could hit an
    // unrelated file that has since been given it.
    theirs = -1;
  }
};

}  // namespace

TEST(DiscordFrame, WritesLittleEndianHeaderAndCompactSortedPayload) {
  SocketPair p;
  json::Json payload = {{"v", 1}, {"client_id", "42"}, {"nested", {{"z", 1}, {"a", "é"}}}};
  ASSERT_TRUE(discord_write_frame(*p.ours, 1, payload));
  std::string text = R"({"client_id":"42","nested":{"a":"é","z":1},"v":1})";
  // Below 256 the length fits in its lowest byte, so the expected header can be written as one
  // char and three zeros.
  ASSERT_LT(text.size(), 256u);
  EXPECT_EQ(p.take(), std::string("\x01\0\0\0", 4) + char(text.size()) + std::string(3, '\0') + text);
}

TEST(DiscordFrame, ReadsFrameAtTheLimitWhole) {
  SocketPair p;
  // A JSON string that fills exactly the limit, quotes included.
  std::string payload = "\"" + std::string(kDiscordMaxPayload - 2, 'x') + "\"";
  std::thread writer([&] { p.put(test::peer_frame_bytes(3, payload)); });
  auto frame = discord_read_frame(*p.ours);
  // Joined before the ASSERT, because leaving the test with a joinable thread would terminate the
  // process.
  writer.join();
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->opcode, 3u);
  EXPECT_EQ(frame->payload.get<std::string>().size(), kDiscordMaxPayload - 2);
  EXPECT_TRUE(p.ours->in_sync());
}

TEST(DiscordFrame, RefusesFrameAboveTheLimitBeforeItsPayload) {
  SocketPair p;
  // Announces one byte too many but sends two, so a reader that waited for the payload would
  // report a timeout instead of the size.
  p.put(test::peer_frame_header(1, kDiscordMaxPayload + 1) + "{}");
  auto frame = discord_read_frame(*p.ours);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), kDiscordFrameTooLarge);
  EXPECT_FALSE(p.ours->in_sync());
  char rest[2];
  EXPECT_EQ(::recv(p.ours->fd(), rest, 2, MSG_DONTWAIT), 2) << "no payload byte may be taken";
}

TEST(DiscordFrame, ReadFailures) {
  struct Case {
    const char* name;
    std::string bytes;
    bool hang_up;
    bool stays_in_sync;
  };
  // Bad JSON leaves the stream usable because its bytes were all taken. The two silent cases
  // differ: with nothing sent the next read can start afresh, but a stall after 4 of 10 payload
  // bytes leaves the reader inside a frame.
  const Case cases[] = {
      {"empty payload is no JSON", test::peer_frame_header(1, 0), false, true},
      {"payload is no JSON", test::peer_frame_bytes(1, "{oops"), false, true},
      {"ends inside the header", std::string("\x01\0\0", 3), true, false},
      {"ends inside the payload", test::peer_frame_header(1, 10) + "{\"a\"", true, false},
      {"ends before any byte", "", true, false},
      {"nothing comes in time", "", false, true},
      {"payload stalls", test::peer_frame_header(1, 10) + "{\"a\"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair p(30ms);
    if (!c.bytes.empty()) p.put(c.bytes);
    // Bytes already sent stay readable after the close, so the reader meets the end of input at
    // the point each case names.
    if (c.hang_up) p.hang_up();
    auto frame = discord_read_frame(*p.ours);
    EXPECT_FALSE(frame);
    EXPECT_EQ(p.ours->in_sync(), c.stays_in_sync);
  }
}

TEST(DiscordFrame, EndOfInputAndTimeoutAreNamed) {
  SocketPair quiet(20ms);
  EXPECT_EQ(discord_read_frame(*quiet.ours).error(), kDiscordReadTimedOut);
  SocketPair gone;
  gone.hang_up();
  EXPECT_EQ(discord_read_frame(*gone.ours).error(), kDiscordUnexpectedEof);
}

TEST(DiscordFrame, WriteToClosedPeerFailsWithoutSignal) {
  SocketPair p;
  p.hang_up();
  // SIGPIPE would end the test process here.
  auto r = discord_write_frame(*p.ours, 1, json::Json::object());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("os error"), std::string::npos) << r.error();
}

TEST(DiscordFrame, WriteThatCannotDrainIsBounded) {
  SocketPair p(30ms);
  // A peer that never reads: the socket buffer fills and the write gives up.
  json::Json big = std::string(kDiscordMaxPayload, 'x');
  Status r;
  // Relies on a default Status being a success, or the loop would never start. The count stops the
  // test from running on if writes never fail.
  for (int i = 0; i < 1000 && r; ++i) r = discord_write_frame(*p.ours, 1, big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kDiscordWriteTimedOut);
}

TEST(DiscordFrame, UnserialisablePayloadIsAnError) {
  SocketPair p;
  EXPECT_FALSE(discord_write_frame(*p.ours, 1, json::Json(std::string("\xff\xfe"))));
  // The payload has to be turned into text before the header goes out, or the peer would be left
  // waiting for the rest of a frame.
  EXPECT_EQ(p.take(), "") << "nothing may be written";
}
