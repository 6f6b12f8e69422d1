#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "fakes/fake_host.hpp"
#include "fakes/http_server.hpp"
#include "fixture.hpp"
#include "app/dispatcher.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A web API whose manifest and pack files are held back until released.
struct SlowWeb {
  test::HttpServer http;
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  // Counts requests that have arrived and is never lowered, so it also shows those already
  // answered.
  int waiting = 0;

  SlowWeb() {
    auto hold = [this] {
      std::unique_lock l(mutex);
      ++waiting;
      changed.notify_all();
      changed.wait(l, [this] { return released; });
    };
    http.server().Get("/api/launcher/manifest", [hold](const httplib::Request&, httplib::Response& res) {
      hold();
      res.set_content(R"({"minecraftVersion":"1.7.10","yggdrasilUrl":"y","filesBaseUrl":"f","serverHost":"h",)"
                      R"("serverPort":25565,"authlibInjector":{"path":"a.jar","fallbackUrl":"u"},)"
                      R"("optionalMods":[{"id":"jei","name":"JEI","defaultEnabled":true}],"files":[]})",
                      "application/json");
    });
    http.server().Get(R"(/files/(.*))", [hold](const httplib::Request&, httplib::Response& res) {
      hold();
      res.set_content("PK\x03\x04" + std::string(4096, 'z'), "application/zip");
    });
    http.start();
  }
  ~SlowWeb() { release(); }
  void wait_for_request() {
    std::unique_lock l(mutex);
    ASSERT_TRUE(changed.wait_for(l, 10s, [this] { return waiting > 0; }));
  }
  void release() {
    std::lock_guard l(mutex);
    released = true;
    changed.notify_all();
  }
};

struct FolderApp {
  test::TempDir dir;
  SlowWeb web;
  test::FakeHost host;
  std::unique_ptr<App> app;

  // An empty optional means the user has chosen no mods yet, which differs from an explicit list.
  explicit FolderApp(std::optional<std::vector<std::string>> mods) {
    LauncherSettings s = default_launcher_settings(default_endpoints());
    s.gameDir = (dir / "game").string();
    // Points the application at the local server, so the manifest and pack requests land in the
    // held handlers.
    s.mcAuthUrl = web.http.url("/");
    s.enabledOptionalMods = std::move(mods);
    app = std::make_unique<App>(host, default_endpoints(), dir / "cfg" / "state.json", PersistedState{s, {}});
  }

  std::future<CommandResult> start(const std::string& name, Json args) {
    return test::start_command(*app, name, std::move(args));
  }
  CommandResult call(const std::string& name, Json args = Json::object()) {
    return test::call_command(*app, name, std::move(args));
  }
  // save_settings of the current settings with a changed theme and autoConnect.
  // With `mods`, the optional-mod list too.
  void change_other_fields(const Json& mods = nullptr) {
    auto state = call("get_launcher_state");
    ASSERT_TRUE(state) << state.error();
    Json settings = Json::parse((*state)["settings"].dump());
    settings["theme"] = "dark";
    settings["autoConnect"] = true;
    if (!mods.is_null()) settings["enabledOptionalMods"] = mods;
    auto saved = call("save_settings", {{"settings", settings}});
    ASSERT_TRUE(saved) << saved.error();
  }
  // Runs the command, and while its web request is held, saves other fields.
  CommandResult run_with_save_meanwhile(const std::string& name, Json args, const Json& mods = nullptr) {
    auto pending = start(name, std::move(args));
    web.wait_for_request();
    change_other_fields(mods);
    web.release();
    EXPECT_EQ(pending.wait_for(20s), std::future_status::ready) << name;
    return pending.get();
  }
  LauncherSettings on_disk() const { return parse_persisted_state(test::read_file(app->state_file))->settings; }
};

}  // namespace

TEST(GameFolderCommands, ASaveDuringASlowPackDownloadIsKept) {
  FolderApp f(std::vector<std::string>{"shaders-mod", "jei"});
  auto r = f.run_with_save_meanwhile("apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-vibrant-lite"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["settings"]["theme"], "dark");
  EXPECT_EQ((*r)["settings"]["autoConnect"], true);
  EXPECT_EQ((*r)["settings"]["enabledOptionalMods"], (json::Ordered{"jei", "optifine", "shader-sildurs-vibrant-lite"}));
  EXPECT_EQ((*r)["packs"]["activeShaderPack"], "sildurs-vibrant-lite");
  LauncherSettings disk = f.on_disk();
  EXPECT_EQ(disk.theme, "dark");
  EXPECT_TRUE(disk.autoConnect);
  EXPECT_EQ(disk.enabledOptionalMods, (std::vector<std::string>{"jei", "optifine", "shader-sildurs-vibrant-lite"}));
}

TEST(GameFolderCommands, AModListSavedDuringAPackOrPresetIsKept) {
  struct Case {
    const char* command;
    Json args;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-vibrant-lite"}},
       {"a", "b", "optifine", "shader-sildurs-vibrant-lite"}},
      {"apply_graphics_preset", {{"preset", "shaders"}}, {"a", "b", "optifine", "shader-sildurs-enhanced-default"}},
  };
  for (const auto& c : cases) {
    FolderApp f(std::nullopt);  // the work starts from the manifest's defaults ("jei")
    auto r = f.run_with_save_meanwhile(c.command, c.args, Json{"a", "b"});
    ASSERT_TRUE(r) << c.command << ": " << r.error();
    EXPECT_EQ(f.on_disk().enabledOptionalMods, c.after) << c.command;
  }
}

TEST(GameFolderCommands, ASaveDuringAPresetIsKept) {
  // With no choice stored, "jei" comes from the manifest, where defaultEnabled is true; the preset
  // then adds "optifine" and its shader entry.
  FolderApp f(std::nullopt);  // the shader preset fetches the default mods first
  auto r = f.run_with_save_meanwhile("apply_graphics_preset", {{"preset", "shaders"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["theme"], "dark");
  EXPECT_EQ((*r)["graphicsPreset"], "shaders");
  EXPECT_EQ((*r)["enabledOptionalMods"], (json::Ordered{"jei", "optifine", "shader-sildurs-enhanced-default"}));
  LauncherSettings disk = f.on_disk();
  EXPECT_EQ(disk.theme, "dark");
  EXPECT_EQ(disk.graphicsPreset, "shaders");
  // The preset may choose the RAM itself, so the file is compared with the answer instead of a
  // fixed number.
  EXPECT_EQ(disk.ramMb, (*r)["ramMb"].get<uint32_t>());
  EXPECT_NE(test::read_file(f.dir / "game/optionsshaders.txt").find("shaderPack=Sildurs-Enhanced-Default-v1.20.zip"),
            std::string::npos);
}

TEST(GameFolderCommands, AFailedPackChangesNoSettings) {
  FolderApp f(std::nullopt);
  // Releasing first means no handler is left waiting when the server stops. After that, the
  // download has nothing to connect to.
  f.web.release();
  f.web.http.stop();
  // The guard is a temporary that ends with this statement, so the command below can take the
  // lock.
  const LauncherSettings before = (*f.app->state.lock())->settings;
  auto r = f.call("apply_visual_pack", {{"kind", "shaderpack"}, {"packId", "sildurs-enhanced"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось скачать пак (shaderpacks/Sildurs-Enhanced-Default-v1.20.zip)")) << r.error();
  EXPECT_EQ((*f.app->state.lock())->settings, before);
  // No save was even attempted, since the file would have been created by it.
  EXPECT_FALSE(fs::exists(f.app->state_file));

  auto missing = f.call("apply_visual_pack", {{"kind", "shaderpack"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `packId` for command `apply_visual_pack`: command apply_visual_pack missing required key packId");
  auto state = f.call("get_visual_packs_state");
  ASSERT_TRUE(state) << state.error();
  // The empty installedFiles shows that the failed download left no pack behind.
  EXPECT_EQ(json::dump_compact(*state),
            R"({"activeResourcePack":"vanilla","activeShaderPack":"off","installedFiles":[],"isMacOs":false})");
}
