// Floating-point status of the running thread. Expressions and device models
// run with the hardware exceptions masked, so a fault leaves a sticky flag
// instead of stopping the program. Only an invalid operation, a division by
// zero and an overflow count as faults; underflow and inexact results happen
// on purpose in device models (exponentials far below 1) and are never faults.
#pragma once

namespace kv::platform {

// Fault bits as the expression evaluator tests them (the values of the
// classic status word, so stored and compared codes stay the same).
constexpr unsigned kFpInvalid = 0x10;
constexpr unsigned kFpZeroDivide = 0x8;
constexpr unsigned kFpOverflow = 0x4;
constexpr unsigned kFpFaultMask = kFpInvalid | kFpZeroDivide | kFpOverflow;

// The fault bits raised since the last clear (0 when none).
unsigned ReadFpStatus();

// Clears every floating-point flag (faults, underflow and inexact alike).
void ClearFpStatus();

// Returns the fault bits raised since the last clear and clears all flags.
unsigned TakeFpStatus();

}  // namespace kv::platform
