/*
 * Folds ASCII case, picks the spelling of expanded attributes, and wraps the core number parser
 * and formatter.
 */
#include "netlist/netlist_text.h"

#include "core/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv {

std::string AsciiUpperString(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  // A text shorter than the prefix fails at its terminator; an empty prefix matches.
  for (; *prefix; ++text, ++prefix)
    if (!*text || AsciiUpper(*text) != AsciiUpper(*prefix)) return false;
  return true;
}

std::string AsWrittenUnlessExpanded(const std::string& written, const std::string& expanded) {
  auto trim = [](const std::string& t) {
    const size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  };
  const std::string w = trim(written), e = trim(expanded);
  // Written " Amp.lib " and expanded "AMP.LIB" give "Amp.lib"; written "{F}" and expanded "X.LIB"
  // give "X.LIB".
  return AsciiUpperString(w) == AsciiUpperString(e) ? w : e;
}

double ParseSpiceNumber(const char* text, bool* ok) {
  double v = ParseNumber(text);
  // Read right after the parse, before another one can replace the error state.
  if (ok) *ok = !NumberParseError();
  return v;
}

char* FormatEngineering(char* buffer, double value, int digits) {
  // Engineering notation with the SPICE suffixes; numbers of unit scale end
  // in one blank, which is not part of a parameter's text.
  char text[kNumberTextSize];
  FormatNumber(text, value, digits, 'N', 0);
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  // The copy is unbounded: the caller's buffer must hold the trimmed text and its terminator, for
  // which kNumberTextSize bytes suffice.
  std::strcpy(buffer, text);
  return buffer;
}

}  // namespace kv
