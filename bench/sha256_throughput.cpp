// SHA-256 verification throughput: hashes every file named on the command line
// with the launcher's own sha256_file, prints "digest  path" lines like
// sha256sum (for comparing results) and a throughput summary on stderr.
// Not a test: run it through bench/sha256_throughput.sh.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "minecraft/download.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  uint64_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i < argc; ++i) {
    auto digest = bm::minecraft::sha256_file(argv[i]);
    if (!digest) {
      std::fprintf(stderr, "%s\n", digest.error().c_str());
      return 1;
    }
    std::error_code ec;
    bytes += std::filesystem::file_size(argv[i], ec);
    std::printf("%s  %s\n", digest->c_str(), argv[i]);
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "launcher sha256_file: %d files, %.1f MB in %.3f s = %.1f MB/s\n", argc - 1, bytes / 1e6, secs,
               bytes / 1e6 / secs);
  return 0;
}
