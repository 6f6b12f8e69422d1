#include "app/early_answer.hpp"

#include <exception>
#include <memory>

namespace bm {

Status start_early(EarlyAnswer& early, std::function<Result<json::Ordered>()> work,
                   const std::function<Status(std::function<void()>)>& spawn) {
  auto promise = std::make_shared<std::promise<Result<json::Ordered>>>();
  {
    std::lock_guard lock(early.mutex);
    early.answer = promise->get_future().share();
  }
  auto started = spawn([promise, work = std::move(work)] {
    try {
      promise->set_value(work());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  if (!started) {
    std::lock_guard lock(early.mutex);
    early.answer.reset();
  }
  return started;
}

std::optional<Result<json::Ordered>> take_early(EarlyAnswer& early) {
  std::optional<std::shared_future<Result<json::Ordered>>> answer;
  {
    std::lock_guard lock(early.mutex);
    answer.swap(early.answer);
  }
  if (!answer) return std::nullopt;
  try {
    return answer->get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the job went unrun, as at the application's end
  }
}

void drop_early(EarlyAnswer& early) {
  std::lock_guard lock(early.mutex);
  early.answer.reset();
}

}  // namespace bm
