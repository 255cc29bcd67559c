// A binary file's bytes, and little-endian 32-bit integers and doubles read
// from (or put into) them at a byte offset, as the program's binary files
// store them.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvtest {

inline std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<char>& b) {
  std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}

inline int32_t LongAt(const std::vector<char>& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return int32_t(v);
}

inline double DoubleAt(const std::vector<char>& b, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= uint64_t(uint8_t(b[at + i])) << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

inline void PutDouble(std::vector<char>& b, size_t at, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (size_t i = 0; i < 8; ++i) b[at + i] = char(uint8_t(v >> (8 * i)));
}

}  // namespace kvtest
