#include "minecraft/launch.hpp"

#include <algorithm>
#include <atomic>

#include "common/files.hpp"
#include "common/game_folder.hpp"
#include "common/http.hpp"
#include "common/task.hpp"
#include "common/text.hpp"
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

Status check_player(const LaunchPlayer& s) {
  if (!s.nickname) return fail(kNoNickname);
  if (!s.uuid) return fail(kNoUuid);
  if (!s.yggdrasilAccessToken) return fail(kNoGameToken);
  return {};
}

}  // namespace

uint32_t max_heap_mb(uint32_t ram_mb) { return std::clamp<uint32_t>(ram_mb, 2048, 16384); }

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
  if (c.server_host && c.server_port) {
    a.insert(a.end(), {"--server", *c.server_host, "--port", std::to_string(*c.server_port)});
  }
  return a;
}

Status run_launch(const GameSink& sink, const Endpoints& endpoints, const LauncherSettings& copied,
                  const LaunchPlayer& player, std::atomic<bool>& preparing_flag, const LaunchWaits& waits,
                  const SettingsReader& settings_now) {
  if (copied.gameDir.empty()) return fail(kNoGameFolder);
  // A relative game folder is made absolute once, so the game (started inside
  // it) and every path of the command line agree on where it is.
  std::error_code ec;
  fs::path game_dir = fs::absolute(fs::path(copied.gameDir), ec);
  if (ec) return fail(kGameDirFailed + files::describe_errno(ec.value()));
  fs::create_directories(game_dir, ec);
  if (ec) return fail(kGameDirFailed + files::describe_errno(ec.value()));

  PreparingGuard preparing(preparing_flag);
  if (!preparing.owned || is_game_process_running(game_dir).running) return fail(kAlreadyRunning);
  BM_TRY(check_player(player));
  // A repair, pack or preset working in this folder finishes first.
  GameDirLock folder_lock = lock_game_dir(game_dir);
  LauncherSettings settings = copied;
  if (settings_now) {
    BM_TRY_ASSIGN(settings, settings_now());
    settings.gameDir = copied.gameDir;
  }

  // Java 8.
  fs::path java;
  BM_TRY_ASSIGN(java, choose_java({settings.javaOverride, game_dir, endpoints.adoptiumApiBase}, sink,
                                  waits.download_sleep));

  // Modpack manifest, over the one client every later step shares.
  // A peer that stalls mid-body fails the attempt on the low-speed limit and
  // the download goes on with its retries, long before the total limit.
  auto client = http::Client::create({.connect_timeout = std::chrono::seconds(15),
                                      .total_timeout = std::chrono::seconds(600),
                                      .tcp_keepalive = std::chrono::seconds(20),
                                      .low_speed = http::ClientOptions::LowSpeed{}});
  if (!client) return fail(kClientFailed + client.error());
  emit_launch_progress(sink, phase::kManifest);
  ModpackManifest manifest;
  BM_TRY_ASSIGN(manifest, fetch_manifest(*client, settings.mcAuthUrl, kLaunchManifest));
  // The modpack files already present are read across the cores while the
  // next steps run; the sync takes these answers and reads again only what
  // changed in between.
  EarlyPresentCheck modpack_check = start_modpack_check(game_dir, manifest, settings.enabledOptionalMods);

  ProgressReporter progress = progress_reporter(sink);
  fs::path agent;
  BM_TRY_ASSIGN(agent, install_authlib_injector(game_dir, manifest, *client, progress));
  MinecraftInstall mc;
  BM_TRY_ASSIGN(mc, install_minecraft(game_dir, manifest.minecraftVersion, minecraft_sources(endpoints), *client,
                                      progress));
  std::string asset_index;
  BM_TRY_ASSIGN(asset_index, install_assets(game_dir, mc.versionFile, endpoints.resourcesBase, *client, progress));
  emit_launch_progress(sink, phase::kModpack);
  BM_TRY(sync_modpack_files(game_dir, manifest, settings.enabledOptionalMods, *client, progress, &modpack_check));

  const std::string host_name = player.serverHost.value_or(manifest.serverHost);
  const uint16_t port = player.serverPort.value_or(manifest.serverPort);
  prepare_option_files(game_dir, decide_server_entry(player.serverHost, player.serverPort, player.serverName,
                                                     manifest.serverHost, manifest.serverPort));
  folder_lock.release();

  emit_launch_progress(sink, "Запуск " + default_server_name() + "...", phase::kStartPercent);
  GameCommandLine line;
  line.java = java;
  line.ram_mb = settings.ramMb;
  line.natives_dir = mc.nativesDir;
  line.agent_jar = agent;
  line.yggdrasil_url = player.yggdrasilUrl.value_or(manifest.yggdrasilUrl);
  line.class_path = mc.classPath;
  line.nickname = *player.nickname;
  line.minecraft_version = manifest.minecraftVersion;
  line.game_dir = game_dir;
  line.assets_dir = game_dir / "assets";
  line.asset_index = asset_index;
  line.uuid = *player.uuid;
  line.access_token = *player.yggdrasilAccessToken;
  if (settings.autoConnect) {
    line.server_host = host_name;
    line.server_port = port;
  }
  auto started = start_game_process(game_arguments(line), game_dir);
  if (!started) return fail(kStartFailed + started.error());
  const GameChild child = *started;

  // Supervision.
  write_game_pid(game_dir, static_cast<uint32_t>(child.pid));
  try {
    start_output_readers(sink, child.out_fd, child.err_fd, open_game_log(game_dir));
  } catch (const std::exception& e) {
    return fail(task_join_error(e.what()));  // the game runs on, as after any later failure
  }
  emit_launch_progress(sink, phase::kRunning);

  if (settings.closeOnLaunch) {
    waits.close_on_launch_wait(std::chrono::milliseconds(1200));
    if (auto code = poll_game_exit(child.pid)) {
      delete_game_pid(game_dir);
      emit_event(sink, events::kGameExit, json::Ordered(*code));
      return fail(fmt(kExitedAtOnce, *code));
    }
    if (sink.hide_window) sink.hide_window();
  }
  try {
    start_exit_watcher(sink, child.pid, game_dir, settings.closeOnLaunch);
  } catch (const std::exception& e) {
    return fail(task_join_error(e.what()));
  }
  return {};
}

}  // namespace bm::minecraft
