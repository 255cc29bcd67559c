/*
 * Turns a typed expression into a text answer, either its value or its derivative.
 * CalculatorCompute copies the input into the shared calculator state, clears earlier math errors
 * and passes it to CalculateExpression, which expands symbols and then picks differentiation or
 * EvaluateToText. Failures travel back as nonzero codes, and only a run that returned 0 enters the
 * history.
 */
#include "expr/calculator.h"
#include "core/preferences.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/history_list.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "expr/compiled_expression.h"
#include "expr/derivative.h"
#include "expr/expression_context.h"
#include "expr/expression_state.h"

namespace kv {

CalculatorState& GetCalculatorState() {
  static CalculatorState state;
  return state;
}

HistoryList& CalculatorHistory() {
  static HistoryList history(10, "EXPRESSION_", "DERIVATIVE_", true);
  return history;
}

int EvaluateToText(void* owner, const NumFormat& format, char* result, size_t size, const char* text,
                   int reportFlag) {
  ExpressionContext& ctx = GetExpressionContext();
  if (size) result[0] = '\0';
  // NormalizeSigns needs a writable buffer, and the + 1 copies the terminator too.
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  NormalizeSigns(copy.data());
  uint32_t usable = 8;
  int analysis = ctx.AnalysisIndex();
  // The range check keeps the shift valid: index 2 gives 4, while no node voltages or an index
  // outside 0 to 15 leaves 8, the bit of index 3.
  if (ctx.HasNodeVoltages() && analysis >= 0 && analysis < 16) usable = 1u << analysis;
  uint32_t flags = ctx.HasDigitalStates() ? 0x3C840 : 0x800;
  CompiledExpression expr;
  ExpressionCompiler compiler;
  compiler.Init(copy.data(), &expr, usable, flags);
  compiler.owner = owner;
  compiler.pending = reportFlag == 0;
  compiler.deviceMark = 2;
  int code = compiler.Compile();
  // This code skips errorResult, so the result stays empty and the caller has only the code to go
  // by.
  if (code == 15055) return code;
  // A failed compile or evaluation leaves its error text as the result.
  auto errorResult = [&](int failed) {
    char buffer[1400];
    int c = failed;
    GetErrorText(buffer, sizeof buffer, &c);
    std::snprintf(result, size, "%s", buffer);
    return failed;
  };
  if (code) return errorResult(code);
  double value[2] = {0, 0};
  code = expr.Evaluate(value, nullptr);
  if (code) return errorResult(code);
  char number[kNumberTextSize];
  if (expr.flags & kExprDigitalText) {
    char digital[80];
    // Going through int64_t lets a negative value wrap; converting a negative double straight to
    // unsigned is undefined.
    FormatDigitalValue(int(expr.flags), digital, uint64_t(int64_t(value[0])), MaxLevelInList(expr.tokens));
    std::snprintf(result, size, "%s", digital);
    return 0;
  }
  std::string out = FormatNumber(number, value[0], format, kFmtDisplaySuffix);
  if (value[1] != 0) {
    // Only a non-negative imaginary part needs a joining sign, as in a+b*j; a negative one brings
    // its own minus.
    if (value[1] >= 0) out += "+";
    out += FormatNumber(number, value[1], format, kFmtDisplaySuffix);
    out += "*j";
  }
  std::snprintf(result, size, "%s", out.c_str());
  return 0;
}

int CalculateExpression(void* owner, char* result, size_t size, const char* expression, int reportFlag,
                        char* variable, size_t variableSize, CalculatorSymbols symbols) {
  if (size) result[0] = '\0';
  std::string expanded;
  if (symbols) {
    if (int code = symbols(expression, expanded)) return code;
  } else if (!GetExpressionContext().ExpandSymbols(expression, expanded)) {
    expanded.clear();
  }
  // A non-null variable selects the derivative, where owner and reportFlag play no part.
  if (variable) return DifferentiateText(expanded.c_str(), variable, variableSize, result, size);
  return EvaluateToText(owner, GetPreferences().calculatorFormat, result, size, expanded.c_str(), reportFlag);
}

int CalculatorCompute(int mode, const char* expression, char* variable, size_t variableSize, char* result,
                      size_t resultSize, CalculatorSymbols symbols) {
  CalculatorState& state = GetCalculatorState();
  std::snprintf(state.expression, sizeof state.expression, "%s", expression ? expression : "");
  // An empty expression counts as success but leaves result, math errors and history untouched.
  if (!state.expression[0]) return 0;
  ClearMathErrors();
  char* var = nullptr;
  if (mode == 1 && variable) {
    // Trimming changes the caller's own buffer, and the history below stores that trimmed name.
    TrimBlanks(variable);
    var = variable;
  }
  int code = CalculateExpression(nullptr, result, resultSize, state.expression, 1, var, variableSize, symbols);
  if (code == 0) CalculatorHistory().Add(state.expression, 0, mode == 1 && variable ? variable : "");
  return code;
}

int SerializeCalculatorHistory(CKeyFile& file) { return CalculatorHistory().Serialize(file); }

}  // namespace kv
