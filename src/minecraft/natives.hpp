#pragma once
// Native libraries: the files of a natives jar, flattened into one folder.
#include <filesystem>

#include "common/result.hpp"

namespace bm::minecraft {

// Extracts every file of the jar (except META-INF/ and folders) into `folder`
// under its last name component. A file already there is kept, never
// overwritten, and nothing is ever written through a link.
Status extract_natives(const std::filesystem::path& jar, const std::filesystem::path& folder);

}  // namespace bm::minecraft
