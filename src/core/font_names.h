// The program-wide face-name table: fonts of texts, attributes and plots
// carry an index into it; files store the face name itself.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Index of a face name (compared without case), appended when new (names
// are kept to 31 characters). Indices stay valid for the life of the process.
int FontNameIndex(std::string_view name);
// The name at an index; the first name ("Arial") for an index out of range.
std::string FontFaceName(int index);

}  // namespace kv
