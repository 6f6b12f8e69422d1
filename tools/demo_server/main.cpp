// brindlemoor-demo-server --home DIR --endpoints-out FILE --package FILE
// A demo world on loopback made of the tests' stand-ins: the sign-in console
// and token service, the launcher web API (session, status, skins, gallery,
// cloud backup, modpack), a server-list ping peer, the Mojang, Forge, Maven and
// asset stores, a Java runtime that plays a short game, and a release feed with
// a newer release signed by a key made now (its package runs `--package`).
// It prepares the player's home in DIR (settings, a game folder with options
// and screenshots), writes the endpoints file, prints "ready" and serves until
// SIGTERM, SIGINT or SIGHUP (or until its parent ends).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "common/io/hash.hpp"
#include "common/text/base64.hpp"
#include "fakes/adoptium_fake.hpp"
#include "fakes/archive_builder.hpp"
#include "fakes/cloud_backup_fake.hpp"
#include "fakes/file_server.hpp"
#include "fakes/gallery_fake.hpp"
#include "fakes/minecraft_server.hpp"
#include "fakes/mojang_fake.hpp"
#include "fakes/release_signer.hpp"
#include "fakes/signin_fakes.hpp"
#include "game_script.hpp"
#include "minecraft/visual_packs.hpp"
#include "server_status.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"
#include "visual_pack_files.hpp"
#include "web_front.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace bm;

namespace {

constexpr const char* kNickname = "Steve_CT";
const fs::path kFixtures = fs::path(BM_TEST_SOURCE_DIR) / "fixtures" / "skins";

struct Options {
  fs::path home, endpoints_out, package;
};

std::optional<Options> read_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view a = argv[i];
    if (a == "--home") o.home = argv[i + 1];
    else if (a == "--endpoints-out") o.endpoints_out = argv[i + 1];
    else if (a == "--package") o.package = argv[i + 1];
    else return std::nullopt;
  }
  if (argc % 2 == 0 || o.home.empty() || o.endpoints_out.empty() || o.package.empty()) return std::nullopt;
  return o;
}

std::string fixture(const char* name) { return test::read_file(kFixtures / name); }

// The modpack: required files, and optional mods of which two exclude each other.
struct Modpack {
  test::FileServer server;
  Json files = Json::array(), mods = Json::array();

  void add_file(const std::string& path, const std::string& content, const std::string& category,
                std::optional<std::string> mod = std::nullopt) {
    server.serve("/files/" + path, content);
    Json f = {{"path", path}, {"urlPath", path}, {"sha256", hash_hex(content)}, {"category", category}};
    if (mod) f["optionalModId"] = *mod;
    files.push_back(std::move(f));
  }
  void add_mod(const std::string& id, const std::string& name, const std::string& category, const std::string& about,
               bool on, std::vector<std::string> conflicts = {}) {
    const std::string path = "mods/" + id + "-1.7.10.jar";
    add_file(path, "demo optional mod " + id, "optional_mod", id);
    mods.push_back({{"id", id}, {"name", name}, {"version", "1.0"}, {"category", category}, {"description", about},
                    {"defaultEnabled", on}, {"conflictsWith", std::move(conflicts)}, {"files", {path}}});
  }
  static std::string hash_hex(const std::string& s) { return hash::sha256_hex(s); }
  void publish(const std::string& server_host, int server_port) {
    server.serve("/files/authlib-injector.jar", "demo agent jar");
    Json manifest = {
        {"minecraftVersion", "1.7.10"},
        {"forgeVersion", "10.13.4.1614"},
        {"yggdrasilUrl", "http://127.0.0.1:9/ygg"},
        {"filesBaseUrl", server.url("/files/")},
        {"serverHost", server_host},
        {"serverPort", server_port},
        {"authlibInjector",
         {{"path", "tools/authlib-injector.jar"}, {"urlPath", "authlib-injector.jar"},
          {"sha256", hash_hex("demo agent jar")}, {"fallbackUrl", server.url("/files/authlib-injector.jar")}}},
        {"optionalMods", mods},
        {"files", files},
    };
    server.serve("/api/launcher/manifest", manifest.dump());
  }
};

}  // namespace

int main(int argc, char** argv) {
  auto options = read_options(argc, argv);
  if (!options) {
    std::cerr << "usage: brindlemoor-demo-server --home DIR --endpoints-out FILE --package FILE\n";
    return 2;
  }
  // Gone with whoever started us, even when it is killed outright.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop_signals, s);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before any server thread starts
  ::signal(SIGPIPE, SIG_IGN);

  std::error_code package_error;
  if (!fs::is_regular_file(options->package, package_error)) {
    std::cerr << "cannot read the release package " << options->package << '\n';
    return 2;
  }

  // Sign-in console, token service and the player's part of the web API.
  test::FakeAccountService accounts;
  test::FakeLauncherApi api(accounts);
  api.set_nickname(kNickname);
  api.set_texture("skin.png", fixture("colours-64x64.png"));
  api.set_texture("cape.png", fixture("cape-64x32.png"));
  api.set_texture("mojang.png", fixture("legacy-64x32.png"));
  api.set_profile({{"skinUrl", api.texture_url("skin.png")},
                   {"skinModel", "default"},
                   {"capeUrl", api.texture_url("cape.png")},
                   {"tier", "premium"},
                   {"emailMasked", "st***@brindlemoor.example"},
                   {"playtimeSeconds", 367200},
                   {"joins", 214},
                   {"lastSeenAt", test::now_unix_ms() - 26 * 3600 * 1000},  // yesterday, in milliseconds
                   {"stats", {{"blocksMined", 48211}, {"mobKills", 1377}, {"deaths", 42}, {"questsDone", 63}}},
                   {"serverName", "Clockthorne #1"}});
  test::FakeGallery gallery(accounts, kNickname);
  gallery.stamp_uploads_now();
  test::FakeCloudBackup backup(accounts);
  backup.stamp_uploads_now();
  const std::string options_txt = "fov:0.25\nrenderDistance:10\nguiScale:2\nlang:ru_RU\n";
  backup.set_backup(Json{{"options.txt", base64::encode(options_txt)},
                         {"journeymap/data/mp/Clockthorne/waypoints/home.json", base64::encode(R"({"name":"Дом"})")},
                         {"journeymap/data/mp/Clockthorne/waypoints/mine.json", base64::encode(R"({"name":"Шахта"})")}},
                    test::utc_timestamp(test::now_unix_ms() - 3 * 3600 * 1000));  // made three hours ago

  // The game server answers the server-list ping.
  test::MinecraftServer game_server;

  // The game: Mojang's stores with Forge, a runtime that plays, the modpack.
  test::MojangFake mojang;
  mojang.set_fail_object(false);
  test::AdoptiumFake adoptium;
  using Kind = test::ArchiveItem::Kind;
  adoptium.set_archive(test::make_tar_gz({{.name = "jdk8u999-b01-jre/", .mode = 0755, .kind = Kind::dir},
                                          {.name = "jdk8u999-b01-jre/bin/", .mode = 0755, .kind = Kind::dir},
                                          {.name = test::AdoptiumFake::kJavaPath, .content = demo::game_script(), .mode = 0755}}));
  Modpack pack;
  pack.add_file("mods/brindlemoor-core-1.7.10.jar", "demo core mod", "mod");
  pack.add_file("config/brindlemoor.cfg", "demo=true\n", "config");
  pack.add_mod("minimap", "Мини-карта", "Интерфейс", "Карта в углу экрана с путевыми точками.", true, {"worldmap"});
  pack.add_mod("worldmap", "Карта мира", "Интерфейс", "Большая карта мира; не работает вместе с мини-картой.", false,
               {"minimap"});
  pack.add_mod("inventory-tweaks", "Сортировка инвентаря", "Удобство", "Сортирует сундуки и инвентарь.", true);
  pack.publish("127.0.0.1", game_server.port());
  for (const auto& visual : minecraft::visual_packs()) {
    pack.server.serve("/files/" + std::string(visual.path), demo::visual_pack_zip(visual));
  }

  // A newer release, signed with a key made for this run. The launcher checks
  // that a package names its version, so the release is a small script that
  // says 99.0.0 and otherwise runs this same build; after an update the offer
  // comes back.
  test::ReleaseSigner signer;
  test::FileServer feed;
  const std::string release = "#!/bin/sh\n[ \"$*\" = --version ] && { echo 99.0.0; exit 0; }\nexec '" +
                              fs::absolute(options->package).string() + "' \"$@\"\n";
  feed.serve("/brindlemoor-launcher-99.0.0", release);
  feed.serve("/latest.json", Json{{"version", "99.0.0"},
                                  {"notes", "Демо-выпуск: та же сборка под номером 99.0.0, поэтому после обновления "
                                            "предложение появится снова."},
                                  {"pub_date", "2026-12-24T10:00:00Z"},
                                  {"url", feed.url("/brindlemoor-launcher-99.0.0")},
                                  {"signature", signer.signature_base64(release, "brindlemoor-launcher 99.0.0")}}
                                 .dump());

  // The server's status, naming the ping peer.
  test::FileServer status;
  status.serve("/api/launcher/status", demo::server_status(test::now_unix_ms(), game_server.port(), api.texture_url("skin.png")).dump());

  demo::WebFront web({{"/api/launcher/status", status.url()},
                      {"/api/gallery", gallery.base()},{"/api/gallery", gallery.base()},
                      {"/api/launcher/screenshots", gallery.base()},
                      {"/img/", gallery.base()},
                      {"/api/launcher/cloud-backup", backup.base()},
                      {"/api/launcher/manifest", pack.server.url()},
                      {"/files/", pack.server.url()}},
                     api.base());

  // The gallery holds a few pictures published by the player.
  {
    auto pair = accounts.issue();
    httplib::Client client(gallery.base());
    int n = 0;
    for (const char* name : {"colours-64x64.png", "cape-64x32.png", "legacy-64x32.png"}) {
      Json body = {{"imageBase64", base64::encode(fixture(name))},
                   {"caption", "Демо-снимок " + std::to_string(++n)},
                   {"publishToGallery", true}};
      client.Post("/api/launcher/screenshots", {{"Authorization", "Bearer " + pair.access}}, body.dump(),
                  "application/json");
    }
  }

  // The player's home: settings pointing at the web API, a game folder with screenshots.
  const fs::path game = options->home / "game";
  fs::create_directories(game / "screenshots");
  int shot = 0;
  for (const char* name : {"colours-64x64.png", "cape-64x32.png", "legacy-64x32.png"}) {
    const std::string n = std::to_string(++shot);
    test::write_file(game / "screenshots" / ("2026-12-2" + n + "_18.04.1" + n + ".png"), fixture(name));
  }
  test::write_file(game / "options.txt", options_txt);
  PersistedState state;
  Endpoints endpoints = mojang.endpoints();
  state.settings = default_launcher_settings(endpoints);
  state.settings.mcAuthUrl = web.base() + "/";
  state.settings.gameDir = game.string();
  state.settings.closeOnLaunch = false;
  state.settings.discordRpc = false;
  auto saved = save_persisted_state(state, options->home / ".config" / kStateFolderName / kStateFileName);
  if (!saved) {
    std::cerr << "cannot write the demo state: " << saved.error() << '\n';
    return 1;
  }

  endpoints.webHost = web.base().substr(std::string_view("http://").size());
  endpoints.formerWebHost = "127.0.0.2:9";
  endpoints.authConsoleBase = accounts.base();
  endpoints.tokenBase = accounts.base();
  endpoints.adoptiumApiBase = adoptium.base_url();
  endpoints.releaseFeedUrl = feed.url("/latest.json");
  endpoints.releasePubkey = signer.public_key_base64();
  test::write_file(options->endpoints_out, endpoints_to_json(endpoints).dump(2));

  std::cout << "ready " << web.base() << std::endl;

  int got = 0;
  sigwait(&stop_signals, &got);
  std::cout << "stopping" << std::endl;
  std::_Exit(0);
}
