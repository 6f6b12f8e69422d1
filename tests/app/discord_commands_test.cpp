// sync_discord_presence through the headless host, with the Discord client
// stood in for by a loopback peer in the host's runtime folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "app/dispatcher.hpp"
#include "fakes/discord_peer.hpp"
#include "fakes/fake_host.hpp"
#include "fixture.hpp"
#include "test_support.hpp"

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using bm::test::DiscordPeer;
using bm::test::PeerFrame;
using nlohmann::json;

namespace {

// The headless host as a child process, spoken to line by line.
class Headless {
 public:
  // Starts the child with its stdin and stdout on two pipes and keeps the opposite ends in to_ and
  // from_. A failed pipe or spawn throws, so a constructed object has a running child.
  Headless(const bm::test::TempDir& home, const std::filesystem::path& runtime, const std::string& endpoints_file) {
    int in[2], out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions below give it
    // plain copies as descriptors 0 and 1. If the child inherited the write end of its own input,
    // close_input() would never reach it as end of input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // This is the child's whole environment, so nothing from the developer's own session reaches
    // it. The runtime and temp variables name the same folder, the one in which the tests put the
    // peer's socket.
    std::vector<std::string> env = {
        "HOME=" + home.path().string(),           "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
        "TMPDIR=" + runtime.string(),             "TMP=" + runtime.string(),
        "TEMP=" + runtime.string(),
    };
    std::vector<std::string> args = {BM_HEADLESS_BINARY, "--endpoints", endpoints_file};
    // The pointers refer into the strings of args and env, so both vectors must be complete before
    // this point and outlive the spawn. Each array ends in a null pointer, as posix_spawn
    // requires.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, BM_HEADLESS_BINARY, &fa, nullptr, argv.data(), envp.data()) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  // Closes the input, then kills and reaps a child that is still running. After wait_exit() has
  // reaped it pid_ is -1, so no signal goes to a process number the system may have reused.
  ~Headless() {
    close_input();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(from_);
  }

  void send(const json& msg) {
    std::string line = msg.dump() + "\n";
    // A short write counts as a failure too. The assertion only leaves send(), so call() still
    // goes on to wait for a reply.
    ASSERT_EQ(::write(to_, line.data(), line.size()), ssize_t(line.size()));
  }
  // The next line the host writes, or null when none comes in time.
  json next(std::chrono::milliseconds limit = 10s) {
    // One deadline covers all reads of this call, so output arriving in small pieces can't stretch
    // the limit.
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // The buffer is searched before polling because one read may bring several lines; the rest
      // stays for the next call, and a partial line waits for its remainder.
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return json::parse(line);
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{from_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return nullptr;
      char buf[4096];
      ssize_t n = ::read(from_, buf, sizeof buf);
      // End of output or a read error gives null as well, so callers can't tell it from a timeout.
      if (n <= 0) return nullptr;
      buffer_.append(buf, size_t(n));
    }
  }
  // The answer to the call, past the host's own lines (the tray, the window).
  json call(int id, const json& args) {
    send({{"id", id}, {"cmd", "sync_discord_presence"}, {"args", args}});
    json line;
    // A null from next() is not an object and ends the loop, so a silent host can't hang the test.
    // The time limit applies to each line, not to the whole call.
    do line = next();
    while (line.is_object() && line.contains("host"));
    return line;
  }
  void close_input() {
    if (to_ >= 0) ::close(to_);
    // The destructor calls this again; -1 makes that second call do nothing.
    to_ = -1;
  }
  // The exit code once the host ended by itself, within `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // WNOHANG returns at once while the child runs, which lets the loop keep its own deadline.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A child ended by a signal gives -1, so it can't pass for a clean exit code of 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

struct Fixture {
  bm::test::TempDir home;
  bm::test::TempDir runtime;
  // Built from home, which therefore has to be declared before it.
  std::string endpoints = (home / "endpoints.json").string();
  Fixture() { bm::test::write_file(endpoints, R"({"webHost":"play.brindlemoor.test"})"); }
  std::filesystem::path socket() const { return runtime / "discord-ipc-0"; }
  // The temporary is constructed directly in the caller's variable. A copied Headless would close
  // the same descriptors twice.
  Headless start() const { return Headless(home, runtime.path(), endpoints); }
};

const json kNullReply1 = {{"id", 1}, {"ok", true}, {"value", nullptr}};

// Gives null both for an activity that is null and for one that is absent.
json activity_of(const PeerFrame& f) { return json::parse(f.payload)["args"].value("activity", json()); }

}  // namespace

TEST(SyncDiscordPresence, SetsAndClearsTheActivity) {
  Fixture f;
  DiscordPeer peer(f.socket());
  Headless host = f.start();
  EXPECT_EQ(host.call(1, {{"active", true}, {"nickname", "Nick"}, {"playersOnline", 12}, {"playersMax", 100}}),
            kNullReply1);
  auto frames = peer.frames();
  // The activity is the second frame on the connection; the one before it is not examined.
  ASSERT_EQ(frames.size(), 2u);
  json activity = activity_of(frames[1]);
  // Joins playersOnline 12, playersMax 100 and the nickname from the call above.
  EXPECT_EQ(activity["state"], "Онлайн 12/100 · Nick");
  EXPECT_EQ(activity["assets"]["large_image"], "https://play.brindlemoor.test/yggdrasil/textures/icon/clockthorne.png");
  // The host part comes from webHost in the endpoints file that the fixture wrote.
  EXPECT_EQ(activity["buttons"][0]["url"], "https://play.brindlemoor.test/map/");

  EXPECT_EQ(host.call(2, {{"active", false}, {"nickname", nullptr}}),
            json({{"id", 2}, {"ok", true}, {"value", nullptr}}));
  // Waiting for the first connection to close makes the frame count below final for it.
  ASSERT_TRUE(peer.wait_closed(1));
  frames = peer.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(activity_of(frames[2]).is_null());
  host.close_input();
  EXPECT_EQ(host.wait_exit(), 0);
  EXPECT_EQ(peer.frames().size(), 3u) << "nothing is held, so the exit sends nothing";
}

TEST(SyncDiscordPresence, EndOfInputClearsTheActivity) {
  Fixture f;
  DiscordPeer peer(f.socket());
  Headless host = f.start();
  // No nickname or player counts are sent, so the state line checked below is the general text.
  EXPECT_EQ(host.call(1, {{"active", true}}), kNullReply1);
  host.close_input();
  EXPECT_EQ(host.wait_exit(), 0);
  ASSERT_TRUE(peer.wait_closed(1));
  auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(activity_of(frames[1])["state"], "Minecraft 1.7.10 · Приватный сервер");
  EXPECT_TRUE(activity_of(frames[2]).is_null());
}

// No peer listens on the socket here, yet the call still succeeds with null and the host exits
// with 0.
TEST(SyncDiscordPresence, AnswersNullWithoutDiscord) {
  Fixture f;
  Headless host = f.start();
  EXPECT_EQ(host.call(1, {{"active", true}, {"nickname", "Nick"}}), kNullReply1);
  host.close_input();
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(SyncDiscordPresence, BadArgumentsAreRefusedBeforeAnyUpdate) {
  Fixture f;
  DiscordPeer peer(f.socket());
  Headless host = f.start();
  struct Case {
    json args;
    const char* key;
  };
  // Each entry pairs arguments with the key the error must name. 4294967296 is 2^32, one more than
  // a u32 holds.
  const Case cases[] = {
      {json::object(), "active"},
      {{{"active", "yes"}}, "active"},
      {{{"active", true}, {"nickname", 5}}, "nickname"},
      {{{"active", true}, {"playersOnline", -1}}, "playersOnline"},
      {{{"active", true}, {"playersOnline", 5.5}}, "playersOnline"},
      {{{"active", true}, {"playersMax", 4294967296LL}}, "playersMax"},
      // the first failing key in reading order is named
      {{{"active", 1}, {"playersOnline", -1}}, "active"},
      {{{"active", true}, {"playersOnline", "3"}, {"playersMax", -1}}, "playersOnline"},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json reply = host.call(++id, c.args);
    ASSERT_EQ(reply["ok"], false) << reply.dump();
    // rfind with position 0 matches only at the start, so this is a prefix test; the reason after
    // the colon is left open.
    EXPECT_EQ(reply["error"].get<std::string>().rfind(std::string("invalid args `") + c.key +
                                                          "` for command `sync_discord_presence`: ", 0),
              0u)
        << reply.dump();
  }
  host.close_input();
  EXPECT_EQ(host.wait_exit(), 0);
  // Not even a connection was opened, so the arguments are checked before Discord is contacted.
  EXPECT_EQ(peer.connections(), 0);
}

TEST(SyncDiscordPresence, PoisonedManagerStillAnswersNull) {
  bm::test::TempDir dir;
  bm::test::FakeHost host;
  bm::App app{host, bm::default_endpoints(), dir / "state.json",
              bm::PersistedState{bm::default_launcher_settings(bm::default_endpoints()), {}}};
  // Unlike a poisoned state lock, which commands report as an error, a poisoned Discord session
  // leaves the answer at a successful null.
  app.discord.session.poison();
  auto r = bm::test::call_command(app, "sync_discord_presence", json{{"active", true}, {"nickname", "Nick"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  // Lets background work finish before app, host and dir are destroyed.
  app.runtime.wait_idle(10s);
}
