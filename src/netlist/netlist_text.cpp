#include "netlist/netlist_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv {

std::string AsciiUpperString(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
  return *a == *b;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || AsciiUpper(*text) != AsciiUpper(*prefix)) return false;
  return true;
}

namespace {
struct Suffix { const char* text; double factor; };
// Index order of the scale table: F P N U M (none) K MEG G T.
constexpr Suffix kSuffixes[] = {{"F", 1e-15}, {"P", 1e-12}, {"N", 1e-9}, {"U", 1e-6}, {"M", 1e-3},
                                {"", 1.0},    {"K", 1e3},   {"MEG", 1e6}, {"G", 1e9}, {"T", 1e12}};
}  // namespace

double ParseSpiceNumber(const char* text, bool* ok) {
  bool good = true;
  if (!text) {
    if (ok) *ok = true;
    return 0;
  }
  while (*text == ' ' || *text == '\t') ++text;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || (*text != '+' && *text != '-' && *text != '.' && !(*text >= '0' && *text <= '9'))) {
    if (ok) *ok = false;
    return 0;
  }
  const char* p = end;
  if (*p) {
    double factor = 1.0;
    if (StartsWithNoCase(p, "MEG")) factor = 1e6;
    else {
      char c = AsciiUpper(*p);
      for (const Suffix& s : kSuffixes)
        if (s.text[0] && s.text[0] == c) { factor = s.factor; break; }
    }
    v *= factor;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '_') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) good = false;
  }
  if (ok) *ok = good;
  return v;
}

char* FormatEngineering(char* buffer, double value, int digits) {
  double a = std::fabs(value);
  int index = 5;
  if (a != 0 && a >= 1e-18 && a < 1e15) {
    int d = int(std::floor(std::log10(a)));
    if (d % 3 != 0 && a < 1) d -= 3;
    index = d / 3 + 5;
    if (index < 0) index = 0;
    if (index > 9) index = 9;
  }
  double scaled = value / kSuffixes[index].factor;
  if (index == 5 && value != 0 && (a < 1e-15 || a >= 1e15)) {
    std::sprintf(buffer, "%1.*E", digits < 0 ? 6 : digits, value);
    return buffer;
  }
  if (digits < 0) std::sprintf(buffer, "%.6g", scaled);
  else std::sprintf(buffer, "%.*g", digits, scaled);
  std::strcat(buffer, kSuffixes[index].text);
  return buffer;
}

}  // namespace kv
