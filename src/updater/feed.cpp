#include "updater/feed.hpp"

#include "common/json/json_strict.hpp"
#include "common/text/text.hpp"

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

// The version, notes and date; the package's place is read separately.
Result<Release> read_header(const Json& doc) {
  Release r;
  std::optional<std::string> version;
  BM_TRY_ASSIGN(version, optional_string(doc, "version"));
  if (!version) BM_TRY_ASSIGN(version, optional_string(doc, "name"));
  if (!version) return fail("the `version` field was not set on the updater response");
  BM_TRY_ASSIGN(r.version, parse_version(*version));

  BM_TRY_ASSIGN(r.notes, optional_string(doc, "notes"));

  std::optional<std::string> date;
  BM_TRY_ASSIGN(date, optional_string(doc, "pub_date"));
  if (date) {
    auto d = parse_rfc3339(*date);
    if (!d) return fail("the `pub_date` field of the updater response: " + d.error());
    r.pub_date = *d;
  }
  return r;
}

Status read_platform(const Json& doc, std::string_view target, Release& r) {
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || platforms->is_null()) return read_location(doc, r);
  if (!platforms->is_object()) return fail("the `platforms` field of the updater response is not an object");
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end())
    return fail("the platform `" + std::string(target) + "` was not found on the response `platforms` object");
  if (!entry->is_object()) return fail("the `" + std::string(target) + "` platform entry is not an object");
  return read_location(*entry, r);
}

Result<Json> read_document(std::string_view body) {
  auto doc = json::parse_lenient(body);
  // The reader's own words (positions, tokens) mean nothing to a player: a web
  // page in the feed's place is recognised by its start.
  if (!doc) return fail("the updater response is not JSON: it starts with " + Json(short_start(body, 32)).dump());
  if (!doc->is_object()) return fail("the updater response is not a JSON object");
  return std::move(*doc);
}

}  // namespace

Result<Release> parse_feed(std::string_view body, std::string_view target) {
  Json doc;
  BM_TRY_ASSIGN(doc, read_document(body));
  Release r;
  BM_TRY_ASSIGN(r, read_header(doc));
  BM_TRY(read_platform(doc, target, r));
  return r;
}

Result<std::optional<Release>> parse_offer(std::string_view body, const Version& running, std::string_view target) {
  Json doc;
  BM_TRY_ASSIGN(doc, read_document(body));
  Release r;
  BM_TRY_ASSIGN(r, read_header(doc));
  if (compare_versions(r.version, running) <= 0) return std::optional<Release>();
  BM_TRY(read_platform(doc, target, r));
  return std::optional<Release>(std::move(r));
}

}  // namespace bm::updater
