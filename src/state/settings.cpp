#include "state/settings.hpp"

#include <array>

#include "common/files.hpp"
#include "common/user_folders.hpp"

namespace bm {

std::string default_graphics_preset() { return "balanced"; }

LauncherSettings default_launcher_settings(const Endpoints& endpoints) {
  LauncherSettings s;
  auto base = folders::local_data();
  if (!base) base = folders::profile();
  std::filesystem::path dir = base ? *base : std::filesystem::path(".");
  s.gameDir = files::path_text(dir / kGameFolderName);
  s.mcAuthUrl = endpoints.web_address();
  return s;
}

namespace {
constexpr std::array<std::string_view, 11> kSettingsKeys = {
    "gameDir",        "ramMb",        "mcAuthUrl",   "theme",        "autoConnect",        "closeOnLaunch",
    "discordRpc",     "notifyPlayerJoin", "graphicsPreset", "javaOverride", "enabledOptionalMods"};
constexpr std::array<std::string_view, 3> kTokenKeys = {"accessToken", "refreshToken", "accessExpiresAt"};
constexpr std::array<std::string_view, 2> kStateKeys = {"settings", "tokens"};

}  // namespace

Result<LauncherSettings> launcher_settings_from_json(const json::Json& v) {
  auto rec = json::RecordReader::open(v, "LauncherSettings", kSettingsKeys, 10);
  if (!rec) return fail(rec.error());
  LauncherSettings s;
  BM_TRY_ASSIGN(s.gameDir, json::req_string(rec->field(0), "gameDir"));
  BM_TRY_ASSIGN(s.ramMb, json::req_u32(rec->field(1), "ramMb"));
  BM_TRY_ASSIGN(s.mcAuthUrl, json::req_string(rec->field(2), "mcAuthUrl"));
  BM_TRY_ASSIGN(s.theme, json::req_string(rec->field(3), "theme"));
  BM_TRY_ASSIGN(s.autoConnect, json::req_bool(rec->field(4), "autoConnect"));
  BM_TRY_ASSIGN(s.closeOnLaunch, json::bool_or(rec->field(5), true));
  BM_TRY_ASSIGN(s.discordRpc, json::bool_or(rec->field(6), true));
  BM_TRY_ASSIGN(s.notifyPlayerJoin, json::bool_or(rec->field(7), true));
  BM_TRY_ASSIGN(s.graphicsPreset, json::string_or(rec->field(8), default_graphics_preset()));
  BM_TRY_ASSIGN(s.javaOverride, json::opt_string(rec->field(9)));
  BM_TRY_ASSIGN(s.enabledOptionalMods, json::opt_string_list(rec->field(10)));
  return s;
}

Result<StoredTokens> stored_tokens_from_json(const json::Json& v) {
  auto rec = json::RecordReader::open(v, "StoredTokens", kTokenKeys, 3);
  if (!rec) return fail(rec.error());
  StoredTokens t;
  BM_TRY_ASSIGN(t.accessToken, json::opt_string(rec->field(0)));
  BM_TRY_ASSIGN(t.refreshToken, json::opt_string(rec->field(1)));
  BM_TRY_ASSIGN(t.accessExpiresAt, json::opt_i64(rec->field(2)));
  return t;
}

Result<PersistedState> persisted_state_from_json(const json::Json& v) {
  auto rec = json::RecordReader::open(v, "PersistedState", kStateKeys, 2);
  if (!rec) return fail(rec.error());
  if (!rec->field(0)) return fail("missing field `settings`");
  if (!rec->field(1)) return fail("missing field `tokens`");
  PersistedState p;
  BM_TRY_ASSIGN(p.settings, launcher_settings_from_json(*rec->field(0)));
  BM_TRY_ASSIGN(p.tokens, stored_tokens_from_json(*rec->field(1)));
  return p;
}

Result<PersistedState> parse_persisted_state(std::string_view bytes) {
  auto v = json::parse_strict(bytes);
  if (!v) return fail(v.error());
  return persisted_state_from_json(*v);
}

json::Ordered launcher_settings_to_json(const LauncherSettings& s) {
  json::Ordered o = json::Ordered::object();
  o["gameDir"] = s.gameDir;
  o["ramMb"] = s.ramMb;
  o["mcAuthUrl"] = s.mcAuthUrl;
  o["theme"] = s.theme;
  o["autoConnect"] = s.autoConnect;
  o["closeOnLaunch"] = s.closeOnLaunch;
  o["discordRpc"] = s.discordRpc;
  o["notifyPlayerJoin"] = s.notifyPlayerJoin;
  o["graphicsPreset"] = s.graphicsPreset;
  o["javaOverride"] = json::or_null(s.javaOverride);
  o["enabledOptionalMods"] = s.enabledOptionalMods ? json::Ordered(*s.enabledOptionalMods) : json::Ordered(nullptr);
  return o;
}

json::Ordered stored_tokens_to_json(const StoredTokens& t) {
  json::Ordered o = json::Ordered::object();
  o["accessToken"] = json::or_null(t.accessToken);
  o["refreshToken"] = json::or_null(t.refreshToken);
  o["accessExpiresAt"] = json::or_null(t.accessExpiresAt);
  return o;
}

json::Ordered persisted_state_to_json(const PersistedState& p) {
  json::Ordered o = json::Ordered::object();
  o["settings"] = launcher_settings_to_json(p.settings);
  o["tokens"] = stored_tokens_to_json(p.tokens);
  return o;
}

std::string settings_to_json(const LauncherSettings& s) { return json::dump_compact(launcher_settings_to_json(s)); }

}  // namespace bm
