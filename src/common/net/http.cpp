#include "common/net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "common/net/ca_bundle.hpp"
#include "common/net/http_head.hpp"
#include "common/text/text.hpp"

namespace bm::http {

namespace {

// Redirects followed before the request fails, like common HTTP clients do.
constexpr long kMaxRedirects = 10;
// Bodies arrive in pieces this large: a few hundred receive and write calls
// for a runtime archive instead of thousands of 16 KiB ones.
constexpr long kReceiveBuffer = 256 * 1024;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One transfer's state, shared with libcurl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  const BodySink* sink = nullptr;  // nullptr: collect the body
  bool follow_redirects = true;
  Response head;
  bool head_delivered = false;
  bool refused_by_head = false;  // on_head declined the body
  bool aborted_by_data = false;  // on_data declined a chunk
  std::optional<uint64_t> max_body;
  uint64_t received = 0;
  bool too_large = false;  // the body went (or was declared) past max_body
  const std::atomic<bool>* cancelled = nullptr;
  bool cancel_seen = false;
  uint64_t head_bytes = 0;
  bool head_too_large = false;

  bool is_final_block() const {
    if (head.status >= 100 && head.status < 200) return false;
    if (follow_redirects && is_redirect(head.status) && head.header("Location")) return false;
    return true;
  }

  // Called at the end of a header block; false aborts the transfer.
  bool end_block() {
    if (!is_final_block()) return true;
    head.content_length = declared_length(head);
    char* final_url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url) head.url = final_url;
    head_delivered = true;
    if (sink && sink->on_head && !sink->on_head(head)) {
      refused_by_head = true;
      return false;
    }
    if (max_body && head.content_length && *head.content_length > *max_body) {
      too_large = true;  // no byte of it is worth reading
      return false;
    }
    return true;
  }
};

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->cancelled->load()) return 0;
  t->cancel_seen = true;
  return 1;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  t->head_bytes += len;
  if (t->head_bytes > kMaxHeadBytes) {
    t->head_too_large = true;
    return 0;
  }
  switch (apply_head_line(t->head, std::string_view(data, len))) {
    case HeadLine::end: return t->end_block() ? len : 0;
    default: return len;
  }
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  std::string_view chunk(data, len);
  t->received += len;
  if (t->max_body && t->received > *t->max_body) {
    t->too_large = true;
    return 0;
  }
  if (!t->sink) {
    t->head.body.append(chunk);
    return len;
  }
  if (t->sink->on_data && !t->sink->on_data(chunk)) {
    t->aborted_by_data = true;
    return 0;
  }
  return len;
}

bool is_loopback_host(std::string host) {
  host = to_lower_ascii(host);
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 as a dotted quad of decimal numbers.
  int parts = 0;
  std::string_view rest = host;
  bool first_is_127 = false;
  while (true) {
    auto dot = rest.find('.');
    auto part = rest.substr(0, dot);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
    int v = std::stoi(std::string(part));
    if (v > 255) return false;
    if (parts == 0) first_is_127 = (v == 127);
    ++parts;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts == 4 && first_is_127;
}

// `reference` (absolute or relative) resolved against `base`.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& reference) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK) {
    char* full = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) out = full;
    curl_free(full);
  }
  curl_url_cleanup(u);
  return out;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

std::string_view reason_phrase(long status) {
  // Every status code of the IANA registry that has a standard phrase.
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_error_text(const Response& response) {
  const char* kind = response.status >= 500 ? "server" : "client";
  std::string status = std::to_string(response.status);
  auto phrase = reason_phrase(response.status);
  // Appended piece by piece: `" " + std::string(...)` trips GCC 12's false
  // -Wrestrict at -O3.
  if (!phrase.empty()) status.append(" ").append(phrase);
  return fmt("HTTP status {} error ({}) for url ({})", kind, status, response.url);
}

std::string body_too_large_text(std::string_view url, uint64_t max_body) {
  return fmt("error reading response body for url ({}): the body is larger than {} bytes", url, max_body);
}

bool may_carry_token(std::string_view url) {
  CURLU* u = curl_url();
  if (!u) return false;
  std::string text(url);
  bool ok = false;
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      std::string s = to_lower_ascii(scheme);
      ok = s == "https" || (s == "http" && is_loopback_host(host));
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return ok;
}

struct Client::Impl {
  ClientOptions options;
  CURL* easy = nullptr;
  std::mutex mutex;  // one transfer at a time on this handle
  ~Impl() {
    if (easy) curl_easy_cleanup(easy);
  }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

Result<Client> Client::create(const ClientOptions& options) {
  global_init();
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->easy = curl_easy_init();
  if (!impl->easy) return fail("could not initialise the HTTP library");
  if (ca_bundle_pem().empty()) return fail("no trusted certificates built in");
  return Client(std::move(impl));
}

Result<Response, Error> Client::send(const Request& request) { return send(request, BodySink{}); }

namespace {

// The handle's connection, TLS and limit settings for one request.
void set_transport(CURL* easy, const ClientOptions& options, const Request& request, bool follow, char* errbuf) {
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  // A proxy's tunnel answer is not the file's head.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // TLS against the built-in roots only; no system path is consulted.
  curl_blob blob{const_cast<char*>(ca_bundle_pem().data()), ca_bundle_pem().size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Bodies arrive exactly as sent: no Accept-Encoding, no decoding.
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
  if (options.connect_timeout)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout->count()));
  if (options.total_timeout)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout->count()));
  if (options.low_speed) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.low_speed->bytes_per_second);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed->period.count()));
  }
  if (options.tcp_keepalive) {
    long secs = static_cast<long>(std::max<std::chrono::seconds::rep>(1, options.tcp_keepalive->count()));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, secs);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, secs);
  }
}

// The request's method and body.
void set_method(CURL* easy, const Request& request) {
  const std::string& m = request.method;
  if (m == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (m == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else if (m == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  if (request.body || m == "POST") {
    const std::string empty;
    const std::string& body = request.body ? *request.body : empty;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    if (m != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
}

// The request's headers, Range and bearer token; the answered list is the
// caller's to free once the transfer is over, `range` must outlive it too.
curl_slist* set_headers(CURL* easy, const Request& request, std::string& range) {
  curl_slist* headers = nullptr;
  for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  bool has_type = std::any_of(request.headers.begin(), request.headers.end(),
                              [](const auto& h) { return iequals(h.first, "Content-Type"); });
  if (!has_type) headers = curl_slist_append(headers, "Content-Type:");  // no made-up form type
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (request.range_from) {
    range = fmt("{}-", *request.range_from);
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  }
  if (request.bearer_token) {
    // Sent as credentials, so libcurl drops it when a redirect leaves the host.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
    curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, request.bearer_token->c_str());
  }
  return headers;
}

// What the handle says of the last answer: its address, status and redirect.
void read_final_head(CURL* easy, Response& head) {
  char* final_url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url) head.url = final_url;
  long code = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code) head.status = code;
  char* redirect = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) head.redirect_url = redirect;
  // A head refused by the sink ends the transfer before libcurl reads Location.
  if (!head.redirect_url && is_redirect(head.status))
    if (auto loc = head.header("Location")) head.redirect_url = resolve_reference(head.url, *loc);
}

// The answer, or the error the transfer ended with.
Result<Response, Error> outcome(Transfer& t, const Request& request, CURLcode rc, const char* errbuf) {
  if (t.refused_by_head) return std::move(t.head);
  if (t.too_large) return fail(ErrorKind::body_too_large, body_too_large_text(request.url, *t.max_body));
  if (t.head_too_large)
    return fail(fmt("error sending request for url ({}): the answer's head is larger than {} bytes", request.url,
                    kMaxHeadBytes));
  if (rc != CURLE_OK) {
    if (t.cancel_seen) return fail(std::string(kTransferCancelled));
    if (t.aborted_by_data) return fail("the body was refused by its receiver");
    std::string detail = errbuf[0] ? std::string(trim_head_space(errbuf)) : std::string(curl_easy_strerror(rc));
    if (t.head_delivered)
      return fail(ErrorKind::body_cut, fmt("error reading response body for url ({}): {}", request.url, detail));
    return fail(fmt("error sending request for url ({}): {}", request.url, detail));
  }
  if (!t.head_delivered) {
    // A block without its blank line (HTTP/0.9, odd servers): deliver it now.
    t.follow_redirects = false;
    if (!t.end_block() && t.too_large)
      return fail(ErrorKind::body_too_large, body_too_large_text(request.url, *t.max_body));
  }
  return std::move(t.head);
}

Result<Response, Error> perform(CURL* easy, const ClientOptions& options, const Request& request,
                                const BodySink* sink) {
  if (request.bearer_token && !may_carry_token(request.url))
    return fail(fmt("refusing to send an access token to {}: only https or loopback addresses may carry it",
                    request.url));

  // Reset keeps the handle's connection cache, so keep-alive spans requests.
  curl_easy_reset(easy);
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer t;
  t.easy = easy;
  t.sink = sink;
  const bool follow = request.follow_redirects.value_or(options.follow_redirects);
  t.follow_redirects = follow;
  t.max_body = request.max_body;
  if (!t.max_body && !sink) t.max_body = kDefaultMaxBody;

  set_transport(easy, options, request, follow, errbuf);
  set_method(easy, request);
  std::string range;
  curl_slist* headers = set_headers(easy, request, range);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  if (request.cancelled) {
    t.cancelled = request.cancelled;
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode rc = curl_easy_perform(easy);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
  // Nothing of this call may stay pointed at by the reused handle.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(headers);

  read_final_head(easy, t.head);
  return outcome(t, request, rc, errbuf);
}

}  // namespace

Result<Response, Error> Client::send(const Request& request, const BodySink& sink) {
  std::lock_guard lock(impl_->mutex);
  bool streaming = sink.on_head || sink.on_data;
  return perform(impl_->easy, impl_->options, request, streaming ? &sink : nullptr);
}

}  // namespace bm::http
