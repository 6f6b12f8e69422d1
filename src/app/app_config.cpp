#include "app/app_config.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <cstring>

#include "build_config.hpp"
#include "common/net/endpoints.hpp"
#include "common/text/text.hpp"

namespace bm {

namespace {

constexpr std::string_view kPolicy =
    "default-src 'self'; connect-src ipc: http://ipc.localhost https: http:; img-src 'self' data: https: http:; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:; object-src 'none'";

// "brindlemoor.example" -> "example.brindlemoor"
std::string reversed_domain(std::string_view host) {
  // Takes labels from the right end: "a.b.c" gives "c", then "b", then "a", joined as "c.b.a".
  std::string out;
  while (!host.empty()) {
    auto dot = host.rfind('.');
    std::string_view label = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (!out.empty()) out += '.';
    out += label;
    host = dot == std::string_view::npos ? std::string_view() : host.substr(0, dot);
  }
  return out;
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Parses "a x y; b" into {a, [x, y]} and {b, []}. Empty parts, such as the one after a trailing
// semicolon, are dropped.
std::vector<Directive> split_policy(std::string_view policy) {
  std::vector<Directive> out;
  auto words = [](std::string_view s) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
      if (j > i) w.emplace_back(s.substr(i, j - i));
      i = j;
    }
    return w;
  };
  while (!policy.empty()) {
    auto semi = policy.find(';');
    auto part = words(policy.substr(0, semi));
    if (!part.empty()) out.push_back({part.front(), {part.begin() + 1, part.end()}});
    policy = semi == std::string_view::npos ? std::string_view() : policy.substr(semi + 1);
  }
  return out;
}

// Extends one directive of the policy, creating it when absent. kPolicy has no script-src, so a
// page with script nonces or hashes gets a new one.
void add_sources(std::vector<Directive>& policy, std::string_view name, const std::vector<std::string>& nonces,
                 std::span<const std::string_view> hashes) {
  // With nothing to admit the directive stays as it was; an added script-src would override
  // default-src for no gain.
  if (nonces.empty() && hashes.empty()) return;
  Directive* d = nullptr;
  for (auto& x : policy)
    if (x.name == name) d = &x;
  if (!d) {
    policy.push_back({std::string(name), {}});
    // Taken only after the push, which may move the vector's elements.
    d = &policy.back();
  }
  bool has_self = false;
  for (const auto& s : d->sources) has_self = has_self || s == "'self'";
  // A directive of its own replaces default-src for that kind of source, so without 'self' the
  // app's own files would be blocked.
  if (!has_self) d->sources.push_back("'self'");
  // Browsers ignore 'unsafe-inline' in a directive that holds a nonce or hash, so from here on
  // style-src admits only inline styles that match one.
  for (const auto& n : nonces) d->sources.push_back("'nonce-" + n + "'");
  for (auto h : hashes) d->sources.emplace_back(h);
}

// Replaces every occurrence of `placeholder`, each by its own fresh nonce.
std::vector<std::string> replace_placeholders(std::string& text, std::string_view placeholder,
                                              const NonceSource& nonce) {
  std::vector<std::string> made;
  size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    made.push_back(nonce());
    text.replace(pos, placeholder.size(), made.back());
    // Continues behind the inserted nonce, so replaced text is not searched again.
    pos += made.back().size();
  }
  return made;
}

}  // namespace

std::string_view content_security_policy() { return kPolicy; }

bool is_app_origin_uri(std::string_view uri) { return uri.starts_with(std::string(kAppOrigin) + "/"); }

AppContext build_app_context(const AssetTable& assets) {
  AppContext ctx;
  AppConfig& c = ctx.config;
  c.product_name = std::string(kProductName);
  c.version = build::app_version;
  // A web host of "brindlemoor.example" gives "example.brindlemoor.launcher".
  c.identifier = reversed_domain(build::web_host) + ".launcher";
  c.dev_url = "http://localhost:3310";
  c.window.title = std::string(kProductName);
  c.security_policy = std::string(kPolicy);
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  c.updater.endpoints = {default_endpoints().releaseFeedUrl};
  c.updater.pubkey = build::updater_pubkey;  // a build setting
  ctx.package = {"zineskfgtqn-bsmyeskqx-launcher", build::app_version,
                 "Brindlemoor Minecraft Clockthorne 1.7.10 Launcher", "Brindlemoor"};
  // Only the address is kept, so the table must outlive the context.
  ctx.assets = &assets;
  return ctx;
}

std::string fresh_nonce() {
  // The result is 1 to 20 decimal digits, which need no escaping in the page's markup or in the
  // policy.
  uint64_t n = 0;
  randombytes_buf(&n, sizeof n);  // libsodium initialises itself on first use
  return std::to_string(n);
}

std::string content_type_for(std::string_view path) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                  {".webp", "image/webp"},
      {".svg", "image/svg+xml"},              {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},               {".woff", "font/woff"},
      {".ttf", "font/ttf"},                   {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},  {".wasm", "application/wasm"},
  };
  // Lower-casing lets "/A.PNG" match ".png". Whole suffixes are compared, dot included, so
  // "/x.json" cannot match ".js" and the order of the table does not matter.
  std::string lower = to_lower_ascii(path);
  for (const auto& t : kTypes)
    if (ends_with(lower, t.ext)) return std::string(t.type);
  return "application/octet-stream";
}

// The placeholders are replaced first because the policy needs the nonces made on the way: two
// style placeholders yield two 'nonce-...' sources in style-src. The policy is then joined again
// from its parts with "; ".
NoncedPage fill_nonces(std::string_view page, std::string_view policy, const AssetTable& assets,
                       const NonceSource& nonce) {
  NoncedPage out{std::string(page), {}};
  auto style = replace_placeholders(out.text, kStyleNoncePlaceholder, nonce);
  auto script = replace_placeholders(out.text, kScriptNoncePlaceholder, nonce);
  auto directives = split_policy(policy);
  add_sources(directives, "style-src", style, assets.style_hashes);
  add_sources(directives, "script-src", script, assets.script_hashes);
  for (const auto& d : directives) {
    if (!out.policy.empty()) out.policy += "; ";
    out.policy += d.name;
    for (const auto& s : d.sources) out.policy += " " + s;
  }
  return out;
}

std::optional<std::string> decompress_asset(const AssetEntry& entry) {
  std::string out(entry.served_size, '\0');
  size_t size = out.size();
  // The table states the served size; any other outcome is a damaged entry.
  auto rc = BrotliDecoderDecompress(entry.stored.size(), entry.stored.data(), &size,
                                    reinterpret_cast<uint8_t*>(out.data()));
  // The decoder takes the buffer's capacity in size and returns the decoded length there. A stream
  // longer than the stated size fails in the decoder; a shorter one succeeds and is caught by the
  // length check.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != entry.served_size) return std::nullopt;
  return out;
}

ServedAsset serve_asset(const AssetTable& assets, std::string_view path, std::string_view policy,
                        const NonceSource& nonce) {
  ServedAsset out;
  const AssetEntry* found = nullptr;
  for (const auto& e : assets.entries)
    if (e.path == path) found = &e;
  auto body = found ? decompress_asset(*found) : std::nullopt;
  if (!body) {
    // An entry that exists but does not decompress answers 500; an unknown path answers 404.
    out.status = found ? 500 : 404;
    out.content_type = "text/plain; charset=utf-8";
    out.body = found ? "Damaged asset" : "Not Found";
    return out;
  }
  out.content_type = content_type_for(path);
  // Files other than pages go out unchanged and leave security_policy empty.
  if (!ends_with(path, ".html")) {
    out.body = std::move(*body);
    return out;
  }
  auto page = fill_nonces(*body, policy, assets, nonce);
  out.body = std::move(page.text);
  out.security_policy = std::move(page.policy);
  return out;
}

}  // namespace bm
