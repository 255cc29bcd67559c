// Small text helpers of the circuit file's key lines: comma fields with
// quoted texts, blank trimming, the 0xFE stand-in for line breaks in values,
// and version texts ("7.00" is 0x70000).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct KeyField {
  std::string text;
  bool quoted = false;
};

// Splits at commas and blanks between fields; a field in double quotes keeps
// its commas and blanks and loses the quotes. Empty fields between two
// commas are kept.
std::vector<KeyField> SplitFields(std::string_view value);
std::string TrimBlanks(std::string_view s);
// Line breaks (CR LF, CR or LF) become the byte 0xFE, and back to CR LF.
std::string FoldLineBreaks(std::string_view s);
std::string UnfoldLineBreaks(std::string_view s);
// "7.00" -> 0x70000, "5.2" -> 0x50014 (a single digit after the point counts
// as tens); 0 when the text is no version.
uint32_t ParseVersionText(std::string_view s);

}  // namespace kv
