/*
 * Holds one pending error shared by the whole program and turns error codes into text for display.
 * SetErrorMessage formats a message into the state and returns kMsgPending, which callers pass up
 * as their result; GetErrorText later receives that code, hands out the text and puts the real
 * message id in its place. Other codes are looked up as errno or string texts, some filled in from
 * the stored texts. The help and startup hooks do nothing until they are installed.
 */
#include "core/pending_error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/text_helpers.h"
#include "platform/files.h"

namespace kv {

namespace {

HelpKeywordFn gHelpKeyword = nullptr;
StartupFreeFn gStartupFree = nullptr;

// The messages whose text takes text1 and text2 as its "%s" values.
bool IsTwoValueCode(int code) {
  switch (code) {
    case 15003: case 15007: case 15008: case 15009: case 15027: case 15028:
    case 15029: case 15047: case 15050:
      return true;
    default:
      return code >= 15015 && code <= 15023;
  }
}

// A severity marker: "%E" / "#E" error, "%W" / "#W" warning.
bool HasMarker(const char* text) {
  return (text[0] == '%' || text[0] == '#') && (text[1] == 'E' || text[1] == 'W');
}

// Largest errno the C runtime has a text for.
constexpr int kErrnoTexts = 134;

}  // namespace

PendingErrorState& PendingError() {
  static PendingErrorState state;
  return state;
}

int FormatMessageTextV(char* buffer, size_t size, const char* raw, va_list args) {
  if (size == 0) return 0;
  // The marker is not a printf conversion: keep it as it stands and format the rest.
  size_t skip = HasMarker(raw) ? 2 : 0;
  if (skip && size > 2) {
    buffer[0] = raw[0];
    buffer[1] = raw[1];
  } else {
    skip = 0;
  }
  FormatCV(buffer + skip, size - skip, raw + skip, args);
  // Measured in the finished buffer, so the length includes the marker and matches what was
  // actually stored.
  return static_cast<int>(std::strlen(buffer));
}

int SetErrorMessage(int id, ...) {
  char buffer[2000];
  va_list args;
  va_start(args, id);
  FormatMessageTextV(buffer, sizeof buffer, LoadStringText(id), args);
  va_end(args);
  // SetErrorText zeroes the code, so the id has to be stored after it. Formatting into a local
  // buffer first lets an argument point at the old pending text.
  SetErrorText(buffer);
  PendingError().code = id;
  return kMsgPending;
}

void SetErrorText(const char* text) {
  PendingErrorState& p = PendingError();
  p.code = 0;
  SetString(p.text1, text ? text : "");
}

void SetErrorFileName(const char* path) { SetErrorText(path); }

void SetErrorText2(const char* text) { SetString(PendingError().text2, text ? text : ""); }

void ClearErrorText() {
  PendingErrorState& p = PendingError();
  FreeAndNull(p.text1);
  FreeAndNull(p.text2);
  p.code = 0;
  p.code2 = 0;
}

namespace {

void FormatTwoValues(char* buffer, size_t size, const char* raw, ...) {
  va_list args;
  va_start(args, raw);
  FormatMessageTextV(buffer, size, raw, args);
  va_end(args);
}

}  // namespace

// Reading a pending or two-value error uses it up: a second call with the same code finds empty
// texts. The result is "Error", "Warning", or null when the text has no severity.
const char* GetErrorText(char* buffer, int size, int* code) {
  if (buffer == nullptr || size <= 0) return nullptr;
  buffer[0] = '\0';
  PendingErrorState& p = PendingError();
  const char* severity = nullptr;
  const size_t n = static_cast<size_t>(size);
  int c = code ? *code : 0;

  if (c == kMsgPending) {
    CopyStringN(buffer, TextOrEmpty(p.text1), n);
    SetString(p.text1, "");
    if (code) *code = p.code;
    p.code = 0;
  } else if (c == kErrnoBase + platform::kErrNotRegularFile) {
    std::string text = MessageTextWithoutSeverity(LoadStringText(kMsgNotRegularFile));
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, TextOrEmpty(p.text1));
    CopyStringN(buffer, text.c_str(), n);
    severity = "Error";
  } else if (c > kErrnoBase && c < kErrnoBase + kErrnoTexts) {
    CopyStringN(buffer, std::strerror(c - kErrnoBase), n);
    // Missing file, no permission, too many open files, a name too long:
    // name the file.
    if (c == 16002 || c == 16013 || c == 16024 || c == kErrnoBase + ENAMETOOLONG) {
      size_t used = std::strlen(buffer);
      // The blank and a terminator must both fit: with n 30 and 28 characters used the blank goes
      // in, with 29 the name is left out.
      if (used + 1 < n) {
        buffer[used] = ' ';
        CopyStringN(buffer + used + 1, TextOrEmpty(p.text1), n - used - 1);
      }
    }
    severity = "Error";
  } else if (IsTwoValueCode(c)) {
    // The texts are emptied after formatting because the arguments point into them.
    FormatTwoValues(buffer, n, LoadStringText(c), TextOrEmpty(p.text1), TextOrEmpty(p.text2));
    SetString(p.text1, "");
    SetString(p.text2, "");
  } else {
    CopyStringN(buffer, LoadStringText(c), n);
  }
  buffer[n - 1] = '\0';
  if (HasMarker(buffer)) {
    severity = buffer[1] == 'E' ? "Error" : "Warning";
    // The ranges overlap, hence memmove; "%WLow" becomes "Low" with its terminator moved along.
    std::memmove(buffer, buffer + 2, std::strlen(buffer + 2) + 1);
  }
  return severity;
}

void SetHelpKeywordHook(HelpKeywordFn fn) { gHelpKeyword = fn; }

void ShowHelpKeyword(void* window, const char* keyword) {
  if (gHelpKeyword) gHelpKeyword(window, keyword);
}

void SetStartupStringsFreer(StartupFreeFn fn) { gStartupFree = fn; }

void FreeStartupStrings() {
  if (gStartupFree) gStartupFree();
}

}  // namespace kv
