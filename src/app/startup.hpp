#pragma once
// Start-up of the application, written against Host and Shell so that every
// host (GTK, headless, tests) goes through the same order: load the state, register the
// records, build the configuration on a big-stack thread, build the window,
// run the set-up hook once the loop runs, run the loop, clear the presence.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>

#include "app/app.hpp"
#include "app/app_config.hpp"
#include "app/dispatcher.hpp"
#include "app/shell.hpp"
#include "common/net/endpoints.hpp"
#include "common/result.hpp"
#include "common/thread/sleep.hpp"

namespace bm {

inline constexpr size_t kConfigThreadStack = 8 * 1024 * 1024;
inline constexpr std::chrono::nanoseconds kWindowFallbackDelay = std::chrono::seconds(1) +
                                                                 std::chrono::nanoseconds(200'000'000);
inline constexpr int kStartupFailureExit = 101;

// Starts `job` on a detached thread; an error when the system refuses.
using ThreadSpawner = std::function<Status(std::function<void()> job)>;

// "failed to spawn thread: {cause}" when no thread can be had.
Status spawn_detached(std::function<void()> job);

// Runs `body` on a new thread with `stack` bytes of stack and waits for it.
// "unable to create thread with 8MiB stack: {cause}" when it cannot start.
Status run_on_big_stack(std::function<void()> body, size_t stack = kConfigThreadStack);

// Builds the configuration on its own thread; a failure inside the builder
// writes one line and ends the process with 101 at once.
using ContextBuilder = std::function<AppContext(const AssetTable&)>;
Result<AppContext> build_context_on_config_thread(const AssetTable& assets, std::ostream& err,
                                                  const ContextBuilder& builder = build_app_context);

// The fallback for a page that never asks for its window: after the delay,
// a still hidden window is shown and focused. A minimised window counts as
// visible; a failed query or a missing window leaves everything alone.
void ensure_main_window_visible(Host& host, const Sleeper& sleep);

// The set-up hook: the tray (a failure is dropped), then the one-shot window
// thread. The error is the spawner's, which makes start-up fail.
Status setup_app(App& app, const ThreadSpawner& spawn, const Sleeper& sleep);

// What a host supplies to start-up.
struct StartupPlatform {
  Host& host;
  Shell& shell;
  ThreadSpawner spawn = spawn_detached;
  Sleeper sleep = real_sleep;
  ContextBuilder builder = build_app_context;
  // How long running commands may still answer once the loop has ended; the
  // desktop leaves them (zero), the headless host waits for their answers.
  std::chrono::milliseconds answer_wait{0};
  // The desktop renews a stored session while its page loads: the page's
  // start-up waits for that answer before it draws the dashboard.
  bool early_session = false;
};

// With a stored access token, starts renewing the session on the command
// threads; the first refresh_mc_session call takes its answer.
void start_early_session(App& app);

// The whole life of the application; answers the process exit code: the
// loop's (0 after "Выйти" or a closed window), 101 when start-up fails.
int run_application(StartupPlatform& platform, const Endpoints& endpoints, const std::filesystem::path& state_file,
                    const AssetTable& assets, std::ostream& err);

}  // namespace bm
