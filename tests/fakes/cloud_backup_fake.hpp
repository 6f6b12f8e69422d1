#pragma once
// The launcher web API's "/api/launcher/cloud-backup": PUT stores the files
// of the body's "files" object, GET answers the stored backup, "?meta=1" only
// whether one exists, when it was made and how many waypoint files it holds.
// A token the account service does not know gets 401. Scripted answers go
// first, one per request.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"
#include "fakes/signin_fakes.hpp"

namespace bm::test {

class FakeCloudBackup {
 public:
  explicit FakeCloudBackup(FakeAccountService& accounts);
  std::string base() const { return http_.url(); }

  void script(int status, std::string body);  // the next answer of any request
  static constexpr const char* kUpdatedAt = "2026-12-26T12:00:00Z";
  void set_backup(std::optional<nlohmann::json> files, std::string updated_at = kUpdatedAt);
  // An upload is stamped with the time it arrived, not kUpdatedAt (the demo).
  void stamp_uploads_now();

  // The "files" objects uploaded so far, in order.
  std::vector<nlohmann::json> uploads() const;
  std::vector<std::string> tokens_seen() const;  // of every request
  std::vector<std::string> targets() const;       // method and path with query

 private:
  mutable std::mutex mutex_;
  FakeAccountService& accounts_;
  std::deque<std::pair<int, std::string>> scripted_;
  std::optional<nlohmann::json> files_;
  std::string updated_at_ = kUpdatedAt;
  bool stamp_now_ = false;
  std::vector<nlohmann::json> uploads_;
  std::vector<std::string> tokens_;
  std::vector<std::string> targets_;
  // Last: destroyed first, so its threads are joined before the state its routes use goes.
  HttpServer http_;
};

}  // namespace bm::test
