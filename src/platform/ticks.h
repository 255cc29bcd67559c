// The system tick count: milliseconds of a monotonic clock, wrapping at 2^32
// like the 32-bit counter the run timers and the random seed expect.
#pragma once

#include <cstdint>

namespace kv::platform {

uint32_t GetTickCount();

}  // namespace kv::platform
