#pragma once
// The check of files already in the game folder against their SHA-256,
// many files at once across the cores, either right away or on threads of
// its own while the caller does other work.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/thread/worker.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

struct PresentFile {
  const fs::path* path = nullptr;  // none: never matches
  std::string_view sha256;         // the expected digest text
};

// For each file, what present_file_matches would answer, in the same order.
std::vector<bool> present_files_match(const std::vector<PresentFile>& files);

// What stat says of a file. Equal stamps mean that its bytes were not
// replaced (a new inode) or written in between (new times), provided its last
// change lies at least one step of the file system's stamps (whole seconds on
// some) before the first stamp: a write within that same step could leave the
// times as they were.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// None when the file cannot be looked at (missing, for one).
std::optional<FileStamp> file_stamp(const fs::path& path);

struct OwnedPresentFile {
  std::optional<fs::path> path;  // none: never matches
  std::string sha256;
};

// A check started ahead of the step that needs it. The step asks for its
// answers with answers_for(); a file whose stamp is not the one it had when
// it was read is read again then, so the answers are those of a check made at
// that moment. Destroying an unfinished check stops it and waits for its
// threads.
class EarlyPresentCheck {
 public:
  EarlyPresentCheck() = default;
  explicit EarlyPresentCheck(std::vector<OwnedPresentFile> files);
  EarlyPresentCheck(const EarlyPresentCheck&) = delete;
  EarlyPresentCheck& operator=(const EarlyPresentCheck&) = delete;

  // What present_files_match(files) would answer now. Files other than the
  // ones this check was started with are simply checked now.
  std::vector<bool> answers_for(const std::vector<PresentFile>& files);

  // Returns once every file was read.
  void wait();

 private:
  struct Answer {
    std::optional<FileStamp> stamp;
    bool settled = false;  // last changed a whole stamp step before it was read
    bool matches = false;
  };

  std::vector<OwnedPresentFile> files_;
  std::vector<Answer> answers_;
  bool started_ = false;
  Worker worker_;  // last: stopped and joined before the answers go
};

}  // namespace bm::minecraft
