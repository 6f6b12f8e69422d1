#include "common/base64.hpp"

#include <sodium.h>

namespace bm::base64 {

namespace {
std::string encode_variant(std::string_view bytes, int variant) {
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
}  // namespace

std::string encode(std::string_view bytes) { return encode_variant(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::string encode_url_nopad(std::string_view bytes) {
  return encode_variant(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

Result<std::string> decode(std::string_view text) {
  // Four characters give at most three bytes and the extra 3 cover a remainder: 8 characters get a
  // 9-byte buffer.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                             nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL);
  // Given an end pointer, libsodium can stop early and still return 0, so the position is checked
  // too.
  if (rc != 0 || end != text.data() + text.size()) return fail("invalid Base64 text");
  out.resize(len);
  return out;
}

}  // namespace bm::base64
