#include <gtest/gtest.h>
#include <pthread.h>

#include <sstream>

#include "app/startup.hpp"
#include "app/tray.hpp"
#include "fixture.hpp"

using namespace bm;
using bm::test::AppFixture;
using bm::test::FakeHost;

namespace {
// Notes each requested wait and returns at once. The closure keeps a pointer to this object, which
// has to outlive the code that sleeps.
struct RecordingSleeper {
  std::vector<std::chrono::nanoseconds> slept;
  Sleeper fn() {
    return [this](std::chrono::nanoseconds d) { slept.push_back(d); };
  }
};
// Runs the job at once on the calling thread.
Status inline_spawn(std::function<void()> job) {
  job();
  return {};
}
const AssetTable kNoAssets{};
}  // namespace

TEST(Startup, WindowFallback) {
  struct Case {
    const char* name;
    bool exists, visible, minimized, query_fails;
    std::vector<std::string> actions;
    bool shown_before = false;
  } cases[] = {
      {"hidden", true, false, false, false, {"show", "focus"}},
      {"shown, then hidden by a game's start", true, false, false, false, {}, true},
      {"visible", true, true, false, false, {}},
      {"minimised", true, true, true, false, {}},  // counts as visible; not restored
      {"missing", false, false, false, false, {}},
      {"query fails", true, false, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.exists = c.exists;
    host.visible = c.visible;
    host.minimized = c.minimized;
    host.fail_visibility_query = c.query_fails;
    host.shown_before = c.shown_before;
    RecordingSleeper sleeper;
    ensure_main_window_visible(host, sleeper.fn());
    EXPECT_EQ(sleeper.slept, std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(1200)});
    EXPECT_EQ(host.actions(), c.actions);
  }
}

TEST(Startup, SetupHookCreatesTrayThenStartsFallback) {
  // A tray that cannot be created is not fatal: set-up still succeeds and only has_items stays
  // false. With inline_spawn the fallback has finished when setup_app returns, so its actions can
  // be read at once.
  for (bool tray_fails : {false, true}) {
    AppFixture f;
    f.host.fail_tray = tray_fails;
    RecordingSleeper sleeper;
    ASSERT_TRUE(setup_app(*f.app, inline_spawn, sleeper.fn()));
    EXPECT_EQ(f.host.tray_items().size(), tray_fails ? 0u : 6u);
    EXPECT_EQ((*f.app->tray.lock())->has_items, !tray_fails);
    EXPECT_EQ(f.host.actions(), (std::vector<std::string>{"show", "focus"}));  // the fallback ran regardless
  }
  AppFixture f;
  // A refused spawn, by contrast, fails the set-up, and its text comes through unchanged.
  auto refused = [](std::function<void()>) -> Status { return fail("failed to spawn thread: Resource temporarily unavailable"); };
  auto r = setup_app(*f.app, refused, real_sleep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "failed to spawn thread: Resource temporarily unavailable");
}

TEST(Startup, ConfigurationThreadHasBigStack) {
  // The start-up routine builds the context on a thread of at least 8 MiB.
  size_t stack = 0;
  // The size is read from inside the builder, on the configuration thread itself. The builder's
  // context is the function's result, so the value is set before the checks read it.
  auto built = build_context_on_config_thread(kNoAssets, std::cerr, [&](const AssetTable& assets) {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return build_app_context(assets);
  });
  ASSERT_TRUE(built);
  EXPECT_GE(stack, size_t(8) << 20);

  // 2^62 bytes is 4 EiB. The message says 8MiB although another size was asked for.
  auto r = run_on_big_stack([] {}, size_t(1) << 62);  // no system grants this
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("unable to create thread with 8MiB stack: ")) << r.error();
}

TEST(StartupDeathTest, FailingContextEndsProcessWith101) {
  // This style runs the death test in a freshly started process instead of a bare fork, which
  // matters once threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        (void)build_context_on_config_thread(kNoAssets, std::cerr,
                                             [](const AssetTable&) -> AppContext { throw std::bad_alloc(); });
      },
      testing::ExitedWithCode(101), "generated application context failed during its creation");
}

namespace {
// A shell whose loop runs the queued set-up hook, then `loop` when given, and
// answers the host's exit code or else `code`.
struct FakePlatform : Shell {
  FakeHost host;
  std::vector<std::string> steps;
  std::function<void()> hook;
  Status build_result;
  int code = 0;
  std::function<void(Call)> on_call;
  std::function<void(std::string_view)> on_tray;
  std::function<void()> loop;

  Status build(const AppContext& ctx, std::function<void(Call)> calls,
               std::function<void(std::string_view)> tray) override {
    steps.push_back("build " + ctx.config.window.title);
    on_call = std::move(calls);
    on_tray = std::move(tray);
    return build_result;
  }
  // Only stores the hook. run_loop calls it unconditionally, so it has to be set before the loop
  // starts.
  void when_loop_started(std::function<void()> h) override { hook = std::move(h); }
  int run_loop() override {
    steps.push_back("loop");
    hook();
    if (loop) loop();
    if (host.exit_code) return *host.exit_code;
    return code;
  }

  // The result refers to this object and its host, so the FakePlatform must outlive it.
  StartupPlatform platform() {
    StartupPlatform p{host, *this};
    p.spawn = inline_spawn;
    p.sleep = [](std::chrono::nanoseconds) {};
    return p;
  }
};
}  // namespace

TEST(Startup, RunOrderAndExitCodes) {
  bm::test::TempDir dir;
  {
    FakePlatform fp;
    auto p = fp.platform();
    std::ostringstream err;
    int code = run_application(p, default_endpoints(), dir / "state.json", kNoAssets, err);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fp.steps, (std::vector<std::string>{"build Brindlemoor Launcher", "loop"}));
    EXPECT_EQ(fp.host.tray_items().size(), 6u);
    EXPECT_EQ(fp.host.actions(), (std::vector<std::string>{"show", "focus"}));
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));  // nothing written at start-up
  }
  {
    FakePlatform fp;
    fp.build_result = fail("no display");
    auto p = fp.platform();
    std::ostringstream err;
    EXPECT_EQ(run_application(p, default_endpoints(), dir / "state.json", kNoAssets, err), 101);
    EXPECT_EQ(err.str(), "error while building Brindlemoor Minecraft Launcher: no display\n");
    EXPECT_EQ(fp.steps, std::vector<std::string>{"build Brindlemoor Launcher"});
  }
  {
    FakePlatform fp;
    auto p = fp.platform();
    // The build succeeds here and the failure comes from the hook inside the loop. It still ends
    // in 101, but its text is printed without the prefix that a build error gets.
    p.spawn = [](std::function<void()>) -> Status { return fail("failed to spawn thread: no threads"); };
    std::ostringstream err;
    EXPECT_EQ(run_application(p, default_endpoints(), dir / "state.json", kNoAssets, err), 101);
    EXPECT_EQ(err.str(), "failed to spawn thread: no threads\n");
  }
}

TEST(Startup, PageCallsAndTrayClicksReachTheApplication) {
  bm::test::TempDir dir;
  FakePlatform fp;
  auto p = fp.platform();
  std::ostringstream err;
  fp.loop = [&] {
    Call c;
    c.name = "no_such_command";
    c.args = json::Json::object();
    // The outer optional tells no answer from an error answer. It is checked right after on_call,
    // so the reply has to come within that call.
    std::optional<CommandResult> answer;
    c.respond = [&](CommandResult r) { answer = std::move(r); };
    fp.on_call(std::move(c));
    EXPECT_TRUE(answer && !*answer && answer->error() == "Command no_such_command not found");
    fp.on_tray("tray_quit");
  };
  EXPECT_EQ(run_application(p, default_endpoints(), dir / "state.json", kNoAssets, err), 0);
  // The loop's default code is 0 too, so this check is what shows that the quit item reached the
  // host.
  EXPECT_EQ(fp.host.exit_code, 0);
}
