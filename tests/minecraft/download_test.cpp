#include "minecraft/download.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace bm::minecraft {
namespace {

TEST(Download, DigestsOfPresentFiles) {
  test::TempDir dir;
  test::write_file(dir / "f", "abc");
  auto digest = sha256_file(dir / "f");
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  auto missing = sha256_file(dir / "none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("Read error " + (dir / "none").string() + ": ")) << missing.error();

  struct Case {
    std::string expected;
    bool matches;
  };
  // The expected text must equal the digest exactly, in lower case and full length; a prefix of 63
  // digits or an empty string is no match.
  const Case cases[] = {
      {*digest, true},
      {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", false},  // upper case never matches
      {digest->substr(0, 63), false},
      {"", false},
  };
  for (const auto& tc : cases) EXPECT_EQ(present_file_matches(dir / "f", tc.expected), tc.matches) << tc.expected;
  // A file that cannot be read must not match even an empty expected digest, so a failed read is
  // never taken for an equal value.
  EXPECT_FALSE(present_file_matches(dir / "none", ""));
}

}  // namespace
}  // namespace bm::minecraft
