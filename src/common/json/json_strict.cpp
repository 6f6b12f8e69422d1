#include "common/json/json_strict.hpp"

#include <limits>

#include "common/text/text.hpp"

namespace bm::json {

namespace {

// Input keys are valid UTF-8, so a marker starting with 0xFF cannot be forged.
constexpr std::string_view kDuplicateMarker = "\xFF" "duplicate:";

// Builds a Json like nlohmann's own DOM parser, but records repeated keys.
class StrictSax : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::string error;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(v)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    Json& obj = *stack_.back();
    if (obj.contains(k)) {
      obj[std::string(kDuplicateMarker) + k] = true;
      pending_key_ = std::string(kDuplicateMarker) + "value:" + k;  // later value is dropped
    } else {
      pending_key_ = k;
    }
    return true;
  }
  bool end_object() override { stack_.pop_back(); return true; }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { stack_.pop_back(); return true; }
  bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    (void)pos;
    return false;
  }

 private:
  std::vector<Json*> stack_;
  std::string pending_key_;

  Json* place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[pending_key_];
    slot = std::move(v);
    return &slot;
  }
  bool put(Json v) { place(std::move(v)); return true; }
  bool open(Json v) { stack_.push_back(place(std::move(v))); return true; }
};

std::string number_text(const Json& v) { return v.dump(); }

// A reader's message quotes the token it stopped at, which can be as long as
// the input: only its start is kept.
std::string short_error(std::string_view message) {
  constexpr size_t kMaxErrorBytes = 256;
  if (message.size() <= kMaxErrorBytes) return to_valid_utf8(message);
  size_t cut = kMaxErrorBytes;
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
  return to_valid_utf8(message.substr(0, cut)) + "...";
}

}  // namespace

std::string nesting_error_text() { return fmt("nesting deeper than {} levels", kMaxDepth); }

bool nests_deeper_than(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<Json> parse_strict(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  if (nests_deeper_than(text, kMaxDepth)) return fail(nesting_error_text());
  if (text.starts_with("\xEF\xBB\xBF")) return fail("expected value at line 1 column 1");
  StrictSax sax;
  bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
  if (!ok) return fail(sax.error.empty() ? std::string("invalid JSON") : short_error(sax.error));
  return std::move(sax.root);
}

Result<Json> parse_lenient(std::string_view text) {
  if (nests_deeper_than(text, kMaxDepth)) return fail(nesting_error_text());
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return fail(short_error(e.what()));
  }
}

Json last_key_wins(const Json& v) {
  if (v.is_array()) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(last_key_wins(item));
    return out;
  }
  if (!v.is_object()) return v;
  const std::string later = std::string(kDuplicateMarker) + "value:";
  Json out = Json::object();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.key().starts_with(kDuplicateMarker)) out[it.key()] = last_key_wins(it.value());
  }
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key().starts_with(later)) out[it.key().substr(later.size())] = last_key_wins(it.value());
  }
  return out;
}

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return fmt("integer `{}`", number_text(v));
    case Json::value_t::number_float: return fmt("floating point `{}`", number_text(v));
    case Json::value_t::string: {
      // An error text quotes only the start of a long value.
      const auto& text = v.get_ref<const std::string&>();
      if (text.size() <= kQuotedValueBytes) return fmt("string {}", v.dump());
      size_t cut = kQuotedValueBytes;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      std::string quoted = Json(text.substr(0, cut)).dump();
      quoted.insert(quoted.size() - 1, "...");
      return fmt("string {}", quoted);
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Result<RecordReader> RecordReader::open(const Json& v, std::string_view record, std::span<const std::string_view> keys,
                                        size_t min_array) {
  RecordReader r;
  r.keys_ = keys;
  r.values_.assign(keys.size(), nullptr);
  if (v.is_object()) {
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string key(keys[i]);
      if (v.contains(std::string(kDuplicateMarker) + key)) return fail(fmt("duplicate field `{}`", key));
      auto it = v.find(key);
      if (it != v.end()) r.values_[i] = &*it;
    }
    return r;
  }
  if (v.is_array()) {
    if (v.size() < min_array || v.size() > keys.size())
      return fail(fmt("invalid length {}, expected struct {} with {} elements", v.size(), record, keys.size()));
    for (size_t i = 0; i < v.size(); ++i) r.values_[i] = &v[i];
    return r;
  }
  return fail(fmt("invalid type: {}, expected struct {}", describe(v), record));
}

Result<std::string> as_string(const Json& v) {
  if (!v.is_string()) return fail(fmt("invalid type: {}, expected a string", describe(v)));
  return v.get<std::string>();
}

Result<bool> as_bool(const Json& v) {
  if (!v.is_boolean()) return fail(fmt("invalid type: {}, expected a boolean", describe(v)));
  return v.get<bool>();
}

namespace {
template <class T>
Result<T> as_unsigned(const Json& v, std::string_view name) {
  if (v.is_number_unsigned()) {
    auto n = v.get<uint64_t>();
    if (n > std::numeric_limits<T>::max()) return fail(fmt("invalid value: integer `{}`, expected {}", n, name));
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<int64_t>();
    if (n < 0 || static_cast<uint64_t>(n) > std::numeric_limits<T>::max())
      return fail(fmt("invalid value: integer `{}`, expected {}", n, name));
    return static_cast<T>(n);
  }
  return fail(fmt("invalid type: {}, expected {}", describe(v), name));
}
}  // namespace

Result<uint32_t> as_u32(const Json& v) { return as_unsigned<uint32_t>(v, "u32"); }
Result<uint64_t> as_u64(const Json& v) { return as_unsigned<uint64_t>(v, "u64"); }

Result<int64_t> as_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    auto n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return fail(fmt("invalid value: integer `{}`, expected i64", n));
    return static_cast<int64_t>(n);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return fail(fmt("invalid type: {}, expected i64", describe(v)));
}

Result<std::vector<std::string>> string_list(const Json& v) { return read_list<std::string>(v, as_string); }

std::string dump_compact(const Ordered& v) { return v.dump(-1, ' ', false, Ordered::error_handler_t::replace); }
std::string dump_pretty(const Ordered& v) { return v.dump(2, ' ', false, Ordered::error_handler_t::replace); }
std::string dump_compact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace bm::json
