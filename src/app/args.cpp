#include "app/args.hpp"

#include "common/text/text.hpp"

namespace bm {

std::string Args::invalid(std::string_view key, const std::string& cause) const {
  return fmt("invalid args `{}` for command `{}`: {}", key, command_, cause);
}

Result<const json::Json*> Args::member(std::string_view key) const {
  if (!args_->has_value())
    return fail(invalid(key, fmt("command {} expected a value for key {} but the IPC call used a bytes payload",
                                 command_, key)));
  const json::Json& obj = **args_;
  if (!obj.is_object()) return fail(invalid(key, fmt("invalid type: {}, expected a map of arguments", json::describe(obj))));
  auto it = obj.find(std::string(key));
  if (it == obj.end()) return static_cast<const json::Json*>(nullptr);
  // Points into the caller's JSON, which must outlive the use of the result.
  return &*it;
}

}  // namespace bm
