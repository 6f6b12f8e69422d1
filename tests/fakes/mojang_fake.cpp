#include "fakes/mojang_fake.hpp"

#include "common/io/hash.hpp"
#include "fakes/archive_builder.hpp"

namespace bm::test {

namespace {

using Json = nlohmann::json;

// Built once on first use and shared by the index route, the object route and the accessors. Its
// five names have four distinct contents, so a downloader that works by hash needs four objects.
const std::map<std::string, std::string>& object_contents() {
  static const std::map<std::string, std::string> contents = {
      {"minecraft/lang/en_US.lang", "menu.play=Play\n"},
      {"minecraft/sounds/ambient/cave1.ogg", "OggS cave"},
      {"minecraft/sounds/ambient/cave1-copy.ogg", "OggS cave"},  // the same hash twice
      {"minecraft/textures/blocks/stone.png", "PNG stone"},     // the failing one
      {"pack.mcmeta", "{\"pack\":{}}"},
  };
  return contents;
}
constexpr const char* kFailingName = "minecraft/textures/blocks/stone.png";

Json download(const std::string& path, const std::string& url, const std::string& bytes) {
  Json d = {{"url", url}, {"sha1", hash::sha1_hex(bytes)}, {"size", bytes.size()}};
  // The client jar's entry passes an empty path and so has no "path" field.
  if (!path.empty()) d["path"] = path;
  return d;
}

}  // namespace

// Deriving the bytes from the path lets the library route and version_file() agree without a table
// of jars.
std::string library_bytes(std::string_view path) { return "jar bytes of " + std::string(path); }

MojangFake::MojangFake() {
  // Built before the server starts and only read afterwards, so the library route uses it without
  // the lock; version_file() hashes it as well. The literals are split after \x7f because the E
  // that follows would otherwise be read as another hex digit.
  natives_jar_ = make_zip({
      {.name = "META-INF/MANIFEST.MF", .content = "Manifest-Version: 1.0\r\n\r\n"},
      {.name = "META-INF/", .kind = ArchiveItem::Kind::dir},
      {.name = kNativeName, .content = std::string("\x7f" "ELF native", 11)},
      {.name = "linux/libopenal64.so", .content = std::string("\x7f" "ELF openal", 11)},
  });
  auto& s = server_.server();
  // This runs before a route is chosen, so paths that end in 404 are logged too. Unhandled lets
  // normal routing carry on, and the lock is released before a route handler takes it.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    requests_.push_back(req.path);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.Get("/mc/game/version_manifest_v2.json", [this](const httplib::Request&, httplib::Response& r) {
    std::lock_guard lock(mutex_);
    // A replacement file counts here only when it is `listed`. Otherwise the manifest gives the
    // generated file's hash while the version route sends the replacement, and the two disagree.
    // version_file() is called with mutex_ held and takes no lock itself.
    const std::string listed = served_version_file_ && served_listed_ ? *served_version_file_ : version_file();
    // "1.7.1" is a prefix of the wanted id and comes first, so a client that matches loosely or
    // takes the first entry ends up at /wrong.json, which has no route.
    Json m = {{"latest", {{"release", "1.21"}}},
              {"versions", Json::array({{{"id", "1.7.1"}, {"url", url("/wrong.json")}},
                                        {{"id", "1.7.10"},
                                         {"type", "release"},
                                         {"url", url("/v1/packages/1.7.10.json")},
                                         {"sha1", hash::sha1_hex(listed)},
                                         {"size", listed.size()}}})}};
    r.set_content(m.dump(), "application/json");
  });
  s.Get("/v1/packages/1.7.10.json", [this](const httplib::Request&, httplib::Response& r) {
    std::lock_guard lock(mutex_);
    r.set_content(served_version_file_.value_or(version_file()), "application/json");
  });
  s.Get("/client.jar", [this](const httplib::Request&, httplib::Response& r) {
    std::lock_guard lock(mutex_);
    // The version file still describes client_jar(), so the replacement is wrong in both size (15
    // bytes instead of 20) and SHA-1.
    r.set_content(corrupt_client_ ? std::string("tampered client") : client_jar(), "application/java-archive");
  });
  s.Get(R"(/(forge|libraries|maven2)/(.+))", [this](const httplib::Request& req, httplib::Response& r) {
    // The repository prefix is ignored: one path gives the same bytes under /forge, /libraries and
    // /maven2, and no path there is missing.
    std::string path = req.matches[2];
    r.set_content(path == kNativesJarPath ? natives_jar_ : library_bytes(path), "application/java-archive");
  });
  s.Get("/indexes/1.7.10.json", [](const httplib::Request&, httplib::Response& r) {
    Json objects = Json::object();
    for (const auto& [name, content] : object_contents())
      objects[name] = {{"hash", hash::sha1_hex(content)}, {"size", content.size()}};
    r.set_content(Json{{"objects", objects}}.dump(), "application/json");
  });
  s.Get(R"(/objects/([0-9a-f]{2})/([0-9a-f]{40}))", [this](const httplib::Request& req, httplib::Response& r) {
    // This local doesn't get in the way of hash::sha1_hex below, since variables are ignored when
    // looking up a name before "::".
    std::string hash = req.matches[2];
    bool fail;
    {
      // The flag is copied out so that the hashing loop runs without the lock.
      std::lock_guard lock(mutex_);
      fail = fail_object_;
    }
    for (const auto& [name, content] : object_contents()) {
      if (hash::sha1_hex(content) != hash || std::string(req.matches[1]) != hash.substr(0, 2)) continue;
      // Leaving the loop makes the failing object look just like an unknown hash: a 404 with an
      // HTML body.
      if (fail && name == kFailingName) break;
      r.set_content(content, "application/octet-stream");
      return;
    }
    r.status = 404;
    r.set_content("<html>not found</html>", "text/html");
  });
  // Requests can arrive from here on, so the natives jar and the routes have to be ready.
  server_.start();
}

Endpoints MojangFake::endpoints() const {
  // Endpoints not replaced below keep their default values.
  Endpoints e = default_endpoints();
  e.mojangManifestUrl = url("/mc/game/version_manifest_v2.json");
  e.forgeMavenBase = url("/forge");
  e.minecraftLibrariesBase = url("/libraries");
  e.mavenCentralBase = url("/maven2");
  e.resourcesBase = url("/objects");
  return e;
}

std::vector<std::string> MojangFake::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int MojangFake::count(std::string_view path) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Only the exact path counts, so a folder prefix finds nothing.
  for (const auto& p : requests_) n += p == path;
  return n;
}

void MojangFake::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void MojangFake::set_fail_object(bool fail) {
  std::lock_guard lock(mutex_);
  fail_object_ = fail;
}

void MojangFake::set_served_version_file(std::optional<std::string> bytes, bool listed) {
  std::lock_guard lock(mutex_);
  // An empty optional goes back to the generated version file, and `listed` then has no effect.
  served_version_file_ = std::move(bytes);
  served_listed_ = listed;
}

void MojangFake::set_corrupt_client_jar(bool corrupt) {
  std::lock_guard lock(mutex_);
  corrupt_client_ = corrupt;
}

std::string MojangFake::client_jar() const { return "client jar of 1.7.10"; }

std::map<std::string, std::string> MojangFake::asset_objects() const { return object_contents(); }

std::string MojangFake::failing_object_hash() const { return hash::sha1_hex(object_contents().at(kFailingName)); }

// Built anew on each call. The same state gives the same text, which is why the hash in the
// manifest fits the file sent by a later request.
std::string MojangFake::version_file() const {
  auto lib = [this](const std::string& name, const std::string& path) {
    return Json{{"name", name},
                {"downloads", {{"artifact", download(path, url("/libraries/" + path), library_bytes(path))}}}};
  };
  Json libraries = Json::array();
  libraries.push_back(lib("com.mojang:authlib:1.5.21", kLibraryPath));
  libraries.push_back(lib("com.google.guava:guava:15.0", "com/google/guava/guava/15.0/guava-15.0.jar"));
  Json osx_only = lib("tv.twitch:twitch:5.16", "tv/twitch/twitch/5.16/twitch-5.16.jar");
  // By Mojang's rules a library that has rules is left out unless one allows it, so this one is
  // skipped on Linux.
  osx_only["rules"] = Json::array({{{"action", "allow"}, {"os", {{"name", "osx"}}}}});
  libraries.push_back(osx_only);
  Json not_here = lib("org.lwjgl.lwjgl:lwjgl:2.9.2-nightly", "org/lwjgl/lwjgl/lwjgl/2.9.2/lwjgl-2.9.2.jar");
  // The last matching rule decides: allowed in general, then disallowed on Linux. There the 2.9.1
  // entry below is the one that remains.
  not_here["rules"] = Json::array({{{"action", "allow"}}, {{"action", "disallow"}, {"os", {{"name", "linux"}}}}});
  libraries.push_back(not_here);
  libraries.push_back(lib("org.lwjgl.lwjgl:lwjgl:2.9.1", "org/lwjgl/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar"));
  libraries.push_back(lib("net.minecraft:launchwrapper:1.12",  // also a Forge row: kept once
                          "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"));
  // This entry has classifiers and no plain artifact. On Linux "natives" leads to the jar built in
  // the constructor, whose META-INF entries match the exclude list. For Windows ${arch} has to be
  // filled in first: 64 gives "natives-windows-64".
  libraries.push_back(Json{
      {"name", "org.lwjgl.lwjgl:lwjgl-platform:2.9.1"},
      {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}}},
      {"extract", {{"exclude", Json::array({"META-INF/"})}}},
      {"downloads",
       {{"classifiers",
         {{"natives-linux", download(kNativesJarPath, url(std::string("/libraries/") + kNativesJarPath), natives_jar_)},
          {"natives-windows-64", download("org/lwjgl/lwjgl/lwjgl-platform/2.9.1/lwjgl-platform-2.9.1-natives-windows.jar",
                                          url("/libraries/windows.jar"), "x")}}}}}});
  // The asset index is listed without hash or size, so a client has nothing here to check it
  // against.
  Json v = {{"id", "1.7.10"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"assetIndex", {{"id", "1.7.10"}, {"url", url("/indexes/1.7.10.json")}}},
            {"downloads", {{"client", download("", url("/client.jar"), client_jar())}}},
            {"libraries", libraries}};
  return v.dump();
}

}  // namespace bm::test
