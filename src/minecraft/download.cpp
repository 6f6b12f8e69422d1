#include "minecraft/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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

bool names_file(const fs::path& p, dev_t device, ino_t inode) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// The partial file one call created and holds open for its attempts.
struct Partial {
  fs::path path;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;

  explicit Partial(fs::path p) : path(std::move(p)) {}
  Partial(const Partial&) = delete;
  Partial& operator=(const Partial&) = delete;
  ~Partial() { close(); }

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // The partial path still names this call's file, not one put there since.
  bool in_place() const { return fd >= 0 && names_file(path, device, inode); }

  // Removes whatever sits at the path (a link itself, never what it points
  // to; a folder is refused) and creates a new file there. Anything that
  // appears there meanwhile, a link or a FIFO, fails the creation instead of
  // being opened.
  Status make() {
    close();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      int err = errno;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
      return fail(files::describe_errno(err));
    }
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return fail(files::describe_errno(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      int err = errno;
      close();
      return fail(files::describe_errno(err));
    }
    device = st.st_dev;
    inode = st.st_ino;
    return {};
  }

  // Removes the file while the path still names it.
  void drop() {
    if (in_place()) ::unlink(path.c_str());
    close();
  }

  // The file's length now; 0 when it cannot be read.
  uint64_t length() const {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
};

// What the partial path holds at the rename when it is no longer this call's file.
constexpr const char* kPartialReplaced = "the partial file was replaced";

Status rename_into_place(const fs::path& part, const fs::path& dest, dev_t device, ino_t inode) {
  if (!names_file(part, device, inode)) return fail(fmt(kSaveFailed, files::path_text(dest), kPartialReplaced));
  // rename() replaces a present destination in one step.
  std::error_code ec;
  fs::rename(part, dest, ec);
  if (ec) return fail(fmt(kSaveFailed, files::path_text(dest), files::describe_errno(ec.value())));
  return {};
}

Result<Unplaced> fetch(http::Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                       std::optional<hash::Algorithm> digest, hash::DigestQueue* later, bool place,
                       const Sleeper& sleep, const DownloadChecks* checks = nullptr) {
  if (dest.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return fail(fmt(kCreateDirFailed, files::describe_errno(ec.value())));
  }
  // Made anew before the first attempt: a partial file of an earlier run is
  // never resumed, whatever it is. Resuming happens only between this call's
  // attempts, from what its own file holds.
  Partial part(partial_path(dest));
  auto drop_partial = [&] { part.drop(); };
  Downloaded done;

  // What an attempt's outcome asks for next.
  auto judge = [&](const Transfer& a, const Result<http::Response, Error>& r, uint64_t n) -> Attempt {
    if (a.too_large) {
      drop_partial();
      return Attempt::fail_now(fmt("Ошибка загрузки {}: размер больше {} байт", url, max_size));
    }
    // A whole body shorter than the required start cannot begin with it.
    if (a.wrong_content ||
        (checks && a.opened && r && !a.file.write_error() && part.length() < checks->required_prefix.size())) {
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
    if (a.open_error) return Attempt::fail_now(fmt(kWriteFailed, files::path_text(part.path), *a.open_error));
    if (a.file.write_error() || !r)
      return Attempt::again(
          fmt(kReadFailed, url, a.file.write_error() ? *a.file.write_error() : r.error().text));
    if (a.expected && a.file.written() < *a.expected)
      return Attempt::again(fmt(kIncomplete, url, a.file.written(), *a.expected));
    done = {.size = part.length(), .digest = a.file.digest()};
    return Attempt::ok();
  };

  auto attempt = [&](int) -> Attempt {
    // A file cut, removed or replaced since the last attempt is never taken
    // at its word: the offset is what this call's own file holds now.
    if (!part.in_place()) {
      if (auto made = part.make(); !made)
        return Attempt::fail_now(fmt(kWriteFailed, files::path_text(part.path), made.error()));
    }
    const uint64_t n = part.length();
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
              if (auto opened =
                      a.file.open(part.fd, {.append = append, .digest = digest, .gather = true, .later = later});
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
    Attempt outcome = judge(a, r, n);
    if (a.file.ticket()) {
      if (outcome.kind == Attempt::done) done.ticket = a.file.ticket();
      else later->forget(*a.file.ticket());
    }
    return outcome;
  };

  BM_TRY(run_attempts(kAttempts, sleep, attempt, drop_partial));

  Unplaced out{.got = std::move(done), .partial = part.path, .dest = dest, .device = part.device, .inode = part.inode};
  part.close();
  if (place) BM_TRY(place_download(out));
  return out;
}

}  // namespace

Status download_with_resume(http::Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                            const Sleeper& sleep) {
  BM_TRY(download_hashed(client, url, dest, max_size, std::nullopt, sleep));
  return {};
}

Status download_with_resume(http::Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                            const DownloadChecks& checks, const Sleeper& sleep) {
  BM_TRY(fetch(client, url, dest, max_size, std::nullopt, nullptr, true, sleep, &checks));
  return {};
}

Result<Downloaded> download_hashed(http::Client& client, const std::string& url, const fs::path& dest,
                                   uint64_t max_size, std::optional<hash::Algorithm> digest, const Sleeper& sleep) {
  Unplaced got;
  BM_TRY_ASSIGN(got, fetch(client, url, dest, max_size, digest, nullptr, true, sleep));
  return std::move(got.got);
}

Result<Unplaced> download_unplaced(http::Client& client, const std::string& url, const fs::path& dest,
                                   uint64_t max_size, hash::Algorithm digest, hash::DigestQueue& later,
                                   const Sleeper& sleep) {
  return fetch(client, url, dest, max_size, digest, &later, false, sleep);
}

Status place_download(const Unplaced& d) { return rename_into_place(d.partial, d.dest, d.device, d.inode); }

void discard_download(const Unplaced& d) {
  if (names_file(d.partial, d.device, d.inode)) ::unlink(d.partial.c_str());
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
