/*
 * Pins the JSON in which launch progress goes out, by sending it through a game sink into a fake
 * host that records events, and checks that a host that throws does not disturb the caller.
 */
#include "minecraft/launch_progress.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/commands/game_sink.hpp"
#include "fakes/fake_host.hpp"

namespace bm::minecraft {
namespace {

TEST(LaunchProgress, EmitsCompactPayloadWithTextUnchanged) {
  test::FakeHost host;
  emit_launch_progress(commands::game_sink(host), "Проверка Java 8...", 5);
  emit_unpacking_progress(commands::game_sink(host));
  progress_reporter(commands::game_sink(host))("Моды: 3/10", 61);
  auto events = host.events();
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) EXPECT_EQ(e.name, "launch-progress");
  // Comparing the dumped text pins the key order too, phase before percent, which comparing parsed
  // values might let through.
  EXPECT_EQ(json::dump_compact(events[0].payload), R"({"phase":"Проверка Java 8...","percent":5})");
  EXPECT_EQ(json::dump_compact(events[1].payload), R"({"phase":"Распаковка Java 8...","percent":22})");
  EXPECT_EQ(json::dump_compact(events[2].payload), R"({"phase":"Моды: 3/10","percent":61})");
}

TEST(LaunchProgress, AFailingEmitIsIgnored) {
  struct BrokenHost : test::FakeHost {
    void emit(std::string_view, const nlohmann::ordered_json&) override { throw std::runtime_error("no page"); }
  } host;
  EXPECT_NO_THROW(emit_launch_progress(commands::game_sink(host), "x", 1));
}

}  // namespace
}  // namespace bm::minecraft
