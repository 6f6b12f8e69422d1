#include "minecraft/launch_progress.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes/game_recorder.hpp"

namespace bm::minecraft {
namespace {

TEST(LaunchProgress, EmitsCompactPayloadWithTextUnchanged) {
  test::GameRecorder game;
  emit_launch_progress(game.sink(), "Проверка Java 8...", 5);
  emit_unpacking_progress(game.sink());
  progress_reporter(game.sink())("Моды: 3/10", 61);
  auto events = game.events();
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) EXPECT_EQ(e.name, "launch-progress");
  EXPECT_EQ(json::dump_compact(events[0].payload), R"({"phase":"Проверка Java 8...","percent":5})");
  EXPECT_EQ(json::dump_compact(events[1].payload), R"({"phase":"Распаковка Java 8...","percent":22})");
  EXPECT_EQ(json::dump_compact(events[2].payload), R"({"phase":"Моды: 3/10","percent":61})");
}

TEST(LaunchProgress, AFailingEmitIsIgnored) {
  GameSink broken;
  broken.emit = [](std::string_view, const json::Ordered&) { throw std::runtime_error("no page"); };
  EXPECT_NO_THROW(emit_launch_progress(broken, "x", 1));
}

}  // namespace
}  // namespace bm::minecraft
