#include "minecraft/game_client.hpp"

#include <system_error>

#include "common/io/files.hpp"
#include "common/io/hash.hpp"
#include "common/net/download.hpp"
#include "common/text/text.hpp"
#include "minecraft/download.hpp"
#include "minecraft/game_paths.hpp"
#include "minecraft/launch_progress.hpp"
#include "minecraft/natives.hpp"
#include "minecraft/splash_jar.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kDecodingError = "error decoding response body: {}";
constexpr const char* kMojangManifestError = "Mojang manifest error: {}";
constexpr const char* kVersionNotListed = "Версия {} не найдена у Mojang";
constexpr const char* kVersionJsonError = "Mojang version json error: {}";
constexpr const char* kFileChecksumMismatch = "Контрольная сумма файла {} не совпала";
constexpr const char* kNoClientJarUrl = "Mojang client jar URL missing";

// Mojang's version manifest and one version file are a few hundred kilobytes.
constexpr uint64_t kVersionManifestCap = 8ull << 20;
constexpr uint64_t kVersionFileCap = 8ull << 20;

std::string decoding_error(const std::string& cause) { return fmt(kDecodingError, cause); }

Result<json::Json> parse_body(const std::string& body) {
  auto v = json::parse_lenient(body);
  if (!v) return fail(decoding_error(v.error()));
  return v;
}

Status create_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(files::describe_errno(ec.value()));
  return {};
}

// An error while looking counts as absent, so the caller goes on to fetch the file.
bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Present and readable as JSON, or nothing (then it is fetched again).
std::optional<json::Json> read_version_file(const fs::path& file) {
  auto text = files::read_all(file, kVersionFileCap);
  if (!text) return std::nullopt;
  auto v = json::parse_lenient(*text);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// Takes two requests: the manifest gives the address, size and SHA-1 of the version file, and the
// second answer is held against them.
Result<json::Json> fetch_version_file(std::string_view version, const fs::path& file, const std::string& manifest_url,
                                      http::Client& client) {
  auto manifest = client.send({.url = manifest_url, .max_body = kVersionManifestCap});
  if (!manifest) return fail(fmt(kMojangManifestError, manifest.error()));
  json::Json listing;
  BM_TRY_ASSIGN(listing, parse_body(manifest->body));
  const json::Json* versions = json_member(&listing, "versions");
  const json::Json* entry = versions ? find_version_entry(*versions, version) : nullptr;
  // `entry` is null when the manifest has no "versions" member, so version_download is called with
  // null as well.
  auto listed = version_download(entry, false);
  if (!listed) return fail(fmt(kVersionNotListed, version));
  auto answer = client.send({.url = listed->url, .max_body = kVersionFileCap});
  if (!answer) return fail(fmt(kVersionJsonError, answer.error()));
  // Kept only when it is the file the manifest lists.
  if ((listed->size && answer->body.size() != *listed->size) ||
      (listed->sha1 && !hash::same_digest_ignoring_case(hash::sha1_hex(answer->body), *listed->sha1)))
    return fail(digest_mismatch_text(file));
  json::Json version_file;
  // Parsed before anything is written, so a body that is not JSON leaves no file behind.
  BM_TRY_ASSIGN(version_file, parse_body(answer->body));
  BM_TRY(create_folder(file.parent_path()));
  // Stored as received, whole or not at all: a cut-off write must not leave a
  // file that every later launch fails to read.
  BM_TRY(files::write_atomic(file, answer->body, fs::perms(0644)));
  return version_file;
}

const auto member = json_member;

}  // namespace

MinecraftSources minecraft_sources(const Endpoints& e) {
  // The three bases fill LibraryBases by position and are all addresses, so a changed order would
  // compile and send libraries to the wrong repository.
  return {e.mojangManifestUrl, {e.forgeMavenBase, e.minecraftLibrariesBase, e.mavenCentralBase}};
}

std::string digest_mismatch_text(const fs::path& file) {
  return fmt(kFileChecksumMismatch, files::path_text(file));
}

Status fetch_verified(http::Client& client, const VersionDownload& d, const fs::path& target) {
  http::Downloaded got;
  BM_TRY_ASSIGN(got, http::download_hashed(client, d.url, target, d.size.value_or(http::kUnknownSizeCap),
                                           d.sha1 ? std::optional(hash::Algorithm::sha1) : std::nullopt));
  bool ok = !d.size || got.size == *d.size;
  if (ok && d.sha1) ok = got.digest && hash::same_digest_ignoring_case(*got.digest, *d.sha1);
  if (ok) return {};
  std::error_code ec;
  fs::remove(target, ec);
  return fail(digest_mismatch_text(target));
}

Result<fs::path> install_authlib_injector(const fs::path& game_dir, const ModpackManifest& manifest,
                                          http::Client& client, const ProgressReporter& progress) {
  report(progress, phase::kAuthlib.text, phase::kAuthlib.percent);
  const AuthlibEntry& agent = manifest.authlibInjector;
  fs::path target;
  BM_TRY_ASSIGN(target, confined_path(game_dir, agent.path));
  if (file_exists(target) && (!agent.sha256 || present_file_matches(target, *agent.sha256))) return target;
  std::string url = agent.urlPath ? fmt("{}/{}", trim_trailing(manifest.filesBaseUrl, '/'), *agent.urlPath)
                                  : agent.fallbackUrl;
  http::Downloaded got;
  BM_TRY_ASSIGN(got, http::download_hashed(client, url, target, http::kUnknownSizeCap,
                                           agent.sha256 ? std::optional(hash::Algorithm::sha256) : std::nullopt));
  if (agent.sha256) {
    if (!got.digest || !hash::same_digest_ignoring_case(*got.digest, *agent.sha256)) {
      std::error_code ec;
      fs::remove(target, ec);  // the agent runs inside the game: never keep one that is not the manifest's
      return fail(digest_mismatch_text(target));
    }
  }
  return target;
}

Result<MinecraftInstall> install_minecraft(const fs::path& game_dir, std::string_view version,
                                           const MinecraftSources& sources, http::Client& client,
                                           const ProgressReporter& progress) {
  report(progress, phase::kMinecraft.text, phase::kMinecraft.percent);
  std::string v(version);
  fs::path version_dir, natives_dir;
  BM_TRY_ASSIGN(version_dir, confined_path(game_dir / "versions", v));
  natives_dir = version_dir / "natives";
  BM_TRY(create_folder(natives_dir));
  BM_TRY(create_folder(game_dir / "assets" / "indexes"));
  BM_TRY(create_folder(game_dir / "assets" / "objects"));

  fs::path version_json, client_jar;
  BM_TRY_ASSIGN(version_json, confined_path(version_dir, v + ".json"));
  BM_TRY_ASSIGN(client_jar, confined_path(version_dir, v + ".jar"));

  json::Json version_file;
  if (auto present = read_version_file(version_json))
    version_file = std::move(*present);
  else
    BM_TRY_ASSIGN(version_file, fetch_version_file(version, version_json, sources.versionManifestUrl, client));

  if (!file_exists(client_jar)) {
    auto d = version_download(member(member(&version_file, "downloads"), "client"), false);
    if (!d) return fail(kNoClientJarUrl);
    BM_TRY(fetch_verified(client, *d, client_jar));
  }

  const fs::path libraries = game_dir / "libraries";
  ClassPath class_path;
  for (const auto& row : forge_libraries()) {
    auto path = maven_path(row.coordinate);
    if (!path) continue;
    fs::path file = libraries / *path;
    if (!file_exists(file)) {
      const std::string url = fmt("{}/{}", repository_base(sources.libraries, row.repository), *path);
      BM_TRY(http::download_with_resume(client, url, file));
    }
    add_class_path_entry(class_path, file);
  }

  if (const json::Json* list = member(&version_file, "libraries"); list && list->is_array()) {
    for (const auto& entry : *list) {
      const json::Json* rules = member(&entry, "rules");
      if (!library_allowed(rules && rules->is_array() ? rules : nullptr)) continue;
      const json::Json* downloads = member(&entry, "downloads");
      if (auto artifact = version_download(member(downloads, "artifact"))) {
        if (replaced_by_forge_rows(artifact->path)) continue;
        fs::path file;
        BM_TRY_ASSIGN(file, confined_path(libraries, artifact->path));
        if (!file_exists(file)) BM_TRY(fetch_verified(client, *artifact, file));
        add_class_path_entry(class_path, file);
      }
      auto classifier = native_classifier(entry);
      if (!classifier) continue;
      auto native = version_download(member(member(downloads, "classifiers"), classifier->c_str()));
      if (!native) continue;
      fs::path file;
      BM_TRY_ASSIGN(file, confined_path(libraries, native->path));
      if (!file_exists(file)) BM_TRY(fetch_verified(client, *native, file));
      BM_TRY(extract_natives(file, natives_dir));
    }
  }

  add_class_path_entry(class_path, client_jar);
  if (auto splash = ensure_splash_jar(game_dir)) class_path.entries.insert(class_path.entries.begin(), *splash);
  return MinecraftInstall{std::move(version_file), std::move(class_path.entries), natives_dir};
}

}  // namespace bm::minecraft
