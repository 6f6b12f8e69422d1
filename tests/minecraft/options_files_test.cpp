#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "minecraft/options_files.hpp"
#include "minecraft/servers_dat.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
using bm::test::read_file;
using bm::test::TempDir;
using bm::test::write_file;

namespace {

std::string key_binding_lines() {
  std::string out;
  for (const auto& [k, v] : default_key_bindings()) out += k + ":" + v + "\n";
  return out;
}

}  // namespace

TEST(MergeOptionsFile, Table) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: the file is missing
    char sep;
    OptionPairs pairs;
    std::string after;
  };
  // A matching line is rewritten as key, separator and value without blanks; a pair whose key is
  // found nowhere is appended. With lastServer:mc.example:25566 the split is at the first colon,
  // so the key is lastServer and the whole mc.example:25566 gives way to x.
  const Case cases[] = {
      {"missing file gets the pairs in order", std::nullopt, ':', {{"b", "2"}, {"a", "1"}}, "b:2\na:1\n"},
      {"blanks around key and separator go", "  renderDistance : 8\n", ':', {{"renderDistance", "10"}},
       "renderDistance:10\n"},
      {"line without separator is kept, key appended", "renderDistance\n", ':', {{"renderDistance", "10"}},
       "renderDistance\nrenderDistance:10\n"},
      {"keys are case-sensitive", "RenderDistance:8\n", ':', {{"renderDistance", "10"}},
       "RenderDistance:8\nrenderDistance:10\n"},
      {"only the first separator counts", "lastServer:mc.example:25566\n", ':', {{"lastServer", "x"}},
       "lastServer:x\n"},
      {"CRLF becomes LF, final newline added, inner empty lines stay", "a:1\r\n\r\nb:2", ':', {{"b", "3"}},
       "a:1\n\nb:3\n"},
      {"a key on two lines is rewritten twice, not appended", "k:1\nx:0\nk:2\n", ':', {{"k", "9"}}, "k:9\nx:0\nk:9\n"},
      {"shader options use '='", "shaderPack=OFF\nantialiasingLevel=0\n", '=', {{"shaderPack", "pack.zip"}},
       "shaderPack=pack.zip\nantialiasingLevel=0\n"},
      {"Unicode blanks around the key are trimmed", "\xC2\xA0gamma\xE3\x80\x80:0.1\n", ':', {{"gamma", "0.5"}},
       "gamma:0.5\n"},
      {"lines in another encoding are kept byte for byte", "name:\xE9t\xE9\nguiScale:1\n", ':', {{"guiScale", "2"}},
       "name:\xE9t\xE9\nguiScale:2\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The folder sub does not exist when before holds nothing, so the first case also needs the
    // merge to create the missing parent folder.
    auto file = dir / "sub" / "options.txt";
    if (c.before) write_file(file, *c.before);
    auto r = merge_options_file(file, c.sep, c.pairs);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(read_file(file), c.after) << c.name;
  }
}

TEST(MergeOptionsFile, Errors) {
  TempDir dir;
  write_file(dir / "blocker", "a file where a folder should be");
  auto r = merge_options_file(dir / "blocker" / "options.txt", ':', {{"a", "1"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to create dir: ")) << r.error();

  // An options "file" that cannot be read is never replaced by the pairs alone.
  std::filesystem::create_directories(dir / "options.txt");
  r = merge_options_file(dir / "options.txt", ':', {{"a", "1"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "options.txt"));
}

namespace {

// A small tmpfs of its own under `dir`, unmounted at the end; none where this
// process may not mount (the tests run as root in CI).
struct SmallFileSystem {
  std::filesystem::path at;
  bool mounted = false;
  SmallFileSystem(const std::filesystem::path& dir, const char* size) : at(dir / "small") {
    std::filesystem::create_directories(at);
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

// Fills the file system until a write fails.
void fill_up(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  const std::string block(4096, 'x');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
  }
}

}  // namespace

TEST(MergeOptionsFile, FullDiskKeepsTheOldFileWhole) {
  TempDir dir;
  SmallFileSystem small(dir.path(), "256k");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the full-disk case is not run";
  const auto file = small.at / "options.txt";
  std::string before;
  for (int i = 0; i < 200; ++i) before += "key_line" + std::to_string(i) + ":" + std::to_string(i) + "\n";
  write_file(file, before);
  ::chmod(file.c_str(), 0640);
  fill_up(small.at / "filler");

  auto r = merge_options_file(file, ':', {{"renderDistance", "10"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to write ")) << r.error();
  EXPECT_EQ(read_file(file), before);
  for (const auto& e : std::filesystem::directory_iterator(small.at))
    EXPECT_TRUE(e.path().filename() == "options.txt" || e.path().filename() == "filler") << e.path();

  // With room again the merge goes through and the file keeps its permissions.
  std::filesystem::remove(small.at / "filler");
  ASSERT_TRUE(merge_options_file(file, ':', {{"renderDistance", "10"}}));
  EXPECT_EQ(read_file(file), before + "renderDistance:10\n");
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
}

TEST(MergeOptionsFile, LinkedFileStaysLinked) {
  TempDir dir;
  write_file(dir / "shared" / "options.txt", "gamma:0.1\n");
  std::filesystem::create_directories(dir / "game");
  std::filesystem::create_symlink(dir / "shared" / "options.txt", dir / "game" / "options.txt");
  ASSERT_TRUE(merge_options_file(dir / "game" / "options.txt", ':', {{"gamma", "0.5"}}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "game" / "options.txt"));
  EXPECT_EQ(read_file(dir / "shared" / "options.txt"), "gamma:0.5\n");
}

TEST(MergeGameOptions, MissingFileStartsFromItsDefault) {
  struct Case {
    const char* file;
    std::string before_pairs;  // what the merged file holds before the pair
  };
  const Case cases[] = {
      {"options.txt", std::string(default_options_txt())},
      {"optionsof.txt", std::string(default_optionsof_txt())},
      {"optionsshaders.txt", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(merge_game_options(dir.path(), c.file, ':', {{"zz", "1"}})) << c.file;
    EXPECT_EQ(read_file(dir / c.file), c.before_pairs + "zz:1\n") << c.file;
  }
  // A key the default holds is changed in place.
  TempDir dir;
  ASSERT_TRUE(merge_game_options(dir.path(), "options.txt", ':', {{"gamma", "1.0"}}));
  auto text = read_file(dir / "options.txt");
  EXPECT_TRUE(text.starts_with("lang:ru_RU\n")) << text;
  EXPECT_NE(text.find("\ngamma:1.0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("gamma:0.5"), std::string::npos) << text;
}

TEST(OptionDefaults, SizesAndKeyBindingTest) {
  EXPECT_EQ(default_options_txt().size(), 286u);
  EXPECT_EQ(default_optionsof_txt().size(), 137u);
  EXPECT_EQ(default_key_bindings().size(), 24u);
  // Position counts as well as content, because bindings missing from options.txt are appended in
  // list order.
  EXPECT_EQ(default_key_bindings()[18].first, "key_Переключить планер");

  // Only a line that starts with key_ counts: leading blanks or a capital K make the answer false,
  // although the merge itself would trim those blanks.
  EXPECT_TRUE(has_key_bindings("lang:ru_RU\nkey_custom:5\n"));
  EXPECT_FALSE(has_key_bindings("lang:ru_RU\n  key_key.sprint:29\n"));
  EXPECT_FALSE(has_key_bindings("Key_x:1\n"));
}

TEST(PrepareOptionFiles, FreshFolder) {
  TempDir dir;
  ServerEntry server{default_server_name(), "mc.example"};
  prepare_option_files(dir.path(), server);
  EXPECT_EQ(read_file(dir / "options.txt"), std::string(default_options_txt()) + key_binding_lines());
  EXPECT_EQ(read_file(dir / "optionsof.txt"), default_optionsof_txt());
  EXPECT_EQ(read_file(dir / "config/splash.properties"), "enabled=false\n");
  EXPECT_EQ(read_file(dir / "servers.dat"), *servers_dat_bytes(server.name, server.ip));
}

TEST(PrepareOptionFiles, KeepsPlayersFiles) {
  TempDir dir;
  write_file(dir / "options.txt", "key_custom:5\nguiScale:3\n");
  write_file(dir / "optionsof.txt", "ofFastMath:false\n");
  write_file(dir / "config/splash.properties", "enabled=true\n");
  write_file(dir / "servers.dat", "");
  // The server passed here appears nowhere on disk afterwards, since an existing servers.dat stays
  // even when empty. One key_ line in options.txt is enough to keep the default bindings out.
  prepare_option_files(dir.path(), {"Other", "other.example"});
  EXPECT_EQ(read_file(dir / "options.txt"), "key_custom:5\nguiScale:3\n");
  EXPECT_EQ(read_file(dir / "optionsof.txt"), "ofFastMath:false\n");
  EXPECT_EQ(read_file(dir / "config/splash.properties"), "enabled=true\n");
  EXPECT_EQ(read_file(dir / "servers.dat"), "");  // any list but the legacy one is kept
}

TEST(PrepareOptionFiles, IndentedBindingsCountAsNone) {
  TempDir dir;
  write_file(dir / "options.txt", "  key_key.sprint : 42\nlang:en_US\n");
  prepare_option_files(dir.path(), {"N", "h"});
  std::string expected = "key_key.sprint:29\nlang:en_US\n";
  // Index 0 is skipped because the first binding, key_key.sprint, already has a line: the merge
  // trims it and replaces 42 with 29 in place, while the other 23 follow at the end.
  for (size_t i = 1; i < default_key_bindings().size(); ++i)
    expected += default_key_bindings()[i].first + ":" + default_key_bindings()[i].second + "\n";
  EXPECT_EQ(read_file(dir / "options.txt"), expected);
}

TEST(PrepareOptionFiles, ReplacesLegacyServerList) {
  TempDir dir;
  // The length is passed because the literal holds NUL bytes, which would end a plain C string
  // after the first byte. The legacy name ends at byte 3 + 5 + 30 = 38, so the cut at 40 leaves it
  // whole.
  write_file(dir / "servers.dat", std::string("\x0a\x00\x00junk Brindlemoor Clockthorne 1.7.10 junk", 40));
  prepare_option_files(dir.path(), {"Name", "host:25566"});
  EXPECT_EQ(read_file(dir / "servers.dat"), *servers_dat_bytes("Name", "host:25566"));
}

TEST(ServerEntry, SessionWinsAndDefaultPortIsBare) {
  auto e = decide_server_entry(std::nullopt, std::nullopt, std::nullopt, "mc.example", 25565);
  EXPECT_EQ(e.ip, "mc.example");
  EXPECT_EQ(e.name, "Brindlemoor Clockthorne #1");
  e = decide_server_entry("s.example", uint16_t{25566}, "Сервер", "mc.example", 25565);
  EXPECT_EQ(e.ip, "s.example:25566");
  EXPECT_EQ(e.name, "Сервер");
  // An empty host is still a given host, so mc.example does not replace it; only the absent port
  // falls back, to 25570.
  e = decide_server_entry("", std::nullopt, std::nullopt, "mc.example", 25570);
  EXPECT_EQ(e.ip, ":25570");
}

TEST(ModConfigTweaks, RulesAndJourneyMap) {
  TempDir dir;
  write_file(dir / "config/forge.cfg", "    B:disableVersionCheck=false\nx\n    B:disableVersionCheck=false\n");
  write_file(dir / "config/NEI/client.cfg", "checkUpdates=true\n");
  write_file(dir / "config/Botania.cfg", "B:versionChecking.enabled=false\n");
  write_file(dir / "journeymap/config/5.1/journeymap.core.config", R"({"announceMod": true, "checkUpdates":true})");
  write_file(dir / "journeymap/config/5.2/journeymap.core.config", R"({"announceMod":false})");
  write_file(dir / "journeymap/config/stray.txt", "not a folder");
  auto untouched = dir / "journeymap/config/5.2/journeymap.core.config";
  // The time is set an hour back so that a rewrite, even with the same bytes, would show as a
  // newer time. This file already has its value off and must not be written.
  auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(untouched, old_time);

  apply_mod_config_tweaks(dir.path());

  EXPECT_EQ(read_file(dir / "config/forge.cfg"), "    B:disableVersionCheck=true\nx\n    B:disableVersionCheck=true\n");
  EXPECT_EQ(read_file(dir / "config/NEI/client.cfg"), "checkUpdates=false\n");
  EXPECT_EQ(read_file(dir / "config/Botania.cfg"), "B:versionChecking.enabled=false\n");
  EXPECT_EQ(read_file(dir / "journeymap/config/5.1/journeymap.core.config"),
            R"({"announceMod": false, "checkUpdates":false})");
  EXPECT_EQ(std::filesystem::last_write_time(untouched), old_time);
  // A rule whose file is absent is passed over and does not create it.
  EXPECT_FALSE(std::filesystem::exists(dir / "config/buildcraft/main.cfg"));
}
