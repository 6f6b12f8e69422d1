// get_launcher_state and save_settings: the page's view of the shell's state.
#include "app/commands/commands.hpp"
#include "app/memory_probe.hpp"
#include "app/state_access.hpp"
#include "build_config.hpp"

namespace bm::commands {

namespace {

// The command's name goes between the two halves, inside the quotation marks, so neither half is a
// whole sentence alone.
constexpr const char* kUnavailableBefore = "Функция «";
constexpr const char* kUnavailableAfter = "» пока недоступна в этой версии лаунчера";

}  // namespace

CommandResult get_launcher_state(App& app, const Args&) {
  auto state = app.state.lock();
  if (!state) return fail(kStateLockPoisoned);
  uint64_t total = detect_total_ram_mb();  // held under the lock, as the page expects a consistent view
  json::Ordered out = json::Ordered::object();
  out["settings"] = launcher_settings_to_json((*state)->settings);
  // The page learns only whether an access token is stored, not its value or whether the service
  // still accepts it.
  out["hasTokens"] = (*state)->tokens.accessToken.has_value();
  out["appVersion"] = build::app_version;
  out["systemRamMb"] = total;
  out["recommendedRamMb"] = recommended_ram_mb(total);
  return out;
}

CommandResult save_settings(App& app, const Args& args) {
  LauncherSettings settings;
  BM_TRY_ASSIGN(settings, args.record("settings", launcher_settings_from_json));
  // Parsing has succeeded by now, so a malformed record never replaces the stored settings. The
  // answer is built from the parsed record rather than from the page's raw JSON.
  BM_TRY(store_settings(app, settings));
  return launcher_settings_to_json(settings);
}

CommandResult not_available_yet(std::string_view command) {
  return fail(kUnavailableBefore + std::string(command) + kUnavailableAfter);
}

}  // namespace bm::commands
