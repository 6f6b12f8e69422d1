#include "minecraft/java_runtime.hpp"

#include <gtest/gtest.h>

#include "fakes/adoptium_fake.hpp"
#include "fakes/archive_builder.hpp"
#include "fakes/game_recorder.hpp"
#include "test_support.hpp"

namespace bm::minecraft {
namespace {

namespace fs = std::filesystem;
using test::AdoptiumFake;
using test::ArchiveItem;

struct JavaRun {
  test::TempDir game;
  test::GameRecorder game_events;
  std::vector<int> waits;
  Result<fs::path> choose(const std::string& api_base, std::optional<std::string> override_path = std::nullopt) {
    JavaRequest req{.java_override = std::move(override_path), .game_dir = game.path(), .adoptium_api_base = api_base};
    return choose_java(req, game_events.sink(), [this](std::chrono::nanoseconds d) {
      waits.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
    });
  }
  std::vector<int> percents() const {
    std::vector<int> out;
    for (const auto& e : game_events.events()) out.push_back(e.payload["percent"].get<int>());
    return out;
  }
  fs::path root() const { return game.path() / "runtime/jre8"; }
};

void make_java(const fs::path& p) {
  test::write_file(p, "#!/bin/sh\n");
  fs::permissions(p, fs::perms::owner_all);
}

TEST(JavaRuntime, OverrideChoosesOrFails) {
  AdoptiumFake fake;
  JavaRun run;
  // An unpacked runtime is already in place, so the cases without an override can be answered from
  // disk.
  make_java(run.root() / "jre/bin/java");
  test::write_file(run.game / "my java", "");

  struct Case {
    std::optional<std::string> override_path;
    Result<fs::path> expected;
  };
  // Blanks are trimmed on both sides, the no-break space U+00A0 included, and the error names the
  // trimmed path. A path that does not exist is an error; it does not fall back to the runtime on
  // disk.
  const Case cases[] = {
      {std::nullopt, run.root() / "jre/bin/java"},
      {"   ", run.root() / "jre/bin/java"},                                   // blank counts as absent
      {" \t" + (run.game / "my java").string() + "\u00a0", run.game / "my java"},  // trimmed, kind unchecked
      {run.game.path().string(), run.game.path()},                              // a folder is accepted
      {"  /no/such/java ", fail("Указанный путь к Java не найден: /no/such/java")},
  };
  for (const auto& tc : cases) {
    auto r = run.choose(fake.base_url(), tc.override_path);
    EXPECT_EQ(r, tc.expected) << tc.override_path.value_or("(none)");
  }
  EXPECT_TRUE(fake.server().requests().empty()) << "nothing is downloaded";
  // Only the lookup may be reported; 10 or 22 would mean that a download had begun.
  for (int p : run.percents()) EXPECT_EQ(p, 5);
}

TEST(JavaRuntime, FindsBinJavaOnly) {
  struct Case {
    std::vector<std::string> files;
    std::optional<std::string> found;
  };
  // The file must be called exactly java and lie directly in a folder called exactly bin, at any
  // depth, also right under the root. Bin, JAVA and java.exe do not count.
  const Case cases[] = {
      {{"jdk8u-jre/bin/java"}, "jdk8u-jre/bin/java"},
      {{"jdk8u-jre/java"}, std::nullopt},
      {{"jdk8u-jre/Bin/java", "jdk8u-jre/bin/JAVA", "jdk8u-jre/bin/java.exe"}, std::nullopt},
      {{"bin/java"}, "bin/java"},
      {{"a/b/c/bin/java", "a/notes.txt"}, "a/b/c/bin/java"},
  };
  for (const auto& tc : cases) {
    test::TempDir root;
    for (const auto& f : tc.files) make_java(root / f);
    auto r = find_java(root.path());
    if (tc.found) {
      EXPECT_EQ(r, root / *tc.found);
    } else {
      EXPECT_FALSE(r) << r->string();
    }
  }

  // A folder named java inside bin is walked into, not taken.
  test::TempDir dir_named_java;
  fs::create_directories(dir_named_java / "bin/java");
  EXPECT_FALSE(find_java(dir_named_java.path()));

  // Links back up the tree end the walk instead of looping.
  test::TempDir loops;
  fs::create_directories(loops / "a/b");
  fs::create_directory_symlink(loops.path(), loops / "a/b/up");
  fs::create_directory_symlink("..", loops / "a/self");
  EXPECT_FALSE(find_java(loops.path()));
  // The links are still there: they must not keep the walk from finding a real java beside them.
  make_java(loops / "a/b/bin/java");
  EXPECT_TRUE(find_java(loops.path()));
}

TEST(JavaRuntime, DownloadsVerifiesAndUnpacks) {
  AdoptiumFake fake;
  JavaRun run;
  test::write_file(run.root() / "half/lib/rt.jar", "left by a crash");  // no bin/java: replaced

  auto r = run.choose(fake.base_url());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, run.root() / AdoptiumFake::kJavaPath);
  EXPECT_NE(fs::status(*r).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_TRUE(fs::is_symlink(run.root() / "jdk8u999-b01-jre/lib/jre.jar"));
  EXPECT_FALSE(fs::exists(run.root() / "half")) << "the old root is wiped first";
  EXPECT_FALSE(fs::exists(run.game / "runtime/jre8-download.part"));
  EXPECT_EQ(run.percents(), (std::vector<int>{5, 10, 22}));
  EXPECT_TRUE(run.waits.empty());
  const auto events = run.game_events.events();
  EXPECT_EQ(events[1].payload["phase"], "Скачивание портативной Java 8 (Temurin)...");
  EXPECT_EQ(fake.server().count(AdoptiumFake::kBinaryPath), 1u);
  EXPECT_EQ(fake.server().count(AdoptiumFake::kAssetsPath), 1u);

  // The next launch finds it without asking the network.
  JavaRun again;
  fs::create_directories(again.root());
  fs::copy(run.root(), again.root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  EXPECT_EQ(again.choose(fake.base_url()), again.root() / AdoptiumFake::kJavaPath);
  EXPECT_EQ(fake.server().count(AdoptiumFake::kBinaryPath), 1u);
}

TEST(JavaRuntime, DownloadFailures) {
  using test::FileReply;
  struct Case {
    const char* what;
    std::function<void(AdoptiumFake&)> stage;
    std::string error;  // a trailing "*" matches a prefix
    std::vector<int> waits;
    std::vector<int> percents;
  };
  const std::string bin = AdoptiumFake::kBinaryPath;
  // A 404 is final, while a 503 is tried three times with pauses of 1 and 2 seconds; the single
  // scripted reply serves all three attempts. Both checksum failures stop at 10, so an archive
  // that does not match is never unpacked. The remaining cases pass the check, reach 22 and fail
  // in the unpacking or the search after it.
  const Case cases[] = {
      {"404 at once", [&](AdoptiumFake& f) { f.server().script(bin, {{.status = 404}}); },
       "Ошибка загрузки Java 8 (HTTP 404)", {}, {5, 10}},
      {"503 three times", [&](AdoptiumFake& f) { f.server().script(bin, {{.status = 503}}); },
       "Ошибка загрузки Java 8 (HTTP 503)", {1, 2}, {5, 10}},
      {"wrong published checksum", [](AdoptiumFake& f) { f.publish_checksum(std::string(64, 'a')); },
       "Контрольная сумма архива Java 8 не совпадает с опубликованной", {}, {5, 10}},
      {"no checksum for the file redirected to",
       [](AdoptiumFake& f) {
         // The redirect leads to the right bytes under another name. The checksum is looked up for
         // the file actually delivered, and none is published for that name.
         f.server().script(AdoptiumFake::kBinaryPath, {{.status = 302, .location = f.server().url("/other.tar.gz")}});
         f.server().serve("/other.tar.gz", f.archive());
       },
       "Контрольная сумма Java 8 не опубликована", {}, {5, 10}},
      {"java not under bin",
       [](AdoptiumFake& f) { f.set_archive(test::make_tar_gz({{.name = "jdk8u-jre/java", .content = "x"}})); },
       "Не найден исполняемый файл Java 8 после распаковки", {}, {5, 10, 22}},
      {"entry leading outside",
       [](AdoptiumFake& f) { f.set_archive(test::make_tar_gz({{.name = "../../evil", .content = "x"}})); },
       "Ошибка извлечения Java 8: *", {}, {5, 10, 22}},
      {"not an archive", [](AdoptiumFake& f) { f.set_archive("this is no archive"); },
       "Ошибка распаковки ZIP Java 8: *", {}, {5, 10, 22}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // A new server and a new folder for each case, so scripted replies and leftovers do not carry
    // over.
    AdoptiumFake fake;
    tc.stage(fake);
    JavaRun run;
    auto r = run.choose(fake.base_url());
    ASSERT_FALSE(r.has_value());
    // The end of these messages depends on the detailed cause, so only the fixed beginning is
    // compared.
    if (tc.error.ends_with('*'))
      EXPECT_TRUE(r.error().starts_with(tc.error.substr(0, tc.error.size() - 1))) << r.error();
    else
      EXPECT_EQ(r.error(), tc.error);
    EXPECT_EQ(run.waits, tc.waits);
    EXPECT_EQ(run.percents(), tc.percents);
    EXPECT_FALSE(fs::exists(run.game / "runtime/jre8-download.part"));
    EXPECT_FALSE(find_java(run.root()));
    EXPECT_FALSE(fs::exists(run.game.path().parent_path() / "evil"));
  }
}

TEST(JavaRuntime, AnUnpackingThatFailsLeavesNoRuntimeAndTheNextLaunchDownloadsAgain) {
  AdoptiumFake fake;
  // bin/java unpacks first; then the archive fails: an entry that leads out,
  // after a link that leads out through another one.
  fake.set_archive(test::make_tar_gz({
      {.name = "jdk8u-jre/bin/java", .content = "#!/bin/sh\n", .mode = 0755},
      {.name = "jdk8u-jre/d/s", .kind = ArchiveItem::Kind::symlink, .link_target = "."},
      {.name = "jdk8u-jre/d/t", .kind = ArchiveItem::Kind::symlink, .link_target = "s/../../../.."},
      {.name = "../../evil", .content = "x"},
  }));
  JavaRun run;
  auto first = run.choose(fake.base_url());
  ASSERT_FALSE(first.has_value());
  EXPECT_TRUE(first.error().starts_with("Ошибка извлечения Java 8: ")) << first.error();
  // bin/java was already unpacked when the archive failed. Had it stayed in this folder, the next
  // launch would have found it and accepted a partial runtime.
  EXPECT_FALSE(fs::exists(run.root()));
  EXPECT_FALSE(fs::exists(run.game / "runtime/jre8-unpacking"));
  EXPECT_FALSE(fs::exists(run.game / "runtime/jre8-download.part"));

  // The next launch does not run what the failed one left: it downloads again.
  fake.set_archive(AdoptiumFake::default_archive());
  // Uses the same folder on purpose, so anything left by the first run would be met here. The
  // count of 2 below is one download per launch.
  auto second = run.choose(fake.base_url());
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, run.root() / AdoptiumFake::kJavaPath);
  EXPECT_EQ(fake.server().count(AdoptiumFake::kBinaryPath), 2u);
  EXPECT_FALSE(fs::exists(run.game / "runtime/jre8-unpacking"));
}

TEST(JavaRuntime, ALinkAtThePartialArchiveIsReplacedNeverWrittenThrough) {
  AdoptiumFake fake;
  JavaRun run;
  test::TempDir outside;
  test::write_file(outside / "kept", "the player's file");
  fs::create_directories(run.game / "runtime");
  fs::create_symlink(outside / "kept", run.game / "runtime/jre8-download.part");
  auto r = run.choose(fake.base_url());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(test::read_file(outside / "kept"), "the player's file");
  EXPECT_FALSE(fs::exists(fs::symlink_status(run.game / "runtime/jre8-download.part")));
}

TEST(JavaRuntime, CutTransferIsFetchedWholeAgain) {
  AdoptiumFake fake;
  const std::string pkg = std::string("/releases/") + AdoptiumFake::kPackageName;
  // The first reply breaks off after 50 bytes and the second is complete, so one pause of 1 second
  // is expected.
  fake.server().script(pkg, {{.body = fake.archive(), .cut_after = 50}, {.body = fake.archive()}});
  JavaRun run;
  auto r = run.choose(fake.base_url());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(run.waits, (std::vector<int>{1}));
  // Without a Range header the second request asks for the whole file, so no bytes of the broken
  // transfer end up in the archive.
  for (const auto& req : fake.server().requests(pkg)) EXPECT_FALSE(req.header("Range")) << "never resumed";
  EXPECT_EQ(fake.server().count(pkg), 2u);
}

}  // namespace
}  // namespace bm::minecraft
