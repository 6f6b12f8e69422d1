#include <gtest/gtest.h>

#include "common/io/file_uri.hpp"
#include "common/io/files.hpp"
#include "common/text/text.hpp"
#include "fakes/game_recorder.hpp"
#include "minecraft/crash_diagnosis.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
using bm::test::read_file;
using bm::test::TempDir;
using bm::test::write_file;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(BM_TEST_SOURCE_DIR) / "minecraft/fixtures/crash";

// A file in the game folder whose last write was `age` before `now`.
void put(const std::filesystem::path& file, const std::string& bytes, Clock::time_point now, seconds age = seconds(5)) {
  write_file(file, bytes);
  // Set after the write, which would otherwise leave the current time on the file. File times have
  // their own clock, hence the conversion.
  std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(now - age));
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  for (auto l : split_lines(s)) out.emplace_back(l);
  return out;
}

}  // namespace

TEST(CrashDiagnosis, FixtureTable) {
  struct Case {
    const char* fixture;
    const char* dest;
    std::string source;
    std::string title;
    std::optional<std::string> action;
    std::optional<std::string> culprit;
    // True where the file is shown from its first line, false where it is shown up to its last.
    bool tail_from_start;
  };
  const Case cases[] = {
      {"memory-crash-report.txt", "crash-reports/crash-2026-12-21_20.14.00-client.txt",
       "crash-reports/crash-2026-12-21_20.14.00-client.txt", "Не хватило оперативной памяти (ОЗУ)", "increase_ram",
       "OutOfMemoryError", true},
      {"graphics-latest.log", "logs/latest.log", "logs/latest.log", "Конфликт графики, шейдеров или OpenGL",
       "disable_shaders", "LWJGLException", false},
      {"hs_err_pid4712.log", "hs_err_pid4712.log", "hs_err_pid4712.log", "Конфликт графики, шейдеров или OpenGL",
       "disable_shaders", std::nullopt, true},
      {"java-start-launcher-game.log", "launcher-game.log", "launcher-game.log", "Проблема запуска Java",
       "repair_client", std::nullopt, false},
      {"mod-conflict-crash-report.txt", "crash-reports/crash-2026-12-21_20.20.00-client.txt",
       "crash-reports/crash-2026-12-21_20.20.00-client.txt", "Конфликт или повреждённый файл мода", "repair_client",
       "Мод: 1.0.0.5-RV2", true},
      {"network-latest.log", "logs/fml-client-latest.log", "logs/fml-client-latest.log", "Сетевая ошибка при запуске",
       std::nullopt, std::nullopt, false},
      {"other-latest.log", "logs/latest.log", "logs/latest.log", "Игра завершилась с ошибкой", std::nullopt,
       std::nullopt, false},
  };
  // Taken once and used for both the file times and the diagnosis, so a slow run cannot age the
  // files past the limit.
  auto now = Clock::now();
  for (const auto& c : cases) {
    TempDir dir;
    std::string text = read_file(kFixtures / c.fixture);
    ASSERT_FALSE(text.empty()) << c.fixture;
    put(dir / c.dest, text, now);
    CrashTail t = diagnose_crash(dir.path(), 4096, now);
    EXPECT_EQ(t.source, c.source) << c.fixture;
    EXPECT_EQ(t.title, c.title) << c.fixture;
    EXPECT_EQ(t.actionKind, c.action) << c.fixture;
    EXPECT_EQ(t.culprit, c.culprit) << c.fixture;
    ASSERT_TRUE(t.hint) << c.fixture;
    auto all = lines_of(text);
    auto tail = lines_of(t.tail);
    // At most 48 lines are shown from the start of a report, or 40 from the end of a log; a
    // shorter file is shown whole.
    size_t want = std::min<size_t>(all.size(), c.tail_from_start ? 48 : 40);
    ASSERT_EQ(tail.size(), want) << c.fixture;
    if (c.tail_from_start) EXPECT_EQ(tail.front(), all.front()) << c.fixture;
    else EXPECT_EQ(tail.back(), all.back()) << c.fixture;
    EXPECT_FALSE(t.tail.ends_with("\n")) << c.fixture;
  }
}

TEST(CrashDiagnosis, JsonShapeAndNoLogsAtAll) {
  TempDir dir;
  // The folder itself does not exist. The result still names logs/latest.log as the source and
  // carries the general title and hint, with an empty tail instead of an error.
  CrashTail t = diagnose_crash(dir / "missing", 4096);
  EXPECT_EQ(json::dump_compact(crash_tail_to_json(t)),
            R"({"source":"logs/latest.log","title":"Игра завершилась с ошибкой","hint":"Скопируйте отчёт кнопкой ниже )"
            R"(и отправьте в поддержку — по логу сразу будет видна причина.","culprit":null,"actionKind":null,"tail":""})");
}

TEST(CrashDiagnosis, SourceChoiceByAgeNameAndOrder) {
  auto now = Clock::now();
  TempDir dir;
  put(dir / "logs/latest.log", "latest\n", now);
  put(dir / "logs/fml-client-latest.log", "fml\n", now);
  // None of these four reports may be chosen: one is 600 seconds old, one has a capital C in its
  // prefix, one an upper-case extension, and one was written 30 seconds after `now`. The choice
  // therefore falls to the logs, where latest.log goes before the FML log.
  put(dir / "crash-reports/crash-old.txt", "old\n", now, seconds(600));
  put(dir / "crash-reports/Crash-new.txt", "capital C\n", now);
  put(dir / "crash-reports/crash-upper.TXT", "upper TXT\n", now);
  put(dir / "crash-reports/crash-future.txt", "future\n", now, seconds(-30));
  EXPECT_EQ(diagnose_crash(dir.path(), 4096, now).source, "logs/latest.log");

  put(dir / "crash-reports/crash-a.txt", "a\n", now, seconds(30));
  put(dir / "crash-reports/crash-b.txt", "b\n", now, seconds(20));
  put(dir / "crash-reports/crash-edge.txt", "edge\n", now, seconds(240));
  // Three reports now qualify, aged 20, 30 and 240 seconds; the youngest wins, and a report goes
  // before the logs.
  EXPECT_EQ(diagnose_crash(dir.path(), 4096, now).source, "crash-reports/crash-b.txt");
  // 240 whole seconds still count, 241 no longer.
  EXPECT_TRUE(newest_file_with_prefix(dir / "crash-reports", "crash-edge", "txt", now + std::chrono::milliseconds(900)));
  EXPECT_FALSE(newest_file_with_prefix(dir / "crash-reports", "crash-edge", "txt", now + seconds(1)));
  // A folder that does not exist gives no file rather than an exception.
  EXPECT_FALSE(newest_file_with_prefix(dir / "nowhere", "crash-", "txt", now));

  TempDir second;
  put(second / "logs/fml-client-latest.log", "fml\n", now);
  put(second / "launcher-game.log", "game\n", now);
  // Both files have the same age, so it is the fixed order that puts the FML log before
  // launcher-game.log.
  EXPECT_EQ(diagnose_crash(second.path(), 4096, now).source, "logs/fml-client-latest.log");
}

TEST(CrashDiagnosis, EvidenceIncludesLauncherLogTail) {
  auto now = Clock::now();
  TempDir dir;
  put(dir / "logs/latest.log", "nothing to see\n", now);
  // SIGSEGV only near the end of a long launcher log, after a Cyrillic run
  // that the 6000-byte cut falls into.
  std::string launcher = std::string(10000, 'x') + "\n" + std::string(2999, 'y') + "Ж" + std::string(2990, 'z') +
                         "\nSIGSEGV (0xb) at pc=0x0\n";
  put(dir / "launcher-game.log", launcher, now);
  CrashTail t = diagnose_crash(dir.path(), 4096, now);
  // The title comes from the launcher log although the source is latest.log: the evidence joins
  // both files, while the tail shows the source alone.
  EXPECT_EQ(t.title, "Конфликт графики, шейдеров или OpenGL");
  EXPECT_EQ(t.tail, "nothing to see");

  // Here the marker stands more than 7000 bytes before the end, outside the 6000 bytes that count
  // as evidence, so the general title is left.
  put(dir / "launcher-game.log", "SIGSEGV\n" + std::string(7000, 'x') + "\n", now);
  EXPECT_EQ(diagnose_crash(dir.path(), 4096, now).title, "Игра завершилась с ошибкой");

  // The culprit falls back to the whole launcher log.
  put(dir / "launcher-game.log", "java.lang.NullPointerException: boom\n" + std::string(7000, 'x') + "\n", now);
  EXPECT_EQ(diagnose_crash(dir.path(), 4096, now).culprit, "NullPointerException");
}

TEST(CrashDiagnosis, MemoryWinsAndHintSizes) {
  auto now = Clock::now();
  TempDir dir;
  // The graphics line stands first, so the result shows that the memory rule goes before the
  // graphics rule whatever the order in the text.
  put(dir / "logs/latest.log", "org.lwjgl.LWJGLException\njava.lang.OutOfMemoryError: Java heap space\n", now);
  CrashTail t = diagnose_crash(dir.path(), 4096, now);
  EXPECT_EQ(t.actionKind, "increase_ram");
  EXPECT_EQ(t.hint, memory_hint(4096));
  struct Case {
    uint32_t mb;
    const char* gb;
  };
  // The suggested size fits mb / 1024 + 1, held between 4 and 8. So 4095 gives 3 + 1 = 4 and 4096
  // gives 5; 2048 would give 3 and is raised to 4, while 16384 would give 17 and is lowered to 8.
  for (auto [mb, gb] : {Case{0, "4"}, Case{2048, "4"}, Case{4095, "4"}, Case{4096, "5"}, Case{5120, "6"},
                        Case{6144, "7"}, Case{7167, "7"}, Case{7168, "8"}, Case{16384, "8"}}) {
    std::string hint = memory_hint(mb);
    EXPECT_NE(hint.find("лимит " + std::to_string(mb) + " МБ"), std::string::npos) << hint;
    EXPECT_NE(hint.find(std::string("до ") + gb + " ГБ"), std::string::npos) << mb;
  }
}

TEST(CrashDiagnosis, TailCutAtCharacterBoundary) {
  auto now = Clock::now();
  TempDir dir;
  // Each line takes 1 + 200 + 1 = 202 bytes, so 20 lines end at 4040 and byte 4200 lies 160 bytes
  // into the next one. After the single "a" that is 159 bytes into two-byte letters, the middle of
  // one, so the cut has to step back to 4199. The 30 lines stay under the limit of 40, which
  // leaves the byte limit as the only one at work.
  std::string cyr;
  for (int i = 0; i < 30; ++i) {
    cyr += "a";  // one odd byte so that byte 4200 falls inside a letter
    for (int k = 0; k < 100; ++k) cyr += "Ж";
    cyr += "\n";
  }
  put(dir / "logs/latest.log", cyr, now);
  CrashTail t = diagnose_crash(dir.path(), 4096, now);
  ASSERT_TRUE(t.tail.ends_with("\n..."));
  // Drops the four bytes of "\n..." that mark the cut, so that only the kept text is measured.
  std::string kept = t.tail.substr(0, t.tail.size() - 4);
  EXPECT_LE(kept.size(), 4200u);
  EXPECT_GE(kept.size(), 4199u);
  EXPECT_TRUE(is_valid_utf8(kept));

  // A crash report is read from its start, a log from its end.
  std::string hundred;
  // Written with "\r\n", yet expected back with plain "\n".
  for (int i = 1; i <= 100; ++i) hundred += "line " + std::to_string(i) + "\r\n";
  put(dir / "crash-reports/crash-long.txt", hundred, now);
  t = diagnose_crash(dir.path(), 4096, now);
  EXPECT_EQ(t.source, "crash-reports/crash-long.txt");
  EXPECT_TRUE(t.tail.starts_with("line 1\nline 2\n")) << t.tail;
  EXPECT_TRUE(t.tail.ends_with("\nline 48")) << t.tail;
}

TEST(CrashCulprit, Passes) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> culprit;
  };
  const Case cases[] = {
      {"errored mod row", "\tUCHIE\tcoolmod{2.1} [Cool] (cool.jar)\n", "Мод: 2.1"},
      {"FML between the braces is passed over", "UCHIE FML{FML} x\nUCE other{ Gear } y\n", "Мод: Gear"},
      {"first word without E", "UCHIJ good{1.0}\n", std::nullopt},
      {"brace order matters", "UCE a}b{c\n", std::nullopt},
      {"description", "Description: Ticking entity\n", "Ticking entity"},
      {"unexpected error description falls to the exception line",
       "Description: Unexpected error\n\njava.lang.NullPointerException: Ticking\n", "NullPointerException"},
      {"exception head without a dot", "Exception: x\n", std::nullopt},
      {"class name may be empty", "com.example.: Error: x\n", ""},
      {"description beyond line 60 is not read", std::string(60, '\n') + "Description: late\n", std::nullopt},
      {"nothing", "all fine\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_crash_culprit(c.text), c.culprit) << c.what;
}

TEST(OpenLatestLog, OpensFileUriOrExplains) {
  TempDir dir;
  test::GameRecorder desktop;
  auto r = open_latest_log(desktop.opener(), dir / "Игра");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Файл logs/latest.log ещё не создан — сначала запустите игру");
  EXPECT_TRUE(desktop.opened().empty());

  write_file(dir / "Игра/logs/latest.log", "x");
  ASSERT_TRUE(open_latest_log(desktop.opener(), dir / "Игра"));
  ASSERT_EQ(desktop.opened().size(), 1u);
  EXPECT_EQ(desktop.opened()[0], file_uri(dir / "Игра/logs/latest.log"));

  desktop.fail_open = true;
  r = open_latest_log(desktop.opener(), dir / "Игра");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось открыть лог: ")) << r.error();
}
