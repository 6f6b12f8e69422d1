#include "updater/update_commands.hpp"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "fakes/file_server.hpp"
#include "fakes/release_signer.hpp"
#include "test_support.hpp"
#include "updater/restart.hpp"

namespace bm::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FileReply;

// Lines are added whole, so the result is at least n bytes and may run past it by part of a line.
// Each line holds the size so far, which makes every line different.
std::string package_of(size_t n) {
  std::string s = "#!/bin/sh\n";
  while (s.size() < n) s += "# the new launcher, padding line " + std::to_string(s.size()) + "\n";
  return s;
}

// If stat fails, st stays zeroed and the result is 0, which fails the comparisons with 0755.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(out.begin(), out.end());
  return out;
}

struct InstallFixture : ::testing::Test {
  test::FileServer server;
  test::ReleaseSigner signer;
  test::TempDir home;
  fs::path bin = home / "bin";
  fs::path exe = bin / "brindlemoor-launcher";
  std::string package = package_of(200'000);
  std::vector<DownloadProgress> progress;
  std::vector<fs::path> restarted;

  void SetUp() override {
    test::write_file(exe, "old launcher");
    // The mode of a newly written file depends on the umask; setting it gives expect_untouched an
    // exact value to compare.
    fs::permissions(exe, fs::perms(0755));
  }

  // The feed offers `version` whose package is served at /pkg with `signature_of`'s signature.
  void publish(const std::string& version, const std::string& signed_bytes) {
    // `signed_bytes` decides the signature and nothing else. The test serves /pkg itself, and may
    // serve other bytes there to get a mismatch.
    server.serve("/latest.json", R"({"version":")" + version + R"(","platforms":{"linux-x86_64":{"url":")" +
                                     server.url("/pkg") + R"(","signature":")" +
                                     signer.signature_base64(signed_bytes) + R"("}}})");
  }

  UpdaterSettings settings() { return {{server.url("/latest.json")}, signer.public_key_base64()}; }

  Status install(RestartHook restart = {}) {
    // An empty hook is replaced by one that records the path and reports success, so no process is
    // started unless a test passes its own hook.
    if (!restart) restart = [this](const fs::path& p) -> Status {
      restarted.push_back(p);
      return {};
    };
    return install_update(settings(), "1.0.16", exe, [this](const DownloadProgress& p) { progress.push_back(p); },
                          restart);
  }

  void expect_untouched() {
    EXPECT_EQ(test::read_file(exe), "old launcher");
    EXPECT_EQ(mode_of(exe), 0755u);
    // The folder listing catches temporary files left behind, which the checks on the executable
    // itself would miss.
    EXPECT_EQ(names_in(bin), std::vector<std::string>{"brindlemoor-launcher"});
    EXPECT_TRUE(restarted.empty());
  }
};

TEST_F(InstallFixture, ReplacesTheExecutableAndRestartsIt) {
  // The old file starts at 0700 and the new one must be 0755: the mode is set by the install, not
  // carried over from the old file.
  fs::permissions(exe, fs::perms(0700));
  publish("1.0.17", package);
  server.serve("/pkg", package);
  auto r = install();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(test::read_file(exe), package);
  EXPECT_EQ(mode_of(exe), 0755u);
  EXPECT_EQ(names_in(bin), std::vector<std::string>{"brindlemoor-launcher"});
  EXPECT_EQ(restarted, std::vector<fs::path>{exe});

  ASSERT_FALSE(progress.empty());
  uint64_t before = 0;
  for (const auto& p : progress) {
    // The count must grow strictly, so a report without new bytes would fail.
    EXPECT_GT(p.downloaded, before);
    before = p.downloaded;
    EXPECT_EQ(p.total, package.size());
    // The division rounds down: with a package of 200,000 bytes, 131,072 downloaded is 65.536
    // percent and is reported as 65.
    EXPECT_EQ(p.percent, p.downloaded * 100 / package.size());
  }
  EXPECT_EQ(progress.back().downloaded, package.size());
  EXPECT_EQ(progress.back().percent, 100);
}

TEST_F(InstallFixture, ProgressWithoutALength) {
  publish("1.0.17", package);
  server.script("/pkg", {{.body = package, .declare_length = false}});
  auto r = install();
  ASSERT_TRUE(r) << r.error();
  ASSERT_FALSE(progress.empty());
  for (const auto& p : progress) {
    // Without a Content-Length there is no total to divide by, so the percent stays 0 even in the
    // last report, when the download is complete.
    EXPECT_EQ(p.total, std::nullopt);
    EXPECT_EQ(p.percent, 0);
  }
  EXPECT_EQ(progress.back().downloaded, package.size());
  EXPECT_EQ(json::dump_compact(progress_json(progress.back())),
            R"({"downloaded":)" + std::to_string(package.size()) + R"(,"total":null,"percent":0})");
}

TEST_F(InstallFixture, RefusalsLeaveTheOldExecutable) {
  std::string tampered = package;
  // One flipped bit in the middle keeps the length, so the size cannot give the change away.
  tampered[tampered.size() / 2] ^= 0x20;
  test::ReleaseSigner other;
  struct Case {
    const char* name;
    // Runs just before the install and sets the server's replies for the row. Rows that fail at
    // the feed leave /pkg as it was, since they never get to it.
    std::function<void()> stage;
    const char* error;
  };
  const Case cases[] = {
      {"tampered package", [&] { publish("1.0.17", package), server.serve("/pkg", tampered); },
       "Не удалось установить обновление: the package signature does not match its contents"},
      {"signed by another key",
       [&] {
         // The feed is written by hand because publish() signs with the fixture's own signer,
         // whose key is the one in the settings.
         server.serve("/latest.json", R"({"version":"1.0.17","url":")" + server.url("/pkg") + R"(","signature":")" +
                                          other.signature_base64(package) + "\"}");
         server.serve("/pkg", package);
       },
       "Не удалось установить обновление: the package was signed with key "},
      {"malformed signature",
       [&] {
         server.serve("/latest.json",
                      R"({"version":"1.0.17","url":")" + server.url("/pkg") + R"(","signature":"@@"})");
         server.serve("/pkg", package);
       },
       "Не удалось установить обновление: invalid signature: not Base64"},
      {"package answers 404", [&] { publish("1.0.17", package), server.script("/pkg", {{.status = 404}}); },
       "Не удалось установить обновление: Download request failed with status: 404 Not Found"},
      {"package cut short", [&] { publish("1.0.17", package), server.script("/pkg", {{.body = package, .cut_after = 1000}}); },
       "Не удалось установить обновление: error reading response body"},
      {"feed answers 404", [&] { server.script("/latest.json", {{.status = 404}}); },
       "Не удалось проверить обновление: Could not fetch a valid release JSON from the remote"},
      {"feed answers 500", [&] { server.script("/latest.json", {{.status = 500}}); },
       "Не удалось проверить обновление: HTTP status server error (500 Internal Server Error)"},
      {"feed answers 204", [&] { server.script("/latest.json", {{.status = 204}}); },
       "У вас уже установлена актуальная версия"},
      {"feed offers the running version", [&] { publish("1.0.16", package), server.serve("/pkg", package); },
       "У вас уже установлена актуальная версия"},
  };
  for (const auto& c : cases) {
    // The trace adds the row's name to failures inside expect_untouched too, which does not know
    // the row.
    SCOPED_TRACE(c.name);
    c.stage();
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    expect_untouched();
  }
}

TEST_F(InstallFixture, UpdaterThatCannotBeObtained) {
  auto r = install_update({{}, signer.public_key_base64()}, "1.0.16", exe, {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось инициализировать обновление: the updater has no endpoints set");
}

TEST_F(InstallFixture, UnknownExecutableChangesNothing) {
  publish("1.0.17", package);
  server.serve("/pkg", package);
  // The executable argument can hold an error instead of a path. That error comes back under the
  // install prefix, and the package is not requested.
  auto r = install_update(settings(), "1.0.16", fail("cannot find the running executable: gone"), {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось установить обновление: cannot find the running executable: gone");
  EXPECT_EQ(server.count("/pkg"), 0u);
}

// The restart fails after the rename: an answer instead of a page left waiting.
TEST_F(InstallFixture, FailedRestartIsAnError) {
  publish("1.0.17", package);
  server.serve("/pkg", package);
  auto r = install([](const fs::path&) -> Status { return fail("Exec format error"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Не удалось установить обновление: the update was installed, but the new version could not be started: "
            "Exec format error");
  // There is no return to the old file: the new package stays in place, as the message says.
  EXPECT_EQ(test::read_file(exe), package);
}

// A folder the launcher may not write: a clear error before any download.
TEST_F(InstallFixture, ReadOnlyFolderChangesNothing) {
  publish("1.0.17", package);
  server.serve("/pkg", package);
  auto updater = make_updater(settings(), "1.0.16");
  ASSERT_TRUE(updater);
  // The release is built by hand to call download_and_install directly. The error therefore comes
  // without the Russian prefix that install_update puts in front.
  Release release{*parse_version("1.0.17"), std::nullopt, std::nullopt, server.url("/pkg"),
                  signer.signature_base64(package)};
  fs::permissions(bin, fs::perms(0555));
  auto attempt = [&]() -> std::string {
    auto r = download_and_install(*updater, release, exe, {}, [](const fs::path&) -> Status { return {}; });
    return r ? std::string() : r.error();
  };
  std::string error;
  // Root passes the permission checks, so mode 0555 would not stop it and the test would prove
  // nothing.
  if (::geteuid() != 0) {
    error = attempt();
  } else {
    // Root writes anywhere: the attempt runs as an ordinary user in a child.
    fs::permissions(home.path(), fs::perms(0755));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The child has its own copy of memory, so its error text has to travel back through the pipe.
    // The wider mode on the home folder lets the child's user reach `bin`, since mkdtemp creates
    // folders with 0700.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      // The user id goes last, because without root the process could no longer change its groups.
      // _exit skips destructors, so the child does not delete the temporary folder that the parent
      // still uses; code 3 marks a failed switch.
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      std::string e = attempt();
      (void)!::write(pipe_fds[1], e.data(), e.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // read returns 0 once both write ends are closed: the parent's above and the child's at its
    // exit. Reading before waitpid also keeps the child from blocking on a full pipe.
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) error.append(buf, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // TempDir restores rights on its top folder alone, so `bin` must be writable again before its
  // contents can be removed.
  fs::permissions(bin, fs::perms(0755));
  EXPECT_TRUE(error.starts_with("the launcher's folder " + bin.string() + " cannot be written (")) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  expect_untouched();
  EXPECT_EQ(server.count("/pkg"), 0u);
}

TEST_F(InstallFixture, OneInstallAtATime) {
  publish("1.0.17", package);
  server.serve("/pkg", package);
  // `entered` tells the test that the first install has reached its restart hook, and `release`
  // holds it there. The overlap is thus certain and does not rest on timing.
  std::promise<void> entered, release;
  auto first = std::async(std::launch::async, [&] {
    return install([&](const fs::path&) -> Status {
      entered.set_value();
      release.get_future().wait();
      return {};
    });
  });
  entered.get_future().wait();
  auto second = install_update(settings(), "1.0.16", exe, {}, {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Обновление уже устанавливается");
  // This must come before first.get(), which would otherwise wait for an install that is itself
  // waiting for the release.
  release.set_value();
  EXPECT_TRUE(first.get());
  // Once the first has ended, another may run.
  publish("1.0.18", package);
  // The refused second call must not have kept or cleared anything that blocks a later install.
  EXPECT_TRUE(install());
}

// The real restart: the new executable starts with the launcher's arguments.
TEST_F(InstallFixture, StartsTheNewExecutable) {
  fs::path marker = home / "started";
  std::string script = "#!/bin/sh\necho \"$@\" > '" + marker.string() + "'\n";
  publish("1.0.17", script);
  server.serve("/pkg", script);
  auto r = install([](const fs::path& p) { return start_detached(p, {"--endpoints", "a b.json"}); });
  ASSERT_TRUE(r) << r.error();
  // The script runs on its own after the restart call returns, so the marker is polled for up to
  // 200 × 20 ms, about 4 seconds. A marker that does not exist yet reads as empty.
  for (int i = 0; i < 200 && test::read_file(marker).empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(test::read_file(marker), "--endpoints a b.json\n");
}

TEST(StartDetached, MissingProgramIsAnError) {
  auto r = start_detached("/nonexistent/brindlemoor-launcher", {});
  ASSERT_FALSE(r);
  // The system's message comes first, without a prefix; install_update adds its own context around
  // a restart error.
  EXPECT_TRUE(r.error().starts_with("No such file or directory")) << r.error();
}

TEST(Progress, PercentTable) {
  struct Case {
    std::vector<uint64_t> pieces;
    std::optional<uint64_t> total;
    uint64_t downloaded;
    uint8_t percent;
  };
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // 499 of 1000 is 49.9 and rounds down to 49, whether it came in one piece or two. 1200 of 1000
  // would be 120 and is held at 100. A total of 0 is treated like an unknown one, which avoids
  // dividing by zero.
  const Case cases[] = {
      {{499}, 1000, 499, 49},
      {{400, 99}, 1000, 499, 49},
      {{1000}, 1000, 1000, 100},
      {{600, 600}, 1000, 1200, 100},
      {{500}, std::nullopt, 500, 0},
      {{500}, 0, 500, 0},
      {{kMax - 5, 10}, 1000, kMax, 100},  // the counter saturates
      {{kMax - 5, 10}, kMax, kMax, 1},    // so does counter × 100: kMax / kMax
      {{kMax / 50}, 1000, kMax / 50, 100},
      {{kMax / 100}, kMax / 10, kMax / 100, 9},  // 9.99... rounds down
  };
  for (const auto& c : cases) {
    uint64_t counter = 0;
    DownloadProgress last;
    // count_piece adds to `counter` through the reference, so the pieces build on one another and
    // the last report is the one compared.
    for (auto n : c.pieces) last = count_piece(counter, n, c.total);
    EXPECT_EQ(last.downloaded, c.downloaded);
    EXPECT_EQ(counter, c.downloaded);
    EXPECT_EQ(last.total, c.total);
    EXPECT_EQ(last.percent, c.percent) << c.downloaded;
  }
}

}  // namespace
}  // namespace bm::updater
