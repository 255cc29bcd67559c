// Little-endian reading and writing of the library files' binary records over
// a memory image. Library files are read whole and parsed from memory, and
// written into memory before one checked write of a temporary file, so a
// truncated or hostile file can never make a reader step past its data and a
// failed write never leaves a half-written library behind.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool failed() const { return failed_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return failed_ ? 0 : size_ - pos_; }

  bool Bytes(void* out, size_t n) {
    if (failed_ || n > size_ - pos_) { failed_ = true; if (out && n) std::memset(out, 0, n); return false; }
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (failed_ || n > size_ - pos_) { failed_ = true; return false; }
    pos_ += n;
    return true;
  }
  uint16_t U16() { uint8_t b[2]; Bytes(b, 2); return uint16_t(b[0] | (b[1] << 8)); }
  int16_t I16() { return int16_t(U16()); }
  uint32_t U32() {
    uint8_t b[4]; Bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t I32() { return int32_t(U32()); }
  double F64() {
    uint8_t b[8]; Bytes(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    double d; std::memcpy(&d, &v, 8); return d;
  }
  // Counted string: a 16-bit length and that many characters.
  std::string CountedString() {
    uint16_t n = U16();
    std::string s(n, '\0');
    if (!Bytes(s.data(), n)) s.clear();
    return s;
  }
  // Fixed NUL-padded field of n bytes.
  std::string FixedString(size_t n) {
    std::string s(n, '\0');
    if (!Bytes(s.data(), n)) return {};
    s.resize(std::strlen(s.c_str()));
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

class ByteWriter {
 public:
  std::vector<uint8_t>& bytes() { return bytes_; }
  void Bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void U16(uint16_t v) { bytes_.push_back(uint8_t(v)); bytes_.push_back(uint8_t(v >> 8)); }
  void I16(int v) { U16(uint16_t(v)); }
  void U32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i))); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F64(double d) {
    uint64_t v; std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  // Counted strings longer than 65535 characters are cut at that length.
  void CountedString(std::string_view s) {
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    U16(uint16_t(n));
    Bytes(s.data(), n);
  }
  void FixedString(std::string_view s, size_t n) {
    size_t k = s.size() < n ? s.size() : n;
    Bytes(s.data(), k);
    bytes_.insert(bytes_.end(), n - k, 0);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The common 24-byte header of the program's binary files: 4-byte kind text,
// 32-bit version, 12-byte product-name field, 4 zero bytes.
void WriteBinaryHeader(ByteWriter& w, const char* kind, uint32_t version);
// Reads the header; returns false (and the reader unchanged in meaning) when
// the kind or the product name does not match.
bool ReadBinaryHeader(ByteReader& r, const char* kind, uint32_t& version);

// Whole-file helpers: 0 or 16000 + errno.
int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
// Writes the bytes to path + suffix, then renames that over the path; the
// original stays untouched when any step fails. 0 or 16000 + errno.
int WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kv
