// The real brindlemoor-launcher under a virtual X server: it runs its test-only
// probe, prints one JSON report and ends by itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct LauncherRun {
  int code = -1;
  std::string out, err;
};

// Runs the binary with HOME and the XDG folders inside `dir`.
LauncherRun run_launcher(const bm::test::TempDir& dir, const std::string& wrapper, const std::string& extra_env) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  std::string d = dir.path().string();
  std::string cmd = "cd '" + d + "' && env HOME='" + d + "/home' XDG_CONFIG_HOME='" + d + "/home/.config' XDG_DATA_HOME='" +
                    d + "/home/.local/share' XDG_CACHE_HOME='" + d + "/home/.cache' XDG_RUNTIME_DIR='" + d +
                    "/runtime' " + extra_env + " timeout 90 " + wrapper + " '" BM_LAUNCHER_BINARY "' 2>'" + d +
                    "/stderr.txt'";
  LauncherRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = bm::test::read_file(dir / "stderr.txt");
  return r;
}

const std::string kDesktop = std::string(BM_XVFB_RUN) + " -a -s '-screen 0 1280x1024x24' " + BM_DBUS_RUN_SESSION + " --";

}  // namespace

// `--version` needs no display: the self-update starts a downloaded build so.
TEST(DesktopSmoke, VersionFlagWithoutADisplay) {
  auto r = bm::test::run_command("env -u DISPLAY -u WAYLAND_DISPLAY '" BM_LAUNCHER_BINARY "' --version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1.0.16\n");
}

TEST(DesktopSmoke, PageBridgeWindowAndPolicy) {
  bm::test::TempDir dir;
  LauncherRun r = run_launcher(dir, kDesktop, "BM_DESKTOP_SELFTEST=1");
  ASSERT_EQ(r.code, 0) << r.out << "\n" << r.err;
  json report = json::parse(r.out.substr(r.out.find("{\"index\"")), nullptr, false);
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_TRUE(report["ok"].get<bool>()) << report.dump(2);

  // The page came from the embedded table with the policy header.
  const json& index = report["index"];
  EXPECT_EQ(index["status"], 200);
  EXPECT_EQ(index["contentType"], "text/html; charset=utf-8");
  std::string policy = index["policy"];
  std::smatch nonce;
  ASSERT_TRUE(std::regex_search(policy, nonce, std::regex("style-src 'self' 'unsafe-inline' 'nonce-([0-9]+)'")));
  EXPECT_NE(policy.find("; script-src 'self' 'sha256-"), std::string::npos);
  for (const auto& s : report["served"]) {
    EXPECT_EQ(s["status"], 200) << s.dump();
    if (s["path"] != "/index.html") {
      EXPECT_TRUE(s["policy"].is_null());
    }
  }

  const json& page = report["page"];
  EXPECT_EQ(page["href"], "app://localhost/index.html");
  EXPECT_EQ(page["title"], "Brindlemoor Launcher");
  EXPECT_EQ(page["styleNonce"], nonce[1].str());  // the page's style element holds the header's nonce
  EXPECT_FALSE(page["inlineRan"].get<bool>());    // the policy is in force: no inline script
  EXPECT_FALSE(page["violations"].empty());
  EXPECT_FALSE(page["popupOpened"].get<bool>());
  EXPECT_TRUE(report["stillOnAppOrigin"].get<bool>());  // a navigation away was refused

  // Commands make the round trip, answers and errors alike.
  ASSERT_EQ(page["replies"].size(), 3u);
  for (const auto& reply : page["replies"]) {
    if (reply["id"] == 900001) {
      EXPECT_TRUE(reply["ok"].get<bool>());
      EXPECT_EQ(reply["value"]["appVersion"], "1.0.16");
    } else if (reply["id"] == 900003) {
      // No notification service on this bus: the command still answers null.
      EXPECT_TRUE(reply["ok"].get<bool>());
      EXPECT_TRUE(reply["value"].is_null());
    } else {
      EXPECT_EQ(reply["id"], 900002);
      EXPECT_FALSE(reply["ok"].get<bool>());
      EXPECT_EQ(reply["error"], "Command no_such_command not found");
    }
  }
  // The event from a worker thread and the tray's "Играть" both reach the page.
  ASSERT_EQ(page["events"].size(), 2u);
  std::set<std::string> events;
  for (const auto& e : page["events"]) {
    events.insert(e["event"].get<std::string>());
    if (e["event"] == "selftest-event") {
      EXPECT_EQ(e["payload"]["n"], 1);
    } else {
      EXPECT_TRUE(e["payload"].is_null());
    }
  }
  EXPECT_EQ(events, (std::set<std::string>{"selftest-event", "tray-launch"}));
  // The page's clipboard channel: the window's own clipboard took the text
  // although no click came before it.
  EXPECT_EQ(page["clipboard"], true);
  EXPECT_EQ(report["clipboardText"], "https://brindlemoor.example/s/1.webp");
  EXPECT_EQ(report["trayItems"], 4);  // the binary ended through the tray's "Выйти" (exit code 0 above)
  EXPECT_EQ(report["windowSize"], json::array({440, 740}));

  // The page's own start-up went through the bridge, and the window is shown.
  std::vector<std::string> calls = report["pageCalls"];
  EXPECT_NE(std::find(calls.begin(), calls.end(), "get_launcher_state"), calls.end());
  EXPECT_TRUE(report["windowShown"].get<bool>());
  EXPECT_FALSE(fs::exists(dir / "home/.config/zineskfgtqn-bsmyeskqx/state.json"));  // start-up writes nothing
}

TEST(DesktopSmoke, NoDisplayFailsStartUpWith101) {
  bm::test::TempDir dir;
  LauncherRun r = run_launcher(dir, "env -u DISPLAY -u WAYLAND_DISPLAY", "");
  EXPECT_EQ(r.code, 101);
  EXPECT_NE(r.err.find("error while building Brindlemoor Minecraft Launcher: "), std::string::npos) << r.err;
}
