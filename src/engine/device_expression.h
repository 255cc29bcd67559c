// The value expression of an expression-valued device (a resistor, capacitor
// or inductor whose value is a formula). The expression language provides
// the implementation; the engine only evaluates it.
#pragma once

namespace kv {

class DeviceExpression {
 public:
  virtual ~DeviceExpression() = default;
  // Writes the present value; returns 0 or the evaluation's message id.
  virtual int Evaluate(double& value) = 0;
  // Advances the histories of the run-time functions the formula holds (DEL,
  // SUM, RMS ...): step 1 starts a run afresh, 0 follows an accepted point.
  virtual int UpdateState(int step) { (void)step; return 0; }
};

}  // namespace kv
