#include "state/state_file.hpp"

#include <mutex>
#include <system_error>

#include "common/io/files.hpp"
#include "common/io/user_folders.hpp"
#include "common/text/text.hpp"

namespace bm {

namespace fs = std::filesystem;

fs::path state_file_path() {
  auto base = folders::roaming_data();
  if (!base) base = folders::profile();
  fs::path dir = base ? *base : fs::path(".");
  return dir / kStateFolderName / kStateFileName;
}

PersistedState load_persisted_state(const fs::path& file, const Endpoints& endpoints) {
  // A save killed mid-write leaves its temporary copy, refresh token and all.
  files::remove_stale_temporaries(file);
  PersistedState defaults{default_launcher_settings(endpoints), StoredTokens{}};
  auto bytes = files::read_all(file);
  if (!bytes) return defaults;
  auto parsed = parse_persisted_state(*bytes);
  if (!parsed) return defaults;
  PersistedState state = std::move(*parsed);

  const std::string& former = endpoints.formerWebHost;
  std::string& url = state.settings.mcAuthUrl;
  // The empty check is essential: an empty search text matches at every position without
  // advancing, so the loop would never end.
  if (!former.empty() && url.find(former) != std::string::npos) {
    std::string moved;
    for (size_t pos = 0;;) {
      size_t hit = url.find(former, pos);
      if (hit == std::string::npos) {
        moved.append(url, pos);
        break;
      }
      moved.append(url, pos, hit - pos);
      moved.append(endpoints.webHost);
      pos = hit + former.size();
    }
    url = std::move(moved);
    (void)save_persisted_state(state, file);  // a failed save is retried by the next writer
  }
  return state;
}

namespace {
std::mutex& save_lock() {
  static std::mutex m;
  return m;
}
}  // namespace

Status save_persisted_state(const PersistedState& state, const fs::path& file) {
  std::lock_guard guard(save_lock());
  fs::path dir = file.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    // Checked before creation, so permissions are set just on a folder made here and an existing
    // folder keeps its own.
    bool existed = fs::exists(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) return fail(fmt("Failed to create config dir: {}", ec.message()));
    if (!existed) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  std::string text;
  // The text is complete before the file is touched, so a serialisation failure leaves the
  // previous state in place.
  try {
    text = json::dump_pretty(persisted_state_to_json(state));
  } catch (const std::exception& e) {
    return fail(fmt("Failed to serialize state: {}", e.what()));
  }
  auto written = files::write_atomic(file, text);
  if (!written) return fail(fmt("Failed to save state: {}", written.error()));
  return {};
}

}  // namespace bm
