#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "auth/screenshots.hpp"
#include "common/text/base64.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::auth;
using namespace bm::test;
namespace fs = std::filesystem;

namespace {

// Writes a file and sets its last-write time (seconds and nanoseconds since 1970).
void picture(const fs::path& p, const std::string& bytes, int64_t sec, long nsec = 0) {
  // Written first, because writing moves the last-write time to the present.
  write_file(p, bytes);
  timespec times[2] = {{sec, nsec}, {sec, nsec}};
  // The two entries are access time and last-write time. A failed ASSERT leaves only this helper;
  // the calling test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

std::vector<std::string> names(const std::vector<LocalScreenshot>& shots) {
  std::vector<std::string> out;
  for (const auto& s : shots) out.push_back(s.filename);
  return out;
}

// The order in which the folder listing gives these names.
std::vector<std::string> listing_order(const fs::path& dir, const std::vector<std::string>& wanted) {
  // Files with equal times keep the order in which the folder lists them, and that order belongs
  // to the file system. It is therefore read at run time, and the folder must not change between
  // this and the call under test.
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = ::readdir(d))
    if (std::find(wanted.begin(), wanted.end(), e->d_name) != wanted.end()) out.push_back(e->d_name);
  ::closedir(d);
  return out;
}

}  // namespace

TEST(LocalScreenshots, KeepsTheNewest24) {
  TempDir dir;
  // File i is i + 1 bytes long and i seconds past the base time, so size and time both identify
  // it. Of the 30 files, p100 to p105 are the oldest and drop out.
  for (int i = 0; i < 30; ++i) picture(dir / ("p" + std::to_string(100 + i) + ".png"), std::string(i + 1, 'x'), 1'700'000'000 + i);
  auto shots = list_local_screenshots_task(dir.path());
  ASSERT_TRUE(shots) << shots.error();
  ASSERT_EQ(shots->size(), 24u);
  for (int k = 0; k < 24; ++k) {
    // Newest first: k = 0 gives i = 29, which is p129.png with 30 bytes, and k = 23 gives i = 6,
    // which is p106.png.
    int i = 29 - k;
    EXPECT_EQ((*shots)[k].filename, "p" + std::to_string(100 + i) + ".png");
    EXPECT_EQ((*shots)[k].sizeBytes, uint64_t(i + 1));
    EXPECT_EQ((*shots)[k].modifiedAtMs, (1'700'000'000LL + i) * 1000);
  }
  auto value = local_screenshots_to_value(*shots);
  // The keys are not in alphabetical order, so the value must keep the order in which they were
  // added.
  EXPECT_EQ(value[0].dump(), R"({"filename":"p129.png","sizeBytes":30,"modifiedAtMs":1700000029000})");
}

TEST(LocalScreenshots, WhatCountsAndHowItSorts) {
  TempDir dir;
  picture(dir / "B.PNG", "bb", 1'700'000'500);
  picture(dir / "c.Jpeg", "ccc", 1'700'000'400, 500'999'999);  // whole milliseconds: ...400500
  picture(dir / "d.jpg", "dddd", 1'700'000'300);
  picture(dir / "old.png", "o", -86'400);
  const std::vector<std::string> equal = {"eq1.png", "eq2.jpg", "eq3.jpeg", "eq4.png", "eq5.png"};
  for (const auto& n : equal) picture(dir / n, "e", 1'700'000'200, 7'000'000);
  // The wrongly named files get the latest time of all, so one let in by mistake would show up at
  // the head of the list.
  picture(dir / "a.gif", "g", 1'800'000'000);
  picture(dir / "a.png.txt", "t", 1'800'000'000);
  picture(dir / "\xff\xfe.png", "n", 1'800'000'000);  // not UTF-8
  fs::create_directory(dir / "x.png");
  fs::create_directory(dir / "real-folder");
  // A link counts when its target is a regular file, and takes the target's time and size. Links
  // to a folder or to nothing are left out, as are the folder and the pipe whose own names end in
  // .png.
  fs::create_symlink("d.jpg", dir / "link.png");
  fs::create_symlink("real-folder", dir / "folder-link.png");
  fs::create_symlink("gone.png", dir / "dangling.png");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

  auto shots = list_local_screenshots_task(dir.path());
  ASSERT_TRUE(shots) << shots.error();
  std::vector<std::string> got = names(*shots);

  // d.jpg and its link share one time; the listing decides their order.
  std::vector<std::string> expected = {"B.PNG", "c.Jpeg"};
  for (const auto& n : listing_order(dir.path(), {"d.jpg", "link.png"})) expected.push_back(n);
  for (const auto& n : listing_order(dir.path(), equal)) expected.push_back(n);
  expected.push_back("old.png");
  EXPECT_EQ(got, expected);

  auto find = [&](const std::string& n) { return *std::find_if(shots->begin(), shots->end(), [&](auto& s) { return s.filename == n; }); };
  EXPECT_EQ(find("c.Jpeg").modifiedAtMs, 1'700'000'400'500LL);
  // 7'000'000 nanoseconds are 7 milliseconds, so 1'700'000'200 seconds become ...200007.
  EXPECT_EQ(find("eq1.png").modifiedAtMs, 1'700'000'200'007LL);
  // Its time lies one day before 1970 and is reported as 0 rather than as a negative number.
  EXPECT_EQ(find("old.png").modifiedAtMs, 0);
  EXPECT_EQ(find("link.png").sizeBytes, 4u);  // the target's size
}

TEST(LocalScreenshots, MissingFolderAndUnlistableFolder) {
  TempDir dir;
  // A folder that does not exist yet is an empty list, not an error. The same path is then created
  // as a plain file, which does fail.
  auto missing = list_local_screenshots_task(dir / "screenshots");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
  EXPECT_EQ(local_screenshots_to_value(*missing).dump(), "[]");

  write_file(dir / "screenshots", "a file, not a folder");
  auto file = list_local_screenshots_task(dir / "screenshots");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Не удалось прочитать папку скриншотов: Not a directory (os error 20)");
}

TEST(LocalScreenshots, NameCheck) {
  // Slashes, backslashes, a drive prefix, a zero byte and two dots in a row are refused, even
  // inside a name such as shot..png. The empty name passes here; joined to the folder it means the
  // folder itself, which reading refuses as not a regular file. The explicit length 6 keeps the
  // zero byte and what follows it.
  const std::pair<std::string, bool> cases[] = {
      {"2026-01-01_12.00.00.png", true},
      {"SHOT.PNG", true},
      {".hidden.png", true},
      {"any.bmp", true},  // not a picture name, still a plain name
      {"", true},
      {"..", false},
      {"../state.json", false},
      {"shot..png", false},
      {"sub/x.png", false},
      {"sub\\x.png", false},
      {"/etc/passwd", false},
      {"C:x.png", false},
      {"c:\\x.png", false},
      {std::string("x\0.png", 6), false},
  };
  for (const auto& [name, plain] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_plain_screenshot_name(name), plain);
  }
}

TEST(LocalScreenshots, DataUrlMimeTable) {
  TempDir dir;
  // The length 8 is given explicitly, and the zeros show that reading does not stop at one. The
  // total is 1010 bytes, two more than a multiple of three, so the encoded text ends with padding.
  const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1000, '\0') + "ab";
  // The type follows from the name alone, as the content is the same for each row: a final .png in
  // either case gives image/png, and the other names here give image/jpeg.
  const std::pair<const char*, const char*> cases[] = {
      {"a.png", "image/png"},   {"b.PNG", "image/png"},   {"c.Png", "image/png"},    {"d.jpeg", "image/jpeg"},
      {"e.JPEG", "image/jpeg"}, {"f.jpg", "image/jpeg"},  {"g.bmp", "image/jpeg"},   {"h.png.txt", "image/jpeg"},
      {"noext", "image/jpeg"},
  };
  for (const auto& [name, mime] : cases) {
    SCOPED_TRACE(name);
    write_file(dir / name, bytes);
    auto url = read_local_screenshot_task(dir / name, name);
    ASSERT_TRUE(url) << url.error();
    const std::string prefix = std::string("data:") + mime + ";base64,";
    ASSERT_TRUE(url->starts_with(prefix)) << url->substr(0, 40);
    // A failed decode becomes an empty string, which cannot equal bytes.
    EXPECT_EQ(base64::decode(url->substr(prefix.size())).value_or(""), bytes);
  }
  write_file(dir / "tiny.png", "ab");
  EXPECT_EQ(read_local_screenshot_task(dir / "tiny.png", "tiny.png").value_or(""), "data:image/png;base64,YWI=");
  // An empty file is no error; the URL simply ends after the comma.
  write_file(dir / "empty.jpg", "");
  EXPECT_EQ(read_local_screenshot_task(dir / "empty.jpg", "empty.jpg").value_or(""), "data:image/jpeg;base64,");
}

TEST(LocalScreenshots, ReadFailures) {
  TempDir dir;
  fs::create_directory(dir / "sub.png");
  // Opening a pipe for reading normally blocks until a writer appears, so a reader that did not
  // guard against this would hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  write_file(dir / "huge.png", "");
  fs::resize_file(dir / "huge.png", kMaxScreenshotBytes + 1);  // sparse: nothing is written
  // A missing file carries the system's message, while wrong kinds and excess size have fixed
  // texts. The huge file is 268435457 bytes long, one past the limit named in its message.
  const std::pair<std::string, std::string> cases[] = {
      {"gone.png", "Не удалось прочитать скриншот: No such file or directory (os error 2)"},
      {"sub.png", "Не удалось прочитать скриншот: not a regular file"},
      {"", "Не удалось прочитать скриншот: not a regular file"},          // the folder itself
      {"pipe.png", "Не удалось прочитать скриншот: not a regular file"},  // never waits for a writer
      {"huge.png", "Не удалось прочитать скриншот: file is larger than 268435456 bytes"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    auto url = read_local_screenshot_task(dir / name, name);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error(), text);
  }
}
