#include "minecraft/manifest.hpp"

#include <array>

#include "common/launcher_api.hpp"
#include "common/text.hpp"

namespace bm::minecraft {

namespace {

using json::Json;
using json::RecordReader;

using json::read_list;

// A list field that may be missing (empty) but not null.
template <class T, class F>
Result<std::vector<T>> list_or_empty(const Json* v, F&& read_one) {
  if (!v) return std::vector<T>{};
  return read_list<T>(*v, read_one);
}

template <class T, class F>
Result<std::vector<T>> req_list(const Json* v, std::string_view key, F&& read_one) {
  if (!v) return fail(fmt("missing field `{}`", key));
  return read_list<T>(*v, read_one);
}

Result<uint16_t> req_u16(const Json* v, std::string_view key) {
  if (!v) return fail(fmt("missing field `{}`", key));
  if (v->is_number_unsigned() && v->get<uint64_t>() <= 65535) return static_cast<uint16_t>(v->get<uint64_t>());
  if (v->is_number_integer() || v->is_number_unsigned())
    return fail(fmt("invalid value: {}, expected u16", json::describe(*v)));
  return fail(fmt("invalid type: {}, expected u16", json::describe(*v)));
}

constexpr std::array<std::string_view, 4> kAuthlibKeys = {"path", "urlPath", "sha256", "fallbackUrl"};
constexpr std::array<std::string_view, 5> kFileKeys = {"path", "urlPath", "sha256", "category", "optionalModId"};
constexpr std::array<std::string_view, 8> kModKeys = {"id",          "name",           "version",       "category",
                                                      "description", "defaultEnabled", "conflictsWith", "files"};
constexpr std::array<std::string_view, 9> kManifestKeys = {"minecraftVersion", "forgeVersion",    "yggdrasilUrl",
                                                           "filesBaseUrl",     "serverHost",      "serverPort",
                                                           "authlibInjector",  "optionalMods",    "files"};

Result<AuthlibEntry> read_authlib(const Json& v) {
  RecordReader r;
  BM_TRY_ASSIGN(r, RecordReader::open(v, "AuthlibEntry", kAuthlibKeys, 4));
  AuthlibEntry e;
  BM_TRY_ASSIGN(e.path, json::req_string(r.field(0), "path"));
  BM_TRY_ASSIGN(e.urlPath, json::opt_string(r.field(1)));
  BM_TRY_ASSIGN(e.sha256, json::opt_string(r.field(2)));
  BM_TRY_ASSIGN(e.fallbackUrl, json::req_string(r.field(3), "fallbackUrl"));
  return e;
}

Result<ManifestFile> read_file(const Json& v) {
  RecordReader r;
  BM_TRY_ASSIGN(r, RecordReader::open(v, "ManifestFile", kFileKeys, 4));
  ManifestFile f;
  BM_TRY_ASSIGN(f.path, json::req_string(r.field(0), "path"));
  BM_TRY_ASSIGN(f.urlPath, json::req_string(r.field(1), "urlPath"));
  BM_TRY_ASSIGN(f.sha256, json::req_string(r.field(2), "sha256"));
  BM_TRY_ASSIGN(f.category, json::req_string(r.field(3), "category"));
  BM_TRY_ASSIGN(f.optionalModId, json::opt_string(r.field(4)));
  return f;
}

Result<std::vector<std::string>> strings_or_empty(const Json* v) {
  if (!v) return std::vector<std::string>{};
  return json::string_list(*v);
}

Result<OptionalModEntry> read_mod(const Json& v) {
  RecordReader r;
  BM_TRY_ASSIGN(r, RecordReader::open(v, "OptionalModEntry", kModKeys, 2));
  OptionalModEntry m;
  BM_TRY_ASSIGN(m.id, json::req_string(r.field(0), "id"));
  BM_TRY_ASSIGN(m.name, json::req_string(r.field(1), "name"));
  BM_TRY_ASSIGN(m.version, json::string_or(r.field(2), ""));
  BM_TRY_ASSIGN(m.category, json::string_or(r.field(3), ""));
  BM_TRY_ASSIGN(m.description, json::string_or(r.field(4), ""));
  BM_TRY_ASSIGN(m.defaultEnabled, json::bool_or(r.field(5), false));
  BM_TRY_ASSIGN(m.conflictsWith, strings_or_empty(r.field(6)));
  BM_TRY_ASSIGN(m.files, strings_or_empty(r.field(7)));
  return m;
}

Result<ModpackManifest> read_manifest(const Json& v) {
  RecordReader r;
  BM_TRY_ASSIGN(r, RecordReader::open(v, "ModpackManifest", kManifestKeys, 9));
  ModpackManifest m;
  BM_TRY_ASSIGN(m.minecraftVersion, json::req_string(r.field(0), "minecraftVersion"));
  BM_TRY_ASSIGN(m.forgeVersion, json::opt_string(r.field(1)));
  BM_TRY_ASSIGN(m.yggdrasilUrl, json::req_string(r.field(2), "yggdrasilUrl"));
  BM_TRY_ASSIGN(m.filesBaseUrl, json::req_string(r.field(3), "filesBaseUrl"));
  BM_TRY_ASSIGN(m.serverHost, json::req_string(r.field(4), "serverHost"));
  BM_TRY_ASSIGN(m.serverPort, req_u16(r.field(5), "serverPort"));
  if (!r.field(6)) return fail("missing field `authlibInjector`");
  BM_TRY_ASSIGN(m.authlibInjector, read_authlib(*r.field(6)));
  BM_TRY_ASSIGN(m.optionalMods, list_or_empty<OptionalModEntry>(r.field(7), read_mod));
  BM_TRY_ASSIGN(m.files, req_list<ManifestFile>(r.field(8), "files", read_file));
  return m;
}

// The client's wording for a body that is not a manifest.
constexpr const char* kDecodeError = "error decoding response body";
// A modpack manifest lists a few hundred files; a longer body is refused.
constexpr uint64_t kModpackManifestCap = 16ull << 20;

}  // namespace

Result<ModpackManifest> parse_manifest(std::string_view body) {
  Json v;
  BM_TRY_ASSIGN(v, json::parse_strict(body));
  return read_manifest(v);
}

const ManifestCaller kLaunchManifest{
    .client = {.connect_timeout = std::chrono::seconds(15), .total_timeout = std::chrono::seconds(600)},
    .transport_text = "Не удалось получить манифест сборки: {}",
    .status_text = "Манифест сборки ещё не опубликован на сервере (HTTP {})",
    .parse_text = "Ошибка разбора манифеста сборки: {}",
};
const ManifestCaller kOptionalModsManifest{
    .client = {.total_timeout = std::chrono::seconds(15)},
    .transport_text = "Не удалось получить список модов: {}",
    .status_text = "Ошибка получения списка модов (HTTP {})",
    .parse_text = "Ошибка разбора манифеста: {}",
};
const ManifestCaller kRepairManifest{
    .client = {.total_timeout = std::chrono::seconds(120)},
    .transport_text = "Не удалось загрузить манифест сборки: {}",
    .status_text = "Ошибка манифеста сборки: {}",
    .parse_text = "Некорректный JSON манифеста: {}",
    .status_text_takes_error = true,
};

Result<ModpackManifest> fetch_manifest(http::Client& client, std::string_view mc_auth_url, const ManifestCaller& caller) {
  const std::string url = launcher_api::url(mc_auth_url, launcher_api::kManifest);
  auto is_error_status = [&](long s) { return caller.status_text_takes_error ? (s >= 400 && s <= 599) : (s < 200 || s > 299); };

  bool head_seen = false;
  std::optional<http::Response> head;
  std::string body;
  http::BodySink sink{
      .on_head =
          [&](const http::Response& h) {
            head_seen = true;
            head = h;
            return !is_error_status(h.status);
          },
      .on_data =
          [&](std::string_view chunk) {
            body.append(chunk);
            return true;
          },
  };
  auto r = client.send({.url = url, .max_body = kModpackManifestCap}, sink);
  if (!r && !head_seen) return fail(fmt(caller.transport_text, r.error()));
  if (is_error_status(head->status)) {
    if (caller.status_text_takes_error) return fail(fmt(caller.status_text, http::status_error_text(*head)));
    return fail(fmt(caller.status_text, head->status));
  }
  if (!r) return fail(fmt(caller.parse_text, r.error()));
  auto manifest = parse_manifest(body);
  if (!manifest) return fail(fmt(caller.parse_text, kDecodeError));
  return manifest;
}

Result<ModpackManifest> fetch_manifest(std::string_view mc_auth_url, const ManifestCaller& caller) {
  auto client = http::Client::create(caller.client);
  if (!client) return fail(fmt("HTTP client error: {}", client.error()));
  return fetch_manifest(*client, mc_auth_url, caller);
}

json::Ordered optional_mod_to_json(const OptionalModEntry& mod) {
  json::Ordered o = json::Ordered::object();
  o["id"] = mod.id;
  o["name"] = mod.name;
  o["version"] = mod.version;
  o["category"] = mod.category;
  o["description"] = mod.description;
  o["defaultEnabled"] = mod.defaultEnabled;
  o["conflictsWith"] = mod.conflictsWith;
  o["files"] = mod.files;
  return o;
}

json::Ordered optional_mods_to_json(const std::vector<OptionalModEntry>& mods) {
  json::Ordered a = json::Ordered::array();
  for (const auto& m : mods) a.push_back(optional_mod_to_json(m));
  return a;
}

std::string optional_mods_to_text(const std::vector<OptionalModEntry>& mods) {
  return json::dump_compact(optional_mods_to_json(mods));
}

}  // namespace bm::minecraft
