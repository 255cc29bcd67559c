// The MOSFET's bulk junctions evaluated side by side: their depletion
// charges raise 1 - v/PB to the powers -MJ and -MJSW, one logarithm and two
// exponentials a junction, which were most of a LEVEL 1 load. Both junctions
// go through the lanes of one vector (and both powers of both through four
// lanes), with an exponential and a logarithm of our own written for the
// lanes (within one unit in the last place of the C library's; the library's
// calls cannot share their work between the junctions, and every call spills
// the load's registers). Each lane goes through the same operations whatever
// the width of the vector, so a value comes out the same bits in a pair as
// in a wider vector.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace kv {

// The functions are inlined where they are used; the compiler would warn at
// each of them that a vector wider than the baseline processor's registers
// is passed differently where the processor has wider ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Doubles worked as one value (vector types of the compiler: one
// instruction acts on several lanes where the processor allows it): the two
// junctions of one device, and the two powers of both.
using JunctionPair = double __attribute__((vector_size(16)));
using JunctionQuad = double __attribute__((vector_size(32)));
// The masks a comparison of two such vectors gives (all bits set, or none).
template <class V>
using LaneBits = decltype(V{} < V{});
using JunctionPairBits = LaneBits<JunctionPair>;

// ln 2 in two parts; the first has 20 trailing zero bits, so an exponent k
// times it is exact for every k the two functions below meet.
constexpr double kJunctionLn2Hi = 0x1.62e42feep-1, kJunctionLn2Lo = 0x1.a39ef35793c76p-33;

// Lane by lane: `mask` (all bits set, or none) picks a, else b.
template <class V>
inline V SelectLanes(const LaneBits<V>& mask, const V& a, const V& b) {
  return reinterpret_cast<V>((reinterpret_cast<LaneBits<V>>(a) & mask) |
                             (reinterpret_cast<LaneBits<V>>(b) & ~mask));
}

// sqrt(|a|) of both lanes (one instruction of the baseline processor; the
// square root is exact, so the lanes equal the scalar std::sqrt's).
inline JunctionPair JunctionRoot(JunctionPair a) {
  const JunctionPairBits magnitude = reinterpret_cast<JunctionPairBits>(a) & 0x7fffffffffffffffLL;
  return _mm_sqrt_pd(reinterpret_cast<JunctionPair>(magnitude));
}

// e^x of every lane, for |x| below 700 (the junction powers stay far
// inside): x = k ln2 + r with |r| <= ln2 / 2, e^r by its Taylor series to
// r^13 (the next term is below 5e-18), and 2^k put into the exponent bits.
template <class V>
inline V JunctionExp(const V& x) {
  constexpr double kLog2e = 1.4426950408889634074;
  // Adding 1.5 x 2^52 rounds to an integer held in the low bits.
  constexpr double kShift = 0x1.8p52;
  const V t = x * kLog2e + kShift;
  const V k = t - kShift;
  const V r = (x - k * kJunctionLn2Hi) - k * kJunctionLn2Lo;
  // The tail from r^4 on is summed in pairs (Estrin's scheme) rather than
  // one term after another: the load waits on this exponential, and the
  // pairs halve the chain of dependent operations. The tail enters the
  // result scaled by r^4 / 24 at most, so its own rounding stays far below
  // the last place; the leading terms are summed as before.
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V r8 = r4 * r4;
  const V a0 = r * (1.0 / 120.0) + 1.0 / 24.0;
  const V a1 = r * (1.0 / 5040.0) + 1.0 / 720.0;
  const V a2 = r * (1.0 / 362880.0) + 1.0 / 40320.0;
  const V a3 = r * (1.0 / 39916800.0) + 1.0 / 3628800.0;
  const V a4 = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
  const V tail = (a0 + a1 * r2) + (a2 + a3 * r2) * r4 + a4 * r8;
  V p = tail * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  const LaneBits<V> kBits =
      reinterpret_cast<LaneBits<V>>(t) - reinterpret_cast<LaneBits<V>>(V{} + kShift);
  return p * reinterpret_cast<V>((kBits + 1023) << 52);
}

// ln(a) of every lane, for positive normal a: a = 2^e m with m within
// [sqrt(1/2), sqrt(2)), and with f = m - 1 (exact) and s = f / (2 + f),
// ln m = 2 atanh s = f - (f^2/2 - s (f^2/2 + R)), where R, the odd series of
// atanh past its first term, is summed to s^22 (|s| <= 0.172): the rounding
// errors fall on the small correction, not on f.
template <class V>
inline V JunctionLog(const V& a) {
  constexpr double kSqrt2 = 1.4142135623730951;
  constexpr int64_t kMantissa = 0x000fffffffffffffLL, kOne = 0x3ff0000000000000LL;
  const LaneBits<V> bits = reinterpret_cast<LaneBits<V>>(a);
  // The biased exponent, one more where m is halved (`high` is -1 there).
  LaneBits<V> e = (bits >> 52) & 0x7ff;
  V m = reinterpret_cast<V>((bits & kMantissa) | kOne);
  const LaneBits<V> high = m > kSqrt2;  // all bits set where true
  m = SelectLanes(high, m * 0.5, m);
  e -= high;
  const V f = m - 1.0;
  const V s = f / (2.0 + f);
  const V z = s * s;
  // As in the exponential, the tail from z^2 on is summed in pairs; it
  // enters scaled by z^2 < 1e-3.
  const V z2 = z * z;
  const V z4 = z2 * z2;
  const V z8 = z4 * z4;
  const V b0 = z * (2.0 / 9.0) + 2.0 / 7.0;
  const V b1 = z * (2.0 / 13.0) + 2.0 / 11.0;
  const V b2 = z * (2.0 / 17.0) + 2.0 / 15.0;
  const V b3 = z * (2.0 / 21.0) + 2.0 / 19.0;
  const V tail = (b0 + b1 * z2) + (b2 + b3 * z2) * z4 + (2.0 / 23.0) * z8;
  V r = tail * z + 2.0 / 5.0;
  r = r * z + 2.0 / 3.0;
  r = r * z;
  const V halfSquare = 0.5 * f * f;
  // The exponent as a double without a conversion instruction (which the
  // baseline processor lacks for 64-bit lanes): 2^52 + e has e in its low bits.
  constexpr int64_t kTwo52 = 0x4330000000000000LL;
  const V k = (reinterpret_cast<V>(e | kTwo52) - 0x1p52) - 1023.0;
  return k * kJunctionLn2Hi - ((halfSquare - (s * (halfSquare + r) + k * kJunctionLn2Lo)) - f);
}

#pragma GCC diagnostic pop

}  // namespace kv
