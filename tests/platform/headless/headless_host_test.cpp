#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "fakes/headless_process.hpp"
#include "fakes/http_server.hpp"
#include "test_support.hpp"

using namespace bm::test;
using nlohmann::json;

namespace {
// Positions of the keys in a raw JSON text, to check their order.
std::vector<size_t> key_positions(const std::string& text, const std::vector<std::string>& keys) {
  std::vector<size_t> out;
  // The quotes and the colon are part of the search, so the same word as a value or inside a
  // longer key does not match. A key that is absent gives npos.
  for (auto& k : keys) out.push_back(text.find("\"" + k + "\":"));
  return out;
}

// The next answer to a call, past the host's own lines (the tray, the window).
std::optional<json> next_answer(HeadlessProcess& host) {
  // Answers carry "ok" whether they succeed or fail, which sets them apart without needing an id.
  return host.wait_for([](const json& line) { return line.contains("ok"); });
}
}  // namespace

TEST(HeadlessHost, AnswersStateSavesSettingsAndRejectsUnknownNames) {
  TempDir home;
  HeadlessProcess host(home.path());

  host.send(1, "get_launcher_state");
  auto state = host.reply(1);
  ASSERT_TRUE(state);
  ASSERT_TRUE((*state)["ok"].get<bool>()) << state->dump();
  EXPECT_EQ((*state)["value"]["appVersion"], "1.0.16");
  EXPECT_EQ((*state)["value"]["hasTokens"], false);
  // The order has to be checked in the raw text, because a parsed json object sorts its keys by
  // name. The last raw line is this reply only as long as nothing else has been read since.
  const std::string& raw = host.raw_lines().back();
  auto pos = key_positions(raw, {"settings", "gameDir", "enabledOptionalMods", "hasTokens", "appVersion",
                                 "systemRamMb", "recommendedRamMb"});
  // This comes before the sorted check: npos is the largest size_t, so a missing last key would
  // still look sorted.
  for (size_t i = 0; i < pos.size(); ++i) ASSERT_NE(pos[i], std::string::npos) << raw;
  EXPECT_TRUE(std::is_sorted(pos.begin(), pos.end())) << raw;

  // The settings just received are sent back with two values changed, so the other fields are
  // present and valid.
  json settings = (*state)["value"]["settings"];
  settings["ramMb"] = 6144;
  settings["theme"] = "dark";
  host.send(2, "save_settings", {{"settings", settings}});
  auto saved = host.reply(2);
  ASSERT_TRUE(saved);
  EXPECT_TRUE((*saved)["ok"].get<bool>()) << saved->dump();
  EXPECT_EQ((*saved)["value"]["ramMb"], 6144);

  host.send_raw(R"({"id":3,"cmd":"Stop_Game"})");
  auto unknown = host.reply(3);
  ASSERT_TRUE(unknown);
  EXPECT_FALSE((*unknown)["ok"].get<bool>());
  EXPECT_EQ((*unknown)["error"], "Command Stop_Game not found");

  EXPECT_EQ(host.finish(), 0);

  auto file = home.path() / ".config" / "zineskfgtqn-bsmyeskqx" / "state.json";
  // The mask drops the file type bits and leaves the permissions: the file, which has a place for
  // tokens, and its folder are open to their owner only.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto stored = json::parse(read_file(file));
  EXPECT_EQ(stored["settings"]["ramMb"], 6144);
  EXPECT_EQ(stored["tokens"]["accessToken"], nullptr);
  int entries = 0;  // no temporary file is left beside it
  for (auto& e : std::filesystem::directory_iterator(file.parent_path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(HeadlessHost, StartsWithDefaultsAndWritesNothing) {
  TempDir home;
  HeadlessProcess host(home.path());
  host.send(1, "get_launcher_state");
  auto state = host.reply(1);
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["value"]["settings"]["gameDir"],
            (home.path() / ".local" / "share" / "BrindlemoorMinecraft").string());
  EXPECT_EQ(host.finish(), 0);
  // Asking for the state answers with defaults but must not save them, so not even the folder may
  // exist, also after a normal exit.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".config" / "zineskfgtqn-bsmyeskqx"));
}

TEST(HeadlessHost, RefusesMalformedLinesAndBadEndpoints) {
  TempDir home;
  {
    HeadlessProcess host(home.path());
    // There is no id to read from such a line, so the answer cannot be looked up with reply.
    host.send_raw("not json");
    auto line = next_answer(host);
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)["ok"], false);
    EXPECT_EQ(host.finish(), 0);
  }
  // The key has one letter too many. An unknown name must stop the host at start with code 2,
  // rather than be ignored and leave a default in place.
  write_file(home / "endpoints.json", R"({"webHostt": "x"})");
  HeadlessProcess bad(home.path(), home / "endpoints.json");
  EXPECT_EQ(bad.finish(), 2);
}

TEST(HeadlessHost, LinesPastTheBoundsEndInAClearErrorAndTheHostGoesOn) {
  TempDir home;
  HeadlessProcess host(home.path());
  auto deep = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  const std::string nesting = "nesting deeper than 128 levels";
  struct Case {
    const char* what;
    std::string line;
    json reply;
  };
  const std::vector<Case> cases = {
      {"args nested 100000 deep", R"({"id": 1, "cmd": "get_launcher_state", "args": )" + deep(100000) + "}",
       {{"id", 1}, {"ok", false}, {"error", nesting}}},
      {"id nested 100000 deep", R"({"id": )" + deep(100000) + R"(, "cmd": "get_launcher_state"})",
       {{"ok", false}, {"error", nesting}}},
      {"a line of 65 MiB", R"({"id": 3, "cmd": "x", "args": {"a": ")" + std::string(65u << 20, 'a') + "\"}}",
       {{"id", 3}, {"ok", false}, {"error", "command message longer than 67108864 bytes"}}},
      {"a line of 65 MiB with its id at the end",
       R"({"cmd": "x", "args": {"a": [")" + std::string(65u << 20, ']') + R"("]}, "id": "last"})",
       {{"id", "last"}, {"ok", false}, {"error", "command message longer than 67108864 bytes"}}},
      {"a line of 65 MiB whose id is nested only", R"({"args": {"id": 5, "a": ")" + std::string(65u << 20, 'a') + "\"}}",
       {{"ok", false}, {"error", "command message longer than 67108864 bytes"}}},
      {"nested too deep with the id after the nesting",
       R"({"cmd": "get_launcher_state", "args": {"a": )" + deep(100000) + R"(}, "id": 6})",
       {{"id", 6}, {"ok", false}, {"error", nesting}}},
      {"a long bad argument is quoted short",
       R"({"id": 4, "cmd": "upload_screenshot", "args": {"imageBase64": "x", "caption": "c", "publishToGallery": ")" + std::string(1u << 20, 't') + "\"}}",
       {{"id", 4},
        {"ok", false},
        {"error", "invalid args `publishToGallery` for command `upload_screenshot`: invalid type: string \"" +
                      std::string(64, 't') + "...\", expected a boolean"}}},
  };
  for (const auto& c : cases) {
    host.send_raw(c.line);
    auto line = next_answer(host);
    ASSERT_TRUE(line) << c.what;
    EXPECT_EQ(*line, c.reply) << c.what;
    // The next line is served as usual.
    host.send(100, "get_launcher_state");
    auto after = host.reply(100);
    ASSERT_TRUE(after) << c.what;
    EXPECT_EQ((*after)["ok"], true) << c.what;
  }
  EXPECT_EQ(host.finish(), 0);
}

// Every call is answered once, to its id: a lone surrogate escape (a broken
// emoji as JSON.stringify writes it) reads as U+FFFD, and a line that is not
// the expected form still names its id when it can be read.
TEST(HeadlessHost, EveryCallIsAnsweredToItsId) {
  TempDir home;
  HeadlessProcess host(home.path());
  const std::string expected = "expected {\"id\": ..., \"cmd\": \"...\", \"args\": {...}}";
  struct Case {
    const char* what;
    std::string line;
    json reply;
  };
  const std::vector<Case> cases = {
      {"a lone high surrogate in an unknown name", R"({"id": 1, "cmd": "x\ud83d"})",
       {{"id", 1}, {"ok", false}, {"error", "Command x\uFFFD not found"}}},
      {"a lone low surrogate and a pair", R"({"id": 2, "cmd": "\ude00\ud83d\ude00\ud800\u0041"})",
       {{"id", 2}, {"ok", false}, {"error", "Command \uFFFD\U0001F600\uFFFDA not found"}}},
      {"an escaped backslash before u", R"({"id": 3, "cmd": "\\ud800"})",
       {{"id", 3}, {"ok", false}, {"error", "Command \\ud800 not found"}}},
      {"invalid UTF-8", "{\"id\": 4, \"cmd\": \"x\xff\"}", {{"id", 4}, {"ok", false}, {"error", "Command x\uFFFD not found"}}},
      {"cmd not a string", R"({"id": 5, "cmd": 5})", {{"id", 5}, {"ok", false}, {"error", expected}}},
      {"no cmd", R"({"id": "six"})", {{"id", "six"}, {"ok", false}, {"error", expected}}},
      {"not JSON after the id", R"({"id": 7, "cmd": )", {{"id", 7}, {"ok", false}, {"error", expected}}},
      {"not an object", "[8]", {{"ok", false}, {"error", expected}}},
  };
  for (const auto& c : cases) {
    host.send_raw(c.line);
    auto line = next_answer(host);
    ASSERT_TRUE(line) << c.what;
    EXPECT_EQ(*line, c.reply) << c.what;
  }
  // A call whose argument holds a broken emoji reaches its command.
  host.send_raw(R"({"id": 9, "cmd": "send_native_notification", "args": {"title": "\ud83d", "body": "ok"}})");
  auto note = host.wait_for([](const json& l) { return l.value("host", "") == "notify"; });
  ASSERT_TRUE(note);
  EXPECT_EQ((*note)["title"], "\uFFFD");
  auto answered = host.reply(9);
  ASSERT_TRUE(answered);
  EXPECT_EQ((*answered)["ok"], true);
  EXPECT_EQ(host.finish(), 0);
}

TEST(HeadlessHost, StartsThroughTheSharedStartUp) {
  TempDir home;
  {
    // Nobody asks for the window: the tray comes first, and after 1.2 s the
    // hidden window is shown and focused.
    HeadlessProcess host(home.path());
    // next takes the lines one at a time as they come, so these checks also fix their order: tray,
    // show, focus.
    auto tray = host.next();
    ASSERT_TRUE(tray);
    EXPECT_EQ((*tray)["host"], "tray");
    EXPECT_EQ((*tray)["items"].size(), 6u);
    EXPECT_EQ((*tray)["items"][5], json::parse(R"({"id":"tray_quit","label":"Выйти","enabled":true})"));
    // Five seconds leave room for a slow machine beyond the 1.2 s delay.
    auto shown = host.next(std::chrono::seconds(5));
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["host"], "show_window");
    auto focused = host.next();
    ASSERT_TRUE(focused);
    EXPECT_EQ((*focused)["host"], "focus_window");
    EXPECT_EQ(host.finish(), 0);
  }
  {
    // The page asks for its window first: the fallback finds it visible.
    HeadlessProcess host(home.path());
    host.send(1, "show_main_window");
    ASSERT_TRUE(host.reply(1));
    // 1.6 s is past the 1.2 s fallback, so a second show would have been written by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    // This round trip reads everything the host wrote before its reply, which makes the count over
    // the lines seen complete.
    host.send(2, "is_game_running");
    ASSERT_TRUE(host.reply(2));
    int shows = 0;
    for (const auto& line : host.seen()) shows += line.value("host", "") == "show_window";
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(host.finish(), 0);
  }
}

TEST(HeadlessHost, EndOfInputWaitsForRunningCommands) {
  TempDir home;
  HttpServer web;
  // The pattern takes every path, and the delay keeps the request open long enough for the input
  // to close during it.
  web.server().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    r.set_content(R"({"mods":[]})", "application/json");
  });
  web.start();
  HeadlessProcess host(home.path());
  host.send(1, "get_launcher_state");
  auto state = host.reply(1);
  ASSERT_TRUE(state);
  json settings = (*state)["value"]["settings"];
  // The address is saved before the mods are asked for, so that request goes to the slow local
  // server.
  settings["mcAuthUrl"] = web.url();
  host.send(2, "save_settings", {{"settings", settings}});
  ASSERT_TRUE(host.reply(2));
  host.send(3, "get_optional_mods");
  EXPECT_EQ(host.finish(), 0);  // standard input is closed while the request waits
  bool answered = false;
  // The reply arrives during finish, so it is looked for among the lines seen. A line without an
  // id gives null, which never equals 3.
  for (const auto& line : host.seen()) answered |= line.value("id", json()) == 3;
  EXPECT_TRUE(answered);
}
