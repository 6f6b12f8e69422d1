#pragma once
// SHA-256 and SHA-1 digests as lower-case hexadecimal text (OpenSSL).
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::hash {

// Appends each byte as two lower-case hex digits ("0a", never "a").
void lower_hex(std::span<const unsigned char> bytes, std::string& out);

std::string sha256_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);

// Digests of a whole file, read in large blocks. The error is the system's
// description of the read failure; callers add their own wording.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);
Result<std::string> sha1_file_hex(const std::filesystem::path& path);

enum class Algorithm { sha1, sha256 };

// A digest fed chunk by chunk, for bytes that pass by once (a body on its way
// to disk). Not copyable; reset() starts it again.
class Digest {
 public:
  explicit Digest(Algorithm algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(std::string_view bytes);
  // Everything already in the open file `fd`, from its first byte to its end,
  // read through the thread's block without moving the file's position. The
  // error is the system's description.
  Status update_from_file(int fd);
  void reset();
  Algorithm algorithm() const { return algorithm_; }
  // The digest of what was fed so far, in lower-case hex; the digest starts again.
  std::string hex();

 private:
  Algorithm algorithm_;
  void* ctx_;  // EVP_MD_CTX
};

// Equal digests without regard to ASCII letter case (the check after a download).
bool same_digest_ignoring_case(std::string_view a, std::string_view b);

}  // namespace bm::hash
