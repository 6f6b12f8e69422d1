/*
 * Runs the search for Discord's socket, the handshake and the activity call against DiscordPeer, a
 * fake that listens on a Unix socket in a temporary folder. A connection test puts peers or plain
 * files under discord-ipc-N names, calls connect_discord_ipc, then looks at the frames and
 * connection counts the peers recorded. The things to be found must be in place before the connect
 * call, since one call makes one pass. A recorded connection starts with the handshake as frame 0,
 * and activity frames follow. The folder list, the nonce and the payload text are checked without
 * a socket.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <map>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <cstring>
#include <unistd.h>

#include "discord_presence/ipc_client.hpp"
#include "discord_presence/ipc_frame.hpp"
#include "fakes/discord_peer.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace std::chrono_literals;
using test::DiscordPeer;
using test::PeerFrame;
using test::PeerReply;

namespace {

// The long default leaves a slow machine time to answer; tests that expect a timeout pass a short
// wait, because they sit through all of it.
DiscordIpcOptions options_for(const test::TempDir& dir, std::chrono::milliseconds wait = 2s) {
  return DiscordIpcOptions{{dir.path()}, wait};
}

// The false keeps the peer's end open after the reply, so a close seen later was made by the
// client. The bytes are captured by value because the responder outlives this call.
test::PeerResponder handshake_reply(std::string bytes) {
  return [bytes](const PeerFrame& f) { return f.opcode == 0 ? PeerReply{bytes, false} : test::discord_like_reply(f); };
}

}  // namespace

TEST(DiscordSocketFolders, FromEnvironment) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::vector<std::string> folders;
  };
  // /tmp is searched last even with nothing set, and the runtime folder brings two subfolders with
  // it. In the last row TMP repeats TMPDIR and TEMP repeats the built-in /tmp, so four variables
  // leave two folders.
  const Case cases[] = {
      {{}, {"/tmp"}},
      {{{"XDG_RUNTIME_DIR", "/run/user/7"}, {"TMPDIR", "/var/tmp"}},
       {"/run/user/7", "/run/user/7/app/com.discordapp.Discord", "/run/user/7/snap.discord", "/var/tmp", "/tmp"}},
      // Empty values are unset; repeats are searched once.
      {{{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/a"}, {"TMP", "/a"}, {"TEMP", "/tmp"}}, {"/a", "/tmp"}},
  };
  for (const auto& c : cases) {
    // Behaves like getenv: nullptr for a missing name, but a pointer to an empty string for one
    // set to nothing. Both have to be skipped.
    auto folders = discord_socket_folders([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    std::vector<std::string> got(folders.begin(), folders.end());
    EXPECT_EQ(got, c.folders);
  }
}

TEST(DiscordNonce, NanosecondsSinceEpoch) {
  using namespace std::chrono;
  // 1,700,000,000 seconds and 123,456,789 nanoseconds, printed as one number. The conversion
  // compiles only where system_clock ticks in nanoseconds, as in libstdc++.
  EXPECT_EQ(discord_nonce(system_clock::time_point(nanoseconds(1'700'000'000'123'456'789))),
            "bm-mc-1700000000123456789");
  EXPECT_EQ(discord_nonce(system_clock::time_point()), "bm-mc-0");
  // A clock set before 1970 gives 0, not a minus sign or a wrapped huge number.
  EXPECT_EQ(discord_nonce(system_clock::time_point(-seconds(3600))), "bm-mc-0");
}

TEST(DiscordSetActivityPayload, MembersInKeyOrder) {
  auto t = std::chrono::system_clock::time_point(std::chrono::nanoseconds(5));
  // With no activity the member is left out altogether, not sent as null. Comparing the dumped
  // text also fixes the key order, which comparing objects would not.
  EXPECT_EQ(discord_set_activity_payload(std::nullopt, 77, t).dump(),
            R"({"args":{"pid":77},"cmd":"SET_ACTIVITY","nonce":"bm-mc-5"})");
  EXPECT_EQ(discord_set_activity_payload(json::Json{{"type", 0}}, 77, t).dump(),
            R"({"args":{"activity":{"type":0},"pid":77},"cmd":"SET_ACTIVITY","nonce":"bm-mc-5"})");
}

TEST(DiscordConnect, HandshakesWithTheApplicationId) {
  test::TempDir dir;
  DiscordPeer peer(dir / "discord-ipc-0");
  auto pipe = connect_discord_ipc(options_for(dir));
  ASSERT_TRUE(pipe) << pipe.error();
  auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].payload, std::string(R"({"client_id":")") + kDiscordApplicationId + R"(","v":1})");
  EXPECT_TRUE(std::regex_match(kDiscordApplicationId, std::regex("[0-9]{19}")));
  // Without close-on-exec, a program started later would inherit the pipe and hold the connection
  // open after this process closes it.
  EXPECT_EQ(fcntl(pipe->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST(DiscordConnect, HandshakeReplies) {
  struct Case {
    const char* name;
    std::string reply;
    const char* error;  // nullptr: accepted; "": any error
  };
  // The opcode decides, not the content: an error object under opcode 1 is accepted, while opcodes
  // 0 and 2 are refused. An empty payload fails even under opcode 1, because it is not JSON.
  const Case cases[] = {
      {"opcode 1 with an error object passes", test::peer_frame_bytes(1, R"({"code":4000,"message":"x"})"), nullptr},
      {"opcode 0", test::peer_frame_bytes(0, "{}"), kDiscordHandshakeRejected},
      {"opcode 2", test::peer_frame_bytes(2, R"({"code":4000})"), kDiscordHandshakeRejected},
      {"empty payload", test::peer_frame_header(1, 0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    DiscordPeer peer(dir / "discord-ipc-0", handshake_reply(c.reply));
    auto pipe = connect_discord_ipc(options_for(dir));
    // Has to be an ASSERT: the code below reads pipe.error(), which exists only on failure.
    ASSERT_EQ(pipe.has_value(), c.error == nullptr);
    if (c.error) {
      // Looks at the first character, so an empty string asks for a failure without fixing its
      // text.
      if (*c.error) {
        EXPECT_EQ(pipe.error(), c.error);
      }
      EXPECT_TRUE(peer.wait_closed(1)) << "a refused pipe is closed";
    }
  }
}

TEST(DiscordConnect, PeerThatNeverAnswersIsGivenUp) {
  test::TempDir dir;
  // An empty reply sends nothing and keeps the connection open, so only the client's own timeout
  // can end the wait.
  DiscordPeer peer(dir / "discord-ipc-0", [](const PeerFrame&) { return PeerReply{}; });
  auto pipe = connect_discord_ipc(options_for(dir, 30ms));
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), kDiscordReadTimedOut);
  EXPECT_TRUE(peer.wait_closed(1));
}

TEST(DiscordConnect, NoDiscordRunning) {
  test::TempDir dir;
  // A plain file under a pipe's name counts as no pipe. Reading it back at the end shows that the
  // search did not remove or overwrite it.
  test::write_file(dir / "discord-ipc-0", "not a socket");
  auto pipe = connect_discord_ipc(options_for(dir));
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), kDiscordPipeNotFound);
  EXPECT_EQ(test::read_file(dir / "discord-ipc-0"), "not a socket");
}

TEST(DiscordConnect, FirstPipeThatOpensIsUsed) {
  test::TempDir dir;
  // Left behind by a crashed client: the socket file exists, nobody listens.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{AF_UNIX, {}};
  std::strcpy(addr.sun_path, (dir / "discord-ipc-0").c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  // With this file the search meets three kinds of dead end before pipe 3: a socket nobody listens
  // on, a file that is no socket, and no file at all for pipe 2.
  test::write_file(dir / "discord-ipc-1", "");
  DiscordPeer three(dir / "discord-ipc-3");
  DiscordPeer seven(dir / "discord-ipc-7");
  ASSERT_TRUE(connect_discord_ipc(options_for(dir)));
  EXPECT_EQ(three.connections(), 1);
  EXPECT_EQ(seven.connections(), 0);
}

// All folders are tried for one number before the next number, so pipe 0 in the second folder
// beats pipe 1 in the first.
TEST(DiscordConnect, PipeNumberComesBeforeFolder) {
  test::TempDir first, second;
  DiscordPeer later(first / "discord-ipc-1");
  DiscordPeer earlier(second / "discord-ipc-0");
  ASSERT_TRUE(connect_discord_ipc(DiscordIpcOptions{{first.path(), second.path()}, 2s}));
  EXPECT_EQ(earlier.connections(), 1);
  EXPECT_EQ(later.connections(), 0);
}

TEST(DiscordConnect, RefusedHandshakeEndsTheSearch) {
  test::TempDir dir;
  // A pipe that cannot be opened sends the search on to the next, but one that opens and then
  // refuses the handshake ends it, even with a willing peer at pipe 1.
  DiscordPeer refusing(dir / "discord-ipc-0", handshake_reply(test::peer_frame_bytes(2, "{}")));
  DiscordPeer accepting(dir / "discord-ipc-1");
  EXPECT_FALSE(connect_discord_ipc(options_for(dir)));
  EXPECT_FALSE(connect_discord_ipc(options_for(dir)));
  EXPECT_EQ(refusing.connections(), 2) << "each attempt starts at pipe 0";
  EXPECT_EQ(accepting.connections(), 0);
}

TEST(DiscordConnect, SocketOfAnotherUserIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a socket away";
  test::TempDir dir;
  DiscordPeer foreign(dir / "discord-ipc-0");
  // Root can connect to this socket whoever owns it, so zero connections below can only come from
  // a check of the owner, not from file permissions.
  ASSERT_EQ(::lchown(foreign.path().c_str(), 65534, 65534), 0);
  DiscordPeer own(dir / "discord-ipc-1");
  ASSERT_TRUE(connect_discord_ipc(options_for(dir)));
  EXPECT_EQ(foreign.connections(), 0);
  EXPECT_EQ(own.connections(), 1);
}

TEST(DiscordSetActivity, WritesOneFrameAndDropsTheReply) {
  struct Case {
    const char* name;
    test::PeerResponder responder;
  };
  // Answers the handshake normally and changes only the replies to later frames, so each case gets
  // a working pipe first.
  auto reply_with = [](std::string bytes, bool close) {
    return [bytes, close](const PeerFrame& f) { return f.opcode == 0 ? test::discord_like_reply(f) : PeerReply{bytes, close}; };
  };
  // The call succeeds once its frame is written. A reply that is empty, too large, cut off or
  // missing must not turn that into a failure.
  const Case cases[] = {
      {"echo", test::discord_like_reply},
      {"empty reply", reply_with(test::peer_frame_header(1, 0), false)},
      {"oversized reply", reply_with(test::peer_frame_header(1, kDiscordMaxPayload + 1), false)},
      {"peer hangs up", reply_with("", true)},
      {"no reply in time", reply_with("", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    DiscordPeer peer(dir / "discord-ipc-0", c.responder);
    // The handshake shares this wait: a loaded machine can take longer than a few
    // dozen milliseconds to answer it, so "no reply in time" costs the whole wait.
    auto pipe = connect_discord_ipc(options_for(dir));
    ASSERT_TRUE(pipe) << pipe.error();
    EXPECT_TRUE(discord_set_activity(*pipe, std::nullopt));
    auto frames = peer.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].opcode, 1u);
    auto body = json::Json::parse(frames[1].payload);
    // Comparing the whole object shows that a clear carries the process id and no activity member.
    EXPECT_EQ(body["args"], json::Json({{"pid", ::getpid()}}));
  }
}

TEST(DiscordSetActivity, FailedWriteIsReturned) {
  test::TempDir dir;
  // The optional lets the test destroy the peer while the client still holds its pipe, so the next
  // write goes to a closed socket.
  std::optional<DiscordPeer> peer;
  peer.emplace(dir / "discord-ipc-0");
  auto pipe = connect_discord_ipc(options_for(dir));
  ASSERT_TRUE(pipe);
  peer.reset();
  EXPECT_FALSE(discord_set_activity(*pipe, std::nullopt));
}
