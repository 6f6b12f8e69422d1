#pragma once
// The one rule set for reading our own records from JSON:
// - the root is an object or the array form (field values in declared order);
// - keys match exactly, unknown keys are skipped, a repeated key fails;
// - integers are range-checked, never converted from strings or fractions;
// - only JSON white space around the root, no byte-order mark, valid UTF-8.
// Records are written with nlohmann::ordered_json in declared order, absent
// values as null.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace bm::json {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// The deepest nesting of arrays and objects any parse here accepts; deeper
// input fails with "nesting deeper than N levels" before anything is built, so
// no recursive copy, dump or destruction can exhaust the stack.
inline constexpr size_t kMaxDepth = 128;

// Whether arrays and objects in `text` nest deeper than `limit` (brackets
// inside strings do not count). Linear, no allocation.
bool nests_deeper_than(std::string_view text, size_t limit);
// "nesting deeper than N levels" (N = kMaxDepth).
std::string nesting_error_text();

// Parses a whole document. A key repeated in an object is kept under a marker so
// that RecordReader can refuse it when it names a field.
Result<Json> parse_strict(std::string_view text);

// Parses leniently (last of two equal keys wins), for answers passed through.
Result<Json> parse_lenient(std::string_view text);

// A value from parse_strict with its repeated-key marks resolved, the last of
// two equal keys winning: for free-form values carried inside a record.
Json last_key_wins(const Json& v);

// How a value is named in a type error: `string "x"`, `integer `-1``, `map`, ...
// A string longer than kQuotedValueBytes is quoted by its start and "...".
inline constexpr size_t kQuotedValueBytes = 64;
std::string describe(const Json& v);

// Opens a record for field-by-field reading from an object or its array form.
class RecordReader {
 public:
  // keys: the JSON keys in declared order; min_array: the shortest array form
  // accepted (trailing optional fields may be left out down to that length).
  static Result<RecordReader> open(const Json& v, std::string_view record, std::span<const std::string_view> keys,
                                   size_t min_array);
  // The value of field i, or nullptr when the key is absent.
  const Json* field(size_t i) const { return values_[i]; }
  std::string_view key(size_t i) const { return keys_[i]; }

 private:
  std::span<const std::string_view> keys_;
  std::vector<const Json*> values_;
};

// A JSON array read element by element; the first failing element decides.
template <class T, class F>
Result<std::vector<T>> read_list(const Json& v, F&& read_one) {
  if (!v.is_array()) return fail("invalid type: " + describe(v) + ", expected a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto r = read_one(item);
    if (!r) return fail(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

Result<std::vector<std::string>> string_list(const Json& v);

// Type checks of one value, with the reader's wording of the failure.
Result<std::string> as_string(const Json& v);
Result<bool> as_bool(const Json& v);
Result<uint32_t> as_u32(const Json& v);
Result<uint64_t> as_u64(const Json& v);
Result<int64_t> as_i64(const Json& v);

// Writes absent values as null.
template <class T>
Ordered or_null(const std::optional<T>& v) {
  return v ? Ordered(*v) : Ordered(nullptr);
}

// Compact and pretty (two-space) text; invalid UTF-8 is replaced, never thrown.
std::string dump_compact(const Ordered& v);
std::string dump_pretty(const Ordered& v);
std::string dump_compact(const Json& v);

}  // namespace bm::json
