#include "minecraft/assets.hpp"

#include <algorithm>
#include <system_error>

#include "common/text.hpp"

namespace bm::minecraft {

namespace {
bool is_sha1_name(std::string_view hash) {
  return hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}
}  // namespace

std::string asset_index_id(const json::Json& version_file) {
  if (version_file.is_object()) {
    auto index = version_file.find("assetIndex");
    if (index != version_file.end() && index->is_object()) {
      auto id = index->find("id");
      if (id != index->end() && id->is_string()) return id->get<std::string>();
    }
  }
  return "1.7.10";
}

std::optional<fs::path> asset_object_path(const fs::path& assets_dir, std::string_view hash) {
  if (!is_sha1_name(hash)) return std::nullopt;
  return assets_dir / "objects" / std::string(hash.substr(0, 2)) / std::string(hash);
}

bool asset_object_missing(const fs::path& assets_dir, std::string_view hash) {
  auto path = asset_object_path(assets_dir, hash);
  if (!path) return false;
  std::error_code ec;
  auto st = fs::status(*path, ec);
  return ec || !fs::exists(st);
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
  uint64_t percent = 60 + (i * 15) / std::max<uint64_t>(n, 1);
  return ProgressStep{fmt("Загрузка ресурсов игры ({}/{})...", i + 1, n), static_cast<uint8_t>(percent)};
}

}  // namespace bm::minecraft
