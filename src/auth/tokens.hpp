#pragma once
// The access token of authorised calls: which token a call sends, its renewal
// 60 s ahead of expiry or after a 401, and how a renewal reaches AppState and
// state.json without undoing a logout, a sign-in or another renewal.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "common/thread/guarded.hpp"
#include "state/settings.hpp"

namespace bm::auth {

inline constexpr const char* kSignInRequired = "Требуется вход через Brindlemoor";
inline constexpr const char* kSignInAgain = "Сессия Brindlemoor истекла, войдите повторно";
inline constexpr int64_t kRenewalMarginSeconds = 60;

// Single-flight renewals: one renewal at a time, and each refresh token is
// spent once; a command holding a token that was already spent takes the
// record its renewal gave instead of sending it again.
struct RenewalLedger {
  std::mutex mutex;
  std::deque<std::pair<std::string, StoredTokens>> spent;  // refresh token -> record it gave
};

// Where renewals are stored, and the outside services they need.
struct TokenHome {
  Guarded<PersistedState>* state = nullptr;  // AppState
  std::filesystem::path state_file;
  RenewalLedger* ledger = nullptr;
  std::string token_base;  // the token service, "/auth/connect/token" is appended
  std::function<int64_t()> now;  // wall clock, Unix seconds; the system clock when empty
};

// The token record and settings an authorised command hands its work.
struct WorkCopy {
  StoredTokens tokens;  // what the work sends and hands back
  StoredTokens base;    // AppState's record as the work last saw or stored it
  LauncherSettings settings;
};

// Copies the record and the settings under the lock ("State lock poisoned").
Result<WorkCopy> copy_work(Guarded<PersistedState>& state);
// Puts the work's record back unless AppState's record changed meanwhile
// (then the carried record is dropped). "State lock poisoned" on a poisoned lock.
Status write_back(Guarded<PersistedState>& state, const WorkCopy& work);

// Reads the token service's answer: the members of `data` when present.
Result<StoredTokens> parse_token_response(const json::Json& answer);

// Trades a refresh token for a new record; keeps the sent refresh token when
// the answer carries none. Changes no shared state.
Result<StoredTokens> refresh_tokens(std::string_view token_base, const std::string& refresh_token);

// Renews the work's record, stores it in AppState and state.json when AppState
// still holds the record the work started from, and answers the new access token.
Result<std::string> refresh_and_store_tokens(WorkCopy& work, const TokenHome& home);

// The access token to send: renewed first when it expires within 60 s and a
// refresh token is stored (a failed renewal falls back to the stored token).
Result<std::string> valid_access_token(WorkCopy& work, const TokenHome& home);

// The retry rule of every authorised call: a valid token, one call, and after
// a 401 with a refresh token stored one renewal and one more call.
// `call(token)` answers Result<T>; `unauthorized(const T&)` tells a 401.
template <class Call, class Unauthorized>
auto with_token_retry(WorkCopy& work, const TokenHome& home, Call&& call, Unauthorized&& unauthorized)
    -> decltype(call(std::string())) {
  auto token = valid_access_token(work, home);
  if (!token) return fail(token.error());
  auto outcome = call(*token);
  if (!outcome || !unauthorized(*outcome) || !work.tokens.refreshToken) return outcome;
  auto renewed = refresh_and_store_tokens(work, home);
  if (!renewed) return fail(renewed.error());
  return call(*renewed);
}

// Forgets the tokens in AppState and saves state.json while holding the lock.
Status logout(Guarded<PersistedState>& state, const std::filesystem::path& state_file);

}  // namespace bm::auth
