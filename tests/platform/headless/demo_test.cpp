// scripts/demo.sh --headless: the whole demo world on loopback, driven like the
// page drives it: sign in (the demo follows the sign-in address itself), launch
// twice (the second run of the demo game crashes), the visual packs, the game's
// log and the times the world gives, and nothing of the demo is left running
// afterwards.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fakes/headless_process.hpp"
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

// The demo in a fresh temporary folder; `env` is added to the demo's own.
struct DemoRun {
  TempDir tmp;
  HeadlessProcess host;
  explicit DemoRun(std::map<std::string, std::string> env = {})
      : host({"/bin/bash", kDemoScript.string(), "--headless", "--no-build"}, tmp.path() / "home", with_demo(env)) {}
  std::map<std::string, std::string> with_demo(std::map<std::string, std::string> env) const {
    env.emplace("TMPDIR", tmp.path().string());
    env.emplace("BM_BUILD_DIR", fs::path(BM_HEADLESS_BINARY).parent_path().string());
    env.emplace("DISPLAY", "");
    env.emplace("WAYLAND_DISPLAY", "");
    return env;
  }
  fs::path game_dir() const {
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
      if (entry.path().filename().string().starts_with("brindlemoor-demo.")) return entry.path() / "home" / "game";
    }
    return {};
  }
  // The session of a typed login_brindlemoor: the demo signs in by itself, at once.
  Json sign_in() {
    host.send(1, "login_brindlemoor");
    auto login = host.reply(1, 30s);
    EXPECT_TRUE(login) << "the sign-in did not end by itself";
    if (!login) return Json();
    EXPECT_EQ((*login)["ok"], true) << login->dump();
    return (*login)["value"];
  }
  // Ends the demo and checks that nothing of it is left.
  void finish() {
    EXPECT_EQ(host.finish(60s), 0);
    EXPECT_EQ(processes_mentioning(tmp.path().string()), std::vector<std::string>{});
    bool left = false;
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
      left |= entry.path().filename().string().starts_with("brindlemoor-demo.");
    }
    EXPECT_FALSE(left) << "the demo folder was not removed";
  }
};

int64_t age_ms(int64_t unix_ms) { return now_unix_ms() - unix_ms; }
int64_t age_ms(const std::string& utc) {
  std::tm parts{};
  if (!strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts)) return -1;
  return now_unix_ms() - int64_t{timegm(&parts)} * 1000;
}
constexpr int64_t kDayMs = 24 * 3600 * 1000;

TEST(Demo, SignsInLaunchesCrashesOnTheSecondRunAndLeavesNothingBehind) {
  DemoRun demo;
  auto& host = demo.host;
  const Json session = demo.sign_in();
  ASSERT_TRUE(session.is_object());
  EXPECT_EQ(session["nickname"], "Steve_CT");
  EXPECT_TRUE(session["capeUrl"].is_string());
  // Milliseconds, as the page reads them: the player was here yesterday.
  EXPECT_GT(age_ms(session["lastSeenAt"].get<int64_t>()), 0);
  EXPECT_LT(age_ms(session["lastSeenAt"].get<int64_t>()), 2 * kDayMs);

  host.send(5, "get_server_status");
  auto status = reply_of(host, 5);
  ASSERT_TRUE(status && (*status)["ok"] == true) << (status ? status->dump() : "no reply");
  EXPECT_EQ((*status)["value"]["online"], true);
  EXPECT_TRUE((*status)["value"]["latencyMs"].is_number()) << "the ping peer did not answer";
  EXPECT_EQ((*status)["value"]["history24h"].size(), 24u);

  host.send(6, "get_cloud_backup_meta");
  auto meta = reply_of(host, 6);
  ASSERT_TRUE(meta && (*meta)["ok"] == true) << (meta ? meta->dump() : "no reply");
  const int64_t backup_age = age_ms((*meta)["value"]["updatedAt"].get<std::string>());
  EXPECT_TRUE(backup_age > 0 && backup_age < kDayMs) << meta->dump();

  host.send(7, "get_gallery");
  auto gallery = reply_of(host, 7);
  ASSERT_TRUE(gallery && (*gallery)["ok"] == true) << (gallery ? gallery->dump() : "no reply");
  ASSERT_FALSE((*gallery)["value"]["items"].empty()) << gallery->dump();
  const int64_t picture_age = age_ms((*gallery)["value"]["items"][0]["createdAt"].get<int64_t>());
  EXPECT_TRUE(picture_age >= 0 && picture_age < 600'000) << gallery->dump();

  // The three visual packs come as ZIP archives.
  int id = 10;
  for (const auto& [kind, pack] : {std::pair{"resourcepack", "faithful-32x"}, {"shaderpack", "sildurs-enhanced"},
                                   {"shaderpack", "sildurs-vibrant-lite"}}) {
    host.send(++id, "apply_visual_pack", {{"kind", kind}, {"packId", pack}});
    auto applied = reply_of(host, id);
    ASSERT_TRUE(applied) << pack;
    EXPECT_EQ((*applied)["ok"], true) << applied->dump();
  }
  host.send(++id, "get_visual_packs_state");
  auto packs = reply_of(host, id);
  ASSERT_TRUE(packs && (*packs)["ok"] == true);
  ASSERT_EQ((*packs)["value"]["installedFiles"].size(), 3u) << packs->dump();
  for (const auto& file : (*packs)["value"]["installedFiles"]) {
    EXPECT_EQ(read_file(demo.game_dir() / file.get<std::string>()).substr(0, 4), std::string("PK\3\4")) << file;
  }

  auto [first, first_lines] = play(host, 2, session);
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(any_contains(first_lines, "Setting user: Steve_CT"));
  // "Открыть лог" finds the game's log.
  EXPECT_NE(read_file(demo.game_dir() / "logs" / "latest.log").find("Setting user: Steve_CT"), std::string::npos);
  host.send(8, "open_latest_log");
  auto log = reply_of(host, 8);
  ASSERT_TRUE(log);
  EXPECT_EQ((*log)["ok"], true) << log->dump();

  auto [second, second_lines] = play(host, 3, session);
  EXPECT_EQ(second, 255);
  EXPECT_TRUE(any_contains(second_lines, "OutOfMemoryError"));
  host.send(4, "get_crash_tail");
  auto tail = reply_of(host, 4);
  ASSERT_TRUE(tail);
  EXPECT_NE((*tail)["value"].dump().find("OutOfMemoryError"), std::string::npos) << tail->dump();

  demo.finish();
}

// With a display the address goes to a real browser; one that ends at once
// with an error (Debian's chromium run as root) is not waited for: the demo
// follows the address itself.
TEST(Demo, FollowsTheSignInItselfWhenTheBrowserEndsAtOnce) {
  TempDir bin;
  const fs::path tried = bin / "browser-tried";
  write_file(bin / "x-www-browser",
             "#!/bin/sh\necho \"$1\" > '" + tried.string() +
                 "'\necho 'Running as root without --no-sandbox is not supported.' >&2\nexit 1\n");
  fs::permissions(bin / "x-www-browser", fs::perms::owner_all);
  DemoRun demo({{"DISPLAY", ":97"}, {"PATH", bin.path().string() + ":" + std::getenv("PATH")}});
  const Json session = demo.sign_in();
  EXPECT_EQ(session.value("nickname", ""), "Steve_CT");
  EXPECT_NE(read_file(tried).find("http://127.0.0.1:"), std::string::npos) << "the browser was not tried first";
  demo.finish();
}

}  // namespace
}  // namespace bm::test
