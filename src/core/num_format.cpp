/*
 * Reads number formats such as "8E" and prints values by them. Parse repairs the text and derives
 * digits and letter from the result; Prepare, which depends on that letter, picks one scale for a
 * group of values, and Format applies it when asked.
 */
#include "core/num_format.h"

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "core/numbers.h"

namespace kv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Examples: "20e" becomes "16e", "e5" becomes "3e" and "abc" becomes "3", each returning true;
// "8E" passes unchanged.
bool NumFormat::Parse(NumFormat& format, const char* source) {
  char given[10] = {};
  std::snprintf(given, sizeof given, "%s", source ? source : "");
  // Surrounding blanks do not belong to the format.
  const char* begin = given;
  while (*begin == ' ' || *begin == '\t') ++begin;
  std::string t = begin;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  bool changed = t != given;

  // An E is looked for before a G, so "5g3e" ends up as "5e".
  size_t letterAt = t.find_first_of("Ee");
  if (letterAt == std::string::npos) letterAt = t.find_first_of("Gg");
  if (letterAt != std::string::npos) {
    char letter = t[letterAt];
    size_t n = 0;
    while (n < t.size() && IsDigit(t[n])) ++n;
    if (n > 0) {
      std::string digits = t.substr(0, n);
      bool limited = std::atoi(digits.c_str()) > 16;
      if (limited) digits = "16";
      // Unchanged means exactly digits and then the letter, with a count of at most 16.
      if (letterAt != n || letterAt + 1 != t.size() || limited) changed = true;
      t = digits + letter;
    } else {
      t = std::string("3") + letter;
      changed = true;
    }
  } else if (t.size() > 3 || std::atoi(t.c_str()) > 16) {
    // Length alone is enough to get here: "0008" also becomes "16".
    t = "16";
    changed = true;
  } else {
    size_t n = 0;
    while (n < t.size() && IsDigit(t[n])) ++n;
    // Keeps the leading digits: "5.2" becomes "5".
    if (n < t.size()) {
      t.resize(n);
      changed = true;
    }
    if (t.empty()) {
      t = "3";
      changed = true;
    }
  }
  std::snprintf(format.text, sizeof format.text, "%s", t.c_str());
  format.digits = int16_t(std::atoi(format.text));
  // The letter is stored in upper case, while the text keeps the case it was typed in.
  format.letter = 0;
  if (std::strpbrk(format.text, "Ee")) format.letter = 'E';
  if (std::strpbrk(format.text, "Gg")) format.letter = 'G';
  return changed;
}

std::string NumFormat::Describe(const NumFormat& format) {
  char text[64];
  const char* kind = format.letter == 'E' ? "Scientific" : format.letter == 'G' ? "Default" : "Engineering";
  std::snprintf(text, sizeof text, "%d Digit %s", int(format.digits), kind);
  return text;
}

void NumFormat::Prepare(double reference) {
  const double a = std::fabs(reference);
  // Zero is left out, or its size below 1e-15 would force the exponent form.
  exponentForm = reference != 0.0 && (a < 1e-15 || a > 1e15);
  scale = 1.0;
  suffix = 0;
  scaleText = "";
  if (letter == 'E') return;
  const char* text = SelectScaleSuffix(reference, kFmtDisplaySuffix, &scale);
  // A leading blank stands for no suffix.
  if (text[0] == ' ') return;
  suffix = text[0];
  // A header names the scale as a value would be typed: mega is "MEG".
  scaleText = suffix == 'M' ? "MEG" : text;
}

// The exponent form from Prepare applies even when usePrepared is false. No size is passed, so the
// buffer must have room for the number, a suffix and the terminator.
char* NumFormat::Format(char* buffer, double value, bool usePrepared) const {
  if (exponentForm) {
    FormatNumber(buffer, value, digits, 'E', 0);
  } else if (usePrepared) {
    // FormatNumber must not choose a suffix here, since the value is already scaled: with scale
    // 1000 and suffix 'm', 0.005 prints as 5 and the 'm' is added below.
    FormatNumber(buffer, value * scale, digits, letter, kFmtNoSuffix | kFmtKeepZeros | kFmtDisplaySuffix);
    if (suffix) {
      const size_t n = std::strlen(buffer);
      buffer[n] = suffix;
      buffer[n + 1] = '\0';
    }
  } else {
    FormatNumber(buffer, value, digits, letter, kFmtKeepZeros | kFmtDisplaySuffix);
  }
  char* begin = buffer;
  while (*begin == ' ') ++begin;
  size_t n = std::strlen(begin);
  while (n > 0 && begin[n - 1] == ' ') --n;
  // Source and target overlap when leading blanks are removed, hence memmove. The terminator is
  // not part of n and is written afterwards.
  std::memmove(buffer, begin, n);
  buffer[n] = '\0';
  return buffer;
}

char* FormatNumber(char* buffer, double value, const NumFormat& format, int flags) {
  return FormatNumber(buffer, value, format.digits, format.letter, flags);
}

}  // namespace kv
