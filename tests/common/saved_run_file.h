// A saved-run data file put together by a test from the format's field
// list, not by the program: the common 24-byte header (the kind text "TSA",
// "ASA" or "DSA" in 4 bytes, the version 0x70000, the product "Kirvane"
// NUL-padded to 12 bytes, a zero word), the record kind (1 voltages and
// currents only, 2 complete), the circuit's equation count (doubled in AC)
// and the AC noise flag, then the records one after the other, each the
// doubles its circuit's layout lists, little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_bytes.h"

namespace kvtest {

constexpr size_t kSavedRunHeaderBytes = 36;

struct SavedRunFile {
  std::string kind;
  int32_t version = 0x70000;
  int32_t recordKind = 2;
  int32_t equations = 0;
  int32_t noise = 0;
  std::vector<std::vector<double>> records;

  std::vector<char> Bytes() const {
    std::vector<char> b;
    auto word = [&b](int32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(char(uint8_t(uint32_t(v) >> (8 * i))));
    };
    for (size_t i = 0; i < 4; ++i) b.push_back(i < kind.size() && i < 3 ? kind[i] : '\0');
    word(version);
    const std::string product = "Kirvane";
    for (size_t i = 0; i < 12; ++i) b.push_back(i < product.size() ? product[i] : '\0');
    word(0);
    word(recordKind);
    word(equations);
    word(noise);
    for (const std::vector<double>& record : records)
      for (double value : record) {
        b.resize(b.size() + 8);
        PutDouble(b, b.size() - 8, value);
      }
    return b;
  }
};

}  // namespace kvtest
