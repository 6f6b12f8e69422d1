// Game files that a player's machine or the game itself can make hostile: a
// FIFO where a file should be, an endless output line, a huge log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/text/text.hpp"
#include "fakes/game_recorder.hpp"
#include "minecraft/crash_diagnosis.hpp"
#include "minecraft/game_process.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
using namespace std::chrono_literals;
using bm::test::GameRecorder;
using bm::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> game_lines(const std::string& output) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    for (size_t done = 0; done < output.size();) {
      ssize_t n = ::write(fds[1], output.data() + done, output.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });
  GameRecorder game;
  read_game_output(fds[0], game.sink(), nullptr, "");
  writer.join();
  std::vector<std::string> out;
  for (const auto& e : game.events())
    if (e.name == "game-log") out.push_back(e.payload.get<std::string>());
  return out;
}

// A file of `size` bytes that holds `text` at `offset` and zeros elsewhere,
// without taking that room on disk.
void sparse_file(const fs::path& p, uint64_t size, uint64_t offset, const std::string& text) {
  fs::create_directories(p.parent_path());
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

}  // namespace

TEST(GameOutputLines, AnEndlessLineGoesOnAsLinesOfTheBound) {
  const std::string two_byte = "Ж";
  struct Case {
    const char* what;
    std::string output;
    std::vector<size_t> sizes;  // of the delivered lines
  };
  // A line one letter over the bound, where the bound falls inside the letter.
  std::string cut_in_letter = std::string(kMaxGameLine - 1, 'a') + two_byte + "b\n";
  const std::vector<Case> cases = {
      {"short lines stay whole", "one\ntwo\n", {3, 3}},
      {"exactly the bound", std::string(kMaxGameLine, 'x') + "\n", {kMaxGameLine}},
      {"one byte over", std::string(kMaxGameLine + 1, 'x') + "\nnext\n", {kMaxGameLine, 1, 4}},
      {"endless, then closed", std::string(5 * kMaxGameLine + 10, 'y'),
       {kMaxGameLine, kMaxGameLine, kMaxGameLine, kMaxGameLine, kMaxGameLine, 10}},
      {"never inside a character", cut_in_letter, {kMaxGameLine - 1, 3}},
  };
  for (const auto& c : cases) {
    auto lines = game_lines(c.output);
    ASSERT_EQ(lines.size(), c.sizes.size()) << c.what;
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), c.sizes[i]) << c.what << " line " << i;
      EXPECT_TRUE(is_valid_utf8(lines[i])) << c.what;
      joined += lines[i];
    }
    // Nothing lost, nothing added but the cuts.
    std::string expected = c.output;
    std::erase(expected, '\n');
    EXPECT_EQ(joined, expected) << c.what;
  }
}

TEST(GameFiles, AFifoInPlaceOfAFileNeverBlocks) {
  struct Case {
    const char* file;
    std::function<void(const fs::path& game_dir)> check;
  };
  const auto now = std::chrono::system_clock::now();
  const std::vector<Case> cases = {
      {"game.pid",
       [](const fs::path& d) {
         EXPECT_FALSE(is_game_process_running(d).running);
         EXPECT_EQ(kill_game_process(d), false);
       }},
      {"logs/latest.log",
       [&](const fs::path& d) {
         auto t = diagnose_crash(d, 4096, now);
         EXPECT_EQ(t.source, "logs/latest.log");
         EXPECT_EQ(t.tail, "");
       }},
      {"launcher-game.log",
       [&](const fs::path& d) {
         test::write_file(d / "logs/latest.log", "java.lang.OutOfMemoryError\n");
         EXPECT_EQ(diagnose_crash(d, 4096, now).actionKind, "increase_ram");
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::FifoTrap trap(dir / c.file);
    EXPECT_LT(test::time_of([&] { c.check(dir.path()); }), 2s) << c.file << " waited on the FIFO";
  }
  // The pid is written only into a file, never into whatever stands there.
  TempDir dir;
  test::FifoTrap trap(dir / "game.pid");
  EXPECT_LT(test::time_of([&] { write_game_pid(dir.path(), 4712); }), 2s);
}

TEST(CrashDiagnosis, HugeFilesAreReadOnlyInTheirBoundedParts) {
  const auto now = std::chrono::system_clock::now();
  const uint64_t gib = 1ull << 30;
  {
    // A 1 GiB log: the answer comes from its end.
    TempDir dir;
    const std::string end = "\n[12:00:01] loading\n[12:00:02] java.lang.OutOfMemoryError: Java heap space\n[12:00:03] bye\n";
    sparse_file(dir / "logs/latest.log", gib, gib - end.size(), end);
    auto t = diagnose_crash(dir.path(), 4096, now);
    EXPECT_EQ(t.actionKind, "increase_ram");
    EXPECT_TRUE(t.tail.ends_with("[12:00:02] java.lang.OutOfMemoryError: Java heap space\n[12:00:03] bye")) << t.tail;
  }
  {
    // A 1 GiB crash report: the answer comes from its start.
    TempDir dir;
    const std::string head = "---- Minecraft Crash Report ----\nDescription: Exception in world tick\n\n"
                             "java.lang.NullPointerException: boom\n";
    sparse_file(dir / "crash-reports/crash-big.txt", gib, 0, head);
    fs::last_write_time(dir / "crash-reports/crash-big.txt", std::chrono::file_clock::from_sys(now - 5s));
    auto t = diagnose_crash(dir.path(), 4096, now);
    EXPECT_EQ(t.source, "crash-reports/crash-big.txt");
    EXPECT_EQ(t.culprit, "Exception in world tick");
    EXPECT_TRUE(t.tail.starts_with("---- Minecraft Crash Report ----\nDescription: Exception in world tick")) << t.tail;
  }
}
