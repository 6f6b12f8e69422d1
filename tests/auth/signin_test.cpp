/*
 * Runs the whole browser sign-in on loopback: login_with_pkce opens an address, a scripted browser
 * visits it, the listener takes the callback, and the code is exchanged for tokens at
 * FakeAccountService. SignInRun ties these together and runs the browser on a second thread while
 * the sign-in proceeds. The tests vary what reaches the listener, how long connections stay silent
 * and how the exchange answers. They then check both the tokens or error the launcher gets and the
 * page the browser sees. The PKCE values and form encoding are also checked alone.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "auth/pkce.hpp"
#include "auth/signin.hpp"
#include "auth/tokens.hpp"
#include "fakes/signin_fakes.hpp"

using namespace bm;
using namespace bm::auth;
using namespace bm::test;
using namespace std::chrono_literals;

namespace {

// Runs one sign-in against the fake account service; the "browser" acts on
// the address the launcher opens, on its own thread.
struct SignInRun {
  FakeAccountService accounts;
  std::string opened;
  ListenerLimits limits;

  // The browser thread is joined before this returns, so a test may read whatever its browser
  // lambda wrote by reference without further locking. A limit must be set on limits before the
  // call, as it is copied into the config here.
  Result<StoredTokens> run(const std::function<void(const std::string&)>& browser, std::string theme = "system") {
    std::thread thread;
    SignInConfig config;
    config.console_base = accounts.base();
    config.token_base = accounts.base();
    config.limits = limits;
    // Returning as soon as the thread has started lets login_with_pkce go on while the browser
    // does its part. The address is stored before the thread starts.
    config.open_browser = [&](const std::string& url) {
      opened = url;
      thread = std::thread(browser, url);
      return Status{};
    };
    auto result = login_with_pkce(theme, config);
    // A std::thread destroyed while joinable ends the process. It is not joinable when the browser
    // was never opened.
    if (thread.joinable()) thread.join();
    return result;
  }
};

uint16_t listener_port(const std::string& signin_url) {
  auto redirect = query_param(signin_url, "redirect_uri").value_or("");
  return static_cast<uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
}

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// The console's redirect for this sign-in, as the path on the listener.
std::string console_redirect_path(const std::string& signin_url) {
  httplib::Client console(signin_url.substr(0, signin_url.find('/', 8)));
  auto r = console.Get(signin_url.substr(signin_url.find('/', 8)).c_str());
  std::string location = r ? r->get_header_value("Location") : "";
  // The redirect is read from the header and not followed, so the caller can alter the path before
  // it reaches the listener. With no Location substr throws.
  return location.substr(location.find('/', 8));
}

}  // namespace

// The verifier draws on 66 characters that need no escaping in a URL. Challenge and state are 43
// characters because 32 bytes make 256 bits, and 256 / 6 rounds up to 43 once padding is dropped.
TEST(Pkce, ValuesHaveTheirFormsAndTheKnownChallenge) {
  auto random = secure_random();
  ASSERT_TRUE(random);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  for (int i = 0; i < 20; ++i) {
    std::string v = generate_code_verifier(*random, 64);
    ASSERT_EQ(v.size(), 64u);
    EXPECT_EQ(v.find_first_not_of(alphabet), std::string::npos) << v;
    std::string c = code_challenge(v);
    auto state = random_state();
    ASSERT_TRUE(state);
    for (const std::string& s : {c, *state}) {
      EXPECT_EQ(s.size(), 43u);
      EXPECT_EQ(s.find_first_of("=+/"), std::string::npos) << s;
    }
  }
  // This verifier and challenge are the example pair of RFC 7636.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // Form encoding is not plain URL encoding: a space becomes a plus, ~ is escaped and * is not.
  // The é gives two escapes, one for each UTF-8 byte.
  EXPECT_EQ(form_encode("a b~/é*-._"), "a+b%7E%2F%C3%A9*-._");
  // A broken escape, such as %zz or a lone % at the end, is kept as it stands and is no error.
  EXPECT_EQ(form_decode("%41b+c%zz%"), "Ab c%zz%");
}

TEST(SignIn, BrowserRoundTripExchangesTheCodeWithTheVerifier) {
  SignInRun s;
  BrowserVisit visit;
  auto tokens = s.run([&](const std::string& url) { visit = follow_signin(url); }, "dark");
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_TRUE(tokens->accessToken && s.accounts.access_valid(*tokens->accessToken));
  EXPECT_TRUE(tokens->refreshToken);
  EXPECT_TRUE(tokens->accessExpiresAt);
  EXPECT_EQ(visit.status, 200);
  EXPECT_NE(visit.body.find("Успешный вход"), std::string::npos);
  EXPECT_NE(visit.body.find("Вы подключили учётную запись. Можно вернуться в лаунчер"), std::string::npos);
  EXPECT_NE(visit.body.find(R"(data-theme="dark")"), std::string::npos);
  EXPECT_NE(visit.body.find("icon--ok"), std::string::npos);
  // No opening braces are left, so all placeholders of the page were filled in.
  EXPECT_EQ(visit.body.find("{{"), std::string::npos);

  EXPECT_EQ(s.accounts.console_param_names(),
            (std::vector<std::string>{"client_id", "code_challenge", "code_challenge_method", "redirect_uri", "state",
                                      "theme"}));
  EXPECT_EQ(s.accounts.last_console_query("theme"), "dark");
  auto redirect = query_param(s.opened, "redirect_uri").value_or("");
  EXPECT_TRUE(redirect.starts_with("http://127.0.0.1:") && redirect.ends_with("/callback")) << redirect;

  ASSERT_EQ(s.accounts.exchange_bodies().size(), 1u);
  auto body = s.accounts.exchange_bodies()[0];
  // The quotes and colon keep a search for code from stopping at code_verifier. The order is
  // checked on the raw text because a parsed nlohmann object sorts its keys.
  auto key = [&](const char* k) { return body.find(std::string("\"") + k + "\":"); };
  EXPECT_LT(key("client_id"), key("code"));
  EXPECT_LT(key("code"), key("code_verifier"));
  EXPECT_LT(key("code_verifier"), key("grant_type"));
  EXPECT_LT(key("grant_type"), key("redirect_uri"));
  // Together with the order checks above, the count rules out any further key.
  EXPECT_EQ(nlohmann::json::parse(body).size(), 5u);

  // The listener is gone: the redirect URI works once.
  EXPECT_EQ(raw_exchange(listener_port(s.opened), get("/callback"), 500ms), "");
}

TEST(SignIn, CallbackCasesEndTheSignInAsTheyShould) {
  struct Case {
    const char* name;
    // Builds the request target from this sign-in's state and from the console's genuine redirect
    // path; most rows need neither or only the state.
    std::function<std::string(const std::string& state, const std::string& redirect_path)> target;
    std::string error;      // empty: the exchange is reached
    std::string page_text;  // shown to the browser
  };
  // An error parameter is acted on before the state is compared, so it ends the sign-in even with
  // a wrong or missing state. A missing state counts as a mismatch. For a repeated name the last
  // value is taken: state=bad followed by the right one passes and fails only for want of a code.
  // An empty code is still a code and goes to the exchange.
  const Case cases[] = {
      {"wrong state", [](auto&, auto&) { return std::string("/callback?code=x&state=WRONG"); },
       "Несовпадение OAuth state", "Некорректный state-параметр авторизации."},
      {"no query", [](auto&, auto&) { return std::string("/callback"); }, "Несовпадение OAuth state",
       "Некорректный state-параметр авторизации."},
      {"error with wrong state", [](auto&, auto&) { return std::string("/callback?error=access_denied&state=z"); },
       "Вход отклонён: access_denied", "Вход был отменён. Можете закрыть вкладку."},
      {"error decoded", [](auto&, auto&) { return std::string("/callback?error=user+said%20no"); },
       "Вход отклонён: user said no", "Вход был отменён. Можете закрыть вкладку."},
      {"no code", [](auto& state, auto&) { return "/callback?state=" + state; }, "Код авторизации отсутствует",
       "Код авторизации не получен."},
      {"last of repeated names counts", [](auto& state, auto&) { return "/callback?state=bad&state=" + state; },
       "Код авторизации отсутствует", "Код авторизации не получен."},
      {"empty code reaches the exchange", [](auto& state, auto&) { return "/callback?code=&state=" + state; },
       "Brindlemoor отклонил авторизацию (400 Bad Request): ", "Вы подключили учётную запись"},
      {"prefix continued, first state letter escaped",
       [](auto& state, auto& path) {
         // The path becomes /callbackextra?..., and it must still be taken as the callback.
         std::string p = path;
         p.replace(0, std::string("/callback").size(), "/callbackextra");
         auto at = p.find("state=") + 6;
         char first = p[at];
         // Room for a percent sign, two hex digits and the closing zero, so A becomes %41. The
         // cast below keeps a byte from printing as a negative number.
         char hex[4];
         std::snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned char>(first));
         // One character turns into three; the sign-in succeeds only if the state is decoded
         // before it is compared.
         p.replace(at, 1, hex);
         (void)state;
         return p;
       },
       "", "Вы подключили учётную запись"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignInRun s;
    std::string answer;
    auto tokens = s.run([&](const std::string& url) {
      std::string path = console_redirect_path(url);
      std::string state = query_param(url, "state").value_or("");
      // The request goes out as raw bytes, so no HTTP client can normalize the target on its way.
      answer = raw_exchange(listener_port(url), get(c.target(state, path)));
    });
    if (c.error.empty()) {
      EXPECT_TRUE(tokens) << tokens.error();
    } else {
      ASSERT_FALSE(tokens);
      EXPECT_TRUE(tokens.error().starts_with(c.error)) << tokens.error();
    }
    EXPECT_NE(answer.find(c.page_text), std::string::npos) << answer.substr(0, 200);
    // The success page says only that the callback was accepted. With an empty code the browser
    // gets 200 and this page, although the exchange then refuses the sign-in.
    bool ok_page = c.page_text.starts_with("Вы подключили");
    EXPECT_TRUE(answer.starts_with(ok_page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
  }
}

TEST(SignIn, StrayUnreadableSlowAndOversizedRequestsDoNotEndIt) {
  SignInRun s;
  // The silent connection is dropped after 300ms, well inside the 3s that raw_exchange is given
  // for it.
  s.limits.per_connection = 300ms;
  std::vector<std::string> answers;
  BrowserVisit visit;
  auto tokens = s.run([&](const std::string& url) {
    uint16_t port = listener_port(url);
    // The four bad requests go one after another on the same listener, each waiting for its end,
    // before the genuine visit is made. Any of them ending the sign-in would make the later visit
    // fail.
    answers.push_back(raw_exchange(port, get("/favicon.ico")));
    answers.push_back(raw_exchange(port, "", 3s));                                 // sends nothing
    answers.push_back(raw_exchange(port, "GET /callback?" + std::string(9000, 'a'), 3s));  // no line end
    answers.push_back(raw_exchange(port, "GET /callback?state=\xff HTTP/1.1\r\n\r\n", 3s));
    visit = follow_signin(url);
  });
  ASSERT_TRUE(tokens) << tokens.error();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_TRUE(answers[0].starts_with("HTTP/1.1 404 Not Found\r\n")) << answers[0];
  EXPECT_TRUE(answers[0].ends_with("\r\n\r\nNot found"));
  // An empty answer means the connection ended without a reply; only the readable request for
  // another path earns a 404.
  EXPECT_EQ(answers[1], "");
  EXPECT_EQ(answers[2], "");
  EXPECT_EQ(answers[3], "");
  EXPECT_EQ(visit.status, 200);
}

TEST(SignIn, IdleConnectionsNeverDelayTheBrowsersCallback) {
  SignInRun s;
  // This must stay above the 4s bound checked at the end: if connections were served in turn, the
  // first idle one alone would hold the callback back for 5s.
  s.limits.per_connection = 5s;
  std::chrono::steady_clock::duration took{};
  BrowserVisit visit;
  std::vector<int> idle;
  auto tokens = s.run([&](const std::string& url) {
    uint16_t port = listener_port(url);
    // Ten local connections that send nothing and stay open.
    for (int i = 0; i < 10; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(port);
      // A failed ASSERT leaves only this lambda; the sign-in would then run on without a callback.
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      idle.push_back(fd);
    }
    std::this_thread::sleep_for(200ms);  // the listener has taken them all in
    auto start = std::chrono::steady_clock::now();
    visit = follow_signin(url);
    took = std::chrono::steady_clock::now() - start;
  });
  // The sockets stay open until the sign-in is over; closing them inside the lambda would let the
  // listener finish with them early.
  for (int fd : idle) ::close(fd);
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(visit.status, 200);
  // Served beside the idle ones, not after their deadlines.
  EXPECT_LT(took, 4s);
}

// Each block has its own SignInRun, so a scripted exchange status or console error does not reach
// the next one. The blocks go through no callback at all, a refused exchange, an unreadable
// exchange answer and an error sent by the console.
TEST(SignIn, FailuresBeforeAndAfterTheCallback) {
  {
    SignInRun s;
    s.limits.wait = 300ms;
    // This browser does nothing, so only the 300ms wait limit can end the sign-in.
    auto r = s.run([](const std::string&) {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Время ожидания входа истекло");
  }
  {
    SignInRun s;
    s.accounts.set_exchange_status(401, "nope");
    auto r = s.run([](const std::string& url) { follow_signin(url); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Brindlemoor отклонил авторизацию (401 Unauthorized): nope");
  }
  {
    SignInRun s;
    s.accounts.set_exchange_status(200, "<html>");
    auto r = s.run([](const std::string& url) { follow_signin(url); });
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Ошибка разбора ответа авторизации: ")) << r.error();
  }
  {
    SignInRun s;
    s.accounts.set_console_error("access_denied");
    BrowserVisit visit;
    auto r = s.run([&](const std::string& url) { visit = follow_signin(url); }, "Dark");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Вход отклонён: access_denied");
    EXPECT_FALSE(s.accounts.last_console_query("theme"));  // "Dark" is not a theme
    EXPECT_NE(visit.body.find(R"(data-theme="system")"), std::string::npos);
    EXPECT_NE(visit.body.find("Не удалось войти"), std::string::npos);
  }
  SignInConfig config;
  config.console_base = "http://127.0.0.1:1";
  config.token_base = "http://127.0.0.1:1";
  // The failing callback ends the sign-in at once, so neither base is reached and no browser
  // thread is needed.
  config.open_browser = [](const std::string&) -> Status { return fail("no browser"); };
  auto r = login_with_pkce("light", config);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось открыть браузер для входа: no browser");

  // The browser callback set above still fails, so getting the URL error instead shows that the
  // console address is checked before the browser is opened.
  config.console_base = "not a url";
  r = login_with_pkce("light", config);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Некорректный URL консоли: ")) << r.error();
}

// Calls the exchange alone, with no listener or browser. Its connection error has a text of its
// own, apart from the one for a refusal by the service.
TEST(SignIn, ExchangeCannotReachTheTokenService) {
  auto r = exchange_code("http://127.0.0.1:1", "c", "v", "http://127.0.0.1:2/callback");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка обмена токена Brindlemoor: ")) << r.error();
  // A code without a known reason still gets a text, so a refusal message can be built for any
  // status.
  EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
}
