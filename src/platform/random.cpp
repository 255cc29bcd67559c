#include "platform/random.h"

#include "platform/ticks.h"

namespace kv::platform {

namespace {
// The linear congruential generator of the C standard's example rand():
// 15-bit results, the same sequence on every system for a given seed.
unsigned long gRandomState = 1;
}  // namespace

void SeedRandom(unsigned seed) { gRandomState = seed; }

void SeedRandomFromTicks() { SeedRandom(GetTickCount()); }

int RandomInt() {
  gRandomState = gRandomState * 1103515245UL + 12345UL;
  return static_cast<int>((gRandomState / 65536UL) % 32768UL);
}

}  // namespace kv::platform
