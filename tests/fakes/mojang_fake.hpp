#pragma once
// A small Mojang world on loopback: the version manifest, the version file of
// 1.7.10 with a few libraries (one of them a real natives jar holding a .so),
// the client jar, the 18 Forge rows under three repository roots, and an asset
// index whose objects are served by hash, one of them failing with 404 while
// `fail_object` is set. Every GET is counted by path.
//
//   bm::test::MojangFake mojang;
//   auto sources = bm::minecraft::minecraft_sources(mojang.endpoints());
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/net/endpoints.hpp"
#include "fakes/http_server.hpp"

namespace bm::test {

class MojangFake {
 public:
  MojangFake();

  // Default endpoints with the Mojang, library and resource addresses here.
  Endpoints endpoints() const;
  std::string url(std::string_view path) const { return server_.url(path); }

  // Paths requested so far (each GET once), and how often one was.
  std::vector<std::string> requests() const;
  int count(std::string_view path) const;
  void clear_requests();

  // What the world holds.
  static constexpr const char* kNativesJarPath = "org/lwjgl/lwjgl/lwjgl-platform/2.9.1/lwjgl-platform-2.9.1-natives-linux.jar";
  static constexpr const char* kNativeName = "liblwjgl64.so";
  std::string client_jar() const;
  std::string version_file() const;  // as served
  // The served asset objects by resource name (the failing one included).
  std::map<std::string, std::string> asset_objects() const;
  std::string failing_object_hash() const;
  // A library path of the version file that is on the class path.
  static constexpr const char* kLibraryPath = "com/mojang/authlib/1.5.21/authlib-1.5.21.jar";

  // Knobs (set before the request they should affect).
  void set_fail_object(bool fail);
  void set_corrupt_client_jar(bool corrupt);  // serve other bytes than the version file's SHA-1
  // Serves these bytes as the version file; `listed`: the manifest gives their
  // SHA-1 and size (else still those of the real file). None: the real file.
  void set_served_version_file(std::optional<std::string> bytes, bool listed);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  bool fail_object_ = true;
  bool corrupt_client_ = false;
  std::optional<std::string> served_version_file_;
  bool served_listed_ = false;
  std::string natives_jar_;
  // Last: destroyed first, so its threads are joined before the state its routes use goes.
  HttpServer server_;
};

// The bytes every jar of the three repositories is served with.
std::string library_bytes(std::string_view path);

}  // namespace bm::test
