#pragma once
// Builds small ZIP and tar.gz archives in memory for tests (libarchive's
// writer). Names are stored exactly as given, so unsafe ones ("../x", "/x")
// can be made on purpose.
//
//   auto tgz = bm::test::make_tar_gz({{.name = "jre/bin/java", .content = "#!/bin/sh\n", .mode = 0755}});
#include <string>
#include <vector>

namespace bm::test {

struct ArchiveItem {
  enum class Kind { file, dir, symlink, hardlink };
  std::string name{};
  std::string content{};
  unsigned mode = 0644;
  Kind kind = Kind::file;
  std::string link_target{};  // symlink target, or hard-link source name
};

std::string make_tar_gz(const std::vector<ArchiveItem>& items);
std::string make_zip(const std::vector<ArchiveItem>& items);

}  // namespace bm::test
