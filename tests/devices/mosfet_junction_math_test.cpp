// The exponential and logarithm the MOSFET's bulk junctions use in vector
// lanes, against the C library over the arguments the junctions give them
// (the powers -MJ ln a of a = 1 - v/PB from a forward bias near the corner
// to hundreds of volts of reverse bias), and at their exact points. Each
// lane must come out the same whatever the width of the vector it is in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "devices/mosfet_junction_math.h"

// Vectors of four lanes are passed between the inlined functions.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using kv::JunctionPair;
using kv::JunctionQuad;

// How many units in the last place of `expected` separate the two.
double UlpsApart(double got, double expected) {
  const double ulp = std::nextafter(std::fabs(expected), INFINITY) - std::fabs(expected);
  return std::fabs(got - expected) / ulp;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(MosfetJunctionMath, ExpWithinOneUlpOfTheLibrary) {
  // Every lane at once, each with its own argument; the four lanes give the
  // bits the pairs give.
  for (double x = -40.0; x <= 40.0; x += 0.0137) {
    const JunctionPair e = kv::JunctionExp(JunctionPair{x, -0.5 * x});
    EXPECT_LE(UlpsApart(e[0], std::exp(x)), 1.0) << x;
    EXPECT_LE(UlpsApart(e[1], std::exp(-0.5 * x)), 1.0) << x;
    const JunctionQuad arguments = {-0.5 * x, x, 0.25 * x, -x};
    const JunctionQuad q = kv::JunctionExp(arguments);
    for (int i = 0; i < 4; ++i) EXPECT_LE(UlpsApart(q[i], std::exp(arguments[i])), 1.0) << arguments[i];
    EXPECT_TRUE(SameBits(q[0], e[1]) && SameBits(q[1], e[0])) << x;
  }
  for (double x : {1e-300, -1e-17, 1e-9, 0.34657359027997264, -0.34657359027997264, 0.5 * M_LN2 + 1e-12})
    EXPECT_LE(UlpsApart(kv::JunctionExp(JunctionPair{x, x})[0], std::exp(x)), 1.0) << x;
}

TEST(MosfetJunctionMath, LogWithinOneUlpOfTheLibrary) {
  // From a = 0.05 (FC at its limit of 0.95) over the reverse-biased range,
  // and a close to 1 from both sides (a junction near zero bias).
  for (double a = 0.05; a < 1e4; a *= 1.0093) {
    const double nearOne = 1.0 + (a - 1.0) * 1e-7;
    const JunctionPair l = kv::JunctionLog(JunctionPair{a, nearOne});
    EXPECT_LE(UlpsApart(l[0], std::log(a)), 1.0) << a;
    EXPECT_LE(UlpsApart(l[1], std::log(nearOne)), 1.0) << nearOne;
    const JunctionQuad q = kv::JunctionLog(JunctionQuad{nearOne, a, 1.0 / a, a * a});
    EXPECT_LE(UlpsApart(q[2], std::log(1.0 / a)), 1.0) << 1.0 / a;
    EXPECT_LE(UlpsApart(q[3], std::log(a * a)), 1.0) << a * a;
    EXPECT_TRUE(SameBits(q[0], l[1]) && SameBits(q[1], l[0])) << a;
  }
}

TEST(MosfetJunctionMath, RootOfTheMagnitudeIsTheLibrarys) {
  for (double a = 0.05; a < 1e4; a *= 1.0371) {
    const JunctionPair r = kv::JunctionRoot(JunctionPair{a, -a});
    EXPECT_TRUE(SameBits(r[0], std::sqrt(a)) && SameBits(r[1], std::sqrt(a))) << a;
  }
}

TEST(MosfetJunctionMath, ExactPoints) {
  const JunctionPair e = kv::JunctionExp(JunctionPair{0.0, -0.0});
  EXPECT_EQ(e[0], 1.0);
  EXPECT_EQ(e[1], 1.0);
  // Powers of two: the exponent alone.
  const JunctionPair l = kv::JunctionLog(JunctionPair{1.0, 0.25});
  EXPECT_EQ(l[0], 0.0);
  EXPECT_EQ(l[1], std::log(0.25));
  // The square root a grading of one half would give.
  const double a = 2.7;
  const JunctionPair p = kv::JunctionExp(-0.5 * kv::JunctionLog(JunctionPair{a, a}));
  EXPECT_LE(UlpsApart(p[0], 1.0 / std::sqrt(a)), 2.0);
}

}  // namespace
