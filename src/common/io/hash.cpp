#include "common/io/hash.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/io/files.hpp"

namespace bm::hash {

namespace {

struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

std::string finish(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  std::string out;
  out.reserve(len * 2);
  lower_hex({digest, len}, out);
  return out;
}

std::string digest_bytes(const EVP_MD* md, std::string_view bytes) {
  Ctx ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finish(ctx.get());
}

// Large blocks keep the system-call count low; the file is never held whole.
// Each thread reads through one block of its own, allocated once and never
// cleared: hashing many small files costs no allocation each.
constexpr size_t kBlock = 1 << 20;

std::span<char> read_block() {
  thread_local std::unique_ptr<char[]> block(new char[kBlock]);
  return {block.get(), kBlock};
}

const EVP_MD* md_of(Algorithm a) { return a == Algorithm::sha1 ? EVP_sha1() : EVP_sha256(); }

}  // namespace

Digest::Digest(Algorithm algorithm) : algorithm_(algorithm), ctx_(EVP_MD_CTX_new()) { reset(); }

Digest::~Digest() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Digest::reset() { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), md_of(algorithm_), nullptr); }

void Digest::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

Status Digest::update_from_file(int fd) {
  return files::read_blocks(fd, read_block(), [this](std::string_view block) { update(block); });
}

std::string Digest::hex() {
  std::string out = finish(static_cast<EVP_MD_CTX*>(ctx_));
  reset();
  return out;
}

void lower_hex(std::span<const unsigned char> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
}

std::string sha256_hex(std::string_view bytes) { return digest_bytes(EVP_sha256(), bytes); }
std::string sha1_hex(std::string_view bytes) { return digest_bytes(EVP_sha1(), bytes); }

namespace {

Result<std::string> digest_file(Algorithm algorithm, const std::filesystem::path& path) {
  auto fd = files::open_regular(path);
  if (!fd) return fail(std::move(fd.error()));
  ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  Digest digest(algorithm);
  Status read = digest.update_from_file(fd->get());
  if (!read) return fail(read.error());
  return digest.hex();
}

}  // namespace

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  return digest_file(Algorithm::sha256, path);
}
Result<std::string> sha1_file_hex(const std::filesystem::path& path) { return digest_file(Algorithm::sha1, path); }

bool same_digest_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace bm::hash
