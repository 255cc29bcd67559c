// The program's pseudo-random generator: integers 0..32767, the range that
// RND (scaled by 1/32767), Monte Carlo tolerances and the password letters
// rely on. Seeded once at start-up with the tick count.
#pragma once

namespace kv::platform {

constexpr int kRandomMax = 32767;

// Restarts the sequence; the same seed gives the same sequence.
void SeedRandom(unsigned seed);

// Seeds with the tick count, as start-up does once.
void SeedRandomFromTicks();

// The next integer of the sequence, 0..kRandomMax.
int RandomInt();

// Bytes from the system's cryptographic generator (salts, nonces); false
// when it cannot give them.
bool SystemRandomBytes(void* out, unsigned long length);

}  // namespace kv::platform
