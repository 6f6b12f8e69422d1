#include "common/net/http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "fakes/file_server.hpp"
#include "fakes/http_server.hpp"
#include "test_support.hpp"

namespace bm::http {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;

// Echoes what the client sent, so each test can check the request it made.
void add_echo(httplib::Server& s) {
  auto echo = [](const httplib::Request& req, httplib::Response& res) {
    std::string text = req.method + " " + req.path + "\n";
    for (const char* h : {"Range", "Authorization", "Content-Type", "Accept-Encoding"})
      text += std::string(h) + "=" + (req.has_header(h) ? req.get_header_value(h) : "-") + "\n";
    text += "body=" + req.body;
    res.set_content(text, "text/plain");
  };
  s.Get("/echo", echo);
  s.Post("/echo", echo);
  s.Put("/echo", echo);
  s.Delete("/echo", echo);
}

Client make_client(ClientOptions o = {}) {
  auto c = Client::create(o);
  EXPECT_TRUE(c.has_value()) << c.error();
  return std::move(*c);
}

TEST(HttpClient, SendsMethodsBodiesRangeAndHeaders) {
  HttpServer srv;
  add_echo(srv.server());
  srv.start();
  auto c = make_client();

  struct Case {
    Request req;
    std::string expected;
  };
  const std::string url = srv.url("/echo");
  Case cases[] = {
      {{.url = url},
       "GET /echo\nRange=-\nAuthorization=-\nContent-Type=-\nAccept-Encoding=-\nbody="},
      {{.method = "POST", .url = url, .headers = {{"Content-Type", "application/json"}}, .body = "{\"a\":1}"},
       "POST /echo\nRange=-\nAuthorization=-\nContent-Type=application/json\nAccept-Encoding=-\nbody={\"a\":1}"},
      {{.method = "POST", .url = url, .bearer_token = "tok"},
       "POST /echo\nRange=-\nAuthorization=Bearer tok\nContent-Type=-\nAccept-Encoding=-\nbody="},
      {{.method = "PUT", .url = url, .headers = {{"Content-Type", "application/json"}}, .body = "{}"},
       "PUT /echo\nRange=-\nAuthorization=-\nContent-Type=application/json\nAccept-Encoding=-\nbody={}"},
      {{.method = "DELETE", .url = url, .bearer_token = "x"},
       "DELETE /echo\nRange=-\nAuthorization=Bearer x\nContent-Type=-\nAccept-Encoding=-\nbody="},
  };
  for (const auto& tc : cases) {
    auto r = c.send(tc.req);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, tc.expected);
    EXPECT_EQ(r->content_length, tc.expected.size());
    EXPECT_EQ(r->header("content-type"), "text/plain");
  }

  // The server answers a range of its echo, so only the tail comes back.
  const std::string full = "GET /echo\nRange=bytes=10-\nAuthorization=-\nContent-Type=-\nAccept-Encoding=-\nbody=";
  auto ranged = c.send({.url = url, .range_from = 10});
  ASSERT_TRUE(ranged.has_value()) << ranged.error().text;
  EXPECT_EQ(ranged->status, 206);
  EXPECT_EQ(ranged->body, full.substr(10));
}

TEST(HttpClient, ReportsFinalStatusAfterRedirectsAndStatusesAsAnswers) {
  HttpServer srv;
  srv.server().Get("/a", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/b", 302); });
  srv.server().Get("/b", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/c", 301); });
  srv.server().Get("/c", [](const httplib::Request&, httplib::Response& r) { r.set_content("done", "text/plain"); });
  srv.server().Get("/missing", [](const httplib::Request&, httplib::Response& r) {
    r.status = 404;
    r.set_content("<html>nope</html>", "text/html");
  });
  srv.start();
  auto c = make_client();

  auto r = c.send({.url = srv.url("/a")});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "done");
  EXPECT_EQ(r->url, srv.url("/c"));

  auto missing = c.send({.url = srv.url("/missing")});
  ASSERT_TRUE(missing.has_value()) << missing.error().text;
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "<html>nope</html>");

  auto no_follow = make_client({.follow_redirects = false});
  auto r2 = no_follow.send({.url = srv.url("/a")});
  ASSERT_TRUE(r2.has_value());
  EXPECT_EQ(r2->status, 302);
  EXPECT_EQ(r2->header("Location"), "/b");
  EXPECT_EQ(r2->redirect_url, srv.url("/b"));
  // Also when a sink declines the redirect's body.
  BodySink decline{.on_head = [](const Response&) { return false; }};
  auto r4 = no_follow.send({.url = srv.url("/a")}, decline);
  ASSERT_TRUE(r4.has_value()) << r4.error().text;
  EXPECT_EQ(r4->redirect_url, srv.url("/b"));
  // One request may choose otherwise than its client.
  auto r3 = no_follow.send({.url = srv.url("/a"), .follow_redirects = true});
  ASSERT_TRUE(r3.has_value());
  EXPECT_EQ(r3->status, 200);
  EXPECT_EQ(c.send({.url = srv.url("/a"), .follow_redirects = false})->status, 302);
}

TEST(HttpClient, KeepsCompressedBodiesAsSent) {
  HttpServer srv;
  // The literal holds a NUL, so its length comes from its type, not a count.
  static constexpr char kRaw[] = "\x1f\x8b\x08\x00 not really gzip";
  const std::string raw(kRaw, sizeof kRaw - 1);
  srv.server().Get("/gz", [&](const httplib::Request&, httplib::Response& r) {
    r.set_header("Content-Encoding", "gzip");
    r.set_content(raw, "application/octet-stream");
  });
  srv.start();
  auto r = make_client().send({.url = srv.url("/gz")});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->body, raw);
}

TEST(HttpClient, StreamsToSinkAndLetsTheHeadRefuseTheBody) {
  HttpServer srv;
  const std::string big(300000, 'x');
  srv.server().Get("/big", [&](const httplib::Request&, httplib::Response& r) { r.set_content(big, "text/plain"); });
  srv.server().Get("/gone", [](const httplib::Request&, httplib::Response& r) {
    r.status = 503;
    r.set_content("busy", "text/plain");
  });
  srv.start();
  auto c = make_client();

  std::string got;
  long seen_status = 0;
  std::optional<uint64_t> seen_length;
  BodySink sink{.on_head =
                    [&](const Response& h) {
                      seen_status = h.status;
                      seen_length = h.content_length;
                      return h.status == 200;
                    },
                .on_data =
                    [&](std::string_view chunk) {
                      EXPECT_EQ(seen_status, 200) << "data before head";
                      got.append(chunk);
                      return true;
                    }};
  auto r = c.send({.url = srv.url("/big")}, sink);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(got, big);
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(seen_length, big.size());

  got.clear();
  auto refused = c.send({.url = srv.url("/gone")}, sink);
  ASSERT_TRUE(refused.has_value()) << refused.error().text;
  EXPECT_EQ(refused->status, 503);
  EXPECT_TRUE(got.empty());

  // A receiver that gives up makes the send fail.
  BodySink quitter{.on_head = {}, .on_data = [](std::string_view) { return false; }};
  EXPECT_FALSE(c.send({.url = srv.url("/big")}, quitter).has_value());
}

TEST(HttpClient, TransportFailuresAreErrors) {
  std::atomic<bool> release{false};
  HttpServer srv;
  // Declares 100 bytes, sends 40, then closes the connection.
  srv.server().Get("/cut", [](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(100, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write(std::string(40, 'a').data(), 40);
      return true;
    });
  });
  // Sends 10 bytes, then holds the connection until released.
  srv.server().Get("/stall", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(100, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("0123456789", 10);
      for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(1ms);
      return false;
    });
  });
  srv.start();
  auto c = make_client({.connect_timeout = 2s, .total_timeout = 300ms});

  auto cut = c.send({.url = srv.url("/cut")});
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().text.starts_with("error reading response body")) << cut.error().text;
  EXPECT_EQ(cut.error().kind, ErrorKind::body_cut);

  auto stall = c.send({.url = srv.url("/stall")});
  release = true;
  ASSERT_FALSE(stall.has_value());
  EXPECT_TRUE(stall.error().text.starts_with("error reading response body")) << stall.error().text;
  EXPECT_EQ(stall.error().kind, ErrorKind::body_cut);

  // Nothing listens on the port any more.
  int port = srv.port();
  srv.stop();
  auto refused = c.send({.url = "http://127.0.0.1:" + std::to_string(port) + "/x"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().text.starts_with("error sending request")) << refused.error().text;
  EXPECT_EQ(refused.error().kind, ErrorKind::other);
}

// A proxy's answer to the tunnel request belongs to the proxy, not to the
// file: a receiver that took it for the file's head would write (or cut) a
// partial file before the real answer arrives.
TEST(HttpClient, ProxyTunnelAnswerIsNeverTheHead) {
  test::FileServer proxy;
  proxy.script("files.invalid:443", {{.status = 200}});
  const char* names[] = {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(n);
  }
  ::setenv("https_proxy", proxy.url().c_str(), 1);

  auto c = make_client({.connect_timeout = 2s, .total_timeout = 300ms});
  std::vector<long> heads;
  BodySink sink{.on_head = [&](const Response& h) { heads.push_back(h.status); return true; },
                .on_data = [](std::string_view) { return true; }};
  auto r = c.send({.url = "https://files.invalid/a.jar"}, sink);

  for (const auto& [n, v] : saved) {
    if (v) ::setenv(n.c_str(), v->c_str(), 1);
    else ::unsetenv(n.c_str());
  }
  EXPECT_EQ(proxy.count("files.invalid:443"), 1u);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(heads.size(), 0u);
  EXPECT_TRUE(r.error().text.starts_with("error sending request")) << r.error().text;
}

TEST(HttpClient, ReusesTheConnectionBetweenRequests) {
  HttpServer srv;
  srv.server().Get("/port", [](const httplib::Request& req, httplib::Response& r) {
    r.set_content(std::to_string(req.remote_port), "text/plain");
  });
  srv.start();
  auto c = make_client({.tcp_keepalive = 20s});
  auto a = c.send({.url = srv.url("/port")});
  auto b = c.send({.url = srv.url("/port")});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->body, b->body);
}

TEST(HttpClient, BearerTokenOnlyForHttpsOrLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/api", true},
      {"HTTPS://example.org/api", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.3.4.5/x", true},
      {"http://localhost:1/x", true},
      {"http://[::1]:9/x", true},
      {"http://example.org/api", false},
      {"http://127.0.0.1.example.org/x", false},
      {"http://128.0.0.1/x", false},
      {"ftp://127.0.0.1/x", false},
      {"not a url", false},
  };
  for (const auto& tc : cases) EXPECT_EQ(may_carry_token(tc.url), tc.allowed) << tc.url;

  // Refused before any connection is made.
  auto c = make_client({.connect_timeout = 100ms});
  auto r = c.send({.method = "POST", .url = "http://example.org/api", .bearer_token = "secret"});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find("refusing"), std::string::npos) << r.error().text;
  EXPECT_EQ(r.error().text.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace bm::http

namespace bm::http {
namespace {

TEST(HttpClient, BodiesStopAtTheirCapWithAClearError) {
  test::FileServer fs;
  const std::string mib(1u << 20, 'm');
  fs.script("/endless", {{.endless = true}});
  fs.script("/endless-chunked", {{.endless = true, .chunked = true}});
  fs.serve("/declared", mib + "x");
  fs.serve("/exact", mib);
  struct Case {
    const char* what;
    std::string path;
    std::optional<uint64_t> max_body;
    bool streamed;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"endless, default cap", "/endless", std::nullopt, false, false},
      {"endless, own cap", "/endless", 1u << 20, false, false},
      {"endless chunked", "/endless-chunked", 1u << 20, false, false},
      {"declared past the cap", "/declared", 1u << 20, false, false},
      {"streamed endless", "/endless-chunked", 1u << 20, true, false},
      {"exactly the cap", "/exact", 1u << 20, false, true},
      {"streamed, exactly the cap", "/exact", 1u << 20, true, true},
  };
  for (const auto& c : cases) {
    auto client = make_client({.total_timeout = 20s});
    uint64_t streamed = 0;
    BodySink sink{.on_data = [&](std::string_view chunk) {
      streamed += chunk.size();
      return true;
    }};
    Request req{.url = fs.url(c.path), .max_body = c.max_body};
    auto r = c.streamed ? client.send(req, sink) : client.send(req);
    ASSERT_EQ(r.has_value(), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(c.streamed ? streamed : r->body.size(), mib.size()) << c.what;
      continue;
    }
    uint64_t cap = c.max_body.value_or(kDefaultMaxBody);
    EXPECT_EQ(r.error(), body_too_large_text(req.url, cap)) << c.what;
    EXPECT_EQ(r.error().kind, ErrorKind::body_too_large) << c.what;
    EXPECT_LE(streamed, cap) << c.what;
  }
}

TEST(HttpClient, AStalledBodyFailsOnTheLowSpeedLimit) {
  test::FileServer fs;
  fs.script("/stall", {{.body = std::string(100000, 's'), .cut_after = 100, .stall = true}});
  auto client = make_client({.total_timeout = 60s, .low_speed = ClientOptions::LowSpeed{1024, 1s}});
  Result<Response, Error> r;
  auto took = test::time_of([&] { r = client.send({.url = fs.url("/stall")}); });
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text.starts_with("error reading response body for url (" + fs.url("/stall") + "): "))
      << r.error().text;
  EXPECT_EQ(r.error().kind, ErrorKind::body_cut);
  EXPECT_NE(r.error().text.find("too slow"), std::string::npos) << r.error().text;
  EXPECT_LT(took, 10s);
}

}  // namespace
}  // namespace bm::http

TEST(Http, ReasonPhrasesOfRegisteredCodes) {
  const std::pair<long, std::string_view> cases[] = {
      {402, "Payment Required"},      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {411, "Length Required"},
      {412, "Precondition Failed"},   {414, "URI Too Long"},
      {417, "Expectation Failed"},    {418, "I'm a teapot"},
      {421, "Misdirected Request"},   {423, "Locked"},
      {424, "Failed Dependency"},     {425, "Too Early"},
      {426, "Upgrade Required"},      {428, "Precondition Required"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},  {508, "Loop Detected"},
      {510, "Not Extended"},          {511, "Network Authentication Required"},
      {404, "Not Found"},             {509, ""},  // unassigned codes have none
      {599, ""},
  };
  for (const auto& [code, phrase] : cases) EXPECT_EQ(bm::http::reason_phrase(code), phrase) << code;
}
