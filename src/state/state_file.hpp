#pragma once
// Where state.json lives, how it is loaded once at start-up and how it is saved.
#include <filesystem>

#include "common/net/endpoints.hpp"
#include "common/result.hpp"
#include "state/settings.hpp"

namespace bm {

// The roaming data folder (else the profile folder, else ".") joined with the
// state folder and "state.json".
std::filesystem::path state_file_path();

// Never fails: a missing, unreadable or invalid file gives the defaults and is
// left alone. A stored mcAuthUrl naming the former web host is moved to the
// current one and saved at once. Leftover temporary files of killed saves
// beside it are removed first.
PersistedState load_persisted_state(const std::filesystem::path& file, const Endpoints& endpoints);

// Writes the whole state in the pretty form. Holds the process-wide save lock,
// so two writers never interleave. The folder is created owner-only, the file
// is 0600 and replaced atomically.
Status save_persisted_state(const PersistedState& state, const std::filesystem::path& file);

}  // namespace bm
