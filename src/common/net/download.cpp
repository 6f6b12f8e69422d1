#include "common/net/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "common/io/files.hpp"
#include "common/io/unique_fd.hpp"
#include "common/net/attempts.hpp"
#include "common/net/body_file.hpp"
#include "common/text/text.hpp"

namespace bm::http {

namespace {

constexpr const char* kCreateDirFailed = "Create dir failed: {}";
constexpr const char* kFetchFailed = "Ошибка загрузки {}: {}";
constexpr const char* kTooLarge = "Ошибка загрузки {}: размер больше {} байт";
constexpr const char* kRangeRefused = "HTTP 416 при загрузке {}";
constexpr const char* kStatusFailed = "HTTP {} при загрузке {}";
constexpr const char* kWriteFailed = "Ошибка записи {}: {}";
constexpr const char* kReadFailed = "Ошибка чтения {}: {}";
constexpr const char* kIncomplete = "Неполная загрузка {} ({}/{} байт)";
constexpr const char* kSaveFailed = "Ошибка сохранения {}: {}";
// What the partial path holds at the rename when it is no longer this call's file.
constexpr const char* kPartialReplaced = "the partial file was replaced";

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

bool names_file(const fs::path& p, dev_t device, ino_t inode) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// The partial file one call created and holds open for its attempts.
struct Partial {
  fs::path path;
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;

  explicit Partial(fs::path p) : path(std::move(p)) {}

  // The partial path still names this call's file, not one put there since.
  bool in_place() const { return fd && names_file(path, device, inode); }

  // Removes whatever sits at the path (a link itself, never what it points
  // to; a folder is refused) and creates a new file there. Anything that
  // appears there meanwhile, a link or a FIFO, fails the creation instead of
  // being opened. 0, or the errno of the failure.
  int make(mode_t mode) {
    fd.reset();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      int err = errno;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
      return err;
    }
    fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (!fd) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      int err = errno;
      fd.reset();
      return err;
    }
    device = st.st_dev;
    inode = st.st_ino;
    return 0;
  }

  // Removes the file while the path still names it.
  void drop() {
    if (in_place()) ::unlink(path.c_str());
    fd.reset();
  }

  // The file's length now; 0 when it cannot be read.
  uint64_t length() const {
    struct stat st {};
    return fd && ::fstat(fd.get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
};

Status rename_into_place(const fs::path& part, const fs::path& dest, dev_t device, ino_t inode) {
  if (!names_file(part, device, inode)) return fail(fmt(kSaveFailed, files::path_text(dest), kPartialReplaced));
  // rename() replaces a present destination in one step.
  std::error_code ec;
  fs::rename(part, dest, ec);
  if (ec) return fail(fmt(kSaveFailed, files::path_text(dest), files::describe_errno(ec.value())));
  return {};
}

// What one request of an attempt left behind.
struct Transfer {
  std::string url;  // the address asked
  uint64_t resumed_at = 0;  // what the partial file held when it was sent
  bool head_seen = false;
  long status = 0;
  std::optional<uint64_t> expected{};
  bool wrong_range = false;    // a 206 that does not continue the partial file
  bool too_large = false;      // more than the file may hold
  bool append = false;         // the body continues the partial file
  bool opened = false;         // the partial file was opened for the body
  bool wrong_content = false;  // the body does not begin as the caller requires
  std::optional<std::string> open_error{};
  files::BodyFile file{};
};

// One call's download: its options, its partial file and what it got.
struct Job {
  Client& client;
  const std::string& url;
  const DownloadOptions& options;
  Partial part;
  Downloaded done{};
  std::optional<std::string> redirected_to{};

  // The caller's words for a failure of `t` at `step`.
  std::string words(DownloadStep step, const Transfer& t, std::string detail = {}, int error_number = 0) const {
    return options.words({.step = step,
                          .url = t.url,
                          .partial = part.path,
                          .status = t.status,
                          .detail = std::move(detail),
                          .error_number = error_number,
                          .got = t.file.written(),
                          .expected = t.expected.value_or(0),
                          .max_size = options.max_size});
  }
};

// The head of an answer: whether its body is wanted, and the partial file
// opened for it.
bool take_head(Job& job, Transfer& t, const Response& head) {
  const uint64_t n = t.resumed_at;
  t.head_seen = true;
  t.status = head.status;
  if (job.options.checks && job.options.checks->on_status) job.options.checks->on_status(head.status);
  t.expected = head.content_length;
  if (head.status < 200 || head.status > 299) return false;
  bool append = head.status == 206 && n > 0;
  if (head.content_length && *head.content_length > job.options.max_size - (append ? n : 0)) {
    t.too_large = true;
    return false;
  }
  if (append) {
    auto cr = head.header("Content-Range");
    auto start = cr ? content_range_start(*cr) : std::nullopt;
    if (start != n) {
      t.wrong_range = true;
      return false;
    }
  }
  t.append = append;
  const files::BodyFileOptions body{
      .append = append, .digest = job.options.digest, .gather = true, .later = job.options.later};
  if (auto opened = t.file.open(job.part.fd.get(), body); !opened) {
    t.open_error = opened.error();
    return false;
  }
  t.opened = true;
  return true;
}

// One chunk of the body: kept unless it takes the file past its size or
// breaks the start the caller requires.
bool take_chunk(Job& job, Transfer& t, std::string_view chunk) {
  // What this transfer appends to, plus what it has written.
  const uint64_t base = t.append ? t.resumed_at : 0;
  if (chunk.size() > job.options.max_size - base - t.file.written()) {
    t.too_large = true;
    return false;
  }
  if (job.options.checks) {
    const std::string_view prefix = job.options.checks->required_prefix;
    const uint64_t at = base + t.file.written();
    if (at < prefix.size()) {
      const size_t take = std::min<size_t>(prefix.size() - at, chunk.size());
      if (chunk.substr(0, take) != prefix.substr(at, take)) {
        t.wrong_content = true;
        return false;
      }
    }
  }
  if (!t.file.write(chunk)) return false;
  if (job.options.on_written) job.options.on_written(chunk.size(), t.expected);
  return true;
}

Result<Response, Error> send(Job& job, Transfer& t, bool follow) {
  Request req{.url = t.url, .cancelled = job.options.cancelled};
  if (!follow) req.follow_redirects = false;
  if (t.resumed_at > 0) req.range_from = t.resumed_at;
  BodySink sink{
      .on_head = [&](const Response& head) { return take_head(job, t, head); },
      .on_data = [&](std::string_view chunk) { return take_chunk(job, t, chunk); },
  };
  auto r = job.client.send(req, sink);
  t.file.close();
  return r;
}

// What an attempt's outcome asks for next.
Attempt judge(Job& job, const Transfer& t, const Result<Response, Error>& r) {
  const DownloadChecks* checks = job.options.checks;
  if (t.too_large) {
    job.part.drop();
    return Attempt::fail_now(job.words(DownloadStep::too_large, t));
  }
  // A whole body shorter than the required start cannot begin with it.
  if (t.wrong_content ||
      (checks && t.opened && r && !t.file.write_error() && job.part.length() < checks->required_prefix.size())) {
    job.part.drop();
    return Attempt::fail_now(checks->prefix_error);
  }
  // A restart from zero never waits.
  if (!r && !t.head_seen) return Attempt::again(job.words(DownloadStep::no_answer, t, r.error().text));
  if (t.status == 416 && t.resumed_at > 0) {
    job.part.drop();
    return Attempt::again_at_once(job.words(DownloadStep::range_refused, t));
  }
  if (t.status < 200 || t.status > 299) {
    std::string error = job.words(DownloadStep::status, t);
    if (retryable_status(t.status)) return Attempt::again(std::move(error));
    job.part.drop();
    return Attempt::fail_now(std::move(error));
  }
  if (t.wrong_range) {
    // The server resumed from elsewhere: the partial file cannot be trusted.
    job.part.drop();
    return Attempt::again_at_once(job.words(DownloadStep::status, t));
  }
  if (t.open_error) return Attempt::fail_now(job.words(DownloadStep::open_body, t, *t.open_error));
  if (t.file.write_error()) return Attempt::again(job.words(DownloadStep::write, t, *t.file.write_error()));
  if (!r) return Attempt::again(job.words(DownloadStep::body, t, r.error().text));
  if (t.expected && t.file.written() < *t.expected) return Attempt::again(job.words(DownloadStep::incomplete, t));
  job.done = {.size = job.part.length(), .digest = t.file.digest()};
  return Attempt::ok();
}

Attempt attempt(Job& job) {
  // A file cut, removed or replaced since the last attempt is never taken
  // at its word: the offset is what this call's own file holds now.
  if (!job.part.in_place()) {
    if (int err = job.part.make(job.options.partial_mode)) {
      Transfer none{.url = job.url};
      return Attempt::fail_now(job.words(DownloadStep::create_partial, none, files::describe_errno(err), err));
    }
    if (job.options.on_partial) {
      if (auto ready = job.options.on_partial(job.part.path, job.part.fd.get()); !ready) {
        job.part.drop();
        return Attempt::fail_now(std::move(ready.error()));
      }
    }
  }
  job.redirected_to.reset();
  Transfer first{.url = job.url, .resumed_at = job.options.resume ? job.part.length() : 0};
  auto r = send(job, first, !job.options.redirect_by_hand);
  std::optional<Transfer> second;
  if (job.options.redirect_by_hand && r && r->status >= 300 && r->status < 400 && r->redirect_url) {
    job.redirected_to = *r->redirect_url;
    second.emplace();
    second->url = *r->redirect_url;
    second->resumed_at = first.resumed_at;
    r = send(job, *second, true);
  }
  const Transfer& t = second ? *second : first;
  Attempt outcome = judge(job, t, r);
  if (t.file.ticket()) {
    if (outcome.kind == Attempt::done) job.done.ticket = t.file.ticket();
    else job.options.later->forget(*t.file.ticket());
  }
  return outcome;
}

}  // namespace

std::string download_error_text(const DownloadProblem& p) {
  switch (p.step) {
    case DownloadStep::create_folder: return fmt(kCreateDirFailed, p.detail);
    case DownloadStep::create_partial:
    case DownloadStep::open_body: return fmt(kWriteFailed, files::path_text(p.partial), p.detail);
    case DownloadStep::no_answer: return fmt(kFetchFailed, p.url, p.detail);
    case DownloadStep::status: return fmt(kStatusFailed, p.status, p.url);
    case DownloadStep::range_refused: return fmt(kRangeRefused, p.url);
    case DownloadStep::too_large: return fmt(kTooLarge, p.url, p.max_size);
    case DownloadStep::write:
    case DownloadStep::body: return fmt(kReadFailed, p.url, p.detail);
    case DownloadStep::incomplete: return fmt(kIncomplete, p.url, p.got, p.expected);
  }
  return {};
}

fs::path partial_path(const fs::path& dest) {
  fs::path name = dest.filename();
  // "a/b/" and "a/b/." name b; "a/b/.." has no name and resolves to a.
  if ((name.empty() || name == ".") && dest.has_parent_path() && dest.parent_path() != dest)
    return partial_path(dest.parent_path());
  if (name.empty() || name == "." || name == "..") return dest / "download.part";
  return dest.parent_path() / (name.string() + ".part");
}

Result<Unplaced> download_to_partial(Client& client, const std::string& url, const fs::path& dest,
                                     const DownloadOptions& options) {
  fs::path partial = options.partial.value_or(partial_path(dest));
  if (dest.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) {
      return fail(options.words({.step = DownloadStep::create_folder,
                                 .url = url,
                                 .partial = partial,
                                 .detail = files::describe_errno(ec.value())}));
    }
  }
  // Made anew before the first attempt: a partial file of an earlier run is
  // never resumed, whatever it is. Resuming happens only between this call's
  // attempts, from what its own file holds.
  Job job{.client = client,
          .url = url,
          .options = options,
          .part = Partial(std::move(partial))};
  BM_TRY(run_attempts(
      options.attempts, options.sleep, [&](int) { return attempt(job); }, [&] { job.part.drop(); }));
  Unplaced out{.got = std::move(job.done),
               .partial = job.part.path,
               .dest = dest,
               .device = job.part.device,
               .inode = job.part.inode,
               .redirected_to = std::move(job.redirected_to)};
  job.part.fd.reset();
  return out;
}

Status download_with_resume(Client& client, const std::string& url, const fs::path& dest, const Sleeper& sleep) {
  return download_with_resume(client, url, dest, kUnknownSizeCap, sleep);
}

Status download_with_resume(Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                            const Sleeper& sleep) {
  BM_TRY(download_hashed(client, url, dest, max_size, std::nullopt, sleep));
  return {};
}

Status download_with_resume(Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                            const DownloadChecks& checks, const Sleeper& sleep) {
  Unplaced got;
  BM_TRY_ASSIGN(got, download_to_partial(client, url, dest, {.max_size = max_size, .checks = &checks, .sleep = sleep}));
  return place_download(got);
}

Result<Downloaded> download_hashed(Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                                   std::optional<hash::Algorithm> digest, const Sleeper& sleep) {
  Unplaced got;
  BM_TRY_ASSIGN(got, download_to_partial(client, url, dest, {.max_size = max_size, .digest = digest, .sleep = sleep}));
  BM_TRY(place_download(got));
  return std::move(got.got);
}

Result<Unplaced> download_unplaced(Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                                   hash::Algorithm digest, hash::DigestQueue& later, const Sleeper& sleep) {
  return download_to_partial(client, url, dest,
                             {.max_size = max_size, .digest = digest, .later = &later, .sleep = sleep});
}

Status place_download(const Unplaced& d) { return rename_into_place(d.partial, d.dest, d.device, d.inode); }

void discard_download(const Unplaced& d) {
  if (names_file(d.partial, d.device, d.inode)) ::unlink(d.partial.c_str());
}

}  // namespace bm::http
