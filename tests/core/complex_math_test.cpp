/*
 * Checks complex and real math helpers whose results stay finite where the plain formula would
 * divide by zero or overflow. The Complex operations work in place or write to a first output
 * argument, so the tests set a value, call, and then read the same variable. Guarded results such
 * as 1e50 are compared exactly, and rounded ones through ExpectNear. The trigonometric functions
 * are reached through ApplyTrig by number and compared with std::complex for complex arguments and
 * with the real functions for real ones.
 */
#include "core/complex_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The tolerance is absolute and applies to the real and imaginary parts separately, so large
// results need a wider one than the default.
void ExpectNear(const Complex& z, double re, double im, double tol = 1e-12) {
  EXPECT_NEAR(z.re, re, tol);
  EXPECT_NEAR(z.im, im, tol);
}

TEST(ComplexGuards, DivisionByZero) {
  Complex z{1, 0};
  Complex::DivAssign(z, Complex{0, 0});
  // With both imaginary parts zero the quotient is 1e50 instead of infinity. The next case differs
  // in the dividend's imaginary part and gives 0.
  EXPECT_EQ(z.re, 1e50);
  EXPECT_EQ(z.im, 0);

  z = {1, 1};  // both numerator terms vanish before the division by the floor
  Complex::DivAssign(z, Complex{0, 0});
  EXPECT_EQ(z.re, 0);
  EXPECT_EQ(z.im, 0);

  z = {1, 2};
  Complex::DivAssign(z, Complex{3, 4});
  // (1 + 2i)(3 - 4i) = 11 + 2i, divided by 3*3 + 4*4 = 25.
  ExpectNear(z, 11.0 / 25, 2.0 / 25);

  Complex r;
  // The third argument is the numerator. At zero the guard value ignores it: -5 over 0 still gives
  // +1e50. The next call is 4 / 2i = -2i.
  Complex::Reciprocal(r, Complex{0, 0}, -5);
  EXPECT_EQ(r.re, 1e50);
  Complex::Reciprocal(r, Complex{0, 2}, 4);
  ExpectNear(r, 0, -2);
}

TEST(ComplexGuards, RealPathsKeepImaginaryZero) {
  Complex z{2, 0};
  Complex::MulAssign(z, Complex{3, 0});
  EXPECT_EQ(z.re, 6);
  // An exact zero, because later code may take the real path by testing the imaginary part; a
  // rounding residue would fail here.
  EXPECT_EQ(z.im, 0);
  z = {1, 2};
  Complex::MulAssign(z, Complex{3, 4});
  ExpectNear(z, -5, 10);
  EXPECT_EQ(Complex::Abs(Complex{-3, 0}), 3);
  EXPECT_EQ(Complex::Abs(Complex{3, 4}), 5);
  EXPECT_EQ(Complex::Arg(Complex{0, 0}), 0);
}

TEST(ComplexGuards, LogSqrtExp) {
  Complex z{0, 0};
  Complex::Log(z);
  EXPECT_EQ(z.re, -1e50);
  EXPECT_EQ(z.im, 0);

  z = {-1, 0};
  Complex::Log(z);
  ExpectNear(z, 0, kPi);

  z = {-4, 0};
  Complex::Sqrt(z);
  ExpectNear(z, 0, 2);

  z = {0, 2};
  Complex::Sqrt(z);
  // (1 + i) squared is 2i.
  ExpectNear(z, 1, 1);

  // exp(1000) overflows a double. Equal results for 1000 and 350 show that the real exponent is
  // capped at 350 or lower.
  Complex big{1000, 0}, clamp{350, 0};
  Complex::Exp(big);
  Complex::Exp(clamp);
  EXPECT_EQ(big.re, clamp.re);
  EXPECT_TRUE(std::isfinite(big.re));

  z = {0, kPi};
  Complex::Exp(z);
  ExpectNear(z, -1, 0);

  Complex p;
  Complex::PowReal(p, Complex{0, 2}, 2);  // (2i)^2 = -4
  ExpectNear(p, -4, 0);
  Complex::PowReal(p, Complex{0, 0}, -1);
  EXPECT_EQ(p.re, 1e50);
}

TEST(ComplexGuards, ArgumentClamps) {
  // cosh(600) still fits a double, so the exact match with cosh(500) proves the clamp and not an
  // overflow. The sine argument is likewise cut from 2e8 to 1e8, not reduced by a multiple of the
  // period.
  Complex z{600, 0};
  Complex::Cosh(z);
  EXPECT_EQ(z.re, std::cosh(500.0));
  z = {-600, 0};
  Complex::Sinh(z);
  EXPECT_EQ(z.re, std::sinh(-500.0));
  z = {2e8, 0};
  Complex::Sin(z);
  EXPECT_EQ(z.re, std::sin(1e8));
}

// Each row: operation code and the closed form from the standard library.
using StdFn = std::complex<double> (*)(std::complex<double>);
// The expected function is a plain function pointer, which works because the lambdas in the table
// capture nothing.
struct TrigCase {
  int code;
  StdFn expected;
};

// Builds what the standard library lacks: a cotangent is Inv(tan(z)), while an inverse cotangent
// takes the reciprocal first, atan(Inv(z)).
std::complex<double> Inv(std::complex<double> z) { return 1.0 / z; }
const TrigCase kTrigCases[] = {
    {580, [](std::complex<double> z) { return std::sin(z); }},
    {581, [](std::complex<double> z) { return std::cos(z); }},
    {582, [](std::complex<double> z) { return std::tan(z); }},
    {583, [](std::complex<double> z) { return Inv(std::tan(z)); }},
    {584, [](std::complex<double> z) { return Inv(std::cos(z)); }},
    {585, [](std::complex<double> z) { return Inv(std::sin(z)); }},
    {586, [](std::complex<double> z) { return std::asin(z); }},
    {587, [](std::complex<double> z) { return std::acos(z); }},
    {588, [](std::complex<double> z) { return std::atan(z); }},
    {589, [](std::complex<double> z) { return std::atan(Inv(z)); }},
    {590, [](std::complex<double> z) { return std::acos(Inv(z)); }},
    {591, [](std::complex<double> z) { return std::asin(Inv(z)); }},
    {592, [](std::complex<double> z) { return std::sinh(z); }},
    {593, [](std::complex<double> z) { return std::cosh(z); }},
    {594, [](std::complex<double> z) { return std::tanh(z); }},
    {595, [](std::complex<double> z) { return Inv(std::tanh(z)); }},
    {596, [](std::complex<double> z) { return Inv(std::cosh(z)); }},
    {597, [](std::complex<double> z) { return Inv(std::sinh(z)); }},
    {598, [](std::complex<double> z) { return std::asinh(z); }},
    {599, [](std::complex<double> z) { return std::acosh(z); }},
    {600, [](std::complex<double> z) { return std::atanh(z); }},
    {601, [](std::complex<double> z) { return std::atanh(Inv(z)); }},
    {602, [](std::complex<double> z) { return std::acosh(Inv(z)); }},
    {603, [](std::complex<double> z) { return std::asinh(Inv(z)); }},
};

TEST(ComplexTrig, AllTwentyFourCodesOnAComplexArgument) {
  for (const TrigCase& c : kTrigCases) {
    // One point lies inside the unit circle (magnitude 0.5) and one outside it (about 1.8) in the
    // lower half plane, so the inverse functions are tried on both sides of their branch points at
    // 1.
    for (std::complex<double> arg : {std::complex<double>(0.3, 0.4), std::complex<double>(1.7, -0.6)}) {
      SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << arg);
      Complex z{arg.real(), arg.imag()};
      ASSERT_TRUE(Complex::ApplyTrig(z, c.code));
      std::complex<double> want = c.expected(arg);
      ExpectNear(z, want.real(), want.imag(), 1e-9);
    }
  }
  Complex z{1, 0};
  // 579 and 604 are the neighbours of the valid range 580 to 603; ApplyTrig reports them with
  // false.
  EXPECT_FALSE(Complex::ApplyTrig(z, 579));
  EXPECT_FALSE(Complex::ApplyTrig(z, 604));
}

// Each row: code, real argument inside the function's real domain, std result.
struct RealTrigCase {
  int code;
  // Chosen per function: 599 needs x of at least 1 and gets 2, while 602 needs x between 0 and 1
  // and gets 0.5, where acosh(1 / 0.5) = acosh(2).
  double x;
  double expected;
};

const RealTrigCase kRealTrigCases[] = {
    {580, 0.3, std::sin(0.3)},       {581, 0.3, std::cos(0.3)},        {582, 0.3, std::tan(0.3)},
    {583, 0.3, 1 / std::tan(0.3)},   {584, 0.3, 1 / std::cos(0.3)},    {585, 0.3, 1 / std::sin(0.3)},
    {586, 0.3, std::asin(0.3)},      {587, 0.3, std::acos(0.3)},       {588, 0.3, std::atan(0.3)},
    {589, 2.0, std::atan(0.5)},      {590, 2.0, std::acos(0.5)},       {591, 2.0, std::asin(0.5)},
    {592, 0.3, std::sinh(0.3)},      {593, 0.3, std::cosh(0.3)},       {594, 0.3, std::tanh(0.3)},
    {595, 0.3, 1 / std::tanh(0.3)},  {596, 0.3, 1 / std::cosh(0.3)},   {597, 0.3, 1 / std::sinh(0.3)},
    {598, 0.3, std::asinh(0.3)},     {599, 2.0, std::acosh(2.0)},      {600, 0.3, std::atanh(0.3)},
    {601, 2.0, std::atanh(0.5)},     {602, 0.5, std::acosh(2.0)},      {603, 2.0, std::asinh(0.5)},
};

TEST(ComplexTrig, RealArgumentsGiveRealResults) {
  for (const RealTrigCase& c : kRealTrigCases) {
    SCOPED_TRACE(c.code);
    Complex z{c.x, 0};
    Complex::ApplyTrig(z, c.code);
    EXPECT_NEAR(z.re, c.expected, 1e-9);
    // Exact on purpose: inside the real domain no imaginary residue may appear, however small.
    EXPECT_EQ(z.im, 0);
  }
}

TEST(ComplexTrig, RealReciprocalsAtZeroAreGuarded) {
  Complex z{0, 0};
  Complex::Csc(z);
  EXPECT_EQ(z.re, 1e50);
  z = {0, 0};
  Complex::Cot(z);
  EXPECT_EQ(z.re, 1e50);
}

TEST(RealHelpers, PowSafe) {
  EXPECT_EQ(PowSafe(0, 0), 1);
  EXPECT_EQ(PowSafe(0, -1), 1e50);
  EXPECT_EQ(PowSafe(0, 2), 0);
  // From exponent 2 on, the magnitude of the base is held between 1e-100 and 1e100 and its sign is
  // kept. So 1e200 squared becomes (1e100)^2 = 1e200, and -1e200 cubed becomes -1e300.
  EXPECT_EQ(PowSafe(1e200, 2), 1e200);
  EXPECT_EQ(PowSafe(1e-200, 2), 1e-200);
  EXPECT_EQ(PowSafe(-1e200, 3), -1e300);
  EXPECT_EQ(PowSafe(-1e-200, 3), -1e-300);
  EXPECT_EQ(PowSafe(2, 10), 1024);
  EXPECT_EQ(PowSafe(1e200, 1.5), std::pow(1e200, 1.5));  // below 2 no base limit
}

TEST(RealHelpers, GuardsAndRounding) {
  EXPECT_EQ(GuardedReciprocal(0), 1e50);
  // The magnitude of the divisor is floored at 1e-50 with its sign kept, so -1e-60 gives -1e50. A
  // large divisor is limited too: 1e60 gives 1e-50.
  EXPECT_EQ(GuardedReciprocal(-1e-60), -1e50);
  EXPECT_DOUBLE_EQ(GuardedReciprocal(1e60), 1e-50);
  EXPECT_EQ(GuardedReciprocal(4), 0.25);
  // Halves round away from zero, and values beyond the int range stop at its end, as 1e20 does.
  EXPECT_EQ(RoundToInt(-2.5), -3);
  EXPECT_EQ(RoundToInt(2.5), 3);
  EXPECT_EQ(RoundToInt(2.49), 2);
  EXPECT_EQ(RoundToInt(1e20), 2147483647);
  EXPECT_EQ(CeilToInt(1.1), 2);
  EXPECT_EQ(CeilToInt(-1.1), -1);
  // A value a hair below a power of ten counts as that power. The sign is dropped, so -0.05 falls
  // in the decade of 0.01, and zero gives 1.
  EXPECT_EQ(DecadeFloor(999.9995), 1000);
  EXPECT_EQ(DecadeFloor(0), 1);
  EXPECT_EQ(DecadeFloor(-0.05), 0.01);
  EXPECT_EQ(Log10Safe(0), -50);
  // The flag picks the base: false is base 10, true is the natural logarithm.
  EXPECT_EQ(LogSafe(false, 1000), 3);
  EXPECT_NEAR(LogSafe(true, std::exp(2.0)), 2, 1e-15);
  EXPECT_NEAR(Pow10Clamped(3), 1000, 1e-9);
  // The power is formed as exp(x * ln 10) with the exponent capped at 350; 400 * 2.3026 is about
  // 921, well above the cap.
  EXPECT_EQ(Pow10Clamped(400), std::exp(350.0));
  EXPECT_EQ(SignNonZero(0), 1);
  EXPECT_EQ(SignNonZero(-0.1), -1);
  EXPECT_EQ(Sgn(0), 0);
  EXPECT_EQ(Sgn(-3), -1);
  EXPECT_EQ(SnapToZero(9e-11), 0);
  EXPECT_EQ(SnapToZero(-2e-10), -2e-10);
  double x = 0.5;
  // The argument is passed by reference and raised to 1 when it is smaller, so the caller's
  // variable changes as well.
  EXPECT_EQ(AcoshReal(x), 0);
  EXPECT_EQ(x, 1);
  x = 2;
  EXPECT_NEAR(AcoshReal(x), std::acosh(2.0), 1e-15);
}

TEST(RealHelpers, ImpedanceFromReflection) {
  Complex z;
  ImpedanceFromReflection(z, Complex{0, 0});
  ExpectNear(z, 1, 0);
  ImpedanceFromReflection(z, Complex{0.5, 0});
  // (1 + 0.5) / (1 - 0.5) = 3.
  ExpectNear(z, 3, 0);
  ImpedanceFromReflection(z, Complex{0, 1});  // (1 + i) / (1 - i) = i
  ExpectNear(z, 0, 1);
  ImpedanceFromReflection(z, Complex{1, 0});  // open circuit: the floor keeps it finite
  EXPECT_TRUE(std::isfinite(z.re));
}

}  // namespace
}  // namespace kv
