// The self-update through the headless host as its own process: a per-user
// install made by scripts/install.sh, a loopback release feed and packages
// signed by a test publisher whose key the endpoints file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "fakes/file_server.hpp"
#include "fakes/headless_process.hpp"
#include "fakes/release_signer.hpp"
#include "test_support.hpp"

namespace bm::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The start of a package that passes the launcher's start test as 1.0.17.
const std::string kAnswersItsVersion = "#!/bin/sh\n[ \"$*\" = --version ] && { echo 1.0.17; exit 0; }\n";

// The address and signature are parameters, so a test can pair a signature made for one package
// with different bytes served at that address.
std::string feed(const std::string& version, const std::string& url, const std::string& signature) {
  return Json{{"version", version},
              {"notes", "Новая карта"},
              {"pub_date", "2025-06-01T09:05:03.25+03:00"},
              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

struct SelfUpdate : ::testing::Test {
  TempDir home;
  FileServer server;
  ReleaseSigner signer;
  fs::path installed = home / ".local/bin/brindlemoor-launcher";
  fs::path endpoints = home / "endpoints.json";

  // The endpoints file carries both the feed address and the public key, so the host under test
  // accepts packages signed by this fixture's signer.
  void SetUp() override {
    write_file(endpoints, Json{{"releaseFeedUrl", server.url("/app/minecraft/latest.json")},
                               {"releasePubkey", signer.public_key_base64()}}
                              .dump());
  }

  // Signed as the release steps sign a build of `version`.
  std::string signed_as(const std::string& bytes, const std::string& version = "1.0.17") {
    return signer.signature_base64(bytes, "brindlemoor-launcher " + version);
  }

  std::vector<std::string> names_in_bin() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(installed.parent_path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path desktop_entry = home / ".local/share/applications/brindlemoor-launcher.desktop";
  fs::path icon = home / ".local/share/icons/hicolor/128x128/apps/brindlemoor-launcher.png";

  int install_script(const std::string& args) {
    std::string cmd = "HOME='" + home.path().string() +
                      "' XDG_DATA_HOME= XDG_CACHE_HOME= XDG_CONFIG_HOME= bash '" BM_TEST_SOURCE_DIR
                      "/../scripts/install.sh' " + args + " >'" + (home / "install-out.txt").string() + "'";
    return std::system(cmd.c_str());
  }

  // The per-user install of the launcher, with the headless host standing in for the window.
  void install() {
    ASSERT_EQ(install_script("--binary '" BM_HEADLESS_BINARY "'"), 0);
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_NE(read_file(desktop_entry).find("Exec=\"" + installed.string() + "\""), std::string::npos);
    EXPECT_TRUE(fs::exists(icon));
  }
};

TEST_F(SelfUpdate, CheckAnswersFromTheFeed) {
  HeadlessProcess host(home.path(), endpoints);
  // Nothing is served at /pkg: a check reads the feed alone, and the signature is not tried
  // against any package.
  server.serve("/app/minecraft/latest.json", feed("1.0.17", server.url("/pkg"), "cw=="));
  host.send(1, "check_update");
  auto r = host.reply(1);
  ASSERT_TRUE(r);
  // The raw line is compared because parsed Json objects ignore key order, while this also fixes
  // the order and the exact text sent.
  EXPECT_EQ(host.raw_lines().back(), R"({"id":1,"ok":true,"value":{"available":true,"currentVersion":"1.0.16","version":"1.0.17",)"
                       R"("notes":"Новая карта","pubDate":"2025-06-01 9:05:03.25 +03:00:00"}})");

  // The same 404 has two meanings: a check answers that there is no update, while an install has
  // nothing to work with and reports an error.
  server.script("/app/minecraft/latest.json", {{.status = 404}});
  host.send(2, "check_update");
  r = host.reply(2);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["value"], Json::parse(R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})"));
  host.send(3, "install_update");
  r = host.reply(3);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["error"], "Не удалось проверить обновление: Could not fetch a valid release JSON from the remote");

  // Unlike the 404, a server error makes the check itself fail, so `ok` is false.
  server.script("/app/minecraft/latest.json", {{.status = 502}});
  host.send(4, "check_update");
  r = host.reply(4);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["ok"], false);
  EXPECT_TRUE((*r)["error"].get<std::string>().starts_with("Ошибка проверки обновлений: HTTP status server error (502 Bad Gateway)"))
      << r->dump();
  EXPECT_EQ(host.finish(), 0);
}

// A per-user install refuses a tampered package, then updates itself to a newer
// signed build and starts it with its own arguments.
TEST_F(SelfUpdate, PerUserInstallUpdatesItself) {
  install();
  const std::string old_bytes = read_file(installed);
  const std::string package = kAnswersItsVersion + "printf '{\"started\":\"%s\",\"args\":\"%s\"}\\n' \"$0\" \"$*\"\n";
  std::string tampered = package;
  tampered[tampered.size() - 3] = 'X';

  HeadlessProcess host(home.path(), endpoints, {}, installed);
  server.serve("/app/minecraft/latest.json", feed("1.0.17", server.url("/pkg"), signed_as(package)));
  server.serve("/pkg", tampered);
  host.send(1, "install_update");
  auto refused = host.reply(1);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["error"], "Не удалось установить обновление: the package signature does not match its contents");
  EXPECT_EQ(read_file(installed), old_bytes);
  EXPECT_EQ(names_in_bin(), std::vector<std::string>{"brindlemoor-launcher"});
  host.send(2, "check_update");
  ASSERT_TRUE(host.reply(2)) << "the old launcher goes on";

  server.serve("/pkg", package);
  host.send(3, "install_update");
  auto exit = host.wait_for([](const Json& l) { return l.value("host", "") == "exit"; });
  ASSERT_TRUE(exit) << "no exit after the install";
  EXPECT_EQ((*exit)["code"], 0);
  std::vector<Json> progress;
  for (const auto& l : host.seen())
    if (l.value("event", "") == "update-progress") progress.push_back(l["payload"]);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (Json{{"downloaded", package.size()}, {"total", package.size()}, {"percent", 100}}));
  for (const auto& l : host.seen()) EXPECT_NE(l.value("id", Json()), Json(3)) << "no answer after the hand-over";

  // The new build may speak before the old one's exit line: look at both sides of it.
  auto is_started = [](const Json& l) { return l.contains("started"); };
  std::optional<Json> started;
  for (const auto& l : host.seen())
    if (is_started(l)) started = l;
  if (!started) started = host.wait_for(is_started);
  ASSERT_TRUE(started) << "the new build did not start";
  EXPECT_EQ((*started)["started"], installed.string());
  EXPECT_EQ((*started)["args"], "--endpoints " + endpoints.string());
  EXPECT_EQ(read_file(installed), package);
  struct stat st {};
  ASSERT_EQ(::stat(installed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(host.finish(), 0);
  EXPECT_EQ(names_in_bin(), std::vector<std::string>{"brindlemoor-launcher"}) << "the old one goes once the new one runs";

  // And the install is removed as the README says, with the web view's cache
  // and storage; the settings and the game stay, and the script names them.
  const fs::path web_cache = home / ".cache/brindlemoor-launcher", web_data = home / ".local/share/brindlemoor-launcher";
  const fs::path settings = home / ".config/zineskfgtqn-bsmyeskqx", game = home / ".local/share/BrindlemoorMinecraft";
  for (const auto& dir : {web_cache, web_data, settings, game}) write_file(dir / "kept-or-not", "x");
  ASSERT_EQ(install_script("--remove"), 0);
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_FALSE(fs::exists(desktop_entry));
  EXPECT_FALSE(fs::exists(icon));
  EXPECT_FALSE(fs::exists(web_cache));
  EXPECT_FALSE(fs::exists(web_data));
  EXPECT_TRUE(fs::exists(settings / "kept-or-not"));
  EXPECT_TRUE(fs::exists(game / "kept-or-not"));
  const std::string said = read_file(home / "install-out.txt");
  for (const auto& dir : {web_cache, web_data, settings, game}) {
    EXPECT_NE(said.find(dir.string() + "/"), std::string::npos) << said;
  }
}

// A correctly signed package that cannot run here, or is not the version it is
// offered as, never replaces the installed launcher, which goes on and can
// still be updated.
TEST_F(SelfUpdate, PackagesThatFailTheirStartTestOrNameAnotherVersionAreRefused) {
  install();
  const std::string old_bytes = read_file(installed);
  struct Case {
    const char* name;
    std::string package;
    std::string comment_version;
    std::string error;
  } cases[] = {
      {"not a program for this machine", "\x7f" "ELF" + std::string(2000, '\x02'), "1.0.17",
       "the new version cannot be started here: Exec format error (os error 8)"},
      {"a script that exits 1", "#!/bin/sh\nexit 1\n", "1.0.17",
       "the new version failed its start test: `--version` exited with status 1"},
      {"a build of another version", old_bytes, "1.0.17",
       "the new version reports itself as \"1.0.16\", not as the offered 1.0.17"},
      {"an older signed build offered as newer", old_bytes, "1.0.15",
       "the package signature names \"brindlemoor-launcher 1.0.15\", not the offered version (\"brindlemoor-launcher "
       "1.0.17\"); an older build is not installed under a newer number"},
  };
  HeadlessProcess host(home.path(), endpoints, {}, installed);
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.serve("/app/minecraft/latest.json", feed("1.0.17", server.url("/pkg"), signed_as(c.package, c.comment_version)));
    server.serve("/pkg", c.package);
    host.send(++id, "install_update");
    auto r = host.reply(id);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["error"], "Не удалось установить обновление: " + c.error);
    EXPECT_EQ(read_file(installed), old_bytes);
    EXPECT_EQ(names_in_bin(), std::vector<std::string>{"brindlemoor-launcher"});
  }
  // The launcher that was kept is the one that runs, and a good package still installs.
  const std::string good = kAnswersItsVersion + "echo '{\"started\":true}'\n";
  server.serve("/app/minecraft/latest.json", feed("1.0.17", server.url("/pkg"), signed_as(good)));
  server.serve("/pkg", good);
  host.send(++id, "install_update");
  auto exit = host.wait_for([](const Json& l) { return l.value("host", "") == "exit"; });
  ASSERT_TRUE(exit) << "no exit after the install";
  EXPECT_EQ(host.finish(), 0);
  EXPECT_EQ(read_file(installed), good);
}

// Closing the window while an install downloads ends the application: the
// install stops, its file goes, and no new launcher appears later.
TEST_F(SelfUpdate, ClosingTheWindowCancelsTheInstall) {
  install();
  const std::string old_bytes = read_file(installed);
  fs::path marker = home / "started";
  std::string package = kAnswersItsVersion + "touch '" + marker.string() + "'\n";
  package += std::string(200'000 - package.size(), '#');
  server.serve("/app/minecraft/latest.json", feed("1.0.17", server.url("/pkg"), signed_as(package)));
  server.script("/pkg", {{.body = package, .cut_after = 100'000, .stall = true}});
  HeadlessProcess host(home.path(), endpoints, {}, installed);
  host.send(1, "install_update");
  ASSERT_TRUE(host.wait_for([](const Json& l) { return l.value("event", "") == "update-progress"; }));
  auto names = names_in_bin();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with(".brindlemoor-launcher.update-")) << names[0];

  auto closed_at = std::chrono::steady_clock::now();
  host.send_raw(R"({"host":"close_window"})");
  EXPECT_EQ(host.wait_exit(std::chrono::seconds(15)), 0) << "the process ends with the window";
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, std::chrono::seconds(10));
  EXPECT_EQ(names_in_bin(), std::vector<std::string>{"brindlemoor-launcher"});
  EXPECT_EQ(read_file(installed), old_bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(marker)) << "no new launcher was started";
}

// The package file of an install that was killed is removed at the next start.
TEST_F(SelfUpdate, KilledInstallsLeaveNoPackageFileBehind) {
  install();
  write_file(installed.parent_path() / ".brindlemoor-launcher.update-k1LLed", std::string(100'000, 'p'));
  HeadlessProcess host(home.path(), endpoints, {}, installed);
  host.send(1, "get_launcher_state");
  ASSERT_TRUE(host.reply(1));
  EXPECT_EQ(names_in_bin(), std::vector<std::string>{"brindlemoor-launcher"});
  EXPECT_EQ(host.finish(), 0);
}

// The headless host answers `--version` with the launcher's version and nothing else.
TEST(VersionFlag, PrintsTheVersionAndEnds) {
  auto r = run_command("'" BM_HEADLESS_BINARY "' --version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1.0.16\n");
}

}  // namespace
}  // namespace bm::test

namespace bm::test {
namespace {

// An executable that was replaced while it runs (a reinstall) is not updated in
// its stead: the path no longer names the running program.
TEST(SelfUpdateRefusal, ExecutableReplacedWhileRunning) {
  TempDir home;
  FileServer server;
  ReleaseSigner signer;
  fs::path copy = home / "bin/brindlemoor-launcher";
  fs::create_directories(copy.parent_path());
  fs::copy_file(BM_HEADLESS_BINARY, copy);
  write_file(home / "endpoints.json", Json{{"releaseFeedUrl", server.url("/latest.json")},
                                           {"releasePubkey", signer.public_key_base64()}}
                                          .dump());
  server.serve("/latest.json", feed("1.0.17", server.url("/pkg"), signer.signature_base64("new", "brindlemoor-launcher 1.0.17")));
  server.serve("/pkg", "new");
  HeadlessProcess host(home.path(), home / "endpoints.json", {}, copy);
  host.send(1, "check_update");
  ASSERT_TRUE(host.reply(1));
  fs::remove(copy);
  host.send(2, "install_update");
  auto r = host.reply(2);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["error"], "Не удалось установить обновление: the running executable " + copy.string() +
                               " was removed or replaced since it started; start the launcher again");
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(server.count("/pkg"), 0u);
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace bm::test
