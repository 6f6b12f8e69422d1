#include "minecraft/assets.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include <sys/stat.h>

#include "common/io/digest_queue.hpp"
#include "common/io/files.hpp"
#include "common/io/hash.hpp"
#include "common/net/download.hpp"
#include "common/text/text.hpp"
#include "minecraft/game_paths.hpp"
#include "minecraft/launch_progress.hpp"
#include "minecraft/libraries.hpp"

namespace bm::minecraft {

namespace {
bool is_sha1_name(std::string_view hash) {
  return hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}
}  // namespace

std::string asset_index_id(const json::Json& version_file) {
  const std::string* id = json_string_member(json_member(&version_file, "assetIndex"), "id");
  return id ? *id : "1.7.10";
}

std::optional<fs::path> asset_object_path(const fs::path& assets_dir, std::string_view hash) {
  if (!is_sha1_name(hash)) return std::nullopt;
  return assets_dir / "objects" / std::string(hash.substr(0, 2)) / std::string(hash);
}

bool asset_object_missing(const fs::path& assets_dir, std::string_view hash) {
  if (!is_sha1_name(hash)) return false;
  // The same file as asset_object_path names, spelt out in one string: a
  // thousand objects are looked at on every launch.
  std::string path = assets_dir.native();
  path.append("/objects/").append(hash.substr(0, 2)).append("/").append(hash);
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0;
}

std::vector<std::string> collect_missing_asset_hashes(const json::Json& objects, const fs::path& assets_dir) {
  std::vector<std::string> out;
  if (!objects.is_object()) return out;
  for (const auto& [name, value] : objects.items()) {  // std::map: ascending byte order of the names
    if (!value.is_object()) continue;
    auto hash = value.find("hash");
    if (hash == value.end() || !hash->is_string()) continue;
    const auto& text = hash->get_ref<const std::string&>();
    if (asset_object_missing(assets_dir, text)) out.push_back(text);
  }
  return out;
}

std::optional<ProgressStep> asset_download_progress(uint64_t i, uint64_t n) {
  if (i % 25 != 0) return std::nullopt;
  uint64_t percent = phase::kAssets.percent + (i * phase::kAssetObjectsSpan) / std::max<uint64_t>(n, 1);
  return ProgressStep{fmt("Загрузка ресурсов игры ({}/{})...", i + 1, n), static_cast<uint8_t>(percent)};
}

}  // namespace bm::minecraft

namespace bm::minecraft {

namespace {

// The index's `objects`, or nothing when the file is missing, unreadable, not
// JSON or has no `objects` object.
std::optional<json::Json> read_index_objects(const fs::path& index_file) {
  auto text = files::read_all(index_file);
  if (!text) return std::nullopt;
  auto index = json::parse_lenient(*text);
  if (!index || !index->is_object()) return std::nullopt;
  auto objects = index->find("objects");
  if (objects == index->end() || !objects->is_object()) return std::nullopt;
  return std::move(*objects);
}

const std::string* index_url(const json::Json& version_file) {
  return json_string_member(json_member(&version_file, "assetIndex"), "url");
}

// The `size` member when it is an unsigned integer; else the cap of a file
// whose size is not given.
uint64_t size_or_cap(const json::Json* v) {
  const json::Json* size = json_member(v, "size");
  return size && size->is_number_unsigned() ? size->get<uint64_t>() : http::kUnknownSizeCap;
}

// The size the index gives for each object, by hash.
std::map<std::string, uint64_t> object_sizes(const json::Json& objects) {
  std::map<std::string, uint64_t> out;
  for (const auto& [name, value] : objects.items()) {
    const std::string* hash = json_string_member(&value, "hash");
    if (hash) out.emplace(*hash, size_or_cap(&value));
  }
  return out;
}

}  // namespace

Result<std::string> install_assets(const fs::path& game_dir, const json::Json& version_file,
                                   const std::string& resources_base, http::Client& client,
                                   const ProgressReporter& progress) {
  report(progress, phase::kAssets.text, phase::kAssets.percent);
  const fs::path assets = game_dir / "assets";
  std::string id = asset_index_id(version_file);
  fs::path index_file;
  BM_TRY_ASSIGN(index_file, confined_path(assets / "indexes", id + ".json"));
  const std::string* url = index_url(version_file);
  const uint64_t index_size = size_or_cap(json_member(&version_file, "assetIndex"));

  std::error_code ec;
  bool fetched = false;
  if (!fs::exists(index_file, ec) && url) {
    BM_TRY(http::download_with_resume(client, *url, index_file, index_size));
    fetched = true;
  }
  auto objects = read_index_objects(index_file);
  if (!objects && !fetched && url && fs::exists(index_file, ec)) {
    // A damaged index would otherwise hide every object for good. Fetching it
    // again is a second chance only: its failure stays as silent as the damage.
    if (http::download_with_resume(client, *url, index_file, index_size)) objects = read_index_objects(index_file);
  }
  if (!objects) return id;

  auto missing = collect_missing_asset_hashes(*objects, assets);
  if (missing.empty()) return id;
  const auto sizes = object_sizes(*objects);
  const uint64_t n = missing.size();
  // Each object's digest is computed while the next one is fetched; until it
  // is known the object waits at its partial file, and goes into place only
  // when it is its name.
  hash::DigestQueue digests;
  std::optional<http::Unplaced> pending;
  auto settle = [&] {
    if (!pending) return;
    auto digest = digests.result(*pending->got.ticket);
    const std::string hash = pending->dest.filename().string();
    if (digest && hash::same_digest_ignoring_case(*digest, hash)) (void)http::place_download(*pending);
    else http::discard_download(*pending);
    pending.reset();
  };
  for (uint64_t i = 0; i < n; ++i) {
    if (auto step = asset_download_progress(i, n)) report(progress, step->phase, step->percent);
    const std::string& hash = missing[i];
    auto object = *asset_object_path(assets, hash);
    if (pending && pending->dest == object) settle();  // one object named twice
    auto got = http::download_unplaced(client, fmt("{}/{}/{}", resources_base, hash.substr(0, 2), hash), object,
                                       sizes.contains(hash) ? sizes.at(hash) : http::kUnknownSizeCap,
                                       hash::Algorithm::sha1, digests);
    settle();
    if (got && got->got.ticket) pending = std::move(*got);
    else if (got) http::discard_download(*got);  // fetched without a digest to judge it by
  }
  settle();
  return id;
}

}  // namespace bm::minecraft
