#pragma once
// A loopback stand-in for the launcher web API's screenshot routes: the public
// gallery "/api/gallery", the authorised upload "POST /api/launcher/screenshots"
// and delete "DELETE /api/launcher/screenshots/{id}", and the uploaded pictures
// under "/img/"; and the session call, so a signed-in window can use it as its
// whole launcher API. Tokens are checked with the account service's own record.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"
#include "fakes/signin_fakes.hpp"

namespace bm::test {

class FakeGallery {
 public:
  explicit FakeGallery(FakeAccountService& accounts, std::string author = "Steve");
  std::string base() const { return http_.url(); }

  // Adds an item as if another player had published it, with its picture bytes.
  void add_item(const std::string& id, const std::string& author, const std::string& caption = "",
                std::string picture = "");
  // Scripted answers go first, one per request, keyed "METHOD /path" ("GET /api/gallery").
  void script(const std::string& key, int status, std::string body);
  // An upload's createdAt is the time it arrived, not a fixed one (the demo).
  void stamp_uploads_now();

  struct Upload {
    std::string body;   // the request body as sent
    std::string token;  // bearer
  };
  std::vector<Upload> uploads() const;
  std::vector<std::string> delete_targets() const;  // raw request targets
  nlohmann::json items() const;
  int gallery_calls() const;

 private:
  mutable std::mutex mutex_;
  FakeAccountService& accounts_;
  std::string author_;
  nlohmann::json items_ = nlohmann::json::array();
  std::map<std::string, std::string> pictures_;  // id -> bytes
  ScriptedAnswers scripted_;
  std::vector<Upload> uploads_;
  std::vector<std::string> delete_targets_;
  int gallery_calls_ = 0;
  int next_ = 1;
  bool stamp_now_ = false;
  // Last: destroyed first, so its threads are joined before the state its routes use goes.
  HttpServer http_;
};

}  // namespace bm::test
