// Small shared services: comma-separated lists of values (numbers with scale
// suffixes or constant expressions), the text of digital values in a radix,
// the key poll of long runs, tick seconds, date and time texts of reports and
// title blocks, and the autoscroll timer of schematic windows.
#pragma once

#include <cstdint>

namespace kv {

constexpr int kMsgMissingParameter = 15040;  // "%EMissing parameter."
constexpr int kSharedValueCount = 10;

// Cuts text at its first ',' outside parentheses and returns the text after
// it; without such a comma returns the end of the text.
char* SkipToTopLevelComma(char* text);
// a and b from "a,b" (b 0 when absent); the code of the failing evaluation.
int ParseValuePair(const char* text, double* a, double* b);
// Up to n (<= 10) values into the shared array (cleared first). Strict: an
// empty item or fewer than n items give 15040.
int ParseValuesToShared(const char* text, int n, bool strict);
int ParseValueListStrict(const char* text, int n);
int ParseValueListLenient(const char* text, int n);
// The shared array ParseValuesToShared fills.
double* SharedValues();
// A new array (release with delete[]) of the values of a comma list; empty
// items skipped; count 0 when any error; code 0, 15002 or the evaluation's.
double* ParseValueList(const char* text, int* count, int* code);

// Radix bits of a compiled expression's flags.
constexpr int kRadixHex = 0x200000;
constexpr int kRadixOct = 0x400000;
constexpr int kRadixBin = 0x800000;
constexpr int kRadixDec = 0x4000000;
// The number in the radix the flags choose (out holds 72 bytes); with no
// radix bit the one character of value as a digital state.
char* FormatDigitalValue(int expressionFlags, char* out, uint64_t value, int bits);
char* FormatDigitalNumber(int expressionFlags, char* out, uint64_t value, int bits);
// The display character of a 16-bit digital state: 'Z' when its strength
// bits (0x1F8) are 0, otherwise the level of its low 3 bits in "0RF1XZ?".
char DigitalStateToChar(unsigned state);
// Index of c (any case) in "0RF1XZ?", -1 when it is no state character.
int StateCharIndex(char c);
// 0x10000 for the command 18406, else 1 << (index & 31).
int AnalysisMask(int commandOrIndex);

// The virtual-key code of the first pending key press (27 Esc), or 0.
int PeekKeyPress();
// The system tick count in seconds.
double GetTickSeconds();
// The short date / the time in the user's conventions (buffer cleared first).
char* FormatLocaleDate(char* buffer, int size);
char* FormatLocaleTime(char* buffer, int size);
// Date (options bit 0x1000) and time (0x800), with "Date "/"Time " labels
// when asked: "Date <date> Time <time>"; "" when neither bit is set.
char* FormatDateTime(char* buffer, int labels, int size);

constexpr int kOptionShowDate = 0x1000;
constexpr int kOptionShowTime = 0x800;
constexpr int kAutoscrollTimerId = 5678;
constexpr int kAutoscrollIntervalMs = 500;

// What these helpers need from the main frame and the schematic windows.
struct HelperHooks {
  int (*optionsWord)() = nullptr;  // the program's options word; default both bits
  void (*setTimer)(void* view, int id, int milliseconds) = nullptr;
  void (*killTimer)(void* view, int id) = nullptr;
  // Cursor position in the view's client coordinates.
  void (*cursorPosition)(void* view, int* x, int* y) = nullptr;
  // The active pane's rectangle (left, top, right, bottom); false without one.
  bool (*activePaneRect)(void* view, int rect[4]) = nullptr;
  // A mouse move with the left button down, so a drag in progress scrolls.
  void (*dragMouseMove)(void* view, int x, int y) = nullptr;
};
HelperHooks& GetHelperHooks();

struct AutoscrollState {
  void* view = nullptr;  // the view whose timer runs
};
AutoscrollState& GetAutoscrollState();

void StartAutoscrollTimer(void* view);
void StopAutoscrollTimer(void* view);
void AutoscrollTimerProc(void* view);

}  // namespace kv
