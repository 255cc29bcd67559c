// SHA-256 (FIPS 180-4), HMAC-SHA-256 (RFC 2104) and PBKDF2 with HMAC-SHA-256
// (RFC 8018): the hash and key derivation of password-protected circuits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kv {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t length);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  Sha256Digest Final();

 private:
  void Block(const uint8_t* block);
  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pendingLength_ = 0;
  uint64_t totalLength_ = 0;
};

Sha256Digest Sha256Of(const void* data, size_t length);

// HMAC-SHA-256 with its key's inner and outer hash states made once, so
// that the many MACs of a key derivation hash two blocks less each.
class HmacSha256 {
 public:
  HmacSha256(const void* key, size_t keyLength);
  void Update(const void* data, size_t length) { inner_.Update(data, length); }
  Sha256Digest Final();
  // Starts a new message under the same key.
  void Restart() { inner_ = innerStart_; }

 private:
  Sha256 innerStart_, outerStart_, inner_;
};

Sha256Digest HmacSha256Of(const void* key, size_t keyLength, const void* data, size_t length);

// PBKDF2-HMAC-SHA-256: `length` bytes derived from the password and salt.
std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view password, const void* salt, size_t saltLength,
                                      uint32_t iterations, size_t length);

// Compares two byte runs in a time that does not depend on where they differ.
bool EqualBytesConstantTime(const uint8_t* a, const uint8_t* b, size_t length);

}  // namespace kv
