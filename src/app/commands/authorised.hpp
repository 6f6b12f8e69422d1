#pragma once
// The pattern of every authorised account command: its work runs on a copy of
// AppState's token record and settings, and the record it hands back is put
// back afterwards (unless AppState's record changed meanwhile). Work that ends
// without an outcome leaves AppState alone.
#include <utility>

#include "app/app.hpp"
#include "auth/tokens.hpp"

namespace bm::commands {

inline auth::TokenHome token_home(App& app) {
  return auth::TokenHome{&app.state, app.state_file, &app.renewals, app.endpoints.tokenBase, {}};
}

template <class Work>
auto run_authorised(App& app, Work&& work)
    -> decltype(work(std::declval<auth::WorkCopy&>(), std::declval<const auth::TokenHome&>())) {
  auto copy = auth::copy_work(app.state);
  if (!copy) return fail(copy.error());
  const auth::TokenHome home = token_home(app);
  auto result = work(*copy, home);  // a thrown error skips the write-back; the dispatcher answers it
  BM_TRY(auth::write_back(app.state, *copy));
  return result;
}

}  // namespace bm::commands
