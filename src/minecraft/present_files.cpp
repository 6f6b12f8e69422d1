#include "minecraft/present_files.hpp"

#include "common/parallel.hpp"
#include "minecraft/download.hpp"

namespace bm::minecraft {

std::vector<bool> present_files_match(const std::vector<PresentFile>& files) {
  std::vector<char> matches(files.size(), 0);  // one byte each: threads write apart
  parallel_for(files.size(), [&](size_t i) {
    const PresentFile& f = files[i];
    matches[i] = f.path && present_file_matches(*f.path, f.sha256);
  });
  return {matches.begin(), matches.end()};
}

}  // namespace bm::minecraft
