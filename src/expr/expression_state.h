// Module-level state of the expression language, kept in one object so a test
// can reset it: the compile slots and their depth, the evaluator's stack and
// error codes, the sweep copies and the SERIES index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expr/compiled_expression.h"
#include "expr/math_faults.h"

namespace kv {

// One parser item; std::string keeps the text safe when the slot grows.
struct SlotItem {
  int32_t code = 0;
  int32_t precedence = 0;
  TokenValue value = {};
  std::string text;
  int32_t hidden = 0;
};

constexpr int kCompileSlots = 4;
constexpr int kEvalStackSize = 1050;

struct EvalEntry {
  int32_t kind;
  double re;
  double im;
  TokenValue* cell;  // state-cell reference (operation 10)
};

struct ExpressionState {
  // Compile slots, one per nesting level of compilations.
  std::vector<SlotItem> slots[kCompileSlots];
  int compileDepth = 0;

  // Evaluator.
  EvalEntry stack[kEvalStackSize] = {};
  int top = 0;
  int evalDepth = 0;
  int errorCode = 0;   // 0, 15071 fault pending, 15060, 1 unknown op, or passed up
  int faultCode = 0;   // 129-133
  bool stackExhausted = false;
  int seriesIndex = 0;
  double sweepStart = 0, sweepEnd = 0;
  double* sweepValue = nullptr;
  CompiledExpression* current = nullptr;  // the expression whose handlers run
};

ExpressionState& GetExpressionState();
// Fresh state (tests).
void ResetExpressionState();


// Runtime helpers shared by the evaluator and the folding pass.
bool IsIntegralValue(double x);
double Factorial(int n);
double HarmonicNumber(int n);

}  // namespace kv
