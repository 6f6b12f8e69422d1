#pragma once
// An application object over a FakeHost with a state file in a temp folder, and
// calling a command through the dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_host.hpp"
#include "state/settings.hpp"
#include "test_support.hpp"

namespace bm::test {

// Hands the call to the dispatcher; the future holds its answer. A second
// answer fails the test.
inline std::future<CommandResult> start_command(App& app, const std::string& name,
                                                std::optional<json::Json> args = json::Json::object()) {
  auto answered = std::make_shared<std::promise<CommandResult>>();
  auto count = std::make_shared<std::atomic<int>>(0);
  auto fut = answered->get_future();
  handle_call(app, Call{name, std::move(args), [answered, count, name](CommandResult r) {
                          if (count->fetch_add(1) == 0) answered->set_value(std::move(r));
                          else ADD_FAILURE() << name << " answered more than once";
                        }});
  return fut;
}

// Calls a command and waits for its answer.
inline CommandResult call_command(App& app, const std::string& name,
                                  std::optional<json::Json> args = json::Json::object(),
                                  std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto fut = start_command(app, name, std::move(args));
  if (fut.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << name << " gave no answer";
    return fail("no answer");
  }
  return fut.get();
}

struct AppFixture {
  TempDir dir;
  FakeHost host;
  std::unique_ptr<App> app;

  explicit AppFixture(std::string game_dir = "") {
    PersistedState st;
    st.settings = default_launcher_settings(default_endpoints());
    st.settings.gameDir = game_dir.empty() ? (dir / "game").string() : game_dir;
    app = std::make_unique<App>(host, default_endpoints(), dir / "state.json", st);
  }
};

}  // namespace bm::test
