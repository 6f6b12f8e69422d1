#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/files.hpp"
#include "common/http.hpp"
#include "common/text.hpp"
#include "updater/minisign.hpp"

namespace bm::updater {

namespace fs = std::filesystem;

namespace {

// Far above the launcher's size; a bigger package is not ours.
constexpr uint64_t kMaxPackageBytes = 512ull << 20;

std::atomic<bool> g_installing{false};

// The private file the package is written to: beside the executable, so the
// rename stays on one file system; removed unless it was renamed into place.
struct TempFile {
  fs::path path;
  int fd = -1;
  bool placed = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!placed && !path.empty()) ::unlink(path.c_str());
  }
};

Status open_temp_beside(const fs::path& executable, TempFile& out) {
  fs::path dir = executable.parent_path();
  // Strings here are joined with append: `"." + std::string` trips GCC 12's
  // false -Wrestrict at -O3.
  std::string pattern =
      files::path_text(dir / std::string(".").append(executable.filename().string()).append(".update-XXXXXX"));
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
  return {};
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
Status download(const Updater& updater, const std::string& url, int fd, const ProgressSink& on_piece) {
  // A package server that stalls mid-body is given up after half a minute, not at the total limit.
  auto client = http::Client::create({.connect_timeout = updater.connect_timeout,
                                      .total_timeout = updater.download_timeout,
                                      .low_speed = http::ClientOptions::LowSpeed{}});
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
  auto r = client->send({.url = url}, sink);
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

Status download_and_install(const Updater& updater, const Release& release, const fs::path& executable,
                            const ProgressSink& on_piece, const RestartHook& restart) {
  Signature signature;
  BM_TRY_ASSIGN(signature, decode_signature(release.signature));

  TempFile temp;
  BM_TRY(open_temp_beside(executable, temp));
  BM_TRY(download(updater, release.url, temp.fd, on_piece));
  if (::fsync(temp.fd) != 0) return fail("cannot write the update package: " + files::describe_errno(errno));

  Blake2b512 digest;
  BM_TRY_ASSIGN(digest, digest_of(temp.fd));
  BM_TRY(verify_prehashed(updater.key, signature, digest));

  if (::fchmod(temp.fd, 0755) != 0)
    return fail("cannot make the update package executable: " + files::describe_errno(errno));
  // Closed before the rename: a file still open for writing cannot be started.
  ::close(temp.fd);
  temp.fd = -1;
  if (::rename(temp.path.c_str(), executable.c_str()) != 0)
    return fail("cannot put the update in place of " + files::path_text(executable) + ": " +
                files::describe_errno(errno));
  temp.placed = true;
  // The rename is durable once the folder is synced; a failure here changes nothing we could undo.
  (void)sync_folder(executable.parent_path());

  if (auto started = restart(executable); !started)
    return fail("the update was installed, but the new version could not be started: " + started.error());
  return {};
}

}  // namespace bm::updater
