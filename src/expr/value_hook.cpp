// A number field that is not a plain number is read as a constant
// expression: the number routines of the core call back here.
#include <vector>
#include <cstring>

#include "core/numbers.h"
#include "expr/compiled_expression.h"

namespace kv {

namespace {

int EvaluateFieldExpression(const char* text, int usableMask, int flags, double* value, int* usesTemperature) {
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  CompiledExpression expr;
  ExpressionCompiler compiler;
  compiler.Init(copy.data(), &expr, uint32_t(usableMask), uint32_t(flags));
  compiler.pending = true;
  int code = compiler.Compile();
  if (usesTemperature) *usesTemperature = (expr.flags & 0x10000) ? 1 : 0;
  if (code) return code;
  double result[2] = {0, 0};
  code = expr.Evaluate(result, nullptr);
  *value = result[0];
  return code;
}

}  // namespace

void InstallExpressionValueHook() { SetExpressionValueHook(EvaluateFieldExpression); }

}  // namespace kv
