#include "minecraft/launch.hpp"

#include <algorithm>
#include <atomic>

#include "common/io/files.hpp"
#include "common/io/game_folder.hpp"
#include "common/net/http.hpp"
#include "common/text/text.hpp"
#include "common/thread/task.hpp"
#include "minecraft/assets.hpp"
#include "minecraft/game_client.hpp"
#include "minecraft/game_dir_lock.hpp"
#include "minecraft/game_process.hpp"
#include "minecraft/game_spawn.hpp"
#include "minecraft/java_runtime.hpp"
#include "minecraft/launch_progress.hpp"
#include "minecraft/libraries.hpp"
#include "minecraft/manifest.hpp"
#include "minecraft/modpack.hpp"
#include "minecraft/options_files.hpp"
#include "minecraft/servers_dat.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kAlreadyRunning = "Игра уже запущена";
constexpr const char* kNoNickname = "Сначала задайте игровой никнейм";
constexpr const char* kNoUuid = "Отсутствует UUID профиля";
constexpr const char* kNoGameToken = "Отсутствует игровой токен сессии";
constexpr const char* kGameDirFailed = "Не удалось создать папку игры: ";
constexpr const char* kClientFailed = "HTTP client error: ";
constexpr const char* kStartFailed = "Не удалось запустить процесс Minecraft: ";
constexpr const char* kExitedAtOnce = "Игра завершилась сразу после запуска (код {}). Подробности в отчёте о вылете";

// Claims the flag for one launch. The compare-exchange changes false to true in one atomic step,
// so of two simultaneous calls exactly one becomes the owner. The destructor clears the flag for
// the owner alone; otherwise a refused call would free the flag while the first launch is still
// preparing. Being a scope guard, it covers each early return of run_launch.
struct PreparingGuard {
  std::atomic<bool>& flag;
  bool owned = false;
  explicit PreparingGuard(std::atomic<bool>& f) : flag(f) {
    bool expected = false;
    owned = flag.compare_exchange_strong(expected, true);
  }
  ~PreparingGuard() {
    if (owned) flag = false;
  }
};

// Tests presence in a fixed order, so a player lacking everything gets the nickname text first. An
// empty string counts as present. run_launch dereferences these three optionals later without
// testing them again, and relies on this check for that.
Status check_player(const LaunchPlayer& s) {
  if (!s.nickname) return fail(kNoNickname);
  if (!s.uuid) return fail(kNoUuid);
  if (!s.yggdrasilAccessToken) return fail(kNoGameToken);
  return {};
}

}  // namespace

// For example 1024 becomes 2048, 6000 stays 6000 and 20000 becomes 16384. The lower bound also
// keeps -Xmx above the fixed -Xms1024M of game_arguments; a JVM refuses to start when its initial
// heap exceeds the maximum.
uint32_t max_heap_mb(uint32_t ram_mb) { return std::clamp<uint32_t>(ram_mb, 2048, 16384); }

// The order matters to Java: options for the JVM stand before the main class, kLaunchWrapperClass,
// and whatever follows it is passed to the program. A new JVM option therefore goes above "-cp",
// and a new game option below the class name. Each option and its value are neighbouring elements,
// so paths with spaces need no quoting.
std::vector<std::string> game_arguments(const GameCommandLine& c) {
  std::vector<std::string> a = {
      files::path_text(c.java),
      "-Xms1024M",
      fmt("-Xmx{}M", max_heap_mb(c.ram_mb)),
      "-XX:+UseG1GC",
      "-Dfile.encoding=UTF-8",
      "-Djava.library.path=" + files::path_text(c.natives_dir),
      fmt("-javaagent:{}={}", files::path_text(c.agent_jar), c.yggdrasil_url),
      "-cp",
      join_class_path(c.class_path),
      std::string(kLaunchWrapperClass),
      "--username", c.nickname,
      "--version", c.minecraft_version + "-Forge",
      "--gameDir", files::path_text(c.game_dir),
      "--assetsDir", files::path_text(c.assets_dir),
      "--assetIndex", c.asset_index,
      "--uuid", c.uuid,
      "--accessToken", c.access_token,
      "--userType", "mojang",
      "--userProperties", "{}",
      "--tweakClass", "cpw.mods.fml.common.launcher.FMLTweaker",
  };
  // Needs both values: a host without a port, or a port without a host, adds neither option.
  if (c.server_host && c.server_port) {
    a.insert(a.end(), {"--server", *c.server_host, "--port", std::to_string(*c.server_port)});
  }
  return a;
}

namespace {

// A relative game folder is made absolute once, so the game (started inside
// it) and every path of the command line agree on where it is.
Result<fs::path> make_game_folder(const std::string& given) {
  std::error_code ec;
  fs::path game_dir = fs::absolute(fs::path(given), ec);
  if (ec) return fail(kGameDirFailed + files::describe_errno(ec.value()));
  fs::create_directories(game_dir, ec);
  if (ec) return fail(kGameDirFailed + files::describe_errno(ec.value()));
  return game_dir;
}

// The settings as they are once the folder is locked; the folder stays the
// one locked.
Result<LauncherSettings> settings_for_launch(const LauncherSettings& copied, const SettingsReader& settings_now) {
  if (!settings_now) return copied;
  LauncherSettings settings;
  BM_TRY_ASSIGN(settings, settings_now());
  settings.gameDir = copied.gameDir;
  return settings;
}

// The one client every download step of a launch shares. A peer that stalls
// mid-body fails the attempt on the low-speed limit and the download goes on
// with its retries, long before the total limit.
Result<http::Client> launch_client() {
  auto client = http::Client::create({.connect_timeout = std::chrono::seconds(15),
                                      .total_timeout = std::chrono::seconds(600),
                                      .tcp_keepalive = std::chrono::seconds(20),
                                      .low_speed = http::ClientOptions::LowSpeed{}});
  if (!client) return fail(kClientFailed + client.error());
  return client;
}

struct InstalledGame {
  ModpackManifest manifest;
  fs::path agent;
  MinecraftInstall mc;
  std::string asset_index;
};

// The modpack manifest, the authentication agent, Minecraft with its
// libraries and natives, the assets and the modpack files.
Result<InstalledGame> install_game(const GameSink& sink, const Endpoints& endpoints, const LauncherSettings& settings,
                                   const fs::path& game_dir) {
  auto made = launch_client();
  if (!made) return fail(std::move(made.error()));
  http::Client& client = *made;
  emit_launch_progress(sink, phase::kManifest);
  InstalledGame game;
  BM_TRY_ASSIGN(game.manifest, fetch_manifest(client, settings.mcAuthUrl, kLaunchManifest));
  // The modpack files already present are read across the cores while the
  // next steps run; the sync takes these answers and reads again only what
  // changed in between.
  EarlyPresentCheck modpack_check = start_modpack_check(game_dir, game.manifest, settings.enabledOptionalMods);

  ProgressReporter progress = progress_reporter(sink);
  BM_TRY_ASSIGN(game.agent, install_authlib_injector(game_dir, game.manifest, client, progress));
  BM_TRY_ASSIGN(game.mc, install_minecraft(game_dir, game.manifest.minecraftVersion, minecraft_sources(endpoints),
                                           client, progress));
  BM_TRY_ASSIGN(game.asset_index,
                install_assets(game_dir, game.mc.versionFile, endpoints.resourcesBase, client, progress));
  emit_launch_progress(sink, phase::kModpack);
  BM_TRY(sync_modpack_files(game_dir, game.manifest, settings.enabledOptionalMods, client, progress, &modpack_check));
  return game;
}

GameCommandLine command_line(const fs::path& java, const LauncherSettings& settings, const LaunchPlayer& player,
                             const InstalledGame& game, const fs::path& game_dir) {
  GameCommandLine line;
  line.java = java;
  line.ram_mb = settings.ramMb;
  line.natives_dir = game.mc.nativesDir;
  line.agent_jar = game.agent;
  line.yggdrasil_url = player.yggdrasilUrl.value_or(game.manifest.yggdrasilUrl);
  line.class_path = game.mc.classPath;
  line.nickname = *player.nickname;
  line.minecraft_version = game.manifest.minecraftVersion;
  line.game_dir = game_dir;
  line.assets_dir = game_dir / "assets";
  line.asset_index = game.asset_index;
  line.uuid = *player.uuid;
  line.access_token = *player.yggdrasilAccessToken;
  if (settings.autoConnect) {
    line.server_host = player.serverHost.value_or(game.manifest.serverHost);
    line.server_port = player.serverPort.value_or(game.manifest.serverPort);
  }
  return line;
}

// The started game's pid file, output readers and exit watcher; with
// closeOnLaunch the window steps aside unless the game ended at once.
Status supervise_game(const GameSink& sink, const GameChild& child, const fs::path& game_dir,
                      bool close_on_launch, const LaunchWaits& waits) {
  write_game_pid(game_dir, static_cast<uint32_t>(child.pid));
  // A failure leaves the game running, as after any later one.
  if (auto started = start_output_readers(sink, child.out_fd, child.err_fd, open_game_log(game_dir)); !started)
    return fail(task_join_error(started.error()));
  emit_launch_progress(sink, phase::kRunning);

  if (close_on_launch) {
    waits.close_on_launch_wait(std::chrono::milliseconds(1200));
    if (auto code = poll_game_exit(child.pid)) {
      delete_game_pid(game_dir);
      emit_event(sink, events::kGameExit, json::Ordered(*code));
      return fail(fmt(kExitedAtOnce, *code));
    }
    if (sink.hide_window) sink.hide_window();
  }
  if (auto started = start_exit_watcher(sink, child.pid, game_dir, close_on_launch); !started)
    return fail(task_join_error(started.error()));
  return {};
}

}  // namespace

Status run_launch(const GameSink& sink, const Endpoints& endpoints, const LauncherSettings& copied,
                  const LaunchPlayer& player, std::atomic<bool>& preparing_flag, const LaunchWaits& waits,
                  const SettingsReader& settings_now) {
  if (copied.gameDir.empty()) return fail(kNoGameFolder);
  fs::path game_dir;
  BM_TRY_ASSIGN(game_dir, make_game_folder(copied.gameDir));

  PreparingGuard preparing(preparing_flag);
  if (!preparing.owned || is_game_process_running(game_dir).running) return fail(kAlreadyRunning);
  BM_TRY(check_player(player));
  // A repair, pack or preset working in this folder finishes first.
  GameDirLock folder_lock = lock_game_dir(game_dir);
  LauncherSettings settings;
  BM_TRY_ASSIGN(settings, settings_for_launch(copied, settings_now));

  fs::path java;
  BM_TRY_ASSIGN(java, choose_java({settings.javaOverride, game_dir, endpoints.adoptiumApiBase}, sink,
                                  waits.download_sleep));
  InstalledGame game;
  BM_TRY_ASSIGN(game, install_game(sink, endpoints, settings, game_dir));
  prepare_option_files(game_dir, decide_server_entry(player.serverHost, player.serverPort, player.serverName,
                                                     game.manifest.serverHost, game.manifest.serverPort));
  folder_lock.release();

  emit_launch_progress(sink, "Запуск " + default_server_name() + "...", phase::kStartPercent);
  auto started = start_game_process(game_arguments(command_line(java, settings, player, game, game_dir)), game_dir);
  if (!started) return fail(kStartFailed + started.error());
  return supervise_game(sink, *started, game_dir, settings.closeOnLaunch, waits);
}

}  // namespace bm::minecraft
