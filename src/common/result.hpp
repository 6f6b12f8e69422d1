#pragma once
// Errors are values: every operation answers its result or one error text.
#include <expected>
#include <string>
#include <utility>

namespace bm {

// A result nobody looks at is a warning: drop one only with an explicit (void).
template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
 public:
  using Base = std::expected<T, std::string>;
  using Base::Base;
  constexpr Result() = default;
  constexpr Result(Base b) : Base(std::move(b)) {}

  // Compared as the expected values they are (the library's value comparison
  // would otherwise take a Result for the value type).
  friend constexpr bool operator==(const Result& a, const Result& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace bm

// Assigns the value of a Result expression, or returns its error from the
// enclosing function (which must return a Result or Status).
#define BM_TRY_ASSIGN(target, expr)            \
  do {                                         \
    auto bm_try_r_ = (expr);                   \
    if (!bm_try_r_) return ::bm::fail(std::move(bm_try_r_.error())); \
    target = std::move(*bm_try_r_);            \
  } while (0)

// Returns the error of a Status expression from the enclosing function.
#define BM_TRY(expr)                           \
  do {                                         \
    auto bm_try_s_ = (expr);                   \
    if (!bm_try_s_) return ::bm::fail(std::move(bm_try_s_.error())); \
  } while (0)
