#pragma once
// Repair without a launch: the modpack files of the player's optional-mod
// choice checked by SHA-256 and fetched again where missing or damaged, stale
// mods and managed shader packs removed, the mod config tweaks applied again.
// Java, the client, libraries, assets and option files are left to the launch.
#include <string>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "minecraft/modpack.hpp"
#include "state/settings.hpp"

namespace bm::minecraft {

// checked: selected files examined, repaired: of those fetched, removed:
// files deleted from mods and shaderpacks.
using RepairResult = SyncCounts;

// Holds the game-folder lock for its whole run. Sends no progress.
Result<RepairResult> repair_game_files(const LauncherSettings& settings);

// {"checked","repaired","removed"}.
json::Ordered repair_result_to_json(const RepairResult& r);

}  // namespace bm::minecraft
