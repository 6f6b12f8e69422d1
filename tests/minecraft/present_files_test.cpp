#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/io/hash.hpp"
#include "minecraft/present_files.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
namespace fs = std::filesystem;

namespace {

// Writes beside the file and renames over it, as the launcher's downloads do.
void replace_file(const fs::path& p, const std::string& bytes) {
  test::write_file(p.string() + ".new", bytes);
  fs::rename(p.string() + ".new", p);
}

void overwrite_in_place(const fs::path& p, const std::string& bytes) {
  FILE* f = std::fopen(p.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// An ext4 file system with 128-byte inodes, whose stamps are whole seconds,
// mounted from a file for as long as the object lives.
class CoarseStampMount {
 public:
  CoarseStampMount() {
    const fs::path image = dir_ / "fs.img";
    fs::create_directories(dir_ / "mnt");
    if (::geteuid() != 0) {
      why_not_ = "a loop mount needs root";
      return;
    }
    const std::string make = "PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.ext4 -q -F -I 128 '" + image.string() +
                             "' 8M >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      why_not_ = "mkfs.ext4 -I 128 failed or is missing";
      return;
    }
    const std::string mount = "mount -o loop '" + image.string() + "' '" + path().string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
      why_not_ = "a loop mount is not allowed here";
      return;
    }
    mounted_ = true;
  }
  ~CoarseStampMount() {
    if (mounted_) (void)std::system(("umount '" + path().string() + "'").c_str());
  }
  CoarseStampMount(const CoarseStampMount&) = delete;
  CoarseStampMount& operator=(const CoarseStampMount&) = delete;

  fs::path path() const { return dir_ / "mnt"; }
  // Empty when mounted.
  const std::string& why_not() const { return why_not_; }

 private:
  test::TempDir dir_;
  bool mounted_ = false;
  std::string why_not_;
};

// Sleeps into the first tenth of the next second, so what follows shares one
// whole-second stamp.
void start_of_a_second() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::this_thread::sleep_for(std::chrono::nanoseconds(1'000'000'000 - now.tv_nsec + 10'000'000));
}

// What a file holds when the early check reads it, what happens to it before
// the step asks, and whether it then matches the digest of "good bytes": each
// case for many files in `dir`, so the check is spread over threads.
void early_answers_are_those_of_a_check_at_their_turn(const fs::path& dir) {
  enum class Then { nothing, replaced, replaced_with_good, overwritten, appended, removed, created };
  struct Case {
    std::optional<std::string> before;
    Then then;
    bool matches;
  } cases[] = {
      {"good bytes", Then::nothing, true},
      {"bad bytes!", Then::nothing, false},
      {std::nullopt, Then::nothing, false},
      {"good bytes", Then::replaced, false},
      {"bad bytes!", Then::replaced_with_good, true},
      {"good bytes", Then::overwritten, false},  // same size, same inode, at once
      {"good bytes", Then::appended, false},
      {"good bytes", Then::removed, false},
      {std::nullopt, Then::created, true},
  };
  const std::string digest = hash::sha256_hex("good bytes");
  std::vector<fs::path> paths;
  std::vector<OwnedPresentFile> owned;
  for (size_t i = 0; i < 90; ++i) {
    const Case& c = cases[i % std::size(cases)];
    paths.push_back(dir / ("f" + std::to_string(i)));
    if (c.before) test::write_file(paths.back(), *c.before);
    owned.push_back({paths.back(), digest});
  }
  owned.push_back({std::nullopt, digest});  // no path never matches

  EarlyPresentCheck check(owned);
  check.wait();
  for (size_t i = 0; i < paths.size(); ++i) {
    const fs::path& p = paths[i];
    switch (cases[i % std::size(cases)].then) {
      case Then::nothing: break;
      case Then::replaced: replace_file(p, "bad bytes!"); break;
      case Then::replaced_with_good: replace_file(p, "good bytes"); break;
      case Then::overwritten: overwrite_in_place(p, "bad"); break;
      case Then::appended: {
        FILE* f = std::fopen(p.c_str(), "ab");
        std::fputs("!", f);
        std::fclose(f);
        break;
      }
      case Then::removed: fs::remove(p); break;
      case Then::created: test::write_file(p, "good bytes"); break;
    }
  }
  std::vector<PresentFile> asked;
  for (const auto& o : owned) asked.push_back({o.path ? &*o.path : nullptr, o.sha256});
  const std::vector<bool> answers = check.answers_for(asked);
  ASSERT_EQ(answers.size(), owned.size());
  for (size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(answers[i], cases[i % std::size(cases)].matches) << "file " << i;
  EXPECT_FALSE(answers.back());
  EXPECT_EQ(answers, present_files_match(asked));
}

}  // namespace

TEST(PresentFiles, EarlyAnswersAreThoseOfACheckAtTheirTurn) {
  test::TempDir dir;
  early_answers_are_those_of_a_check_at_their_turn(dir.path());
}

TEST(PresentFiles, EarlyAnswersHoldWhereStampsAreWholeSeconds) {
  CoarseStampMount coarse;
  if (!coarse.why_not().empty()) GTEST_SKIP() << "no file system with whole-second stamps: " << coarse.why_not();
  start_of_a_second();  // the writes and the rewrites share their second
  early_answers_are_those_of_a_check_at_their_turn(coarse.path());
}

TEST(PresentFiles, OtherFilesThanTheEarlyOnesAreCheckedNow) {
  test::TempDir dir;
  const fs::path a = dir / "a", b = dir / "b";
  test::write_file(a, "a");
  test::write_file(b, "b");
  EarlyPresentCheck check({{a, hash::sha256_hex("a")}});
  // Another digest, then another list: each answered as a check made now.
  EXPECT_EQ(check.answers_for({{&a, hash::sha256_hex("b")}}), std::vector<bool>{false});
  EXPECT_EQ(check.answers_for({{&b, hash::sha256_hex("b")}, {&a, hash::sha256_hex("a")}}),
            (std::vector<bool>{true, true}));
}

TEST(PresentFiles, AnAbandonedCheckStopsBeforeItsFilesGo) {
  test::TempDir dir;
  std::vector<OwnedPresentFile> owned;
  std::vector<bool> expected;
  for (int i = 0; i < 200; ++i) {
    fs::path p = dir / std::to_string(i);
    const std::string bytes(64 * 1024, static_cast<char>(i));
    test::write_file(p, bytes);
    owned.push_back({p, i % 3 ? "0" : hash::sha256_hex(bytes)});
    expected.push_back(i % 3 == 0);
  }
  // Dropped unasked, as after a failed earlier step; the sanitizer builds see
  // any of its threads still at work once it is gone.
  { EarlyPresentCheck check(owned); }
  // The check the next step starts over the same files answers as if none had run.
  EarlyPresentCheck next(owned);
  std::vector<PresentFile> asked;
  for (const auto& o : owned) asked.push_back({&*o.path, o.sha256});
  EXPECT_EQ(next.answers_for(asked), expected);
}
