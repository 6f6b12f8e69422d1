#include "fakes/gallery_fake.hpp"

#include "common/text/base64.hpp"
#include "test_support.hpp"

namespace bm::test {

using nlohmann::json;

FakeGallery::FakeGallery(FakeAccountService& accounts, std::string author)
    : accounts_(accounts), author_(std::move(author)) {
  auto& s = http_.server();
  s.Post("/api/launcher/session", [this](const httplib::Request& req, httplib::Response& res) {
    if (!accounts_.access_valid(bearer(req))) return reply_json(res, 401, {{"error", "token rejected"}});
    reply_json(res, 200,
               {{"allowed", true}, {"userId", 42}, {"needsNickname", false}, {"nickname", author_},
                {"uuid", "2f1a0c5e-0000-4000-8000-00000000002a"}, {"yggdrasilAccessToken", "game-token"}});
  });
  s.Get("/api/gallery", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard l(mutex_);
    ++gallery_calls_;
    if (scripted_.serve("GET /api/gallery", res)) return;
    reply_json(res, 200, {{"items", items_}});
  });
  s.Post("/api/launcher/screenshots", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    uploads_.push_back({req.body, bearer(req)});
    if (scripted_.serve("POST /api/launcher/screenshots", res)) return;
    if (!accounts_.access_valid(bearer(req))) return reply_json(res, 401, {{"error", "token rejected"}});
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body["imageBase64"].is_string()) return reply_json(res, 400, {{"error", "Нет изображения"}});
    auto bytes = base64::decode(body["imageBase64"].get<std::string>());
    if (!bytes) return reply_json(res, 400, {{"error", "Изображение повреждено"}});
    const std::string id = "shot-" + std::to_string(next_++);
    pictures_[id] = *bytes;
    json item{{"id", id},
              {"imageUrl", http_.url("/img/" + id)},
              {"caption", body.value("caption", "")},
              {"authorName", author_},
              {"createdAt", stamp_now_ ? now_unix_ms() : int64_t{1767225600000}}};
    if (body.value("publishToGallery", false)) items_.insert(items_.begin(), item);
    reply_json(res, 200, {{"item", item}});
  });
  s.Delete(R"(/api/launcher/screenshots/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    delete_targets_.push_back(req.target);
    if (scripted_.serve("DELETE /api/launcher/screenshots", res)) return;
    if (!accounts_.access_valid(bearer(req))) return reply_json(res, 401, {{"error", "token rejected"}});
    const std::string id = req.matches[1];
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if ((*it)["id"] == id) {
        if ((*it)["authorName"] != author_) return reply_json(res, 403, {{"error", "Можно удалять только свои скриншоты"}});
        items_.erase(it);
        return reply_json(res, 200, {{"ok", true}});
      }
    }
    reply_json(res, 404, {{"error", "Скриншот не найден"}});
  });
  s.Get(R"(/img/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    auto it = pictures_.find(req.matches[1]);
    if (it == pictures_.end()) {
      res.status = 404;
      return;
    }
    const std::string& b = it->second;
    res.set_content(b, b.rfind("RIFF", 0) == 0 ? "image/webp" : b.rfind("\x89PNG", 0) == 0 ? "image/png" : "image/jpeg");
  });
  http_.start();
}

void FakeGallery::add_item(const std::string& id, const std::string& author, const std::string& caption,
                           std::string picture) {
  std::lock_guard l(mutex_);
  // Without picture bytes the item is still listed, but its image URL answers 404 unless that id
  // already had a picture.
  if (!picture.empty()) pictures_[id] = std::move(picture);
  items_.push_back({{"id", id},
                    {"imageUrl", http_.url("/img/" + id)},
                    {"caption", caption},
                    {"authorName", author},
                    {"createdAt", "2026-01-01T12:00:00Z"}});
}

void FakeGallery::stamp_uploads_now() {
  std::lock_guard l(mutex_);
  stamp_now_ = true;
}

void FakeGallery::script(const std::string& key, int status, std::string body) {
  std::lock_guard l(mutex_);
  scripted_.add(key, status, std::move(body));
}

// The accessors return copies made under the lock, so a test can inspect them while requests go
// on.
std::vector<FakeGallery::Upload> FakeGallery::uploads() const { std::lock_guard l(mutex_); return uploads_; }
std::vector<std::string> FakeGallery::delete_targets() const { std::lock_guard l(mutex_); return delete_targets_; }
json FakeGallery::items() const { std::lock_guard l(mutex_); return items_; }
int FakeGallery::gallery_calls() const { std::lock_guard l(mutex_); return gallery_calls_; }

}  // namespace bm::test
