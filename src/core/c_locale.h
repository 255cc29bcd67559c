// Numbers in text are always written and read in the "C" locale: a decimal
// point, no digit grouping. On Unix the window system's application object
// sets the C library's locale from the user's environment, after which
// printf, strtod and atof would read and write "1,5" under a German locale.
// Every number the program reads or writes goes through these helpers (or
// through ParseNumber and FormatNumber, which use them), so stored files and
// expressions read the same on every desktop.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "core/heap_string.h"  // KV_PRINTF

namespace kv {

// The printf family and strtod run in the "C" locale inside this scope, on
// this thread, whatever locale the process has.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  void* previous_;
};

// snprintf / vsnprintf in the "C" locale: the number of characters the whole
// result needs (as snprintf returns), or -1.
int FormatC(char* buffer, size_t size, const char* format, ...) KV_PRINTF(3, 4);
int FormatCV(char* buffer, size_t size, const char* format, va_list args);
// The same into a text of whatever length the result has (a log line that
// names a long path is never cut).
std::string FormatText(const char* format, ...) KV_PRINTF(1, 2);

// strtod in the "C" locale; end (when given) receives the first character
// not read. A null text gives 0.
double ParseDouble(const char* text, char** end = nullptr);
// atof in the "C" locale (0 for text that is no number).
double AtofC(const char* text);

}  // namespace kv
