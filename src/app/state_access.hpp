#pragma once
// The copies a command takes from AppState before its work, and the settings
// write-back after it. Each answers "State lock poisoned" on a poisoned lock.
#include <filesystem>
#include <string>

#include "app/app.hpp"

namespace bm {

Result<LauncherSettings> copy_settings(App& app);
Result<std::string> copy_game_dir(App& app);
Result<std::string> copy_auth_url(App& app);
// The game folder for a command working in it: an empty setting answers
// "Папка игры не задана — укажите её в настройках" before any file is touched.
Result<std::filesystem::path> copy_game_folder(App& app);

// Replaces the stored settings with the command's result and saves state.json
// while still holding the lock; a failed save answers its text and the new
// settings stay in memory.
Status store_settings(App& app, const LauncherSettings& settings);

}  // namespace bm
