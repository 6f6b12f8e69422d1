// get_server_status through the headless host: a loopback status API and a
// loopback Minecraft server stand in for the server's web site and game server.
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/headless_process.hpp"
#include "fakes/minecraft_server.hpp"
#include "fakes/status_api.hpp"
#include "test_support.hpp"

using namespace bm::test;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Points mcAuthUrl at `base` through save_settings.
void use_base(HeadlessProcess& host, int id, const std::string& base) {
  host.send(id, "get_launcher_state");
  auto state = host.reply(id);
  ASSERT_TRUE(state && (*state)["ok"] == true);
  Json settings = (*state)["value"]["settings"];
  settings["mcAuthUrl"] = base;
  host.send(id + 1, "save_settings", {{"settings", settings}});
  auto saved = host.reply(id + 1);
  ASSERT_TRUE(saved && (*saved)["ok"] == true);
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(HeadlessStatus, StatusWithMeasuredPingAndItsFailures) {
  TempDir home;
  StatusApi api;
  MinecraftServer mc;
  MinecraftServer silent({.silent = true});
  RefusingPort refusing;
  // The ping falls back to the built-in web host when the answer names none.
  write_file(home / "endpoints.json", Json{{"webHost", "127.0.0.1"}}.dump());
  HeadlessProcess host(home.path(), home / "endpoints.json");
  use_base(host, 1, api.base() + "//");

  api.answer(R"({"online":true,"port":)" + std::to_string(mc.port()) + R"(,"latencyMs":99999,"playersOnline":2,"motd":"x"})");
  host.send(10, "get_server_status");
  auto online = host.reply(10);
  ASSERT_TRUE(online);
  ASSERT_EQ((*online)["ok"], true) << online->dump();
  const Json& value = (*online)["value"];
  ASSERT_TRUE(value["latencyMs"].is_number_unsigned()) << value.dump();
  EXPECT_GE(value["latencyMs"].get<uint64_t>(), 1u);
  EXPECT_LT(value["latencyMs"].get<uint64_t>(), 99999u);
  EXPECT_EQ(value["playersOnline"], 2);
  EXPECT_EQ(mc.connections(), 1);
  EXPECT_EQ(api.last_authorization(), "");
  // Members in ascending key order on the wire.
  const std::string& line = host.raw_lines().back();
  EXPECT_LT(line.find("\"latencyMs\""), line.find("\"motd\""));
  EXPECT_LT(line.find("\"motd\""), line.find("\"online\""));

  // A peer that never answers the ping: the status comes back without a latency, soon.
  api.answer(R"({"online":true,"host":"127.0.0.1","port":)" + std::to_string(silent.port()) + R"(,"latencyMs":5})");
  const auto start = std::chrono::steady_clock::now();
  host.send(11, "get_server_status");
  auto unpinged = host.reply(11);
  ASSERT_TRUE(unpinged && (*unpinged)["ok"] == true) << (unpinged ? unpinged->dump() : "no reply");
  EXPECT_FALSE((*unpinged)["value"].contains("latencyMs"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);

  api.answer("<html>Bad gateway</html>", 502, "text/html");
  host.send(12, "get_server_status");
  auto html = host.reply(12);
  ASSERT_TRUE(html && (*html)["ok"] == false);
  EXPECT_TRUE(starts_with((*html)["error"].get<std::string>(), "Ошибка разбора статуса: ")) << html->dump();

  use_base(host, 20, "http://127.0.0.1:" + std::to_string(refusing.port()));
  host.send(22, "get_server_status");
  auto down = host.reply(22);
  ASSERT_TRUE(down && (*down)["ok"] == false);
  EXPECT_TRUE(starts_with((*down)["error"].get<std::string>(), "Сервер статуса недоступен: ")) << down->dump();
  EXPECT_EQ(host.finish(), 0);
}
