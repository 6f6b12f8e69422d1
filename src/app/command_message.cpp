#include "app/command_message.hpp"

#include "common/text/text.hpp"

namespace bm {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Longer keys are not "id"; a longer id is not one worth answering to.
constexpr size_t kMaxKeyBytes = 16;
constexpr size_t kMaxIdBytes = 256;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `i`, or -1.
long escape_unit(std::string_view t, size_t i) {
  if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return -1;
  long v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int h = hex_value(t[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// The text with every escape of an unpaired surrogate written as U+FFFD;
// none when there is none.
std::optional<std::string> mend_lone_surrogates(std::string_view t) {
  std::optional<std::string> out;
  size_t copied = 0;
  bool in_string = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    long unit = escape_unit(t, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      ++i;  // the escaped character
      continue;
    }
    long next = escape_unit(t, i + 6);
    if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      i += 11;  // a proper pair
      continue;
    }
    if (!out) out.emplace();
    out->append(t.substr(copied, i - copied)).append("\\uFFFD");
    copied = i + 6;
    i += 5;
  }
  if (out) out->append(t.substr(copied));
  return out;
}

}  // namespace

std::string message_too_long_text() { return fmt("command message longer than {} bytes", kMaxCommandMessageBytes); }

void MessageIdScan::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (at_ == At::done) return;
    step(c);
  }
}

void MessageIdScan::keep(char c) {
  if (!is_id_) return;
  if (value_.size() < kMaxIdBytes) value_.push_back(c);
  else value_long_ = true;
}

void MessageIdScan::end_value() {
  if (is_id_) {
    auto v = value_long_ ? Result<json::Json>(fail("")) : json::parse_lenient(value_);
    if (v && (v->is_number() || v->is_string() || v->is_null())) id_ = std::move(*v);
    else id_.reset();
  }
  at_ = At::after_value;
}

void MessageIdScan::begin_value(char c) {
  value_.clear();
  value_long_ = false;
  escape_ = false;
  keep(c);
  if (c == '"') {
    at_ = At::string;
  } else if (c == '{' || c == '[') {
    at_ = At::container;
    depth_ = 1;
    in_string_ = false;
  } else {
    at_ = At::scalar;
  }
}

void MessageIdScan::step(char c) {
  switch (at_) {
    case At::start:
      if (!is_space(c)) at_ = c == '{' ? At::before_key : At::done;
      return;
    case At::before_key:
      if (is_space(c)) return;
      if (c != '"') {
        at_ = At::done;
        return;
      }
      key_.clear();
      key_long_ = false;
      escape_ = false;
      at_ = At::key;
      return;
    case At::key:
      if (!escape_ && c == '"') {
        is_id_ = false;
        if (!key_long_) {
          auto k = json::parse_lenient("\"" + key_ + "\"");
          is_id_ = k && k->is_string() && k->get_ref<const std::string&>() == "id";
        }
        at_ = At::after_key;
        return;
      }
      escape_ = !escape_ && c == '\\';
      if (key_.size() < kMaxKeyBytes) key_.push_back(c);
      else key_long_ = true;
      return;
    case At::after_key:
      if (!is_space(c)) at_ = c == ':' ? At::before_value : At::done;
      return;
    case At::before_value:
      if (!is_space(c)) begin_value(c);
      return;
    case At::string:
      keep(c);
      if (!escape_ && c == '"') end_value();
      else escape_ = !escape_ && c == '\\';
      return;
    case At::scalar:
      if (c == ',' || c == '}' || is_space(c)) {
        end_value();
        step(c);
      } else {
        keep(c);
      }
      return;
    case At::container:
      keep(c);
      if (in_string_) {
        if (!escape_ && c == '"') in_string_ = false;
        else escape_ = !escape_ && c == '\\';
      } else if (c == '"') {
        in_string_ = true;
        escape_ = false;
      } else if (c == '{' || c == '[') {
        ++depth_;
      } else if ((c == '}' || c == ']') && --depth_ == 0) {
        end_value();
      }
      return;
    case At::after_value:
      if (is_space(c)) return;
      at_ = c == ',' ? At::before_key : At::done;
      return;
    case At::done:
      return;
  }
}

std::optional<json::Json> MessageIdScan::id() const {
  if (at_ == At::scalar && is_id_) {
    // A number at the very end of the text ends there.
    MessageIdScan last = *this;
    last.end_value();
    return last.id_;
  }
  return id_;
}

std::optional<json::Json> salvage_message_id(std::string_view text) {
  MessageIdScan scan;
  scan.feed(text);
  return scan.id();
}

Result<json::Json> parse_command_message(std::string_view text) {
  std::optional<std::string> valid;
  if (!is_valid_utf8(text)) text = *(valid = to_valid_utf8(text));
  if (auto mended = mend_lone_surrogates(text)) return json::parse_lenient(*mended);
  return json::parse_lenient(text);
}

std::expected<json::Json, UnreadMessage> read_command_message(std::string_view text, std::string_view expected_form) {
  auto refuse = [&](std::string error) { return std::unexpected(UnreadMessage{salvage_message_id(text), std::move(error)}); };
  if (text.size() > kMaxCommandMessageBytes) return refuse(message_too_long_text());
  auto msg = parse_command_message(text);
  if (msg) return std::move(*msg);
  if (json::nests_deeper_than(text, json::kMaxDepth)) return refuse(json::nesting_error_text());
  return refuse(std::string(expected_form));
}

}  // namespace bm
