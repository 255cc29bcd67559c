// Date and time texts in short form, for reports, title blocks and logs.
// The user's date and time conventions come from the LC_TIME locale of the
// environment (numbers elsewhere stay in the "C" locale).
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace kv::platform {

// The short date and the time of a moment, in the user's LC_TIME conventions
// (the "C" conventions "12/14/26" and "05:30:11" when none are set).
std::string FormatShortDate(const std::tm& when);
std::string FormatShortTime(const std::tm& when);

// The same in a given locale name ("C" for fixed output, "" for the user's).
std::string FormatShortDate(const std::tm& when, const char* locale);
std::string FormatShortTime(const std::tm& when, const char* locale);

// The current local time.
std::tm LocalTimeNow();

}  // namespace kv::platform
