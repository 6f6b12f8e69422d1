#pragma once
// The event-loop side of a host, as start-up drives it. The GTK host and the
// headless host implement it besides Host; start-up tests use a fake.
#include <functional>
#include <string_view>

#include "app/app_config.hpp"
#include "app/dispatcher.hpp"
#include "common/result.hpp"

namespace bm {

class Shell {
 public:
  virtual ~Shell() = default;

  // Creates the window "main" (hidden) with the page from the context; the
  // page's calls are handed to `on_call`, clicks on tray items to `on_tray`.
  virtual Status build(const AppContext& ctx, std::function<void(Call)> on_call,
                       std::function<void(std::string_view item)> on_tray) = 0;
  // Runs `hook` once on the event-loop thread when the loop has started.
  virtual void when_loop_started(std::function<void()> hook) = 0;
  // Runs until the application exits; answers the exit code.
  virtual int run_loop() = 0;
};

}  // namespace bm
