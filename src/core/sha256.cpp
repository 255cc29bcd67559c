/*
 * Hashes byte streams piece by piece and builds keyed digests and derived keys on top. Update
 * gathers input into 64-byte blocks and Block mixes each into the eight state words; Final pads
 * through Update and writes the words out. The HMAC class copies two prepared hash states for each
 * message, which the key derivation loop relies on. A Sha256 is spent after Final, while an
 * HmacSha256 is ready for its next message.
 */
#include "core/sha256.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Reads 64 bytes as sixteen big-endian words whatever the machine's byte order and stretches them
// to 64 words. The rounds' result is added onto the old state, which chains the blocks.
void Sha256::Block(const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  totalLength_ += length;
  // Tops up a partly filled block first. With 60 bytes pending and 10 arriving, 4 complete the
  // block and 6 go on to the code below.
  if (pendingLength_) {
    const size_t take = std::min(length, 64 - pendingLength_);
    std::memcpy(pending_ + pendingLength_, p, take);
    pendingLength_ += take;
    p += take;
    length -= take;
    if (pendingLength_ < 64) return;
    Block(pending_);
    pendingLength_ = 0;
  }
  for (; length >= 64; p += 64, length -= 64) Block(p);
  // Fewer than 64 bytes are left here, so pending_ is never full between calls.
  std::memcpy(pending_, p, length);
  pendingLength_ = length;
}

Sha256Digest Sha256::Final() {
  // Taken before the padding, because Update counts the padding bytes into totalLength_ too.
  const uint64_t bits = totalLength_ * 8;
  const uint8_t one = 0x80, zero = 0;
  // One 0x80 byte, then zeros up to 56, leave 8 bytes for the length. A 3-byte message takes 52
  // zeros; with 56 bytes pending the zeros run on into another block, 63 in all.
  Update(&one, 1);
  while (pendingLength_ != 56) Update(&zero, 1);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (56 - 8 * i));
  Update(length, 8);
  Sha256Digest out;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) out[size_t(4 * i + k)] = uint8_t(state_[i] >> (24 - 8 * k));
  return out;
}

Sha256Digest Sha256Of(const void* data, size_t length) {
  Sha256 h;
  h.Update(data, length);
  return h.Final();
}

// Keys over 64 bytes are replaced by their digest and shorter ones filled up with zeros, so each
// pad is exactly one block.
HmacSha256::HmacSha256(const void* key, size_t keyLength) {
  uint8_t block[64] = {};
  if (keyLength > 64) {
    const Sha256Digest d = Sha256Of(key, keyLength);
    std::memcpy(block, d.data(), d.size());
  } else if (keyLength) {
    std::memcpy(block, key, keyLength);
  }
  uint8_t pad[64];
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  innerStart_.Update(pad, 64);
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
  outerStart_.Update(pad, 64);
  inner_ = innerStart_;
}

Sha256Digest HmacSha256::Final() {
  const Sha256Digest innerDigest = inner_.Final();
  Sha256 outer = outerStart_;
  outer.Update(innerDigest.data(), innerDigest.size());
  inner_ = innerStart_;
  return outer.Final();
}

Sha256Digest HmacSha256Of(const void* key, size_t keyLength, const void* data, size_t length) {
  HmacSha256 mac(key, keyLength);
  mac.Update(data, length);
  return mac.Final();
}

std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view password, const void* salt, size_t saltLength,
                                      uint32_t iterations, size_t length) {
  std::vector<uint8_t> out;
  out.reserve(length);
  HmacSha256 mac(password.data(), password.size());
  // Each pass yields 32 bytes, numbered from 1: a length of 40 takes two passes and drops the last
  // 24 bytes.
  for (uint32_t block = 1; out.size() < length; ++block) {
    const uint8_t index[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)};
    mac.Restart();
    mac.Update(salt, saltLength);
    mac.Update(index, 4);
    Sha256Digest u = mac.Final();
    Sha256Digest t = u;
    // The MAC above counts as the first iteration; each later one hashes the previous result and
    // is folded into t.
    for (uint32_t i = 1; i < iterations; ++i) {
      mac.Update(u.data(), u.size());
      u = mac.Final();
      for (size_t k = 0; k < t.size(); ++k) t[k] ^= u[k];
    }
    for (size_t k = 0; k < t.size() && out.size() < length; ++k) out.push_back(t[k]);
  }
  return out;
}

bool EqualBytesConstantTime(const uint8_t* a, const uint8_t* b, size_t length) {
  uint8_t difference = 0;
  // OR keeps every differing bit to the end; a zero length compares equal.
  for (size_t i = 0; i < length; ++i) difference |= uint8_t(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace kv
