// Small text helpers of the netlist code: ASCII case folding (never the
// locale) and numbers in SPICE notation.
#pragma once

#include <string>

namespace kv {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline bool AsciiIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
std::string AsciiUpperString(std::string text);
bool StartsWithNoCase(const char* text, const char* prefix);
// An attribute after symbol expansion (which upper-cases), trimmed: the
// text as written when no symbol changed it, so that a file name keeps its
// letters on a case-sensitive file system.
std::string AsWrittenUnlessExpanded(const std::string& written, const std::string& expanded);

// A number with SPICE scale suffixes (10K, 2.2u, 5MEG, 10uF). ok is false
// when the text is not a clean number; the value read so far is returned.
double ParseSpiceNumber(const char* text, bool* ok);

// Engineering notation with the SPICE suffixes, trailing blanks removed;
// digits -1 gives six significant digits.
char* FormatEngineering(char* buffer, double value, int digits);

}  // namespace kv
