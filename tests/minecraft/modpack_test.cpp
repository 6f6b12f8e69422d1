#include <gtest/gtest.h>

#include <algorithm>

#include "common/io/hash.hpp"
#include "fakes/file_server.hpp"
#include "fakes/progress_recorder.hpp"
#include "minecraft/modpack.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
namespace fs = std::filesystem;

namespace {

// The name is copied from m.id and not from the parameter, which has already been moved from.
OptionalModEntry mod(std::string id, bool on = false, std::vector<std::string> conflicts = {}) {
  OptionalModEntry m;
  m.id = std::move(id);
  m.name = m.id;
  m.defaultEnabled = on;
  m.conflictsWith = std::move(conflicts);
  return m;
}

// The digest comes from the content given here, which need not be what the server sends; tests
// pass different bytes to add() to get a mismatch. The path is copied rather than moved because
// the second field still reads it.
ManifestFile file(std::string path, std::string content, std::string category,
                  std::optional<std::string> optional_mod = std::nullopt) {
  return {path, "/" + path, hash::sha256_hex(content), std::move(category), std::move(optional_mod)};
}

// Puts the set in a fixed order, so the comparisons depend on its contents and not on how it is
// iterated.
std::vector<std::string> sorted(const EnabledMods& s) {
  std::vector<std::string> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

// The total timeout keeps a stuck transfer from hanging the test run. The result is dereferenced
// without a check, so creation is assumed to succeed.
http::Client make_client() { return *http::Client::create({.total_timeout = std::chrono::seconds(20)}); }

using Recorder = test::ProgressRecorder;

}  // namespace

TEST(OptionalMods, ResolveEnabledMods) {
  // b lists a as a conflict; the defaults a and b exclude each other only when chosen.
  std::vector<OptionalModEntry> mods = {mod("a", true), mod("b", true, {"a"}), mod("c"), mod("d", false, {"x"})};
  // No setting means the defaults, taken without a conflict check, so a and b are both on. An
  // explicit list is joined in its own order: for {"a","b"}, a is in when b arrives, b lists a,
  // and b is dropped. For {"b","a"}, a has an empty list and joins. Unknown ids and repeats
  // vanish, and "A" doesn't match a.
  struct Case {
    std::optional<std::vector<std::string>> setting;
    std::vector<std::string> enabled;
  } cases[] = {
      {std::nullopt, {"a", "b"}},
      {std::vector<std::string>{}, {}},
      {std::vector<std::string>{"a", "b"}, {"a"}},
      {std::vector<std::string>{"b", "a"}, {"a", "b"}},  // only the joining mod's own list counts
      {std::vector<std::string>{"unknown", "c", "c"}, {"c"}},
      {std::vector<std::string>{"d", "c", "A"}, {"c", "d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(resolve_enabled_mods(c.setting, mods)), c.enabled);
  // The answer points into the list passed in, not at a copy, so it is valid only while that list
  // lives and isn't resized.
  EXPECT_EQ(find_optional_mod(mods, "c"), &mods[2]);
  EXPECT_EQ(find_optional_mod(mods, "C"), nullptr);
}

TEST(OptionalMods, SelectionListsAndPacks) {
  std::vector<ManifestFile> files = {
      file("mods/base.jar", "1", "mod"),
      file("mods/extra.jar", "2", "optional_mod", "extra"),
      file("shaderpacks/a.zip", "3", "config"),
      file("packs/b.zip", "4", "shaderpack", "shaders"),
      file("config/x.cfg", "5", "config", "other"),
  };
  // Only the optional mod's id decides, not the category: a.zip has none and is taken, while x.cfg
  // is a config file but belongs to "other" and is left out. The result holds pointers into files,
  // in list order.
  auto selected = files_for_enabled_mods(files, {"extra"});
  ASSERT_EQ(selected.size(), 3u);
  EXPECT_EQ(selected[0], &files[0]);
  EXPECT_EQ(selected[1], &files[1]);
  EXPECT_EQ(selected[2], &files[2]);
  // A pack counts by its folder or by its category: a.zip lies in shaderpacks/ as config, b.zip
  // lies elsewhere as shaderpack. b.zip is listed although its mod is off, which is what lets the
  // sync remove a pack that was switched off.
  auto packs = managed_shader_packs(files);
  EXPECT_EQ(packs, (std::unordered_set<std::string>{"a.zip", "b.zip"}));

  std::vector<OptionalModEntry> mods = {mod("optifine", true), mod("shaders-mod", true), mod("x"), mod("y", true)};
  EXPECT_EQ(collect_default_enabled_ids(mods), (std::vector<std::string>{"optifine", "shaders-mod", "y"}));
  std::vector<std::string> ids = {"shaders-mod", "a", "shaders-mod", "b", "Shaders-mod"};
  // Both exact occurrences go, not just the first, and the order of the rest is kept. The spelling
  // with a capital letter is another id.
  remove_shaders_mod(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "Shaders-mod"}));

  // The index counts from 0 and the text from 1. The expected values fit 78 plus 18 * (index + 1)
  // / total, rounded down: for 9 of 40 that is 78 + 4.5, giving 82, and the last file ends at 96.
  EXPECT_EQ(modpack_download_progress(9, 40), (ProgressStep{"Загрузка сборки (10/40)...", 82}));
  EXPECT_EQ(modpack_download_progress(0, 1), (ProgressStep{"Загрузка сборки (1/1)...", 96}));
  EXPECT_EQ(modpack_download_progress(0, 3), (ProgressStep{"Загрузка сборки (1/3)...", 84}));
}

namespace {

// A modpack on a loopback file server, with a game folder that already holds
// some of it, some stale files and some of the player's own.
struct SyncWorld {
  test::FileServer server;
  test::TempDir game;
  ModpackManifest manifest;
  // An empty list means the player chose nothing, which differs from nullopt, where the defaults
  // would apply. Tests therefore start with the optional mods off.
  std::optional<std::vector<std::string>> setting = std::vector<std::string>{};

  // The url path must begin with "/", as file() makes it, to land under "/files". With serve false
  // the entry is in the manifest but the server has nothing for it and answers 404. Serving comes
  // before the move, which empties f.
  void add(ManifestFile f, const std::string& content, bool serve = true) {
    if (serve) server.serve("/files" + f.urlPath, content);
    manifest.files.push_back(std::move(f));
  }
  // Counts downloads by prefix, including failed ones, and adds 1 for each match since the bool
  // converts to a number.
  size_t file_requests() const {
    size_t n = 0;
    for (const auto& r : server.requests()) n += r.target.starts_with("/files/");
    return n;
  }
};

}  // namespace

TEST(ModpackSync, FetchesWhatIsMissingOrChangedAndRemovesStaleFiles) {
  SyncWorld w;
  w.manifest.filesBaseUrl = w.server.url("/files//");  // trailing "/" and leading "/" meet as one
  w.manifest.optionalMods = {mod("opt"), mod("shaders")};
  w.add(file("mods/core.jar", "core", "mod"), "core");
  w.add(file("mods/changed.jar", "new", "mod"), "new");
  w.add(file("config/kept.cfg", "kept", "config"), "kept");
  w.add(file("mods/opt.jar", "opt", "optional_mod", "opt"), "opt");
  w.add(file("shaderpacks/off.zip", "off", "shaderpack", "shaders"), "off");
  w.add(file("shaderpacks/on.zip", "on", "config"), "on");
  test::write_file(w.game / "mods/changed.jar", "old");
  test::write_file(w.game / "config/kept.cfg", "kept");
  test::write_file(w.game / "mods/opt.jar", "opt");             // its mod is off
  test::write_file(w.game / "mods/stale.jar", "stale");
  test::write_file(w.game / "mods/UPPER.JAR", "kept: not exactly jar");
  test::write_file(w.game / "mods/.jar", "kept: no extension");
  test::write_file(w.game / "mods/notes.txt", "kept");
  // A folder whose name ends in .jar must survive: the clean-up is for files.
  fs::create_directories(w.game / "mods/folder.jar");
  test::write_file(w.game / "mods/sub/deep.jar", "kept: sub-folders are not entered");
  test::write_file(w.game / "shaderpacks/off.zip", "off");     // managed, not selected
  test::write_file(w.game / "shaderpacks/players-own.zip", "kept");

  auto client = make_client();
  Recorder progress;
  auto counts = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, progress.reporter());
  ASSERT_TRUE(counts) << counts.error();
  // Checked are core, changed, kept and on; opt and off belong to mods that are off. Repaired are
  // core and on, which were missing, and changed, whose digest differed. Removed are opt.jar,
  // stale.jar and off.zip.
  EXPECT_EQ(*counts, (SyncCounts{.checked = 4, .repaired = 3, .removed = 3}));
  // Steps are reported only for files that are fetched, but numbered by place in the selected
  // list. The third, kept.cfg, already matches, so the count jumps from 2 to 4.
  EXPECT_EQ(progress.steps, (std::vector<ProgressStep>{{"Загрузка сборки (1/4)...", 82},
                                                       {"Загрузка сборки (2/4)...", 87},
                                                       {"Загрузка сборки (4/4)...", 96}}));
  EXPECT_EQ(w.server.count("/files/mods/core.jar"), 1u);
  EXPECT_EQ(w.server.count("/files/config/kept.cfg"), 0u);
  EXPECT_EQ(test::read_file(w.game / "mods/changed.jar"), "new");
  EXPECT_EQ(test::read_file(w.game / "shaderpacks/on.zip"), "on");
  for (const char* gone : {"mods/opt.jar", "mods/stale.jar", "shaderpacks/off.zip"})
    EXPECT_FALSE(fs::exists(w.game / gone)) << gone;
  for (const char* kept : {"mods/UPPER.JAR", "mods/.jar", "mods/notes.txt", "mods/folder.jar", "mods/sub/deep.jar",
                           "shaderpacks/players-own.zip", "mods/core.jar"})
    EXPECT_TRUE(fs::exists(w.game / kept)) << kept;

  // A second run fetches nothing and removes nothing.
  Recorder again;
  auto second = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, again.reporter());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, (SyncCounts{.checked = 4, .repaired = 0, .removed = 0}));
  EXPECT_TRUE(again.steps.empty());
  // The total is still the three downloads of the first run, so the second one asked the server
  // for nothing.
  EXPECT_EQ(w.file_requests(), 3u);

  // Switching the optional mod on brings its jar back.
  w.setting = std::vector<std::string>{"opt"};
  // A null reporter is accepted; the sync then runs without reporting. Five files are checked now
  // that opt.jar is selected.
  auto third = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, nullptr);
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(*third, (SyncCounts{.checked = 5, .repaired = 1, .removed = 0}));
  EXPECT_EQ(test::read_file(w.game / "mods/opt.jar"), "opt");
}

TEST(ModpackSync, TheFirstFailedDownloadEndsTheSync) {
  SyncWorld w;
  w.manifest.filesBaseUrl = w.server.url("/files");
  w.add(file("mods/1.jar", "1", "mod"), "1");
  w.add(file("mods/2.jar", "2", "mod"), "2");
  w.add(file("mods/3.jar", "3", "mod"), "3", false);  // answers 404
  w.add(file("mods/4.jar", "4", "mod"), "4");
  w.add(file("mods/5.jar", "5", "mod"), "5");
  test::write_file(w.game / "mods/stale.jar", "stale");
  auto client = make_client();
  auto r = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 404 при загрузке " + w.server.url("/files/mods/3.jar"));
  // Downloads go in list order and stop at the first failure, so files 4 and 5 are not even asked
  // for. File 1 stays on disk, which spares the next run that download.
  EXPECT_EQ(w.server.count("/files/mods/4.jar") + w.server.count("/files/mods/5.jar"), 0u);
  EXPECT_TRUE(fs::exists(w.game / "mods/1.jar"));
  EXPECT_TRUE(fs::exists(w.game / "mods/stale.jar"));  // no clean-up after a failure
}

TEST(ModpackSync, DigestsAfterTheDownloadAndRefusedPaths) {
  auto client = make_client();
  {
    SyncWorld w;  // the server answers other bytes than the manifest's digest
    w.manifest.filesBaseUrl = w.server.url("/files");
    // The digest is made from "expected" while the server sends "served", so the transfer succeeds
    // and only the check afterwards can fail. The bad bytes must not be left under the final name,
    // where the game could load them.
    w.add(file("mods/a.jar", "expected", "mod"), "served");
    auto r = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Контрольная сумма файла " + (w.game / "mods/a.jar").string() + " не совпала");
    EXPECT_FALSE(fs::exists(w.game / "mods/a.jar"));
  }
  {
    SyncWorld w;  // an upper-case digest never matches a present file but passes after the download
    w.manifest.filesBaseUrl = w.server.url("/files");
    auto f = file("mods/a.jar", "a", "mod");
    std::transform(f.sha256.begin(), f.sha256.end(), f.sha256.begin(), ::toupper);
    w.add(f, "a");
    // The two checks differ in strictness: a present file is compared with exact letter case, a
    // downloaded one without regard to it. The second run therefore fetches again although the
    // right bytes are on disk, making two requests in all.
    for (int run = 0; run < 2; ++run) {
      auto r = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, nullptr);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->repaired, 1u);
    }
    EXPECT_EQ(w.file_requests(), 2u);
  }
  // A parent step, an absolute path, a drive letter and percent-encoded dots. The last is refused
  // too, although a file system would take "%2e%2e" as a plain name.
  for (const char* path : {"../outside.jar", "/abs/a.jar", "C:\\a.jar", "mods/%2e%2e/%2e%2e/x.jar"}) {
    SyncWorld w;
    w.manifest.filesBaseUrl = w.server.url("/files");
    w.add(file("mods/first.jar", "1", "mod"), "1");
    // The url path is ordinary and served, so only the local path can cause the refusal. The count
    // of 0 below shows that it comes before the request is sent.
    w.add(ManifestFile{path, "/x.jar", hash::sha256_hex("x"), "mod", std::nullopt}, "x");
    auto r = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, nullptr);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), std::string("Путь «") + path + "» ведёт за пределы папки игры");
    EXPECT_EQ(w.server.count("/files/x.jar"), 0u);
  }
}

TEST(ModpackSync, AResumedDownloadIsCheckedWhole) {
  auto client = make_client();
  const std::string content = "the modpack's own bytes, long enough to be cut";
  struct Case {
    const char* name;
    std::string resumed_from;  // what the server holds when the download resumes
    bool kept;
  };
  const Case cases[] = {
      {"the rest of the same file", content, true},
      {"the rest of a file changed meanwhile", std::string(content.size(), 'x'), false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    SyncWorld w;
    w.manifest.filesBaseUrl = w.server.url("/files");
    w.add(file("mods/a.jar", content, "mod"), content, false);
    // The first answer breaks off after 20 bytes and the second serves the resumed request. This
    // is why add() was told not to serve the file itself.
    w.server.script("/files/mods/a.jar", {{.body = content, .cut_after = 20}, {.body = tc.resumed_from}});
    auto r = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, nullptr);
    std::vector<std::string> ranges;
    // "-" stands for a request without a Range header, which the first attempt must be. The second
    // has to continue at byte 20 instead of starting over.
    for (const auto& req : w.server.requests("/files/mods/a.jar")) ranges.push_back(req.header("Range").value_or("-"));
    EXPECT_EQ(ranges, (std::vector<std::string>{"-", "bytes=20-"}));
    if (tc.kept) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->repaired, 1u);
      EXPECT_EQ(test::read_file(w.game / "mods/a.jar"), content);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Контрольная сумма файла " + (w.game / "mods/a.jar").string() + " не совпала");
      EXPECT_FALSE(fs::exists(w.game / "mods/a.jar"));
    }
  }
}

TEST(ModpackSync, PresentFilesCheckedTogetherAnswerAsOneAtATime) {
  auto client = make_client();
  {
    // Many present files: the changed one is fetched, the first failure in
    // list order decides, nothing after it is asked for or refused.
    SyncWorld w;
    w.manifest.filesBaseUrl = w.server.url("/files");
    for (int i = 0; i < 40; ++i) {
      std::string path = "mods/" + std::to_string(i) + ".jar", content = "jar " + std::to_string(i);
      if (i == 30) {
        // This entry would be refused at its turn, but number 20 fails first. If the paths were
        // judged ahead of the downloads, the wrong error would win.
        w.add(ManifestFile{"../outside.jar", "/x.jar", hash::sha256_hex("x"), "mod", std::nullopt}, "x");
        continue;
      }
      w.add(file(path, content, "mod"), content, i != 20);  // 20 answers 404
      if (i != 20) test::write_file(w.game / path, i == 7 ? "old" : content);
    }
    Recorder progress;
    auto r = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, progress.reporter());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "HTTP 404 при загрузке " + w.server.url("/files/mods/20.jar"));
    // Indexes 7 and 20 are shown as 8 and 21. The matching files between them are passed over
    // without a step, and the two requests counted below are the same two files.
    EXPECT_EQ(progress.steps, (std::vector<ProgressStep>{{"Загрузка сборки (8/40)...", 81},
                                                         {"Загрузка сборки (21/40)...", 87}}));
    EXPECT_EQ(w.file_requests(), 2u);
    EXPECT_EQ(test::read_file(w.game / "mods/7.jar"), "jar 7");
  }
  {
    // Two entries of one path: the second is checked after the first was
    // fetched, so both are fetched and the second one's bytes stay.
    SyncWorld w;
    w.manifest.filesBaseUrl = w.server.url("/files");
    w.add(ManifestFile{"mods/dup.jar", "/first.jar", hash::sha256_hex("first"), "mod", std::nullopt}, "first");
    w.add(ManifestFile{"mods/dup.jar", "/second.jar", hash::sha256_hex("second"), "mod", std::nullopt}, "second");
    // The disk starts with the second entry's bytes, so a check made up front would pass that
    // entry. Fetching the first entry then overwrites the file, and trusting the earlier result
    // would leave "first" behind.
    test::write_file(w.game / "mods/dup.jar", "second");
    auto r = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, nullptr);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (SyncCounts{.checked = 2, .repaired = 2, .removed = 0}));
    EXPECT_EQ(test::read_file(w.game / "mods/dup.jar"), "second");
  }
}

TEST(ModpackSync, AnEarlyCheckAnswersAsTheSyncsOwn) {
  // The launch starts the check before its earlier steps; one of them
  // replaces a modpack file meanwhile. The sync still fetches exactly what is
  // wrong at its turn, in list order, and the first failure decides.
  auto client = make_client();
  SyncWorld w;
  w.manifest.filesBaseUrl = w.server.url("/files");
  for (int i = 0; i < 30; ++i) {
    std::string path = "mods/" + std::to_string(i) + ".jar", content = "jar " + std::to_string(i);
    w.add(file(path, content, "mod"), content, i != 25);  // 25 answers 404
    test::write_file(w.game / path, i == 12 ? "old" : content);
  }
  EarlyPresentCheck early = start_modpack_check(w.game.path(), w.manifest, w.setting);
  // Waiting makes the race predictable: the check has surely seen the old state before the files
  // change, so its results for 4, 12 and 25 are out of date.
  early.wait();
  // Written aside and renamed, so the path now names a different file instead of the old one with
  // new contents. File 4 passed the early check and is wrong now; 12 failed it and is right now;
  // 25 passed and is gone.
  test::write_file(w.game / "mods/4.jar.new", "other bytes");
  fs::rename(w.game / "mods/4.jar.new", w.game / "mods/4.jar");
  test::write_file(w.game / "mods/12.jar.new", "jar 12");
  fs::rename(w.game / "mods/12.jar.new", w.game / "mods/12.jar");
  fs::remove(w.game / "mods/25.jar");

  Recorder progress;
  auto r = sync_modpack_files(w.game.path(), w.manifest, w.setting, client, progress.reporter(), &early);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 404 при загрузке " + w.server.url("/files/mods/25.jar"));
  // No step for 13 of 30, since file 12 was put right in time. Files 4 and 25 are fetched despite
  // their good early results, which gives the two requests below.
  EXPECT_EQ(progress.steps, (std::vector<ProgressStep>{{"Загрузка сборки (5/30)...", 81},
                                                       {"Загрузка сборки (26/30)...", 93}}));
  EXPECT_EQ(w.file_requests(), 2u);
  EXPECT_EQ(test::read_file(w.game / "mods/4.jar"), "jar 4");
}
