#include "core/numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/message_texts.h"
#include "core/pending_error.h"
#include "platform/fp_status.h"

namespace kv {

namespace {

// The scale table shared by both directions.
struct Scale {
  double factor;
  double reciprocal;    // the multiplier that brings a value to this scale
  const char* spice;    // read and written in netlists
  const char* display;  // shown to the user
};

constexpr Scale kScales[10] = {
    {1e-15, 1e15, "F", "f"}, {1e-12, 1e12, "P", "p"}, {1e-9, 1e9, "N", "n"},
    {1e-6, 1e6, "U", "u"},   {1e-3, 1e3, "M", "m"},   {1, 1, " ", " "},
    {1e3, 1e-3, "K", "K"},   {1e6, 1e-6, "MEG", "M"}, {1e9, 1e-9, "G", "G"},
    {1e12, 1e-12, "T", "T"},
};
constexpr int kUnitScale = 5;

ExpressionValueFn gExpressionValue = nullptr;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Evaluates a field that is not a plain number through the expression language.
int EvaluateExpression(const char* text, int usableMask, double* value, int* usesTemperature) {
  *value = 0;
  if (usesTemperature) *usesTemperature = 0;
  if (gExpressionValue == nullptr) return SetErrorMessage(kMsgIllegalValue, text);
  int temp = 0;
  double v = 0;
  int code = gExpressionValue(text, usableMask, 0x800, &v, &temp);
  if (code != 0) return code;
  *value = v;
  if (usesTemperature) *usesTemperature = temp;
  return 0;
}

}  // namespace

NumberParseState& GetNumberParseState() {
  static NumberParseState state;
  return state;
}

void SetExpressionValueHook(ExpressionValueFn fn) { gExpressionValue = fn; }

double ParseNumber(const char* text) {
  NumberParseState& state = GetNumberParseState();
  state.parseError = false;
  state.clockCycle = false;
  state.unscaledUnit = false;
  if (text == nullptr) return 0;

  const char* p = text;
  while (*p == ' ') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  bool dot = false;
  if (*p == '.') {
    dot = true;
    ++p;
  }
  while (IsDigit(*p)) ++p;
  if (!dot && *p == '.') ++p;
  while (IsDigit(*p)) ++p;

  if (p != text && (*p == 'E' || *p == 'e')) {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    int exponent = 0;
    while (IsDigit(*p)) {
      if (exponent <= 300) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    // Exponents beyond 300 either way are refused, not turned into inf or 0.
    if (exponent > 300) {
      state.parseError = true;
      return 0;
    }
  }
  if (p == start) {
    state.parseError = true;
    return 0;
  }
  // The conversion reports an overflow as a parse error; any flag it raises
  // is its own, and flags raised before it stay for their owner.
  platform::FpFaultsSetAside aside;
  double number = ParseDouble(text);

  double factor = 1;
  if (*p != '\0') {
    bool scaled = false;
    if ((p[0] == 'M' || p[0] == 'm') && (p[1] == 'E' || p[1] == 'e') && (p[2] == 'G' || p[2] == 'g')) {
      factor = 1e6;
      scaled = true;
    } else {
      char u = UpperChar(*p);
      for (const Scale& s : kScales)
        if (s.spice[0] == u) {
          factor = s.factor;
          scaled = u != ' ';
          break;
        }
    }
    if (*p == 'C' || *p == 'c') state.clockCycle = true;
    if (!scaled && (*p == '_' || IsCharClass(*p, kClassLetter))) state.unscaledUnit = true;
    // Unit names after the suffix (10uF, 1KOHM, 5MEGHZ) read cleanly.
    while (*p == '_' || IsCharClass(*p, kClassLetter)) ++p;
    while (*p == ' ') ++p;
    if (*p != '\0') state.parseError = true;
  }
  const double value = number * factor;
  if (!std::isfinite(value)) {
    state.parseError = true;
    return 0;
  }
  return value;
}

int ParseInt(const char* text) { return ClampToInt(ParseNumber(text)); }

double ParseValue(const char* text) {
  int code = 0;
  return EvaluateValue(text, &code);
}

double EvaluateValue(const char* text, int* code) {
  int dummy = 0;
  if (code == nullptr) code = &dummy;
  *code = 0;
  if (text == nullptr) return 0;
  double number = ParseNumber(text);
  if (!NumberParseError()) return number;
  double value = 0;
  *code = EvaluateExpression(text, 8, &value, nullptr);
  return *code ? 0 : value;
}

int EvaluateValueEx(const char* text, double* value, int* usesTemperature) {
  *value = 0;
  if (usesTemperature) *usesTemperature = 0;
  if (text == nullptr) return 0;
  double number = ParseNumber(text);
  if (!NumberParseError()) {
    *value = number;
    return 0;
  }
  return EvaluateExpression(text, 0x40, value, usesTemperature);
}

int ClampToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(x);
}

unsigned ClampToUInt(double x) {
  if (std::isnan(x) || x < 0) return 0;
  if (x > 4294967295.0) return 4294967295u;
  return static_cast<unsigned>(x);
}

char* IntToText(char* buffer, int value) {
  std::snprintf(buffer, 12, "%d", value);
  return buffer;
}

const char* SelectScaleSuffix(double value, int flags, double* scale) {
  double a = std::fabs(value);
  int index = kUnitScale;
  // Infinity and NaN have no decade; they are printed at unit scale.
  if (std::isfinite(a) && !(a == 0 || a < 1e-18 || a >= 1e15)) {
    int d = static_cast<int>(std::floor(std::log10(a)));
    if (d % 3 != 0 && a < 1) d -= 3;
    index = d / 3 + kUnitScale;
    if (index < 0) index = 0;
    if (index > 9) index = 9;
  }
  if (scale) *scale = kScales[index].reciprocal;
  return (flags & kFmtDisplaySuffix) ? kScales[index].display : kScales[index].spice;
}

namespace {

using Wide = unsigned __int128;

constexpr uint64_t kPowersOf10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

Wide PowerOf10(int k) {  // k in 0..38
  return k > 19 ? Wide(kPowersOf10[19]) * kPowersOf10[k - 19] : Wide(kPowersOf10[k]);
}

// Rounds a remainder against its divisor, ties to the even neighbour (as
// printf rounds an exact binary value under the default rounding mode).
Wide RoundQuotient(Wide quotient, Wide rest, Wide divisor) {
  return 2 * rest > divisor || (2 * rest == divisor && (quotient & 1)) ? quotient + 1 : quotient;
}

// The integer nearest f 2^e 10^q, exactly; false when the product leaves
// the reach of 128-bit arithmetic (the caller takes the general road).
bool ScaledInteger(uint64_t f, int e, int q, uint64_t* out) {
  Wide n;
  if (q >= 0) {
    if (q > 22) return false;  // f 10^q stays below 2^128
    const Wide x = Wide(f) * PowerOf10(q);
    if (e >= 0) {
      if (e > 10 || (x >> (127 - e)) != 0) return false;
      n = x << e;
    } else {
      if (-e >= 127) return false;
      const int s = -e;
      n = x >> s;
      n = RoundQuotient(n, x - (n << s), Wide(1) << s);
    }
  } else {
    if (-q > 38) return false;
    const Wide d = PowerOf10(-q);
    if (e >= 0) {
      if (e > 74) return false;
      const Wide x = Wide(f) << e;
      n = x / d;
      n = RoundQuotient(n, x - n * d, d);
    } else {
      if (-e > 60 || (d >> (127 + e)) != 0) return false;
      const Wide divisor = d << -e;
      n = Wide(f) / divisor;
      n = RoundQuotient(n, Wide(f) - n * divisor, divisor);
    }
  }
  if (n > kPowersOf10[18]) return false;
  *out = uint64_t(n);
  return true;
}

// printf's "%.*G" (general) and "%.*E" (scientific) of a finite value with
// up to 17 significant digits: the digits are the value's exact decimal
// expansion rounded once, worked out in integers (value tables write
// thousands of numbers, and printf's and the standard conversion's digit
// loops cost several times more). False where the integers cannot hold
// the value exactly.
bool FormatDecimalExactly(char* buffer, int size, double value, int precision, bool general) {
  if (!std::isfinite(value) || precision < 0) return false;
  const int significant = general ? std::max(precision, 1) : precision + 1;
  if (significant > 17) return false;
  const double a = std::fabs(value);
  uint64_t n = 0;
  int exponent = 0;  // of the first significant digit
  if (a != 0) {
    int e2 = 0;
    const double m = std::frexp(a, &e2);  // a = m 2^e2, m in [0.5, 1)
    const auto f = uint64_t(std::ldexp(m, 53));
    // 2^(e2-1) <= a < 2^e2: the decimal exponent from below, in integers
    // (78913 / 2^18 is log10 2 a little short; no floating-point flag is
    // raised), then raised while the rounded digits overflow.
    exponent = ((e2 - 1) * 78913) >> 18;
    for (int tries = 0;; ++tries) {
      if (tries > 2 || !ScaledInteger(f, e2 - 53, significant - 1 - exponent, &n)) return false;
      if (n < kPowersOf10[significant]) break;
      ++exponent;
      if (n == kPowersOf10[significant]) {  // rounded up to the next power of ten
        n /= 10;
        break;
      }
    }
  }
  char digits[20];
  for (int i = significant - 1; i >= 0; --i, n /= 10) digits[i] = char('0' + n % 10);
  int count = significant;
  const bool fixed = general && exponent < significant && exponent >= -4;
  // %G without '#' drops the fraction's trailing zeros.
  if (general)
    while (count > 1 && digits[count - 1] == '0' && (!fixed || count > exponent + 1)) --count;
  if (count + std::abs(exponent) + 10 >= size) return false;
  char* o = buffer;
  if (std::signbit(value)) *o++ = '-';
  if (!fixed) {
    *o++ = digits[0];
    if (count > 1) *o++ = '.';
    o = std::copy(digits + 1, digits + count, o);
    *o++ = 'E';
    *o++ = exponent < 0 ? '-' : '+';
    const int x = std::abs(exponent);
    if (x >= 100) *o++ = char('0' + x / 100);
    *o++ = char('0' + x / 10 % 10);
    *o++ = char('0' + x % 10);
  } else if (exponent >= 0) {
    o = std::copy(digits, digits + exponent + 1, o);
    if (count > exponent + 1) {
      *o++ = '.';
      o = std::copy(digits + exponent + 1, digits + count, o);
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    o = std::fill_n(o, -exponent - 1, '0');
    o = std::copy(digits, digits + count, o);
  }
  *o = '\0';
  return true;
}

// The forms of printf's %G and %E (with a precision) without printf:
// exactly in integers where they reach, else by the standard conversion,
// which is defined to give printf's text exactly. False for other formats,
// or when the text does not fit.
bool FormatByConversion(char* buffer, int size, const char* format, int precision, double value) {
  bool general;
  if (std::strcmp(format, "%.*G") == 0) general = true;
  else if (std::strcmp(format, "%.*E") == 0 || std::strcmp(format, "%1.*E") == 0) general = false;
  else return false;
  if (precision < 0) return false;
  if (FormatDecimalExactly(buffer, size, value, precision, general)) return true;
  const std::chars_format form = general ? std::chars_format::general : std::chars_format::scientific;
  const std::to_chars_result r = std::to_chars(buffer, buffer + size - 1, value, form, precision);
  if (r.ec != std::errc()) return false;
  *r.ptr = '\0';
  for (char* c = buffer; c < r.ptr; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');  // e, inf, nan as %E and %G write them
  return true;
}

}  // namespace

int FormatDouble(char* buffer, int size, const char* format, int precision, double value) {
  if (size <= 0) return 0;
  if (!FormatByConversion(buffer, size, format, precision, value)) {
    if (FormatC(buffer, static_cast<size_t>(size), format, precision, value) < 0) {
      buffer[0] = '\0';
      return 0;
    }
  }
  // Exponents are written with three digits (1.5E+005): stored files and the
  // exponent tidying expect that width.
  char* e = std::strpbrk(buffer, "eE");
  if (e && (e[1] == '+' || e[1] == '-')) {
    char* digits = e + 2;
    int count = static_cast<int>(std::strlen(digits));
    if (count < 3 && std::strspn(digits, "0123456789") == static_cast<size_t>(count)) {
      int pad = 3 - count;
      int length = static_cast<int>(std::strlen(buffer));
      if (length + pad < size) {
        std::memmove(digits + pad, digits, static_cast<size_t>(count) + 1);
        std::memset(digits, '0', static_cast<size_t>(pad));
      }
    }
  }
  return static_cast<int>(std::strlen(buffer));
}

char* FormatNumber(char* buffer, double value, int digits, int code, int flags) {
  if (digits < -1) digits = -1;
  if (digits > 30) digits = 30;  // a double holds 17 significant digits
  // A product with a zero factor can be -0.0; shown as "-0.000" it reads as
  // a sign the value does not have.
  if (value == 0) value = 0.0;
  char* out = buffer;
  if (flags & kFmtLeadingBlank) *out++ = ' ';
  const int room = kNumberTextSize - 1 - static_cast<int>(out - buffer) - 4;  // suffix kept apart

  if (code == 'E' || code == 'e' || code == 'G' || code == 'g') {
    FormatDouble(out, room, (code == 'E' || code == 'e') ? "%1.*E" : "%.*G", digits, value);
  } else {
    double scale = 1;
    const char* suffix = "";
    if (!(flags & kFmtNoSuffix)) suffix = SelectScaleSuffix(value, flags, &scale);
    double a = std::fabs(value);
    if (scale == 1 && value != 0 && (a < 1e-15 || a >= 1e15)) {
      FormatDouble(out, room, "%1.*E", digits, value);
      suffix = "";
    } else {
      double scaled = value * scale;
      FormatDouble(out, room, "%.*G", digits == -1 ? 6 : 15, scaled);
      if (std::strpbrk(out, "eE")) {
        FormatDouble(out, room, "%.*E", digits == -1 ? 6 : digits, scaled);
      } else {
        char* point = std::strchr(out, '.');
        if (digits >= 0 && digits <= 15 && point && static_cast<int>(std::strlen(point + 1)) > digits) {
          if (point[digits + 1] >= '5') {
            // Round half away from zero on the decimal text, not on the binary value.
            point[digits + 1] = '\0';
            double cut = ParseDouble(out);
            static const double kRounding[16] = {1,    1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
            cut += scaled < 0 ? -kRounding[digits] : kRounding[digits];
            FormatDouble(out, room, "%.*G", 15, cut);
            point = std::strchr(out, '.');
          }
          if (point && static_cast<int>(std::strlen(point + 1)) > digits) point[digits + 1] = '\0';
        }
        if ((flags & kFmtKeepZeros) && digits > 0) {
          point = std::strchr(out, '.');
          if (point == nullptr) {
            std::strcat(out, ".");
            point = std::strchr(out, '.');
          }
          int have = static_cast<int>(std::strlen(point + 1));
          for (int i = have; i < digits; ++i) std::strcat(out, "0");
        } else if (std::strchr(out, '.')) {
          // Without fixed decimals (or with none to keep) trailing zeros and a bare point go.
          size_t n = std::strlen(out);
          while (n > 0 && out[n - 1] == '0') out[--n] = '\0';
          if (n > 0 && out[n - 1] == '.') out[--n] = '\0';
        }
      }
    }
    std::strcat(out, suffix);
  }
  if (flags & kFmtTidyExponent) StripExponentZero(buffer);
  return buffer;
}

char* FormatOrdinal(char* buffer, int n) {
  if (n == 0) {
    std::strcpy(buffer, "none");
    return buffer;
  }
  const char* ending = "th";
  if (n % 10 == 1 && n != 11) ending = "st";
  else if (n % 10 == 2 && n != 12) ending = "nd";
  else if (n % 10 == 3 && n != 13) ending = "rd";
  std::snprintf(buffer, 16, "%d%s", n, ending);
  return buffer;
}

char* StripExponentZero(char* text) {
  char* e = std::strpbrk(text, "eE");
  if (e == nullptr) return text;
  if (e[1] == '+') {
    int drop = e[2] == '0' ? 2 : 1;
    std::memmove(e + 1, e + 1 + drop, std::strlen(e + 1 + drop) + 1);
  } else if (e[1] == '-' && e[2] == '0') {
    std::memmove(e + 2, e + 3, std::strlen(e + 3) + 1);
  }
  return text;
}

char* TrimExponent(char* text) {
  StripExponentZero(text);
  StripExponentZero(text);
  char* e = std::strpbrk(text, "eE");
  if (e && e[1] == '0') std::memmove(e + 1, e + 2, std::strlen(e + 2) + 1);
  return text;
}

char* NormalizeMantissa(char* text) {
  char exponent[kNumberTextSize] = "";
  if (char* e = std::strpbrk(text, "eE")) {
    std::snprintf(exponent, sizeof exponent, "%s", e);
    *e = '\0';
  }
  char* m = text[0] == '-' ? text + 1 : text;
  while (m[0] == '0' && m[1] != '\0') std::memmove(m, m + 1, std::strlen(m + 1) + 1);
  if (std::strchr(m, '.')) {
    size_t n = std::strlen(m);
    while (n > 0 && m[n - 1] == '0') m[--n] = '\0';
    if (n > 0 && m[n - 1] == '.') m[--n] = '\0';
  }
  if (text[0] == '\0') std::strcpy(text, "0");
  std::strcat(text, exponent);
  return text;
}

}  // namespace kv
