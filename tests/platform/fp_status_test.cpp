/*
 * Checks which floating-point exceptions count as faults: invalid operation, division by zero and
 * overflow do, underflow and inexact results do not.
 */
#include "platform/fp_status.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::platform {
namespace {

// Each row: an operation and the fault bits it must leave (0: none).
struct FpCase {
  const char* name;
  double (*op)(double);
  double arg;
  unsigned faults;
};

// 0/0 is an invalid operation under IEEE 754, not a zero divide.
const FpCase kCases[] = {
    {"1/0", [](double x) { return 1.0 / x; }, 0.0, kFpZeroDivide},
    {"sqrt(-1)", [](double x) { return std::sqrt(x); }, -1.0, kFpInvalid},
    {"0/0", [](double x) { return x / x; }, 0.0, kFpInvalid},
    {"1e308*10", [](double x) { return x * 10; }, 1e308, kFpOverflow},
    {"underflow", [](double x) { return x / 1e300; }, 1e-300, 0},
    {"exp(-1000)", [](double x) { return std::exp(x); }, -1000.0, 0},
    {"inexact 1/3", [](double x) { return 1.0 / x; }, 3.0, 0},
};

TEST(FpStatus, OnlyInvalidZeroDivideAndOverflowAreFaults) {
  for (const FpCase& c : kCases) {
    // Exception flags are sticky, so a fault from the previous row would otherwise show up here.
    ClearFpStatus();
    // Volatile keeps the compiler from folding the operation, which would raise no flag at run
    // time.
    volatile double arg = c.arg;
    volatile double result = c.op(arg);
    (void)result;
    EXPECT_EQ(ReadFpStatus(), c.faults) << c.name;
  }
}

TEST(FpStatus, TakeClears) {
  ClearFpStatus();
  volatile double zero = 0.0;
  volatile double r = 1.0 / zero;
  (void)r;
  EXPECT_EQ(TakeFpStatus(), kFpZeroDivide);
  EXPECT_EQ(ReadFpStatus(), 0u);
}

}  // namespace
}  // namespace kv::platform
