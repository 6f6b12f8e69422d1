#pragma once
// An answer worked out before anyone asks for it: the desktop starts renewing
// the stored session while its page still loads, and the page's start-up
// call, which waits for that answer, takes it instead of asking the server
// again. Only the first call takes it; every later one works anew.
#include <functional>
#include <future>
#include <mutex>
#include <optional>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm {

struct EarlyAnswer {
  std::mutex mutex;
  std::optional<std::shared_future<Result<json::Ordered>>> answer;  // started and not taken yet
};

// Starts `work` through `spawn`; a thrown error is kept for the taker. The
// spawner's error when it cannot start (nothing is left waiting then).
Status start_early(EarlyAnswer& early, std::function<Result<json::Ordered>()> work,
                   const std::function<Status(std::function<void()>)>& spawn);

// The early answer, waited for, when one was started and not taken yet; its
// work's thrown error is thrown here. Empty when there is none, or when its
// work was dropped unrun.
std::optional<Result<json::Ordered>> take_early(EarlyAnswer& early);

// Forgets an answer not taken yet, without waiting for it: it belongs to an
// account that has signed out since.
void drop_early(EarlyAnswer& early);

}  // namespace bm
