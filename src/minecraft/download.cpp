#include "minecraft/download.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "common/attempts.hpp"
#include "common/files.hpp"
#include "common/hash.hpp"
#include "common/text.hpp"
#include "minecraft/body_file.hpp"

namespace bm::minecraft {

namespace {

constexpr int kAttempts = 4;

constexpr const char* kCreateDirFailed = "Create dir failed: {}";
constexpr const char* kFetchFailed = "Ошибка загрузки {}: {}";
constexpr const char* kRangeRefused = "HTTP 416 при загрузке {}";
constexpr const char* kStatusFailed = "HTTP {} при загрузке {}";
constexpr const char* kWriteFailed = "Ошибка записи {}: {}";
constexpr const char* kReadFailed = "Ошибка чтения {}: {}";
constexpr const char* kIncomplete = "Неполная загрузка {} ({}/{} байт)";
constexpr const char* kSaveFailed = "Ошибка сохранения {}: {}";
constexpr const char* kHashReadFailed = "Read error {}: {}";

// Removes a file, never a folder; a failure is ignored.
void remove_file_quietly(const fs::path& p) { ::unlink(p.c_str()); }

// The first byte position of "bytes 40-99/100", if it is one.
std::optional<uint64_t> content_range_start(std::string_view v) {
  if (v.size() < 6 || to_lower_ascii(v.substr(0, 6)) != "bytes ") return std::nullopt;
  v.remove_prefix(6);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  uint64_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || p == v.data() + v.size() || *p != '-') return std::nullopt;
  return n;
}

// What one attempt's transfer left behind.
struct Transfer {
  bool head_seen = false;
  long status = 0;
  std::optional<uint64_t> expected;
  bool wrong_range = false;  // a 206 that does not continue the partial file
  bool too_large = false;    // more than the file may hold
  bool append = false;       // the body continues the partial file
  bool opened = false;       // the partial file was opened for the body
  bool wrong_content = false;  // the body does not begin as the caller requires
  std::optional<std::string> open_error;
  BodyFile file;
};

}  // namespace

fs::path partial_path(const fs::path& dest) {
  fs::path name = dest.filename();
  // "a/b/" and "a/b/." name b; "a/b/.." has no name and resolves to a.
  if ((name.empty() || name == ".") && dest.has_parent_path() && dest.parent_path() != dest)
    return partial_path(dest.parent_path());
  if (name.empty() || name == "." || name == "..") return dest / "download.part";
  return dest.parent_path() / (name.string() + ".part");
}

Status download_with_resume(http::Client& client, const std::string& url, const fs::path& dest,
                            const Sleeper& sleep) {
  return download_with_resume(client, url, dest, kUnknownSizeCap, sleep);
}

namespace {

Result<Downloaded> fetch(http::Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                         std::optional<hash::Algorithm> digest, hash::DigestQueue* later, const Sleeper& sleep,
                         const DownloadChecks* checks = nullptr) {
  if (dest.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return fail(fmt(kCreateDirFailed, files::describe_errno(ec.value())));
  }
  const fs::path part = partial_path(dest);
  // What this call's attempts left in the partial file. Resuming happens only
  // between them: a partial file of an earlier run is cut to zero when the
  // first body arrives.
  uint64_t on_disk = 0;
  auto drop_partial = [&] {
    remove_file_quietly(part);
    on_disk = 0;
  };
  Downloaded done;

  // What an attempt's outcome asks for next.
  auto judge = [&](const Transfer& a, const Result<http::Response, Error>& r, uint64_t n) -> Attempt {
    if (a.too_large) {
      drop_partial();
      return Attempt::fail_now(fmt("Ошибка загрузки {}: размер больше {} байт", url, max_size));
    }
    // A whole body shorter than the required start cannot begin with it.
    if (a.wrong_content || (checks && a.opened && r && !a.file.write_error() && on_disk < checks->required_prefix.size())) {
      drop_partial();
      return Attempt::fail_now(checks->prefix_error);
    }
    // A restart from zero never waits.
    if (!r && !a.head_seen) return Attempt::again(fmt(kFetchFailed, url, r.error()));
    if (a.status == 416 && n > 0) {
      drop_partial();
      return Attempt::again_at_once(fmt(kRangeRefused, url));
    }
    if (a.status < 200 || a.status > 299) {
      std::string error = fmt(kStatusFailed, a.status, url);
      if (retryable_status(a.status)) return Attempt::again(std::move(error));
      drop_partial();
      return Attempt::fail_now(std::move(error));
    }
    if (a.wrong_range) {
      // The server resumed from elsewhere: the partial file cannot be trusted.
      drop_partial();
      return Attempt::again_at_once(fmt(kStatusFailed, a.status, url));
    }
    if (a.open_error) return Attempt::fail_now(fmt(kWriteFailed, files::path_text(part), *a.open_error));
    if (a.file.write_error() || !r)
      return Attempt::again(
          fmt(kReadFailed, url, a.file.write_error() ? *a.file.write_error() : r.error().text));
    if (a.expected && a.file.written() < *a.expected)
      return Attempt::again(fmt(kIncomplete, url, a.file.written(), *a.expected));
    done = {.size = on_disk, .digest = a.file.digest()};
    return Attempt::ok();
  };

  auto attempt = [&](int) -> Attempt {
    const uint64_t n = on_disk;
    Transfer a;

    http::Request req{.url = url};
    if (n > 0) req.range_from = n;
    http::BodySink sink{
        .on_head =
            [&](const http::Response& head) {
              a.head_seen = true;
              a.status = head.status;
              if (checks && checks->on_status) checks->on_status(head.status);
              a.expected = head.content_length;
              if (head.status < 200 || head.status > 299) return false;
              bool append = head.status == 206 && n > 0;
              if (head.content_length && *head.content_length > max_size - (append ? n : 0)) {
                a.too_large = true;
                return false;
              }
              if (append) {
                auto cr = head.header("Content-Range");
                auto start = cr ? content_range_start(*cr) : std::nullopt;
                if (start != n) {
                  a.wrong_range = true;
                  return false;
                }
              }
              a.append = append;
              if (auto opened = a.file.open(part, {.append = append, .digest = digest, .gather = true, .later = later});
                  !opened) {
                a.open_error = opened.error();
                return false;
              }
              a.opened = true;
              return true;
            },
        .on_data =
            [&](std::string_view chunk) {
              // What this attempt appends to, plus what it has written.
              uint64_t base = a.append ? n : 0;
              if (chunk.size() > max_size - base - a.file.written()) {
                a.too_large = true;
                return false;
              }
              if (checks) {
                const std::string_view prefix = checks->required_prefix;
                const uint64_t at = base + a.file.written();
                if (at < prefix.size()) {
                  const size_t take = std::min<size_t>(prefix.size() - at, chunk.size());
                  if (chunk.substr(0, take) != prefix.substr(at, take)) {
                    a.wrong_content = true;
                    return false;
                  }
                }
              }
              return a.file.write(chunk);
            },
    };
    auto r = client.send(req, sink);
    a.file.close();
    if (a.opened) on_disk = (a.append ? n : 0) + a.file.written();
    Attempt outcome = judge(a, r, n);
    if (a.file.ticket()) {
      if (outcome.kind == Attempt::done) done.ticket = a.file.ticket();
      else later->forget(*a.file.ticket());
    }
    return outcome;
  };

  BM_TRY(run_attempts(kAttempts, sleep, attempt, drop_partial));

  // rename() replaces a present destination in one step.
  std::error_code ec;
  fs::rename(part, dest, ec);
  if (ec) return fail(fmt(kSaveFailed, files::path_text(dest), files::describe_errno(ec.value())));
  return done;
}

}  // namespace

Status download_with_resume(http::Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                            const Sleeper& sleep) {
  BM_TRY(download_hashed(client, url, dest, max_size, std::nullopt, sleep));
  return {};
}

Status download_with_resume(http::Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                            const DownloadChecks& checks, const Sleeper& sleep) {
  BM_TRY(fetch(client, url, dest, max_size, std::nullopt, nullptr, sleep, &checks));
  return {};
}

Result<Downloaded> download_hashed(http::Client& client, const std::string& url, const fs::path& dest,
                                   uint64_t max_size, std::optional<hash::Algorithm> digest, const Sleeper& sleep) {
  return fetch(client, url, dest, max_size, digest, nullptr, sleep);
}

Result<Downloaded> download_hashed(http::Client& client, const std::string& url, const fs::path& dest,
                                   uint64_t max_size, hash::Algorithm digest, hash::DigestQueue& later,
                                   const Sleeper& sleep) {
  return fetch(client, url, dest, max_size, digest, &later, sleep);
}

Result<std::string> sha256_file(const fs::path& path) {
  auto r = hash::sha256_file_hex(path);
  if (!r) return fail(fmt(kHashReadFailed, files::path_text(path), r.error()));
  return r;
}

bool present_file_matches(const fs::path& path, std::string_view expected_sha256) {
  auto digest = sha256_file(path);
  return digest.has_value() && *digest == expected_sha256;
}

}  // namespace bm::minecraft
