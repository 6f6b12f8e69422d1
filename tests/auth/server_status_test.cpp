#include <gtest/gtest.h>

#include "auth/server_status.hpp"
#include "common/net/launcher_api.hpp"
#include "common/text/text.hpp"
#include "fakes/file_server.hpp"
#include "fakes/minecraft_server.hpp"
#include "fakes/status_api.hpp"

using namespace bm;
using namespace bm::auth;
using namespace std::chrono_literals;
using bm::test::MinecraftServer;
using bm::test::StatusApi;
using json::Json;

namespace {

// The default host is loopback, so a test that leaves it alone never depends on name lookup. The
// ping limits keep a failed ping to about a second.
StatusOptions quick_options(std::string default_host = "127.0.0.1") {
  StatusOptions o;
  o.default_host = std::move(default_host);
  o.ping = {.connect = 1000ms, .io = 500ms, .overall = 1000ms};
  return o;
}

// A missing or non-string host gives the default, while an empty string is kept. A port counts
// only as a non-negative integer, so 25565.0, -1 and "25570" give 25565. Larger integers keep
// their low 16 bits: 90000 - 65536 = 24464, and 65536 becomes 0.
TEST(ServerStatusTarget, HostAndPortForms) {
  struct Case {
    const char* status;
    const char* host;
    uint16_t port;
  } cases[] = {
      {R"({})", "default.example", 25565},
      {R"({"host":"mc.example","port":25570})", "mc.example", 25570},
      {R"({"host":"","port":0})", "", 0},
      {R"({"host":5,"port":null})", "default.example", 25565},
      {R"({"host":null})", "default.example", 25565},
      {R"({"port":25565.0})", "default.example", 25565},
      {R"({"port":25570.5})", "default.example", 25565},
      {R"({"port":-1})", "default.example", 25565},
      {R"({"port":"25570"})", "default.example", 25565},
      {R"({"port":90000})", "default.example", 24464},
      {R"({"port":65535})", "default.example", 65535},
      {R"({"port":65536})", "default.example", 0},
      {R"({"port":18446744073709551615})", "default.example", 65535},
  };
  for (const auto& c : cases) {
    auto t = status_ping_target(Json::parse(c.status), "default.example");
    EXPECT_EQ(t.host, c.host) << c.status;
    EXPECT_EQ(t.port, c.port) << c.status;
  }
}

TEST(ServerStatus, OnlineServerGetsTheMeasuredLatencyInPlaceOfTheServices) {
  StatusApi api;
  MinecraftServer mc;
  api.answer(fmt(R"({"online":true,"host":"127.0.0.1","port":{},"latencyMs":99999,"playersOnline":3,"motd":"привет"})", mc.port()));
  // The default host cannot resolve, as .invalid is a reserved domain, so a measured latency shows
  // that the host from the answer was used.
  auto status = fetch_server_status(api.base(), quick_options("unused.invalid"));
  ASSERT_TRUE(status) << status.error();
  ASSERT_TRUE((*status)["latencyMs"].is_number_unsigned());
  EXPECT_GE((*status)["latencyMs"].get<uint64_t>(), 1u);
  // The ping gives up after 1000ms, so a value below 99999 cannot be the one the service sent.
  EXPECT_LT((*status)["latencyMs"].get<uint64_t>(), 99999u);
  EXPECT_EQ((*status)["playersOnline"], 3);
  EXPECT_EQ((*status)["motd"], "привет");
  EXPECT_EQ(mc.connections(), 1);
  EXPECT_EQ(api.last_authorization(), "");
}

// Only the port comes from the answer; the connection counted below can be made only through the
// default host.
TEST(ServerStatus, MissingHostPingsTheDefaultHost) {
  StatusApi api;
  MinecraftServer mc;
  api.answer(fmt(R"({"online":true,"port":{}})", mc.port()));
  auto status = fetch_server_status(api.base(), quick_options("127.0.0.1"));
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->contains("latencyMs"));
  EXPECT_EQ(mc.connections(), 1);
}

// The first row is online, but its port refuses. The others name a live server while online is
// false, missing, 1 or "true", none of which counts as the boolean true. The stale latencyMs of 5
// must go in every row, and the other fields stay.
TEST(ServerStatus, LatencyRemovedWithoutASuccessfulPing) {
  bm::test::RefusingPort refusing;
  MinecraftServer mc;
  struct Case {
    std::string body;
    bool pinged;
  } cases[] = {
      {fmt(R"({"online":true,"host":"127.0.0.1","port":{},"latencyMs":5})", refusing.port()), false},
      {fmt(R"({"online":false,"host":"127.0.0.1","port":{},"latencyMs":5})", mc.port()), false},
      {fmt(R"({"host":"127.0.0.1","port":{},"latencyMs":5})", mc.port()), false},
      {fmt(R"({"online":1,"host":"127.0.0.1","port":{},"latencyMs":5})", mc.port()), false},
      {fmt(R"({"online":"true","host":"127.0.0.1","port":{},"latencyMs":5})", mc.port()), false},
  };
  StatusApi api;
  for (const auto& c : cases) {
    api.answer(c.body);
    auto status = fetch_server_status(api.base(), quick_options());
    ASSERT_TRUE(status) << c.body << ": " << status.error();
    EXPECT_FALSE(status->contains("latencyMs")) << c.body;
    EXPECT_TRUE(status->contains("host")) << c.body;
  }
  // The live server saw no connection, so the ping was skipped for those rows, not tried and lost.
  EXPECT_EQ(mc.connections(), 0);
}

// The array row holds an object with online set to true; it comes back as it was, since only a
// top-level object is acted on.
TEST(ServerStatus, AnswersThatAreNotObjectsPassUnchanged) {
  StatusApi api;
  for (const char* body : {R"([1,{"online":true}])", R"("up")", "null", "42", "true"}) {
    api.answer(body);
    auto status = fetch_server_status(api.base(), quick_options());
    ASSERT_TRUE(status) << body << ": " << status.error();
    EXPECT_EQ(*status, Json::parse(body)) << body;
  }
}

// The body decides, not the HTTP code: readable JSON with code 500 is an answer, and latencyMs is
// still taken out of it. HTML fails to parse under 200 as well as under 404 and 502.
TEST(ServerStatus, AnyHttpStatusIsReadAsTheAnswer) {
  StatusApi api;
  api.answer(R"({"error":"maintenance","latencyMs":3})", 500);
  auto status = fetch_server_status(api.base(), quick_options());
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, Json::parse(R"({"error":"maintenance"})"));

  for (int code : {200, 404, 502}) {
    api.answer("<html><body>Bad gateway</body></html>", code, "text/html");
    auto html = fetch_server_status(api.base(), quick_options());
    ASSERT_FALSE(html) << code;
    EXPECT_TRUE(starts_with(html.error(), "Ошибка разбора статуса: ")) << html.error();
  }
}

TEST(ServerStatus, TrailingSlashesReachTheSameEndpoint) {
  StatusApi api;
  api.answer(R"({"online":false})");
  for (const std::string& base : {api.base() + "/", api.base() + "///"}) {
    auto status = fetch_server_status(base, quick_options());
    ASSERT_TRUE(status) << base << ": " << status.error();
    EXPECT_EQ(*status, Json::parse(R"({"online":false})"));
  }
  // One request per base, so neither form caused a redirect or a repeated call.
  EXPECT_EQ(api.requests(), 2);
}

TEST(ServerStatus, UnreachableServiceAndOutsizedAnswers) {
  bm::test::RefusingPort refusing;
  auto down = fetch_server_status(fmt("http://127.0.0.1:{}", refusing.port()), quick_options());
  ASSERT_FALSE(down);
  EXPECT_TRUE(starts_with(down.error(), "Сервер статуса недоступен: ")) << down.error();

  StatusApi api;
  auto options = quick_options();
  const size_t too_deep = json::kMaxDepth + 1;
  api.answer(std::string(too_deep, '[') + std::string(too_deep, ']'));
  auto deep = fetch_server_status(api.base(), options);
  ASSERT_FALSE(deep);
  EXPECT_TRUE(starts_with(deep.error(), "Ошибка разбора статуса: ")) << deep.error();
  api.answer(std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']'));
  EXPECT_TRUE(fetch_server_status(api.base(), options));

  options.max_body = 64;
  api.answer(R"({"motd":")" + std::string(100, 'x') + R"("})");
  auto large = fetch_server_status(api.base(), options);
  ASSERT_FALSE(large);
  EXPECT_TRUE(starts_with(large.error(), "Ошибка разбора статуса: ")) << large.error();

  // An answer whose body stops after its head is unreadable too.
  bm::test::FileServer cut;
  cut.script(std::string(launcher_api::kStatus.path), {{.body = R"({"online":false})", .cut_after = 5}});
  auto partial = fetch_server_status(cut.url(), quick_options());
  ASSERT_FALSE(partial);
  EXPECT_TRUE(starts_with(partial.error(), "Ошибка разбора статуса: ")) << partial.error();
}

TEST(ServerStatus, InvalidUtf8IsReplacedNotRefused) {
  StatusApi api;
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  api.answer("{\"motd\":\"a\xFF" "b\"}");
  auto status = fetch_server_status(api.base(), quick_options());
  ASSERT_TRUE(status) << status.error();
  // EF BF BD is U+FFFD in UTF-8, one replacement for the one bad byte.
  EXPECT_EQ((*status)["motd"], "a\xEF\xBF\xBD" "b");
}

}  // namespace
