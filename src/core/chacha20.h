// The ChaCha20 stream cipher (RFC 8439): a 256-bit key, a 96-bit nonce and a
// 32-bit block counter. The same call encrypts and decrypts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

// One 64-byte key-stream block.
std::array<uint8_t, 64> ChaCha20Block(const uint8_t key[32], uint32_t counter, const uint8_t nonce[12]);

// XORs the key stream, starting at block `counter`, into data.
void ChaCha20Xor(const uint8_t key[32], uint32_t counter, const uint8_t nonce[12], uint8_t* data, size_t length);

}  // namespace kv
