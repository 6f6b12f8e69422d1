#include <gtest/gtest.h>

#include <unistd.h>

#include "common/hash.hpp"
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

}  // namespace

TEST(PresentFiles, EarlyAnswersAreThoseOfACheckAtTheirTurn) {
  // What a file holds when the early check reads it, what happens to it before
  // the step asks, and whether it then matches the digest of "good bytes".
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
  test::TempDir dir;
  // Many files, so the check is spread over threads; each case repeats.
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
