#pragma once
// Blocking work of a command or a subsystem runs through run_blocking(), which
// turns an escaped exception into "Task join error: {}".
#include <exception>
#include <string>
#include <type_traits>

#include "common/result.hpp"

namespace bm {

inline std::string task_join_error(const std::string& cause) { return "Task join error: " + cause; }

// Runs blocking work; its result, or "Task join error: {}" when it threw.
template <class F>
auto run_blocking(F&& work) -> std::invoke_result_t<F> {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(task_join_error(e.what()));
  } catch (...) {
    return fail(task_join_error("task panicked"));
  }
}

}  // namespace bm
