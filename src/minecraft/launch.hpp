#pragma once
// The launch routine behind `launch_game`: checks, then Java, the modpack
// manifest, the authentication agent, Minecraft with its libraries and natives,
// the assets, the modpack files and the option files, in this order, with
// `launch-progress` from 5 to 100; then the Java command line of the Forge
// launch wrapper, the process start and its supervision.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/net/endpoints.hpp"
#include "common/result.hpp"
#include "common/thread/sleep.hpp"
#include "minecraft/game_sink.hpp"
#include "state/settings.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

// Waits of the routine, replaceable in tests: the 1.2 s look at a game started
// with closeOnLaunch, and the waits between download attempts of the runtime.
struct LaunchWaits {
  Sleeper close_on_launch_wait = real_sleep;
  Sleeper download_sleep = real_sleep;
};

// The player the game starts as, with the server the session names; the
// command glue takes it from the account's game session.
struct LaunchPlayer {
  std::optional<std::string> nickname;
  std::optional<std::string> uuid;
  std::optional<std::string> yggdrasilAccessToken;
  std::optional<std::string> yggdrasilUrl;
  std::optional<std::string> serverHost;
  std::optional<uint16_t> serverPort;
  std::optional<std::string> serverName;
};

// Success once the game runs under supervision; otherwise the one error text.
// `preparing` is set while a launch prepares the game folder (the running check
// sees a game only once game.pid is written): a second call meanwhile answers
// "Игра уже запущена" instead of installing into the same folder at once.
// `settings_now`, when given, reads the settings again once the game-folder
// lock is held, so a pack or preset that held the folder meanwhile is seen;
// the game folder stays the one locked.
using SettingsReader = std::function<Result<LauncherSettings>()>;
Status run_launch(const GameSink& sink, const Endpoints& endpoints, const LauncherSettings& settings,
                  const LaunchPlayer& player, std::atomic<bool>& preparing, const LaunchWaits& waits = {},
                  const SettingsReader& settings_now = {});

// `ramMb` clamped to 2048..16384.
uint32_t max_heap_mb(uint32_t ram_mb);

struct GameCommandLine {
  fs::path java;
  uint32_t ram_mb = 0;
  fs::path natives_dir;
  fs::path agent_jar;
  std::string yggdrasil_url;
  std::vector<fs::path> class_path;
  std::string nickname;
  std::string minecraft_version;
  fs::path game_dir;
  fs::path assets_dir;
  std::string asset_index;
  std::string uuid;
  std::string access_token;
  // Only with autoConnect.
  std::optional<std::string> server_host;
  std::optional<uint16_t> server_port;
};

// The program and its arguments, each one argument (no shell).
std::vector<std::string> game_arguments(const GameCommandLine& c);

}  // namespace bm::minecraft
