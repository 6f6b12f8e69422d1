#pragma once
// The check of files already in the game folder against their SHA-256,
// many files at once across the cores.
#include <filesystem>
#include <string_view>
#include <vector>

namespace bm::minecraft {

namespace fs = std::filesystem;

struct PresentFile {
  const fs::path* path = nullptr;  // none: never matches
  std::string_view sha256;         // the expected digest text
};

// For each file, what present_file_matches would answer, in the same order.
std::vector<bool> present_files_match(const std::vector<PresentFile>& files);

}  // namespace bm::minecraft
