/*
 * Produces the ChaCha20 key stream in blocks of 64 bytes and XORs it over data in place. Since XOR
 * undoes itself, the same call with the same key, counter and nonce both encrypts and decrypts. A
 * key and nonce pair must not serve two messages over the same counter values.
 */
#include "core/chacha20.h"

namespace kv {

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void QuarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  a += b; d ^= a; d = Rotl(d, 16);
  c += d; b ^= c; b = Rotl(b, 12);
  a += b; d ^= a; d = Rotl(d, 8);
  c += d; b ^= c; b = Rotl(b, 7);
}

inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::array<uint8_t, 64> ChaCha20Block(const uint8_t key[32], uint32_t counter, const uint8_t nonce[12]) {
  uint32_t s[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) s[4 + i] = Load32(key + 4 * i);
  s[12] = counter;
  for (int i = 0; i < 3; ++i) s[13 + i] = Load32(nonce + 4 * i);
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = s[i];
  // Each pass mixes the four columns, then the four diagonals.
  for (int round = 0; round < 10; ++round) {
    QuarterRound(x[0], x[4], x[8], x[12]);
    QuarterRound(x[1], x[5], x[9], x[13]);
    QuarterRound(x[2], x[6], x[10], x[14]);
    QuarterRound(x[3], x[7], x[11], x[15]);
    QuarterRound(x[0], x[5], x[10], x[15]);
    QuarterRound(x[1], x[6], x[11], x[12]);
    QuarterRound(x[2], x[7], x[8], x[13]);
    QuarterRound(x[3], x[4], x[9], x[14]);
  }
  std::array<uint8_t, 64> out;
  for (int i = 0; i < 16; ++i) {
    // Without adding the starting state, the rounds could be run backwards from the output.
    const uint32_t v = x[i] + s[i];
    for (int k = 0; k < 4; ++k) out[size_t(4 * i + k)] = uint8_t(v >> (8 * k));
  }
  return out;
}

void ChaCha20Xor(const uint8_t key[32], uint32_t counter, const uint8_t nonce[12], uint8_t* data, size_t length) {
  for (size_t at = 0; at < length; at += 64, ++counter) {
    const std::array<uint8_t, 64> stream = ChaCha20Block(key, counter, nonce);
    // For 100 bytes the second block covers only 36 and its rest is dropped.
    for (size_t k = 0; k < 64 && at + k < length; ++k) data[at + k] ^= stream[k];
  }
}

}  // namespace kv
