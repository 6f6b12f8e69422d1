#pragma once
// The per-user folders on Linux: roaming data = $XDG_CONFIG_HOME or ~/.config,
// local data = $XDG_DATA_HOME or ~/.local/share, profile = $HOME. Each is empty
// when it cannot be determined.
#include <filesystem>
#include <optional>

namespace bm::folders {

std::optional<std::filesystem::path> roaming_data();
std::optional<std::filesystem::path> local_data();
std::optional<std::filesystem::path> profile();

}  // namespace bm::folders
