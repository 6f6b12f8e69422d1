#pragma once
// The `launch-progress` event: what the launch is doing, for the front end.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/events.hpp"
#include "common/json/json_strict.hpp"
#include "minecraft/game_sink.hpp"
#include "minecraft/progress_reporter.hpp"

namespace bm::minecraft {

// The launch's phases in their order, with the percentage each starts at.
struct LaunchPhase {
  std::string_view text;
  uint8_t percent;
};
namespace phase {
inline constexpr LaunchPhase kCheckJava{"Проверка Java 8...", 5};
inline constexpr LaunchPhase kDownloadJava{"Скачивание портативной Java 8 (Temurin)...", 10};
inline constexpr LaunchPhase kUnpackJava{"Распаковка Java 8...", 22};
inline constexpr LaunchPhase kManifest{"Загрузка манифеста сборки...", 28};
inline constexpr LaunchPhase kAuthlib{"Проверка authlib-injector...", 34};
inline constexpr LaunchPhase kMinecraft{"Проверка Minecraft 1.7.10 и библиотек...", 42};
inline constexpr LaunchPhase kAssets{"Проверка ассетов Minecraft 1.7.10...", 60};  // objects: up to 15 more
inline constexpr LaunchPhase kModpack{"Синхронизация модов и конфигов...", 78};    // files: up to 18 more
inline constexpr uint8_t kStartPercent = 98;                                    // "Запуск {server}..."
inline constexpr LaunchPhase kRunning{"Игра запущена", 100};
inline constexpr uint8_t kAssetObjectsSpan = 15;
inline constexpr uint8_t kModpackFilesSpan = 18;
}  // namespace phase

struct LaunchProgress {
  std::string phase;     // Russian text of the step
  uint8_t percent = 0;   // 0..100
};

// {"phase":...,"percent":...} in this order.
json::Ordered launch_progress_to_json(const LaunchProgress& p);

// Emits `launch-progress` to the page; a failing emit is ignored.
void emit_launch_progress(const GameSink& sink, std::string_view phase, uint8_t percent);
void emit_launch_progress(const GameSink& sink, const LaunchPhase& phase);
// "Распаковка Java 8..." at 22, before the runtime archive is unpacked.
void emit_unpacking_progress(const GameSink& sink);

// What loop steps are handed when they report progress themselves.
ProgressReporter progress_reporter(const GameSink& sink);

}  // namespace bm::minecraft
