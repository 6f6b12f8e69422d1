#include "common/io/archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/archive_builder.hpp"
#include "test_support.hpp"

namespace bm::archive {
namespace {

namespace fs = std::filesystem;
using test::ArchiveItem;
using Kind = ArchiveItem::Kind;

const std::vector<ArchiveItem> kRuntime = {
    {.name = "jdk8u-jre/", .mode = 0755, .kind = Kind::dir},
    {.name = "jdk8u-jre/bin/java", .content = "#!/bin/sh\necho java\n", .mode = 0755},
    {.name = "jdk8u-jre/lib/rt.jar", .content = "classes"},
    {.name = "jdk8u-jre/lib/current", .kind = Kind::symlink, .link_target = "rt.jar"},
    {.name = "jdk8u-jre/lib/same.jar", .kind = Kind::hardlink, .link_target = "jdk8u-jre/lib/rt.jar"},
    {.name = "jdk8u-jre/bin/setid", .content = "x", .mode = 04755},
};

TEST(Archive, TarGzKeepsLinksAndExecutableBits) {
  test::TempDir dir;
  test::write_file(dir / "rt.tar.gz", test::make_tar_gz(kRuntime));
  fs::create_directories(dir / "out");
  auto r = extract_all(dir / "rt.tar.gz", dir / "out");
  ASSERT_TRUE(r.has_value()) << r.error().text;

  const fs::path root = dir / "out" / "jdk8u-jre";
  EXPECT_EQ(test::read_file(root / "bin/java"), "#!/bin/sh\necho java\n");
  EXPECT_NE(fs::status(root / "bin/java").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(root / "lib/rt.jar").permissions() & fs::perms::owner_exec, fs::perms::none);
  ASSERT_TRUE(fs::is_symlink(root / "lib/current"));
  EXPECT_EQ(fs::read_symlink(root / "lib/current"), "rt.jar");
  EXPECT_EQ(test::read_file(root / "lib/same.jar"), "classes");
  struct stat st {};
  ASSERT_EQ(::stat((root / "bin/setid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07000, 0u) << "set-id bits are never kept";
}

TEST(Archive, ZipEntriesByIndexFromFileAndMemory) {
  const auto bytes = test::make_zip({
      {.name = "META-INF/", .kind = Kind::dir},
      {.name = "a.txt", .content = "first"},
      {.name = "dir/b.so", .content = std::string(70000, 'b')},
  });
  test::TempDir dir;
  test::write_file(dir / "n.jar", bytes);
  auto from_file = Zip::open_file(dir / "n.jar");
  auto from_memory = Zip::open_memory(bytes);
  for (auto* z : {&from_file, &from_memory}) {
    ASSERT_TRUE(z->has_value()) << z->error();
    Zip& zip = **z;
    ASSERT_EQ(zip.size(), 3u);
    EXPECT_TRUE(zip.entry(0).is_dir);
    EXPECT_EQ(zip.entry(2).name, "dir/b.so");
    EXPECT_EQ(zip.entry(2).size, 70000u);
    // Out of order, then again: each read finds its own entry.
    EXPECT_EQ(zip.read(2), std::string(70000, 'b'));
    EXPECT_EQ(zip.read(1), "first");
    EXPECT_EQ(zip.read(1), "first");
    EXPECT_FALSE(zip.read(3).has_value());
  }
  EXPECT_FALSE(Zip::open_memory("not a zip at all").has_value());
  EXPECT_FALSE(Zip::open_file(dir / "missing.jar").has_value());

  fs::create_directories(dir / "out");
  ASSERT_TRUE(extract_all_memory(bytes, dir / "out").has_value());
  EXPECT_EQ(test::read_file(dir / "out/a.txt"), "first");
}

TEST(Archive, RefusesEntriesAndLinksLeadingOutside) {
  struct Case {
    const char* what;
    std::vector<ArchiveItem> items;
  };
  const Case cases[] = {
      {"dot-dot name", {{.name = "../evil", .content = "x"}}},
      {"nested dot-dot", {{.name = "a/../../evil", .content = "x"}}},
      {"absolute name", {{.name = "/tmp/bm-archive-evil", .content = "x"}}},
      {"absolute link", {{.name = "l", .kind = Kind::symlink, .link_target = "/etc"}}},
      {"link climbing out", {{.name = "a/l", .kind = Kind::symlink, .link_target = "../../evil"}}},
      {"write through a link",
       {{.name = "sub/", .kind = Kind::dir}, {.name = "l", .kind = Kind::symlink, .link_target = "sub"},
        {.name = "l/x", .content = "x"}}},
      {"hard link out", {{.name = "h", .kind = Kind::hardlink, .link_target = "../evil"}}},
      // Each link alone stays inside; followed one through the other, "d/t" is the parent folder.
      {"link climbing out through a link",
       {{.name = "d/s", .kind = Kind::symlink, .link_target = "."},
        {.name = "d/t", .kind = Kind::symlink, .link_target = "s/../.."}}},
      {"link climbing out through a later link",
       {{.name = "d/t", .kind = Kind::symlink, .link_target = "s/../../evil"},
        {.name = "d/s", .kind = Kind::symlink, .link_target = "."}}},
  };
  for (const auto& tc : cases) {
    test::TempDir dir;
    test::write_file(dir / "evil", "outside");
    fs::create_directories(dir / "out");
    auto r = extract_all_memory(test::make_tar_gz(tc.items), dir / "out");
    ASSERT_FALSE(r.has_value()) << tc.what;
    EXPECT_EQ(r.error().step, ExtractStep::extract) << tc.what;
    EXPECT_EQ(test::read_file(dir / "evil"), "outside") << tc.what;
    EXPECT_FALSE(fs::exists("/tmp/bm-archive-evil")) << tc.what;
    // Nothing left behind leads out either.
    const fs::path out = fs::canonical(dir / "out");
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_symlink()) continue;
      std::error_code ec;
      auto where = fs::weakly_canonical(it->path(), ec);
      EXPECT_TRUE(ec || where.string().starts_with(out.string())) << tc.what << ": " << it->path() << " -> " << where;
    }
  }
  // The same refusal for a ZIP entry name.
  test::TempDir dir;
  auto r = extract_all_memory(test::make_zip({{.name = "../evil", .content = "x"}}), dir.path());
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil"));
}

TEST(Archive, UnreadableArchiveFailsAtOpen) {
  test::TempDir dir;
  auto r = extract_all_memory("\x1f\x8b garbage that is no archive", dir.path());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().step, ExtractStep::open);
  auto missing = extract_all(dir / "none.tar.gz", dir.path());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().step, ExtractStep::open);
}

TEST(Archive, SafeEntryNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {{"a/b", true},   {"./a", true},     {"a/..b", true}, {"", false},
                        {"/a", false},   {"..", false},     {"a/..", false}, {"a/../b", false}};
  for (const auto& tc : cases) EXPECT_EQ(is_safe_entry_name(tc.name), tc.safe) << tc.name;
}

}  // namespace
}  // namespace bm::archive

namespace bm::archive {
namespace {

// Size on disk of every regular file below `root`.
uint64_t bytes_below(const std::filesystem::path& root) {
  uint64_t n = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

TEST(Archive, UnpackingStopsAtItsSizeAndEntryBounds) {
  const std::string big(8u << 20, '\0');  // compresses to a few kilobytes
  struct Case {
    const char* what;
    std::vector<ArchiveItem> items;
    ExtractLimits limits;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one entry past its bound", {{.name = "rt.jar", .content = big}}, {.entry_bytes = 1u << 20},
       "entry `rt.jar` is larger than 1048576 bytes"},
      {"entries past the total",
       {{.name = "a", .content = std::string(600000, 'a')}, {.name = "b", .content = std::string(600000, 'b')}},
       {.total_bytes = 1u << 20},
       "archive unpacks to more than 1048576 bytes"},
      {"too many entries",
       {{.name = "a", .content = "1"}, {.name = "b", .content = "2"}, {.name = "c", .content = "3"}},
       {.entries = 2},
       "archive has more than 2 entries"},
  };
  for (const auto& tc : cases) {
    for (bool zip : {false, true}) {
      test::TempDir dir;
      fs::create_directories(dir / "out");
      auto bytes = zip ? test::make_zip(tc.items) : test::make_tar_gz(tc.items);
      auto r = extract_all_memory(bytes, dir / "out", tc.limits);
      ASSERT_FALSE(r.has_value()) << tc.what;
      EXPECT_EQ(r.error().step, ExtractStep::extract) << tc.what;
      EXPECT_EQ(r.error().text, tc.error) << tc.what;
      // Nothing past the bound reached the disk.
      EXPECT_LE(bytes_below(dir / "out"), std::min(tc.limits.total_bytes, tc.limits.entry_bytes * 3)) << tc.what;
    }
  }
  // Within the bounds the same archive unpacks.
  test::TempDir dir;
  fs::create_directories(dir / "out");
  ASSERT_TRUE(extract_all_memory(test::make_tar_gz({{.name = "rt.jar", .content = big}}), dir / "out",
                                 {.entry_bytes = big.size()}));
  EXPECT_EQ(fs::file_size(dir / "out/rt.jar"), big.size());
}

TEST(Archive, ZipEntryReadKeepsItsCap) {
  auto zip = Zip::open_memory(test::make_zip({{.name = "lib.so", .content = std::string(300000, 'x')},
                                              {.name = "small", .content = "ok"}}));
  ASSERT_TRUE(zip.has_value());
  auto r = zip->read(0, 100000);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "entry `lib.so` is larger than 100000 bytes");
  // The reader starts over cleanly after the refusal.
  EXPECT_EQ(zip->read(1, 100000), "ok");
  EXPECT_EQ(zip->read(0, 300000)->size(), 300000u);
}

}  // namespace
}  // namespace bm::archive
