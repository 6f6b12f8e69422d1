#include "minecraft/visual_packs.hpp"

#include <sys/stat.h>

#include <chrono>
#include <system_error>

#include "common/io/files.hpp"
#include "common/io/game_folder.hpp"
#include "common/net/download.hpp"
#include "common/net/http.hpp"
#include "common/net/launcher_api.hpp"
#include "common/text/text.hpp"
#include "minecraft/game_dir_lock.hpp"
#include "minecraft/optional_mod_choice.hpp"
#include "minecraft/options_files.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kPackDirFailed = "Failed to create pack dir: ";
constexpr const char* kClientFailed = "HTTP client error: ";
constexpr const char* kDownloadFailed = "Не удалось скачать пак ({}): {}";
constexpr std::string_view kZipMagic{"PK\x03\x04", 4};
constexpr const char* kNotZip = "the answer is not a ZIP archive";
constexpr const char* kSaveFailed = "Ошибка сохранения пака ({}): {}";
constexpr const char* kStatusFailed = "Сервер вернул HTTP {} при загрузке {}";
constexpr const char* kGameDirFailed = "Failed to create game dir: ";

constexpr uint64_t kPresentPackBytes = 1024;  // a smaller file is an interrupted or broken copy

const VisualPack kFaithful{"resourcepack", "faithful-32x", "resourcepacks/RorEvidar-Faithful-x32-1.7.10.zip",
                           "RorEvidar-Faithful-x32-1.7.10.zip", ""};
const VisualPack kEnhanced{"shaderpack", "sildurs-enhanced", "shaderpacks/Sildurs-Enhanced-Default-v1.20.zip",
                           "Sildurs-Enhanced-Default-v1.20.zip", kEnhancedShaderMod};
const VisualPack kVibrant{"shaderpack", "sildurs-vibrant-lite", "shaderpacks/Sildurs-Vibrant-Shaders-v2.02-Lite.zip",
                          "Sildurs-Vibrant-Shaders-v2.02-Lite.zip", kVibrantShaderMod};

// stat follows symbolic links, so a link to a regular file counts as one. The size is set only
// when the result is true.
bool regular_file(const fs::path& p, uint64_t* size = nullptr) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The value of the first line that starts with `prefix`, if any.
std::optional<std::string> first_value(const fs::path& file, std::string_view prefix) {
  auto text = files::read_utf8(file);
  if (!text) return std::nullopt;
  for (std::string_view line : split_lines(*text))
    if (starts_with(line, prefix)) return std::string(line.substr(prefix.size()));
  return std::nullopt;
}

std::string status_words(long status) {
  std::string_view reason = http::reason_phrase(status);
  return fmt("{} {}", status, reason.empty() ? std::string_view("<unknown status code>") : reason);
}

}  // namespace

const std::vector<VisualPack>& visual_packs() {
  // Built once and never changed, so pointers from find_visual_pack stay valid after the call.
  static const std::vector<VisualPack> packs = {kFaithful, kEnhanced, kVibrant};
  return packs;
}

// Choices such as "off" or "vanilla" have no table entry; callers take the nullptr as "no pack".
const VisualPack* find_visual_pack(std::string_view kind, std::string_view id) {
  for (const auto& p : visual_packs())
    if (p.kind == kind && p.id == id) return &p;
  return nullptr;
}

VisualPacksState visual_packs_state(const fs::path& game_dir) {
  VisualPacksState s;
  auto resource = first_value(game_dir / "options.txt", "resourcePacks:");
  // This value is a list that may name several packs, so the file name is searched for inside it.
  // A missing or unreadable options.txt gives "vanilla".
  s.activeResourcePack =
      resource && resource->find(kFaithful.file) != std::string::npos ? std::string(kFaithful.id) : "vanilla";
  s.activeShaderPack = "off";
  if (auto shader = first_value(game_dir / "optionsshaders.txt", "shaderPack=")) {
    // This value is a single file name, so it is trimmed and compared whole. A shader pack outside
    // the table leaves the state at "off".
    std::string_view value = trim_unicode_space(*shader);
    for (const VisualPack* p : {&kVibrant, &kEnhanced})
      if (value == p->file) s.activeShaderPack = std::string(p->id);
  }
  // Size is not looked at here, unlike in download_pack, so even a tiny file is listed as
  // installed.
  for (const auto& p : visual_packs())
    if (regular_file(game_dir / fs::path(p.path))) s.installedFiles.emplace_back(p.path);
  return s;
}

json::Ordered visual_packs_state_to_json(const VisualPacksState& s) {
  json::Ordered out = json::Ordered::object();
  out["activeResourcePack"] = s.activeResourcePack;
  out["activeShaderPack"] = s.activeShaderPack;
  out["installedFiles"] = s.installedFiles;
  out["isMacOs"] = s.isMacOs;
  return out;
}

Status download_pack(std::string_view mc_auth_url, const fs::path& game_dir, std::string_view relative_path) {
  const fs::path dest = game_dir / fs::path(relative_path);
  // Two choices of the same pack never write its partial file at once.
  GameDirLock pack_lock = lock_game_dir(dest);
  uint64_t size = 0;
  if (regular_file(dest, &size) && size > kPresentPackBytes) return {};

  std::error_code ec;
  fs::create_directories(dest.parent_path(), ec);
  if (ec) return fail(kPackDirFailed + files::describe_errno(ec.value()));

  std::string_view rel = relative_path;
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  const std::string url = launcher_api::url(mc_auth_url, launcher_api::kFiles, rel);
  // A peer that stalls fails the attempt on the low-speed limit, long before the total limit.
  auto client = http::Client::create({.total_timeout = std::chrono::milliseconds(launcher_api::kFiles.timeout),
                                      .low_speed = http::ClientOptions::LowSpeed{}});
  if (!client) return fail(kClientFailed + client.error());

  std::optional<long> status;
  http::DownloadChecks checks{.required_prefix = kZipMagic,
                              .prefix_error = kNotZip,
                              .on_status = [&](long s) { status = s; }};
  auto done = http::download_with_resume(*client, url, dest, kMaxPackBytes, checks);
  if (done) return {};
  if (!status) return fail(fmt(kDownloadFailed, relative_path, done.error()));
  if (*status < 200 || *status > 299) return fail(fmt(kStatusFailed, status_words(*status), relative_path));
  return fail(fmt(kSaveFailed, relative_path, done.error()));
}

Status apply_pack_selection(const fs::path& game_dir, std::string_view kind, std::string_view pack_id) {
  std::error_code ec;
  fs::create_directories(game_dir, ec);
  if (ec) return fail(kGameDirFailed + files::describe_errno(ec.value()));
  if (kind == "shaderpack") {
    const VisualPack* pack = find_visual_pack(kind, pack_id);
    if (!pack) return merge_game_options(game_dir, "optionsshaders.txt", '=', {{"shaderPack", "OFF"}});
    BM_TRY(merge_game_options(game_dir, "optionsshaders.txt", '=',
                              {{"shaderPack", std::string(pack->file)},
                               {"cloudShadow", "false"},
                               {"oldLighting", "false"},
                               {"oldHandLight", "false"},
                               {"tweakBlockDamage", "false"},
                               {"shadowClipFrustrum", "true"}}));
    BM_TRY(merge_game_options(game_dir, "optionsof.txt", ':',
                              {{"ofFastRender", "false"},
                               {"ofFastMath", "false"},
                               {"ofChunkLoading", "0"},
                               {"ofAaLevel", "0"},
                               {"ofAfLevel", "1"},
                               {"ofAnimatedTerrain", "false"}}));
    return merge_game_options(game_dir, "options.txt", ':', {{"clouds", "false"}});
  }
  if (kind == "resourcepack") {
    std::string list = pack_id == kFaithful.id ? fmt("[\"{}\"]", kFaithful.file) : "[]";
    return merge_game_options(game_dir, "options.txt", ':', {{"resourcePacks", list}});
  }
  return {};
}

Result<VisualPackOutcome> apply_visual_pack_with_mods(const LauncherSettings& settings, std::string_view kind,
                                                       std::string_view pack_id) {
  fs::path game_dir;
  BM_TRY_ASSIGN(game_dir, usable_game_folder(settings.gameDir));
  const VisualPack* pack = find_visual_pack(kind, pack_id);
  // The download writes only the pack's partial file: a launch need not wait for it.
  if (pack) BM_TRY(download_pack(settings.mcAuthUrl, game_dir, pack->path));

  VisualPackOutcome out{{}, std::nullopt, lock_game_dir(game_dir)};
  if (kind == "shaderpack" && pack_id != "off") {
    std::vector<std::string> start;
    BM_TRY_ASSIGN(start, optional_mods_to_change(settings.enabledOptionalMods, settings.mcAuthUrl));
    // The pack's own optional mod carries its file, so the modpack sync keeps it.
    out.mods = pack ? shader_pack_change(std::move(start), std::string(pack->mod))
                    : ModListChange{std::move(start), {}, {}};
  }
  BM_TRY(apply_pack_selection(game_dir, kind, pack_id));
  out.packs = visual_packs_state(game_dir);
  return out;
}

}  // namespace bm::minecraft
