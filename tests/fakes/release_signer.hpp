#pragma once
// A release publisher's key pair in minisign's formats, for tests: the public
// key file the launcher is configured with and signature files of packages.
#include <array>
#include <string>
#include <string_view>

namespace bm::test {

struct ReleaseSigner {
  ReleaseSigner();  // a fresh Ed25519 key pair with a random key id

  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};

  // "untrusted comment: ...\n<Base64 of "Ed" + id + key>\n", and its Base64.
  std::string public_key_file() const;
  std::string public_key_base64() const;

  // A signature file of `bytes`: "ED" over BLAKE2b-512 (or "Ed" over the bytes
  // themselves when `prehashed` is false) and the global signature over the
  // trusted comment; and its Base64, as a release feed carries it.
  std::string signature_file(std::string_view bytes, std::string_view trusted_comment = "timestamp:1750000000",
                             bool prehashed = true) const;
  std::string signature_base64(std::string_view bytes) const;
  std::string signature_base64(std::string_view bytes, std::string_view trusted_comment) const;
};

}  // namespace bm::test
