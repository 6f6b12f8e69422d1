#pragma once
// An application object over a FakeHost with a state file in a temp folder.
#include <memory>

#include "app/app.hpp"
#include "fakes/fake_host.hpp"
#include "state/settings.hpp"
#include "test_support.hpp"

namespace bm::test {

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
