/*
 * Translates between the C library's floating-point exception flags and the program's own fault
 * bits; underflow and inexact have no bit and are dropped. A raised FE_DIVBYZERO with FE_INEXACT,
 * for example, reads as 0x8.
 */
#include "platform/fp_status.h"

#include <cfenv>

namespace kv::platform {

namespace {

unsigned FromFenv(int raised) {
  unsigned bits = 0;
  if (raised & FE_INVALID) bits |= kFpInvalid;
  if (raised & FE_DIVBYZERO) bits |= kFpZeroDivide;
  if (raised & FE_OVERFLOW) bits |= kFpOverflow;
  return bits;
}

int ToFenv(unsigned bits) {
  int raised = 0;
  if (bits & kFpInvalid) raised |= FE_INVALID;
  if (bits & kFpZeroDivide) raised |= FE_DIVBYZERO;
  if (bits & kFpOverflow) raised |= FE_OVERFLOW;
  return raised;
}

}  // namespace

unsigned ReadFpStatus() { return FromFenv(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)); }

void ClearFpStatus() { std::feclearexcept(FE_ALL_EXCEPT); }

unsigned TakeFpStatus() {
  unsigned bits = ReadFpStatus();
  ClearFpStatus();
  return bits;
}

FpFaultsSetAside::FpFaultsSetAside() : earlier_(TakeFpStatus()) {}

// Clearing first discards whatever the enclosed computation raised, so that only the earlier
// faults are left standing.
FpFaultsSetAside::~FpFaultsSetAside() {
  ClearFpStatus();
  // Exceptions stay masked, so raising only sets the flags again.
  if (earlier_) std::feraiseexcept(ToFenv(earlier_));
}

}  // namespace kv::platform
