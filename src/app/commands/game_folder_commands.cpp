// Repair, visual packs and graphics presets: file work in the game folder.
#include "app/commands/commands.hpp"
#include "app/memory_probe.hpp"
#include "app/state_access.hpp"
#include "common/io/game_folder.hpp"
#include "minecraft/graphics_preset.hpp"
#include "minecraft/repair.hpp"
#include "minecraft/visual_packs.hpp"
#include "state/state_file.hpp"

namespace bm::commands {

namespace {

// Writes the command's own fields onto the settings current now, so a
// save_settings made while the work ran is kept, and saves state.json under
// the lock. The work's game-folder lock is still held: a launch waiting for
// the folder reads the settings with this change. A failed save answers its text; the change stays in memory.
template <class Change>
Result<LauncherSettings> store_own_fields(App& app, Change&& change) {
  // One lock covers the change, the save and the returned copy, so the caller gets exactly the
  // settings that were written. Callers do their slow work before coming here, because other
  // commands wait for this lock.
  auto state = app.state.lock();
  if (!state) return fail(kStateLockPoisoned);
  // The change must assign only the fields its command owns; assigning a whole earlier copy would
  // overwrite newer settings.
  change((*state)->settings);
  BM_TRY(save_persisted_state(**state, app.state_file));
  return (*state)->settings;
}

}  // namespace

CommandResult repair_client(App& app, const Args&) {
  LauncherSettings settings;
  BM_TRY_ASSIGN(settings, copy_settings(app));
  // Repair gets a copy of the settings and nothing is written back to the state afterwards.
  auto result = minecraft::repair_game_files(settings);
  if (!result) return fail(std::move(result.error()));
  return minecraft::repair_result_to_json(*result);
}

CommandResult get_visual_packs_state(App& app, const Args&) {
  std::string game_dir;
  BM_TRY_ASSIGN(game_dir, copy_game_dir(app));
  auto folder = usable_game_folder(game_dir);
  // An unusable game folder is not an error for this query: the page gets a fixed state of
  // "vanilla" and "off" instead.
  if (!folder) return minecraft::visual_packs_state_to_json({"vanilla", "off", {}, false});
  return minecraft::visual_packs_state_to_json(minecraft::visual_packs_state(*folder));
}

CommandResult apply_visual_pack(App& app, const Args& args) {
  std::string kind, pack_id;
  BM_TRY_ASSIGN(kind, args.string("kind"));
  BM_TRY_ASSIGN(pack_id, args.string("packId"));
  LauncherSettings settings;
  BM_TRY_ASSIGN(settings, copy_settings(app));
  auto outcome = minecraft::apply_visual_pack_with_mods(settings, kind, pack_id);
  if (!outcome) return fail(std::move(outcome.error()));
  LauncherSettings stored;
  BM_TRY_ASSIGN(stored, store_own_fields(app, [&](LauncherSettings& s) {
    if (outcome->mods) s.enabledOptionalMods = minecraft::changed_mod_list(s.enabledOptionalMods, *outcome->mods);
  }));
  outcome->lock.release();
  json::Ordered out = json::Ordered::object();
  out["packs"] = minecraft::visual_packs_state_to_json(outcome->packs);
  out["settings"] = launcher_settings_to_json(stored);
  return out;
}

CommandResult apply_graphics_preset(App& app, const Args& args) {
  std::string preset;
  BM_TRY_ASSIGN(preset, args.string("preset"));
  LauncherSettings settings;
  BM_TRY_ASSIGN(settings, copy_settings(app));
  const uint64_t total_ram_mb = detect_total_ram_mb();  // outside the lock
  auto outcome = minecraft::apply_preset_with_mods(settings, preset, total_ram_mb);
  if (!outcome) return fail(std::move(outcome.error()));
  LauncherSettings stored;
  BM_TRY_ASSIGN(stored, store_own_fields(app, [&](LauncherSettings& s) {
    s.ramMb = outcome->ramMb;
    s.graphicsPreset = outcome->graphicsPreset;
    s.enabledOptionalMods = minecraft::changed_mod_list(s.enabledOptionalMods, outcome->mods);
  }));
  outcome->lock.release();
  return launcher_settings_to_json(stored);
}

}  // namespace bm::commands
