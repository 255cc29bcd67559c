// Numbers as the program reads and shows them: SPICE scale suffixes (10K,
// 2.2u, 5MEG), fields that may hold a constant expression, and three display
// notations (scientific, general, engineering with a scale suffix). Always
// the "C" locale; exponents are printed with three digits (1.5E+005), the
// form stored files and the exponent tidying expect.
#pragma once

namespace kv {

// Flags of the last ParseNumber call (cleared at the start of each call).
struct NumberParseState {
  bool parseError = false;  // the text was not a clean number
  bool clockCycle = false;  // the suffix began with 'C': a count of clock cycles
  bool unscaledUnit = false;  // letters follow the number with no scale suffix first (5V, 1e-3xyz)
};
NumberParseState& GetNumberParseState();
inline bool NumberParseError() { return GetNumberParseState().parseError; }
inline bool ClockCycleFlag() { return GetNumberParseState().clockCycle; }

double ParseNumber(const char* text);
int ParseInt(const char* text);
// EvaluateValue with the code dropped.
double ParseValue(const char* text);
// A plain number, else the text as a constant expression (value context).
// code: 0, or the compile / evaluation code (15060 with the pending error set).
double EvaluateValue(const char* text, int* code);
// The same in the extended value context; usesTemperature is 1 when the
// expression uses TEMP, TRUE or FALSE. Returns the code.
int EvaluateValueEx(const char* text, double* value, int* usesTemperature);

// The expression language installs this to evaluate a field that is not a
// plain number. usableMask 8 (value) or 0x40 (extended value), flags 0x800;
// errors go to the pending error. Returns 0 or the code; writes the real part
// of the result. Until it is installed such a field is an error: 15060 with
// "Illegal value '<text>'." pending.
using ExpressionValueFn = int (*)(const char* text, int usableMask, int flags, double* value,
                                  int* usesTemperature);
void SetExpressionValueHook(ExpressionValueFn fn);

int ClampToInt(double x);
unsigned ClampToUInt(double x);
char* IntToText(char* buffer, int value);

// Display-flag bits of FormatNumber.
constexpr int kFmtDisplaySuffix = 0x1;  // f p n u m K M G T instead of F P N U M K MEG G T
constexpr int kFmtKeepZeros = 0x4;      // pad the decimals to exactly digits
constexpr int kFmtLeadingBlank = 0x8;
constexpr int kFmtTidyExponent = 0x10;  // StripExponentZero afterwards
constexpr int kFmtNoSuffix = 0x20;      // engineering notation at scale 1, no suffix

// Scale suffix for a value (flags bit 0: display spelling); *scale is the
// multiplier that brings the value to the suffix's unit.
const char* SelectScaleSuffix(double value, int flags, double* scale);

// Longest text FormatNumber writes (digits are held to 0..30).
constexpr int kNumberTextSize = 64;
// code 'E'/'e' scientific ("%1.*E"), 'G'/'g' general ("%.*G"), anything else
// engineering with a scale suffix; digits -1 is the default. buffer holds at
// least kNumberTextSize bytes.
char* FormatNumber(char* buffer, double value, int digits, int code, int flags);
// 1st, 2nd, 3rd, 4th, 11th ...; 0 gives "none".
char* FormatOrdinal(char* buffer, int n);

// printf of one double in the "C" locale with a three-digit exponent (the
// one place where exponents are widened). format holds one conversion.
int FormatDouble(char* buffer, int size, const char* format, int precision, double value);

// 1.5E+005 -> 1.5E05, 2E-007 -> 2E-07.
char* StripExponentZero(char* text);
// 1.5E+005 -> 1.5E5, 1E-005 -> 1E-5.
char* TrimExponent(char* text);
// 0.50 -> .5, 007 -> 7, 1.500E+003 -> 1.5E+003.
char* NormalizeMantissa(char* text);

}  // namespace kv
