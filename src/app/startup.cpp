#include "app/startup.hpp"

#include <cstdlib>
#include <exception>

#include "app/commands/commands.hpp"
#include "app/tray.hpp"
#include "common/text/text.hpp"
#include "common/thread/worker.hpp"
#include "discord_presence/presence_manager.hpp"
#include "state/state_file.hpp"
#include "updater/install.hpp"
#include "updater/restart.hpp"

namespace bm {

namespace {

constexpr const char* kSpawnFailed = "failed to spawn thread: {}";
constexpr const char* kStackThreadFailed = "unable to create thread with 8MiB stack: {}";
constexpr const char* kContextFailedWith = "generated application context failed during its creation: ";
constexpr const char* kContextFailed = "generated application context failed during its creation";
constexpr const char* kBuildFailed = "error while building Brindlemoor Minecraft Launcher: ";

}  // namespace

Status spawn_detached(std::function<void()> job) {
  if (auto started = start_detached(std::move(job)); !started) return fail(fmt(kSpawnFailed, started.error()));
  return {};
}

Status run_on_big_stack(std::function<void()> body, size_t stack) {
  // 15 characters at most for a thread's name.
  if (auto ran = run_on_thread(body, stack, "app-context"); !ran) return fail(fmt(kStackThreadFailed, ran.error()));
  return {};
}

Result<AppContext> build_context_on_config_thread(const AssetTable& assets, std::ostream& err,
                                                  const ContextBuilder& builder) {
  std::optional<AppContext> ctx;
  // The builder's exceptions must be caught inside this body: one that left the thread's start
  // function would terminate the process without the line written to err.
  BM_TRY(run_on_big_stack([&] {
    try {
      ctx = builder(assets);
    } catch (const std::exception& e) {
      err << kContextFailedWith << e.what() << std::endl;
      // _Exit runs no destructors or exit handlers, so the std::endl before it is what flushes the
      // message.
      std::_Exit(kStartupFailureExit);
    } catch (...) {
      err << kContextFailed << std::endl;
      std::_Exit(kStartupFailureExit);
    }
  }));
  // ctx is filled here: a thread that did not start returned above, and a builder that threw ended
  // the process.
  return std::move(*ctx);
}

void ensure_main_window_visible(Host& host, const Sleeper& sleep) {
  sleep(kWindowFallbackDelay);
  if (!host.window_exists()) return;
  // Shown once already and hidden since (a game's start): that hide stands.
  if (auto before = host.window_shown_before(); before && *before) return;
  auto visible = host.window_visible();
  if (!visible || *visible) return;
  (void)host.show_window();
  (void)host.focus_window();
}

Status setup_app(App& app, const ThreadSpawner& spawn, const Sleeper& sleep) {
  (void)create_tray_icon(app);  // the launcher runs on without a tray
  Host& host = app.host;
  // sleep is copied because the detached thread outlives this call; host is only referenced and
  // must outlive the thread's delay.
  return spawn([&host, sleep] { ensure_main_window_visible(host, sleep); });
}

void start_early_session(App& app) {
  {
    auto state = app.state.lock();
    if (!state || !(*state)->tokens.accessToken) return;
  }
  (void)start_early(
      app.early_session, [&app] { return commands::fresh_mc_session(app); },
      [&app](std::function<void()> job) { return app.runtime.spawn(std::move(job)); });
}

int run_application(StartupPlatform& p, const Endpoints& endpoints, const std::filesystem::path& state_file,
                    const AssetTable& assets, std::ostream& err) {
  // The records are registered in one go by the application object.
  App app(p.host, endpoints, state_file, load_persisted_state(state_file, endpoints));
  // A killed install leaves its package file beside the executable.
  if (auto exe = updater::running_executable()) (void)updater::remove_stale_packages(*exe);
  if (p.early_session) start_early_session(app);

  auto ctx = build_context_on_config_thread(assets, err, p.builder);
  if (!ctx) {
    err << ctx.error() << std::endl;
    return kStartupFailureExit;
  }
  auto built = p.shell.build(
      *ctx, [&app](Call call) { handle_call(app, std::move(call)); },
      [&app](std::string_view item) { handle_tray_menu_event(app, item); });
  if (!built) {
    err << kBuildFailed << built.error() << std::endl;
    return kStartupFailureExit;
  }
  p.shell.when_loop_started([&] {
    auto hook = setup_app(app, p.spawn, p.sleep);
    if (!hook) {
      err << hook.error() << std::endl;
      p.host.exit(kStartupFailureExit);
    }
  });
  int code = p.shell.run_loop();
  // The application ends: an install that has not swapped the executable stops.
  (void)app.install_gate.close();
  if (p.answer_wait.count() > 0) (void)app.runtime.wait_idle(p.answer_wait);
  // The exit event.
  clear_presence_on_exit(app.discord);
  return code;
}

}  // namespace bm
