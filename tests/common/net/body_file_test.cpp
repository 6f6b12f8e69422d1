#include "common/net/body_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/io/files.hpp"
#include "common/io/hash.hpp"
#include "test_support.hpp"

namespace bm::files {
namespace {

// Bytes that differ from one block to the next, so a block written or hashed
// twice, or out of turn, shows.
std::string body(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Hands `bytes` over in chunks of `chunk` bytes, as a transfer would.
bool write_in_chunks(BodyFile& f, std::string_view bytes, size_t chunk) {
  for (size_t at = 0; at < bytes.size(); at += chunk)
    if (!f.write(bytes.substr(at, chunk))) return false;
  return true;
}

TEST(BodyFile, GatheredAndHashedBodiesEndAsSent) {
  struct Case {
    const char* name;
    size_t size, chunk;
    std::string before;  // already in the file; appended to when not empty
  };
  const Case cases[] = {
      {"empty", 0, 16384, ""},
      {"smaller than a block", 50'000, 16384, ""},
      {"exactly one block", 128 << 10, 16384, ""},
      {"many blocks, more than the ring holds", 5'000'000, 16384, ""},
      {"chunks larger than a block", 1'000'000, 300'000, ""},
      {"appended: the bytes before count", 700'000, 16384, "earlier part"},
  };
  // Opened by its path, and through a descriptor the caller holds.
  for (bool held : {false, true}) {
    for (const auto& tc : cases) {
      SCOPED_TRACE(std::string(tc.name) + (held ? ", held" : ""));
      test::TempDir dir;
      const auto path = dir / "f.part";
      test::write_file(path, tc.before.empty() ? "cut to zero" : tc.before);
      const std::string bytes = body(tc.size);
      BodyFile f;
      const BodyFileOptions options{.append = !tc.before.empty(), .digest = hash::Algorithm::sha256, .gather = true};
      const int fd = held ? ::open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
      ASSERT_TRUE(held ? f.open(fd, options) : f.open(path, options));
      ASSERT_TRUE(write_in_chunks(f, bytes, tc.chunk));
      f.close();
      if (held) {
        EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor stays open";
        ::close(fd);
      }
      EXPECT_FALSE(f.write_error());
      EXPECT_EQ(f.written(), tc.size);
      const std::string whole = tc.before + bytes;
      EXPECT_TRUE(test::read_file(path) == whole);
      EXPECT_EQ(f.digest(), hash::sha256_hex(whole));
    }
  }
}

TEST(BodyFile, TwoFilesOfOneThreadAtOnceKeepTheirOwnBytes) {
  test::TempDir dir;
  const std::string a = body(600'000), b = body(900'000).substr(300'000);
  BodyFile fa, fb;
  ASSERT_TRUE(fa.open(dir / "a", {.digest = hash::Algorithm::sha1, .gather = true}));
  ASSERT_TRUE(fb.open(dir / "b", {.digest = hash::Algorithm::sha256, .gather = true}));
  for (size_t at = 0; at < a.size(); at += 16384) {
    ASSERT_TRUE(fa.write(std::string_view(a).substr(at, 16384)));
    ASSERT_TRUE(fb.write(std::string_view(b).substr(at, 16384)));
  }
  fa.close();
  fb.close();
  EXPECT_TRUE(test::read_file(dir / "a") == a);
  EXPECT_TRUE(test::read_file(dir / "b") == b);
  EXPECT_EQ(fa.digest(), hash::sha1_hex(a));
  EXPECT_EQ(fb.digest(), hash::sha256_hex(b));
}

TEST(BodyFile, AFailedWriteIsReportedAndLeavesNoDigest) {
  // Every write to /dev/full fails with ENOSPC.
  for (bool gather : {false, true}) {
    SCOPED_TRACE(gather ? "gathered" : "written at once");
    BodyFile f;
    ASSERT_TRUE(f.open("/dev/full", {.digest = hash::Algorithm::sha256, .gather = gather}));
    // Gathered, the small chunk waits in memory and the failure shows at close.
    EXPECT_EQ(f.write("abc"), gather);
    f.close();
    ASSERT_TRUE(f.write_error());
    EXPECT_EQ(*f.write_error(), files::describe_errno(ENOSPC));
    EXPECT_EQ(f.written(), 0u);
    EXPECT_FALSE(f.digest());
  }
  {  // A long body fails at the first full block and refuses the rest.
    BodyFile f;
    ASSERT_TRUE(f.open("/dev/full", {.digest = hash::Algorithm::sha1, .gather = true}));
    EXPECT_FALSE(write_in_chunks(f, body(1'000'000), 16384));
    EXPECT_FALSE(f.write("more"));
    f.close();
    EXPECT_TRUE(f.write_error());
    EXPECT_EQ(f.written(), 0u);
    EXPECT_FALSE(f.digest());
  }
}

}  // namespace
}  // namespace bm::files
