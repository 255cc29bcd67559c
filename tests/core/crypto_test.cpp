// The hash, MAC, key derivation and stream cipher of protected circuits
// against the published test vectors of their standards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chacha20.h"
#include "core/sha256.h"

namespace kv {
namespace {

// Writes two lower-case digits per byte, high half first, to match the spelling of the expected
// strings.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
// Accepts a container with data() and size(), so digests and vectors can be compared alike.
template <class C>
std::string Hex(const C& c) { return Hex(c.data(), c.size()); }

// Takes the digits in pairs. A single digit left at the end is dropped by the loop condition, and
// std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// FIPS 180-4 examples and the NIST long-message vector.
TEST(Sha256, PublishedVectors) {
  struct Case { std::string message; const char* digest; };
  // The third message has 56 bytes. With the padding byte and the 8-byte length it no longer fits
  // one 64-byte block, so the padding spills into a second one. The last message runs through many
  // whole blocks.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Sha256Of(c.message.data(), c.message.size())), c.digest);
  // Fed in uneven pieces, the same digest.
  Sha256 h;
  const std::string m = cases[2].message;
  // The 56 bytes arrive as eight pieces of 7, less than a block in total, so Update has to keep
  // them until Final.
  for (size_t at = 0; at < m.size(); at += 7) h.Update(m.substr(at, 7));
  EXPECT_EQ(Hex(h.Final()), cases[2].digest);
}

// RFC 4231, test cases 1, 2, 3, 4, 6 and 7.
TEST(HmacSha256, Rfc4231) {
  struct Case { std::vector<uint8_t> key, data; const char* mac; };
  // The two texts below go with a key of 131 bytes. HMAC hashes a key longer than the 64-byte
  // block before using it; the shorter keys in the table are padded instead.
  const std::string longKeyData = "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string longBoth =
      "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
      "hashed before being used by the HMAC algorithm.";
  const Case cases[] = {
      {std::vector<uint8_t>(20, 0x0b), Bytes("4869205468657265"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Bytes("4a656665"), Bytes("7768617420646f2079612077616e7420666f72206e6f7468696e673f"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::vector<uint8_t>(131, 0xaa), std::vector<uint8_t>(longKeyData.begin(), longKeyData.end()),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::vector<uint8_t>(131, 0xaa), std::vector<uint8_t>(longBoth.begin(), longBoth.end()),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(HmacSha256Of(c.key.data(), c.key.size(), c.data.data(), c.data.size())), c.mac);
}

// RFC 7914, section 11 (PBKDF2-HMAC-SHA256).
TEST(Pbkdf2HmacSha256, Rfc7914) {
  // The numbers are the salt length, the iteration count and the output length. 64 bytes take two
  // SHA-256 outputs, so the block counter inside the derivation has to advance.
  const std::vector<uint8_t> a = Pbkdf2HmacSha256("passwd", "salt", 4, 1, 64);
  EXPECT_EQ(Hex(a),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  // Here the iteration loop matters: 80000 rounds for each of the two output blocks, which also
  // makes this the slow case of the test.
  const std::vector<uint8_t> b = Pbkdf2HmacSha256("Password", "NaCl", 4, 80000, 64);
  EXPECT_EQ(Hex(b),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

// RFC 8439: the block function (2.3.2) and the encryption example (2.4.2).
TEST(ChaCha20, Rfc8439) {
  std::vector<uint8_t> key(32);
  for (int i = 0; i < 32; ++i) key[size_t(i)] = uint8_t(i);
  const std::vector<uint8_t> blockNonce = Bytes("000000090000004a00000000");
  // The second argument is the block counter, which starts at 1 and not at 0 in both examples. The
  // nonce has 12 bytes.
  EXPECT_EQ(Hex(ChaCha20Block(key.data(), 1, blockNonce.data())),
            "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
            "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
  const std::string plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
      "would be it.";
  std::vector<uint8_t> data(plain.begin(), plain.end());
  const std::vector<uint8_t> nonce = Bytes("000000000000004a00000000");
  // Works in place on 114 bytes, one whole 64-byte block and 50 bytes of the next, so both the
  // counter step and a partial last block are covered.
  ChaCha20Xor(key.data(), 1, nonce.data(), data.data(), data.size());
  EXPECT_EQ(Hex(data),
            "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
            "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
            "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
            "5af90bbf74a35be6b40b8eedf2785e42874d");
  // The same call decodes.
  ChaCha20Xor(key.data(), 1, nonce.data(), data.data(), data.size());
  // The text returns because key, counter and nonce are unchanged: the same key stream is XORed in
  // twice and cancels out. Another starting counter would give noise.
  EXPECT_EQ(std::string(data.begin(), data.end()), plain);
}

}  // namespace
}  // namespace kv
