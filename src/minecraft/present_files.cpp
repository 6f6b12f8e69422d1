#include "minecraft/present_files.hpp"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <numeric>

#include "common/thread/parallel.hpp"
#include "minecraft/download.hpp"

namespace bm::minecraft {

namespace {

int64_t nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// The clock the kernel stamps file changes with, at its own granularity.
int64_t coarse_now_ns() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return nanoseconds(t);
}

// How finely the file system stamps changes, judged from a stamp: one in whole
// seconds may come from a file system that counts in seconds or in two, one in
// whole hundredths from one that counts in hundredths, and so on. A stamp that
// ends in zeros by chance only costs its file a second read.
int64_t stamp_granularity_ns(int64_t stamp_ns) {
  constexpr int64_t kSecond = 1'000'000'000;
  const int64_t fraction = ((stamp_ns % kSecond) + kSecond) % kSecond;
  if (fraction == 0) return 2 * kSecond;
  int64_t step = 1;
  while (fraction % (step * 10) == 0) step *= 10;
  return step;
}

// A file is settled when a change after `tick` cannot leave its stamp as it
// is: its last change lies at least one step of its stamps before the tick.
bool settled_before(const FileStamp& stamp, int64_t tick) {
  return stamp.changed_ns + stamp_granularity_ns(stamp.changed_ns) <= tick;
}

// The indices, largest file first: a long file taken last would keep one
// thread busy while the others have nothing left to do.
std::vector<size_t> largest_first(const std::vector<std::optional<FileStamp>>& stamps) {
  std::vector<size_t> order(stamps.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // A file without a stamp counts as size 0 and goes last: sizes 5, none, 9 give the order 2, 0,
  // 1.
  auto size = [&](size_t i) { return stamps[i] ? stamps[i]->size : 0; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return size(a) > size(b); });
  return order;
}

std::vector<std::optional<FileStamp>> stamps_of(const std::vector<PresentFile>& files) {
  std::vector<std::optional<FileStamp>> out(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].path) out[i] = file_stamp(*files[i].path);
  return out;
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size), nanoseconds(st.st_mtim),
                   nanoseconds(st.st_ctim)};
}

std::vector<bool> present_files_match(const std::vector<PresentFile>& files) {
  const std::vector<size_t> order = largest_first(stamps_of(files));
  std::vector<char> matches(files.size(), 0);  // one byte each: threads write apart
  parallel_for(files.size(), [&](size_t k) {
    // k is a place in the size order and order[k] the caller's index, so results land in the
    // caller's order whichever thread finishes first.
    const PresentFile& f = files[order[k]];
    matches[order[k]] = f.path && present_file_matches(*f.path, f.sha256);
  });
  return {matches.begin(), matches.end()};
}

EarlyPresentCheck::EarlyPresentCheck(std::vector<OwnedPresentFile> files)
    : files_(std::move(files)), answers_(files_.size()) {
  auto run = [this] {
    std::vector<PresentFile> view(files_.size());
    for (size_t i = 0; i < files_.size(); ++i)
      if (files_[i].path) view[i] = {&*files_[i].path, files_[i].sha256};
    // Each stamp is taken before its file is read, and the clock before the
    // stamps: whatever happens to a settled file afterwards shows in a later
    // stamp.
    const int64_t tick = coarse_now_ns();
    auto stamps = stamps_of(view);
    for (size_t i = 0; i < view.size(); ++i) {
      answers_[i].stamp = stamps[i];
      answers_[i].settled = stamps[i] && settled_before(*stamps[i], tick);
    }
    const std::vector<size_t> order = largest_first(stamps);
    parallel_for(view.size(), [&](size_t k) {
      if (worker_.stop_requested()) return;
      Answer& a = answers_[order[k]];
      const PresentFile& f = view[order[k]];
      a.matches = a.stamp && present_file_matches(*f.path, f.sha256);
    });
  };
  started_ = worker_.start(run);  // without a thread the step checks its files itself
}

void EarlyPresentCheck::wait() { worker_.join(); }

std::vector<bool> EarlyPresentCheck::answers_for(const std::vector<PresentFile>& files) {
  wait();
  bool same = started_ && files.size() == files_.size();
  // Lists are compared place by place, so the same files in another order are checked afresh.
  for (size_t i = 0; same && i < files.size(); ++i)
    same = files[i].path ? files_[i].path && *files[i].path == *files_[i].path && files[i].sha256 == files_[i].sha256
                         : !files_[i].path;
  if (!same) return present_files_match(files);

  std::vector<bool> out(files.size(), false);
  std::vector<PresentFile> again;
  std::vector<size_t> again_at;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].path) continue;
    const Answer& early = answers_[i];
    // A file that was missing and still is compares as two empty stamps and keeps its early "no
    // match". An unsettled stamp is not enough even when equal, so that file is read again.
    if ((!early.stamp || early.settled) && file_stamp(*files[i].path) == early.stamp) {
      out[i] = early.matches;
    } else {
      again.push_back(files[i]);
      again_at.push_back(i);
    }
  }
  if (!again.empty()) {
    const std::vector<bool> checked = present_files_match(again);
    for (size_t k = 0; k < again.size(); ++k) out[again_at[k]] = checked[k];
  }
  return out;
}

}  // namespace bm::minecraft
