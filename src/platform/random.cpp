#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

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

bool SystemRandomBytes(void* out, unsigned long length) {
  auto* p = static_cast<unsigned char*>(out);
  while (length) {
    const ssize_t n = getrandom(p, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    length -= static_cast<unsigned long>(n);
  }
  return true;
}

}  // namespace kv::platform
