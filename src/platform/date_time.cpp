/*
 * Formats dates and times by the rules of a named locale and reads the current local time, without
 * changing the process's global locale.
 */
#include "platform/date_time.h"

#include <locale.h>
#include <time.h>

namespace kv::platform {
namespace {

std::string Format(const std::tm& when, const char* format, const char* localeName) {
  char buf[128];
  locale_t loc = ::newlocale(LC_TIME_MASK, localeName, locale_t(0));
  // A locale name the system does not know falls back to the C formats.
  if (!loc) loc = ::newlocale(LC_TIME_MASK, "C", locale_t(0));
  size_t n = loc ? ::strftime_l(buf, sizeof buf, format, &when, loc) : ::strftime(buf, sizeof buf, format, &when);
  if (loc) ::freelocale(loc);
  // n is 0 when the text does not fit in buf, which gives an empty string.
  return std::string(buf, n);
}

}  // namespace

std::string FormatShortDate(const std::tm& when, const char* locale) { return Format(when, "%x", locale); }
std::string FormatShortTime(const std::tm& when, const char* locale) { return Format(when, "%X", locale); }
std::string FormatShortDate(const std::tm& when) { return FormatShortDate(when, ""); }
std::string FormatShortTime(const std::tm& when) { return FormatShortTime(when, ""); }

std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return tm;
}

}  // namespace kv::platform
