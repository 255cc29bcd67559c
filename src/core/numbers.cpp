#include "core/numbers.h"
namespace kv {
NumberParseState& GetNumberParseState() { static NumberParseState s; return s; }
double ParseNumber(const char*) { return 0; }
int ParseInt(const char*) { return 0; }
double ParseValue(const char*) { return 0; }
double EvaluateValue(const char*, int* code) { if (code) *code = 0; return 0; }
int EvaluateValueEx(const char*, double* value, int*) { *value = 0; return 0; }
void SetExpressionValueHook(ExpressionValueFn) {}
int ClampToInt(double) { return 0; }
unsigned ClampToUInt(double) { return 0; }
char* IntToText(char* b, int) { return b; }
const char* SelectScaleSuffix(double, int, double* scale) { *scale = 1; return " "; }
char* FormatNumber(char* b, double, int, int, int) { b[0] = 0; return b; }
char* FormatOrdinal(char* b, int) { b[0] = 0; return b; }
int FormatDouble(char* b, int, const char*, int, double) { b[0] = 0; return 0; }
char* StripExponentZero(char* t) { return t; }
char* TrimExponent(char* t) { return t; }
char* NormalizeMantissa(char* t) { return t; }
}  // namespace kv
