#include "core/c_locale.h"

#include <locale.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace kv {

namespace {

locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

}  // namespace

CLocaleScope::CLocaleScope() : previous_(CLocale() ? ::uselocale(CLocale()) : nullptr) {}

CLocaleScope::~CLocaleScope() {
  if (previous_) ::uselocale(static_cast<locale_t>(previous_));
}

int FormatCV(char* buffer, size_t size, const char* format, va_list args) {
  CLocaleScope c;
  return std::vsnprintf(buffer, size, format, args);
}

std::string FormatText(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = FormatCV(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) FormatCV(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

int FormatC(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatCV(buffer, size, format, args);
  va_end(args);
  return n;
}

double ParseDouble(const char* text, char** end) {
  if (text == nullptr) {
    if (end) *end = nullptr;
    return 0;
  }
  // A plain decimal number (nearly every number a circuit or a table
  // holds) goes through the standard conversion, correctly rounded as strtod
  // is and several times faster; anything else (leading blanks, a '+', a
  // hexadecimal number, infinities, values out of range) takes strtod's road.
  if ((*text >= '0' && *text <= '9') || *text == '-' || *text == '.') {
    const char* last = text;
    while ((*last >= '0' && *last <= '9') || *last == '.' || *last == 'e' || *last == 'E' || *last == '-' ||
           *last == '+')
      ++last;
    double value = 0;
    const std::from_chars_result r = std::from_chars(text, last, value);
    if (r.ec == std::errc() && *r.ptr != 'x' && *r.ptr != 'X') {
      if (end) *end = const_cast<char*>(r.ptr);
      return value;
    }
  }
  if (CLocale()) return ::strtod_l(text, end, CLocale());
  return std::strtod(text, end);
}

double AtofC(const char* text) { return ParseDouble(text, nullptr); }

}  // namespace kv
