// The MOSFET's two bulk junctions (source and drain) evaluated side by side:
// their depletion charges raise 1 - v/PB to the powers -MJ and -MJSW, one
// logarithm and two exponentials a junction, which were most of a LEVEL 1
// load. Both junctions go through one pair of lanes, with an exponential and
// a logarithm of our own written for the pair (within one unit in the last
// place of the C library's; the library's calls cannot share their work
// between the junctions, and every call spills the load's registers).
#pragma once

#include <cstdint>

namespace kv {

// Two doubles worked as one value (a vector type of the compiler: one
// instruction acts on both lanes where the processor allows it).
using JunctionPair = double __attribute__((vector_size(16)));
using JunctionPairBits = int64_t __attribute__((vector_size(16)));

// ln 2 in two parts; the first has 20 trailing zero bits, so an exponent k
// times it is exact for every k the two functions below meet.
constexpr double kJunctionLn2Hi = 0x1.62e42feep-1, kJunctionLn2Lo = 0x1.a39ef35793c76p-33;

// Lane by lane: `mask` (all bits set, or none) picks a, else b.
inline JunctionPair SelectPair(JunctionPairBits mask, JunctionPair a, JunctionPair b) {
  return reinterpret_cast<JunctionPair>((reinterpret_cast<JunctionPairBits>(a) & mask) |
                                        (reinterpret_cast<JunctionPairBits>(b) & ~mask));
}

// e^x of both lanes, for |x| below 700 (the junction powers stay far
// inside): x = k ln2 + r with |r| <= ln2 / 2, e^r by its Taylor series to
// r^13 (the next term is below 5e-18), and 2^k put into the exponent bits.
inline JunctionPair ExpPair(JunctionPair x) {
  constexpr double kLog2e = 1.4426950408889634074;
  // Adding 1.5 x 2^52 rounds to an integer held in the low bits.
  constexpr double kShift = 0x1.8p52;
  const JunctionPair t = x * kLog2e + kShift;
  const JunctionPair k = t - kShift;
  const JunctionPair r = (x - k * kJunctionLn2Hi) - k * kJunctionLn2Lo;
  // The tail from r^4 on is summed in pairs (Estrin's scheme) rather than
  // one term after another: the load waits on this exponential, and the
  // pairs halve the chain of dependent operations. The tail enters the
  // result scaled by r^4 / 24 at most, so its own rounding stays far below
  // the last place; the leading terms are summed as before.
  const JunctionPair r2 = r * r;
  const JunctionPair r4 = r2 * r2;
  const JunctionPair r8 = r4 * r4;
  const JunctionPair a0 = r * (1.0 / 120.0) + 1.0 / 24.0;
  const JunctionPair a1 = r * (1.0 / 5040.0) + 1.0 / 720.0;
  const JunctionPair a2 = r * (1.0 / 362880.0) + 1.0 / 40320.0;
  const JunctionPair a3 = r * (1.0 / 39916800.0) + 1.0 / 3628800.0;
  const JunctionPair a4 = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
  const JunctionPair tail = (a0 + a1 * r2) + (a2 + a3 * r2) * r4 + a4 * r8;
  JunctionPair p = tail * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  const JunctionPairBits kBits =
      reinterpret_cast<JunctionPairBits>(t) - reinterpret_cast<JunctionPairBits>(JunctionPair{kShift, kShift});
  return p * reinterpret_cast<JunctionPair>((kBits + 1023) << 52);
}

// ln(a) of both lanes, for positive normal a: a = 2^e m with m within
// [sqrt(1/2), sqrt(2)), and with f = m - 1 (exact) and s = f / (2 + f),
// ln m = 2 atanh s = f - (f^2/2 - s (f^2/2 + R)), where R, the odd series of
// atanh past its first term, is summed to s^22 (|s| <= 0.172): the rounding
// errors fall on the small correction, not on f.
inline JunctionPair LogPair(JunctionPair a) {
  constexpr double kSqrt2 = 1.4142135623730951;
  constexpr int64_t kMantissa = 0x000fffffffffffffLL, kOne = 0x3ff0000000000000LL;
  const JunctionPairBits bits = reinterpret_cast<JunctionPairBits>(a);
  // The biased exponent, one more where m is halved (`high` is -1 there).
  JunctionPairBits e = (bits >> 52) & 0x7ff;
  JunctionPair m = reinterpret_cast<JunctionPair>((bits & kMantissa) | kOne);
  const JunctionPairBits high = m > kSqrt2;  // all bits set where true
  m = SelectPair(high, m * 0.5, m);
  e -= high;
  const JunctionPair f = m - 1.0;
  const JunctionPair s = f / (2.0 + f);
  const JunctionPair z = s * s;
  // As in the exponential, the tail from z^2 on is summed in pairs; it
  // enters scaled by z^2 < 1e-3.
  const JunctionPair z2 = z * z;
  const JunctionPair z4 = z2 * z2;
  const JunctionPair z8 = z4 * z4;
  const JunctionPair b0 = z * (2.0 / 9.0) + 2.0 / 7.0;
  const JunctionPair b1 = z * (2.0 / 13.0) + 2.0 / 11.0;
  const JunctionPair b2 = z * (2.0 / 17.0) + 2.0 / 15.0;
  const JunctionPair b3 = z * (2.0 / 21.0) + 2.0 / 19.0;
  const JunctionPair tail = (b0 + b1 * z2) + (b2 + b3 * z2) * z4 + (2.0 / 23.0) * z8;
  JunctionPair r = tail * z + 2.0 / 5.0;
  r = r * z + 2.0 / 3.0;
  r = r * z;
  const JunctionPair halfSquare = 0.5 * f * f;
  // The exponent as a double without a conversion instruction (which the
  // baseline processor lacks for pairs): 2^52 + e has e in its low bits.
  constexpr int64_t kTwo52 = 0x4330000000000000LL;
  const JunctionPair k = (reinterpret_cast<JunctionPair>(e | kTwo52) - 0x1p52) - 1023.0;
  return k * kJunctionLn2Hi - ((halfSquare - (s * (halfSquare + r) + k * kJunctionLn2Lo)) - f);
}

}  // namespace kv
