// The self-update through the headless host as its own process: a per-user
// install made by scripts/install.sh, a loopback release feed and packages
// signed by a test publisher whose key the endpoints file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "fakes/file_server.hpp"
#include "fakes/headless_process.hpp"
#include "fakes/release_signer.hpp"
#include "test_support.hpp"

namespace bm::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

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

  void SetUp() override {
    write_file(endpoints, Json{{"releaseFeedUrl", server.url("/app/minecraft/latest.json")},
                               {"releasePubkey", signer.public_key_base64()}}
                              .dump());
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
  server.serve("/app/minecraft/latest.json", feed("1.0.17", server.url("/pkg"), "cw=="));
  host.send(1, "check_update");
  auto r = host.reply(1);
  ASSERT_TRUE(r);
  EXPECT_EQ(host.raw_lines().back(), R"({"id":1,"ok":true,"value":{"available":true,"currentVersion":"1.0.16","version":"1.0.17",)"
                       R"("notes":"Новая карта","pubDate":"2025-06-01 9:05:03.25 +03:00:00"}})");

  server.script("/app/minecraft/latest.json", {{.status = 404}});
  host.send(2, "check_update");
  r = host.reply(2);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["value"], Json::parse(R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})"));
  host.send(3, "install_update");
  r = host.reply(3);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["error"], "Не удалось проверить обновление: Could not fetch a valid release JSON from the remote");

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
  const std::string package = "#!/bin/sh\nprintf '{\"started\":\"%s\",\"args\":\"%s\"}\\n' \"$0\" \"$*\"\n";
  std::string tampered = package;
  tampered[tampered.size() - 3] = 'X';

  HeadlessProcess host(home.path(), endpoints, {}, installed);
  server.serve("/app/minecraft/latest.json", feed("1.0.17", server.url("/pkg"), signer.signature_base64(package)));
  server.serve("/pkg", tampered);
  host.send(1, "install_update");
  auto refused = host.reply(1);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["error"], "Не удалось установить обновление: the package signature does not match its contents");
  EXPECT_EQ(read_file(installed), old_bytes);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(installed.parent_path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"brindlemoor-launcher"});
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
  server.serve("/latest.json", feed("1.0.17", server.url("/pkg"), signer.signature_base64("new")));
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
