/*
 * Checks the unpacking of a native library jar into one flat folder. Entries are written under
 * their last name part, folders and META-INF are skipped, and a file already present wins over the
 * archive. Failures are told apart by the start of the error text, one for each stage: reading the
 * jar, opening it as an archive, creating a file.
 */
#include <gtest/gtest.h>

#include "fakes/archive_builder.hpp"
#include "minecraft/natives.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
using bm::test::ArchiveItem;

TEST(Natives, FlattensFilesSkipsMetaInfAndKeepsPresentFiles) {
  test::TempDir dir;
  auto jar = dir / "natives.jar";
  auto out = dir / "natives";
  std::filesystem::create_directories(out);
  test::write_file(jar, test::make_zip({
                            {.name = "META-INF/MANIFEST.MF", .content = "Manifest-Version: 1.0\n"},
                            {.name = "org/", .kind = ArchiveItem::Kind::dir},
                            {.name = "org/lwjgl/liblwjgl64.so", .content = "new lwjgl"},
                            {.name = "libopenal64.so", .content = "openal"},
                            {.name = "win\\jinput.dll", .content = "jinput"},
                        }));
  // Has to be there before the extraction, with other bytes than the archive's, so that the check
  // can tell keeping from overwriting.
  test::write_file(out / "liblwjgl64.so", "older lwjgl");

  ASSERT_TRUE(extract_natives(jar, out));
  EXPECT_EQ(test::read_file(out / "liblwjgl64.so"), "older lwjgl");
  EXPECT_EQ(test::read_file(out / "libopenal64.so"), "openal");
  // A backslash separates folders as well, even where the platform allows it in a file name;
  // otherwise the file would be called "win\jinput.dll".
  EXPECT_EQ(test::read_file(out / "jinput.dll"), "jinput");
  EXPECT_FALSE(std::filesystem::exists(out / "MANIFEST.MF"));
  EXPECT_FALSE(std::filesystem::exists(out / "org"));
}

TEST(Natives, NothingIsWrittenOutsideTheFolder) {
  test::TempDir dir;
  auto jar = dir / "natives.jar";
  auto out = dir / "natives";
  std::filesystem::create_directories(out);
  // exists() follows links and answers false for a dangling one, so a plain test for presence
  // would let the write go through the link and create victim.so outside the folder.
  std::filesystem::create_symlink(dir / "victim.so", out / "link.so");  // dangling link into the parent
  test::write_file(jar, test::make_zip({
                            {.name = "../escape.so", .content = "x"},
                            {.name = "a/..", .content = "x"},
                            {.name = "/abs/root.so", .content = "x"},
                            {.name = "link.so", .content = "through the link"},
                        }));
  // Odd entry names don't make the extraction fail. "a/.." ends in "..", which is no usable file
  // name, while the other two are reduced to their last part and written inside.
  ASSERT_TRUE(extract_natives(jar, out));
  EXPECT_FALSE(std::filesystem::exists(dir / "victim.so"));
  EXPECT_EQ(test::read_file(out / "escape.so"), "x");  // flattened into the folder
  EXPECT_EQ(test::read_file(out / "root.so"), "x");
  EXPECT_FALSE(std::filesystem::exists(dir / "abs"));
}

TEST(Natives, ErrorTexts) {
  test::TempDir dir;
  auto missing = extract_natives(dir / "none.jar", dir.path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Read native jar failed: ")) << missing.error();

  test::write_file(dir / "bad.jar", "not a zip at all");
  auto bad = extract_natives(dir / "bad.jar", dir.path());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Open native jar failed: ")) << bad.error();

  test::write_file(dir / "ok.jar", test::make_zip({{.name = "lib.so", .content = "x"}}));
  // The jar is good, so the missing folder alone causes the error. The extraction doesn't create
  // its target; the caller must do so first.
  auto no_folder = extract_natives(dir / "ok.jar", dir / "absent");
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("Create native file error: ")) << no_folder.error();
}
