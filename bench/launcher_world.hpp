#pragma once
// A player's world on loopback for the launcher benchmark: seeded,
// incompressible files laid out as the package servers hold them (modpack,
// Mojang client and libraries, asset objects, the Java runtime archive) under
// one folder that nginx serves, plus the list of addresses a cold install
// fetches, in the launcher's order.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bm::bench {

namespace fs = std::filesystem;

struct WorldFile {
  std::string url_path;  // "/files/mods/mod-001.jar"
  uint64_t size = 0;
};

struct World {
  fs::path www;                        // the document root
  std::string base;                    // "http://127.0.0.1:PORT"
  std::vector<WorldFile> cold_fetches; // every file a cold install fetches, in order
  std::vector<fs::path> hashed_on_launch;  // the files a warm launch verifies by SHA-256
  std::string runtime_redirect_path;   // the API address that redirects to the archive
  std::string runtime_archive_path;
  uint64_t total_bytes = 0;
};

// Builds the world for `base` under `www` from `seed`.
World build_world(const fs::path& www, const std::string& base, uint64_t seed);

// The endpoints file for the headless host and the desktop binary.
std::string endpoints_json(const World& w);

}  // namespace bm::bench
