// The records read from server answers: the modpack manifest and the game
// session answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "auth/session_record.hpp"
#include "minecraft/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto m = bm::minecraft::parse_manifest(text)) (void)bm::minecraft::optional_mods_to_text(m->optionalMods);
  if (auto s = bm::auth::parse_mc_session_response(text)) (void)bm::auth::mc_session_to_json(*s);
  return 0;
}
