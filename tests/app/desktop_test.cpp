#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "app/commands/commands.hpp"
#include "app/desktop.hpp"
#include "app/dispatcher.hpp"
#include "fixture.hpp"

using namespace bm;
using bm::test::AppFixture;
namespace fs = std::filesystem;

namespace {
CommandResult call(App& app, CommandFn fn, const char* name, json::Json args = json::Json::object()) {
  // Args receives a pointer to this local, so it has to outlive the command call.
  std::optional<json::Json> a = std::move(args);
  return fn(app, Args(name, &a));
}
}  // namespace

TEST(Desktop, LinkPrefixRule) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.org/a?b=c", true}, {"http://example.org", true}, {"http://", true},
      {"HTTPS://example.org", false},      {"Http://example.org", false}, {" https://example.org", false},
      {"ftp://example.org", false},        {"mailto:a@example.org", false}, {"", false},
      {"https:/example.org", false},       {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    AppFixture f;
    auto r = call(*f.app, commands::open_external_url, "open_external_url", {{"url", c.url}});
    EXPECT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(f.host.opened(), std::vector<std::string>{c.url});  // handed over unchanged
    } else {
      EXPECT_EQ(r.error(), "Некорректная ссылка");
      EXPECT_TRUE(f.host.opened().empty());
    }
  }
}

// The host's own text, "no handler", is appended to a prefix that differs for each command, so the
// user can tell which action failed.
TEST(Desktop, HandlerFailuresCarryTheirTexts) {
  AppFixture f;
  f.host.fail_open = true;
  struct Case {
    CommandFn fn;
    const char* name;
    json::Json args;
    const char* error;
  } cases[] = {
      {commands::open_game_dir, "open_game_dir", json::Json::object(), "Не удалось открыть папку: no handler"},
      {commands::open_screenshots_dir, "open_screenshots_dir", json::Json::object(),
       "Не удалось открыть папку скриншотов: no handler"},
      {commands::open_crash_reports_dir, "open_crash_reports_dir", json::Json::object(),
       "Не удалось открыть папку крашей: no handler"},
      {commands::open_external_url, "open_external_url", {{"url", "https://x.example"}},
       "Не удалось открыть ссылку: no handler"},
  };
  for (const auto& c : cases) {
    auto r = call(*f.app, c.fn, c.name, c.args);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error);
  }
}

// The game folder is taken from the settings behind the lock, so without the lock these commands
// cannot know what to open and must not guess.
TEST(Desktop, FolderCommandsOnBrokenStateLock) {
  AppFixture f;
  f.app->state.poison();
  for (auto [fn, name] : {std::pair<CommandFn, const char*>{commands::open_game_dir, "open_game_dir"},
                          {commands::open_screenshots_dir, "open_screenshots_dir"},
                          {commands::open_crash_reports_dir, "open_crash_reports_dir"}}) {
    auto r = call(*f.app, fn, name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "State lock poisoned");
  }
  EXPECT_TRUE(f.host.opened().empty());
}

TEST(Desktop, GameAndScreenshotFoldersAreCreatedThenOpened) {
  AppFixture f;
  // The folder does not exist yet, so finding it after the command shows that the command created
  // it.
  fs::path game = f.dir / "game";
  ASSERT_TRUE(call(*f.app, commands::open_game_dir, "open_game_dir"));
  EXPECT_TRUE(fs::is_directory(game));
  ASSERT_TRUE(call(*f.app, commands::open_screenshots_dir, "open_screenshots_dir"));
  EXPECT_TRUE(fs::is_directory(game / "screenshots"));
  EXPECT_EQ(f.host.opened(), (std::vector<std::string>{file_uri(game), file_uri(game / "screenshots")}));
}

// The order of choice is "crash-reports", then "logs", then the game folder. The test is for
// existence and not for a directory, and the first row shows that "crash-reports" wins when both
// are there.
TEST(Desktop, CrashFolderChoice) {
  struct Case {
    std::vector<std::string> dirs, files;
    const char* chosen;  // "" is the game folder itself
  } cases[] = {
      {{"crash-reports", "logs"}, {}, "crash-reports"},
      {{"logs"}, {}, "logs"},
      {{}, {"crash-reports"}, "crash-reports"},  // a file of that name counts
      {{}, {"logs"}, "logs"},
      {{}, {}, ""},
  };
  for (const auto& c : cases) {
    AppFixture f;
    fs::path game = f.dir / "game";
    fs::create_directories(game);
    for (const auto& d : c.dirs) fs::create_directories(game / d);
    for (const auto& file : c.files) bm::test::write_file(game / file, "x");
    ASSERT_TRUE(call(*f.app, commands::open_crash_reports_dir, "open_crash_reports_dir"));
    // An empty name must not be joined to the path, as game / "" would add a trailing slash and
    // change the expected address.
    fs::path want = *c.chosen ? game / c.chosen : game;
    EXPECT_EQ(f.host.opened(), std::vector<std::string>{file_uri(want)}) << c.chosen;
  }
  // A game folder that does not exist is opened as it is, and not created.
  AppFixture f;
  // Nothing was created in this fresh fixture. Unlike the game and screenshot commands, this one
  // leaves a missing folder missing.
  ASSERT_TRUE(call(*f.app, commands::open_crash_reports_dir, "open_crash_reports_dir"));
  EXPECT_FALSE(fs::exists(f.dir / "game"));
  EXPECT_EQ(f.host.opened(), std::vector<std::string>{file_uri(f.dir / "game")});
}

TEST(Desktop, FileUriEncoding) {
  // Bytes outside the plain set are written as %XX, one per UTF-8 byte: "И" is the two bytes D0
  // 98. Slashes stay, but "#" has to become %23, as it would otherwise start a fragment and cut
  // the path short.
  EXPECT_EQ(file_uri("/tmp/Игра 1/a#b%c"), "file:///tmp/%D0%98%D0%B3%D1%80%D0%B0%201/a%23b%25c");
  // The dot segments are resolved in the text alone; these folders need not exist.
  EXPECT_EQ(file_uri("/a/./b/../c"), "file:///a/c");
  // A relative folder becomes absolute first.
  EXPECT_EQ(file_uri("rel"), file_uri(fs::current_path() / "rel"));
}

// An ampersand that comes from an escape must not be escaped again: "<" has to give "&lt;", not
// "&amp;lt;". Typographic quotes are multi-byte characters and pass through untouched.
TEST(Desktop, NotificationMarkupEscaping) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Steve & Alex <3", "Steve &amp; Alex &lt;3"},
      {"a > b \"q\" it's", "a &gt; b &quot;q&quot; it&#39;s"},
      {"‘typographic’ ‚low‛ stay", "‘typographic’ ‚low‛ stay"},
      {"&amp;", "&amp;amp;"},  // already escaped text is shown as sent
  };
  for (const auto& c : cases) EXPECT_EQ(escape_notification_markup(c.in), c.out);
}

TEST(Desktop, NotificationRunsAsyncAndPassesTextsUnchanged) {
  AppFixture f;
  std::promise<CommandResult> answer;
  Call c;
  c.name = "send_native_notification";
  c.args = json::Json{{"title", "Brindlemoor"}, {"body", "Steve & <Alex> joined"}};
  // The answer may come from another thread, so it travels through a promise. The lambda refers to
  // that local promise, and the wait on its future keeps the promise and the fixture alive until
  // the answer is in.
  c.respond = [&](CommandResult r) { answer.set_value(std::move(r)); };
  // Success here means that the call was accepted; the command's own result arrives through
  // respond.
  ASSERT_TRUE(dispatch_command(*f.app, std::move(c)));
  auto r = answer.get_future().get();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  using Note = std::pair<std::string, std::string>;
  // The host gets the raw text with "&" and "<" in it, so escaping for markup is left to the
  // host's side.
  EXPECT_EQ(f.host.notifications(), (std::vector<Note>{{"Brindlemoor", "Steve & <Alex> joined"}}));
}

// What the page hands to the desktop is bounded: a link is refused past 8 KiB, a
// notification's texts are cut to 4 KiB without splitting a character.
TEST(Desktop, PageTextsAreBounded) {
  const std::string link = "https://example.org/?q=";
  struct Case {
    std::string url;
    bool ok;
  } links[] = {{link + std::string(8192 - link.size(), 'a'), true},
               {link + std::string(8193 - link.size(), 'a'), false},
               {link + std::string(60 << 20, 'a'), false}};
  for (const auto& c : links) {
    AppFixture f;
    auto r = call(*f.app, commands::open_external_url, "open_external_url", {{"url", c.url}});
    EXPECT_EQ(r.has_value(), c.ok) << c.url.size();
    if (!c.ok) {
      EXPECT_EQ(r.error(), "Ссылка слишком длинная (больше 8192 байт)");
      EXPECT_TRUE(f.host.opened().empty());
    }
  }
  using Note = std::pair<std::string, std::string>;
  struct Text {
    std::string in, out;
  } texts[] = {{std::string(4096, 'x'), std::string(4096, 'x')},
               {std::string(60 << 20, 'x'), std::string(4096, 'x')},
               {std::string(4095, 'x') + "ё" + "tail", std::string(4095, 'x')}};
  for (const auto& t : texts) {
    AppFixture f;
    ASSERT_TRUE(call(*f.app, commands::send_native_notification, "send_native_notification",
                     {{"title", t.in}, {"body", "b" + t.in}}));
    std::string body = ("b" + t.in).substr(0, 4096);
    EXPECT_EQ(f.host.notifications(), (std::vector<Note>{{t.out, body}}));
  }
}

// A missing window is not an error: the command still answers null and performs no action. For an
// existing window the order matters, show before focus.
TEST(Desktop, ShowMainWindow) {
  struct Case {
    bool exists, minimized;
    std::vector<std::string> actions;
  } cases[] = {
      {true, false, {"show", "focus"}},
      {true, true, {"show", "focus"}},  // no unminimize: a minimised window stays so
      {false, false, {}},
  };
  for (const auto& c : cases) {
    AppFixture f;
    f.host.exists = c.exists;
    f.host.minimized = c.minimized;
    auto r = call(*f.app, commands::show_main_window, "show_main_window");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(f.host.actions(), c.actions);
    EXPECT_EQ(f.host.minimized, c.minimized);
  }
}
