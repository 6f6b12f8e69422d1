#pragma once
// The launcher's one piece of durable state: settings and sign-in tokens.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json/json_strict.hpp"
#include "common/net/endpoints.hpp"
#include "common/result.hpp"

namespace bm {

struct LauncherSettings {
  std::string gameDir;
  uint32_t ramMb = 4096;
  std::string mcAuthUrl;
  std::string theme = "system";
  bool autoConnect = false;
  bool closeOnLaunch = true;
  bool discordRpc = true;
  bool notifyPlayerJoin = true;
  std::string graphicsPreset = "balanced";
  std::optional<std::string> javaOverride;
  std::optional<std::vector<std::string>> enabledOptionalMods;

  bool operator==(const LauncherSettings&) const = default;
};

struct StoredTokens {
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<int64_t> accessExpiresAt;

  bool operator==(const StoredTokens&) const = default;
};

struct PersistedState {
  LauncherSettings settings;
  StoredTokens tokens;

  bool operator==(const PersistedState&) const = default;
};

inline constexpr const char* kStateFolderName = "zineskfgtqn-bsmyeskqx";
inline constexpr const char* kStateFileName = "state.json";
inline constexpr const char* kGameFolderName = "BrindlemoorMinecraft";
// AppState: the one PersistedState of the running launcher, behind its lock.
inline constexpr const char* kStateLockPoisoned = "State lock poisoned";

std::string default_graphics_preset();
// gameDir from the local data folder (else profile, else "."), mcAuthUrl the
// server web address.
LauncherSettings default_launcher_settings(const Endpoints& endpoints);
inline LauncherSettings clone_launcher_settings(const LauncherSettings& s) { return s; }

// Readers by the strict rules; `v` is an already parsed value.
Result<LauncherSettings> launcher_settings_from_json(const json::Json& v);
Result<StoredTokens> stored_tokens_from_json(const json::Json& v);
Result<PersistedState> persisted_state_from_json(const json::Json& v);
// Reads a whole state.json buffer.
Result<PersistedState> parse_persisted_state(std::string_view bytes);

json::Ordered launcher_settings_to_json(const LauncherSettings& s);
json::Ordered stored_tokens_to_json(const StoredTokens& t);
json::Ordered persisted_state_to_json(const PersistedState& p);
std::string settings_to_json(const LauncherSettings& s);  // compact text

}  // namespace bm
