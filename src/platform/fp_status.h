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

// A computation that tests its own faults (an expression evaluation,
// constant folding, a number conversion) sets aside the faults raised before
// it and puts them back afterwards: a stale flag then never fails a valid
// computation, and a fault still waits for the check of the code that
// raised it.
class FpFaultsSetAside {
 public:
  FpFaultsSetAside();   // takes the fault bits raised so far; all flags cleared
  ~FpFaultsSetAside();  // clears every flag, then raises the taken faults again
  FpFaultsSetAside(const FpFaultsSetAside&) = delete;
  FpFaultsSetAside& operator=(const FpFaultsSetAside&) = delete;

 private:
  unsigned earlier_;
};

}  // namespace kv::platform
