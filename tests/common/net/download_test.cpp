#include "common/net/download.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include "common/io/digest_queue.hpp"
#include "common/io/files.hpp"
#include "common/io/hash.hpp"
#include "fakes/file_server.hpp"
#include "test_support.hpp"

namespace bm::http {
namespace {

using namespace std::chrono_literals;
using test::FileReply;

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

const std::string kData = pattern(100);

http::Client client() {
  // Short limits: a stalled body fails fast instead of holding the test.
  auto c = http::Client::create({.connect_timeout = 2s, .total_timeout = 400ms});
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

// Root writes past file modes where a player cannot: this drops that override
// for the calling thread only, so what it does meets the modes a player's would.
void obey_file_modes_on_this_thread() {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &head, data) != 0) return;
  for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  ::syscall(SYS_capset, &head, data);
}

struct Recorder {
  std::vector<int> waits;
  Sleeper sleeper() {
    return [this](std::chrono::nanoseconds d) {
      waits.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
    };
  }
};

TEST(Download, FaultInjection) {
  struct Case {
    const char* name;
    std::vector<FileReply> replies;
    std::optional<std::string> result;  // file content on success
    std::string error;                  // error text, "{url}" replaced; a trailing "*" matches a prefix
    std::vector<int> waits;
    std::vector<std::string> ranges;  // Range header per request, "-" for none
  };
  const std::string d = kData;
  const Case cases[] = {
      {"plain", {{.body = d}}, d, "", {}, {"-"}},
      {"resume after a cut", {{.body = d, .cut_after = 40}, {.body = d}}, d, "", {1}, {"-", "bytes=40-"}},
      {"cut three times, resumed to the end",
       {{.body = d, .cut_after = 30}}, d, "", {1, 2, 3}, {"-", "bytes=30-", "bytes=60-", "bytes=90-"}},
      {"range ignored: rewritten from the start",
       {{.body = d, .cut_after = 40}, {.body = d, .honour_range = false}}, d, "", {1}, {"-", "bytes=40-"}},
      {"416 restarts at once without range",
       {{.body = d, .cut_after = 40}, {.status = 416}, {.body = d}}, d, "", {1}, {"-", "bytes=40-", "-"}},
      {"416 on the last attempt",
       {{.body = d, .cut_after = 40}, {.status = 416}, {.body = d, .cut_after = 40}, {.status = 416}},
       std::nullopt, "HTTP 416 при загрузке {url}", {1, 3}, {"-", "bytes=40-", "-", "bytes=40-"}},
      {"206 from the wrong offset restarts from zero",
       {{.body = d, .cut_after = 40}, {.status = 206, .body = d, .content_range = "bytes 0-99/100"}, {.body = d}},
       d, "", {1}, {"-", "bytes=40-", "-"}},
      {"206 without a range asked is written from the start",
       {{.status = 206, .body = d, .content_range = "bytes 0-99/100"}}, d, "", {}, {"-"}},
      {"404 fails at once", {{.status = 404}}, std::nullopt, "HTTP 404 при загрузке {url}", {}, {"-"}},
      {"503 four times", {{.status = 503}}, std::nullopt, "HTTP 503 при загрузке {url}", {1, 2, 3},
       {"-", "-", "-", "-"}},
      {"408 and 429 are retried", {{.status = 408}, {.status = 429}, {.body = d}}, d, "", {1, 2}, {"-", "-", "-"}},
      {"no declared length, ended early: accepted", {{.body = d.substr(0, 60), .declare_length = false}},
       d.substr(0, 60), "", {}, {"-"}},
      {"body cut every time", {{.body = d, .cut_after = 0}}, std::nullopt, "Ошибка чтения {url}: *", {1, 2, 3},
       {"-", "-", "-", "-"}},
      {"stalled body, then served", {{.body = d, .cut_after = 10, .stall = true}, {.body = d}}, d, "", {1},
       {"-", "bytes=10-"}},
      {"redirect followed", {{.status = 302, .location = "/real"}}, d, "", {}, {"-"}},
  };

  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    test::FileServer srv;
    srv.script("/f.jar", tc.replies);
    srv.serve("/real", kData);
    test::TempDir dir;
    const auto dest = dir / "mods/f.jar";
    test::write_file(dir / "mods/f.jar.part", "left over from an earlier run");
    Recorder rec;
    auto c = client();
    auto r = download_with_resume(c, srv.url("/f.jar"), dest, rec.sleeper());

    if (tc.result) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(test::read_file(dest), *tc.result);
    } else {
      ASSERT_FALSE(r.has_value());
      std::string want = tc.error;
      want.replace(want.find("{url}"), 5, srv.url("/f.jar"));
      if (want.ends_with('*'))
        EXPECT_TRUE(r.error().starts_with(want.substr(0, want.size() - 1))) << r.error();
      else
        EXPECT_EQ(r.error(), want);
      EXPECT_FALSE(std::filesystem::exists(dest));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "mods/f.jar.part"));
    EXPECT_EQ(rec.waits, tc.waits);
    std::vector<std::string> ranges;
    for (const auto& req : srv.requests("/f.jar")) ranges.push_back(req.header("Range").value_or("-"));
    EXPECT_EQ(ranges, tc.ranges);
  }
}

TEST(Download, TheDigestCoversTheWholeFileAsItEndsOnDisk) {
  using hash::Algorithm;
  const std::string d = kData;
  const std::string other = pattern(130).substr(30);  // 100 bytes, none in the place kData has them
  struct Case {
    const char* name;
    std::vector<FileReply> replies;
    std::optional<Algorithm> algorithm;
    std::string content;  // what the file holds at the end
    std::vector<std::string> ranges;
  };
  const Case cases[] = {
      {"sha-256 in one go", {{.body = d}}, Algorithm::sha256, d, {"-"}},
      {"sha-1 in one go", {{.body = d}}, Algorithm::sha1, d, {"-"}},
      {"none asked", {{.body = d}}, std::nullopt, d, {"-"}},
      {"resumed: the part on disk is hashed first",
       {{.body = d, .cut_after = 40}, {.body = d}}, Algorithm::sha1, d, {"-", "bytes=40-"}},
      {"resumed three times", {{.body = d, .cut_after = 30}}, Algorithm::sha256, d,
       {"-", "bytes=30-", "bytes=60-", "bytes=90-"}},
      // The server's file changed between the attempts: the digest is of the
      // mixed bytes on disk, so the caller's check refuses them.
      {"resumed onto other bytes",
       {{.body = d, .cut_after = 40}, {.body = other}}, Algorithm::sha256, d.substr(0, 40) + other.substr(40),
       {"-", "bytes=40-"}},
      {"416: the restart hashes from zero",
       {{.body = d, .cut_after = 40}, {.status = 416}, {.body = d}}, Algorithm::sha256, d, {"-", "bytes=40-", "-"}},
      {"206 from elsewhere: the restart hashes from zero",
       {{.body = d, .cut_after = 40}, {.status = 206, .body = d, .content_range = "bytes 0-99/100"}, {.body = d}},
       Algorithm::sha1, d, {"-", "bytes=40-", "-"}},
      {"range ignored: the whole answer replaces the part",
       {{.body = d, .cut_after = 40}, {.body = d, .honour_range = false}}, Algorithm::sha256, d, {"-", "bytes=40-"}},
      {"resumed, then several write blocks", {{.body = pattern(300'000), .cut_after = 40'000}, {.body = pattern(300'000)}},
       Algorithm::sha256, pattern(300'000), {"-", "bytes=40000-"}},
  };
  for (const auto& tc : cases) {
    // Computed at once, and behind the caller on a queue.
    for (bool queued : {false, true}) {
      if (queued && !tc.algorithm) continue;
      SCOPED_TRACE(std::string(tc.name) + (queued ? ", queued" : ""));
      test::FileServer srv;
      srv.script("/f.jar", tc.replies);
      test::TempDir dir;
      const auto dest = dir / "mods/f.jar";
      test::write_file(dir / "mods/f.jar.part", "left over from an earlier run");
      Recorder rec;
      auto c = client();
      hash::DigestQueue later;
      Result<Downloaded> r = fail(std::string("not run"));
      if (queued) {
        auto unplaced = download_unplaced(c, srv.url("/f.jar"), dest, kUnknownSizeCap, *tc.algorithm, later,
                                          rec.sleeper());
        ASSERT_TRUE(unplaced.has_value()) << unplaced.error();
        // Nothing at the destination until the caller places it.
        EXPECT_FALSE(std::filesystem::exists(dest));
        EXPECT_EQ(unplaced->partial, dir / "mods/f.jar.part");
        ASSERT_TRUE(place_download(*unplaced));
        r = unplaced->got;
      } else {
        r = download_hashed(c, srv.url("/f.jar"), dest, kUnknownSizeCap, tc.algorithm, rec.sleeper());
      }
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(test::read_file(dest), tc.content);
      EXPECT_EQ(r->size, tc.content.size());
      std::optional<std::string> digest = r->digest;
      if (queued) {
        EXPECT_FALSE(digest);
        ASSERT_TRUE(r->ticket);
        digest = later.result(*r->ticket);
      }
      if (!tc.algorithm) EXPECT_FALSE(digest);
      else
        EXPECT_EQ(digest, *tc.algorithm == Algorithm::sha1 ? hash::sha1_hex(tc.content) : hash::sha256_hex(tc.content));
      std::vector<std::string> ranges;
      for (const auto& req : srv.requests("/f.jar")) ranges.push_back(req.header("Range").value_or("-"));
      EXPECT_EQ(ranges, tc.ranges);
    }
  }
}

TEST(Download, AFileNeverGrowsPastItsSizeOnDisk) {
  const std::string d = kData;  // 100 bytes
  struct Case {
    const char* name;
    std::vector<FileReply> replies;
    uint64_t max_size;
    bool ok;
    std::vector<std::string> ranges;
  };
  const std::vector<Case> cases = {
      {"endless, no length", {{.body = d, .endless = true}}, 1000, false, {"-"}},
      {"endless chunks", {{.body = d, .endless = true, .chunked = true}}, 1000, false, {"-"}},
      {"declares more than the size", {{.body = d}}, 99, false, {"-"}},
      {"resumed, then more than the size",
       {{.body = d, .cut_after = 40}, {.body = d + "extra"}}, 100, false, {"-", "bytes=40-"}},
      {"exactly the size", {{.body = d}}, 100, true, {"-"}},
      {"resumed to exactly the size", {{.body = d, .cut_after = 40}, {.body = d}}, 100, true, {"-", "bytes=40-"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    test::FileServer srv;
    srv.script("/f.jar", tc.replies);
    test::TempDir dir;
    const auto dest = dir / "mods/f.jar";
    Recorder rec;
    auto c = http::Client::create({.connect_timeout = 2s, .total_timeout = 20s});
    ASSERT_TRUE(c.has_value());
    auto r = download_with_resume(*c, srv.url("/f.jar"), dest, tc.max_size, rec.sleeper());
    if (tc.ok) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(test::read_file(dest), d);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "Ошибка загрузки " + srv.url("/f.jar") + ": размер больше " + std::to_string(tc.max_size) +
                               " байт");
      EXPECT_FALSE(std::filesystem::exists(dest));
    }
    // Nothing left behind, and nothing asked again after the refusal.
    EXPECT_FALSE(std::filesystem::exists(dir / "mods/f.jar.part"));
    std::vector<std::string> ranges;
    for (const auto& req : srv.requests("/f.jar")) ranges.push_back(req.header("Range").value_or("-"));
    EXPECT_EQ(ranges, tc.ranges);
  }
}

TEST(Download, AStallMidBodyFailsTheAttemptOnTheLowSpeedLimitAndTheRetryGoesOn) {
  test::FileServer srv;
  srv.script("/f.jar", {{.body = kData, .cut_after = 10, .stall = true}, {.body = kData}});
  test::TempDir dir;
  Recorder rec;
  // Only the low-speed limit ends the stalled attempt: the total limit is far away.
  auto c = http::Client::create({.connect_timeout = 2s, .total_timeout = 600s,
                                 .low_speed = http::ClientOptions::LowSpeed{1024, 1s}});
  ASSERT_TRUE(c.has_value());
  Status r;
  auto took = test::time_of([&] { r = download_with_resume(*c, srv.url("/f.jar"), dir / "f.jar", rec.sleeper()); });
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(test::read_file(dir / "f.jar"), kData);
  EXPECT_EQ(rec.waits, (std::vector<int>{1}));
  EXPECT_LT(took, 30s);
}

TEST(Download, NoAnswerIsRetriedThenFails) {
  int port;
  {
    test::FileServer gone;
    port = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  test::TempDir dir;
  test::write_file(dir / "x", "old");
  Recorder rec;
  auto c = client();
  auto r = download_with_resume(c, url, dir / "x", rec.sleeper());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("Ошибка загрузки " + url + ": ")) << r.error();
  EXPECT_EQ(rec.waits, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(test::read_file(dir / "x"), "old") << "a failed call leaves the old file";
}

TEST(Download, LocalFileFailures) {
  test::FileServer srv;
  srv.serve("/f", kData);
  auto c = client();
  Recorder rec;

  {  // The folder cannot be made.
    test::TempDir dir;
    test::write_file(dir / "file", "");
    auto r = download_with_resume(c, srv.url("/f"), dir / "file/sub/f", rec.sleeper());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("Create dir failed: ")) << r.error();
  }
  {  // A destination without a name: download.part in the resolved folder, and
     // the final rename onto the folder fails.
    test::TempDir dir;
    auto dest = dir / "sub/..";
    EXPECT_EQ(partial_path(dest), dir / "sub/../download.part");
    auto r = download_with_resume(c, srv.url("/f"), dest, rec.sleeper());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("Ошибка сохранения ")) << r.error();
    EXPECT_EQ(test::read_file(dir / "download.part"), kData);
  }
  EXPECT_TRUE(rec.waits.empty());
}

TEST(Download, WhateverSitsAtThePartialPathIsClearedNeverFollowed) {
  // What an earlier run, or anything else, left at "f.jar.part" beside a
  // present "f.jar" holding "old", and a file outside the game folder.
  enum class Left { link_outside, dangling_link, hard_link_of_dest, fifo, read_only, folder };
  struct Case {
    const char* name;
    Left left;
    bool ok;
  } cases[] = {
      {"link to an outside file", Left::link_outside, true},
      {"dangling link", Left::dangling_link, true},
      {"hard link of the destination", Left::hard_link_of_dest, true},
      {"FIFO", Left::fifo, true},
      {"read-only file", Left::read_only, true},
      {"folder", Left::folder, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    test::FileServer srv;
    srv.serve("/f.jar", kData);
    test::TempDir dir;
    const auto dest = dir / "mods/f.jar", part = dir / "mods/f.jar.part", outside = dir / "outside";
    test::write_file(dest, "old");
    switch (tc.left) {
      case Left::link_outside:
        test::write_file(outside, "outside");
        std::filesystem::create_symlink(outside, part);
        break;
      case Left::dangling_link: std::filesystem::create_symlink(outside, part); break;
      case Left::hard_link_of_dest: std::filesystem::create_hard_link(dest, part); break;
      case Left::fifo: ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0); break;
      case Left::read_only:
        test::write_file(part, "stale part");
        std::filesystem::permissions(part, std::filesystem::perms::owner_read);
        break;
      case Left::folder: std::filesystem::create_directories(part / "inside"); break;
    }
    Recorder rec;
    auto c = client();
    auto call = std::async(std::launch::async, [&] {
      obey_file_modes_on_this_thread();
      return download_with_resume(c, srv.url("/f.jar"), dest, rec.sleeper());
    });
    if (call.wait_for(10s) != std::future_status::ready) {
      // A writer blocked in open() on the FIFO: a reader lets it go on.
      int reader = ::open(part.c_str(), O_RDONLY | O_NONBLOCK);
      ADD_FAILURE() << "the call hangs";
      call.wait();
      if (reader >= 0) ::close(reader);
    }
    auto r = call.get();
    if (tc.ok) {
      ASSERT_TRUE(r.has_value()) << r.error();
      const bool plain = std::filesystem::is_regular_file(std::filesystem::symlink_status(dest));
      EXPECT_TRUE(plain) << "the destination is a link or a FIFO";
      if (plain) {
        EXPECT_EQ(test::read_file(dest), kData);
      }
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(part))) << "a partial file stays";
      EXPECT_EQ(srv.count("/f.jar"), 1u);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "Ошибка записи " + part.string() + ": " + files::describe_errno(EISDIR));
      EXPECT_EQ(test::read_file(dest), "old");
      EXPECT_TRUE(std::filesystem::exists(part / "inside"));
      EXPECT_EQ(srv.count("/f.jar"), 0u);
    }
    // Nothing written outside the game folder.
    if (tc.left == Left::link_outside) {
      EXPECT_EQ(test::read_file(outside), "outside");
    }
    if (tc.left == Left::dangling_link) {
      EXPECT_FALSE(std::filesystem::exists(outside));
    }
    EXPECT_TRUE(rec.waits.empty());
  }
}

TEST(Download, EachAttemptResumesFromWhatItsOwnPartialFileHolds) {
  // What happens to the partial file while attempt 1's cut (after 40 bytes)
  // waits for attempt 2.
  enum class Then { cut_to_20, removed, replaced_by_other_bytes, replaced_by_outside_link };
  struct Case {
    const char* name;
    Then then;
    std::vector<std::string> ranges;
  } cases[] = {
      {"cut to 20 bytes: resumed from 20", Then::cut_to_20, {"-", "bytes=20-"}},
      {"removed: started again", Then::removed, {"-", "-"}},
      {"replaced by another file of 40 bytes: started again", Then::replaced_by_other_bytes, {"-", "-"}},
      {"replaced by a link to an outside file: started again", Then::replaced_by_outside_link, {"-", "-"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    test::FileServer srv;
    srv.script("/f.jar", {{.body = kData, .cut_after = 40}, {.body = kData}});
    test::TempDir dir;
    const auto dest = dir / "f.jar", part = dir / "f.jar.part", outside = dir / "outside";
    const std::string outside_bytes(40, 'x');
    auto between = [&](std::chrono::nanoseconds) {
      switch (tc.then) {
        case Then::cut_to_20: std::filesystem::resize_file(part, 20); break;
        case Then::removed: std::filesystem::remove(part); break;
        case Then::replaced_by_other_bytes:
          test::write_file(dir / "other", outside_bytes);
          std::filesystem::rename(dir / "other", part);
          break;
        case Then::replaced_by_outside_link:
          test::write_file(outside, outside_bytes);
          std::filesystem::remove(part);
          std::filesystem::create_symlink(outside, part);
          break;
      }
    };
    auto c = client();
    auto r = download_hashed(c, srv.url("/f.jar"), dest, kUnknownSizeCap, hash::Algorithm::sha256, between);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(test::read_file(dest), kData);
    EXPECT_EQ(r->size, kData.size());
    EXPECT_EQ(r->digest, hash::sha256_hex(kData));
    std::vector<std::string> ranges;
    for (const auto& req : srv.requests("/f.jar")) ranges.push_back(req.header("Range").value_or("-"));
    EXPECT_EQ(ranges, tc.ranges);
    if (tc.then == Then::replaced_by_outside_link) {
      EXPECT_EQ(test::read_file(outside), outside_bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(part)));
  }
}

}  // namespace
}  // namespace bm::http
