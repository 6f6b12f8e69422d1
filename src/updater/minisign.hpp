#pragma once
// Minisign release signatures, checked with libsodium. Only the prehashed form
// ("ED": Ed25519 over the file's BLAKE2b-512) is accepted; the global signature
// covers the trusted comment, so an edited comment is refused too.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  std::array<unsigned char, 2> algorithm{};
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};  // over BLAKE2b-512 of the file
  std::string trusted_comment;                // without "trusted comment: "
  std::array<unsigned char, 64> global_signature{};  // over signature + trusted comment
};

using Blake2b512 = std::array<unsigned char, 64>;

// The text of a minisign public-key file (comment line and key line).
Result<PublicKey> parse_public_key_file(std::string_view text);
// The key as the configuration holds it: Base64 of the public-key file.
Result<PublicKey> decode_public_key(std::string_view base64_text);

// The text of a minisign signature file (four lines).
Result<Signature> parse_signature_file(std::string_view text);
// The signature as a release feed carries it: Base64 of the signature file.
Result<Signature> decode_signature(std::string_view base64_text);

// The key id as minisign prints it: upper-case hex digits, no leading zeros.
std::string key_id_text(const std::array<unsigned char, 8>& id);

// Incremental BLAKE2b-512 of a file's bytes.
struct Blake2bState {
  alignas(64) unsigned char opaque[384];
};
void blake2b_init(Blake2bState& s);
void blake2b_update(Blake2bState& s, std::string_view bytes);
Blake2b512 blake2b_final(Blake2bState& s);

// Checks the signature against the key for a file with this digest.
Status verify_prehashed(const PublicKey& key, const Signature& sig, const Blake2b512& digest);
// The same for bytes held in memory.
Status verify_bytes(const PublicKey& key, const Signature& sig, std::string_view bytes);

}  // namespace bm::updater
