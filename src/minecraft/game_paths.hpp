#pragma once
// The one gate for relative paths that come from a server answer (modpack
// manifest, Mojang version file, asset index): each is joined to its folder
// only when it cannot lead out of it.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

// `folder` joined with `relative`, or the refusal text naming `relative`.
// Refused: an empty path, a root ("/x", "\x"), a drive ("C:x"), a ".."
// component, a component that is "." or ".." or holds a separator once
// percent-decoded, and NUL bytes. "/" and "\" both separate components; empty
// and "." components are dropped. Symbolic links the player made inside the
// folder are their own choice and are not resolved.
Result<fs::path> confined_path(const fs::path& folder, std::string_view relative);

// "Путь «{}» ведёт за пределы папки игры".
std::string refused_path_text(std::string_view relative);

}  // namespace bm::minecraft
