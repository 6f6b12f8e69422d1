#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>

#include "common/text/base64.hpp"
#include "common/text/text.hpp"

namespace bm::updater {

namespace {

// The header keeps libsodium's type out of sight behind a plain buffer, and state_of casts that
// buffer back. A libsodium with a larger state must stop the build here, or init would write past
// the buffer.
static_assert(sizeof(Blake2bState::opaque) >= sizeof(crypto_generichash_state));

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

crypto_generichash_state* state_of(Blake2bState& s) { return reinterpret_cast<crypto_generichash_state*>(s.opaque); }

// Copies N bytes without looking at the size of `bytes`; callers must have checked the length
// first.
template <size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

void ensure_sodium() {
  // Safe to call from any thread, any number of times.
  [[maybe_unused]] int rc = sodium_init();
}

}  // namespace

Result<PublicKey> parse_public_key_file(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return fail("invalid public key: expected a comment line and a key line");
  auto raw = base64::decode(lines[1]);
  if (!raw) return fail("invalid public key: the key line is not Base64");
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, the same offsets the copies below use.
  if (raw->size() != 42) return fail("invalid public key: wrong length");
  if (raw->compare(0, 2, "Ed") != 0) return fail("invalid public key: unsupported algorithm");
  PublicKey k;
  copy_into(k.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(k.key, std::string_view(*raw).substr(10, 32));
  return k;
}

Result<PublicKey> decode_public_key(std::string_view base64_text) {
  auto text = base64::decode(base64_text);
  if (!text) return fail("invalid public key: not Base64");
  return parse_public_key_file(*text);
}

Result<Signature> parse_signature_file(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("invalid signature: expected four lines with an untrusted and a trusted comment");
  auto raw = base64::decode(lines[1]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. The algorithm is stored without
  // being judged; verify_prehashed refuses what it does not support.
  if (!raw || raw->size() != 74) return fail("invalid signature: malformed signature line");
  auto global = base64::decode(lines[3]);
  if (!global || global->size() != 64) return fail("invalid signature: malformed global signature line");
  Signature s;
  copy_into(s.algorithm, std::string_view(*raw).substr(0, 2));
  copy_into(s.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(s.signature, std::string_view(*raw).substr(10, 64));
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(s.global_signature, *global);
  return s;
}

Result<Signature> decode_signature(std::string_view base64_text) {
  auto text = base64::decode(base64_text);
  if (!text) return fail("invalid signature: not Base64");
  return parse_signature_file(*text);
}

std::string key_id_text(const std::array<unsigned char, 8>& id) {
  // minisign prints the id as a little-endian 64-bit number in upper-case hex,
  // without leading zeros.
  uint64_t n = 0;
  for (size_t i = 0; i < 8; ++i) n |= static_cast<uint64_t>(id[i]) << (8 * i);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[n & 0xF]);
    n >>= 4;
  } while (n != 0);
  return out;
}

void blake2b_init(Blake2bState& s) {
  ensure_sodium();
  // The null key of length 0 selects plain, unkeyed hashing. The output length given here, 64,
  // must equal the one blake2b_final asks for, since it enters the hash itself.
  crypto_generichash_init(state_of(s), nullptr, 0, crypto_generichash_BYTES_MAX);
}

void blake2b_update(Blake2bState& s, std::string_view bytes) {
  crypto_generichash_update(state_of(s), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Blake2b512 blake2b_final(Blake2bState& s) {
  Blake2b512 out{};
  crypto_generichash_final(state_of(s), out.data(), out.size());
  return out;
}

Status verify_prehashed(const PublicKey& key, const Signature& sig, const Blake2b512& digest) {
  ensure_sodium();
  // Letter case matters: a public key is marked "Ed", the prehashed signature accepted here "ED".
  if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D')
    return fail("unsupported signature algorithm (only prehashed Ed25519 signatures are accepted)");
  // Comparing the ids first gives an error that names both keys; the proof itself comes from the
  // two checks below.
  if (sig.key_id != key.key_id)
    return fail("the package was signed with key " + key_id_text(sig.key_id) + ", not with the release key " +
                key_id_text(key.key_id));
  if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
    return fail("the package signature does not match its contents");
  // The signed message is the 64 raw signature bytes followed by the comment without its "trusted
  // comment: " prefix, which parse_signature_file cut off. With the prefix left in, the check
  // would fail.
  std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  signed_comment += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0)
    return fail("the trusted comment of the package signature does not match");
  return {};
}

Status verify_bytes(const PublicKey& key, const Signature& sig, std::string_view bytes) {
  Blake2bState s;
  blake2b_init(s);
  blake2b_update(s, bytes);
  return verify_prehashed(key, sig, blake2b_final(s));
}

}  // namespace bm::updater
