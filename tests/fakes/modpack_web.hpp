#pragma once
// The server's web API as the modpack sees it: the manifest at
// "/api/launcher/manifest" and the files under "/files/", on a loopback
// FileServer. Add files and optional mods, then publish().
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/file_server.hpp"

namespace bm::test {

class ModpackWeb {
 public:
  FileServer server;

  // A manifest file served at /files/<path> (unless `serve` is false).
  void add_file(const std::string& path, const std::string& content, const std::string& category,
                std::optional<std::string> optional_mod = std::nullopt, bool serve = true);
  void add_optional_mod(const std::string& id, bool default_enabled, std::vector<std::string> conflicts = {});
  // Serves the manifest as it stands now.
  void publish();

  // mcAuthUrl of the server (with a trailing "/", which callers drop).
  std::string auth_url() const { return server.url("/"); }
  size_t file_requests() const;

 private:
  nlohmann::json files_ = nlohmann::json::array();
  nlohmann::json mods_ = nlohmann::json::array();
};

}  // namespace bm::test
