#include "minecraft/manifest.hpp"

#include "common/json/json_record.hpp"
#include "common/net/launcher_api.hpp"
#include "common/text/text.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kBadU16Value = "invalid value: {}, expected u16";
constexpr const char* kBadU16Type = "invalid type: {}, expected u16";
constexpr const char* kClientFailed = "HTTP client error: {}";

using json::Json;

// The range is tested on the 64-bit value before the cast, which would otherwise turn 65536 into
// 0. 65535 passes; 65536 and -1 get the "invalid value" text; the string "25565" and the fraction
// 1.5 get "invalid type".
Result<uint16_t> as_u16(const Json& v) {
  if (v.is_number_unsigned() && v.get<uint64_t>() <= 65535) return static_cast<uint16_t>(v.get<uint64_t>());
  if (v.is_number_integer() || v.is_number_unsigned())
    return fail(fmt(kBadU16Value, json::describe(v)));
  return fail(fmt(kBadU16Type, json::describe(v)));
}

using A = AuthlibEntry;
using F = ManifestFile;
using O = OptionalModEntry;
using M = ModpackManifest;

// The table is a function-local static: it is built on the first call, thread-safely, and lives
// until the program ends. The other table functions do the same, so none depends on the
// initialization order of globals.
const json::RecordTable<A>& authlib_table() {
  static const json::RecordTable<A> table("AuthlibEntry", 4, {
      json::required("path", &A::path),
      json::optional("urlPath", &A::urlPath),
      json::optional("sha256", &A::sha256),
      json::required("fallbackUrl", &A::fallbackUrl),
  });
  return table;
}

const json::RecordTable<F>& file_table() {
  static const json::RecordTable<F> table("ManifestFile", 4, {
      json::required("path", &F::path),
      json::required("urlPath", &F::urlPath),
      json::required("sha256", &F::sha256),
      json::required("category", &F::category),
      json::optional("optionalModId", &F::optionalModId),
  });
  return table;
}

const json::RecordTable<O>& mod_table() {
  static const json::RecordTable<O> table("OptionalModEntry", 2, {
      json::required("id", &O::id),
      json::required("name", &O::name),
      json::or_default("version", &O::version, std::string()),
      json::or_default("category", &O::category, std::string()),
      json::or_default("description", &O::description, std::string()),
      json::or_default("defaultEnabled", &O::defaultEnabled, false),
      json::or_default("conflictsWith", &O::conflictsWith, std::vector<std::string>()),
      json::or_default("files", &O::files, std::vector<std::string>()),
  });
  return table;
}

// The returned reader keeps a reference to the table, so it must be given one that outlives it, as
// the static tables here do.
template <class T>
json::ValueReader<std::vector<T>> list_of(const json::RecordTable<T>& table) {
  return [&table](const Json& v) { return json::read_list<T>(v, [&](const Json& item) { return table.read(item); }); };
}

// Building this table calls mod_table and file_table at once, while authlib_table is first called
// when a manifest is read. The port needs its own reader, as_u16, for its range check.
const json::RecordTable<M>& manifest_table() {
  static const json::RecordTable<M> table("ModpackManifest", 9, {
      json::required("minecraftVersion", &M::minecraftVersion),
      json::optional("forgeVersion", &M::forgeVersion),
      json::required("yggdrasilUrl", &M::yggdrasilUrl),
      json::required("filesBaseUrl", &M::filesBaseUrl),
      json::required("serverHost", &M::serverHost),
      json::required<M, uint16_t>("serverPort", &M::serverPort, as_u16),
      json::required<M, AuthlibEntry>("authlibInjector", &M::authlibInjector,
                                      [](const Json& v) { return authlib_table().read(v); }),
      json::or_default("optionalMods", &M::optionalMods, std::vector<OptionalModEntry>(), list_of(mod_table())),
      json::required("files", &M::files, list_of(file_table())),
  });
  return table;
}

// The client's wording for a body that is not a manifest.
constexpr const char* kDecodeError = "error decoding response body";
// A modpack manifest lists a few hundred files; a longer body is refused.
constexpr uint64_t kModpackManifestCap = 16ull << 20;

}  // namespace

Result<ModpackManifest> parse_manifest(std::string_view body) {
  Json v;
  BM_TRY_ASSIGN(v, json::parse_strict(body));
  return manifest_table().read(v);
}

// The client limits in these callers are used by the overload that creates its own client.
// run_launch hands in its shared client, so there the limits of that client apply.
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
// status_text_takes_error changes two things: the placeholder receives the HTTP client's error
// text instead of the bare number, and only 400 to 599 count as failures.
const ManifestCaller kRepairManifest{
    .client = {.total_timeout = std::chrono::seconds(120)},
    .transport_text = "Не удалось загрузить манифест сборки: {}",
    .status_text = "Ошибка манифеста сборки: {}",
    .parse_text = "Некорректный JSON манифеста: {}",
    .status_text_takes_error = true,
};

Result<ModpackManifest> fetch_manifest(http::Client& client, std::string_view mc_auth_url, const ManifestCaller& caller) {
  const std::string url = launcher_api::url(mc_auth_url, launcher_api::kManifest);
  // A final status of 304 shows the difference: it is an error for callers that print the number,
  // but not for one that takes the error text.
  auto is_error_status = [&](long s) { return caller.status_text_takes_error ? (s >= 400 && s <= 599) : (s < 200 || s > 299); };

  bool head_seen = false;
  std::optional<http::Response> head;
  std::string body;
  http::BodySink sink{
      .on_head =
          [&](const http::Response& h) {
            head_seen = true;
            head = h;
            // Returning false for an error status refuses the body, so an error page is never
            // collected as a manifest.
            return !is_error_status(h.status);
          },
      .on_data =
          [&](std::string_view chunk) {
            body.append(chunk);
            return true;
          },
  };
  auto r = client.send({.url = url, .max_body = kModpackManifestCap}, sink);
  // Without a head there is no status to judge, so this is a transport failure. If a head did
  // arrive, the status is examined before r, and a transfer stopped by on_head still gets the
  // status text.
  if (!r && !head_seen) return fail(fmt(caller.transport_text, r.error()));
  if (is_error_status(head->status)) {
    if (caller.status_text_takes_error) return fail(fmt(caller.status_text, http::status_error_text(*head)));
    return fail(fmt(caller.status_text, head->status));
  }
  // The status was good but the transfer failed afterwards, for instance when the connection broke
  // mid-body. This is worded as a parse error, with the client's own reason.
  if (!r) return fail(fmt(caller.parse_text, r.error()));
  auto manifest = parse_manifest(body);
  // The parser's detailed reason is dropped for the fixed kDecodeError text; code that needs the
  // detail has to call parse_manifest itself.
  if (!manifest) return fail(fmt(caller.parse_text, kDecodeError));
  return manifest;
}

Result<ModpackManifest> fetch_manifest(std::string_view mc_auth_url, const ManifestCaller& caller) {
  auto client = http::Client::create(caller.client);
  if (!client) return fail(fmt(kClientFailed, client.error()));
  return fetch_manifest(*client, mc_auth_url, caller);
}

json::Ordered optional_mod_to_json(const OptionalModEntry& mod) { return mod_table().write(mod); }

json::Ordered optional_mods_to_json(const std::vector<OptionalModEntry>& mods) {
  // Created explicitly as an array, so an empty list is written as [] and not as null.
  json::Ordered a = json::Ordered::array();
  for (const auto& m : mods) a.push_back(optional_mod_to_json(m));
  return a;
}

std::string optional_mods_to_text(const std::vector<OptionalModEntry>& mods) {
  return json::dump_compact(optional_mods_to_json(mods));
}

}  // namespace bm::minecraft
