#include "auth/pkce.hpp"

#include <sodium.h>

#include "common/text/base64.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {
constexpr std::string_view kVerifierAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// sodium_init gives 0 on first setup, 1 when already set up and -1 on failure. The static runs it
// once, even with several threads, and keeps the outcome for the life of the process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// -1 marks a character that is no hex digit; form_decode relies on it to recognise a bad escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Result<UniformRandom> secure_random() {
  if (!sodium_ready()) return fail("the system random source is unavailable");
  // randombytes_uniform avoids the bias a plain remainder would give, since 66 characters do not
  // divide the 32-bit range evenly.
  return UniformRandom([](uint32_t upper) { return randombytes_uniform(upper); });
}

std::string generate_code_verifier(const UniformRandom& random, size_t length) {
  std::string out;
  out.reserve(length);
  // The generator must stay below the bound it is given, as its result is used as an index
  // unchecked.
  for (size_t i = 0; i < length; ++i) out.push_back(kVerifierAlphabet[random(kVerifierAlphabet.size())]);
  return out;
}

std::string code_challenge(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // The challenge encodes the 32 raw digest bytes, not their hex text.
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return base64::encode_url_nopad({reinterpret_cast<const char*>(digest), sizeof(digest)});
}

Result<std::string> random_state() {
  if (!sodium_ready()) return fail("the system random source is unavailable");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof(bytes));
  return base64::encode_url_nopad({reinterpret_cast<const char*>(bytes), sizeof(bytes)});
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned so that bytes from 0x80 up give a valid index after the shift: 0xC3 becomes
  // "%C3".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string form_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter "A". A cut-off escape such as a final "%4" never
      // gets here and is copied literally.
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Repaired only at the end, because a multi-byte character arrives as several separate escapes.
  return to_valid_utf8(out);
}

}  // namespace bm::auth
