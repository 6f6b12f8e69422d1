/*
 * Turns the body of an updater response into a Release, stopping at the first field that fails.
 * parse_feed reads version, notes and date from the top level, then takes the download location
 * from there or from the target's entry in `platforms`. Both routes end in read_location, so a
 * returned Release had both its url and its signature set. The signature is carried as text and is
 * not decoded here.
 */
#include "updater/feed.hpp"

#include "common/json_strict.hpp"

namespace bm::updater {

namespace {

using json::Json;

// A string member, or none when absent or null; another type fails.
Result<std::optional<std::string>> optional_string(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(std::string("the `") + key + "` field of the updater response is not a string");
  return std::optional<std::string>(it->get<std::string>());
}

Status read_location(const Json& obj, Release& r) {
  std::optional<std::string> url, signature;
  BM_TRY_ASSIGN(url, optional_string(obj, "url"));
  BM_TRY_ASSIGN(signature, optional_string(obj, "signature"));
  if (!url) return fail("the `url` field was not set on the updater response");
  if (!signature) return fail("the `signature` field was not set on the updater response");
  r.url = std::move(*url);
  r.signature = std::move(*signature);
  return {};
}

}  // namespace

Result<Release> parse_feed(std::string_view body, std::string_view target) {
  auto doc = json::parse_lenient(body);
  if (!doc) return fail("the updater response is not JSON: " + doc.error());
  if (!doc->is_object()) return fail("the updater response is not a JSON object");
  Release r;

  std::optional<std::string> version;
  BM_TRY_ASSIGN(version, optional_string(*doc, "version"));
  // `name` stands in only when `version` is absent or null: {"version": null, "name": "1.2.0"}
  // gives 1.2.0, while {"version": 3} fails at once.
  if (!version) BM_TRY_ASSIGN(version, optional_string(*doc, "name"));
  if (!version) return fail("the `version` field was not set on the updater response");
  BM_TRY_ASSIGN(r.version, parse_version(*version));

  BM_TRY_ASSIGN(r.notes, optional_string(*doc, "notes"));

  std::optional<std::string> date;
  BM_TRY_ASSIGN(date, optional_string(*doc, "pub_date"));
  if (date) {
    auto d = parse_rfc3339(*date);
    if (!d) return fail("the `pub_date` field of the updater response: " + d.error());
    r.pub_date = *d;
  }

  auto platforms = doc->find("platforms");
  // A null `platforms` counts as absent. An empty object does not: it fails below as a missing
  // target, and the top-level `url` is not consulted.
  if (platforms == doc->end() || platforms->is_null()) {
    BM_TRY(read_location(*doc, r));
    return r;
  }
  if (!platforms->is_object()) return fail("the `platforms` field of the updater response is not an object");
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end())
    return fail("the platform `" + std::string(target) + "` was not found on the response `platforms` object");
  if (!entry->is_object()) return fail("the `" + std::string(target) + "` platform entry is not an object");
  BM_TRY(read_location(*entry, r));
  return r;
}

}  // namespace bm::updater
