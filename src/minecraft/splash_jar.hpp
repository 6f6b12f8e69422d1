#pragma once
// The built-in splash jar: first on the class path, its title picture takes
// the place of the game's own start-up logo.
#include <filesystem>
#include <optional>
#include <string_view>

namespace bm::minecraft {

// The jar's built-in bytes.
std::string_view splash_jar_bytes();

// True unless `file_bytes` are exactly the built-in jar.
bool splash_jar_differs(std::string_view file_bytes);

// Writes tools/brindlemoor-splash.jar when it is unreadable or differs (a
// failure is ignored); the jar's path when the file then exists.
std::optional<std::filesystem::path> ensure_splash_jar(const std::filesystem::path& game_dir);

}  // namespace bm::minecraft
