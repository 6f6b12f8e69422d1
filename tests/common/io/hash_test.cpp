#include "common/io/hash.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace bm::hash {
namespace {

TEST(Hash, KnownDigestsOfBytesAndFiles) {
  struct Case {
    std::string bytes;
    const char* sha256;
    const char* sha1;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
  };
  test::TempDir dir;
  for (const auto& tc : cases) {
    EXPECT_EQ(sha256_hex(tc.bytes), tc.sha256);
    EXPECT_EQ(sha1_hex(tc.bytes), tc.sha1);
    test::write_file(dir / "f", tc.bytes);
    EXPECT_EQ(sha256_file_hex(dir / "f"), tc.sha256);
    EXPECT_EQ(sha1_file_hex(dir / "f"), tc.sha1);
  }

  // Larger than one read block: the file digest still equals the bytes digest.
  std::string big(3 * (1 << 20) + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  test::write_file(dir / "big", big);
  EXPECT_EQ(sha256_file_hex(dir / "big"), sha256_hex(big));
  EXPECT_EQ(sha1_file_hex(dir / "big"), sha1_hex(big));
}

TEST(Hash, LowerHexKeepsLeadingZeros) {
  const unsigned char bytes[] = {0x0a, 0x00, 0xff, 0x5c};
  std::string out = "x";
  lower_hex(bytes, out);
  EXPECT_EQ(out, "x0a00ff5c");
}

TEST(Hash, UnreadableFilesAreErrors) {
  test::TempDir dir;
  EXPECT_FALSE(sha256_file_hex(dir / "missing").has_value());
  EXPECT_FALSE(sha256_file_hex(dir.path()).has_value());  // a folder
}

TEST(Hash, DigestComparisonIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"0a1b", "0a1b", true}, {"0a1b", "0A1B", true}, {"0a1b", "0a1c", false},
      {"0a1b", "0a1", false}, {"", "", true},         {"0a1b", "0a1b ", false},
  };
  for (const auto& tc : cases) EXPECT_EQ(same_digest_ignoring_case(tc.a, tc.b), tc.same) << tc.a << " " << tc.b;
}

}  // namespace
}  // namespace bm::hash
