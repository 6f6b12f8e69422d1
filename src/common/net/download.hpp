#pragma once
// The one routine every download goes through: a body fetched into a partial
// file next to its destination, with retries and Range resume, hashed while it
// arrives, and moved into place only whole.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/io/digest_queue.hpp"
#include "common/io/hash.hpp"
#include "common/net/http.hpp"
#include "common/result.hpp"
#include "common/thread/sleep.hpp"

namespace bm::http {

namespace fs = std::filesystem;

// What a file whose size no manifest gives may take on disk.
inline constexpr uint64_t kUnknownSizeCap = 1ull << 30;

// Fetches `url` into `dest` through "<name>.part": four attempts, resuming with
// "Range: bytes=N-" after a cut, starting again after a 416 or a 206 that does
// not continue where the partial file ends, waiting 1, 2, 3 s after retryable
// failures (no answer, 408, 429, 5xx, cut or short body). The destination is
// replaced only by renaming a complete partial file. Checks no digest.
// Whatever sits at the partial path when the call starts is removed first (a
// link itself, never its target; a folder there fails the call with
// "Ошибка записи {part}: {why}"), and the attempts resume only the file
// this call created, from the length it has.
// The file never grows past `max_size` (the size its manifest gives, else
// kUnknownSizeCap): past it, or when the answer declares more, the partial file
// is removed and the call fails with "Ошибка загрузки {url}: размер больше {N} байт".
Status download_with_resume(Client& client, const std::string& url, const fs::path& dest,
                            const Sleeper& sleep = real_sleep);
Status download_with_resume(Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                            const Sleeper& sleep = real_sleep);

// What a caller may add to one download: the body must begin with
// `required_prefix` (else the partial file is removed and the call fails at
// once with `prefix_error`), and `on_status` sees the status of every answer.
struct DownloadChecks {
  std::string_view required_prefix{};
  std::string prefix_error{};
  std::function<void(long status)> on_status{};
};
Status download_with_resume(Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                            const DownloadChecks& checks, const Sleeper& sleep = real_sleep);

// What a completed download left at its destination.
struct Downloaded {
  uint64_t size = 0;
  // The whole file's digest in lower-case hex when one was asked for; none when
  // the part an earlier attempt left could not be read back to start it.
  std::optional<std::string> digest{};
  // Instead of `digest`, when it is computed behind the caller: its ticket.
  std::optional<hash::DigestQueue::Ticket> ticket{};
};

// download_with_resume that also hands back the file's size and, with
// `digest`, its digest, computed from the bytes as they are written (a resumed
// partial file is read through it from its start first).
Result<Downloaded> download_hashed(Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                                   std::optional<hash::Algorithm> digest, const Sleeper& sleep = real_sleep);

// A complete download still at its partial file, for the caller to judge
// before it goes into place.
struct Unplaced {
  Downloaded got{};
  fs::path partial{};
  fs::path dest{};
  dev_t device = 0;  // the partial file the download wrote
  ino_t inode = 0;
  // With DownloadOptions::redirect_by_hand: where the first answer sent it.
  std::optional<std::string> redirected_to{};
};

// download_hashed with the digest computed on `later` behind the caller,
// stopping short of the rename, so a file the caller refuses is never at
// `dest`: the answer holds the digest's ticket (the ticket of an attempt that
// failed is forgotten).
Result<Unplaced> download_unplaced(Client& client, const std::string& url, const fs::path& dest, uint64_t max_size,
                                   hash::Algorithm digest, hash::DigestQueue& later,
                                   const Sleeper& sleep = real_sleep);
// Renames the partial file into place while it is still the one the download
// wrote, else "Ошибка сохранения {dest}: {why}".
Status place_download(const Unplaced& d);
// Removes the partial file while it is still the download's own.
void discard_download(const Unplaced& d);

// The step an attempt failed at, for a caller that words the errors itself.
enum class DownloadStep {
  create_folder,   // the destination's folder could not be made
  create_partial,  // the partial file could not be made
  no_answer,       // the request got no answer
  status,          // an answer that is not a 2xx, or a 206 from elsewhere
  range_refused,   // a 416 to a resumed request
  too_large,       // the body was declared or grew past max_size
  open_body,       // the partial file could not take the body
  write,           // the body could not be written
  body,            // the body broke off
  incomplete,      // fewer bytes than the answer declared
};
struct DownloadProblem {
  DownloadStep step;
  std::string_view url;  // the address that answered (a redirect's target once followed)
  const fs::path& partial;
  long status = 0;
  std::string detail{};  // the system's or the client's words
  int error_number = 0;  // create_partial: the system's errno
  uint64_t got = 0, expected = 0, max_size = 0;
};
// The words the launch's downloads use ("Ошибка загрузки {url}: {why}", ...).
std::string download_error_text(const DownloadProblem& problem);

// The whole routine, for callers with their own rules and words.
struct DownloadOptions {
  uint64_t max_size = kUnknownSizeCap;
  int attempts = 4;
  // Between attempts, Range continues what the partial file holds; without it
  // each attempt starts again from zero.
  bool resume = true;
  std::optional<hash::Algorithm> digest{};
  hash::DigestQueue* later = nullptr;  // with `digest`: computed behind the caller
  const DownloadChecks* checks = nullptr;
  // The first request does not follow a redirect: its target is asked for by
  // a second request and handed back in Unplaced::redirected_to.
  bool redirect_by_hand = false;
  std::function<std::string(const DownloadProblem&)> words = download_error_text;
  Sleeper sleep = real_sleep;
  // Instead of partial_path(dest), and the mode it is made with (less the umask).
  std::optional<fs::path> partial{};
  mode_t partial_mode = 0644;
  // Runs on the partial file as soon as it is made; its error ends the call.
  std::function<Status(const fs::path& partial, int fd)> on_partial{};
  // Told of each piece of the body the file took, with the size the answer declared.
  std::function<void(size_t bytes, std::optional<uint64_t> total)> on_written{};
  // Set from another thread, ends the transfer (Request::cancelled).
  const std::atomic<bool>* cancelled = nullptr;
};
// Fetches as download_with_resume does and stops short of the rename.
Result<Unplaced> download_to_partial(Client& client, const std::string& url, const fs::path& dest,
                                     const DownloadOptions& options);

// The partial file used for `dest` ("download.part" when dest has no name).
fs::path partial_path(const fs::path& dest);

}  // namespace bm::http
