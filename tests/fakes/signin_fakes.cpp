#include "fakes/signin_fakes.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "common/text/base64.hpp"
#include "state/state_file.hpp"

namespace bm::test {

namespace {

using nlohmann::json;

// Base64 with the URL alphabet and no padding: 1, 2 or 3 input bytes give 2, 3 or 4 characters.
// The single byte 0x66 becomes n = 0x660000, whose top two 6-bit groups are 25 and 32, so the
// result is "Zg". A 32-byte digest gives 43 characters.
std::string base64url(const unsigned char* data, size_t len) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (size_t i = 0; i < len; i += 3) {
    uint32_t n = uint32_t(data[i]) << 16;
    if (i + 1 < len) n |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < len) n |= data[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    if (i + 1 < len) out.push_back(kAlphabet[(n >> 6) & 63]);
    if (i + 2 < len) out.push_back(kAlphabet[n & 63]);
  }
  return out;
}

// Hashes the verifier's text as it was sent and encodes the raw digest, not its hex form, so the
// result compares directly with a PKCE S256 challenge.
std::string s256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(digest, sizeof(digest));
}

// Wall-clock time, because expires_at is an absolute Unix time that the launcher compares with its
// own clock.
int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The scheme is matched with its exact case and one space. A request without it yields "", which
// no issued token equals, so the routes that check tokens answer 401.
std::string bearer(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  return h.starts_with("Bearer ") ? h.substr(7) : std::string();
}

// Returns void so that handlers can write "return reply_json(...)". A plain json object is dumped
// with its members sorted by name; answers whose order matters are built as ordered_json and
// dumped by their own handlers.
void reply_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The route handlers capture this, so the object has to stay in place while the server runs; the
// mutex member already rules out copying and moving. Routes are registered before the server
// starts.
FakeAccountService::FakeAccountService() {
  auto& s = http_.server();
  s.Get("/auth/connect", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    // Only the latest console visit is kept.
    console_query_.clear();
    // httplib keeps parameters in a multimap; keep the order they came in.
    std::string target = req.target;
    auto q = target.find('?');
    std::string query = q == std::string::npos ? "" : target.substr(q + 1);
    // For "a=1&b=2" the first pass takes "a=1" and moves pos to 4, and the second finds no further
    // '&' and stops. An empty query adds nothing, while a trailing '&' adds one entry with an
    // empty name.
    for (size_t pos = 0; pos <= query.size() && !query.empty();) {
      size_t amp = query.find('&', pos);
      std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
      auto eq = pair.find('=');
      std::string name = pair.substr(0, eq);
      // The name is kept as it was sent, but the value comes decoded from httplib.
      console_query_.emplace_back(name, req.get_param_value(name.c_str()));
      if (amp == std::string::npos) break;
      pos = amp + 1;
    }
    std::string redirect = req.get_param_value("redirect_uri");
    std::string state = req.get_param_value("state");
    // The query is already recorded here, so a test can still inspect a request that gets this
    // 400.
    if (req.get_param_value("client_id") != "zineskfgtqn-bsmyeskqx" ||
        req.get_param_value("code_challenge_method") != "S256" || redirect.empty() || state.empty()) {
      res.status = 400;
      res.set_content("bad sign-in request", "text/plain");
      return;
    }
    std::string location;
    // The error redirect carries the state back as well, so the launcher can match it to the
    // sign-in it started. No code is stored on this path.
    if (console_error_) {
      location = redirect + "?error=" + httplib::detail::encode_query_param(*console_error_) +
                 "&state=" + httplib::detail::encode_query_param(state);
    } else {
      // Codes and token pairs draw on the same counter, so a number is not used twice: a first
      // sign-in gets code-1 and then at-2 with rt-2.
      std::string code = "code-" + std::to_string(next_++);
      // The exchange has no other link to this visit, so the challenge and the redirect address
      // are kept under the code.
      codes_[code] = Grant{req.get_param_value("code_challenge"), redirect};
      location = redirect + "?code=" + code + "&state=" + httplib::detail::encode_query_param(state);
    }
    res.status = 302;
    res.set_header("Location", location);
  });
  s.Post("/auth/connect/token", [this](const httplib::Request& req, httplib::Response& res) {
    // Parsing without exceptions turns a malformed body into a non-object, which leaves grant
    // empty. Such a request counts as an exchange and, unless a status is set, gets 400
    // "unsupported" before its members are read.
    json body = json::parse(req.body, nullptr, false);
    std::string grant = body.is_object() ? body.value("grant_type", "") : "";
    if (grant == "refresh_token") {
      std::chrono::milliseconds delay;
      {
        // Counted before the delay, so a test can see a refresh that is still waiting. The lock
        // ends with this block, because sleeping under it would block the getters and the other
        // routes.
        std::lock_guard l(mutex_);
        ++refresh_calls_;
        refresh_bodies_.push_back(req.body);
        delay = refresh_delay_;
      }
      if (delay.count()) std::this_thread::sleep_for(delay);
      std::lock_guard l(mutex_);
      // Read after the delay, so a status set while the request was waiting still applies. A
      // refresh refused here does not spend its token.
      if (refresh_status_) return reply_json(res, *refresh_status_, {{"error", "refused"}});
      std::string rt = body.value("refresh_token", "");
      // The body must hold exactly grant_type and refresh_token; a third member is refused even
      // when the token is good.
      if (body.size() != 2 || !refresh_.count(rt)) return reply_json(res, 400, {{"error", "invalid_grant"}});
      if (!omit_refresh_) refresh_.erase(rt);  // rotated: each refresh token works once; else it stays valid
      return reply_json(res, 200, issue_answer_locked());
    }
    std::lock_guard l(mutex_);
    ++exchange_calls_;
    exchange_bodies_.push_back(req.body);
    // A set status wins over all the checks below and leaves the code unspent, so the same code
    // can still be exchanged once the status is cleared.
    if (exchange_status_) {
      res.status = *exchange_status_;
      res.set_content(exchange_body_, "text/plain");
      return;
    }
    if (grant != "authorization_code" || body.value("client_id", "") != "zineskfgtqn-bsmyeskqx")
      return reply_json(res, 400, {{"error", "unsupported"}});
    auto it = codes_.find(body.value("code", ""));
    if (it == codes_.end()) return reply_json(res, 400, {{"error", "unknown code"}});
    // Copied because the erase invalidates the iterator. The code is spent before the redirect and
    // verifier checks, so a failed attempt uses it up too.
    Grant g = it->second;
    codes_.erase(it);  // a code works once
    if (body.value("redirect_uri", "") != g.redirect_uri) return reply_json(res, 400, {{"error", "redirect mismatch"}});
    if (s256(body.value("code_verifier", "")) != g.challenge) return reply_json(res, 400, {{"error", "pkce mismatch"}});
    reply_json(res, 200, issue_answer_locked());
  });
  http_.start();
}

// The caller must hold mutex_, which cannot be locked twice by one thread. The usual answer has
// the shape {"access_token": {"token": "at-2", "expires_at": ...}, "refresh_token": {"token":
// "rt-2"}}.
json FakeAccountService::issue_answer_locked() {
  int n = next_++;
  std::string at = "at-" + std::to_string(n), rt = "rt-" + std::to_string(n);
  access_.insert(at);
  json access = {{"token", at}};
  // A negative lifetime gives a time already past. The fake still accepts such a token, because
  // access_ stores no expiry.
  if (expires_in_) access["expires_at"] = now_seconds() + *expires_in_;
  json answer = {{"access_token", access}};
  // Without rotation no new refresh token is created, which is why the refresh route then leaves
  // the sent one in place.
  if (!omit_refresh_) {
    refresh_.insert(rt);
    answer["refresh_token"] = {{"token", rt}};
  }
  // The inner braces form a name and value pair, so this is an object with the single member
  // "data".
  return wrap_ ? json{{"data", answer}} : answer;
}

// Ignores the behaviour settings: the pair has both tokens and one hour of life whatever
// set_expires_in or set_omit_refresh_token say. Both tokens are registered, so the launcher API
// and the refresh route accept them.
FakeAccountService::Pair FakeAccountService::issue() {
  std::lock_guard l(mutex_);
  int n = next_++;
  Pair p{"at-" + std::to_string(n), "rt-" + std::to_string(n), now_seconds() + 3600};
  access_.insert(p.access);
  refresh_.insert(p.refresh);
  return p;
}

// The setters share the handlers' mutex, so a change is seen by the next handler step that reads
// the value under the lock.
void FakeAccountService::set_console_error(std::optional<std::string> e) { std::lock_guard l(mutex_); console_error_ = std::move(e); }
void FakeAccountService::set_expires_in(std::optional<int64_t> s) { std::lock_guard l(mutex_); expires_in_ = s; }
void FakeAccountService::set_wrap_in_data(bool w) { std::lock_guard l(mutex_); wrap_ = w; }
void FakeAccountService::set_omit_refresh_token(bool o) { std::lock_guard l(mutex_); omit_refresh_ = o; }
void FakeAccountService::set_refresh_status(std::optional<int> s) { std::lock_guard l(mutex_); refresh_status_ = s; }
void FakeAccountService::set_refresh_delay(std::chrono::milliseconds d) { std::lock_guard l(mutex_); refresh_delay_ = d; }
// Status and body change under one lock, so a request cannot get the new status with the old body.
// An empty status brings the normal exchange back.
void FakeAccountService::set_exchange_status(std::optional<int> s, std::string body) {
  std::lock_guard l(mutex_);
  exchange_status_ = s;
  exchange_body_ = std::move(body);
}
// Called by the launcher API's handlers while they hold their own mutex, so this must not call
// into that API.
bool FakeAccountService::access_valid(const std::string& t) const { std::lock_guard l(mutex_); return access_.count(t) > 0; }
// Leaves the matching refresh token alone, so the launcher can recover from the resulting 401 by
// refreshing.
void FakeAccountService::revoke_access(const std::string& t) { std::lock_guard l(mutex_); access_.erase(t); }
int FakeAccountService::refresh_calls() const { std::lock_guard l(mutex_); return refresh_calls_; }
int FakeAccountService::exchange_calls() const { std::lock_guard l(mutex_); return exchange_calls_; }
std::vector<std::string> FakeAccountService::refresh_bodies() const { std::lock_guard l(mutex_); return refresh_bodies_; }
std::vector<std::string> FakeAccountService::exchange_bodies() const { std::lock_guard l(mutex_); return exchange_bodies_; }

// A parameter sent with an empty value returns "", and one that was not sent returns nullopt.
std::optional<std::string> FakeAccountService::last_console_query(const std::string& name) const {
  std::lock_guard l(mutex_);
  for (const auto& [k, v] : console_query_)
    if (k == name) return v;
  return std::nullopt;
}

std::vector<std::string> FakeAccountService::console_param_names() const {
  std::lock_guard l(mutex_);
  std::vector<std::string> out;
  for (const auto& kv : console_query_) out.push_back(kv.first);
  return out;
}

FakeLauncherApi::FakeLauncherApi(FakeAccountService& accounts) : accounts_(accounts) {
  auto& s = http_.server();
  // A base with a path of its own reaches the same routes.
  auto session = [this](const httplib::Request& req, httplib::Response& res) {
    std::chrono::milliseconds delay;
    {
      std::lock_guard l(mutex_);
      // Recorded under the fixed path, so requests through "/prefix" count here too, and before
      // the delay, so a waiting request is already visible.
      tokens_["/api/launcher/session"].push_back(bearer(req));
      delay = session_delay_;
    }
    if (delay.count()) std::this_thread::sleep_for(delay);
    std::lock_guard l(mutex_);
    // Scripted answers come before the token check, so a test can force a 401 for a live token or
    // a success for a dead one.
    if (scripted_.serve("/api/launcher/session", res)) return;
    // Validity is asked after the delay, so a token revoked in the meantime is refused.
    if (!accounts_.access_valid(bearer(req))) return reply_json(res, 401, {{"error", "token rejected"}});
    res.status = 200;
    res.set_content(record_locked().dump(), "application/json");
  };
  auto nickname = [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    tokens_["/api/launcher/nickname"].push_back(bearer(req));
    nickname_bodies_.push_back(req.body);
    if (scripted_.serve("/api/launcher/nickname", res)) return;
    if (!accounts_.access_valid(bearer(req))) return reply_json(res, 401, {{"error", "token rejected"}});
    json body = json::parse(req.body, nullptr, false);
    std::string wanted = body.is_object() ? body.value("nickname", "") : "";
    // This name plays the one that is already in use; the stored nickname stays as it was.
    if (wanted == "taken") {
      res.status = 409;
      res.set_content(R"({"allowed":true,"error":"Этот ник уже занят"})", "application/json");
      return;
    }
    // Kept for later session answers as well, where needsNickname then turns false.
    nickname_ = wanted;
    res.status = 200;
    res.set_content(record_locked().dump(), "application/json");
  };
  // A valid token gets a personal link into the web cabinet.
  s.Post("/api/launcher/cabinet-link", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    tokens_["/api/launcher/cabinet-link"].push_back(bearer(req));
    cabinet_bodies_.push_back(req.get_header_value("Content-Type") + " " + req.body);
    if (scripted_.serve("/api/launcher/cabinet-link", res)) return;
    if (!accounts_.access_valid(bearer(req))) return reply_json(res, 401, {{"error", "token rejected"}});
    // The link ends in the token that asked for it, so a test can tell which one was used: at-2
    // gives "...ticket=at-2".
    reply_json(res, 200, {{"url", kCabinetLinkPrefix + bearer(req)}});
  });
  s.Post("/api/launcher/session", session);
  s.Post("/prefix/api/launcher/session", session);
  s.Post("/api/launcher/nickname", nickname);
  install_skin_routes();
  // Started last, once both groups of routes are in place.
  http_.start();
}

// Upload keeps the picture and serves it back; import copies "a Mojang
// player's" skin unless the name is "nobody"; reset goes back to no skin.
void FakeLauncherApi::install_skin_routes() {
  auto& s = http_.server();
  using Answer = std::function<void(const json& body, httplib::Response&)>;
  // Wraps a skin route in the common steps: record the token and body, serve a scripted answer,
  // check the token, then call answer. The lock is held throughout, so an answer may touch
  // profile_ and textures_ but must not lock mutex_ or call a public method that does. key and
  // answer are captured by value because the handler outlives this call.
  auto route = [this](std::string key, Answer answer) {
    return [this, key, answer](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(mutex_);
      tokens_[key].push_back(bearer(req));
      bodies_[key].push_back(req.body);
      if (scripted_.serve(key, res)) return;
      if (!accounts_.access_valid(bearer(req))) return reply_json(res, 401, {{"error", "token rejected"}});
      // A malformed body arrives as a non-object value, so an answer that reads members has to
      // check for that first.
      answer(json::parse(req.body, nullptr, false), res);
    };
  };
  // The answers name their members out of order: the launcher passes them on sorted.
  auto skin_answer = [this](httplib::Response& res, const json* imported_from) {
    // Keeps insertion order: skinUrl, skinModel, importedFrom. A plain json would sort them and
    // leave the launcher's own sorting untested.
    nlohmann::ordered_json a;
    // With no skin the member is present and null, not left out.
    a["skinUrl"] = profile_.contains("skinUrl") ? profile_["skinUrl"] : json(nullptr);
    a["skinModel"] = profile_.value("skinModel", "default");
    if (imported_from) a["importedFrom"] = *imported_from;
    res.status = 200;
    res.set_content(a.dump(), "application/json");
  };
  s.Post("/api/launcher/skin", route("/api/launcher/skin", [this, skin_answer](const json& body, httplib::Response& res) {
           if (!body.is_object() || !body.contains("model")) return reply_json(res, 400, {{"error", "model missing"}});
           // The picture is optional: a body with only "model" changes the model and keeps the
           // current skin.
           if (body.contains("pngBase64")) {
             auto png = base64::decode(body["pngBase64"].get<std::string>());
             // Only the first four bytes are checked. The refusal comes before any change, so the
             // old skin and model remain.
             if (!png || !png->starts_with("\x89PNG")) return reply_json(res, 422, {{"error", "Файл не является PNG"}});
             // Each upload gets a new name, so its address changes and a picture cached under the
             // old address is not mistaken for it. Earlier uploads stay available.
             std::string name = "upload-" + std::to_string(++uploads_) + ".png";
             textures_[name] = std::move(*png);
             profile_["skinUrl"] = texture_url(name);
           }
           profile_["skinModel"] = body["model"];
           skin_answer(res, nullptr);
         }));
  // The key includes the method, which keeps these recordings and scripts apart from those of the
  // POST route on the same path. Only the player's record forgets the skin; the picture itself is
  // still served.
  s.Delete("/api/launcher/skin", route("DELETE /api/launcher/skin", [this, skin_answer](const json&, httplib::Response& res) {
             profile_.erase("skinUrl");
             profile_["skinModel"] = "default";
             skin_answer(res, nullptr);
           }));
  s.Post("/api/launcher/skin/import",
         route("/api/launcher/skin/import", [this, skin_answer](const json& body, httplib::Response& res) {
           std::string name = body.is_object() ? body.value("username", "") : "";
           if (name == "nobody") return reply_json(res, 404, {{"error", "Игрок nobody не найден"}});
           // A test has to provide this picture with set_texture first. Until then an import of
           // any name except "nobody" gets 502.
           if (!textures_.count("mojang.png")) return reply_json(res, 502, {{"error", "Mojang недоступен"}});
           profile_["skinUrl"] = texture_url("mojang.png");
           profile_["skinModel"] = "default";
           json from = name;
           skin_answer(res, &from);
         }));
  // Matches a single path segment. It needs no token and is not recorded, so calls() does not
  // count texture requests.
  s.Get(R"(/textures/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    auto it = textures_.find(req.matches[1].str());
    if (it == textures_.end()) {
      res.status = 404;
      return;
    }
    if (texture_cors_) res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content(it->second, "image/png");
  });
}

bool ScriptedAnswers::serve(const std::string& key, httplib::Response& res) {
  auto& queue = queues[key];
  if (queue.empty()) return false;
  // The pair is copied out, since pop_front destroys the queued one. With two answers queued, the
  // third request finds the queue empty and gets the route's normal reply.
  auto [status, body] = queue.front();
  queue.pop_front();
  res.status = status;
  res.set_content(body, "application/json");
  return true;
}

// The caller must hold mutex_. The record is rebuilt from the current state for each answer.
nlohmann::ordered_json FakeLauncherApi::record_locked() const {
  nlohmann::ordered_json r;
  r["allowed"] = true;
  r["userId"] = 42;
  r["needsNickname"] = !nickname_.has_value();
  r["nickname"] = nickname_ ? nlohmann::ordered_json(*nickname_) : nlohmann::ordered_json(nullptr);
  r["uuid"] = "2f1a0c5e-0000-4000-8000-00000000002a";
  r["stats"] = {{"mobKills", 3}, {"blocksMined", 10}};
  r["yggdrasilAccessToken"] = "game-token";
  r["serverHost"] = "play.brindlemoor.example";
  r["serverPort"] = 25565;
  // Merged last, so a member given to set_profile replaces a built-in one of the same name, such
  // as "nickname", and uploaded skins show up in the next session answer.
  for (const auto& [key, value] : profile_.items()) r[key] = value;
  return r;
}

// path is the key the handler uses, so a session request through "/prefix" is scripted under the
// plain path.
void FakeLauncherApi::script(const std::string& path, int status, std::string body) {
  std::lock_guard l(mutex_);
  scripted_.add(path, status, std::move(body));
}
void FakeLauncherApi::set_nickname(std::optional<std::string> n) { std::lock_guard l(mutex_); nickname_ = std::move(n); }
void FakeLauncherApi::set_session_delay(std::chrono::milliseconds d) { std::lock_guard l(mutex_); session_delay_ = d; }
// A request without a bearer token is listed as "". A path that was not requested gives an empty
// list.
std::vector<std::string> FakeLauncherApi::tokens_seen(const std::string& path) const {
  std::lock_guard l(mutex_);
  auto it = tokens_.find(path);
  return it == tokens_.end() ? std::vector<std::string>{} : it->second;
}
// Merges into the existing members: those set earlier stay unless they are named again.
void FakeLauncherApi::set_profile(json members) {
  std::lock_guard l(mutex_);
  for (auto& [key, value] : members.items()) profile_[key] = value;
}
void FakeLauncherApi::set_texture(const std::string& name, std::string png) { std::lock_guard l(mutex_); textures_[name] = std::move(png); }
void FakeLauncherApi::set_texture_cors(bool cors) { std::lock_guard l(mutex_); texture_cors_ = cors; }
std::vector<std::string> FakeLauncherApi::bodies(const std::string& path) const {
  std::lock_guard l(mutex_);
  auto it = bodies_.find(path);
  return it == bodies_.end() ? std::vector<std::string>{} : it->second;
}
std::vector<std::string> FakeLauncherApi::nickname_bodies() const { std::lock_guard l(mutex_); return nickname_bodies_; }
std::vector<std::string> FakeLauncherApi::cabinet_requests() const { std::lock_guard l(mutex_); return cabinet_bodies_; }
// Counts refused and scripted requests too. The lock is left to tokens_seen, since taking it here
// as well would lock the mutex twice.
int FakeLauncherApi::calls(const std::string& path) const { return static_cast<int>(tokens_seen(path).size()); }

// Starts from the default settings and changes only mcAuthUrl. The pair should come from issue()
// if the fakes are to accept its tokens.
void write_signed_in_state(const std::filesystem::path& home, const FakeAccountService::Pair& pair,
                           const std::string& api_base) {
  PersistedState st;
  st.settings = default_launcher_settings(default_endpoints());
  st.settings.mcAuthUrl = api_base + "/";
  st.tokens = {pair.access, pair.refresh, pair.expires_at};
  auto saved = save_persisted_state(st, home / ".config" / "zineskfgtqn-bsmyeskqx" / "state.json");
  // Throws, so a test stops at its setup and does not go on with a launcher that is signed out.
  if (!saved) throw std::runtime_error(saved.error());
}

std::optional<std::string> query_param(const std::string& url, const std::string& name) {
  auto q = url.find('?');
  if (q == std::string::npos) return std::nullopt;
  httplib::Params params;
  httplib::detail::parse_query_text(url.substr(q + 1), params);
  auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  return it->second;
}

BrowserVisit follow_signin(const std::string& signin_url) {
  // "http://127.0.0.1:PORT/path?query"
  auto split = [](const std::string& url) {
    auto scheme_end = url.find("://") + 3;
    auto path = url.find('/', scheme_end);
    return std::make_pair(url.substr(0, path), path == std::string::npos ? "/" : url.substr(path));
  };
  auto [console_host, console_path] = split(signin_url);
  httplib::Client console(console_host);
  console.set_connection_timeout(5);
  console.set_read_timeout(10);
  // The client does not follow redirects by default, so the Location header can be read here and
  // the listener visited with a second client.
  auto redirect = console.Get(console_path.c_str());
  // A refusal by the console also ends as status 0, the same as no answer.
  if (!redirect || redirect->status != 302) return {};
  std::string location = redirect->get_header_value("Location");
  auto [listener_host, listener_path] = split(location);
  httplib::Client listener(listener_host);
  listener.set_connection_timeout(5);
  listener.set_read_timeout(10);
  auto page = listener.Get(listener_path.c_str());
  if (!page) return {};
  return {page->status, page->body};
}

// Works on a plain socket so that a test can send incomplete or malformed requests that an HTTP
// client would not produce.
std::string raw_exchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds limit,
                         std::chrono::milliseconds linger) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return {};
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the peer into an error result; otherwise SIGPIPE would end the test process.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // Stops sending but still goes on to read, as the peer may have answered before it closed.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  if (linger.count()) std::this_thread::sleep_for(linger);
  std::string answer;
  // The limit starts after the linger, so the whole call can take about linger plus limit.
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (true) {
    // Recomputed on every pass, so a peer that sends a byte now and then cannot stretch the wait
    // beyond the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll error ends the reading, and whatever has arrived so far is returned.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

}  // namespace bm::test
