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

}  // namespace

unsigned ReadFpStatus() { return FromFenv(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)); }

void ClearFpStatus() { std::feclearexcept(FE_ALL_EXCEPT); }

unsigned TakeFpStatus() {
  unsigned bits = ReadFpStatus();
  ClearFpStatus();
  return bits;
}

}  // namespace kv::platform
