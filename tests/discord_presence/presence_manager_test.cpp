/*
 * Follows the presence manager through whole updates against a fake Discord. An update takes the
 * session lock, notes the start time if there is none, opens a pipe if none is held and sends the
 * complete activity; an inactive one sends a clear and forgets both. The pipe and the start time
 * are the state carried between calls, and the start time outlives a lost pipe. Whether Discord is
 * running depends on whether a DiscordPeer exists when the update is made, so the order of lines
 * in each test matters. A lost pipe is noticed at the next update, not when it breaks.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>

#include "discord_presence/ipc_frame.hpp"
#include "discord_presence/presence_activity.hpp"
#include "discord_presence/presence_manager.hpp"
#include "fakes/discord_peer.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace std::chrono_literals;
using test::DiscordPeer;
using test::PeerFrame;
using test::PeerReply;

namespace {

constexpr const char* kWeb = "https://brindlemoor.example";

// Expected text for the fixture's defaults: Nick, 12 of 100 players and a clock at 1000 seconds.
// Changing any of them in Fixture means changing this too.
const std::string kActivityText =
    R"({"assets":{"large_image":"https://brindlemoor.example/yggdrasil/textures/icon/clockthorne.png",)"
    R"("large_text":"Brindlemoor Clockthorne #1"},)"
    R"("buttons":[{"label":"Карта мира","url":"https://brindlemoor.example/map/"},)"
    R"({"label":"Портал сервера","url":"https://brindlemoor.example"}],)"
    R"("details":"Играет на Brindlemoor Clockthorne #1","state":"Онлайн 12/100 · Nick",)"
    R"("timestamps":{"start":1000},"type":0})";

// A manager with the Discord sockets looked for in a temporary runtime folder
// and a clock the test sets.
struct Fixture {
  // Declared before the manager so that it is destroyed after it: the pipe is closed before the
  // folder goes.
  test::TempDir runtime;
  DiscordPresenceManager manager;
  // Atomic because updates on other threads read the clock through env.now.
  std::atomic<int64_t> now_s{1000};
  PresenceEnvironment env;

  Fixture() {
    env.web_address = kWeb;
    // Short, since an update to a peer that does not answer waits this long for the reply.
    env.ipc = DiscordIpcOptions{{runtime.path()}, 100ms};
    // Captures this, so a Fixture must stay where it was built; the atomic member already rules
    // out copies and moves.
    env.now = [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now_s.load())); };
  }
  std::filesystem::path socket(int n = 0) const { return runtime / ("discord-ipc-" + std::to_string(n)); }
  void active(std::optional<std::string> nick = "Nick") { update_presence(manager, env, {true, nick, 12, 100}); }
  void inactive() { update_presence(manager, env, {false, std::nullopt, std::nullopt, std::nullopt}); }
  bool connected() { return (*manager.session.lock())->connection.has_value(); }
  std::optional<uint64_t> started_at() { return (*manager.session.lock())->started_at; }
};

bool is_set_activity(const PeerFrame& f) { return f.opcode == 1 && f.payload.find(R"("cmd":"SET_ACTIVITY")") != std::string::npos; }

// Gives null when there is no activity, which is how the tests recognise a clear.
json::Json activity_of(const PeerFrame& f) {
  auto args = json::Json::parse(f.payload)["args"];
  return args.contains("activity") ? args["activity"] : json::Json();
}

}  // namespace

TEST(PresenceStateLine, FirstRuleThatApplies) {
  using N = std::optional<std::string>;
  using C = std::optional<uint32_t>;
  struct Case {
    N nick;
    C online, max;
    const char* line;
  };
  // The player count needs both numbers and a limit above zero. Failing that a non-empty nick is
  // shown, and failing that the fixed line: with 12 online and a limit of 0, N gives the nick line
  // and an empty nick the fixed one. A nick of two spaces is not trimmed and counts as a nick, and
  // 0 players online is still a count.
  const Case cases[] = {
      {"N", 12, 100, "Онлайн 12/100 · N"},
      {std::nullopt, 12, 100, "Онлайн 12/100"},
      {"", 12, 100, "Онлайн 12/100"},
      {"N", 120, 100, "Онлайн 120/100 · N"},  // the count is not compared with the limit
      {"N", 12, 0, "Игрок: N"},
      {"  ", std::nullopt, std::nullopt, "Игрок:   "},
      {"N", std::nullopt, 100, "Игрок: N"},
      {std::nullopt, 12, std::nullopt, "Minecraft 1.7.10 · Приватный сервер"},
      {"", 12, 0, "Minecraft 1.7.10 · Приватный сервер"},
      {std::nullopt, 0, 4294967295u, "Онлайн 0/4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(presence_state_line(c.nick, c.online, c.max), c.line);
}

TEST(PresenceActivity, ExactObject) {
  EXPECT_EQ(presence_activity(kWeb, "Онлайн 12/100 · Nick", 1000).dump(), kActivityText);
}

TEST(PresenceManager, FirstActiveUpdateConnectsAndSendsTheActivity) {
  Fixture f;
  DiscordPeer peer(f.socket());
  f.active();
  EXPECT_TRUE(f.connected());
  auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 2u);
  std::smatch m;
  // The nonce is not known beforehand, so its digits are captured and put back into the expected
  // text, and all the rest is compared exactly.
  ASSERT_TRUE(std::regex_match(frames[1].payload, m, std::regex(R"re(.*"nonce":"bm-mc-([1-9][0-9]*)"\}$)re")));
  EXPECT_EQ(frames[1].payload, R"({"args":{"activity":)" + kActivityText + R"(,"pid":)" + std::to_string(::getpid()) +
                                   R"(},"cmd":"SET_ACTIVITY","nonce":"bm-mc-)" + m[1].str() + R"("})");

  // Later updates reuse the pipe and send the whole activity again.
  f.active();
  ASSERT_TRUE(peer.wait_frames(3));
  EXPECT_EQ(peer.connections(), 1);
  EXPECT_EQ(activity_of(peer.frames()[2]).dump(), kActivityText);
}

TEST(PresenceManager, InactiveUpdateWithoutPipeWritesNothing) {
  Fixture f;
  DiscordPeer peer(f.socket());
  // With no pipe there is nothing to clear, so the update does not even connect to the peer that
  // is waiting.
  f.inactive();
  EXPECT_EQ(peer.connections(), 0);
  EXPECT_FALSE(f.started_at());
}

TEST(PresenceManager, StartTimeCountsFromFirstActiveUpdateEvenWithoutDiscord) {
  Fixture f;
  // No peer exists yet, so connecting fails, but the start time is noted all the same.
  f.active();
  EXPECT_EQ(f.started_at(), 1000u);
  EXPECT_FALSE(f.connected());

  f.now_s = 2000;
  DiscordPeer peer(f.socket());
  f.active();
  ASSERT_TRUE(f.connected());
  // The activity is first sent at 2000 but still counts from 1000, when play began.
  EXPECT_EQ(activity_of(peer.frames().back())["timestamps"]["start"], 1000);
}

TEST(PresenceManager, ClearThenActiveAgainStartsNewTime) {
  Fixture f;
  DiscordPeer peer(f.socket());
  f.active();
  f.inactive();
  EXPECT_FALSE(f.connected());
  EXPECT_FALSE(f.started_at());
  // Waiting for the close makes sure the peer has read everything, so the clear is among the
  // recorded frames: handshake, activity, clear.
  ASSERT_TRUE(peer.wait_closed(1));
  auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(is_set_activity(frames[2]));
  EXPECT_TRUE(activity_of(frames[2]).is_null()) << "a clear carries no activity";

  f.now_s = 3000;
  f.active();
  EXPECT_EQ(peer.connections(), 2);
  // The clear dropped the old start time, so the second session counts from 3000 and not from
  // 1000.
  EXPECT_EQ(activity_of(peer.frames().back())["timestamps"]["start"], 3000);
}

TEST(PresenceManager, BrokenPipeIsReplacedWithinTheSameUpdate) {
  Fixture f;
  // The client quits after answering the first activity on each connection.
  DiscordPeer peer(f.socket(), [](const PeerFrame& fr) {
    PeerReply r = test::discord_like_reply(fr);
    // The index counts frames within one connection and 0 is the handshake, so this closes after
    // the first activity.
    r.close = fr.index == 1;
    return r;
  });
  f.active();
  // Without this wait the next write could still reach the old socket and succeed, and nothing
  // would be replaced.
  ASSERT_TRUE(peer.wait_closed(1));
  // The manager still holds the dead pipe here, because nothing has been written to it since the
  // peer left.
  EXPECT_TRUE(f.connected());
  f.active("Other");
  // One call failed on the old pipe, connected again and sent the new activity, so no update was
  // lost.
  EXPECT_EQ(peer.connections(), 2);
  EXPECT_TRUE(f.connected());
  EXPECT_EQ(activity_of(peer.frames().back())["state"], "Онлайн 12/100 · Other");
}

TEST(PresenceManager, FailedReconnectLeavesNoPipeUntilALaterSuccess) {
  Fixture f;
  std::optional<DiscordPeer> peer;
  peer.emplace(f.socket());
  f.active();
  ASSERT_TRUE(f.connected());
  peer.reset();  // Discord quits
  // The write fails and the reconnect finds nobody. The dead pipe must be let go, while the start
  // time stays.
  f.active();
  EXPECT_FALSE(f.connected());
  EXPECT_EQ(f.started_at(), 1000u);

  peer.emplace(f.socket());
  f.active();
  EXPECT_TRUE(f.connected());
  // This is a new peer with its own count, so 1 means a single fresh connection.
  EXPECT_EQ(peer->connections(), 1);
}

TEST(PresenceManager, NewPipeWhoseFirstSendFailsIsNotKept) {
  Fixture f;
  // Answers the handshake and hangs up at once, so the activity can't be written.
  DiscordPeer peer(f.socket(), [](const PeerFrame& fr) {
    PeerReply r = test::discord_like_reply(fr);
    r.close = true;
    return r;
  });
  f.active();
  EXPECT_FALSE(f.connected());
  EXPECT_EQ(f.started_at(), 1000u);
  f.active();
  // One connection for each update: when the first send on a new pipe fails, the update gives up
  // instead of trying again in a loop.
  EXPECT_EQ(peer.connections(), 2);
}

TEST(PresenceManager, UnansweredActivityKeepsThePipe) {
  Fixture f;
  // Silence after an activity is no fault: no byte of a reply was taken, so the pipe is still at a
  // frame boundary and can be used again.
  DiscordPeer peer(f.socket(), [](const PeerFrame& fr) { return fr.opcode == 0 ? test::discord_like_reply(fr) : PeerReply{}; });
  f.active();
  EXPECT_TRUE(f.connected());
  f.active();
  EXPECT_EQ(peer.connections(), 1);
}

TEST(PresenceManager, CutReplyMakesTheNextUpdateReconnect) {
  Fixture f;
  // The first reply announces more bytes than it sends: the stream can't be read right again.
  DiscordPeer peer(f.socket(), [](const PeerFrame& fr) {
    // Announces 100 bytes and sends one, which leaves the reader inside a frame. The activity
    // itself was written, so the pipe is dropped by the next update and not by this one.
    if (fr.connection == 0 && fr.index == 1) return PeerReply{test::peer_frame_header(1, 100) + "{", false};
    return test::discord_like_reply(fr);
  });
  f.active();
  EXPECT_TRUE(f.connected());
  f.active();
  EXPECT_EQ(peer.connections(), 2);
  ASSERT_TRUE(peer.wait_closed(1));
  EXPECT_TRUE(f.connected());
}

TEST(PresenceManager, ExitClearsOnAHeldPipeOnly) {
  {
    Fixture f;
    DiscordPeer peer(f.socket());
    f.active();
    // Gets the manager but no environment, so it has no folders to search and can use only a pipe
    // already held.
    clear_presence_on_exit(f.manager);
    ASSERT_TRUE(peer.wait_closed(1));
    auto frames = peer.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(is_set_activity(frames[2]));
    EXPECT_TRUE(activity_of(frames[2]).is_null());
    EXPECT_FALSE(f.connected());
  }
  {
    Fixture f;
    DiscordPeer peer(f.socket());
    clear_presence_on_exit(f.manager);
    EXPECT_EQ(peer.connections(), 0);
  }
}

TEST(PresenceManager, PoisonedLockMakesUpdatesDoNothing) {
  Fixture f;
  DiscordPeer peer(f.socket());
  f.manager.session.poison();
  f.active();
  clear_presence_on_exit(f.manager);
  EXPECT_EQ(peer.connections(), 0);
}

TEST(PresenceManager, DroppedManagerClosesItsPipeSilently) {
  Fixture f;
  DiscordPeer peer(f.socket());
  {
    DiscordPresenceManager other;
    // Uses the fixture's folder and clock but a session of its own, which ends with the inner
    // scope.
    update_presence(other, f.env, {true, "Nick", std::nullopt, std::nullopt});
  }
  ASSERT_TRUE(peer.wait_closed(1));
  // The two frames are the handshake and the activity. Dropping the manager closes the pipe
  // without a clear; sending one is left to clear_presence_on_exit.
  EXPECT_EQ(peer.frames().size(), 2u) << "nothing is sent when the manager goes";
}

TEST(PresenceManager, ConcurrentUpdatesRunOneAfterAnother) {
  Fixture f;
  DiscordPeer peer(f.socket());
  std::thread a([&] { f.active("A"); });
  std::thread b([&] { f.active("B"); });
  a.join();
  b.join();
  auto frames = peer.frames();
  // One handshake and two activities. Without the lock both threads could find no pipe and
  // connect, which would give two handshakes.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(peer.connections(), 1) << "the second update uses the pipe the first one opened";
  // A set, because either thread may go first.
  std::set<std::string> states;
  // Starts at 1 to skip the handshake, which has no activity to read.
  for (size_t i = 1; i < frames.size(); ++i) states.insert(activity_of(frames[i])["state"].get<std::string>());
  EXPECT_EQ(states, (std::set<std::string>{"Онлайн 12/100 · A", "Онлайн 12/100 · B"}));
}
