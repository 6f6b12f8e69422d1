#pragma once
// Errors are values: every operation answers its result or one error text.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace bm {

// A result nobody looks at is a warning: drop one only with an explicit (void).
// The error is a text unless the operation's callers need more of it.
template <class T, class E = std::string>
class [[nodiscard]] Result : public std::expected<T, E> {
 public:
  using Base = std::expected<T, E>;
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

// The failures a caller acts on by their kind rather than by their text.
enum class ErrorKind {
  other,
  body_too_large,  // an answer's body went past the bound the caller set
  body_cut,        // an answer's body stopped arriving after its head
  end_of_stream,   // the peer closed before all bytes arrived
  timed_out,       // a bound on waiting ran out
};

// An error with its kind beside the text it shows. Wherever only the text
// matters it reads as that text; a text alone is of kind other.
struct Error {
  ErrorKind kind = ErrorKind::other;
  std::string text;

  Error() = default;
  Error(ErrorKind k, std::string t) : kind(k), text(std::move(t)) {}
  Error(std::string t) : text(std::move(t)) {}
  Error(const char* t) : text(t) {}
  operator const std::string&() const { return text; }
  friend bool operator==(const Error& e, std::string_view t) { return e.text == t; }
};

inline std::unexpected<Error> fail(ErrorKind kind, std::string text) {
  return std::unexpected(Error(kind, std::move(text)));
}

}  // namespace bm

// Assigns the value of a Result expression, or returns its error from the
// enclosing function (whose error type must take that error: a text, or the
// same kind of record).
#define BM_TRY_ASSIGN(target, expr)            \
  do {                                         \
    auto bm_try_r_ = (expr);                   \
    if (!bm_try_r_) return std::unexpected(std::move(bm_try_r_.error())); \
    target = std::move(*bm_try_r_);            \
  } while (0)

// Returns the error of a Status expression from the enclosing function.
#define BM_TRY(expr)                           \
  do {                                         \
    auto bm_try_s_ = (expr);                   \
    if (!bm_try_s_) return std::unexpected(std::move(bm_try_s_.error())); \
  } while (0)
