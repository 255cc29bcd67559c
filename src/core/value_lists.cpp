/*
 * Splits comma-separated text into values, prints digital values as text and wraps the platform's
 * key, tick and date calls. The list parsers work on a private copy that SkipToTopLevelComma cuts
 * in place, then evaluate the pieces one by one. ParseValuesToShared fills one static array that
 * its next call overwrites, while ParseValueList allocates a new one. The date and autoscroll
 * functions reach the program through the pointers of GetHelperHooks, which may be null and are
 * tested before use.
 */
#include "core/value_lists.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/char_classes.h"
#include "core/message_texts.h"
#include "core/numbers.h"
#include "platform/date_time.h"
#include "platform/key_poll.h"
#include "platform/ticks.h"

namespace kv {
namespace {

struct ValueListState {
  double shared[kSharedValueCount] = {};
};

ValueListState& State() {
  static ValueListState state;
  return state;
}

bool IsBlankText(const char* s) {
  for (; *s; ++s)
    if (!IsCharClass(*s, kClassWhite)) return false;
  return true;
}

}  // namespace

// Cuts by overwriting the comma: "max(1,2),3" becomes "max(1,2)" and the result points at "3". The
// text must therefore be writable.
char* SkipToTopLevelComma(char* text) {
  int depth = 0;
  char* p = text;
  for (; *p; ++p) {
    if (*p == '(') ++depth;
    else if (*p == ')') --depth;
    else if (*p == ',' && depth <= 0) {
      *p = '\0';
      return p + 1;
    }
  }
  return p;
}

int ParseValuePair(const char* text, double* a, double* b) {
  std::string copy = text ? text : "";
  char* first = copy.data();
  char* rest = SkipToTopLevelComma(first);
  int code = 0;
  *a = EvaluateValue(first, &code);
  if (code) {
    *b = 0;
    return code;
  }
  // "5" and "5," both end here, so a missing second value is no error.
  if (!*rest) {
    *b = 0;
    return 0;
  }
  *b = EvaluateValue(rest, &code);
  return code;
}

double* SharedValues() { return State().shared; }

int ParseValuesToShared(const char* text, int n, bool strict) {
  double* values = State().shared;
  // The whole array is cleared, not just n slots, so skipped items and those after a failure read
  // 0.
  for (double& v : State().shared) v = 0;
  if (n > kSharedValueCount) n = kSharedValueCount;
  std::string copy = text ? text : "";
  char* p = copy.data();
  for (int i = 0; i < n; ++i) {
    if (!*p) return strict ? kMsgMissingParameter : 0;
    char* item = p;
    p = SkipToTopLevelComma(p);
    if (IsBlankText(item)) {
      if (strict) return kMsgMissingParameter;
      // A blank item keeps its place: "1,,3" leaves 1, 0, 3.
      continue;
    }
    int code = 0;
    values[i] = EvaluateValue(item, &code);
    if (code) return code;
  }
  return 0;
}

int ParseValueListStrict(const char* text, int n) { return ParseValuesToShared(text, n, true); }
int ParseValueListLenient(const char* text, int n) { return ParseValuesToShared(text, n, false); }

double* ParseValueList(const char* text, int* count, int* code) {
  *count = 0;
  *code = 0;
  std::string copy = text ? text : "";
  // Commas inside parentheses count too, so this is an upper bound: "max(1,2),3" reserves 3 slots
  // and fills 2.
  int slots = 1;
  for (char c : copy)
    if (c == ',') ++slots;
  double* values = new (std::nothrow) double[size_t(slots)];
  if (!values) {
    *code = kMsgInsufficientMemory;
    return nullptr;
  }
  char* p = copy.data();
  int n = 0;
  while (*p) {
    char* item = p;
    p = SkipToTopLevelComma(p);
    // Blank items close up here, unlike in ParseValuesToShared: "1,,3" gives 1, 3 and a count of
    // 2.
    if (IsBlankText(item)) continue;
    int c = 0;
    double v = EvaluateValue(item, &c);
    if (c) {
      *code = c;
      // The array is still returned after an error, so the caller has to release it then as well.
      n = 0;
      break;
    }
    values[n++] = v;
  }
  *count = n;
  return values;
}

// ---- digital values --------------------------------------------------------------

int StateCharIndex(char c) {
  static const char kStates[] = "0RF1XZ?";
  char u = UpperChar(c);
  for (int i = 0; i < 7; ++i)
    if (kStates[i] == u) return i;
  return -1;
}

char* FormatDigitalNumber(int flags, char* out, uint64_t value, int bits) {
  // The last radix bit in the order BIN, OCT, DEC, HEX wins.
  int base = 0;
  // The digit count only pads and does not cut. For 8 bits it is 8 binary, 3 octal or 2 hex
  // digits; decimal is not padded.
  int digits = 0;
  if (flags & kRadixBin) base = 2, digits = bits;
  if (flags & kRadixOct) base = 8, digits = (bits + 2) / 3;
  if (flags & kRadixDec) base = 10, digits = 0;
  if (flags & kRadixHex) base = 16, digits = (bits + 3) / 4;
  if (base == 0) {
    out[0] = '\0';
    return out;
  }
  // 64 digits and the terminator fit the 72-byte buffers.
  if (digits > 64) digits = 64;
  char rev[72];
  int n = 0;
  // Digits come out lowest first: 10 as 8-bit hex gives "a", is padded to "a0" and reversed to
  // "0a". Testing after the first pass makes 0 print as "0".
  do {
    rev[n++] = "0123456789abcdef"[value % unsigned(base)];
    value /= unsigned(base);
  } while (value && n < 70);
  while (n < digits) rev[n++] = '0';
  for (int i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
  out[n] = '\0';
  return out;
}

char DigitalStateToChar(unsigned state) {
  // A state without drive strength is high impedance whatever its level.
  if ((state & 0x1F8) == 0) return 'Z';
  return "0RF1XZ??"[state & 7];
}

char* FormatDigitalValue(int flags, char* out, uint64_t value, int bits) {
  if (flags & (kRadixBin | kRadixOct | kRadixDec | kRadixHex)) return FormatDigitalNumber(flags, out, value, bits);
  out[0] = DigitalStateToChar(unsigned(value & 0xFFFF));
  out[1] = '\0';
  return out;
}

int AnalysisMask(int commandOrIndex) {
  // Masked like other commands, 18406 would give bit 6, as it is 575 * 32 + 6.
  if (commandOrIndex == 18406) return 0x10000;
  return int(1u << (unsigned(commandOrIndex) & 31u));
}

// ---- keys, ticks, dates ------------------------------------------------------------

int PeekKeyPress() { return platform::PollKey(); }

double GetTickSeconds() { return platform::GetTickCount() * 0.001; }

char* FormatLocaleDate(char* buffer, int size) {
  if (size <= 0) return buffer;
  std::snprintf(buffer, size_t(size), "%s", platform::FormatShortDate(platform::LocalTimeNow()).c_str());
  return buffer;
}

char* FormatLocaleTime(char* buffer, int size) {
  if (size <= 0) return buffer;
  std::snprintf(buffer, size_t(size), "%s", platform::FormatShortTime(platform::LocalTimeNow()).c_str());
  return buffer;
}

HelperHooks& GetHelperHooks() {
  static HelperHooks hooks;
  return hooks;
}

char* FormatDateTime(char* buffer, int labels, int size) {
  if (size <= 0) return buffer;
  buffer[0] = '\0';
  HelperHooks& h = GetHelperHooks();
  int options = h.optionsWord ? h.optionsWord() : (kOptionShowDate | kOptionShowTime);
  std::string text;
  if (options & kOptionShowDate) {
    char date[64];
    if (labels) text += "Date ";
    text += FormatLocaleDate(date, sizeof date);
  }
  if (options & kOptionShowTime) {
    char time[64];
    // The space goes in only after a date, so a time alone starts the text.
    if (!text.empty()) text += ' ';
    if (labels) text += "Time ";
    text += FormatLocaleTime(time, sizeof time);
  }
  std::snprintf(buffer, size_t(size), "%s", text.c_str());
  return buffer;
}

// ---- autoscroll ------------------------------------------------------------------

AutoscrollState& GetAutoscrollState() {
  static AutoscrollState state;
  return state;
}

void StartAutoscrollTimer(void* view) {
  GetAutoscrollState().view = view;
  HelperHooks& h = GetHelperHooks();
  if (h.setTimer) h.setTimer(view, kAutoscrollTimerId, kAutoscrollIntervalMs);
}

void StopAutoscrollTimer(void* view) {
  HelperHooks& h = GetHelperHooks();
  if (h.killTimer) h.killTimer(view, kAutoscrollTimerId);
  // Stopping a view other than the recorded one leaves the record alone.
  if (GetAutoscrollState().view == view) GetAutoscrollState().view = nullptr;
}

// On a timer tick, turns a cursor resting outside the pane into a drag move, so scrolling goes on
// without mouse movement. When no pane rectangle is available the move is sent wherever the cursor
// is.
void AutoscrollTimerProc(void* view) {
  HelperHooks& h = GetHelperHooks();
  if (!h.cursorPosition) return;
  int x = 0, y = 0;
  h.cursorPosition(view, &x, &y);
  int r[4];
  if (h.activePaneRect && h.activePaneRect(view, r)) {
    // Inside the pane (one pixel in from every edge) nothing scrolls.
    if (x >= r[0] + 1 && x < r[2] - 1 && y >= r[1] + 1 && y < r[3] - 1) return;
  }
  if (h.dragMouseMove) h.dragMouseMove(view, x, y);
}

}  // namespace kv
