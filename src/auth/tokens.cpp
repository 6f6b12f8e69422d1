#include "auth/tokens.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "auth/api_call.hpp"
#include "common/text/text.hpp"
#include "state/state_file.hpp"

namespace bm::auth {

namespace {

constexpr const char* kNoAccessToken = "Сервер Brindlemoor не вернул access_token";
constexpr const char* kRefreshFailed = "Ошибка обновления сессии: {}";
constexpr const char* kRefreshUnreadable = "Ошибка разбора ответа refresh: {}";

constexpr size_t kLedgerSize = 16;
constexpr auto kRefreshLimit = std::chrono::seconds(15);

int64_t now_seconds(const TokenHome& home) {
  if (home.now) return home.now();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<int64_t>(0, secs.count());
}

// The record a spent refresh token gave, following later renewals of it.
std::optional<StoredTokens> already_renewed(const RenewalLedger& ledger, const std::string& refresh_token) {
  std::optional<StoredTokens> found;
  std::string wanted = refresh_token;
  for (size_t hops = 0; hops < kLedgerSize; ++hops) {
    auto it = std::find_if(ledger.spent.rbegin(), ledger.spent.rend(), [&](const auto& e) { return e.first == wanted; });
    if (it == ledger.spent.rend()) break;
    found = it->second;
    if (!found->refreshToken || *found->refreshToken == wanted) break;
    wanted = *found->refreshToken;
  }
  return found;
}

// Stores a renewal in AppState and state.json when AppState still holds the
// record the work started from; the save writes AppState's current settings.
void store_renewal(WorkCopy& work, const TokenHome& home, const StoredTokens& renewed) {
  if (!home.state) return;
  auto state = home.state->lock();
  if (!state) return;
  PersistedState& current = **state;
  if (current.tokens == work.base) {
    current.tokens = renewed;
    (void)save_persisted_state(current, home.state_file);  // the new tokens are used even when it fails
    work.base = renewed;
  } else if (current.tokens == renewed) {
    work.base = renewed;  // another command stored this renewal already
  }
  // Otherwise a logout, a sign-in or a newer renewal came meanwhile: it stays.
}

}  // namespace

Result<WorkCopy> copy_work(Guarded<PersistedState>& state) {
  auto lock = state.lock();
  if (!lock) return fail(kStateLockPoisoned);
  return WorkCopy{(*lock)->tokens, (*lock)->tokens, clone_launcher_settings((*lock)->settings)};
}

Status write_back(Guarded<PersistedState>& state, const WorkCopy& work) {
  auto lock = state.lock();
  if (!lock) return fail(kStateLockPoisoned);
  if ((*lock)->tokens == work.base) (*lock)->tokens = work.tokens;
  return {};
}

Result<StoredTokens> parse_token_response(const json::Json& answer) {
  const json::Json* root = &answer;
  if (answer.is_object()) {
    if (auto it = answer.find("data"); it != answer.end()) root = &*it;
  }
  if (!root->is_object()) return fail(kNoAccessToken);
  auto access = root->find("access_token");
  if (access == root->end() || !access->is_object()) return fail(kNoAccessToken);
  auto token = access->find("token");
  if (token == access->end() || !token->is_string()) return fail(kNoAccessToken);
  StoredTokens out;
  out.accessToken = token->get<std::string>();
  if (auto exp = access->find("expires_at"); exp != access->end()) {
    if (exp->is_number_integer() && !exp->is_number_unsigned()) {
      out.accessExpiresAt = exp->get<int64_t>();
    } else if (exp->is_number_unsigned() && exp->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
      out.accessExpiresAt = static_cast<int64_t>(exp->get<uint64_t>());
    }
  }
  if (auto refresh = root->find("refresh_token"); refresh != root->end() && refresh->is_object()) {
    if (auto t = refresh->find("token"); t != refresh->end() && t->is_string()) out.refreshToken = t->get<std::string>();
  }
  return out;
}

Result<StoredTokens> refresh_tokens(std::string_view token_base, const std::string& refresh_token) {
  WebRequest request;
  request.method = "POST";
  request.url = std::string(token_base) + "/auth/connect/token";
  request.json = json_body({{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}});
  request.limit = kRefreshLimit;
  auto answer = send_web_request(request, [](const std::string& cause) { return fmt(kRefreshFailed, cause); });
  if (!answer) return fail(answer.error());
  if (answer->status < 200 || answer->status > 299) return fail(kSignInAgain);
  auto value = json::parse_lenient(answer->body);
  if (!value) return fail(fmt(kRefreshUnreadable, value.error()));
  auto tokens = parse_token_response(*value);
  if (!tokens) return tokens;
  if (!tokens->refreshToken) tokens->refreshToken = refresh_token;
  return tokens;
}

Result<std::string> refresh_and_store_tokens(WorkCopy& work, const TokenHome& home) {
  if (!work.tokens.refreshToken) return fail(kSignInAgain);
  const std::string spent = *work.tokens.refreshToken;
  std::unique_lock<std::mutex> single_flight;
  if (home.ledger) single_flight = std::unique_lock(home.ledger->mutex);
  std::optional<StoredTokens> renewed = home.ledger ? already_renewed(*home.ledger, spent) : std::nullopt;
  // A service that keeps its refresh token gives the same key again: a record
  // the work already holds is no renewal.
  if (renewed && *renewed == work.tokens) renewed.reset();
  if (!renewed) {
    auto fresh = refresh_tokens(home.token_base, spent);
    if (!fresh) return fail(fresh.error());
    renewed = std::move(*fresh);
    if (home.ledger) {
      home.ledger->spent.emplace_back(spent, *renewed);
      if (home.ledger->spent.size() > kLedgerSize) home.ledger->spent.pop_front();
    }
  }
  store_renewal(work, home, *renewed);
  work.tokens = *renewed;
  return *renewed->accessToken;
}

Result<std::string> valid_access_token(WorkCopy& work, const TokenHome& home) {
  if (work.tokens.accessExpiresAt && work.tokens.refreshToken &&
      *work.tokens.accessExpiresAt <= now_seconds(home) + kRenewalMarginSeconds) {
    auto renewed = refresh_and_store_tokens(work, home);
    if (renewed) return renewed;
    // Before expiry a failed renewal is silent: the server decides on the old token.
  }
  if (work.tokens.accessToken) return *work.tokens.accessToken;
  return fail(kSignInRequired);
}

Status logout(Guarded<PersistedState>& state, const std::filesystem::path& state_file) {
  auto lock = state.lock();
  if (!lock) return fail(kStateLockPoisoned);
  (*lock)->tokens = StoredTokens{};
  return save_persisted_state(**lock, state_file);
}

}  // namespace bm::auth
