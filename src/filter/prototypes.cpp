/*
 * Works out the poles, stage coefficients and transmission zeros of normalised low-pass filters
 * and leaves them in one shared work record, which GetFilterWork hands out. ComputePrototype picks
 * the routine for the response; the elliptic one factors a polynomial in y = 1 + 1/s^2 and has its
 * stage coefficients filled in afterwards. A routine writes just the fields its response has, so
 * older values, ZeroSq among them, stay until Clear is called. The Bessel attenuation and the
 * order estimates leave the record alone.
 */
#include "filter/prototypes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/messages.h"

namespace kv {

namespace {

constexpr double kPi = 3.14159265358979323846;

FilterWork g_work;

// Angle of stage i of an order-n prototype: stage 0 lies nearest the j axis.
double Theta(int i, int n) { return (2 * i + 1) * kPi / (2 * n); }

}  // namespace

// Zero bytes read as 0.0 and 0, so one memset resets the record; this holds only while the members
// are plain numbers.
void FilterWork::Clear() { std::memset(this, 0, sizeof *this); }

FilterWork& GetFilterWork() { return g_work; }

// Factors of the unit-delay Bessel polynomials, quadratics in order of
// decreasing Q, the first-order factor last.
const double kBesselFactors[10][5][3] = {
    {{0, 1, 1}},
    {{1, 3, 3}},
    {{1, 3.67781, 6.45943}, {0, 1, 2.32219}},
    {{1, 4.20758, 11.4878}, {1, 5.79242, 9.140131}},
    {{1, 4.64935, 18.1563}, {1, 6.70391, 14.2725}, {0, 1, 3.64674}},
    {{1, 5.03186, 26.514}, {1, 7.47142, 20.8528}, {1, 8.49672, 18.8011}},
    {{1, 5.37135, 36.5968}, {1, 8.14028, 28.9365}, {1, 9.51658, 25.6664}, {0, 1, 4.97179}},
    {{1, 5.67797, 48.432}, {1, 8.73658, 38.5693}, {1, 10.4097, 33.9347}, {1, 11.1758, 31.9772}},
    {{1, 5.95852, 62.0414}, {1, 9.27688, 49.7885}, {1, 11.2088, 43.6466}, {1, 12.2587, 40.5893},
     {0, 1, 6.29702}},
    {{1, 6.21783, 77.4427}, {1, 9.77244, 62.6256}, {1, 11.93506, 54.8392}, {1, 13.2306, 50.5824},
     {1, 13.8441, 48.6675}},
};

double BesselThreeDbFrequency(int n) {
  // Where |B(0)/B(jw)| of the unit-delay polynomial is 1/sqrt(2).
  static const double kThreeDb[11] = {0,        1.0,      1.361654, 1.755672, 2.113918, 2.427411,
                                      2.703395, 2.951722, 3.179617, 3.391693, 3.590981};
  return n >= 1 && n <= 10 ? kThreeDb[n] : 1.0;
}

// The loop runs over all n angles, and the second half mirrors the first: n = 3 gives 30, 90 and
// 150 degrees with b1 = 1, 2, 1.
void ButterworthPoles(int n) {
  FilterWork& w = g_work;
  for (int i = 0; i < n && i < kFilterWorkSlots; ++i) {
    const double t = Theta(i, n);
    w.PoleRe[i] = std::sin(t);
    w.PoleIm[i] = std::cos(t);
    w.StageB1[i] = 2 * std::sin(t);
    w.StageB0[i] = std::sin(t) * std::sin(t) + std::cos(t) * std::cos(t);
  }
  // The middle angle is 90 degrees, whose computed cosine is a tiny residue, so the real pole is
  // set exactly. Its stage is stored squared, (s + sigma)^2, unlike the first-order form
  // BesselPoles stores.
  if (n % 2) {
    const int r = n / 2;
    w.StageB1[r] = 2 * w.PoleRe[r];
    w.StageB0[r] = w.PoleRe[r] * w.PoleRe[r];
    w.PoleIm[r] = 0;
  }
}

void ChebyshevPoles(int n, double rippleDb) {
  if (n < 1) return;
  FilterWork& w = g_work;
  // Zero ripple would make eps 0 and the divisions below infinite.
  if (rippleDb < 0.001) rippleDb = 0.001;
  const double eps = std::sqrt(std::pow(10.0, 0.1 * rippleDb) - 1);
  // This is asinh(1/eps)/n. A ripple of 3.0103 dB gives eps = 1, so for n = 2 v = 0.4407 and stage
  // 0 has sigma 0.3218, b1 0.6436 and b0 0.7071.
  const double v = std::log(1 / eps + std::sqrt(1 / (eps * eps) + 1)) / n;
  for (int i = 0; i < n && i < kFilterWorkSlots; ++i) {
    const double t = Theta(i, n);
    w.PoleRe[i] = std::sinh(v) * std::sin(t);
    w.PoleIm[i] = -std::cosh(v) * std::cos(t);
    w.StageB1[i] = 2 * w.PoleRe[i];
    w.StageB0[i] = w.PoleRe[i] * w.PoleRe[i] + w.PoleIm[i] * w.PoleIm[i];
  }
  if (n % 2) {
    const int r = n / 2;
    w.PoleIm[r] = 0;
    w.StageB0[r] = w.PoleRe[r] * w.PoleRe[r];
  }
}

void BesselPoles(int n) {
  if (n < 1 || n > 10) return;
  FilterWork& w = g_work;
  // Only (n + 1)/2 stages are written. For n = 3 the quadratic gives d = -12.31, so the pole is
  // 1.839 +- j 1.754, and the last row gives the real pole 2.322.
  for (int k = 0; k < (n + 1) / 2; ++k) {
    const double* f = kBesselFactors[n - 1][k];
    const double b1 = f[1], b0 = f[2];
    w.StageB1[k] = b1;
    w.StageB0[k] = b0;
    if (f[0] == 0) {  // the first-order factor s + b0
      w.PoleRe[k] = b0;
      w.PoleIm[k] = 0;
      continue;
    }
    const double d = b1 * b1 - 4 * b0;
    if (d < 0) {
      w.PoleRe[k] = b1 / 2;
      w.PoleIm[k] = std::sqrt(-d) / 2;
    } else {
      w.PoleRe[k] = (b1 - std::sqrt(d)) / 2;
      w.PoleIm[k] = 0;
    }
  }
}

void InverseChebyshevPrototype(int n, double attenuationDb) {
  if (n < 1) return;
  FilterWork& w = g_work;
  // The Chebyshev formulas with x in place of 1/eps; each pole is then inverted, which moves the
  // unit frequency to the stop-band edge.
  const double x = std::sqrt(std::pow(10.0, 0.1 * attenuationDb) - 1);
  const double v = std::log(x + std::sqrt(x * x + 1)) / n;
  for (int i = 0; i < n && i < kFilterWorkSlots; ++i) {
    const double t = Theta(i, n);
    const double sigma = std::sinh(v) * std::sin(t), omega = std::cosh(v) * std::cos(t);
    double m = sigma * sigma + omega * omega;
    if (m == 0) m = 1;
    w.PoleRe[i] = sigma / m;
    w.PoleIm[i] = omega / m;
    w.StageB1[i] = 2 * sigma / m;
    w.StageB0[i] = w.PoleRe[i] * w.PoleRe[i] + w.PoleIm[i] * w.PoleIm[i];
    double c = std::cos(t);
    if (c == 0) c = 1;
    // The zero lies at 1/cos t: for n = 3, stage 0 has cos^2 = 0.75, so its squared zero frequency
    // is 1.333.
    w.ZeroSq[i] = 1 / (c * c);
  }
  if (n % 2) {
    // The middle angle's cosine is a rounding residue: its "zero" lies
    // out of reach and the stage is the real pole alone.
    const int r = n / 2;
    w.PoleIm[r] = 0;
    w.StageB1[r] = 2 * w.PoleRe[r];
    w.StageB0[r] = w.PoleRe[r] * w.PoleRe[r];
    w.ZeroSq[r] = 0;
  }
}

// Takes the modulus k, not its square. For k = 0.5 the factors 1.0718 and 1.0013 give 1.6858. At k
// = 1 the modulus never shrinks, and the cap of 100 rounds keeps the result finite.
double EllipticK(double k) {
  double product = 1;
  double kj = k;
  for (int j = 0; j < 100; ++j) {
    const double root = std::sqrt(1 - kj * kj);
    const double next = (1 - root) / (1 + root);
    if (!(next > 1e-50)) break;
    product *= 1 + next;
    kj = next;
  }
  return kPi / 2 * product;
}

void PolyFromRoots(const double* x, int count, double* c) {
  // c[0..count], ascending powers.
  for (int i = 0; i <= count; ++i) c[i] = 0;
  c[0] = 1;
  int degree = 0;
  for (int i = 0; i < count; ++i) {
    // multiply by (s + x_i)
    c[degree + 1] = c[degree];
    // Runs downwards so that c[j - 1] is still the old coefficient. Roots 1 and 2 give 1, 1 and
    // then 2, 3, 1, that is s^2 + 3s + 2.
    for (int j = degree; j > 0; --j) c[j] = c[j - 1] + x[i] * c[j];
    c[0] = x[i] * c[0];
    ++degree;
  }
}

int BairstowFactor(const double* coefficients, int degree, double* pOut, double* qOut, int* factors,
                   double* root) {
  std::vector<double> a(coefficients, coefficients + degree + 1);
  // Copied first, because the loop below turns a[0] itself into 1.
  const double lead = a[0];
  for (double& v : a) v /= lead;
  int n = degree;
  *factors = 0;
  std::vector<double> b(size_t(degree) + 1), c(size_t(degree) + 1);
  while (n > 2) {
    double p = 0, q = 0;
    int iteration = 0;
    for (;; ++iteration) {
      if (iteration >= 10000) {
        ReportMessage("AE", 13647);
        return 15055;
      }
      b[0] = 1;
      b[1] = a[1] - p;
      // b is the division by s^2 + p s + q, and c divides b once more to get the derivatives. The
      // Newton step drives b[n - 1] and b[n], which carry the remainder, to zero.
      for (int j = 2; j <= n; ++j) b[j] = a[j] - p * b[j - 1] - q * b[j - 2];
      c[0] = 1;
      c[1] = b[1] - p;
      for (int j = 2; j <= n - 1; ++j) c[j] = b[j] - p * c[j - 1] - q * c[j - 2];
      const double cn3 = n >= 3 ? c[n - 3] : 0;
      double den = c[n - 2] * c[n - 2] + (b[n - 1] - c[n - 1]) * cn3;
      if (den == 0) den = 0.001;
      const double dp = (b[n - 1] * c[n - 2] - b[n] * cn3) / den;
      const double dq = (c[n - 2] * b[n] - (c[n - 1] - b[n - 1]) * b[n - 1]) / den;
      p += dp;
      q += dq;
      if (std::fabs(dp) + std::fabs(dq) <= 1e-15) break;
    }
    pOut[*factors] = p;
    qOut[*factors] = q;
    ++*factors;
    // Deflate: the quotient by s^2 + p s + q.
    a[1] -= p;
    // Works upwards in place, since each quotient term needs the two quotient terms before it.
    for (int j = 2; j <= n - 2; ++j) a[j] -= p * a[j - 1] + q * a[j - 2];
    n -= 2;
  }
  if (n == 2) {
    pOut[*factors] = a[1];
    qOut[*factors] = a[2];
    ++*factors;
  } else if (n == 1) {
    *root = -a[1];
  }
  return 0;
}

int EllipticPrototype(double S, double rippleDb, int n) {
  FilterWork& w = g_work;
  if (S == 0) S = 1;
  const double k = 1 / S;
  const double K = EllipticK(k), Kp = EllipticK(std::sqrt(1 - 1 / (S * S)));
  const int r = n / 2, odd = n % 2, e = 1 - odd;
  const double q = std::exp(-kPi * Kp / K);
  std::vector<double> wz(size_t(r) + 1), dn(size_t(r) + 1);
  for (int i = 1; i <= r; ++i) {
    // Even orders use odd multiples of pi/(2n), odd orders whole multiples of pi/n: n = 4 gives
    // pi/8 and 3pi/8, n = 5 gives pi/5 and 2pi/5.
    const double u = (2 * i - e) * kPi / (2 * n);
    double sum = 0;
    for (int m = 0; m < 1000; ++m) {
      const double h = std::pow(q, m + 0.5);
      sum += h * std::sin((2 * m + 1) * u) / (1 - h * h);
      if (!(h > 1e-50)) break;
    }
    const double sn = 2 * kPi * S / K * sum;
    // sn is the Jacobi sine from its nome series; the zero S/sn is never below S, and dn below
    // follows from it.
    wz[size_t(i)] = S / sn;
    dn[size_t(i)] = std::sqrt(1 - 1 / (wz[size_t(i)] * wz[size_t(i)]));
  }
  const double eps2 = std::pow(10.0, 0.1 * rippleDb) - 1;

  // P1(x) = (x + 1)^odd prod (x + dn_i)^2; its even part E; W = eps^2 E^2.
  std::vector<double> roots;
  if (odd) roots.push_back(1);
  for (int i = 1; i <= r; ++i) roots.push_back(dn[size_t(i)]);
  for (int i = 1; i <= r; ++i) roots.push_back(dn[size_t(i)]);
  std::vector<double> p1(size_t(n) + 1);
  PolyFromRoots(roots.data(), n, p1.data());
  std::vector<double> even(size_t(n) + 1, 0.0);
  for (int j = 0; j <= n; j += 2) even[size_t(j)] = p1[size_t(j)];
  std::vector<double> W(size_t(2 * n) + 1, 0.0);
  for (int i = 0; i <= n; i += 2)
    for (int j = 0; j <= n; j += 2) W[size_t(i + j)] += eps2 * even[size_t(i)] * even[size_t(j)];

  // P2(y) = (y - 1)^odd prod (y - dn_i^2)^2 = (-1)^odd P1(x) P1(-x), y = x^2.
  roots.clear();
  if (odd) roots.push_back(-1);
  for (int i = 1; i <= r; ++i) roots.push_back(-dn[size_t(i)] * dn[size_t(i)]);
  for (int i = 1; i <= r; ++i) roots.push_back(-dn[size_t(i)] * dn[size_t(i)]);
  std::vector<double> p2(size_t(n) + 1);
  PolyFromRoots(roots.data(), n, p2.data());

  // The characteristic polynomial in y = 1 + 1/s^2, degree n.
  std::vector<double> C(size_t(n) + 1);
  for (int m = 0; m <= n; ++m) C[size_t(m)] = (odd ? -1 : 1) * p2[size_t(m)] + W[size_t(2 * m)];
  // PolyFromRoots gives ascending powers, while BairstowFactor wants the highest first.
  std::vector<double> highFirst(C.rbegin(), C.rend());
  std::vector<double> fp(size_t(n) + 1), fq(size_t(n) + 1);
  int found = 0;
  double y0 = 0;
  if (int rc = BairstowFactor(highFirst.data(), n, fp.data(), fq.data(), &found, &y0)) return rc;

  for (int kf = 1; kf <= found && kf <= r; ++kf) {
    const double p = fp[size_t(kf - 1)], qq = fq[size_t(kf - 1)];
    // Pairing relies on the order in which factors are found: the first gets the highest zero,
    // wz[1], and the last quadratic stage.
    const int stage = r - kf;
    // Putting y = 1 + 1/s^2 into y^2 + p y + qq gives s^4 + 2b s^2 + w0^4, the product of the
    // stage and its mirror image. With p = -1 and qq = 1, w0 = 1, b = 0.5 and Q = 1, so the pole
    // is 0.5 +- j 0.866.
    const double w0 = std::pow(1 + p + qq, -0.25);
    const double b = (1 + p / 2) / (1 + p + qq);
    const double Q = 1 / std::sqrt(2 * (1 - b / (w0 * w0)));
    if (Q != 0) {
      w.PoleRe[stage] = w0 / (2 * Q);
      w.PoleIm[stage] = w0 * std::sqrt(1 - 1 / (4 * Q * Q));
    }
    w.ZeroSq[stage] = wz[size_t(kf)] * wz[size_t(kf)];
  }
  if (odd) {
    // Here s^2 = 1/(y0 - 1), so y0 must exceed 1; y0 = 5 gives a pole at 0.5.
    w.PoleRe[r] = std::sqrt(1 / (y0 - 1));
    w.PoleIm[r] = 0;
    w.ZeroSq[r] = 0;
  }
  return 0;
}

int ComputePrototype(int response, int n, double rippleDb, double selectivity, double attenuationDb) {
  FilterWork& w = g_work;
  switch (response) {
    case 0: ButterworthPoles(n); break;
    case 1: ChebyshevPoles(n, rippleDb); break;
    case 2: BesselPoles(n); break;
    case 3: {
      // A failed factorisation returns before any pole is written, so the record keeps its earlier
      // contents.
      if (int rc = EllipticPrototype(selectivity, rippleDb, n)) return rc;
      for (int i = 0; i < n && i < kFilterWorkSlots; ++i) {
        w.StageB1[i] = 2 * w.PoleRe[i];
        w.StageB0[i] = w.PoleRe[i] * w.PoleRe[i] + w.PoleIm[i] * w.PoleIm[i];
      }
      break;
    }
    case 4: InverseChebyshevPrototype(n, attenuationDb); break;
    default: break;
  }
  return 0;
}

double BesselAttenuation(int n, double w, double* delay) {
  // Coefficients of the reverse Bessel polynomial, a_k = (2n-k)!/(2^(n-k) k! (n-k)!),
  // normalised to a_0 and scaled to the 3 dB frequency.
  std::vector<double> c(size_t(n) + 1);
  const double T = BesselThreeDbFrequency(n);
  auto factorial = [](int m) {
    // A double, because 2n reaches 20 and an int would overflow at 13!.
    double f = 1;
    for (int i = 2; i <= m; ++i) f *= i;
    return f;
  };
  const double a0 = factorial(2 * n) / (std::pow(2.0, n) * factorial(n));
  for (int k = 0; k <= n; ++k)
    c[size_t(k)] = std::pow(T, k) * factorial(2 * n - k) / (std::pow(2.0, n - k) * factorial(k) * factorial(n - k)) / a0;
  double re = 0, im = 0, dre = 0, dim = 0;
  for (int k = 0; k <= n; ++k) {
    // Powers of j run 1, j, -1, -j, so even k feed the real part and odd k the imaginary part.
    const double sign = ((k / 2) % 2) ? -1 : 1;
    const double term = sign * c[size_t(k)] * std::pow(w, k);
    const double dterm = k ? sign * c[size_t(k)] * k * std::pow(w, k - 1) : 0;
    if (k % 2 == 0) {
      re += term;
      dre += dterm;
    } else {
      im += term;
      dim += dterm;
    }
  }
  const double m = re * re + im * im;
  // The delay is the slope of the denominator's phase. For n = 1 at w = 1, re, im and dim are 1
  // and dre is 0: delay 0.5, attenuation 3.01 dB.
  if (delay) *delay = m ? (re * dim - im * dre) / m : 0;
  return 10 * std::log10(m);
}

int EstimateBesselOrder(double As, double w) {
  for (int n = 2; n <= 9; ++n)
    if (BesselAttenuation(n, w) > As) return n;
  // Also the answer when even order 9 does not exceed As, so 10 does not promise that As is met.
  return 10;
}

double EllipticNomeLog(double x) {
  return std::log(x + 2 * std::pow(x, 5) + 15 * std::pow(x, 9)) / kPi;
}

int EstimateEllipticOrder(double Ap, double low, double As, double high) {
  const double D2 = (std::pow(10.0, 0.1 * As) - 1) / (std::pow(10.0, 0.1 * Ap) - 1);
  const double x1 = (1 + 1 / (2 * D2)) / (16 * D2);
  const double w = std::sqrt(high / low);
  const double x2 = (w - 1) / (2 * (w + 1));
  // Needs high above low, or the second logarithm has no finite value. Both logarithms are
  // negative, so their product is positive: 1 dB, 40 dB and high/low = 2 give -4.244 times -0.782
  // = 3.32, hence order 4.
  return int(std::ceil(EllipticNomeLog(x1) * EllipticNomeLog(x2)));
}

}  // namespace kv
