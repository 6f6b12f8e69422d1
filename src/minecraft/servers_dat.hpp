#pragma once
// The game's server list: uncompressed big-endian NBT holding one entry
// {name, ip, acceptTextures=1}. Strings are written in Java's modified UTF-8
// (NUL as C0 80, characters beyond U+FFFF as two encoded surrogates), the form
// the game's reader expects.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::minecraft {

// Java's modified UTF-8 of UTF-8 text; invalid bytes become U+FFFD first.
std::string java_modified_utf8(std::string_view text);

// The whole file; fails when the name or address needs more than 65,535 bytes.
Result<std::string> servers_dat_bytes(std::string_view name, std::string_view address);

// Writes the file whole. Error: "Failed to write servers.dat: {}".
Status write_servers_dat(const std::filesystem::path& path, std::string_view name, std::string_view address);

// A list written by older launchers, replaced at the next launch.
bool is_legacy_servers_dat(std::string_view bytes);

std::string default_server_name();

}  // namespace bm::minecraft
