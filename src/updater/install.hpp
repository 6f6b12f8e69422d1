#pragma once
// Downloading the offered release and putting it in place of the running
// executable: a private temporary file beside it, the signature and its
// version checked on the bytes that file holds, the new file started once with
// `--version`, then an atomic rename with the old executable kept until the
// new one has started.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>

#include "common/net/http.hpp"
#include "common/result.hpp"
#include "updater/feed.hpp"
#include "updater/minisign.hpp"
#include "updater/progress.hpp"
#include "updater/updater.hpp"

namespace bm::updater {

// Starts the executable that was just put in place.
using RestartHook = std::function<Status(const std::filesystem::path& executable)>;

// The download request was answered with a status outside 200..299.
inline constexpr std::string_view kDownloadStatusError = "Download request failed with status: {}";
inline constexpr std::string_view kInstallCancelled = "the install was cancelled: the launcher is closing";

// Lets the application's end stop an install. Until the swap begins, closing
// cancels it (its download ends, its file is removed); a swap already under
// way runs to its end, so the launcher is never left half replaced.
class InstallGate {
 public:
  // True when no swap had begun.
  bool close();
  bool closed() const { return cancelled_.load(); }
  // False when the gate was closed first.
  bool begin_swap();
  const std::atomic<bool>& cancelled() const { return cancelled_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> cancelled_{false};
  bool swapping_ = false;
};

// What the trusted comment of a release's signature must be (as the release
// steps sign it): "brindlemoor-launcher 1.0.17".
std::string release_comment(const Version& v);
// Refuses a signature whose trusted comment names another version than the
// offered one: an older signed build served under a newer number.
Status check_release_comment(const Signature& sig, const Version& offered);

// The download has no total time limit (a big package on a slow link takes
// long); a transfer that stalls is ended by the low-speed limit.
http::ClientOptions download_options(const Updater& updater);

// Nothing is changed on any failure before the rename; a restart that fails
// after it puts the old executable back.
Status download_and_install(const Updater& updater, const Release& release, const std::filesystem::path& executable,
                            const ProgressSink& on_piece, const RestartHook& restart, InstallGate* gate = nullptr);

// Removes the package files of installs that were killed or interrupted
// (".<name>.update-*" beside the executable) whose writer is gone: a live
// install holds a lock on its files. Returns how many were removed.
size_t remove_stale_packages(const std::filesystem::path& executable);

// One install at a time in this process: `held` is false when another runs.
struct InstallSlot {
  InstallSlot();
  ~InstallSlot();
  InstallSlot(const InstallSlot&) = delete;
  InstallSlot& operator=(const InstallSlot&) = delete;
  bool held = false;
};

}  // namespace bm::updater
