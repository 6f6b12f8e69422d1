#include "minecraft/repair.hpp"

#include <system_error>

#include "common/io/files.hpp"
#include "common/io/game_folder.hpp"
#include "common/net/http.hpp"
#include "minecraft/game_dir_lock.hpp"
#include "minecraft/manifest.hpp"
#include "minecraft/options_files.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kGameDirFailed = "Не удалось создать папку игры: ";
constexpr const char* kClientFailed = "HTTP client error: ";

}  // namespace

Result<RepairResult> repair_game_files(const LauncherSettings& settings) {
  fs::path game_dir;
  BM_TRY_ASSIGN(game_dir, usable_game_folder(settings.gameDir));
  // Taken before the first change to the folder and held by this local until the function returns.
  GameDirLock lock = lock_game_dir(game_dir);

  std::error_code ec;
  fs::create_directories(game_dir / "mods", ec);
  if (ec) return fail(kGameDirFailed + files::describe_errno(ec.value()));
  // The macOS jar is never needed here; the splash jar is written again by the next launch.
  fs::remove(game_dir / "tools" / "lwjgl-2.9.1-macos.jar", ec);
  // The error code of both removals goes unread: a jar that stays behind does not stop the repair.
  fs::remove(game_dir / "tools" / "brindlemoor-splash.jar", ec);

  auto client = http::Client::create(kRepairManifest.client);
  if (!client) return fail(kClientFailed + client.error());
  ModpackManifest manifest;
  BM_TRY_ASSIGN(manifest, fetch_manifest(*client, settings.mcAuthUrl, kRepairManifest));
  RepairResult counts;
  BM_TRY_ASSIGN(counts, sync_modpack_files(game_dir, manifest, settings.enabledOptionalMods, *client, nullptr));
  // Runs only after a successful sync, so it edits the configs as the sync left them.
  apply_mod_config_tweaks(game_dir);
  return counts;
}

json::Ordered repair_result_to_json(const RepairResult& r) {
  json::Ordered out = json::Ordered::object();
  out["checked"] = r.checked;
  out["repaired"] = r.repaired;
  out["removed"] = r.removed;
  return out;
}

}  // namespace bm::minecraft
