#pragma once
// One table per JSON record: for each field its key, its member and the rule for
// an absent key or null. The same table drives the strict reader (the rules of
// json_strict.hpp, fields read in declared order, the first failure deciding)
// and the writer (declared order, absent values as null).
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json/json_strict.hpp"

namespace bm::json {

template <class R>
struct Field {
  std::string_view key;
  // Reads the field's value (nullptr when the key is absent) into the record.
  std::function<Status(const Json* value, R& record)> read;
  // Empty for a member no writer knows (a record that is only read).
  std::function<Ordered(const R& record)> write;
};

template <class R>
class RecordTable {
 public:
  // `min_array`: the shortest array form accepted (trailing fields may be left out).
  RecordTable(std::string_view name, size_t min_array, std::vector<Field<R>> fields)
      : name_(name), min_array_(min_array), fields_(std::move(fields)) {
    for (const auto& f : fields_) keys_.push_back(f.key);
  }

  // Reads into a copy of `start` (the values of fields the reader leaves alone).
  Result<R> read(const Json& v, R start = {}) const {
    auto rec = RecordReader::open(v, name_, keys_, min_array_);
    if (!rec) return fail(rec.error());
    for (size_t i = 0; i < fields_.size(); ++i) BM_TRY(fields_[i].read(rec->field(i), start));
    return start;
  }

  Ordered write(const R& r) const {
    Ordered o = Ordered::object();
    for (const auto& f : fields_) o[std::string(f.key)] = f.write ? f.write(r) : Ordered(nullptr);
    return o;
  }

  std::span<const std::string_view> keys() const { return keys_; }

 private:
  std::string_view name_;
  size_t min_array_;
  std::vector<Field<R>> fields_;
  std::vector<std::string_view> keys_;
};

// The typed reader of a present value, by the member's type.
inline Result<std::string> read_as(const Json& v, std::string*) { return as_string(v); }
inline Result<bool> read_as(const Json& v, bool*) { return as_bool(v); }
inline Result<uint32_t> read_as(const Json& v, uint32_t*) { return as_u32(v); }
inline Result<uint64_t> read_as(const Json& v, uint64_t*) { return as_u64(v); }
inline Result<int64_t> read_as(const Json& v, int64_t*) { return as_i64(v); }
inline Result<std::vector<std::string>> read_as(const Json& v, std::vector<std::string>*) { return string_list(v); }

template <class T>
Result<T> read_present(const Json& v) {
  return read_as(v, static_cast<T*>(nullptr));
}

template <class T>
using ValueReader = std::function<Result<T>(const Json&)>;

template <class R, class T>
std::function<Ordered(const R&)> member_writer(T R::*member) {
  if constexpr (std::is_constructible_v<Ordered, const T&>) {
    return [member](const R& r) { return Ordered(r.*member); };
  } else {
    return {};
  }
}

// Absent: "missing field `key`"; null: a type error.
template <class R, class T>
Field<R> required(std::string_view key, T R::*member, ValueReader<T> reader = read_present<T>) {
  return {key,
          [key, member, reader](const Json* v, R& r) -> Status {
            if (!v) return fail("missing field `" + std::string(key) + "`");
            BM_TRY_ASSIGN(r.*member, reader(*v));
            return {};
          },
          member_writer(member)};
}

// Absent: `fallback`; null: a type error.
template <class R, class T>
Field<R> or_default(std::string_view key, T R::*member, T fallback, ValueReader<T> reader = read_present<T>) {
  return {key,
          [member, fallback, reader](const Json* v, R& r) -> Status {
            if (!v) {
              r.*member = fallback;
              return {};
            }
            BM_TRY_ASSIGN(r.*member, reader(*v));
            return {};
          },
          member_writer(member)};
}

// Absent or null: no value. `reader` replaces the reader of the member's type.
template <class R, class T>
Field<R> optional(std::string_view key, std::optional<T> R::*member, ValueReader<T> reader = read_present<T>) {
  return {key,
          [member, reader](const Json* v, R& r) -> Status {
            if (!v || v->is_null()) {
              r.*member = std::nullopt;
              return {};
            }
            BM_TRY_ASSIGN(r.*member, reader(*v));
            return {};
          },
          [member](const R& r) { return or_null(r.*member); }};
}

// The same field whose value errors end with " in field `key`".
template <class R>
Field<R> naming_key(Field<R> f) {
  auto read = std::move(f.read);
  f.read = [read, key = f.key](const Json* v, R& r) -> Status {
    if (auto ok = read(v, r); !ok) return fail(ok.error() + " in field `" + std::string(key) + "`");
    return {};
  };
  return f;
}

}  // namespace bm::json
