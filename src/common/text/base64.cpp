#include "common/text/base64.hpp"

#include <sodium.h>

namespace bm::base64 {

namespace {
void append_variant(std::string& out, std::string_view bytes, int variant) {
  const size_t start = out.size();
  const size_t len = sodium_base64_encoded_len(bytes.size(), variant);
  out.resize(start + len);
  sodium_bin2base64(out.data() + start, len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating NUL
}
}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  append_variant(out, bytes, sodium_base64_VARIANT_ORIGINAL);
  return out;
}

void encode_append(std::string& out, std::string_view bytes) {
  append_variant(out, bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string encode_url_nopad(std::string_view bytes) {
  std::string out;
  append_variant(out, bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

Result<std::string> decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                             nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL);
  if (rc != 0 || end != text.data() + text.size()) return fail("invalid Base64 text");
  out.resize(len);
  return out;
}

}  // namespace bm::base64
