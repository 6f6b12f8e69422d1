#pragma once
// The resource pack and the two shader packs the launcher offers: their files
// under "/files/" of the web API, the option-file lines that switch them, and
// the choice the option files express now.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "minecraft/game_dir_lock.hpp"
#include "minecraft/optional_mod_choice.hpp"
#include "state/settings.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

struct VisualPack {
  std::string_view kind;     // "resourcepack" or "shaderpack"
  std::string_view id;       // as the page sends it
  std::string_view path;     // relative to the game folder
  std::string_view file;     // as the option files name it
  std::string_view mod;      // the optional mod whose file it is, or empty
};

// Resource pack, enhanced shader pack, vibrant shader pack: the order of
// `installedFiles`.
const std::vector<VisualPack>& visual_packs();
// The pack of this exact (kind, id), or nullptr.
const VisualPack* find_visual_pack(std::string_view kind, std::string_view id);

struct VisualPacksState {
  std::string activeResourcePack;          // "faithful-32x" or "vanilla"
  std::string activeShaderPack;            // "sildurs-vibrant-lite", "sildurs-enhanced" or "off"
  std::vector<std::string> installedFiles;  // pack paths present as regular files
  bool isMacOs = false;
  bool operator==(const VisualPacksState&) const = default;
};

// Read from options.txt, optionsshaders.txt and the pack files; never fails.
VisualPacksState visual_packs_state(const fs::path& game_dir);
json::Ordered visual_packs_state_to_json(const VisualPacksState& s);

// A pack file larger than this is refused while it streams in.
inline constexpr uint64_t kMaxPackBytes = 512ull << 20;

// Makes sure the pack file is present (a regular file over 1,024 bytes),
// else fetches {base}/files/{path} with download_with_resume (120 s limit per
// attempt, the low-speed limit, at most kMaxPackBytes checked at the head);
// the answer must be a ZIP archive. A failure leaves no partial file.
Status download_pack(std::string_view mc_auth_url, const fs::path& game_dir, std::string_view relative_path);

// Writes the choice into the option files (nothing for an unknown kind).
Status apply_pack_selection(const fs::path& game_dir, std::string_view kind, std::string_view pack_id);

// What a pack choice gives back: the state afterwards, for a shader pack other
// than "off" the change to the optional-mod list, and the game-folder lock,
// held until the caller has stored that change (a launch waiting for the
// folder then reads the list with it).
struct VisualPackOutcome {
  VisualPacksState packs;
  std::optional<ModListChange> mods;  // none: the setting is not the pack's to change
  GameDirLock lock;
};

// The blocking work of `apply_visual_pack` on a settings copy: download (under
// a lock of the pack file only), then option files under the game-folder lock.
Result<VisualPackOutcome> apply_visual_pack_with_mods(const LauncherSettings& settings, std::string_view kind,
                                                       std::string_view pack_id);

}  // namespace bm::minecraft
