#pragma once
// The application object: the host, the built-in addresses and the managed
// records that commands and handlers look up.
#include <atomic>
#include <filesystem>

#include "app/early_answer.hpp"
#include "app/host.hpp"
#include "app/runtime.hpp"
#include "auth/tokens.hpp"
#include "common/net/endpoints.hpp"
#include "common/thread/guarded.hpp"
#include "discord_presence/presence_manager.hpp"
#include "state/settings.hpp"
#include "updater/install.hpp"

namespace bm {

// The tray's menu items live in the host; this records whether they exist.
struct TrayState {
  bool has_items = false;
};

struct App {
  App(Host& h, Endpoints e, std::filesystem::path file, PersistedState initial)
      : host(h), endpoints(std::move(e)), state_file(std::move(file)), state(std::move(initial)) {}

  Host& host;
  const Endpoints endpoints;
  const std::filesystem::path state_file;
  Guarded<PersistedState> state;  // AppState
  Guarded<TrayState> tray;        // TrayState
  DiscordPresenceManager discord;
  auth::RenewalLedger renewals;  // single-flight token renewals
  EarlyAnswer early_session;     // the session renewed while the page loads
  std::atomic<bool> launch_preparing{false};
  // Closed when the application ends, so an install under way stops.
  updater::InstallGate install_gate;
  // Last, so it is the first to go: its end waits for the command threads
  // while everything they use is still there.
  CommandRuntime runtime;
};

inline constexpr const char* kTrayLockPoisoned = "Tray lock poisoned";

}  // namespace bm
