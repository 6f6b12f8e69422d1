/*
 * Sends real HTTP requests through call_api, mostly to loopback servers, and checks how each
 * outcome is sorted into Answer, Refusal or Transport. Echo returns a chosen status and body and
 * keeps what it received, which covers both the reply rules and the shape of the request.
 * CutServer works on raw sockets so that it can break off a body halfway.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "auth/api_call.hpp"
#include "fakes/http_server.hpp"

using namespace bm;
using namespace bm::auth;
using namespace std::chrono_literals;

namespace {

// Answers /x with the status and body of the current case, and records the request.
struct Echo {
  bm::test::HttpServer http;
  // Guards the fields below: the handler runs on a server thread while the test sets the next
  // reply or reads the last request.
  std::mutex m;
  int status = 200;
  std::string body = "{}";
  std::string got_body, got_auth, got_type, got_path;

  Echo() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      got_body = req.body;
      got_auth = req.get_header_value("Authorization");
      got_type = req.get_header_value("Content-Type");
      got_path = req.path;
      res.status = status;
      res.set_content(body, "application/json");
    };
    // Takes a POST to any path, so a wrongly joined one shows up in got_path instead of ending in
    // a 404. The route is in place before the server starts.
    http.server().Post(R"(/.*)", handler);
    http.start();
  }
};

ApiCall call(ReplyStyle style) {
  // The fifth field wraps the detail of a failed call at its {}; the sixth is the text for a
  // refusal that brings none of its own.
  return ApiCall{"POST", "/api/launcher/x", std::nullopt, 5s, "Ошибка вызова: {}", "Не удалось", style};
}

// One connection: reads the request head, writes `answer` and closes.
struct CutServer {
  int fd = -1;
  uint16_t port = 0;
  std::thread thread;
  explicit CutServer(std::string answer) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one and getsockname reads it back. Listening
    // before the thread starts lets a client connect at once.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(fd, 1);
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this, answer] {
      int c = ::accept(fd, nullptr, nullptr);
      std::string head;
      char buf[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    });
  }
  ~CutServer() {
    // The thread uses fd, hence the join before the close. It waits in accept, so a test has to
    // connect once.
    thread.join();
    ::close(fd);
  }
};

}  // namespace

TEST(ApiCall, AnswerRuleAndReplyStyles) {
  using F = ApiReply::Form;
  struct Case {
    ReplyStyle style;
    int status;
    std::string body;
    F form;
    std::string error_start;  // Transport and Refusal
    std::string value;        // Answer, compact
  };
  // A body that does not parse is a transport error in style A, for 204 and 502 alike. Style B
  // puts an error object in its place, which is an answer under 200 and a refusal with that text
  // under 502. A 401 gets its fixed text whatever the body holds. Otherwise a refusal takes a
  // string error as it is, even an empty one, while a number, an array or a missing key gives the
  // fallback.
  const Case cases[] = {
      {ReplyStyle::A, 200, R"({"skinUrl":"u"})", F::Answer, "", R"({"skinUrl":"u"})"},
      {ReplyStyle::A, 204, "", F::Transport, "Ошибка ответа: ", ""},
      {ReplyStyle::B, 200, "", F::Answer, "", R"({"error":"Некорректный ответ сервера"})"},
      {ReplyStyle::A, 502, "<html>bad gateway</html>", F::Transport, "Ошибка ответа: ", ""},
      {ReplyStyle::B, 502, "<html>bad gateway</html>", F::Refusal, "Некорректный ответ сервера", ""},
      {ReplyStyle::A, 401, R"({"error":"token gone"})", F::Refusal, "Сессия Brindlemoor истекла", ""},
      {ReplyStyle::B, 401, "not json", F::Refusal, "Сессия Brindlemoor истекла", ""},
      {ReplyStyle::A, 403, R"({"error":""})", F::Refusal, "", ""},
      {ReplyStyle::A, 403, R"({"error":5})", F::Refusal, "Не удалось", ""},
      {ReplyStyle::A, 403, "[1]", F::Refusal, "Не удалось", ""},
      {ReplyStyle::B, 409, R"({"error":"занято"})", F::Refusal, "занято", ""},
      {ReplyStyle::A, 302, R"({})", F::Refusal, "Не удалось", ""},  // a redirect without a target
      // Passed through with keys sorted, the last of two equal keys winning, bad bytes replaced.
      {ReplyStyle::A, 200, "{\"b\":1,\"a\":{\"z\":1,\"c\":2},\"b\":\"\xff\"}", F::Answer, "",
       "{\"a\":{\"c\":2,\"z\":1},\"b\":\"\xEF\xBF\xBD\"}"},
  };
  Echo echo;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " " + std::to_string(c.status));
    {
      std::lock_guard l(echo.m);
      echo.status = c.status;
      echo.body = c.body;
    }
    ApiReply r = call_api(echo.http.url(), "tok", call(c.style));
    EXPECT_EQ(static_cast<int>(r.form), static_cast<int>(c.form));
    if (c.form == F::Answer) {
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(json::dump_compact(r.value), c.value);
    } else {
      EXPECT_TRUE(r.error.starts_with(c.error_start)) << r.error;
      if (c.form == F::Refusal) {
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error_start);
      }
    }
    EXPECT_EQ(r.unauthorized(), c.status == 401);
  }
}

TEST(ApiCall, RequestFormBaseAndBearer) {
  Echo echo;
  ApiCall c = call(ReplyStyle::A);
  c.body = json::Json{{"pngBase64", "iVBO"}, {"model", "slim"}, {"caption", " spaced "}};
  // None, one or three slashes at the end of the base give the same path; a prefix in the base is
  // kept.
  for (const std::string& base : {echo.http.url(), echo.http.url() + "/", echo.http.url() + "///"}) {
    ApiReply r = call_api(base, "secret-token", c);
    EXPECT_EQ(r.form, ApiReply::Form::Answer) << r.error;
    std::lock_guard l(echo.m);
    EXPECT_EQ(echo.got_path, "/api/launcher/x");
    EXPECT_EQ(echo.got_auth, "Bearer secret-token");
    EXPECT_EQ(echo.got_type, "application/json");
    EXPECT_EQ(echo.got_body, R"({"caption":" spaced ","model":"slim","pngBase64":"iVBO"})");
  }
  call_api(echo.http.url() + "/prefix//", "t", c);
  {
    std::lock_guard l(echo.m);
    EXPECT_EQ(echo.got_path, "/prefix/api/launcher/x");
  }
  EXPECT_EQ(api_base("https://a.example/x///"), "https://a.example/x");

  // A token never goes to a plain-http address that is not loopback.
  ApiReply r = call_api("http://10.255.255.1", "secret-token", c);
  EXPECT_EQ(r.form, ApiReply::Form::Transport);
  EXPECT_TRUE(r.error.starts_with("Ошибка вызова: ")) << r.error;
  EXPECT_NE(r.error.find("refusing to send an access token"), std::string::npos) << r.error;
}

TEST(ApiCall, BodyCutShortIsNoAnswer) {
  // Ten of the promised 100 bytes arrive. Style B would replace a merely unreadable body with an
  // error object, so Transport shows that the missing bytes are noticed first.
  CutServer cut("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"skinUrl\"");
  ApiReply r = call_api("http://127.0.0.1:" + std::to_string(cut.port), "t", call(ReplyStyle::B));
  EXPECT_EQ(r.form, ApiReply::Form::Transport);
  EXPECT_TRUE(r.error.starts_with("Ошибка вызова: ")) << r.error;

  ApiReply none = call_api("http://127.0.0.1:1", "t", call(ReplyStyle::A));
  EXPECT_EQ(none.form, ApiReply::Form::Transport);
  EXPECT_TRUE(none.error.starts_with("Ошибка вызова: ")) << none.error;
}
