#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "common/text/base64.hpp"
#include "fakes/release_signer.hpp"
#include "test_support.hpp"

namespace bm::updater {
namespace {

const std::string kPackage = "#!/bin/sh\necho the new launcher\n";

// The signature file's lines, to be edited one at a time.
std::vector<std::string> lines_of(const std::string& text) {
  // The text has to end in a newline: start moves to one past each newline found, and the loop
  // stops once that equals the size. "a\nb\n" gives "a" and "b", with no empty entry after them.
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Ends the last line with a newline too, so joining the untouched result of lines_of gives back
// the same text and a row differs from the good file just where it was edited.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Decodes a Base64 line, changes its bytes and encodes it again.
std::string edit_line(const std::string& line, const std::function<void(std::string&)>& edit) {
  // The edit sees decoded bytes and may change their number. Encoding them again keeps the line
  // valid Base64, so a refusal is due to the content and not to the encoding.
  auto raw = base64::decode(line);
  EXPECT_TRUE(raw);
  edit(*raw);
  return base64::encode(*raw);
}

// Decoding and verification failures come back through the same Status, so a table row needs one
// expected error whichever stage refuses it.
Status verify_feed_text(const PublicKey& key, const std::string& signature_base64, std::string_view bytes) {
  auto sig = decode_signature(signature_base64);
  if (!sig) return fail(sig.error());
  return verify_bytes(key, *sig, bytes);
}

TEST(Minisign, SignatureTable) {
  test::ReleaseSigner signer, other;
  auto key = decode_public_key(signer.public_key_base64());
  ASSERT_TRUE(key) << key.error();
  const std::string good = signer.signature_file(kPackage);

  struct Case {
    const char* name;
    std::function<std::string()> signature;  // Base64 of the signature file, as the feed carries it
    std::string bytes;
    const char* error;  // part of the expected error; nullptr: verified
  };
  // Lines count from 0: the untrusted comment, the signature, the trusted comment, and the global
  // signature, which covers the signature and the trusted comment.
  auto with_line = [&](size_t i, const std::function<std::string(const std::string&)>& change) {
    auto lines = lines_of(good);
    lines[i] = change(lines[i]);
    return base64::encode(join(lines));
  };
  std::vector<Case> cases{
      {"valid", [&] { return base64::encode(good); }, kPackage, nullptr},
      {"valid with CRLF lines",
       [&] {
         std::string crlf;
         for (const auto& l : lines_of(good)) crlf += l + "\r\n";
         return base64::encode(crlf);
       },
       kPackage, nullptr},
      {"one flipped byte of the package", [&] { return base64::encode(good); },
       [] {
         // Index 3 is the b of "/bin", so 0x62 becomes 0x63, a c. The length stays the same and
         // only the content can give the change away.
         std::string b = kPackage;
         b[3] ^= 0x01;
         return b;
       }(),
       "does not match its contents"},
      {"one byte more", [&] { return base64::encode(good); }, kPackage + "\n", "does not match its contents"},
      {"signed by another key with the same id",
       [&] {
         // Borrowing the signer's id gets this signature past the key id comparison, so the
         // refusal has to come from the cryptographic check itself.
         test::ReleaseSigner impostor;
         impostor.key_id = signer.key_id;
         return base64::encode(impostor.signature_file(kPackage));
       },
       kPackage, "does not match its contents"},
      {"wrong key id", [&] { return base64::encode(other.signature_file(kPackage)); }, kPackage,
       "signed with key"},
      {"edited trusted comment",
       [&] { return with_line(2, [](const std::string& l) { return l + " file:other"; }); }, kPackage,
       "trusted comment"},
      {"flipped global signature",
       [&] {
         // The package's own signature is left intact here, so the error must blame the trusted
         // comment, as it does when the comment's text is edited.
         return with_line(3, [](const std::string& l) { return edit_line(l, [](std::string& r) { r[0] ^= 1; }); });
       },
       kPackage, "trusted comment"},
      {"legacy algorithm Ed", [&] { return base64::encode(signer.signature_file(kPackage, "t", false)); }, kPackage,
       "unsupported signature algorithm"},
      {"unknown algorithm",
       [&] {
         // The decoded line opens with two algorithm bytes, ED for the prehashed form. Changing
         // the second gives EX, which is neither that nor the legacy Ed.
         return with_line(1, [](const std::string& l) { return edit_line(l, [](std::string& r) { r[1] = 'X'; }); });
       },
       kPackage, "unsupported signature algorithm"},
      {"feed text not Base64", [&] { return std::string("not base64!"); }, kPackage, "not Base64"},
      {"signature file as plain text", [&] { return good; }, kPackage, "not Base64"},
      {"malformed Base64 signature line",
       [&] { return with_line(1, [](const std::string& l) { return l.substr(0, l.size() - 3) + "*=="; }); },
       kPackage, "malformed signature line"},
      {"short signature line",
       [&] {
         // A whole line decodes to 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the
         // signature. Dropping one leaves 73, still valid Base64 but too short.
         return with_line(1, [](const std::string& l) { return edit_line(l, [](std::string& r) { r.pop_back(); }); });
       },
       kPackage, "malformed signature line"},
      {"malformed global signature", [&] { return with_line(3, [](const std::string&) { return "@@@@"; }); },
       kPackage, "malformed global signature"},
      {"missing trusted comment",
       [&] {
         auto lines = lines_of(good);
         lines.erase(lines.begin() + 2);
         return base64::encode(join(lines));
       },
       kPackage, "expected four lines"},
      {"empty", [] { return std::string(); }, kPackage, "expected four lines"},
  };
  // Each signature is built when its row is reached; the lambdas refer to the signers and the good
  // file above, which live until the test ends.
  for (const auto& c : cases) {
    auto r = verify_feed_text(*key, c.signature(), c.bytes);
    if (!c.error) {
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
    }
  }
}

TEST(Minisign, PublicKeyTable) {
  test::ReleaseSigner signer;
  auto key = decode_public_key(signer.public_key_base64());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key_id, signer.key_id);
  EXPECT_EQ(key->key, signer.public_key);

  // Index 1 is the key itself, below the comment line. The rows try a missing key line, one cut to
  // 20 characters (15 bytes), a wrong comment prefix and a changed algorithm byte, besides text
  // that is no key file at all.
  auto key_line = lines_of(signer.public_key_file())[1];
  for (auto bad : {std::string("dGV4dA=="), base64::encode("untrusted comment: x\n"),
                   base64::encode("untrusted comment: x\n" + key_line.substr(0, 20) + "\n"),
                   base64::encode("comment: x\n" + key_line + "\n"),
                   base64::encode("untrusted comment: x\n" +
                                  edit_line(key_line, [](std::string& r) { r[1] = 'D'; }) + "\n"),
                   std::string("%%%")}) {
    EXPECT_FALSE(decode_public_key(bad)) << bad;
  }
}

// The configured key of this build reads as a minisign key.
TEST(Minisign, BuiltInKeyDecodes) {
  auto key = decode_public_key(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMEZCOUE2QUE1N0RFMjA0MApSV1JBSU41WHFxYTVEL1JneDdUak5Xb1h6c3"
      "Q2M3QwNzM3MEZJSWVWZTlTbC8xTEJ2Mk5MdDJCTwo=");
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "FB9A6AA57DE2040");
}

// Key ids are written as minisign writes them, without leading zeros; the key
// file here was made by the tool and names its own id in its comment.
TEST(Minisign, KeyIdAsTheToolPrintsIt) {
  auto key = decode_public_key(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODIzRkVBMzc0N0Q0MTBFClJXUU9RWDEwby80akNIMnY1QnN4QWZSRTJubkRV"
      "STNNMW5HKzRxZ1dvR0ZOM2NhSEd6Mmd5WGtaCg==");
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "823FEA3747D410E");
  struct Case {
    std::array<unsigned char, 8> id;
    const char* text;
  } cases[] = {{{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
               {{0x0F, 0, 0, 0, 0, 0, 0, 0}, "F"},
               {{0x40, 0x20, 0xDE, 0x57, 0xAA, 0xA6, 0xB9, 0x0F}, "FB9A6AA57DE2040"},
               {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FFFFFFFFFFFFFFFF"}};
  for (const auto& c : cases) EXPECT_EQ(key_id_text(c.id), c.text);
}

// Keys and signatures made by Debian's minisign tool verify here.
TEST(Minisign, InteroperatesWithTheMinisignTool) {
  test::TempDir dir;
  auto run = [&](const std::string& cmd) { return std::system(("cd '" + dir.path().string() + "' && " + cmd).c_str()); };
  ASSERT_EQ(run("command -v minisign >/dev/null"), 0) << "minisign is installed by scripts/setup.sh";
  ASSERT_EQ(run("minisign -G -W -p release.pub -s release.key >/dev/null 2>&1"), 0);
  std::string package(300'000, '\0');
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 + i / 251);
  test::write_file(dir / "launcher", package);
  ASSERT_EQ(run("minisign -S -s release.key -m launcher -t 'timestamp:1750000000 file:launcher' >/dev/null 2>&1"),
            0);

  auto key = parse_public_key_file(test::read_file(dir / "release.pub"));
  ASSERT_TRUE(key) << key.error();
  EXPECT_TRUE(test::read_file(dir / "release.pub").starts_with("untrusted comment: minisign public key " +
                                                               key_id_text(key->key_id) + "\n"));
  auto sig_text = test::read_file(dir / "launcher.minisig");
  auto sig = decode_signature(base64::encode(sig_text));
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_EQ(sig->trusted_comment, "timestamp:1750000000 file:launcher");
  EXPECT_TRUE(verify_bytes(*key, *sig, package));

  package[package.size() / 2] ^= 0x40;
  auto tampered = verify_bytes(*key, *sig, package);
  ASSERT_FALSE(tampered);
  EXPECT_NE(tampered.error().find("does not match its contents"), std::string::npos);

  // And the tool accepts what the test publisher signs, so the fixtures mean the same.
  test::ReleaseSigner signer;
  test::write_file(dir / "launcher", package);
  test::write_file(dir / "ours.pub", signer.public_key_file());
  test::write_file(dir / "launcher.minisig", signer.signature_file(package, "timestamp:1\tfile:launcher"));
  EXPECT_EQ(run("minisign -V -q -p ours.pub -m launcher"), 0);
}

}  // namespace
}  // namespace bm::updater
