// The Tip of the Day file "tip.kv7" in the program folder: the count of
// tips, an (offset, id) pair per tip, and at each offset a 32-bit length and
// the tip's text, whose first line is its title; little-endian throughout.
#pragma once

#include <string>
#include <vector>

namespace kv {

constexpr const char* kTipsFileName = "tip.kv7";

// Writes the tips (ids 1, 2, ... in order); 0 or an error code.
int WriteTipsFile(const char* path, const std::vector<std::string>& tips);

// The text of tip `index` of the file. A negative index becomes the last
// tip's, and the index is taken modulo the count (it is left normalised). A
// file that cannot be read gives the error's caption, a line break and its
// text, shown as a tip; a file of no tips gives "".
std::string LoadTipText(const char* path, int& index);

}  // namespace kv
