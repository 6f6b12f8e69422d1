#include "fakes/modpack_web.hpp"

#include "common/io/hash.hpp"

namespace bm::test {

using Json = nlohmann::json;

void ModpackWeb::add_file(const std::string& path, const std::string& content, const std::string& category,
                          std::optional<std::string> optional_mod, bool serve) {
  // With `serve` false the manifest still lists the path and its hash, which gives a test a listed
  // file that was never put on the server.
  if (serve) server.serve("/files/" + path, content);
  Json f = {{"path", path}, {"urlPath", "/" + path}, {"sha256", hash::sha256_hex(content)}, {"category", category}};
  if (optional_mod) f["optionalModId"] = *optional_mod;
  files_.push_back(f);
}

void ModpackWeb::add_optional_mod(const std::string& id, bool default_enabled, std::vector<std::string> conflicts) {
  mods_.push_back({{"id", id}, {"name", id}, {"defaultEnabled", default_enabled}, {"conflictsWith", conflicts}});
}

void ModpackWeb::publish() {
  Json manifest = {
      {"minecraftVersion", "1.7.10"},
      {"yggdrasilUrl", "https://auth.example/api/yggdrasil"},
      {"filesBaseUrl", server.url("/files/")},
      {"serverHost", "mc.example"},
      {"serverPort", 25565},
      {"authlibInjector", {{"path", "tools/authlib-injector.jar"}, {"fallbackUrl", "https://unused.example/a.jar"}}},
      {"optionalMods", mods_},
      {"files", files_},
  };
  server.serve("/api/launcher/manifest", manifest.dump());
}

size_t ModpackWeb::file_requests() const {
  size_t n = 0;
  // Each comparison adds 0 or 1; manifest requests don't count.
  for (const auto& r : server.requests()) n += r.target.starts_with("/files/");
  return n;
}

}  // namespace bm::test
