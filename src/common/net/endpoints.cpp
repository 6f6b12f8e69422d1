#include "common/net/endpoints.hpp"

#include "build_config.hpp"
#include "common/text/text.hpp"

namespace bm {

Endpoints default_endpoints() {
  Endpoints e;
  e.webHost = build::web_host;
  e.formerWebHost = build::former_web_host;
  e.authConsoleBase = "https://" + e.webHost;
  e.tokenBase = "https://" + e.webHost;
  e.mojangManifestUrl = "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json";
  e.forgeMavenBase = "https://maven.minecraftforge.net";
  e.minecraftLibrariesBase = "https://libraries.minecraft.net";
  e.mavenCentralBase = "https://repo1.maven.org/maven2";
  e.resourcesBase = "https://resources.download.minecraft.net";
  e.adoptiumApiBase = "https://api.adoptium.net";
  e.releaseFeedUrl = "https://downloads." + e.webHost + "/app/minecraft/latest.json";
  e.releasePubkey = build::updater_pubkey;
  return e;
}

namespace {
struct Field {
  const char* key;
  std::string Endpoints::*member;
};
constexpr Field kFields[] = {
    {"webHost", &Endpoints::webHost},
    {"formerWebHost", &Endpoints::formerWebHost},
    {"authConsoleBase", &Endpoints::authConsoleBase},
    {"tokenBase", &Endpoints::tokenBase},
    {"mojangManifestUrl", &Endpoints::mojangManifestUrl},
    {"forgeMavenBase", &Endpoints::forgeMavenBase},
    {"minecraftLibrariesBase", &Endpoints::minecraftLibrariesBase},
    {"mavenCentralBase", &Endpoints::mavenCentralBase},
    {"resourcesBase", &Endpoints::resourcesBase},
    {"adoptiumApiBase", &Endpoints::adoptiumApiBase},
    {"releaseFeedUrl", &Endpoints::releaseFeedUrl},
    {"releasePubkey", &Endpoints::releasePubkey},
};
}  // namespace

Result<Endpoints> endpoints_from_json(const json::Json& v) {
  if (!v.is_object()) return fail("endpoints: expected a JSON object");
  Endpoints e = default_endpoints();
  for (auto it = v.begin(); it != v.end(); ++it) {
    const Field* found = nullptr;
    for (const auto& f : kFields)
      if (it.key() == f.key) found = &f;
    if (!found) return fail(fmt("endpoints: unknown key `{}`", it.key()));
    auto s = json::as_string(it.value());
    if (!s) return fail(fmt("endpoints: `{}`: {}", it.key(), s.error()));
    e.*(found->member) = *s;
  }
  return e;
}

json::Ordered endpoints_to_json(const Endpoints& e) {
  json::Ordered o = json::Ordered::object();
  for (const auto& f : kFields) o[f.key] = e.*(f.member);
  return o;
}

}  // namespace bm
