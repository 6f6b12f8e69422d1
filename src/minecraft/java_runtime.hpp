#pragma once
// Choosing the Java 8 executable for the launch: the player's own
// (`javaOverride`), or a portable runtime under {gameDir}/runtime/jre8, fetched
// from the Adoptium API (Temurin 8 JRE, linux/x64 tar.gz) when it holds none.
// The archive is checked against the SHA-256 the API publishes before it is
// unpacked.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/thread/sleep.hpp"
#include "minecraft/game_sink.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

struct JavaRequest {
  std::optional<std::string> java_override;  // settings `javaOverride`
  fs::path game_dir;                          // settings `gameDir`
  std::string adoptium_api_base;              // Endpoints::adoptiumApiBase
};

// The Java step of the launch: the path of the Java to start, or the error
// that ends the launch. Progress goes out as `launch-progress` events.
Result<fs::path> choose_java(const JavaRequest& request, const GameSink& sink, const Sleeper& sleep = real_sleep);

// The first file named "java" in a folder named "bin" below root, searched
// depth-first (a folder's files before its sub-folders); folders reached twice
// through links are walked once.
std::optional<fs::path> find_java(const fs::path& root);

// Where the runtime archive comes from, and where its checksum is published.
std::string adoptium_binary_url(std::string_view api_base);
std::string adoptium_assets_url(std::string_view api_base);

// Unpacks the archive below root (which exists), with the step's texts.
Status unpack_java_runtime(const fs::path& archive_file, const fs::path& root);

}  // namespace bm::minecraft
