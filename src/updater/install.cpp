#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "common/io/files.hpp"
#include "common/io/unique_fd.hpp"
#include "common/net/download.hpp"
#include "common/net/http.hpp"
#include "common/text/text.hpp"
#include "updater/minisign.hpp"
#include "updater/probe.hpp"

namespace bm::updater {

namespace fs = std::filesystem;

namespace {

// Far above the launcher's size; a bigger package is not ours.
constexpr uint64_t kMaxPackageBytes = 512ull << 20;

std::atomic<bool> g_installing{false};

// An open descriptor that holds an exclusive lock on its file while the
// install runs: the start-up sweep of another launcher leaves that file alone.
using FileLock = UniqueFd;

// Locks `path` when it still names the file `expected` describes.
Status lock_file(const fs::path& path, const struct stat& expected, FileLock& out) {
  out.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!out) return fail("cannot lock " + files::path_text(path) + ": " + files::describe_errno(errno));
  struct stat st {};
  if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(out.get(), &st) != 0 || st.st_dev != expected.st_dev ||
      st.st_ino != expected.st_ino)
    return fail("cannot lock " + files::path_text(path) + ": another launcher is using it");
  return {};
}

// Joined with append: `"." + std::string` trips GCC 12's false -Wrestrict at -O3.
std::string package_prefix(const fs::path& executable) {
  return std::string(".").append(executable.filename().string()).append(".update-");
}

// The package is the download's partial file: private, beside the
// executable so the rename stays on one file system, locked from its making
// to the end, and removed unless it was renamed into place.
struct Package {
  http::Unplaced file;
  FileLock lock;  // also the descriptor the package is checked and made executable through
  bool placed = false;
  ~Package() {
    if (!placed && !file.partial.empty()) http::discard_download(file);
  }
};

// A name the start-up sweep knows: ".<name>.update-<pid>-<n>".
fs::path package_path(const fs::path& executable) {
  std::random_device rd;
  return executable.parent_path() / (package_prefix(executable) + fmt("{}-{}", static_cast<long>(::getpid()), rd()));
}

// The download's words for the steps of the shared routine.
std::string package_error_text(const http::DownloadProblem& p) {
  using http::DownloadStep;
  const std::string dir = files::path_text(p.partial.parent_path());
  switch (p.step) {
    case DownloadStep::create_folder: return "cannot create a file in " + dir + ": " + p.detail;
    case DownloadStep::create_partial: {
      const int e = p.error_number;
      if (e == EACCES || e == EROFS || e == EPERM)
        return "the launcher's folder " + dir + " cannot be written (" + p.detail +
               "); an install that is not the user's own is updated the way it was installed";
      return "cannot create a file in " + dir + ": " + p.detail;
    }
    case DownloadStep::no_answer:
    case DownloadStep::body: return p.detail;
    case DownloadStep::status:
    case DownloadStep::range_refused: {
      std::string status = std::to_string(p.status);
      if (auto reason = http::reason_phrase(p.status); !reason.empty()) status.append(" ").append(reason);
      return fmt(kDownloadStatusError, status);
    }
    case DownloadStep::too_large: return "the update package is larger than " + std::to_string(p.max_size) + " bytes";
    case DownloadStep::open_body:
    case DownloadStep::write: return "cannot write the update package: " + p.detail;
    case DownloadStep::incomplete: return fmt("the update package is incomplete ({}/{} bytes)", p.got, p.expected);
  }
  return {};
}

// The old executable under a second name, kept until the new one has started.
struct Backup {
  fs::path path;
  FileLock lock;
  bool keep = false;
  ~Backup() {
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

Status keep_old(const fs::path& executable, const fs::path& temp, Backup& out) {
  struct stat st {};
  if (::stat(executable.c_str(), &st) != 0)
    return fail("cannot keep the old version: " + files::describe_errno(errno));
  fs::path backup = temp.string() + "-previous";
  if (::link(executable.c_str(), backup.c_str()) != 0)
    return fail("cannot keep the old version beside the new one: " + files::describe_errno(errno));
  out.path = backup;
  return lock_file(backup, st, out.lock);
}

// Streams the package into its file, one progress report per piece.
Status download(const Updater& updater, const std::string& url, const fs::path& executable, Package& out,
                const ProgressSink& on_piece, const std::atomic<bool>* cancelled) {
  auto client = http::Client::create(download_options(updater));
  if (!client) return fail("HTTP client error: " + client.error());
  uint64_t counter = 0;
  auto lock = [&](const fs::path& path, int fd) -> Status {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
      return fail("cannot lock " + files::path_text(path) + ": " + files::describe_errno(errno));
    return lock_file(path, st, out.lock);
  };
  auto piece = [&](size_t bytes, std::optional<uint64_t> total) {
    if (on_piece) on_piece(count_piece(counter, bytes, total));
  };
  BM_TRY_ASSIGN(out.file, http::download_to_partial(*client, url, executable,
                                                    {.max_size = kMaxPackageBytes,
                                                     .attempts = 1,
                                                     .resume = false,
                                                     .words = package_error_text,
                                                     .partial = package_path(executable),
                                                     .partial_mode = 0600,
                                                     .on_partial = lock,
                                                     .on_written = piece,
                                                     .cancelled = cancelled}));
  return {};
}

// The digest of what the file now holds: the bytes that will be installed.
Result<Blake2b512> digest_of(int fd) {
  Blake2bState s;
  blake2b_init(s);
  std::string buf(1 << 16, '\0');
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read the update package: " + files::describe_errno(errno));
    if (n == 0) return blake2b_final(s);
    blake2b_update(s, std::string_view(buf.data(), static_cast<size_t>(n)));
    offset += n;
  }
}

Status sync_folder(const fs::path& dir) {
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(files::describe_errno(errno));
  if (::fsync(fd.get()) != 0) return fail(files::describe_errno(errno));
  return {};
}

}  // namespace

InstallSlot::InstallSlot() {
  bool expected = false;
  held = g_installing.compare_exchange_strong(expected, true);
}

InstallSlot::~InstallSlot() {
  if (held) g_installing.store(false);
}

std::string release_comment(const Version& v) { return "brindlemoor-launcher " + version_text(v); }

Status check_release_comment(const Signature& sig, const Version& offered) {
  const std::string expected = release_comment(offered);
  if (sig.trusted_comment == expected) return {};
  return fail("the package signature names \"" + short_start(sig.trusted_comment) + "\", not the offered version (\"" +
              expected + "\"); an older build is not installed under a newer number");
}

http::ClientOptions download_options(const Updater& updater) {
  // A package server that stalls mid-body is given up after half a minute.
  return {.connect_timeout = updater.connect_timeout, .low_speed = http::ClientOptions::LowSpeed{}};
}

bool InstallGate::close() {
  std::lock_guard l(mutex_);
  if (swapping_) return false;
  cancelled_.store(true);
  return true;
}

bool InstallGate::begin_swap() {
  std::lock_guard l(mutex_);
  if (cancelled_.load()) return false;
  swapping_ = true;
  return true;
}

Status download_and_install(const Updater& updater, const Release& release, const fs::path& executable,
                            const ProgressSink& on_piece, const RestartHook& restart, InstallGate* gate) {
  const std::atomic<bool>* cancelled = gate ? &gate->cancelled() : nullptr;
  auto was_cancelled = [&] { return gate && gate->closed(); };
  Signature signature;
  BM_TRY_ASSIGN(signature, decode_signature(release.signature));
  // Checked before the download; the signature check after it proves the comment.
  BM_TRY(check_release_comment(signature, release.version));

  // The download closes its writing descriptor at its end: a file still open
  // for writing cannot be started.
  Package temp;
  if (auto got = download(updater, release.url, executable, temp, on_piece, cancelled); !got)
    return fail(was_cancelled() ? std::string(kInstallCancelled) : got.error());
  if (::fsync(temp.lock.get()) != 0) return fail("cannot write the update package: " + files::describe_errno(errno));

  Blake2b512 digest;
  BM_TRY_ASSIGN(digest, digest_of(temp.lock.get()));
  BM_TRY(verify_prehashed(updater.key, signature, digest));

  if (::fchmod(temp.lock.get(), 0755) != 0)
    return fail("cannot make the update package executable: " + files::describe_errno(errno));

  // The new file proves that it runs here and is what it was offered as
  // before anything of the installed launcher changes.
  auto reported = probe_version(temp.file.partial, updater.probe_timeout, cancelled);
  if (was_cancelled()) return fail(std::string(kInstallCancelled));
  if (!reported) return fail(reported.error());
  if (*reported != version_text(release.version))
    return fail("the new version reports itself as \"" + short_start(*reported) + "\", not as the offered " +
                version_text(release.version));

  Backup old;
  BM_TRY(keep_old(executable, temp.file.partial, old));
  if (gate && !gate->begin_swap()) return fail(std::string(kInstallCancelled));
  if (::rename(temp.file.partial.c_str(), executable.c_str()) != 0)
    return fail("cannot put the update in place of " + files::path_text(executable) + ": " +
                files::describe_errno(errno));
  temp.placed = true;
  // The rename is durable once the folder is synced; a failure here changes nothing we could undo.
  (void)sync_folder(executable.parent_path());

  if (auto started = restart(executable); !started) {
    if (::rename(old.path.c_str(), executable.c_str()) != 0) {
      old.keep = true;
      return fail("the new version could not be started (" + started.error() + "), and the old one could not be put back: " +
                  files::describe_errno(errno) + "; it is kept as " + files::path_text(old.path));
    }
    old.path.clear();
    (void)sync_folder(executable.parent_path());
    return fail("the new version could not be started: " + started.error() + "; the launcher was left as it was");
  }
  return {};
}

size_t remove_stale_packages(const fs::path& executable) {
  const std::string prefix = package_prefix(executable);
  std::error_code ec;
  fs::directory_iterator it(executable.parent_path(), ec), end;
  size_t removed = 0;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (!p.filename().string().starts_with(prefix)) continue;
    const UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) continue;
    struct stat st {};
    // Only a regular file nobody holds: a running install keeps its lock.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(p.c_str()) == 0)
      ++removed;
  }
  return removed;
}

}  // namespace bm::updater
