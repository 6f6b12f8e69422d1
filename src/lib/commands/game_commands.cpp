// Game installation and launch commands.
#include "lib/commands/commands.hpp"
#include "lib/state_access.hpp"
#include "minecraft/manifest.hpp"
#include "minecraft/modpack.hpp"

namespace bm::commands {

CommandResult get_crash_tail(App&, const Args&) { return not_available_yet("get_crash_tail"); }
CommandResult open_latest_log(App&, const Args&) { return not_available_yet("open_latest_log"); }
CommandResult get_visual_packs_state(App&, const Args&) { return not_available_yet("get_visual_packs_state"); }

CommandResult apply_graphics_preset(App&, const Args& args) {
  BM_TRY(args.string("preset"));
  return not_available_yet("apply_graphics_preset");
}

CommandResult apply_visual_pack(App&, const Args& args) {
  BM_TRY(args.string("kind"));
  BM_TRY(args.string("packId"));
  return not_available_yet("apply_visual_pack");
}

CommandResult repair_client(App&, const Args&) { return not_available_yet("repair_client"); }
CommandResult get_optional_mods(App& app, const Args&) {
  std::string auth_url;
  // The address is copied into a local string first, so the fetch below does not reach into the
  // app state.
  BM_TRY_ASSIGN(auth_url, copy_auth_url(app));
  // auth_url is captured by reference and has to outlive the fetch; it does, since the result is
  // used in this same function.
  auto mods = run_blocking([&] { return minecraft::fetch_optional_mods(auth_url); });
  if (!mods) return fail(std::move(mods.error()));
  // Started as an array, so that an empty list of mods gives [] and not null.
  json::Ordered out = json::Ordered::array();
  for (const auto& m : *mods) out.push_back(minecraft::optional_mod_to_json(m));
  return out;
}
CommandResult is_game_running(App&, const Args&) { return not_available_yet("is_game_running"); }
CommandResult stop_game(App&, const Args&) { return not_available_yet("stop_game"); }

CommandResult launch_game(App&, const Args& args) {
  // Only the outer shape of the session is checked: an object or an array passes, a string or a
  // number gets the invalid type message. The bool carries nothing; what counts is whether the
  // result holds an error.
  if (auto m = args.record("session", [](const json::Json& v) -> Result<bool> {
        if (!v.is_object() && !v.is_array())
          return fail("invalid type: " + json::describe(v) + ", expected struct McSessionResponse");
        return true;
      });
      !m)
    return fail(m.error());
  return not_available_yet("launch_game");
}

}  // namespace bm::commands
