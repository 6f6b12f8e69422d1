#include "fakes/release_signer.hpp"

#include <sodium.h>

#include "common/text/base64.hpp"

namespace bm::test {

namespace {
std::string as_text(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
}  // namespace

ReleaseSigner::ReleaseSigner() {
  [[maybe_unused]] int rc = sodium_init();
  crypto_sign_keypair(public_key.data(), secret_key.data());
  randombytes_buf(key_id.data(), key_id.size());
}

std::string ReleaseSigner::public_key_file() const {
  // 2 + 8 + 32 = 42 bytes, which encode to 56 Base64 characters without padding.
  std::string raw = "Ed" + as_text(key_id.data(), key_id.size()) + as_text(public_key.data(), public_key.size());
  return "untrusted comment: minisign public key\n" + base64::encode(raw) + "\n";
}

std::string ReleaseSigner::public_key_base64() const { return base64::encode(public_key_file()); }

std::string ReleaseSigner::signature_file(std::string_view bytes, std::string_view trusted_comment,
                                          bool prehashed) const {
  std::string message(bytes);
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    message = as_text(digest, sizeof digest);
  }
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key.data());
  // The second signature covers the raw 64 signature bytes and then the comment text without its
  // "trusted comment: " label, so changing either one breaks it.
  std::string global_message = as_text(sig, sizeof sig) + std::string(trusted_comment);
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), secret_key.data());
  // The tag must match the branch taken above, since it tells a verifier whether to hash the file
  // first.
  std::string line = std::string(prehashed ? "ED" : "Ed") + as_text(key_id.data(), key_id.size()) +
                     as_text(sig, sizeof sig);
  return "untrusted comment: signature from minisign secret key\n" + base64::encode(line) + "\ntrusted comment: " +
         std::string(trusted_comment) + "\n" + base64::encode(as_text(global, sizeof global)) + "\n";
}

std::string ReleaseSigner::signature_base64(std::string_view bytes) const {
  return base64::encode(signature_file(bytes));
}

std::string ReleaseSigner::signature_base64(std::string_view bytes, std::string_view trusted_comment) const {
  return base64::encode(signature_file(bytes, trusted_comment));
}

}  // namespace bm::test
