#pragma once
// The demo's visual pack files: small ZIP archives shaped like the real packs
// (a resource pack's pack.mcmeta, a shader pack's shaders/ folder), each over
// the 1,024 bytes below which the launcher counts a pack file as missing.
#include <string>

#include "minecraft/visual_packs.hpp"

namespace bm::demo {

std::string visual_pack_zip(const minecraft::VisualPack& pack);

}  // namespace bm::demo
