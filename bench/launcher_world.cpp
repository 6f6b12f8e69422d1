#include "launcher_world.hpp"

#include <nlohmann/json.hpp>

#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "common/io/hash.hpp"
#include "fakes/archive_builder.hpp"
#include "minecraft/libraries.hpp"

namespace bm::bench {

namespace {

using Json = nlohmann::json;

// xoshiro256**: fast enough that building 300 MB costs well under a second.
struct Rng {
  // The generator would return zeros forever from an all-zero state; the constructor's mixing
  // steps spread one seed over the four words.
  uint64_t s[4];
  explicit Rng(uint64_t seed) {
    for (auto& v : s) {
      seed += 0x9e3779b97f4a7c15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      v = z ^ (z >> 31);
    }
  }
  // The result and t are taken from s[1] before it changes. Reordering these lines would give a
  // different sequence, and so different files for the same seed.
  uint64_t next() {
    uint64_t result = std::rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = std::rotl(s[3], 45);
    return result;
  }
  // Both ends are included: between(10, 12) adds next() % 3, which is 0 to 2. lo must not exceed
  // hi.
  uint64_t between(uint64_t lo, uint64_t hi) { return lo + next() % (hi - lo + 1); }
  std::string bytes(uint64_t n) {
    std::string out(n, '\0');
    for (uint64_t i = 0; i < n; i += 8) {
      uint64_t v = next();
      // The last step copies only what is left: 20 bytes take three draws, copied as 8, 8 and 4.
      std::memcpy(out.data() + i, &v, std::min<uint64_t>(8, n - i));
    }
    return out;
  }
};

// Holds a reference, so the World must outlive it.
struct Builder {
  World& w;
  // url_path must begin with '/'. The slash is cut off because joining an absolute path would
  // replace www instead of extending it. A failed write throws before the file is recorded.
  void put(const std::string& url_path, const std::string& bytes, bool fetched = true) {
    fs::path file = w.www / url_path.substr(1);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    if (fetched) {
      w.cold_fetches.push_back({url_path, bytes.size()});
      w.total_bytes += bytes.size();
    }
  }
  std::string url(const std::string& path) const { return w.base + path; }
};

// An empty path leaves the field out, as for the client jar, which is described by address,
// checksum and size alone.
Json download(const std::string& path, const std::string& url, const std::string& bytes) {
  Json d = {{"url", url}, {"sha1", hash::sha1_hex(bytes)}, {"size", bytes.size()}};
  if (!path.empty()) d["path"] = path;
  return d;
}

// Packed as bin/java in the runtime archive, so a launch runs this script instead of a real game
// and its arguments are ignored. Deleting the release file makes the next launch wait again
// instead of ending at once.
constexpr const char* kJavaScript =
    "#!/bin/sh\n"
    "# The game stand-in: runs until the file 'release' appears in the game folder.\n"
    "while [ ! -e release ]; do sleep 0.02; done\n"
    "rm -f release\n"
    "exit 0\n";

// These prefixes must agree with the bases in endpoints_json. Maven Central leaves the switch and
// takes the final return. There is no default case, so compilers can warn when a new repository is
// added.
const char* repository_prefix(minecraft::Repository r) {
  switch (r) {
    case minecraft::Repository::ForgeMaven: return "/forge/";
    case minecraft::Repository::MinecraftLibraries: return "/libraries/";
    case minecraft::Repository::MavenCentral: break;
  }
  return "/maven2/";
}

}  // namespace

// Moving a put changes the replayed order, and moving a call on rng changes the content of
// whatever is drawn after it. Contents have to exist before the documents that quote their
// checksums.
World build_world(const fs::path& www, const std::string& base, uint64_t seed) {
  World w;
  w.www = www;
  w.base = base;
  Builder b{w};
  Rng rng(seed);

  // Java 8: the API redirects to the archive, then publishes its checksum.
  w.runtime_redirect_path = "/v3/binary/latest/8/ga/linux/x64/jre/hotspot/normal/eclipse";
  w.runtime_archive_path = "/releases/OpenJDK8U-jre_x64_linux_hotspot_8u999b01.tar.gz";
  using Kind = test::ArchiveItem::Kind;
  // Random bytes hardly compress, so the archive stays near the 40 MB of rt.jar.
  std::string archive = test::make_tar_gz({
      {.name = "jdk8u999-b01-jre/", .mode = 0755, .kind = Kind::dir},
      {.name = "jdk8u999-b01-jre/bin/", .mode = 0755, .kind = Kind::dir},
      {.name = "jdk8u999-b01-jre/bin/java", .content = kJavaScript, .mode = 0755},
      {.name = "jdk8u999-b01-jre/lib/", .mode = 0755, .kind = Kind::dir},
      {.name = "jdk8u999-b01-jre/lib/rt.jar", .content = rng.bytes(40'000'000), .mode = 0644},
  });
  // nginx answers this address from its configuration, so there is no file to write. The entry is
  // added by hand, with size 0, so that curl makes the request too.
  w.cold_fetches.push_back({w.runtime_redirect_path, 0});
  b.put(w.runtime_archive_path, archive);
  Json listing = Json::array({{{"binary",
                                {{"architecture", "x64"},
                                 {"os", "linux"},
                                 {"image_type", "jre"},
                                 {"package",
                                  {{"name", "OpenJDK8U-jre_x64_linux_hotspot_8u999b01.tar.gz"},
                                   {"link", b.url(w.runtime_archive_path)},
                                   {"size", archive.size()},
                                   {"checksum", hash::sha256_hex(archive)}}}}},
                               {"release_name", "jdk8u999-b01"},
                               {"vendor", "eclipse"}}});
  b.put("/v3/assets/latest/8/hotspot", listing.dump());
  archive.clear();

  // The modpack manifest and the agent; its files come last (the launcher's order).
  std::string agent = rng.bytes(350'000);
  Json files = Json::array();
  // The contents are held in memory until the end: the manifest needs their checksums early, but
  // the files are fetched last.
  std::vector<std::pair<std::string, std::string>> modpack;
  for (int i = 1; i <= 105; ++i) {
    char name[64];
    // Files 1 to 95 are mods and 96 to 105 are configs, for example mods/mod-007.jar and
    // config/pack-096.cfg.
    bool config = i > 95;
    std::snprintf(name, sizeof name, config ? "config/pack-%03d.cfg" : "mods/mod-%03d.jar", i);
    std::string bytes = rng.bytes(rng.between(200'000, 3'000'000));
    files.push_back({{"path", name}, {"urlPath", name}, {"sha256", hash::sha256_hex(bytes)},
                     {"category", config ? "config" : "mod"}});
    modpack.emplace_back(name, std::move(bytes));
  }
  Json manifest = {
      {"minecraftVersion", "1.7.10"},
      {"forgeVersion", "10.13.4.1614"},
      {"yggdrasilUrl", b.url("/api/yggdrasil")},
      {"filesBaseUrl", b.url("/files/")},
      {"serverHost", "127.0.0.1"},
      {"serverPort", 25565},
      {"authlibInjector",
       {{"path", "tools/authlib-injector.jar"}, {"urlPath", "authlib-injector.jar"},
        {"sha256", hash::sha256_hex(agent)}, {"fallbackUrl", b.url("/files/authlib-injector.jar")}}},
      {"files", files},
  };
  b.put("/api/launcher/manifest", manifest.dump());
  b.put("/files/authlib-injector.jar", agent);
  // Must name the same place on disk that put wrote to, since reference_openssl reads these paths
  // directly.
  w.hashed_on_launch.push_back(www / "files/authlib-injector.jar");

  // Mojang: version listing, version file, client, Forge rows, libraries, natives.
  std::string client = rng.bytes(5'300'000);
  Json libraries = Json::array();
  std::vector<std::pair<std::string, std::string>> library_files;
  for (int i = 1; i <= 20; ++i) {
    // This is the Maven layout of the name below: com.example:lib3:1.0 lives at
    // com/example/lib3/1.0/lib3-1.0.jar.
    std::string path = "com/example/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
    std::string bytes = rng.bytes(rng.between(30'000, 1'500'000));
    libraries.push_back({{"name", "com.example:lib" + std::to_string(i) + ":1.0"},
                         {"downloads", {{"artifact", download(path, b.url("/libraries/" + path), bytes)}}}});
    library_files.emplace_back(path, std::move(bytes));
  }
  const std::string natives_path = "org/lwjgl/lwjgl/lwjgl-platform/2.9.1/lwjgl-platform-2.9.1-natives-linux.jar";
  std::string natives = test::make_zip({
      {.name = "META-INF/MANIFEST.MF", .content = "Manifest-Version: 1.0\r\n\r\n"},
      {.name = "liblwjgl64.so", .content = rng.bytes(300'000)},
      {.name = "libopenal64.so", .content = rng.bytes(250'000)},
  });
  // This entry has no plain artifact, only a classifier that the natives field selects for Linux.
  // The exclude rule covers the manifest packed into the zip above.
  libraries.push_back({{"name", "org.lwjgl.lwjgl:lwjgl-platform:2.9.1"},
                       {"natives", {{"linux", "natives-linux"}}},
                       {"extract", {{"exclude", Json::array({"META-INF/"})}}},
                       {"downloads",
                        {{"classifiers",
                          {{"natives-linux", download(natives_path, b.url("/libraries/" + natives_path), natives)}}}}}});
  Json version = {{"id", "1.7.10"},
                  {"mainClass", "net.minecraft.client.main.Main"},
                  {"assetIndex", {{"id", "1.7.10"}, {"url", b.url("/indexes/1.7.10.json")}}},
                  {"downloads", {{"client", download("", b.url("/mc/client.jar"), client)}}},
                  {"libraries", libraries}};
  // Serialised once, so the checksum and size in the listing describe exactly the bytes served.
  std::string version_text = version.dump();
  Json listed = {{"latest", {{"release", "1.7.10"}}},
                 {"versions", Json::array({{{"id", "1.7.10"},
                                            {"type", "release"},
                                            {"url", b.url("/mc/1.7.10.json")},
                                            {"sha1", hash::sha1_hex(version_text)},
                                            {"size", version_text.size()}}})}};
  b.put("/mc/version_manifest_v2.json", listed.dump());
  b.put("/mc/1.7.10.json", version_text);
  b.put("/mc/client.jar", client);
  // The rows come from the launcher's own table, so the world follows it when it changes. Each
  // coordinate must be one that maven_path can turn into a path, as the result is used directly.
  for (const auto& row : minecraft::forge_libraries()) {
    auto path = minecraft::maven_path(row.coordinate);
    b.put(repository_prefix(row.repository) + *path, rng.bytes(rng.between(50'000, 3'000'000)));
  }
  for (const auto& [path, bytes] : library_files) b.put("/libraries/" + path, bytes);
  b.put("/libraries/" + natives_path, natives);

  // Asset objects, fetched in the ascending order of their names.
  Json objects = Json::object();
  std::vector<std::string> object_bytes;
  for (int i = 1; i <= 1027; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "minecraft/sounds/sound-%04d.ogg", i);
    std::string bytes = rng.bytes(rng.between(10'000, 100'000));
    objects[name] = {{"hash", hash::sha1_hex(bytes)}, {"size", bytes.size()}};
    object_bytes.push_back(std::move(bytes));
  }
  b.put("/indexes/1.7.10.json", Json{{"objects", objects}}.dump());
  for (const auto& bytes : object_bytes) {
    std::string h = hash::sha1_hex(bytes);
    // Objects are stored by checksum under its first two digits: a hash starting with ab12 goes to
    // /objects/ab/ab12...
    b.put("/objects/" + h.substr(0, 2) + "/" + h, bytes);
  }

  for (const auto& [name, bytes] : modpack) {
    b.put("/files/" + name, bytes);
    // Together with the agent, these modpack files make up the work of the openssl reference;
    // libraries and assets are not part of it.
    w.hashed_on_launch.push_back(www / "files" / name);
  }
  return w;
}

// Bases without a path belong to services whose full paths build_world or the nginx configuration
// already spells out, such as /v3/assets. No file is written for the release feed, so nginx
// answers that address with 404.
std::string endpoints_json(const World& w) {
  Json e = {{"mojangManifestUrl", w.base + "/mc/version_manifest_v2.json"},
            {"forgeMavenBase", w.base + "/forge"},
            {"minecraftLibrariesBase", w.base + "/libraries"},
            {"mavenCentralBase", w.base + "/maven2"},
            {"resourcesBase", w.base + "/objects"},
            {"adoptiumApiBase", w.base},
            {"authConsoleBase", w.base},
            {"tokenBase", w.base},
            {"releaseFeedUrl", w.base + "/release-feed.json"}};
  return e.dump();
}

}  // namespace bm::bench
