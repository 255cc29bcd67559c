// The Calculator's computing core: evaluate or differentiate one expression
// with the current circuit's symbols, format the result, and keep the last
// ten expressions with the variable of their last derivative. The dialog
// around it belongs to the window layer.
#pragma once

#include <cstddef>
#include <string>

#include "core/num_format.h"

namespace kv {

class CKeyFile;
class HistoryList;

struct CalculatorState {
  char expression[201] = {};  // the text last computed (its format: the preference "CalculatorFormat")
};
CalculatorState& GetCalculatorState();
HistoryList& CalculatorHistory();

// Compiles, evaluates and formats one expression ("3+4*j" reads as the real
// part, "+", the imaginary part and "*j"). 0 or a message code; on failure
// the result holds the code's text, or is empty after a reported compile error.
int EvaluateToText(void* owner, const NumFormat& format, char* result, size_t size, const char* text,
                   int reportFlag);

// Expands a text with the symbols the Calculator sees: 0, or 15055 when the
// symbols cannot be read (reported). The program passes the netlist's
// choice (the analysed circuit's, else the global include file's); without
// one the installed expression context expands the text.
using CalculatorSymbols = int (*)(const char* text, std::string& out);

// Expands the expression's symbols, then differentiates (variable given) or
// evaluates. 0 or a message code.
int CalculateExpression(void* owner, char* result, size_t size, const char* expression, int reportFlag,
                        char* variable, size_t variableSize, CalculatorSymbols symbols = nullptr);

// One press of "Calculate" (mode 0) or "Differentiate" (mode 1): clears the
// math faults, computes and, on success, records the expression (and the
// variable the derivative used) at the top of the history. `variable` is
// read and written back in mode 1. Returns the code.
int CalculatorCompute(int mode, const char* expression, char* variable, size_t variableSize, char* result,
                      size_t resultSize, CalculatorSymbols symbols = nullptr);

// The settings section "Last Used Calculator Expressions".
int SerializeCalculatorHistory(CKeyFile& file);

}  // namespace kv
