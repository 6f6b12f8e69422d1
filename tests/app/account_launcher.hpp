/*
 * Gives the account tests a complete App whose network peers are local fakes. Tests set tokens and
 * settings through app->state, queue answers on api, run commands with call or login, and then
 * compare stored() with on_disk().
 */
#pragma once
// An App over a FakeHost whose sign-in addresses and mcAuthUrl point at the
// loopback account service and launcher API.
#include <thread>

#include "app/commands/commands.hpp"
#include "fakes/fake_host.hpp"
#include "fakes/signin_fakes.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

namespace bm::test {

struct Launcher {
  // app is declared last and so destroyed first, while the directory, fakes and host it was built
  // with still exist.
  TempDir dir;
  FakeAccountService accounts;
  FakeLauncherApi api{accounts};
  FakeHost host;
  std::unique_ptr<App> app;

  explicit Launcher(StoredTokens tokens = {}) {
    Endpoints e = default_endpoints();
    e.authConsoleBase = accounts.base();
    e.tokenBase = accounts.base();
    PersistedState initial{default_launcher_settings(e), std::move(tokens)};
    initial.settings.mcAuthUrl = api.base() + "/";
    app = std::make_unique<App>(host, e, dir / "cfg" / "state.json", initial);
  }

  CommandResult call(CommandFn fn, const char* name, nlohmann::json args = nlohmann::json::object()) {
    // Args takes the address of this local, which stays alive until the command returns.
    std::optional<nlohmann::json> a = std::move(args);
    return fn(*app, Args(name, &a));
  }
  // login_brindlemoor with a browser that follows the address the host opens.
  CommandResult login() {
    // The command blocks until the sign-in ends, so the browser needs its own thread. It polls for
    // up to 2000 × 5 ms, ten seconds, and gives up quietly if nothing was opened.
    std::thread browser([this] {
      for (int i = 0; i < 2000 && host.opened().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!host.opened().empty()) follow_signin(host.opened().back());
    });
    auto r = call(commands::login_brindlemoor, "login_brindlemoor");
    browser.join();
    return r;
  }
  StoredTokens stored() { return (*app->state.lock())->tokens; }
  StoredTokens on_disk() {
    auto p = parse_persisted_state(read_file(app->state_file));
    // A file that does not parse yields a recognisable record, so the comparison in the test fails
    // visibly.
    return p ? p->tokens : StoredTokens{"unreadable", std::nullopt, std::nullopt};
  }
};

inline StoredTokens tokens_of(const FakeAccountService::Pair& p) { return {p.access, p.refresh, p.expires_at}; }


}  // namespace bm::test
