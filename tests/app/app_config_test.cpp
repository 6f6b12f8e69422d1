/*
 * Checks the built-in application values and the way packed assets are served: lookup by path,
 * decompression, content type and the security policy of HTML pages. Table compresses plain texts
 * into the same form of asset table that serve_asset reads. The policy tests either compare the
 * nonces in a served page with those in its header, or pass fill_nonces a counter so that the
 * whole result can be written out.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <regex>

#include "app/app_config.hpp"

using namespace bm;

namespace {
// A table built in the test from plain texts.
struct Table {
  // The entries point into these strings and table in turn refers to entries and hashes, so the
  // vectors must not grow or be copied once the table is built. Changing an entry in place is
  // possible, and the damage test does so.
  std::vector<std::string> paths, packed;
  std::vector<AssetEntry> entries;
  std::vector<std::string_view> hashes{"'sha256-AAAA'"};
  AssetTable table;

  Table(std::initializer_list<std::pair<const char*, std::string>> files) {
    for (const auto& [path, text] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
      // On input this is the room in the buffer, on output the number of bytes written; the buffer
      // is then cut to that length.
      size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
      out.resize(size);
      paths.push_back(path);
      packed.push_back(out);
    }
    // A second loop, because packed may move its strings while it grows, which would leave
    // pointers taken in the first loop dangling.
    size_t i = 0;
    for (const auto& [path, text] : files) {
      entries.push_back({paths[i], {reinterpret_cast<const unsigned char*>(packed[i].data()), packed[i].size()},
                         text.size()});
      ++i;
    }
    table = {entries, hashes, {}};
  }
};

// Has one style placeholder and no script placeholder, so a served copy carries exactly one nonce.
const char* kPage = "<html><style nonce=\"__BM_STYLE_NONCE__\">a{}</style><script src=\"/assets/a.js\"></script></html>";

// The nonces a served header admits in one directive.
std::vector<std::string> nonces_in(const std::string& policy, const std::string& directive) {
  std::vector<std::string> out;
  auto start = policy.find(directive + " ");
  if (start == std::string::npos) return out;
  std::string d = policy.substr(start, policy.find(';', start) - start);
  std::regex re("'nonce-([0-9]+)'");
  for (std::sregex_iterator it(d.begin(), d.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}
}  // namespace

TEST(AppConfig, FixedValues) {
  // The expected header in PolicyHeaderForm, without its nonce and its script-src directive, comes
  // to the same 181 characters: both are added when a page is served.
  EXPECT_EQ(content_security_policy().size(), 181u);
  AppContext ctx = build_app_context(AssetTable{});
  const auto& w = ctx.config.window;
  EXPECT_EQ(ctx.config.product_name, "Brindlemoor Launcher");
  // The version is held in two places, the configuration and the package data, which have to
  // agree.
  EXPECT_EQ(ctx.config.version, "1.0.16");
  EXPECT_EQ(ctx.package.version, "1.0.16");
  EXPECT_EQ(ctx.package.name, "zineskfgtqn-bsmyeskqx-launcher");
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Brindlemoor Launcher");
  EXPECT_EQ(std::tuple(w.width, w.height, w.min_width, w.min_height, w.max_width, w.max_height),
            std::tuple(440, 740, 420, 680, 900, 1000));
  // The window starts hidden and stays so until something shows it, as the show_main_window
  // command does.
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(std::tuple(w.background.r, w.background.g, w.background.b, w.background.a), std::tuple(9, 9, 9, 255));
  EXPECT_EQ(ctx.config.updater.pubkey.size(), 152u);
  ASSERT_EQ(ctx.config.updater.endpoints.size(), 1u);
  EXPECT_TRUE(ctx.config.updater.endpoints[0].ends_with("/app/minecraft/latest.json"));
  EXPECT_EQ(ctx.config.updater.windows_install_mode, "quiet");
}

// The nonce in the page has to be the one its header admits, or the browser would ignore the
// nonce. It also has to change from one answer to the next, since a repeated nonce could be known
// in advance.
TEST(AppConfig, IndexPageGetsFreshNoncesMatchingItsHeader) {
  Table t{{"/index.html", kPage}};
  auto first = serve_asset(t.table, "/index.html", content_security_policy());
  auto second = serve_asset(t.table, "/index.html", content_security_policy());
  ASSERT_EQ(first.status, 200);
  ASSERT_TRUE(first.security_policy && second.security_policy);
  EXPECT_EQ(first.content_type, "text/html; charset=utf-8");
  for (const auto* served : {&first, &second}) {
    EXPECT_EQ(served->body.find("__BM_STYLE_NONCE__"), std::string::npos);
    auto nonces = nonces_in(*served->security_policy, "style-src");
    ASSERT_EQ(nonces.size(), 1u);
    EXPECT_NE(served->body.find("nonce=\"" + nonces[0] + "\""), std::string::npos);
  }
  EXPECT_NE(nonces_in(*first.security_policy, "style-src"), nonces_in(*second.security_policy, "style-src"));
}

TEST(AppConfig, PolicyHeaderForm) {
  Table t{{"/index.html", kPage}};
  // The counter runs on through the test: the first page uses 1, so the next text starts at 2.
  int n = 0;
  auto page = fill_nonces(kPage, content_security_policy(), t.table, [&] { return std::to_string(++n); });
  EXPECT_EQ(page.policy,
            "default-src 'self'; connect-src ipc: http://ipc.localhost https: http:; img-src 'self' data: https: http:; "
            "style-src 'self' 'unsafe-inline' 'nonce-1'; font-src 'self' data:; object-src 'none'; "
            "script-src 'self' 'sha256-AAAA'");

  // Each placeholder gets its own nonce; a directive that lacks 'self' gets it.
  auto two = fill_nonces("__BM_STYLE_NONCE__ __BM_STYLE_NONCE__ __BM_SCRIPT_NONCE__", "style-src https:  ;; img-src *",
                         AssetTable{}, [&] { return std::to_string(++n); });
  EXPECT_EQ(two.text, "2 3 4");
  // The two style nonces go to style-src and the third to script-src, which the input lacks and
  // which is therefore appended with 'self'. The empty directive and the extra spaces disappear,
  // while img-src gets no nonce and is left as it was.
  EXPECT_EQ(two.policy, "style-src https: 'self' 'nonce-2' 'nonce-3'; img-src *; script-src 'self' 'nonce-4'");

  // Nothing to add: the policy is written back as it was.
  auto none = fill_nonces("<p>", "default-src 'self'", AssetTable{}, [] { return std::string("x"); });
  // The text has no placeholder and the table no hashes, so the nonce source's "x" does not appear
  // and no script-src is added.
  EXPECT_EQ(none.policy, "default-src 'self'");
}

TEST(AppConfig, ServingByPath) {
  // The PNG text is given with its length, six bytes, since it stands for binary data and not for
  // a C string.
  Table t{{"/index.html", kPage}, {"/assets/a.js", "export {}"}, {"/assets/s.css", "a{}"},
          {"/assets/logo.png", std::string("\x89PNG\r\n", 6)}};
  struct Case {
    const char* path;
    int status;
    const char* type;
    // Whether the answer carries a security policy: of these assets the HTML page has one, while
    // scripts, styles, images and 404 answers do not.
    bool policy;
  } cases[] = {
      {"/index.html", 200, "text/html; charset=utf-8", true},
      {"/assets/a.js", 200, "text/javascript; charset=utf-8", false},
      {"/assets/s.css", 200, "text/css; charset=utf-8", false},
      {"/assets/logo.png", 200, "image/png", false},
      {"/assets/missing.js", 404, "text/plain; charset=utf-8", false},
      {"/", 404, "text/plain; charset=utf-8", false},
      {"/INDEX.HTML", 404, "text/plain; charset=utf-8", false},  // the path is the exact key
      {"/assets/../index.html", 404, "text/plain; charset=utf-8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto s = serve_asset(t.table, c.path, content_security_policy());
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.content_type, c.type);
    EXPECT_EQ(s.security_policy.has_value(), c.policy);
  }
  // The body is the original text again, after decompression.
  EXPECT_EQ(serve_asset(t.table, "/assets/a.js", content_security_policy()).body, "export {}");
}

TEST(AppConfig, DamagedEntryIsNotServed) {
  Table t{{"/assets/a.js", "export const a = 1;"}};
  // The text is 19 bytes and the entry now claims 20. The stream itself is intact, so it is the
  // size comparison that turns the answer into a 500.
  t.entries[0].served_size += 1;  // the stated size no longer matches the stream
  EXPECT_EQ(serve_asset(t.table, "/assets/a.js", content_security_policy()).status, 500);
  std::string junk = "not brotli";
  // Here decompression itself fails. The path does exist, so the answer is a 500 and not a 404.
  t.entries[0] = {"/assets/a.js", {reinterpret_cast<const unsigned char*>(junk.data()), junk.size()}, 5};
  EXPECT_EQ(serve_asset(t.table, "/assets/a.js", content_security_policy()).status, 500);
}

// The extension is matched without regard to case, and a path without one falls back to plain
// bytes.
TEST(AppConfig, ContentTypes) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/a.svg", "image/svg+xml"}, {"/a.woff2", "font/woff2"}, {"/a.json", "application/json"},
               {"/a.PNG", "image/png"},     {"/a", "application/octet-stream"}, {"/a.mjs", "text/javascript; charset=utf-8"}};
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(AppConfig, AppOrigin) {
  struct Case {
    const char* uri;
    bool ours;
  } cases[] = {{"app://localhost/index.html", true},  {"app://localhost/", true},
               {"app://localhost", false},            {"app://localhost.evil.example/", false},
               {"app://localhost:8080/", false},      {"app://user@localhost/", false},
               {"APP://localhost/", false},           {"https://localhost/", false},
               {"about:blank", false},                {"data:text/html,x", false}};
  for (const auto& c : cases) EXPECT_EQ(is_app_origin_uri(c.uri), c.ours) << c.uri;
}
