#include "updater/check_and_install.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "common/json/json_strict.hpp"
#include "fakes/file_server.hpp"
#include "fakes/release_signer.hpp"

namespace bm::updater {
namespace {

using test::FileReply;

// `extra` is pasted in right after the version value, so it must bring its own leading comma, as
// in `,"notes":"n"`. The package address and signature are never used here: a check reads the feed
// and downloads nothing.
std::string feed(const std::string& version, const std::string& extra = "") {
  return R"({"version":")" + version + "\"" + extra + R"(,"platforms":{"linux-x86_64":{"url":"http://127.0.0.1:1/p","signature":"cw=="}}})";
}

struct CheckFixture : ::testing::Test {
  test::FileServer server;
  test::ReleaseSigner signer;
  UpdaterSettings settings() { return {{server.url("/app/minecraft/latest.json")}, signer.public_key_base64()}; }
};

TEST_F(CheckFixture, FeedOutcomeTable) {
  struct Case {
    const char* name;
    FileReply reply;
    const char* answer;  // the answer's JSON, or nullptr for an error
    const char* error;
  };
  const Case cases[] = {
      {"newer with notes and date",
       {.body = feed("1.0.17", R"(,"notes":"Новое","pub_date":"2025-12-31T23:00:00Z")")},
       R"({"available":true,"currentVersion":"1.0.16","version":"1.0.17","notes":"Новое","pubDate":"2025-12-31 23:00:00.0 +00:00:00"})",
       nullptr},
      {"newer without notes or date", {.body = feed("v1.1.0")},
       R"({"available":true,"currentVersion":"1.0.16","version":"1.1.0","notes":null,"pubDate":null})", nullptr},
      {"newer, no Content-Length", {.body = feed("2.0.0-rc.1"), .declare_length = false},
       R"({"available":true,"currentVersion":"1.0.16","version":"2.0.0-rc.1","notes":null,"pubDate":null})",
       nullptr},
      {"the running version", {.body = feed("1.0.16", R"(,"notes":"n")")},
       R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})", nullptr},
      {"the running version with build metadata", {.body = feed("1.0.16+rebuild")},
       R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})", nullptr},
      {"an older version", {.body = feed("1.0.9")},
       R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})", nullptr},
      {"a pre-release of the running version", {.body = feed("1.0.16-rc.2")},
       R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})", nullptr},
      {"204 No Content", {.status = 204},
       R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})", nullptr},
      {"404 Not Found", {.status = 404, .body = "missing"},
       R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})", nullptr},
      {"503 is an error, not 'no update'", {.status = 503, .body = "busy"}, nullptr,
       "Ошибка проверки обновлений: HTTP status server error (503 Service Unavailable) for url (http://127.0.0.1:"},
      {"403 is an error too", {.status = 403}, nullptr,
       "Ошибка проверки обновлений: HTTP status client error (403 Forbidden)"},
      {"a page instead of the feed", {.body = "<html>"}, nullptr,
       "Ошибка проверки обновлений: the updater response is not JSON"},
      {"a bad date", {.body = feed("1.0.17", R"(,"pub_date":"2025-02-30T00:00:00Z")")}, nullptr,
       "Ошибка проверки обновлений: the `pub_date` field of the updater response: invalid RFC 3339"},
      {"no entry for this system",
       {.body = R"({"version":"1.0.17","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"}, nullptr,
       "Ошибка проверки обновлений: the platform `linux-x86_64` was not found on the response `platforms` object"},
      {"cut body", {.body = feed("1.0.17"), .cut_after = 10}, nullptr, "Ошибка проверки обновлений: "},
      // Only a newer offer needs an entry for this system.
      {"the running version, for other systems only",
       {.body = R"({"version":"1.0.16","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"},
       R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})", nullptr},
      {"an older version without platforms or url", {.body = R"({"version":"1.0.3"})"},
       R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})", nullptr},
      {"a newer version without url", {.body = R"({"version":"1.0.17"})"}, nullptr,
       "Ошибка проверки обновлений: the `url` field was not set on the updater response"},
  };
  for (const auto& c : cases) {
    server.script("/app/minecraft/latest.json", {c.reply});
    auto r = check_update(settings(), "1.0.16");
    if (c.answer) {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_EQ(json::dump_compact(check_result_json(*r)), c.answer) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_TRUE(r.error().starts_with(c.error)) << c.name << ": " << r.error();
    }
  }
  auto asked = server.requests("/app/minecraft/latest.json");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().header("Accept"), "application/json");
}

// A web page in the feed's place is named by its start, not by the JSON
// reader's internals.
TEST_F(CheckFixture, PageInsteadOfTheFeedGivesAShortText) {
  struct Case {
    std::string body;
    const char* error;
  } cases[] = {
      {"<html><head><title>502 Bad Gateway</title></head><body>" + std::string(100000, 'x') + "</body></html>",
       R"(Ошибка проверки обновлений: the updater response is not JSON: it starts with "<html><head><title>502 Bad Gatew...")"},
      {"", R"(Ошибка проверки обновлений: the updater response is not JSON: it starts with "")"},
      {"{\"version\":\n\"1.0.17\"", "Ошибка проверки обновлений: the updater response is not JSON: it starts with "
                                   "\"{\\\"version\\\":\\n\\\"1.0.17\\\"\""},
  };
  for (const auto& c : cases) {
    server.serve("/app/minecraft/latest.json", c.body);
    auto r = check_update(settings(), "1.0.16");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

// The platform key is the one of the processor this build was made for.
TEST(PlatformKey, FollowsTheBuildsProcessor) {
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  std::string machine = u.machine;
  if (machine == "arm64") machine = "aarch64";
  if (machine.starts_with("armv7")) machine = "armv7";
  EXPECT_EQ(kTarget, "linux-" + machine);
  EXPECT_EQ(Updater{}.target, kTarget);
}

TEST_F(CheckFixture, UnreachableFeedIsAnError) {
  // Nothing is expected to listen on loopback port 1, so the connection itself fails and no HTTP
  // status exists to report.
  UpdaterSettings s{{"http://127.0.0.1:1/latest.json"}, signer.public_key_base64()};
  auto r = check_update(s, "1.0.16");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка проверки обновлений: ")) << r.error();
  // The prefix alone would tell the user nothing, so some cause has to follow it.
  EXPECT_GT(r.error().size(), std::string("Ошибка проверки обновлений: ").size());
}

TEST_F(CheckFixture, UpdaterThatCannotBeObtained) {
  struct Case {
    UpdaterSettings settings;
    const char* error;
  };
  // An empty address counts as no address: the list with one empty string gives the same error as
  // the empty list. The last row has a usable address, so its bad key alone causes the refusal.
  const Case cases[] = {
      {{{}, signer.public_key_base64()}, "Не удалось инициализировать проверку обновлений: the updater has no endpoints set"},
      {{{""}, signer.public_key_base64()}, "Не удалось инициализировать проверку обновлений: the updater has no endpoints set"},
      {{{"ftp://h/latest.json"}, signer.public_key_base64()}, "Не удалось инициализировать проверку обновлений: the updater endpoint"},
      {{{server.url("/x")}, "bm90IGEga2V5"}, "Не удалось инициализировать проверку обновлений: invalid public key"},
  };
  for (const auto& c : cases) {
    auto r = check_update(c.settings, "1.0.16");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
  }
  // Settings are judged before the network is used, even in the row whose address points at this
  // server.
  EXPECT_EQ(server.requests().size(), 0u);
}

// A second feed address is asked when the first has no release.
TEST_F(CheckFixture, EndpointsAreTriedInOrder) {
  // A 404 moves on to the next address. It becomes "no update" when no address is left, as in the
  // table above, where the feed has a single one.
  server.script("/a.json", {{.status = 404}});
  server.serve("/b.json", feed("1.0.20"));
  auto r = check_update({{server.url("/a.json"), server.url("/b.json")}, signer.public_key_base64()}, "1.0.16");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->available);
  EXPECT_EQ(r->version, "1.0.20");
}

}  // namespace
}  // namespace bm::updater
