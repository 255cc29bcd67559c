/*
 * Scales seconds and nanoseconds to milliseconds in 64 bits, then keeps the low 32 bits.
 */
#include "platform/ticks.h"

#include <ctime>

namespace kv::platform {

uint32_t GetTickCount() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return uint32_t(ms);
}

}  // namespace kv::platform
