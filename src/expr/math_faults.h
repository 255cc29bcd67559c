// Floating-point faults of expressions, device loads and run drivers become
// the program's error convention. Only invalid operations, divisions by zero
// and overflows are faults; underflow never is.
#pragma once

namespace kv {

// Resets the floating-point flags and the evaluator's error state (before a
// Calculator computation, at the end of each run, at start-up).
void ClearMathErrors();
// The fault code found (131 division by zero, 132 overflow, 129 invalid
// operation), 0 when none or when an error is already pending.
int CheckFpStatus();
// 0; an error code passed through; or 15060 after a fault, with message
// 15003 "Floating point '%s'." in the pending error.
int ReportMathError();
// Flags a fault found by the program itself (129 for MOD by zero).
void RaiseMathFault(int faultCode);

}  // namespace kv
