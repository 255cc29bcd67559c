// Complex values and guarded real math. The expression language evaluates
// everything on complex numbers and AC results are complex. Division by
// zero, logarithms of zero and overflowing exponentials are avoided with
// fixed floors and clamps (1e-50 for squared magnitudes and log arguments,
// exponent arguments held to -350..350, 1e50 in place of infinity) instead of
// raising faults; a value whose im is exactly 0 takes the real-only path.
#pragma once

namespace kv {

struct Complex {
  double re = 0;
  double im = 0;

  static void Add(Complex& z, const Complex& w);
  static void Sub(Complex& z, const Complex& w);
  static void MulAssign(Complex& z, const Complex& w);
  static void Scale(Complex& z, double x);
  static void DivAssign(Complex& z, const Complex& w);
  static void DivReal(Complex& z, double x);
  static void DivRealTo(Complex& dst, const Complex& z, double x);
  // dst = x / z.
  static void Reciprocal(Complex& dst, const Complex& z, double x);
  static void Invert(Complex& z);
  static double Abs(const Complex& z);
  static double Arg(const Complex& z);

  static void Exp(Complex& z);
  static void Log(Complex& z);
  static void Sqrt(Complex& z);
  static void PowReal(Complex& dst, const Complex& z, double x);

  // Operation codes 580-603 of the expression evaluator, in this order.
  static void Sin(Complex& z);    // 580
  static void Cos(Complex& z);    // 581
  static void Tan(Complex& z);    // 582
  static void Cot(Complex& z);    // 583
  static void Sec(Complex& z);    // 584
  static void Csc(Complex& z);    // 585
  static void Asin(Complex& z);   // 586
  static void Acos(Complex& z);   // 587
  static void Atan(Complex& z);   // 588
  static void Acot(Complex& z);   // 589
  static void Asec(Complex& z);   // 590
  static void Acsc(Complex& z);   // 591
  static void Sinh(Complex& z);   // 592
  static void Cosh(Complex& z);   // 593
  static void Tanh(Complex& z);   // 594
  static void Coth(Complex& z);   // 595
  static void Sech(Complex& z);   // 596
  static void Csch(Complex& z);   // 597
  static void Asinh(Complex& z);  // 598
  static void Acosh(Complex& z);  // 599
  static void Atanh(Complex& z);  // 600
  static void Acoth(Complex& z);  // 601
  static void Asech(Complex& z);  // 602
  static void Acsch(Complex& z);  // 603

  // Runs the function of an operation code 580-603; false for other codes.
  static bool ApplyTrig(Complex& z, int code);

  // Building blocks of the inverse and hyperbolic functions.
  static Complex SqrtPolar(const Complex& w);
  static Complex LogPolar(const Complex& w);
  static void AsinhAcosh(Complex& z, int code);       // 598 or 599
  static void AtanAtanh(Complex& z, int code);        // 588 or 600
  static void HyperbolicFromExp(Complex& z, int code);// 592-595
};

constexpr int kTrigFirstCode = 580;
constexpr int kTrigLastCode = 603;

double PowSafe(double a, double b);
double DecadeFloor(double x);
double Log10Safe(double x);
double LogSafe(bool natural, double x);
double Pow10Clamped(double x);
int RoundToInt(double x);
int CeilToInt(double x);
int SignNonZero(double x);
int Sgn(double x);
double GuardedReciprocal(double x);
double SnapToZero(double x);
// acosh x; an argument below 1 is first set to 1 in the variable itself.
double AcoshReal(double& x);
// (1 + G) / (1 - G) with |1 - G|^2 floored at 1e-20.
void ImpedanceFromReflection(Complex& dst, const Complex& g);

}  // namespace kv
