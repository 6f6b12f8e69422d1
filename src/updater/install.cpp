#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/files.hpp"
#include "common/http.hpp"
#include "common/text.hpp"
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
struct FileLock {
  int fd = -1;
  ~FileLock() {
    if (fd >= 0) ::close(fd);
  }
};

// Locks `path` when it still names the file `fd` has open.
Status lock_file(const fs::path& path, const struct stat& expected, FileLock& out) {
  out.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (out.fd < 0) return fail("cannot lock " + files::path_text(path) + ": " + files::describe_errno(errno));
  struct stat st {};
  if (::flock(out.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(out.fd, &st) != 0 || st.st_dev != expected.st_dev ||
      st.st_ino != expected.st_ino)
    return fail("cannot lock " + files::path_text(path) + ": another launcher is using it");
  return {};
}

// Joined with append: `"." + std::string` trips GCC 12's false -Wrestrict at -O3.
std::string package_prefix(const fs::path& executable) {
  return std::string(".").append(executable.filename().string()).append(".update-");
}

// The private file the package is written to: beside the executable, so the
// rename stays on one file system; removed unless it was renamed into place.
struct TempFile {
  fs::path path;
  int fd = -1;
  FileLock lock;
  bool placed = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!placed && !path.empty()) ::unlink(path.c_str());
  }
};

Status open_temp_beside(const fs::path& executable, TempFile& out) {
  fs::path dir = executable.parent_path();
  std::string pattern = files::path_text(dir / (package_prefix(executable) + "XXXXXX"));
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) {
    int e = errno;
    if (e == EACCES || e == EROFS || e == EPERM)
      return fail("the launcher's folder " + files::path_text(dir) + " cannot be written (" + files::describe_errno(e) +
                  "); an install that is not the user's own is updated the way it was installed");
    return fail("cannot create a file in " + files::path_text(dir) + ": " + files::describe_errno(e));
  }
  out.path = pattern;
  out.fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("cannot create a file in " + files::path_text(dir) + ": " + files::describe_errno(errno));
  return lock_file(out.path, st, out.lock);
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

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Streams the package into the file, one progress report per piece.
Status download(const Updater& updater, const std::string& url, int fd, const ProgressSink& on_piece,
                const std::atomic<bool>* cancelled) {
  auto client = http::Client::create(download_options(updater));
  if (!client) return fail("HTTP client error: " + client.error());
  uint64_t counter = 0, written = 0;
  std::optional<uint64_t> total;
  std::optional<std::string> failure;
  http::BodySink sink;
  sink.on_head = [&](const http::Response& head) {
    if (head.status < 200 || head.status >= 300) return false;
    total = head.content_length;
    if (total && *total > kMaxPackageBytes) {
      failure = "the update package is larger than " + std::to_string(kMaxPackageBytes) + " bytes";
      return false;
    }
    return true;
  };
  sink.on_data = [&](std::string_view chunk) {
    if (written + chunk.size() > kMaxPackageBytes) {
      failure = "the update package is larger than " + std::to_string(kMaxPackageBytes) + " bytes";
      return false;
    }
    if (!write_all(fd, chunk)) {
      failure = "cannot write the update package: " + files::describe_errno(errno);
      return false;
    }
    written += chunk.size();
    if (on_piece) on_piece(count_piece(counter, chunk.size(), total));
    return true;
  };
  auto r = client->send({.url = url, .cancelled = cancelled}, sink);
  if (failure) return fail(*failure);
  if (!r) return fail(r.error());
  if (r->status < 200 || r->status >= 300) {
    std::string status = std::to_string(r->status);
    if (auto reason = http::reason_phrase(r->status); !reason.empty()) status.append(" ").append(reason);
    return fail(fmt(kDownloadStatusError, status));
  }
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
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(files::describe_errno(errno));
  int rc = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (rc != 0) return fail(files::describe_errno(e));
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

  TempFile temp;
  BM_TRY(open_temp_beside(executable, temp));
  if (auto got = download(updater, release.url, temp.fd, on_piece, cancelled); !got)
    return fail(was_cancelled() ? std::string(kInstallCancelled) : got.error());
  if (::fsync(temp.fd) != 0) return fail("cannot write the update package: " + files::describe_errno(errno));

  Blake2b512 digest;
  BM_TRY_ASSIGN(digest, digest_of(temp.fd));
  BM_TRY(verify_prehashed(updater.key, signature, digest));

  if (::fchmod(temp.fd, 0755) != 0)
    return fail("cannot make the update package executable: " + files::describe_errno(errno));
  // Closed before it is started: a file still open for writing cannot run.
  ::close(temp.fd);
  temp.fd = -1;

  // The new file proves that it runs here and is what it was offered as
  // before anything of the installed launcher changes.
  auto reported = probe_version(temp.path, updater.probe_timeout, cancelled);
  if (was_cancelled()) return fail(std::string(kInstallCancelled));
  if (!reported) return fail(reported.error());
  if (*reported != version_text(release.version))
    return fail("the new version reports itself as \"" + short_start(*reported) + "\", not as the offered " +
                version_text(release.version));

  Backup old;
  BM_TRY(keep_old(executable, temp.path, old));
  if (gate && !gate->begin_swap()) return fail(std::string(kInstallCancelled));
  if (::rename(temp.path.c_str(), executable.c_str()) != 0)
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
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // Only a regular file nobody holds: a running install keeps its lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(p.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace bm::updater
