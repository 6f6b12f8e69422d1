#pragma once
// Every built-in address of the launcher in one record. The product binary uses
// the compiled-in defaults; only the headless host and tests override them.
#include <string>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm {

struct Endpoints {
  std::string webHost;                 // the server's web site host (default mcAuthUrl, fallbacks)
  std::string formerWebHost;           // migrated to webHost when found in a stored mcAuthUrl
  std::string authConsoleBase;         // sign-in console, "/auth/connect" is appended
  std::string tokenBase;               // token service, "/auth/connect/token" is appended
  std::string mojangManifestUrl;       // the version manifest
  std::string forgeMavenBase;          // Forge repository
  std::string minecraftLibrariesBase;  // Minecraft library repository
  std::string mavenCentralBase;        // Maven Central
  std::string resourcesBase;           // asset objects
  std::string adoptiumApiBase;         // Java runtime API
  std::string releaseFeedUrl;          // self-update feed
  std::string releasePubkey;           // the feed's signing key: Base64 of a minisign public-key file

  // "https://" + webHost: the server web address.
  std::string web_address() const { return "https://" + webHost; }
};

Endpoints default_endpoints();

// Overlays the keys of a JSON object (camelCase field names) on the defaults.
// Unknown keys fail, so a typo in a test's endpoints file is noticed.
Result<Endpoints> endpoints_from_json(const json::Json& v);
json::Ordered endpoints_to_json(const Endpoints& e);

}  // namespace bm
