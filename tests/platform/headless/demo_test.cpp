// scripts/demo.sh --headless: the whole demo world on loopback, driven like the
// page drives it: sign in through the console, launch twice (the second run of
// the demo game crashes), and nothing of the demo is left running afterwards.
#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/headless_process.hpp"
#include "fakes/signin_fakes.hpp"
#include "test_support.hpp"

namespace bm::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

const fs::path kDemoScript = fs::path(BM_TEST_SOURCE_DIR) / ".." / "scripts" / "demo.sh";

// Command lines of the running processes that mention `needle`.
std::vector<std::string> processes_mentioning(const std::string& needle) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    // Only entries of digits alone are processes; /proc also holds names such as "meminfo".
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and this read. Its command line then comes out empty
    // and matches nothing.
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    // The kernel separates arguments with NUL bytes; spaces make the line readable in a failure
    // message.
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    if (cmdline.find(needle) != std::string::npos) found.push_back(pid + ": " + cmdline);
  }
  return found;
}

// The reply of `id`, read now or already among the lines seen.
std::optional<Json> reply_of(HeadlessProcess& host, int id) {
  // A wait for some other line may already have read this reply, so the lines seen are searched
  // before waiting for a new one.
  for (const auto& line : host.seen()) {
    if (line.contains("id") && line["id"] == id) return line;
  }
  return host.reply(id, 120s);
}

// Launches and waits for the game's end; answers the exit status and the game's lines.
std::pair<int, std::vector<std::string>> play(HeadlessProcess& host, int id, const Json& session) {
  // Marks where this launch begins, so the log of an earlier run is not counted as this one's.
  const size_t from = host.seen().size();
  host.send(id, "launch_game", {{"session", session}});
  auto exit = host.wait_for([](const Json& l) { return l.value("event", "") == "game-exit"; }, 180s);
  EXPECT_TRUE(exit) << "the game never ended";
  // The reply may come before or after the exit event; reply_of finds it either way.
  auto launched = reply_of(host, id);
  EXPECT_TRUE(launched && (*launched)["ok"] == true) << (launched ? launched->dump() : "no reply");
  std::vector<std::string> lines;
  for (size_t i = from; i < host.seen().size(); ++i) {
    const auto& l = host.seen()[i];
    if (l.value("event", "") == "game-log") lines.push_back(l["payload"].get<std::string>());
  }
  // Without an exit event the status is -1, which differs from both the 0 and the 255 the test
  // expects, so the caller's check fails too.
  return {exit ? (*exit)["payload"].get<int>() : -1, lines};
}

bool any_contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(Demo, SignsInLaunchesCrashesOnTheSecondRunAndLeavesNothingBehind) {
  // This folder serves as TMPDIR and holds the home, so its path is also the mark by which
  // leftover processes and files are found at the end.
  TempDir tmp;
  {
    // The host lives in an inner scope, so it is gone before the search for leftovers begins.
    HeadlessProcess host({"/bin/bash", kDemoScript.string(), "--headless", "--no-build"}, tmp.path() / "home",
                         {{"TMPDIR", tmp.path().string()},
                          {"BM_BUILD_DIR", fs::path(BM_HEADLESS_BINARY).parent_path().string()}});
    host.send(1, "login_brindlemoor");
    // The login reply is read only after the sign-in page has been followed: the address comes out
    // as a host line first, and the test plays the browser.
    auto open = host.wait_for([](const Json& l) { return l.value("host", "") == "open_uri"; }, 60s);
    ASSERT_TRUE(open) << "no sign-in page was opened";
    EXPECT_EQ(follow_signin((*open)["uri"].get<std::string>()).status, 200);
    auto login = reply_of(host, 1);
    ASSERT_TRUE(login);
    ASSERT_EQ((*login)["ok"], true) << login->dump();
    // The session from this login is handed to both launches, so the second run differs from the
    // first only in being second.
    const Json session = (*login)["value"];
    EXPECT_EQ(session["nickname"], "Steve_CT");
    EXPECT_TRUE(session["capeUrl"].is_string());

    host.send(5, "get_server_status");
    auto status = reply_of(host, 5);
    ASSERT_TRUE(status && (*status)["ok"] == true) << (status ? status->dump() : "no reply");
    EXPECT_EQ((*status)["value"]["online"], true);
    EXPECT_TRUE((*status)["value"]["latencyMs"].is_number()) << "the ping peer did not answer";
    EXPECT_EQ((*status)["value"]["history24h"].size(), 24u);

    auto [first, first_lines] = play(host, 2, session);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(any_contains(first_lines, "Setting user: Steve_CT"));

    auto [second, second_lines] = play(host, 3, session);
    EXPECT_EQ(second, 255);
    EXPECT_TRUE(any_contains(second_lines, "OutOfMemoryError"));
    // Asked after the crash, so the tail must hold the error that the second run's log has just
    // shown.
    host.send(4, "get_crash_tail");
    auto tail = reply_of(host, 4);
    ASSERT_TRUE(tail);
    EXPECT_NE((*tail)["value"].dump().find("OutOfMemoryError"), std::string::npos) << tail->dump();

    EXPECT_EQ(host.finish(60s), 0);
  }
  // Comparing with an empty list, rather than asking for emptiness, prints the command lines of
  // any processes still running.
  EXPECT_EQ(processes_mentioning(tmp.path().string()), std::vector<std::string>{});
  bool left = false;
  // All entries are folded into one flag, since the demo folder's full name is not known here,
  // only its beginning.
  for (const auto& entry : fs::directory_iterator(tmp.path())) left |= entry.path().filename().string().starts_with("brindlemoor-demo.");
  EXPECT_FALSE(left) << "the demo folder was not removed";
}

}  // namespace
}  // namespace bm::test
