/*
 * Sets the run variables' starting values and keeps one process-wide pointer through which
 * expression code finds its context.
 */
#include "expr/expression_context.h"

namespace kv {

ExpressionContext::ExpressionContext() {
  for (double& v : runValues) v = 0;
  runValues[int(RunVar::Analysis)] = -1;
  runValues[int(RunVar::Temp)] = 27;
  runValues[int(RunVar::Vt)] = 0.025864186384551;  // kT/q at 27 degrees C
  runValues[int(RunVar::Gmin)] = 1e-12;
}

namespace {
ExpressionContext*& Installed() {
  static ExpressionContext* context = nullptr;
  return context;
}
}  // namespace

ExpressionContext& GetExpressionContext() {
  // Shared fallback: values written into it persist across later installs and resets.
  static ExpressionContext neutral;
  ExpressionContext* c = Installed();
  return c ? *c : neutral;
}

// Takes no ownership, so the object must outlive its installation; pass the result back to restore
// nested contexts.
ExpressionContext* SetExpressionContext(ExpressionContext* context) {
  ExpressionContext* previous = Installed();
  Installed() = context;
  return previous;
}

}  // namespace kv
