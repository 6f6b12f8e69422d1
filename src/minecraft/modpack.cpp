#include "minecraft/modpack.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>

#include "common/io/files.hpp"
#include "common/io/hash.hpp"
#include "common/net/download.hpp"
#include "common/text/text.hpp"
#include "minecraft/download.hpp"
#include "minecraft/game_client.hpp"
#include "minecraft/game_paths.hpp"
#include "minecraft/launch_progress.hpp"
#include "minecraft/present_files.hpp"

namespace bm::minecraft {

namespace {

// The last component of a manifest path as text; none for "..", for a path
// without components, and for a name that is not valid UTF-8.
std::optional<std::string> last_name(std::string_view path) {
  // Each non-empty component other than "." replaces the last one, so "mods//a.jar/." gives
  // "a.jar", while "mods/.." ends on ".." and gives none.
  std::string_view last;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    std::string_view c = path.substr(start, i - start);
    start = i + 1;
    if (!c.empty() && c != ".") last = c;
  }
  if (last.empty() || last == ".." || !is_valid_utf8(last)) return std::nullopt;
  return std::string(last);
}

bool is_mod_category(const std::string& c) { return c == "mod" || c == "optional_mod"; }

// Slashes are trimmed on both sides so that exactly one joins them: "base/" and "//mods/a.jar"
// give "base/mods/a.jar".
std::string join_files_url(std::string_view base, std::string_view url_path) {
  while (!url_path.empty() && url_path.front() == '/') url_path.remove_prefix(1);
  return fmt("{}/{}", trim_trailing(base, '/'), url_path);
}

// Deletes, as files, the entries of `dir` that `stale` picks; folders and
// names that are not valid text are left alone, failures are ignored.
template <class Stale>
uint64_t remove_stale(const fs::path& dir, Stale stale) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return 0;
  uint64_t removed = 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!is_valid_utf8(name) || !stale(name)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;  // never a folder
  }
  return removed;
}

}  // namespace

EnabledMods enabled_mod_defaults(const std::vector<OptionalModEntry>& mods) {
  EnabledMods out;
  for (const auto& m : mods)
    if (m.defaultEnabled) out.insert(m.id);
  return out;
}

// The pointer leads into `mods` and lasts only while that vector is left unchanged.
const OptionalModEntry* find_optional_mod(const std::vector<OptionalModEntry>& mods, std::string_view id) {
  for (const auto& m : mods)
    if (m.id == id) return &m;
  return nullptr;
}

EnabledMods resolve_enabled_mods(const std::optional<std::vector<std::string>>& enabled,
                                 const std::vector<OptionalModEntry>& mods) {
  if (!enabled) return enabled_mod_defaults(mods);
  EnabledMods out;
  for (const auto& id : *enabled) {
    const OptionalModEntry* mod = find_optional_mod(mods, id);
    if (!mod) continue;
    // Only this mod's own list is looked at, against the ids accepted so far, so order decides: if
    // A lists B and B lists nothing, [B, A] yields B alone and [A, B] yields both.
    bool conflicts = std::any_of(mod->conflictsWith.begin(), mod->conflictsWith.end(),
                                 [&](const std::string& other) { return out.contains(other); });
    if (!conflicts) out.insert(id);
  }
  return out;
}

// The pointers lead into `files`, which must outlive the result.
std::vector<const ManifestFile*> files_for_enabled_mods(const std::vector<ManifestFile>& files,
                                                        const EnabledMods& enabled) {
  std::vector<const ManifestFile*> out;
  for (const auto& f : files)
    if (!f.optionalModId || enabled.contains(*f.optionalModId)) out.push_back(&f);
  return out;
}

std::unordered_set<std::string> managed_shader_packs(const std::vector<ManifestFile>& files) {
  std::unordered_set<std::string> out;
  for (const auto& f : files) {
    if (f.category != "shaderpack" && !starts_with(f.path, "shaderpacks/")) continue;
    if (auto name = last_name(f.path)) out.insert(*name);
  }
  return out;
}

std::vector<std::string> collect_default_enabled_ids(std::vector<OptionalModEntry> mods) {
  std::vector<std::string> out;
  for (auto& m : mods)
    if (m.defaultEnabled) out.push_back(std::move(m.id));
  return out;
}

void remove_shaders_mod(std::vector<std::string>& ids) { std::erase(ids, "shaders-mod"); }

ProgressStep modpack_download_progress(uint64_t i, uint64_t n) {
  // Whole-number division rounds the share down: with n = 4 the first file gives 78 + 18 / 4 = 82
  // and the last 78 + 18 = 96. The max keeps n = 0 from dividing by zero.
  uint64_t percent = phase::kModpack.percent + ((i + 1) * phase::kModpackFilesSpan) / std::max<uint64_t>(n, 1);
  return {fmt("Загрузка сборки ({}/{})...", i + 1, n), static_cast<uint8_t>(percent)};
}

namespace {

// The selected files, their targets, and which of them the check of present
// files looks at up front.
struct SyncPlan {
  // The three vectors run in parallel, one entry per selected file; these pointers lead into the
  // manifest, which must outlive the plan.
  std::vector<const ManifestFile*> selected;
  std::vector<Result<fs::path>> targets;
  std::vector<PresentFile> checks;  // point into `targets`
};

SyncPlan plan_sync(const fs::path& game_dir, const ModpackManifest& manifest,
                   const std::optional<std::vector<std::string>>& enabled) {
  SyncPlan plan;
  plan.selected = files_for_enabled_mods(manifest.files, resolve_enabled_mods(enabled, manifest.optionalMods));
  const size_t n = plan.selected.size();
  // A path that an earlier entry also names is checked at its own turn
  // instead, after the earlier one may have been fetched, as one file after
  // another would.
  plan.targets.reserve(n);
  // Entries left as they are have no path, which tells the sync to check that file at its own
  // turn.
  plan.checks.resize(n);
  std::unordered_set<std::string> named;
  for (size_t i = 0; i < n; ++i) {
    plan.targets.push_back(confined_path(game_dir, plan.selected[i]->path));
    // Normal form makes two spellings of one path count as the same. A rejected path gets no check
    // either; the sync reports its error when it reaches that file.
    if (plan.targets[i] && named.insert(plan.targets[i]->lexically_normal().string()).second)
      plan.checks[i] = {&*plan.targets[i], plan.selected[i]->sha256};
  }
  return plan;
}

}  // namespace

EarlyPresentCheck start_modpack_check(const fs::path& game_dir, const ModpackManifest& manifest,
                                      const std::optional<std::vector<std::string>>& enabled) {
  SyncPlan plan = plan_sync(game_dir, manifest, enabled);
  std::vector<OwnedPresentFile> files(plan.checks.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // The slot stays empty rather than being dropped, so that later indexes still match the
    // plan's.
    if (!plan.checks[i].path) continue;
    // Copied out, because the plan and the targets it points into end with this function.
    files[i].path = *plan.checks[i].path;
    files[i].sha256 = plan.checks[i].sha256;
  }
  return EarlyPresentCheck(std::move(files));
}

Result<SyncCounts> sync_modpack_files(const fs::path& game_dir, const ModpackManifest& manifest,
                                      const std::optional<std::vector<std::string>>& enabled, http::Client& client,
                                      const ProgressReporter& progress, EarlyPresentCheck* early) {
  std::error_code ec;
  fs::create_directories(game_dir / "mods", ec);
  if (ec) return fail(files::describe_errno(ec.value()));

  SyncPlan plan = plan_sync(game_dir, manifest, enabled);
  const auto& selected = plan.selected;
  auto& targets = plan.targets;
  const auto& checks = plan.checks;
  const uint64_t n = selected.size();
  std::unordered_set<std::string> expected_mods, expected_packs;
  SyncCounts counts;

  // The files already present are checked across the cores first.
  const std::vector<bool> present = early ? early->answers_for(checks) : present_files_match(checks);

  for (uint64_t i = 0; i < n; ++i) {
    const ManifestFile& file = *selected[i];
    if (is_mod_category(file.category)) {
      if (auto name = last_name(file.path)) expected_mods.insert(*name);
    } else if (file.category == "shaderpack" || starts_with(file.path, "shaderpacks/")) {
      if (auto name = last_name(file.path)) expected_packs.insert(*name);
    }
    if (!targets[i]) return fail(std::move(targets[i].error()));
    const fs::path& target = *targets[i];
    if (checks[i].path ? present[i] : present_file_matches(target, file.sha256)) {
      ++counts.checked;
      continue;
    }
    if (progress) {
      auto step = modpack_download_progress(i, n);
      progress(step.phase, step.percent);
    }
    http::Downloaded got;
    BM_TRY_ASSIGN(got, http::download_hashed(client, join_files_url(manifest.filesBaseUrl, file.urlPath), target,
                                             http::kUnknownSizeCap, hash::Algorithm::sha256));
    if (!got.digest || !hash::same_digest_ignoring_case(*got.digest, file.sha256)) {
      fs::remove(target, ec);  // a file that is not the modpack's is never left for the game to load
      return fail(digest_mismatch_text(target));
    }
    ++counts.repaired;
    ++counts.checked;
  }

  counts.removed += remove_stale(game_dir / "mods", [&](const std::string& name) {
    size_t dot = name.rfind('.');
    bool jar = dot != std::string::npos && dot > 0 && name.compare(dot + 1, std::string::npos, "jar") == 0;
    return jar && !expected_mods.contains(name);
  });
  auto managed = managed_shader_packs(manifest.files);
  if (!managed.empty())
    counts.removed += remove_stale(game_dir / "shaderpacks", [&](const std::string& name) {
      return managed.contains(name) && !expected_packs.contains(name);
    });
  return counts;
}

}  // namespace bm::minecraft

namespace bm::minecraft {

Result<std::vector<OptionalModEntry>> fetch_optional_mods(const std::string& mc_auth_url) {
  ModpackManifest manifest;
  BM_TRY_ASSIGN(manifest, fetch_manifest(mc_auth_url, kOptionalModsManifest));
  return std::move(manifest.optionalMods);
}

}  // namespace bm::minecraft
