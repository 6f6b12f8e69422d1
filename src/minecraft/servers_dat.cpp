#include "minecraft/servers_dat.hpp"

#include <cstdint>

#include "common/io/files.hpp"
#include "common/text/text.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kTooLong = "the {} is longer than 65535 bytes";
constexpr const char* kWriteFailed = "Failed to write servers.dat: ";

// High byte first: 300 is written as 01 2C.
void put_u16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Splits 16 bits into 4, 6 and 6: the surrogate D83D becomes ED A0 BD.
void put_three_byte(std::string& out, uint32_t unit) {
  out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
  out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
}

// The limit applies to the encoded bytes, which can outnumber the input's: a NUL grows from one
// byte to two, a four-byte character to six.
Status put_string(std::string& out, std::string_view utf8, std::string_view what) {
  std::string encoded = java_modified_utf8(utf8);
  if (encoded.size() > 0xFFFF) return fail(fmt(kTooLong, what));
  put_u16(out, static_cast<uint16_t>(encoded.size()));
  out += encoded;
  return {};
}

// Has no length check or re-encoding, so it suits only short ASCII names like the literals passed
// below.
void put_name(std::string& out, std::string_view name) {
  put_u16(out, static_cast<uint16_t>(name.size()));
  out += name;
}

}  // namespace

std::string java_modified_utf8(std::string_view text) {
  // The loop trusts each lead byte for the length of its sequence; a truncated sequence would
  // otherwise make it read past the end.
  std::string valid = to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    auto c = static_cast<unsigned char>(valid[i]);
    if (c == 0) {
      out += "\xC0\x80";
      ++i;
    } else if (c < 0xF0) {
      size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
      out.append(valid, i, n);
      i += n;
    } else {
      auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(valid[i + k])); };
      uint32_t cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
      // For U+1F600 this leaves F600, whose upper ten bits give D83D and lower ten DE00.
      cp -= 0x10000;
      put_three_byte(out, 0xD800 | (cp >> 10));
      put_three_byte(out, 0xDC00 | (cp & 0x3FF));
      i += 4;
    }
  }
  return out;
}

Result<std::string> servers_dat_bytes(std::string_view name, std::string_view address) {
  std::string out;
  out.push_back(0x0A);  // root compound, empty name
  put_name(out, "");
  out.push_back(0x09);  // list "servers" of one compound
  put_name(out, "servers");
  // The element type is stated once for the whole list, so the entry's fields follow the count
  // without a tag or name of its own.
  out.push_back(0x0A);
  // The explicit length is needed because the literal begins with a NUL and would otherwise count
  // as empty.
  out.append("\x00\x00\x00\x01", 4);
  out.push_back(0x08);
  put_name(out, "name");
  BM_TRY(put_string(out, name, "server name"));
  out.push_back(0x08);
  put_name(out, "ip");
  BM_TRY(put_string(out, address, "server address"));
  out.push_back(0x01);
  put_name(out, "acceptTextures");
  out.push_back(0x01);
  out.push_back(0x00);  // end of the entry
  out.push_back(0x00);  // end of the root
  return out;
}

Status write_servers_dat(const std::filesystem::path& path, std::string_view name, std::string_view address) {
  auto bytes = servers_dat_bytes(name, address);
  if (!bytes) return fail(kWriteFailed + bytes.error());
  if (auto w = files::write_whole(path, *bytes); !w) return fail(kWriteFailed + w.error());
  return {};
}

// Searches the raw bytes without parsing the tags. The default name below does not contain this
// text, so a list written with it is not taken for a legacy one.
bool is_legacy_servers_dat(std::string_view bytes) {
  return bytes.find("Brindlemoor Clockthorne 1.7.10") != std::string_view::npos;
}

std::string default_server_name() { return "Brindlemoor Clockthorne #1"; }

}  // namespace bm::minecraft
