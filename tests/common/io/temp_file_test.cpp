#include "common/io/temp_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "common/io/files.hpp"
#include "test_support.hpp"

namespace bm::files {
namespace {

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(TempFile, KeptReplacesTheFileWholeAndDiscardedLeavesItAsItWas) {
  enum class End { keep, discard, keep_over_folder };
  struct Case {
    const char* what;
    End end;
    bool ok;
    std::set<std::string> left;
  };
  const Case cases[] = {
      {"kept", End::keep, true, {"target"}},
      {"discarded", End::discard, true, {"target"}},
      {"kept over a folder", End::keep_over_folder, false, {"target"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    test::TempDir dir;
    const fs::path target = dir / "target";
    if (tc.end == End::keep_over_folder) test::write_file(target / "inside", "kept");
    else test::write_file(target, "old");
    Status kept;
    {
      auto temp = TempFile::create_beside(target, 0600);
      ASSERT_TRUE(temp.has_value()) << temp.error();
      ASSERT_EQ(write_fully(temp->fd(), "new bytes"), 0);
      if (tc.end != End::discard) kept = temp->keep();
    }
    EXPECT_EQ(kept.has_value(), tc.ok);
    EXPECT_EQ(names_in(dir.path()), tc.left) << "no temporary file is left";
    if (tc.end == End::keep) {
      EXPECT_EQ(test::read_file(target), "new bytes");
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    } else if (tc.end == End::discard) {
      EXPECT_EQ(test::read_file(target), "old");
    } else {
      EXPECT_EQ(test::read_file(target / "inside"), "kept");
    }
  }
}

TEST(TempFile, AMissingFolderFailsWithTheSystemsWords) {
  test::TempDir dir;
  auto temp = TempFile::create_beside(dir / "absent/target", std::nullopt);
  ASSERT_FALSE(temp.has_value());
  EXPECT_EQ(temp.error(), describe_errno(ENOENT));
}

}  // namespace
}  // namespace bm::files
