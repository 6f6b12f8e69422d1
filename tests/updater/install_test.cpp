#include "updater/check_and_install.hpp"

#include <gtest/gtest.h>
#include <grp.h>
#include <fcntl.h>
#include <sys/file.h>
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

// A new launcher that answers its start test as `version`.
std::string package_of(size_t n, const std::string& version = "1.0.17") {
  std::string s = "#!/bin/sh\n[ \"$*\" = --version ] && { echo " + version + "; exit 0; }\n";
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

  // The feed offers `version` whose package is served at /pkg, signed as the
  // release steps sign it (or with another trusted comment).
  void publish(const std::string& version, const std::string& signed_bytes, std::string comment = "") {
    if (comment.empty()) comment = "brindlemoor-launcher " + version;
    server.serve("/latest.json", R"({"version":")" + version + R"(","platforms":{"linux-x86_64":{"url":")" +
                                     server.url("/pkg") + R"(","signature":")" +
                                     signer.signature_base64(signed_bytes, comment) + R"("}}})");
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
  tampered[tampered.size() / 2] ^= 0x20;
  test::ReleaseSigner other;
  struct Case {
    const char* name;
    std::function<void()> stage;
    const char* error;
  };
  const Case cases[] = {
      {"tampered package", [&] { publish("1.0.17", package), server.serve("/pkg", tampered); },
       "Не удалось установить обновление: the package signature does not match its contents"},
      {"signed by another key",
       [&] {
         server.serve("/latest.json", R"({"version":"1.0.17","url":")" + server.url("/pkg") + R"(","signature":")" +
                                          other.signature_base64(package, "brindlemoor-launcher 1.0.17") + "\"}");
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

// The restart fails after the rename: the old executable, kept beside the new
// one until then, is put back, and the answer says so.
TEST_F(InstallFixture, FailedRestartPutsTheOldOneBack) {
  publish("1.0.17", package);
  server.serve("/pkg", package);
  std::vector<std::string> during;
  std::string kept;
  auto r = install([&](const fs::path&) -> Status {
    during = names_in(bin);
    for (const auto& name : during)
      if (name.ends_with("-previous")) kept = test::read_file(bin / name);
    return fail("Exec format error");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Не удалось установить обновление: the new version could not be started: Exec format error; the launcher "
            "was left as it was");
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(during[0].starts_with(".brindlemoor-launcher.update-")) << during[0];
  EXPECT_EQ(kept, "old launcher");
  expect_untouched();
}

// The new file runs once, before the swap, and must say the offered version:
// a package that is not a program for this machine, one that fails, one that
// hangs and another version's build never replace the launcher.
TEST_F(InstallFixture, StartTestRefusalsLeaveTheOldExecutable) {
  std::string elf_junk = "\x7f" "ELF" + std::string(4000, '\x01');
  struct Case {
    const char* name;
    std::string package;
    std::string error;
  } cases[] = {
      {"not a program", elf_junk, "the new version cannot be started here: Exec format error (os error 8)"},
      {"random bytes", std::string(3000, '\x05'), "the new version cannot be started here: Exec format error (os error 8)"},
      {"a script that exits 1", "#!/bin/sh\necho 1.0.17\nexit 1\n",
       "the new version failed its start test: `--version` exited with status 1"},
      {"a script killed by a signal", "#!/bin/sh\nkill -9 $$\n",
       "the new version failed its start test: `--version` was ended by signal 9"},
      {"a script that hangs", "#!/bin/sh\nsleep 30\n",
       "the new version failed its start test: `--version` did not end within 500 ms"},
      {"a build of another version", test::read_file(BM_HEADLESS_BINARY),
       "the new version reports itself as \"1.0.16\", not as the offered 1.0.17"},
      {"a script that says another version", package_of(100, "1.0.15"),
       "the new version reports itself as \"1.0.15\", not as the offered 1.0.17"},
  };
  auto updater = make_updater(settings(), "1.0.16");
  ASSERT_TRUE(updater);
  updater->probe_timeout = 500ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Release release{*parse_version("1.0.17"), std::nullopt, std::nullopt, server.url("/pkg"),
                    signer.signature_base64(c.package, "brindlemoor-launcher 1.0.17")};
    server.serve("/pkg", c.package);
    auto started = std::chrono::steady_clock::now();
    auto r = download_and_install(*updater, release, exe, {}, [this](const fs::path& p) -> Status {
      restarted.push_back(p);
      return {};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    expect_untouched();
  }
}

// The signed trusted comment must name the offered version, as the release
// steps write it: an older signed build offered under a newer number is not
// even downloaded.
TEST_F(InstallFixture, TrustedCommentMustNameTheOfferedVersion) {
  struct Case {
    const char* comment;
    std::string error;
  } cases[] = {
      {"timestamp:1750000000\tfile:brindlemoor-launcher",
       "the package signature names \"timestamp:1750000000\tfile:brindlemoor-launcher\", not the offered version "
       "(\"brindlemoor-launcher 1.0.17\"); an older build is not installed under a newer number"},
      {"brindlemoor-launcher 1.0.15",
       "the package signature names \"brindlemoor-launcher 1.0.15\", not the offered version (\"brindlemoor-launcher "
       "1.0.17\"); an older build is not installed under a newer number"},
      {"brindlemoor-launcher 1.0.17 ", "the package signature names \"brindlemoor-launcher 1.0.17 \", not the offered"},
      {"brindlemoor-launcher 1.0.170", "the package signature names \"brindlemoor-launcher 1.0.170\", not the offered"},
  };
  server.serve("/pkg", package);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    publish("1.0.17", package, c.comment);
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Не удалось установить обновление: " + c.error)) << r.error();
    expect_untouched();
  }
  EXPECT_EQ(server.count("/pkg"), 0u);
  EXPECT_EQ(release_comment(*parse_version("v2.0.0-rc.1")), "brindlemoor-launcher 2.0.0-rc.1");
}

// The download has no total time limit: a big package on a slow link is not
// cut off at a fixed time; a stalled one is ended by the low-speed limit.
TEST(InstallDownload, OnlyTheLowSpeedLimitEndsIt) {
  Updater u;
  auto options = download_options(u);
  EXPECT_EQ(options.total_timeout, std::nullopt);
  ASSERT_TRUE(options.low_speed);
  EXPECT_EQ(options.low_speed->period, std::chrono::seconds(30));
  EXPECT_EQ(options.connect_timeout, u.connect_timeout);
}

// Closing the application cancels an install before its swap: the download
// ends at once, also a stalled one, and its file goes; a swap under way is
// never cut in half.
TEST_F(InstallFixture, ClosingCancelsAnInstallBeforeItsSwap) {
  publish("1.0.17", package);
  server.script("/pkg", {{.body = package, .cut_after = 50'000, .stall = true}});
  InstallGate gate;
  std::promise<void> first_piece;
  bool told = false;
  auto running = std::async(std::launch::async, [&] {
    return install_update(settings(), "1.0.16", exe,
                          [&](const DownloadProgress&) {
                            if (!std::exchange(told, true)) first_piece.set_value();
                          },
                          [this](const fs::path& p) -> Status {
                            restarted.push_back(p);
                            return {};
                          },
                          &gate);
  });
  first_piece.get_future().wait();
  EXPECT_EQ(names_in(bin).size(), 2u) << "the package file is being written";
  auto closed_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(gate.close());
  auto r = running.get();
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, 5s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось установить обновление: the install was cancelled: the launcher is closing");
  expect_untouched();

  InstallGate swapping;
  EXPECT_TRUE(swapping.begin_swap());
  EXPECT_FALSE(swapping.close()) << "a swap under way runs to its end";
  EXPECT_FALSE(swapping.closed());
}

// Package files of killed installs go at start-up; a live install's locked
// file, other names and folders stay.
TEST_F(InstallFixture, StalePackageFilesAreRemoved) {
  auto put = [&](const std::string& name) {
    test::write_file(bin / name, "partial package");
    return bin / name;
  };
  put(".brindlemoor-launcher.update-Ab3dEf");
  put(".brindlemoor-launcher.update-Gh1jKl-previous");
  fs::path live = put(".brindlemoor-launcher.update-Mn2pQr");
  put(".brindlemoor-headless.update-St4uVw");
  put("brindlemoor-launcher.update-Xy5zAb");
  fs::create_directory(bin / ".brindlemoor-launcher.update-Cd6eFg");
  int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(remove_stale_packages(exe), 2u);
  ::close(held);
  EXPECT_EQ(names_in(bin), (std::vector<std::string>{".brindlemoor-headless.update-St4uVw",
                                                     ".brindlemoor-launcher.update-Cd6eFg",
                                                     ".brindlemoor-launcher.update-Mn2pQr", "brindlemoor-launcher",
                                                     "brindlemoor-launcher.update-Xy5zAb"}));
}

// A folder the launcher may not write: a clear error before any download.
TEST_F(InstallFixture, ReadOnlyFolderChangesNothing) {
  publish("1.0.17", package);
  server.serve("/pkg", package);
  auto updater = make_updater(settings(), "1.0.16");
  ASSERT_TRUE(updater);
  Release release{*parse_version("1.0.17"), std::nullopt, std::nullopt, server.url("/pkg"),
                  signer.signature_base64(package, "brindlemoor-launcher 1.0.17")};
  fs::permissions(bin, fs::perms(0555));
  auto attempt = [&]() -> std::string {
    auto r = download_and_install(*updater, release, exe, {}, [](const fs::path&) -> Status { return {}; });
    return r ? std::string() : r.error();
  };
  std::string error;
  if (::geteuid() != 0) {
    error = attempt();
  } else {
    // Root writes anywhere: the attempt runs as an ordinary user in a child.
    fs::permissions(home.path(), fs::perms(0755));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      std::string e = attempt();
      (void)!::write(pipe_fds[1], e.data(), e.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) error.append(buf, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  fs::permissions(bin, fs::perms(0755));
  EXPECT_TRUE(error.starts_with("the launcher's folder " + bin.string() + " cannot be written (")) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  expect_untouched();
  EXPECT_EQ(server.count("/pkg"), 0u);
}

TEST_F(InstallFixture, OneInstallAtATime) {
  publish("1.0.17", package);
  server.serve("/pkg", package);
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
  release.set_value();
  EXPECT_TRUE(first.get());
  // Once the first has ended, another may run.
  std::string next = package_of(1000, "1.0.18");
  publish("1.0.18", next);
  server.serve("/pkg", next);
  EXPECT_TRUE(install());
}

// The real restart: the new executable starts with the launcher's arguments.
TEST_F(InstallFixture, StartsTheNewExecutable) {
  fs::path marker = home / "started";
  std::string script = package_of(0) + "echo \"$@\" > '" + marker.string() + "'\n";
  publish("1.0.17", script);
  server.serve("/pkg", script);
  auto r = install([](const fs::path& p) { return start_detached(p, {"--endpoints", "a b.json"}); });
  ASSERT_TRUE(r) << r.error();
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
