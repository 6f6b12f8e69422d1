#pragma once
// The game folder a command works in. An empty setting would make every
// relative path land in the launcher's working folder, where repair deletes
// jars, so it is refused before any file is touched.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace bm {

inline constexpr const char* kNoGameFolder = "Папка игры не задана — укажите её в настройках";

// The setting made absolute, or kNoGameFolder for an empty one.
Result<std::filesystem::path> usable_game_folder(std::string_view game_dir);

}  // namespace bm
