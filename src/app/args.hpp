#pragma once
// Reading a command's JSON arguments. Every failure is already the whole answer:
// "invalid args `{key}` for command `{command}`: {cause}".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm {

class Args {
 public:
  // `args` is empty when the call carried a raw byte body instead of JSON.
  Args(std::string_view command, const std::optional<json::Json>* args) : command_(command), args_(args) {}

  std::string_view command() const { return command_; }

  Result<std::string> string(std::string_view key) const { return read(key, json::as_string); }
  Result<bool> boolean(std::string_view key) const { return read(key, json::as_bool); }
  Result<uint32_t> u32(std::string_view key) const { return read(key, json::as_u32); }
  Result<std::optional<std::string>> opt_string(std::string_view key) const { return read_opt(key, json::as_string); }
  Result<std::optional<uint32_t>> opt_u32(std::string_view key) const { return read_opt(key, json::as_u32); }
  Result<std::optional<uint64_t>> opt_u64(std::string_view key) const { return read_opt(key, json::as_u64); }

  // A record read by its own reader, e.g. launcher_settings_from_json.
  template <class Reader>
  auto record(std::string_view key, Reader&& reader) const -> decltype(reader(std::declval<const json::Json&>())) {
    return read(key, reader);
  }

 private:
  std::string_view command_;
  const std::optional<json::Json>* args_;

  std::string invalid(std::string_view key, const std::string& cause) const;
  // The member under `key`; nullptr when absent; an error for a bytes payload.
  Result<const json::Json*> member(std::string_view key) const;

  template <class Reader>
  auto read(std::string_view key, Reader&& reader) const -> decltype(reader(std::declval<const json::Json&>())) {
    auto m = member(key);
    if (!m) return fail(m.error());
    if (!*m) return fail(invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
    auto r = reader(**m);
    if (!r) return fail(invalid(key, r.error()));
    return r;
  }

  template <class Reader>
  auto read_opt(std::string_view key, Reader&& reader) const
      -> Result<std::optional<typename decltype(reader(std::declval<const json::Json&>()))::value_type>> {
    using T = typename decltype(reader(std::declval<const json::Json&>()))::value_type;
    auto m = member(key);
    if (!m) return fail(m.error());
    if (!*m || (*m)->is_null()) return std::optional<T>();
    auto r = reader(**m);
    if (!r) return fail(invalid(key, r.error()));
    return std::optional<T>(std::move(*r));
  }
};

}  // namespace bm
