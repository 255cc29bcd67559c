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
};

}  // namespace kv
