#include "fakes/cloud_backup_fake.hpp"

#include "test_support.hpp"

namespace bm::test {

using json = nlohmann::json;

namespace {
json meta_of(const std::optional<json>& files, const std::string& updated_at) {
  if (!files) return {{"exists", false}, {"updatedAt", nullptr}, {"waypointCount", 0}};
  int waypoints = 0;
  for (const auto& [key, value] : files->items()) waypoints += key.starts_with("journeymap/data/mp/");
  return {{"exists", true}, {"updatedAt", updated_at}, {"waypointCount", waypoints}};
}
}  // namespace

FakeCloudBackup::FakeCloudBackup(FakeAccountService& accounts) : accounts_(accounts) {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    std::string auth = req.get_header_value("Authorization");
    tokens_.push_back(auth.starts_with("Bearer ") ? auth.substr(7) : auth);
    targets_.push_back(req.method + " " + req.target);
    if (!scripted_.empty()) {
      auto [status, body] = scripted_.front();
      scripted_.pop_front();
      res.status = status;
      res.set_content(body, "application/json");
      return;
    }
    if (!accounts_.access_valid(tokens_.back())) {
      res.status = 401;
      res.set_content(R"({"error":"token rejected"})", "application/json");
      return;
    }
    json answer;
    if (req.method == "PUT") {
      json body = json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body.contains("files") || !body["files"].is_object()) {
        res.status = 400;
        res.set_content(R"({"error":"files missing"})", "application/json");
        return;
      }
      files_ = body["files"];
      if (stamp_now_) updated_at_ = utc_timestamp(now_unix_ms());
      uploads_.push_back(*files_);
      answer = meta_of(files_, updated_at_);
    } else if (req.has_param("meta")) {
      answer = meta_of(files_, updated_at_);
    } else {
      answer = meta_of(files_, updated_at_);
      answer.erase("waypointCount");
      if (files_) answer["files"] = *files_;
    }
    res.status = 200;
    res.set_content(answer.dump(), "application/json");
  };
  http_.server().Get("/api/launcher/cloud-backup", handle);
  http_.server().Put("/api/launcher/cloud-backup", handle);
  http_.start();
}

void FakeCloudBackup::script(int status, std::string body) {
  std::lock_guard l(mutex_);
  scripted_.emplace_back(status, std::move(body));
}

void FakeCloudBackup::set_backup(std::optional<json> files, std::string updated_at) {
  std::lock_guard l(mutex_);
  files_ = std::move(files);
  updated_at_ = std::move(updated_at);
}

void FakeCloudBackup::stamp_uploads_now() {
  std::lock_guard l(mutex_);
  stamp_now_ = true;
}

std::vector<json> FakeCloudBackup::uploads() const {
  std::lock_guard l(mutex_);
  return uploads_;
}

std::vector<std::string> FakeCloudBackup::tokens_seen() const {
  std::lock_guard l(mutex_);
  return tokens_;
}

std::vector<std::string> FakeCloudBackup::targets() const {
  std::lock_guard l(mutex_);
  return targets_;
}

}  // namespace bm::test
