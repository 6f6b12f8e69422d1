#include "minecraft/java_runtime.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "common/io/archive.hpp"
#include "common/io/files.hpp"
#include "common/io/hash.hpp"
#include "common/io/unique_fd.hpp"
#include "common/json/json_strict.hpp"
#include "common/net/download.hpp"
#include "common/net/http.hpp"
#include "common/text/text.hpp"
#include "minecraft/launch_progress.hpp"

namespace bm::minecraft {

namespace {

constexpr int kAttempts = 3;
// Where a runtime is unpacked before it is moved to runtime/jre8.
constexpr const char* kStagingFolder = "jre8-unpacking";
// Downloaded to its partial file "jre8-download.part", unpacked from there and removed.
constexpr const char* kArchiveName = "jre8-download";
// The runtime archive is some tens of megabytes.
constexpr uint64_t kArchiveCap = 512ull << 20;
// The API's list of release assets is a few kilobytes.
constexpr uint64_t kAssetsListCap = 4ull << 20;
constexpr const char* kBinaryPath = "/v3/binary/latest/8/ga/linux/x64/jre/hotspot/normal/eclipse";
constexpr const char* kAssetsPath = "/v3/assets/latest/8/hotspot?architecture=x64&image_type=jre&os=linux&vendor=eclipse";

constexpr const char* kChecksumFailed = "Не удалось получить контрольную сумму Java 8: {}";
constexpr const char* kChecksumUnreadable = "Не удалось получить контрольную сумму Java 8: error decoding response body";
constexpr const char* kChecksumMissing = "Контрольная сумма Java 8 не опубликована";
constexpr const char* kChecksumMismatch = "Контрольная сумма архива Java 8 не совпадает с опубликованной";
constexpr const char* kClientFailed = "HTTP client error: {}";
constexpr const char* kRuntimeDirFailed = "Не удалось создать папку runtime: {}";
constexpr const char* kDownloadFailed = "Не удалось скачать Java 8: {}";
constexpr const char* kDownloadStatus = "Ошибка загрузки Java 8 (HTTP {})";
constexpr const char* kArchiveCreateFailed = "Не удалось создать временный архив Java 8: {}";
constexpr const char* kArchiveReadFailed = "Ошибка чтения архива Java 8: {}";
constexpr const char* kIncomplete = "Неполная загрузка Java 8 ({}/{} байт)";
constexpr const char* kZipOpenFailed = "Ошибка открытия ZIP Java 8: {}";
constexpr const char* kZipUnpackFailed = "Ошибка распаковки ZIP Java 8: {}";
constexpr const char* kExtractFailed = "Ошибка извлечения Java 8: {}";
constexpr const char* kOverrideMissing = "Указанный путь к Java не найден: {}";
constexpr const char* kNoJavaAfterUnpack = "Не найден исполняемый файл Java 8 после распаковки";

http::ClientOptions java_client_options() {
  return {.connect_timeout = std::chrono::seconds(15),
          .total_timeout = std::chrono::seconds(900),
          .tcp_keepalive = std::chrono::seconds(20),
          .low_speed = http::ClientOptions::LowSpeed{}};
}

std::string errno_text() { return files::describe_errno(errno); }

// The runtime download's own words for the steps of the shared routine.
std::string archive_error_text(const http::DownloadProblem& p) {
  using http::DownloadStep;
  switch (p.step) {
    case DownloadStep::create_folder: return fmt(kRuntimeDirFailed, p.detail);
    case DownloadStep::create_partial:
    case DownloadStep::open_body: return fmt(kArchiveCreateFailed, p.detail);
    case DownloadStep::no_answer: return fmt(kDownloadFailed, p.detail);
    case DownloadStep::status:
    case DownloadStep::range_refused: return fmt(kDownloadStatus, p.status);
    case DownloadStep::too_large: return fmt(kArchiveReadFailed, http::body_too_large_text(p.url, p.max_size));
    case DownloadStep::write:
    case DownloadStep::body: return fmt(kArchiveReadFailed, p.detail);
    case DownloadStep::incomplete: return fmt(kIncomplete, p.got, p.expected);
  }
  return {};
}

// The SHA-256 the API publishes for the file it redirected to (or, without a
// redirect, for its one linux/x64 JRE package).
Result<std::string> published_checksum(http::Client& client, std::string_view api_base,
                                       const std::optional<std::string>& link) {
  auto r = client.send({.url = adoptium_assets_url(api_base), .max_body = kAssetsListCap});
  if (!r) return fail(fmt(kChecksumFailed, r.error()));
  if (r->status < 200 || r->status > 299)
    return fail(fmt(kChecksumFailed, http::status_error_text(*r)));
  auto doc = json::parse_lenient(r->body);
  if (!doc || !doc->is_array()) return fail(kChecksumUnreadable);
  auto text_at = [](const json::Json& obj, std::initializer_list<const char*> keys) -> std::string {
    const json::Json* v = &obj;
    for (const char* k : keys) {
      if (!v->is_object() || !v->contains(k)) return {};
      v = &(*v)[k];
    }
    return v->is_string() ? v->get<std::string>() : std::string();
  };
  for (const auto& asset : *doc) {
    if (text_at(asset, {"binary", "os"}) != "linux" || text_at(asset, {"binary", "architecture"}) != "x64" ||
        text_at(asset, {"binary", "image_type"}) != "jre")
      continue;
    if (link && text_at(asset, {"binary", "package", "link"}) != *link) continue;
    std::string sum = text_at(asset, {"binary", "package", "checksum"});
    if (sum.size() == 64) return sum;
  }
  return fail(kChecksumMissing);
}

// The archive, checked against its published checksum, at its partial file.
Result<http::Unplaced> download_runtime(const JavaRequest& req, const fs::path& runtime, const Sleeper& sleep) {
  auto client = http::Client::create(java_client_options());
  if (!client) return fail(fmt(kClientFailed, client.error()));
  {
    std::error_code ec;
    fs::create_directories(runtime, ec);
    if (ec) return fail(fmt(kRuntimeDirFailed, files::describe_errno(ec.value())));
  }
  // The API answers with a redirect to the release file; its target names the
  // file whose checksum the API publishes. A cut transfer is fetched whole again.
  http::Unplaced got;
  BM_TRY_ASSIGN(got, http::download_to_partial(*client, adoptium_binary_url(req.adoptium_api_base),
                                               runtime / kArchiveName,
                                               {.max_size = kArchiveCap,
                                                .attempts = kAttempts,
                                                .resume = false,
                                                .digest = hash::Algorithm::sha256,
                                                .redirect_by_hand = true,
                                                .words = archive_error_text,
                                                .sleep = sleep}));

  // Downloaded code is run only when it is what the publisher says it is.
  auto expected = published_checksum(*client, req.adoptium_api_base, got.redirected_to);
  if (!expected) {
    http::discard_download(got);
    return fail(expected.error());
  }
  if (!got.got.digest || !hash::same_digest_ignoring_case(*got.got.digest, *expected)) {
    http::discard_download(got);
    return fail(kChecksumMismatch);
  }
  return got;
}

}  // namespace

std::string adoptium_binary_url(std::string_view api_base) {
  return std::string(trim_trailing(api_base, '/')) + kBinaryPath;
}

std::string adoptium_assets_url(std::string_view api_base) {
  return std::string(trim_trailing(api_base, '/')) + kAssetsPath;
}

std::optional<fs::path> find_java(const fs::path& root) {
  std::vector<fs::path> stack{root};
  std::set<std::pair<dev_t, ino_t>> seen;
  auto first_visit = [&](const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    return seen.insert({st.st_dev, st.st_ino}).second;
  };
  first_visit(root);
  while (!stack.empty()) {
    fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      const fs::path p = it->path();
      std::error_code kind_ec;
      if (fs::is_directory(p, kind_ec)) {
        if (first_visit(p)) stack.push_back(p);  // a link back up is walked once
        continue;
      }
      std::string name = p.filename().string();
      if (is_valid_utf8(name) && name == "java" && dir.filename() == "bin") return p;
    }
  }
  return std::nullopt;
}

Status unpack_java_runtime(const fs::path& archive_file, const fs::path& root) {
  if (!UniqueFd(::open(archive_file.c_str(), O_RDONLY | O_CLOEXEC))) return fail(fmt(kZipOpenFailed, errno_text()));
  auto r = archive::extract_all(archive_file, root);
  if (!r) {
    if (r.error().step == archive::ExtractStep::open)
      return fail(fmt(kZipUnpackFailed, r.error().text));
    return fail(fmt(kExtractFailed, r.error().text));
  }
  return {};
}

Result<fs::path> choose_java(const JavaRequest& req, const GameSink& sink, const Sleeper& sleep) {
  emit_launch_progress(sink, phase::kCheckJava);

  if (req.java_override) {
    std::string trimmed(trim_unicode_space(*req.java_override));
    if (!trimmed.empty()) {
      std::error_code ec;
      if (fs::exists(trimmed, ec)) return fs::path(trimmed);
      return fail(fmt(kOverrideMissing, trimmed));
    }
  }

  const fs::path runtime = req.game_dir / "runtime";
  const fs::path root = runtime / "jre8";
  if (auto found = find_java(root)) return *found;

  emit_launch_progress(sink, phase::kDownloadJava);
  http::Unplaced archive;
  BM_TRY_ASSIGN(archive, download_runtime(req, runtime, sleep));

  emit_unpacking_progress(sink);
  // Unpacked beside the runtime and moved into place only whole, so a failed
  // or interrupted unpacking never leaves a runtime a later launch would run.
  const fs::path staging = runtime / kStagingFolder;
  {
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (ec) return fail(fmt(kRuntimeDirFailed, files::describe_errno(ec.value())));
  }
  auto unpacked = unpack_java_runtime(archive.partial, staging);
  http::discard_download(archive);
  auto drop_staging = [&] {
    std::error_code ec;
    fs::remove_all(staging, ec);
  };
  if (!unpacked) {
    drop_staging();
    return fail(unpacked.error());
  }
  if (!find_java(staging)) {
    drop_staging();
    return fail(kNoJavaAfterUnpack);
  }
  {
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::rename(staging, root, ec);
    if (ec) {
      drop_staging();
      return fail(fmt(kRuntimeDirFailed, files::describe_errno(ec.value())));
    }
  }
  if (auto found = find_java(root)) return *found;
  return fail(kNoJavaAfterUnpack);
}

}  // namespace bm::minecraft
