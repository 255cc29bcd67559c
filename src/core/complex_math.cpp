/*
 * Implements complex arithmetic, elementary functions and their inverses, mostly by overwriting
 * the argument, along with guarded real helpers. Many functions branch first on im == 0 and then
 * use the real library function. The general paths go through Exp: roots and powers scale the
 * logarithm of the magnitude and the angle, while sines and hyperbolics combine two exponentials.
 * The inverse functions are logarithms built from SqrtPolar and LogPolar. ApplyTrig selects one of
 * the 24 functions by operation code. Nothing here keeps state between calls.
 */
#include "core/complex_math.h"

#include <climits>
#include <cmath>

namespace kv {

namespace {

constexpr double kFloor = 1e-50;      // squared magnitudes and logarithm arguments
constexpr double kHuge = 1e50;        // stands in for infinity
constexpr double kExpLimit = 350;     // exponent argument clamp
constexpr double kSnap = 1e-10;       // inverse functions snap tiny parts to zero
constexpr double kHypRealLimit = 500; // real sinh/cosh argument clamp
constexpr double kSinRealLimit = 1e8; // larger real sine arguments lose every digit

// e^350 is about 1e152, so even the product of two clamped exponentials still fits a double.
double ClampExp(double x) { return x < -kExpLimit ? -kExpLimit : (x > kExpLimit ? kExpLimit : x); }

// a / b with the squared denominator floored, for the inverse and hyperbolic forms.
Complex DivFloored(const Complex& a, const Complex& b) {
  double d = b.re * b.re + b.im * b.im;
  // With b = 0 both numerators are 0 too, so the floor makes the quotient 0 instead of NaN.
  if (d < kFloor) d = kFloor;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

Complex Square(const Complex& z) { return {z.re * z.re - z.im * z.im, 2 * z.re * z.im}; }

int ToIntClamped(double x) {
  // The range is tested before the cast because converting an out-of-range double to int is
  // undefined. In-range values are cut toward zero.
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  return static_cast<int>(x);
}

}  // namespace

void Complex::Add(Complex& z, const Complex& w) {
  z.re += w.re;
  z.im += w.im;
}

void Complex::Sub(Complex& z, const Complex& w) {
  z.re -= w.re;
  z.im -= w.im;
}

void Complex::MulAssign(Complex& z, const Complex& w) {
  // Staying on the real path keeps im at 0 even for an infinite re, where the general formula
  // would compute infinity times 0 and give NaN.
  if (z.im == 0 && w.im == 0) {
    z.re *= w.re;
    return;
  }
  // The new re waits in a local because the im line still needs the old z.re.
  double re = z.re * w.re - z.im * w.im;
  z.im = z.re * w.im + z.im * w.re;
  z.re = re;
}

void Complex::Scale(Complex& z, double x) {
  z.re *= x;
  z.im *= x;
}

void Complex::DivAssign(Complex& z, const Complex& w) {
  if (z.im != 0 || w.im != 0) {
    double d = w.re * w.re + w.im * w.im;
    if (d == 0) d = kFloor;
    double re = (w.re * z.re + z.im * w.im) / d;
    z.im = (z.im * w.re - w.im * z.re) / d;
    z.re = re;
    return;
  }
  // A real division by zero scales by 1e50 and so keeps the sign: -3 / 0 gives -3e50, and 0 / 0
  // gives 0.
  z.re = w.re == 0 ? z.re * kHuge : z.re / w.re;
  z.im = 0;
}

void Complex::DivReal(Complex& z, double x) { DivRealTo(z, z, x); }

void Complex::DivRealTo(Complex& dst, const Complex& z, double x) {
  dst.re = z.re / x;
  // A zero im is not divided, so it stays exactly 0 and later calls can still take the real path.
  dst.im = z.im == 0 ? 0 : z.im / x;
}

void Complex::Reciprocal(Complex& dst, const Complex& z, double x) {
  if (z.im != 0) {
    double d = z.re * z.re + z.im * z.im;
    if (d < kFloor) d = kFloor;
    // dst and z may be the same object, as in Cot, so re is computed before either part of dst is
    // written.
    double re = x * z.re / d;
    dst.im = -x * z.im / d;
    dst.re = re;
    return;
  }
  dst.re = z.re == 0 ? kHuge : x / z.re;
  dst.im = 0;
}

void Complex::Invert(Complex& z) {
  // Dividing 1 by z through DivAssign turns a zero z into 1e50. Acot(0) then evaluates Atan(1e50),
  // which comes out as pi/2.
  Complex one{1, 0};
  DivAssign(one, z);
  z = one;
}

double Complex::Abs(const Complex& z) {
  if (z.im == 0) return std::fabs(z.re);
  return std::sqrt(z.re * z.re + z.im * z.im);
}

double Complex::Arg(const Complex& z) {
  // Zero is caught first because atan2 returns pi when the real part is a negative zero.
  if (z.re == 0 && z.im == 0) return 0;
  return std::atan2(z.im, z.re);
}

void Complex::Exp(Complex& z) {
  double m = std::exp(ClampExp(z.re));
  if (z.im == 0) {
    z.re = m;
    return;
  }
  // The cosine line must come first, since the next line overwrites the angle.
  z.re = m * std::cos(z.im);
  z.im = m * std::sin(z.im);
}

void Complex::Log(Complex& z) {
  if (z.im == 0 && z.re > 0) {
    z.re = std::log(z.re);
    return;
  }
  if (z.re == 0 && z.im == 0) {
    z.re = -kHuge;
    return;
  }
  // The magnitude is taken before z.im changes, and the angle before z.re changes. For z = -1 this
  // gives |z| = 1 and angle pi, so the logarithm is 0 + i pi.
  double a = Abs(z);
  z.im = Arg(z);
  z.re = std::log(a);
}

void Complex::Sqrt(Complex& z) {
  if (z.im == 0 && z.re >= 0) {
    z.re = std::sqrt(z.re);
    return;
  }
  double a = Abs(z);
  // Halving the logarithm and the angle takes the root. For z = -4, half of ln 4 is 0.693 and half
  // of pi is pi/2, so Exp returns 2i up to rounding.
  Complex w{0.5 * std::log(a < kFloor ? kFloor : a), 0.5 * Arg(z)};
  Exp(w);
  z = w;
}

void Complex::PowReal(Complex& dst, const Complex& z, double x) {
  if (z.im == 0) {
    dst.re = PowSafe(z.re, x);
    dst.im = 0;
    return;
  }
  double a = Abs(z);
  // Multiplies the logarithm and the angle by x: i squared has logarithm 0 and angle pi, which is
  // -1. The result is built in w, so dst may be z.
  Complex w{x * std::log(a < kFloor ? kFloor : a), x * Arg(z)};
  Exp(w);
  dst = w;
}

void Complex::Sin(Complex& z) {
  if (z.im == 0) {
    z.re = std::sin(z.re > kSinRealLimit ? kSinRealLimit : z.re);
    return;
  }
  Complex p{-z.im, z.re};  // iz
  Complex q{z.im, -z.re};  // -iz
  Exp(p);
  Exp(q);
  Sub(p, q);
  // sin z = (e^(iz) - e^(-iz)) / 2i, and dividing by 2i equals multiplying by -0.5i.
  MulAssign(p, Complex{0, -0.5});
  z = p;
}

void Complex::Cos(Complex& z) {
  if (z.im == 0) {
    z.re = std::cos(z.re);
    return;
  }
  Complex p{-z.im, z.re};
  Complex q{z.im, -z.re};
  Exp(p);
  Exp(q);
  Add(p, q);
  Scale(p, 0.5);
  z = p;
}

void Complex::Tan(Complex& z) {
  if (z.im == 0) {
    z.re = std::tan(z.re);
    return;
  }
  // Sin and Cos overwrite their argument, so each gets its own copy of z.
  Complex s = z, c = z;
  Sin(s);
  Cos(c);
  DivAssign(s, c);
  z = s;
}

void Complex::Cot(Complex& z) {
  if (z.im == 0) {
    // At a zero of the tangent the guarded reciprocal yields 1e50 rather than infinity; Sec and
    // Csc rely on the same guard.
    z.re = GuardedReciprocal(std::tan(z.re));
    return;
  }
  Tan(z);
  Reciprocal(z, z, 1.0);
}

void Complex::Sec(Complex& z) {
  if (z.im == 0) {
    z.re = GuardedReciprocal(std::cos(z.re));
    return;
  }
  Cos(z);
  Reciprocal(z, z, 1.0);
}

void Complex::Csc(Complex& z) {
  if (z.im == 0) {
    z.re = GuardedReciprocal(std::sin(z.re));
    return;
  }
  Sin(z);
  Reciprocal(z, z, 1.0);
}

Complex Complex::SqrtPolar(const Complex& w) {
  double a = Abs(w);
  // Works like the general path of Sqrt, but snaps a logarithm or angle below 1e-10 to 0. With the
  // angle exactly 0, Exp takes its real path and no rounding residue appears in im.
  Complex h{SnapToZero(0.5 * std::log(a < kFloor ? kFloor : a)), SnapToZero(0.5 * Arg(w))};
  Exp(h);
  return h;
}

Complex Complex::LogPolar(const Complex& w) {
  double a = Abs(w);
  return {SnapToZero(std::log(a < kFloor ? kFloor : a)), SnapToZero(Arg(w))};
}

void Complex::Asin(Complex& z) {
  // asin z = -i ln(iz + sqrt(1 - z^2)); this is 1 - z^2. For z = 1 the root is floored to about
  // 1e-25, the logarithm has angle pi/2, and the result is pi/2.
  Complex w{1 - (z.re * z.re - z.im * z.im), -2 * z.re * z.im};
  w = SqrtPolar(w);
  Add(w, Complex{-z.im, z.re});  // + iz
  w = LogPolar(w);
  z = {w.im, -w.re};  // times -i
}

void Complex::Acos(Complex& z) {
  // acos z = -i ln(z + i sqrt(1 - z^2)), built from the inside out.
  Complex w = Square(z);
  w = {1 - w.re, -w.im};
  w = SqrtPolar(w);
  w = {-w.im, w.re};  // times i
  Add(w, z);
  w = LogPolar(w);
  z = {SnapToZero(w.im), SnapToZero(-w.re)};  // times -i
}

// Both functions are half the logarithm of a quotient; code 588 (atan) also multiplies by i, and
// other codes give atanh. For atan 1 the quotient is -i with angle -pi/2, half of that is -pi/4,
// and times i gives pi/4.
void Complex::AtanAtanh(Complex& z, int code) {
  Complex q;
  if (code == 588)
    q = DivFloored(Complex{z.re, z.im + 1}, Complex{-z.re, 1 - z.im});  // (z + i) / (i - z)
  else
    q = DivFloored(Complex{1 + z.re, z.im}, Complex{1 - z.re, -z.im});  // (1 + z) / (1 - z)
  q = LogPolar(q);
  Scale(q, 0.5);
  if (code == 588) q = {-q.im, q.re};  // times i
  z = q;
}

void Complex::Atan(Complex& z) { AtanAtanh(z, 588); }

void Complex::Acot(Complex& z) {
  Invert(z);
  Atan(z);
}

void Complex::Asec(Complex& z) {
  Invert(z);
  Acos(z);
}

void Complex::Acsc(Complex& z) {
  Invert(z);
  Asin(z);
}

// Forms e^z and e^(-z) once and takes half their difference and half their sum. Coth sends real
// arguments here as well, since it has no real branch of its own.
void Complex::HyperbolicFromExp(Complex& z, int code) {
  Complex p = z;
  Complex q{-z.re, -z.im};
  Exp(p);
  Exp(q);
  Complex sinh{(p.re - q.re) / 2, (p.im - q.im) / 2};
  Complex cosh{(p.re + q.re) / 2, (p.im + q.im) / 2};
  switch (code) {
    case 592: z = sinh; break;
    case 593: z = cosh; break;
    case 594: z = DivFloored(sinh, cosh); break;
    default: z = DivFloored(cosh, sinh); break;
  }
}

void Complex::Sinh(Complex& z) {
  if (z.im == 0) {
    double x = z.re < -kHypRealLimit ? -kHypRealLimit : (z.re > kHypRealLimit ? kHypRealLimit : z.re);
    z.re = std::sinh(x);
    return;
  }
  HyperbolicFromExp(z, 592);
}

void Complex::Cosh(Complex& z) {
  if (z.im == 0) {
    double x = z.re < -kHypRealLimit ? -kHypRealLimit : (z.re > kHypRealLimit ? kHypRealLimit : z.re);
    z.re = std::cosh(x);
    return;
  }
  HyperbolicFromExp(z, 593);
}

void Complex::Tanh(Complex& z) {
  if (z.im == 0) {
    z.re = std::tanh(z.re);
    return;
  }
  HyperbolicFromExp(z, 594);
}

void Complex::Coth(Complex& z) { HyperbolicFromExp(z, 595); }

void Complex::Sech(Complex& z) {
  Cosh(z);
  Reciprocal(z, z, 1.0);
}

void Complex::Csch(Complex& z) {
  Sinh(z);
  Reciprocal(z, z, 1.0);
}

void Complex::AsinhAcosh(Complex& z, int code) {
  Complex w = Square(z);
  // asinh needs sqrt(z^2 + 1) and acosh sqrt(z^2 - 1); the rest, ln(z + root), is shared.
  w.re += code == 598 ? 1 : -1;
  w = SqrtPolar(w);
  Add(w, z);
  z = LogPolar(w);
}

void Complex::Asinh(Complex& z) { AsinhAcosh(z, 598); }
void Complex::Acosh(Complex& z) { AsinhAcosh(z, 599); }
void Complex::Atanh(Complex& z) { AtanAtanh(z, 600); }

void Complex::Acoth(Complex& z) {
  Invert(z);
  Atanh(z);
}

void Complex::Asech(Complex& z) {
  Invert(z);
  Acosh(z);
}

void Complex::Acsch(Complex& z) {
  Invert(z);
  Asinh(z);
}

bool Complex::ApplyTrig(Complex& z, int code) {
  using Fn = void (*)(Complex&);
  // The order must follow the operation codes, as the index is code - 580: 588 picks entry 8,
  // Atan. The assertion below checks just the number of entries, not their order.
  static constexpr Fn kByCode[] = {Sin,  Cos,  Tan,  Cot,  Sec,   Csc,   Asin,  Acos,
                                   Atan, Acot, Asec, Acsc, Sinh,  Cosh,  Tanh,  Coth,
                                   Sech, Csch, Asinh, Acosh, Atanh, Acoth, Asech, Acsch};
  static_assert(sizeof kByCode / sizeof kByCode[0] == kTrigLastCode - kTrigFirstCode + 1);
  if (code < kTrigFirstCode || code > kTrigLastCode) return false;
  kByCode[code - kTrigFirstCode](z);
  return true;
}

double PowSafe(double a, double b) {
  if (a == 0) {
    if (b == 0) return 1;
    if (b < 0) return kHuge;
  }
  // For exponents of 2 and up the base magnitude is held to 1e-100..1e100, so a square stays
  // within 1e200. A zero base passes unchanged.
  if (b >= 2) {
    if (a > 1e100) a = 1e100;
    else if (a > 0 && a < 1e-100) a = 1e-100;
    else if (a < -1e100) a = -1e100;
    else if (a < 0 && a > -1e-100) a = -1e-100;
  }
  return std::pow(a, b);
}

double DecadeFloor(double x) {
  if (x == 0) return 1;
  // The sign is dropped and the power of ten at or below |x| returned: 250 gives 100. The small
  // factor lifts values just under a decade, so 999.9999 gives 1000.
  return PowSafe(10, std::floor(std::log10(std::fabs(x) * 1.000001)));
}

double Log10Safe(double x) { return std::log10(x < kFloor ? kFloor : x); }

double LogSafe(bool natural, double x) {
  if (x < kFloor) x = kFloor;
  return natural ? std::log(x) : std::log10(x);
}

// The clamp limits the result to about 1e-152..1e152.
double Pow10Clamped(double x) { return std::exp(ClampExp(x * std::log(10.0))); }

// Halves round away from zero: -2.5 becomes -3.0, and 2.5 becomes 3.
int RoundToInt(double x) { return ToIntClamped(x < 0 ? x - 0.5 : x + 0.5); }

int CeilToInt(double x) { return ToIntClamped(std::ceil(x)); }

// Unlike Sgn, zero counts as positive here, so the result can be used as a factor without
// cancelling the product.
int SignNonZero(double x) { return x >= 0 ? 1 : -1; }

int Sgn(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

double GuardedReciprocal(double x) {
  double a = std::fabs(x);
  if (a < kFloor) a = kFloor;
  if (a > kHuge) a = kHuge;
  // The magnitude was clamped on both sides, so the result lies within 1e-50..1e50 and keeps the
  // sign of x; zero gives +1e50.
  return (x < 0 ? -1.0 : 1.0) / a;
}

double SnapToZero(double x) { return std::fabs(x) < kSnap ? 0 : x; }

double AcoshReal(double& x) {
  if (x < 1) x = 1;
  double arg = x + std::sqrt(x * x - 1);
  return std::log(arg < kFloor ? kFloor : arg);
}

void ImpedanceFromReflection(Complex& dst, const Complex& g) {
  double d = (1 - g.re) * (1 - g.re) + g.im * g.im;
  if (d == 0) d = 1e-20;
  double abs2 = g.re * g.re + g.im * g.im;
  // Multiplying by the conjugate of 1 - G makes the denominator real. G = 0.5 gives 0.75 / 0.25 =
  // 3.
  dst.re = (1 - abs2) / d;
  dst.im = 2 * g.im / d;
}

}  // namespace kv
