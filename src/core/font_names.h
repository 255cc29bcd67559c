// Fonts of texts, attributes and plots: the font record files read and
// write, and the program-wide face-name table it indexes (files store the
// face name itself).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct KeyFont {
  int16_t height = 0;   // logical height; 0 the default
  uint16_t face = 0;    // index into the face-name table
  uint8_t style = 0;    // 1 underline, 2 italic, 4 bold, 8 strikeout, 0x10/0x20/0x40 rotations
  uint8_t colour = 0;   // palette index, 74 none
  bool operator==(const KeyFont&) const = default;
};

// Index of a face name (compared without case), appended when new (names
// are kept to 31 characters). Indices stay valid for the life of the process.
int FontNameIndex(std::string_view name);
// The name at an index; the first name ("Arial") for an index out of range.
std::string FontFaceName(int index);

}  // namespace kv
