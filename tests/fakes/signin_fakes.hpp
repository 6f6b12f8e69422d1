#pragma once
// Loopback stand-ins for the account service (sign-in console and token
// service) and the launcher web API's session and nickname routes, and a fake
// browser that follows a sign-in address to the launcher's loopback listener.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"

namespace bm::test {

// Answers queued per route, served first, one per request (not locked: the
// owner's mutex guards it).
struct ScriptedAnswers {
  std::map<std::string, std::deque<std::pair<int, std::string>>> queues;
  void add(const std::string& key, int status, std::string body) { queues[key].emplace_back(status, std::move(body)); }
  // Writes the next queued answer of `key` into `res`; false when none is queued.
  bool serve(const std::string& key, httplib::Response& res);
};

// The sign-in console ("/auth/connect") and the token service
// ("/auth/connect/token") on one port. The console sends the browser back to
// the redirect URI with a fresh code; the token service accepts the code only
// when SHA-256 of the verifier matches the challenge the console was given.
class FakeAccountService {
 public:
  FakeAccountService();
  std::string base() const { return http_.url(); }

  // Behaviour, set before the requests it concerns.
  void set_console_error(std::optional<std::string> error);  // redirect with error=...
  void set_expires_in(std::optional<int64_t> seconds);       // none: no expires_at
  void set_wrap_in_data(bool wrap);
  void set_omit_refresh_token(bool omit);                     // no rotation: the sent token stays valid
  void set_refresh_status(std::optional<int> status);        // refuse every refresh with it
  void set_refresh_delay(std::chrono::milliseconds delay);
  void set_exchange_status(std::optional<int> status, std::string body = "");

  // Issues a signed-in token pair directly, as if a sign-in had happened.
  struct Pair {
    std::string access;
    std::string refresh;
    int64_t expires_at;
  };
  Pair issue();

  bool access_valid(const std::string& token) const;
  void revoke_access(const std::string& token);

  // What came in.
  int refresh_calls() const;
  int exchange_calls() const;
  std::vector<std::string> refresh_bodies() const;
  std::vector<std::string> exchange_bodies() const;
  std::optional<std::string> last_console_query(const std::string& name) const;
  std::vector<std::string> console_param_names() const;  // in the order sent

 private:
  struct Grant {
    std::string challenge;
    std::string redirect_uri;
  };
  mutable std::mutex mutex_;
  int next_ = 1;
  std::optional<std::string> console_error_;
  std::optional<int64_t> expires_in_ = 3600;
  bool wrap_ = false;
  bool omit_refresh_ = false;
  std::optional<int> refresh_status_;
  std::chrono::milliseconds refresh_delay_{0};
  std::optional<int> exchange_status_;
  std::string exchange_body_;
  std::map<std::string, Grant> codes_;
  std::set<std::string> access_;
  std::set<std::string> refresh_;  // unspent refresh tokens
  int refresh_calls_ = 0;
  int exchange_calls_ = 0;
  std::vector<std::string> refresh_bodies_;
  std::vector<std::string> exchange_bodies_;
  std::vector<std::pair<std::string, std::string>> console_query_;

  nlohmann::json issue_answer_locked();
  // Last: destroyed first, so its threads are joined before the state its routes use goes.
  HttpServer http_;
};

// The launcher web API's "/api/launcher/session", "/api/launcher/nickname",
// "/api/launcher/cabinet-link" and the skin routes: a valid access token of the
// account service gets the player's record (or kCabinetLinkPrefix + the token,
// or the skin answer), anything else 401. Scripted answers go first, one per
// request. A route of another method than POST is keyed by "METHOD /path"
// ("DELETE /api/launcher/skin"). The skins a player uploads are served back
// under "/textures/" (with CORS unless turned off).
class FakeLauncherApi {
 public:
  static constexpr const char* kCabinetLinkPrefix = "https://brindlemoor.example/cabinet/enter?ticket=";

  explicit FakeLauncherApi(FakeAccountService& accounts);
  std::string base() const { return http_.url(); }

  void script(const std::string& path, int status, std::string body);
  void set_nickname(std::optional<std::string> nickname);
  void set_session_delay(std::chrono::milliseconds delay);
  // Extra members of the player's record (profile, skin and cape addresses).
  void set_profile(nlohmann::json members);
  // A texture served under "/textures/{name}"; `cors` sends Access-Control-Allow-Origin.
  void set_texture(const std::string& name, std::string png);
  void set_texture_cors(bool cors);
  std::string texture_url(const std::string& name) const { return base() + "/textures/" + name; }

  // Bearer tokens seen, per path, in order.
  std::vector<std::string> tokens_seen(const std::string& path) const;
  std::vector<std::string> nickname_bodies() const;
  std::vector<std::string> cabinet_requests() const;  // "Content-Type body" of each
  std::vector<std::string> bodies(const std::string& path) const;  // request bodies of the skin routes
  int calls(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  FakeAccountService& accounts_;
  ScriptedAnswers scripted_;
  std::map<std::string, std::vector<std::string>> tokens_;
  std::vector<std::string> nickname_bodies_;
  std::vector<std::string> cabinet_bodies_;
  std::optional<std::string> nickname_;
  std::chrono::milliseconds session_delay_{0};
  nlohmann::json profile_ = nlohmann::json::object();
  std::map<std::string, std::string> textures_;
  bool texture_cors_ = true;
  std::map<std::string, std::vector<std::string>> bodies_;
  int uploads_ = 0;

  nlohmann::ordered_json record_locked() const;
  void install_skin_routes();
  // Last: destroyed first, so its threads are joined before the state its routes use goes.
  HttpServer http_;
};

// Writes the state.json of a player signed in with `pair` whose mcAuthUrl is
// `api_base` + "/", where the launcher started with HOME=home looks for it.
void write_signed_in_state(const std::filesystem::path& home, const FakeAccountService::Pair& pair,
                           const std::string& api_base);

// The bearer token of a request ("" without one), and a JSON answer.
std::string bearer(const httplib::Request& req);
void reply_json(httplib::Response& res, int status, const nlohmann::json& body);

// The value of a query parameter of an address (form-decoded), if present.
std::optional<std::string> query_param(const std::string& url, const std::string& name);

// What the browser got from the launcher's listener.
struct BrowserVisit {
  int status = 0;  // 0: no answer
  std::string body;
};

// Opens the sign-in address: asks the console, follows its redirect to the
// loopback listener and returns the listener's answer.
BrowserVisit follow_signin(const std::string& signin_url);

// Sends raw bytes to 127.0.0.1:port and reads the answer until the peer
// closes (or `limit` passes); `linger` keeps the connection open without
// sending more before reading.
std::string raw_exchange(uint16_t port, const std::string& bytes,
                         std::chrono::milliseconds limit = std::chrono::seconds(10),
                         std::chrono::milliseconds linger = std::chrono::milliseconds(0));

}  // namespace bm::test
