#include "state/settings.hpp"

#include <array>

#include "common/io/files.hpp"
#include "common/io/user_folders.hpp"
#include "common/json/json_record.hpp"

namespace bm {

// The same text is the graphicsPreset initialiser in LauncherSettings; change both together, or
// fresh settings and the reading table will disagree.
std::string default_graphics_preset() { return "balanced"; }

LauncherSettings default_launcher_settings(const Endpoints& endpoints) {
  // Fields not assigned here keep their member initialisers, such as ramMb at 4096.
  LauncherSettings s;
  auto base = folders::local_data();
  if (!base) base = folders::profile();
  // With a base of /data the game folder is /data/BrindlemoorMinecraft; with neither folder known
  // it is relative to the working directory.
  std::filesystem::path dir = base ? *base : std::filesystem::path(".");
  s.gameDir = files::path_text(dir / kGameFolderName);
  s.mcAuthUrl = endpoints.web_address();
  return s;
}

namespace {

using S = LauncherSettings;
using T = StoredTokens;

const json::RecordTable<LauncherSettings>& settings_table() {
  // Built once, on first use. A new member needs an entry here to be stored at all, and an
  // or_default value should match the member's initialiser, as the present four do.
  static const json::RecordTable<LauncherSettings> table("LauncherSettings", 10, {
      json::required("gameDir", &S::gameDir),
      json::required("ramMb", &S::ramMb),
      json::required("mcAuthUrl", &S::mcAuthUrl),
      json::required("theme", &S::theme),
      json::required("autoConnect", &S::autoConnect),
      json::or_default("closeOnLaunch", &S::closeOnLaunch, true),
      json::or_default("discordRpc", &S::discordRpc, true),
      json::or_default("notifyPlayerJoin", &S::notifyPlayerJoin, true),
      json::or_default("graphicsPreset", &S::graphicsPreset, default_graphics_preset()),
      json::optional("javaOverride", &S::javaOverride),
      json::optional("enabledOptionalMods", &S::enabledOptionalMods),
  });
  return table;
}

const json::RecordTable<StoredTokens>& tokens_table() {
  static const json::RecordTable<StoredTokens> table("StoredTokens", 3, {
      json::optional("accessToken", &T::accessToken),
      json::optional("refreshToken", &T::refreshToken),
      json::optional("accessExpiresAt", &T::accessExpiresAt),
  });
  return table;
}

// The order matters: persisted_state_from_json() fetches these by position, 0 for settings and 1
// for tokens.
constexpr std::array<std::string_view, 2> kStateKeys = {"settings", "tokens"};

}  // namespace

Result<LauncherSettings> launcher_settings_from_json(const json::Json& v) { return settings_table().read(v); }

Result<StoredTokens> stored_tokens_from_json(const json::Json& v) { return tokens_table().read(v); }

// Both nested records answer a missing key before either is read.
Result<PersistedState> persisted_state_from_json(const json::Json& v) {
  auto rec = json::RecordReader::open(v, "PersistedState", kStateKeys, 2);
  if (!rec) return fail(rec.error());
  if (!rec->field(0)) return fail("missing field `settings`");
  if (!rec->field(1)) return fail("missing field `tokens`");
  PersistedState p;
  // Settings are read before tokens, so when both are invalid the settings error is the one
  // returned.
  BM_TRY_ASSIGN(p.settings, launcher_settings_from_json(*rec->field(0)));
  BM_TRY_ASSIGN(p.tokens, stored_tokens_from_json(*rec->field(1)));
  return p;
}

Result<PersistedState> parse_persisted_state(std::string_view bytes) {
  auto v = json::parse_strict(bytes);
  if (!v) return fail(v.error());
  return persisted_state_from_json(*v);
}

json::Ordered launcher_settings_to_json(const LauncherSettings& s) { return settings_table().write(s); }

json::Ordered stored_tokens_to_json(const StoredTokens& t) { return tokens_table().write(t); }

// Keys keep their insertion order, so settings precede tokens in the saved text.
json::Ordered persisted_state_to_json(const PersistedState& p) {
  json::Ordered o = json::Ordered::object();
  o["settings"] = launcher_settings_to_json(p.settings);
  o["tokens"] = stored_tokens_to_json(p.tokens);
  return o;
}

std::string settings_to_json(const LauncherSettings& s) { return json::dump_compact(launcher_settings_to_json(s)); }

}  // namespace bm
