#include "core/c_locale.h"

#include <locale.h>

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
  if (CLocale()) return ::strtod_l(text, end, CLocale());
  return std::strtod(text, end);
}

double AtofC(const char* text) { return ParseDouble(text, nullptr); }

}  // namespace kv
