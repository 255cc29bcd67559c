// The type writers: the prototype turned into the stages of a low-pass,
// high-pass, bandpass (Geffe), notch or delay (all-pass) filter, each stage's
// part values and the transfer-function texts, stage by stage.
#include <cmath>
#include <complex>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/messages.h"
#include "filter/filter_design.h"
#include "filter/prototypes.h"

namespace kv {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// (sigma, omega) of the roots of a s^2 + b s + c: sigma = b / 2a, omega the
// imaginary part; real roots give the one nearer the origin.
void QuadraticPole(double a, double b, double c, double& sigma, double& omega) {
  // With a = 1, b = 1, c = 1, d is -3 and the result is sigma 0.5, omega 0.866. With b = 3, c = 2
  // the roots are -1 and -2 and sigma is 1. Sigma comes out positive for a left-half-plane pole,
  // which is why the callers negate it when they print poles.
  const double d = b * b - 4 * a * c;
  if (d < 0) {
    sigma = b / (2 * a);
    omega = std::sqrt(-d) / (2 * a);
  } else {
    sigma = (b - std::sqrt(d)) / (2 * a);
    omega = 0;
  }
}

// Gives the two positive frequencies whose product is c / a and whose difference is b / a. With a
// = 1, b = 1.5, c = 1 the root is 2.5 and the pair is 0.5 and 2, symmetric about 1 on a
// logarithmic scale.
void NotchZeroPair(double a, double b, double c, double& lower, double& upper) {
  const double root = std::sqrt(b * b + 4 * a * c);
  lower = (root - b) / (2 * a);
  upper = (root + b) / (2 * a);
}

}  // namespace

namespace {

void Append(std::string& out, const char* format, ...) KV_PRINTF(2, 3);
void Append(std::string& out, const char* format, ...) {
  // Text beyond 1023 characters in one call is cut off, so a longer line has to be appended in
  // several calls.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out += buffer;
}

}  // namespace

// Magnitude of (s^2 + z) / (s^2 + b1 s + b0) on the imaginary axis, without any gain constant. At
// f = 1 / 2pi, U * U is -1, so z = 4, b1 = 0.5, b0 = 1 give 3 / 0.5 = 6.
double StageResponseAt(double f, double z, double b1, double b0) {
  const std::complex<double> U(0, kTwoPi * f);
  return std::abs((U * U + z) / (U * U + b1 * U + b0));
}

// The magnitude of the Sallen-Key stage with a zero (the twin-T with its
// bootstrap capacitor and gain GG) at frequency f (Hz, normalised).
double BandpassZeroStageResponseAt(double f, double R1, double R3, double R4, double C1, double C3, double GG) {
  // At f = 0 only the terms without U remain and the result is GG * R4 / (R4 + 3 * R1); R1 = 1, R4
  // = 3, GG = 2 give 108 / 108 = 1. This is a quick check after any change to the polynomials.
  const std::complex<double> U(0, kTwoPi * f);
  const std::complex<double> num =
      9.0 * GG * R4 * (2.0 + 3.0 * U * U * C3 * C3 * R1 * R3 + 2.0 * U * U * U * C3 * C3 * R1 * R1 * R3 * C1 +
                       3.0 * U * C3 * R3);
  const std::complex<double> den =
      81.0 * R1 * U * C3 * R3 + 27.0 * U * C3 * R1 * R4 + 18.0 * U * U * C1 * R1 * R1 * C3 * R4 -
      18.0 * U * C1 * R1 * GG * R4 + 8.0 * U * U * C1 * C1 * R1 * R1 * R4 +
      12.0 * U * U * U * C1 * C1 * R1 * R1 * R4 * C3 * R3 + 54.0 * U * U * C1 * R1 * R1 * C3 * R3 -
      27.0 * U * U * C1 * R1 * GG * R4 * C3 * R3 + 27.0 * R4 * U * C3 * R3 + 30.0 * U * C1 * R1 * R4 +
      36.0 * U * C1 * R1 * R1 + 27.0 * U * U * C3 * C3 * R1 * R4 * R3 +
      18.0 * U * U * U * C1 * R1 * R1 * C3 * C3 * R4 * R3 + 18.0 * R4 + 45.0 * U * U * C1 * R1 * R4 * C3 * R3 +
      54.0 * R1;
  return std::abs(num / den);
}

// Compares the gain asked for with GainScale, the product of the gains the stages realise, so it
// must run after the stage loop. Gc is the factor still missing: G = 10 with GainScale = 8 leaves
// 1.25. An active design is refused when that factor is outside 1e-9 to 1e9. With prepare set, the
// slot receives the values 1 and Gc for the gain adjustment.
int CFilterDesign::LastStageChecks(int slot, double G, bool prepare) {
  const double Gc = GainScale != 0 ? G / GainScale : G;
  if (Active) {
    if (Gc > 1e9) {
      ReportMessage("AE", 13638);
      return 15055;
    }
    if (Gc < 1e-9) {
      ReportMessage("AE", 13641);
      return 15055;
    }
  }
  if (!prepare || slot >= kFilterStageSlots) return 0;
  E(kR1, slot) = 1;
  E(kR1 + 1, slot) = Gc;
  // The difference is taken relative to the smaller magnitude, and more than 0.1 percent asks for
  // an adjustment. A zero on either side skips the division. Low-pass designs that get this far
  // have the flag set regardless of the difference.
  const double smaller = std::min(std::fabs(G), std::fabs(GainScale));
  GainAdjustNeeded = smaller > 0 && std::fabs(G - GainScale) / smaller > 0.001;
  if (Spec.Type == kLowPass) GainAdjustNeeded = 1;
  return 0;
}

// Turns rows j - 1 and j of the stage table (F0, Q, FN) back into normalised coefficients, the
// inverse of what the writers store when SetArrays is set. Callers therefore step j by two from 1,
// and an index past the last row is skipped.
void CFilterDesign::ComputeStageValues(int type, int n, int j) {
  FilterWork& w = GetFilterWork();
  if (w.designFrequency == 0) w.designFrequency = 1;
  const double F0 = w.designFrequency;
  const int r = n / 2;
  const int rows = (type == kLowPass || type == kHighPass) ? r + n % 2 : n;
  for (int i = j - 1; i <= j; ++i) {
    if (i < 0 || i >= rows || i >= kFilterStageSlots) continue;
    // Q divides below, so a zero entry is replaced by 1 in the table itself, not just in a local
    // copy.
    if (StageQ[i] == 0) StageQ[i] = 1;
    const double f = StageF0[i] / F0;
    const bool firstOrder = (type == kLowPass || type == kHighPass) && n % 2 && i == r;
    if (firstOrder) {
      // The low-pass table holds F0 * sigma and the high-pass table F0 / sigma for the real pole.
      // A high-pass row at twice the design frequency has f = 2, so b1 = 1 and the prototype pole
      // is again 0.5.
      w.StageB1[i] = type == kLowPass ? 2 * f : (f != 0 ? 2 / f : 0);
      w.PoleRe[i] = w.StageB1[i] / 2;
      w.PoleIm[i] = 0;
      continue;
    }
    if (type == kHighPass) {
      // The table holds the prototype stage: back to its low-pass form.
      w.StageB0[i] = f * f;
      w.StageB1[i] = f / StageQ[i];
      // FN was stored as F0 divided by the root of the prototype's zero term, so the ratio is
      // inverted here. An FN of 0 means no zero and stays 0.
      const double fn = StageFN[i] != 0 ? F0 / StageFN[i] : 0;
      w.ZeroSq[i] = fn * fn;
    } else {
      w.StageB0[i] = f * f;
      w.StageB1[i] = f / StageQ[i];
      const double fn = StageFN[i] / F0;
      w.ZeroSq[i] = fn * fn;
    }
    // The band types skip this step; their writers work out the poles from the coefficients when
    // they print them.
    if (type == kLowPass || type == kHighPass) {
      double sigma, omega;
      QuadraticPole(1, w.StageB1[i], w.StageB0[i], sigma, omega);
      w.PoleRe[i] = sigma;
      w.PoleIm[i] = omega;
    }
  }
}

// ---------------------------------------------------------------- low-pass

int CFilterDesign::WriteLowPassText(int n, double Q, double ripple, double G, double P, double As) {
  FilterWork& w = GetFilterWork();
  const double F0 = w.designFrequency;
  GainScale = 1;
  if (int rc = ComputePrototype(Spec.Response, n, ripple, P, As)) return rc;
  if (!Active) PassiveLadderValues(n, ripple, Spec.SourceLoadResistor, F0, F0 / Q);
  const int r = n / 2, odd = n % 2;
  const bool zeros = HasZeros();
  // Each second-order stage gets an equal share of the gain: G = 8 at order 6 gives three stages
  // of 2. The real pole of an odd order takes no share.
  const double g = std::pow(G, 1.0 / r);
  // With SetArrays the prototype fills the stage table; otherwise the table, possibly edited, is
  // the source and overwrites the prototype's coefficients. Stage gains count from 1, while the
  // frequencies, Q values and coefficients count from 0.
  if (SetArrays) {
    for (int j = 1; j <= r; ++j) StageGain[j] = g;
    for (int i = 0; i < r; ++i) {
      StageFN[i] = F0 * std::sqrt(w.ZeroSq[i]);
      StageF0[i] = F0 * std::sqrt(w.StageB0[i]);
      StageQ[i] = std::sqrt(w.StageB0[i]) / w.StageB1[i];
    }
    if (odd) {
      StageF0[r] = F0 * std::fabs(w.PoleRe[r]);
      StageQ[r] = 0;
      StageFN[r] = 0;
    }
  } else {
    for (int j = 1; j <= r + odd; j += 2) ComputeStageValues(kLowPass, n, j);
  }
  for (int j = 1; j <= r; ++j) {
    const int i = j - 1;
    const double b1 = w.StageB1[i], b0 = w.StageB0[i], z = w.ZeroSq[i];
    const double gj = StageGain[j];
    const bool zero = zeros && z > 0;
    // Starts as the gain asked for; the active part calculation may replace it with the gain its
    // values really give, and that figure enters GainScale.
    double realised = gj;
    if (Active) {
      const int family = StageFamily(j);
      if (family == kKHN && gj < 0.5) {
        ReportMessage("AE", 13636);
        return 15055;
      }
      if (int rc = ActiveLowPassValues(j, family, zero, b1, b0, z, gj, std::fabs(w.PoleRe[i]),
                                       std::fabs(w.PoleIm[i]), &realised))
        return rc;
    }
    GainScale *= realised;
    const double Gc = GainScale != 0 ? G / GainScale : G;
    StageTexts[i] = "F";
    if (zero) {
      // The constant b0 * gj / z makes the stage's gain at DC exactly gj, since at U = 0 the
      // fraction that follows is z / b0.
      Append(LowPassText, "%s*(U*U+%s)/(U*U+%s*U+%s)*\r\n", N(b0 * gj / z).c_str(), N(z).c_str(), N(b1).c_str(),
             N(b0).c_str());
      Append(StageTexts[i], "%d = %s*(U*U+%s)/(U*U+%s*U+%s)\r\n", j, N(b0 * gj / (z * Gc)).c_str(), N(z).c_str(),
             N(b1).c_str(), N(b0).c_str());
    } else {
      Append(LowPassText, "%s/(U*U+%s*U+%s)*\r\n", N(b0 * gj).c_str(), N(b1).c_str(), N(b0).c_str());
      Append(StageTexts[i], "%d = %s/(U*U+%s*U+%s)\r\n", j, N(b0 * gj).c_str(), N(b1).c_str(), N(b0).c_str());
    }
    for (int twice = 0; twice < 2; ++twice)
      Append(StageTexts[i], "Poles = %s, %sj\r\n", N(-w.PoleRe[i]).c_str(), N(-w.PoleIm[i]).c_str());
    if (zero) Append(StageTexts[i], "Zeros = 0.0 , %sj\r\n", N(-std::sqrt(z)).c_str());
  }
  if (odd) {
    // The first-order stage sigma0 / (U + sigma0) has a DC gain of 1, so it leaves GainScale
    // alone.
    const double sigma0 = std::fabs(w.PoleRe[r]);
    Append(LowPassText, "%s/(U+%s)\r\n", N(sigma0).c_str(), N(sigma0).c_str());
    StageTexts[r] = "F";
    Append(StageTexts[r], "%s=%s/(U+%s)\r\n", N(r + 1).c_str(), N(sigma0).c_str(), N(sigma0).c_str());
    Append(StageTexts[r], "Pole = %s,0j\r\n", N(-sigma0).c_str());
  } else {
    // Every stage line ends in a multiplication sign, so an even order needs a closing factor of
    // 1.
    LowPassText += "1\r\n";
  }
  // The gain adjustment takes slot r + 1 when there are zeros, and OddStageSlot then puts the
  // first-order stage after it.
  if (int rc = LastStageChecks(r + 1, G, Active && zeros)) return rc;
  if (Active && odd) OddLowPassValues(OddStageSlot(), std::fabs(w.PoleRe[r]));
  return 0;
}

// For order 5, r is 2: the first-order stage takes slot 3, or slot 4 when slot 3 belongs to the
// gain adjustment. A high-pass design with zeros depends on GainAdjustNeeded, so LastStageChecks
// must have run for this design before the call.
int CFilterDesign::OddStageSlot() const {
  const int r = Order / 2;
  if (Spec.Type == kLowPass) return HasZeros() ? r + 2 : r + 1;
  return HasZeros() && GainAdjustNeeded ? r + 2 : r + 1;
}

// --------------------------------------------------------------- high-pass

int CFilterDesign::WriteHighPassText(int n, double Q, double ripple, double G, double P, double As) {
  FilterWork& w = GetFilterWork();
  const double F0 = w.designFrequency;
  GainScale = 1;
  if (int rc = ComputePrototype(Spec.Response, n, ripple, P, As)) return rc;
  if (!Active) PassiveLadderValues(n, ripple, Spec.SourceLoadResistor, F0, F0 / Q);
  const int r = n / 2, odd = n % 2;
  const bool zeros = HasZeros();
  const double g = std::pow(G, 1.0 / r);
  if (SetArrays) {
    for (int j = 1; j <= r; ++j) StageGain[j] = g;
    for (int i = 0; i < r; ++i) {
      // The table mixes two forms: FN and the real pole's frequency are already inverted to
      // high-pass, while F0 of the second-order stages stays that of the prototype.
      // ComputeStageValues undoes exactly this mix, so the two must agree.
      StageFN[i] = w.ZeroSq[i] != 0 ? F0 / std::sqrt(w.ZeroSq[i]) : 0;
      StageF0[i] = F0 * std::sqrt(w.StageB0[i]);
      StageQ[i] = std::sqrt(w.StageB0[i]) / w.StageB1[i];
    }
    if (odd) {
      const double sigma0 = std::fabs(w.PoleRe[r]);
      StageF0[r] = sigma0 != 0 ? F0 / sigma0 : 0;
      StageQ[r] = 0;
      StageFN[r] = 0;
    }
  } else {
    for (int j = 1; j <= r + odd; j += 2) ComputeStageValues(kHighPass, n, j);
  }
  // The prototype's own low-pass text.
  for (int j = 1; j <= r; ++j) {
    const int i = j - 1;
    const double b1 = w.StageB1[i], b0 = w.StageB0[i], z = w.ZeroSq[i];
    if (zeros && z > 0)
      Append(LowPassText, "%s*(U*U+%s)/(U*U+%s*U+%s)*\r\n", N(b0 * StageGain[j] / z).c_str(), N(z).c_str(),
             N(b1).c_str(), N(b0).c_str());
    else
      Append(LowPassText, "%s/(U*U+%s*U+%s)*\r\n", N(b0 * StageGain[j]).c_str(), N(b1).c_str(), N(b0).c_str());
  }
  for (int j = 1; j <= r; ++j) {
    const int i = j - 1;
    const double b1 = w.StageB1[i], b0 = w.StageB0[i], z = w.ZeroSq[i];
    // Replacing U by 1 / U turns U*U + b1*U + b0 into b0 * (U*U + bh1*U + bh0) / (U*U). With b1 =
    // 1 and b0 = 4 both new coefficients are 0.25, and a zero term z becomes 1 / z.
    const double bh1 = b1 / b0, bh0 = 1 / b0;
    const double zh = z != 0 ? 1 / z : 1;
    const double gj = StageGain[j];
    const bool zero = zeros && z > 0;
    // As U grows the fraction tends to 1, so this constant is the stage's high-frequency gain. A
    // passive stage with a zero keeps 1; an active one takes the gain its parts realise.
    double constant = zero ? 1.0 : gj;
    double realised = constant;
    if (Active) {
      const int family = StageFamily(j);
      if (family == kKHN && gj < 0.5) {
        ReportMessage("AE", 13636);
        return 15055;
      }
      if (family == kSallenKey && !zero && gj < 1) {
        ReportMessage("AE", 13637);
        return 15055;
      }
      if (int rc = ActiveHighPassValues(j, family, zero, b1, b0, z, gj, std::fabs(w.PoleRe[i]),
                                        std::fabs(w.PoleIm[i]), &realised))
        return rc;
      if (zero) constant = realised;
    }
    GainScale *= realised;
    const double Gc = GainScale != 0 ? G / GainScale : G;
    // The last second-order stage drops its multiplication sign only when no first-order factor
    // follows. With a zero it also carries Gc, the gain still missing.
    const bool last = j == r;
    StageTexts[i] = "F";
    if (zero) {
      if (!last)
        Append(TransformedText, "%s*(U*U+%s)/(U*U+%s*U+%s)*\r\n", N(constant).c_str(), N(zh).c_str(), N(bh1).c_str(),
               N(bh0).c_str());
      else
        Append(TransformedText, odd ? "%s*(U*U+%s)/(U*U+%s*U+%s)*(%s)*\r\n" : "%s*(U*U+%s)/(U*U+%s*U+%s)*(%s)\r\n",
               N(constant).c_str(), N(zh).c_str(), N(bh1).c_str(), N(bh0).c_str(), N(Gc).c_str());
      Append(StageTexts[i], last && odd ? "%d = %s*(U*U+%s)/(U*U+%s*U+%s) \r\n" : "%d = %s*(U*U+%s)/(U*U+%s*U+%s)\r\n",
             j, N(constant).c_str(), N(zh).c_str(), N(bh1).c_str(), N(bh0).c_str());
    } else {
      Append(TransformedText, last && !odd ? "%s*U*U/(U*U+%s*U+%s)\r\n" : "%s*U*U/(U*U+%s*U+%s)*\r\n", N(gj).c_str(),
             N(bh1).c_str(), N(bh0).c_str());
      Append(StageTexts[i], "%d = %s*U*U/(U*U+%s*U+%s)\r\n", j, N(gj).c_str(), N(bh1).c_str(), N(bh0).c_str());
    }
    // The poles are taken from the transformed coefficients, because PoleRe and PoleIm still hold
    // those of the low-pass prototype.
    double sigma, omega;
    QuadraticPole(1, bh1, bh0, sigma, omega);
    for (int twice = 0; twice < 2; ++twice)
      Append(StageTexts[i], "Poles = %s, %sj\r\n", N(-sigma).c_str(), N(-omega).c_str());
    if (zero) Append(StageTexts[i], "Zeros = 0.0 , %sj\r\n", N(-1 / std::sqrt(z)).c_str());
  }
  if (odd) {
    const double sigma0 = std::fabs(w.PoleRe[r]);
    Append(LowPassText, "%s/(U+%s)\r\n", N(sigma0).c_str(), N(sigma0).c_str());
    // A prototype pole at 0.5 moves to 2, giving U / (U + 2), whose gain tends to 1 at high
    // frequency.
    const double pole = sigma0 != 0 ? 1 / sigma0 : 0;
    Append(TransformedText, "U/(U+%s)\r\n", N(pole).c_str());
    StageTexts[r] = "F";
    Append(StageTexts[r], "%s=U/(U+%s)\r\n", N(r + 1).c_str(), N(pole).c_str());
    Append(StageTexts[r], "Pole = %s,0j\r\n", N(-pole).c_str());
  } else {
    LowPassText += "1\r\n";
  }
  // This has to come before OddStageSlot, which reads the GainAdjustNeeded flag set here.
  if (int rc = LastStageChecks(r + 1, G, Active && zeros)) return rc;
  if (Active && odd) OddHighPassValues(OddStageSlot(), std::fabs(w.PoleRe[r]));
  return 0;
}

// ---------------------------------------------------------------- bandpass

// The Geffe transformation of prototype stage `p` into bandpass stages
// k - 1 and k (from 0), or the single stage of the real pole (k = n, n odd).
int CFilterDesign::BandPassStage(int n, int k, double Q, int p, bool zeros, double g) {
  // Reads only the saved prototype rows, since the rows it writes are the ones the prototype
  // occupied. All results are normalised to a centre frequency of 1.
  FilterWork& w = GetFilterWork();
  const double F0 = w.designFrequency;
  const bool single = n % 2 && k == n;
  if (single) {
    // The real pole becomes one stage centred on F0 with b1 = sigma0 / Q: sigma0 = 1 and Q = 10
    // give b1 = 0.1 and a stage Q of 10.
    const double sigma0 = std::fabs(w.SavedPoleRe[p]);
    const int i = k - 1;
    w.StageB0[i] = 1;
    w.StageB1[i] = sigma0 / Q;
    w.ZeroSq[i] = 0;
    // Centre gain g: the coefficient is g times the stage's b1.
    w.StageGainFactor[i] = g * sigma0 / Q;
    if (SetArrays) {
      StageF0[i] = F0;
      StageQ[i] = Q / sigma0;
      StageFN[i] = 0;
    }
    return 0;
  }
  // A complex pole pair splits into two stages with one common Qs and centre frequencies 1 / W and
  // W. For sigma = omega = 0.7071 and Q = 1, Ev is 5, D is 1.414, Qs is 1.510, M is 1.068 and W is
  // 1.443, so the lower stage sits at 0.693.
  const double sigma = std::fabs(w.SavedPoleRe[p]), omega = std::fabs(w.SavedPoleIm[p]);
  const double Ev = (sigma * sigma + omega * omega) / (Q * Q) + 4;
  const double D = 2 * sigma / Q;
  const double Qs = std::sqrt((Ev + std::sqrt(Ev * Ev - 4 * D * D)) / (2 * D * D));
  const double M = sigma * Qs / Q;
  const double W = M + std::sqrt(M * M - 1);
  const double w0s[2] = {1 / W, W};
  double zs[2] = {0, 0};
  if (zeros && w.SavedZeroSq[p] > 0) {
    // The zero frequencies t and 1 / t satisfy t - 1 / t = sqrt(z) / Q. With z = 2.25 and Q = 1, T
    // is 2.125 and t is 2, so the squared pair is 0.25 and 4. The lower zero goes with the lower
    // pole.
    const double T = w.SavedZeroSq[p] / (2 * Q * Q) + 1;
    const double t = std::sqrt(T + std::sqrt(T * T - 1));
    zs[0] = 1 / (t * t);
    zs[1] = t * t;
  }
  for (int h = 0; h < 2; ++h) {
    const int i = k - 1 + h;
    const double w0 = w0s[h];
    w.StageB1[i] = w0 / Qs;
    w.StageB0[i] = w0 * w0;
    w.ZeroSq[i] = zs[h];
    // Both forms set the stage's magnitude at the centre, U = j, to g. There the denominator has
    // the size sqrt(b1^2 + (b0 - 1)^2), and the numerator |z - 1| with a zero or 1 without.
    if (zs[h] > 0)
      w.StageGainFactor[i] = g * std::sqrt((w0 / Qs) * (w0 / Qs) + (w0 * w0 - 1) * (w0 * w0 - 1)) / std::fabs(zs[h] - 1);
    else
      w.StageGainFactor[i] = g * std::sqrt((W - 1 / W) * (W - 1 / W) * Qs * Qs + 1) * (w0 / Qs);
    if (SetArrays) {
      StageF0[i] = F0 * w0;
      StageQ[i] = Qs;
      StageFN[i] = zs[h] > 0 ? F0 * std::sqrt(zs[h]) : 0;
    }
  }
  return 0;
}

// Geffe's results read back from an edited stage table (F0, Q, FN of each
// stage; the gain factor that gives the stage its gain at the centre).
static void BandGainFactor(int i, double g) {
  // Uses the coefficients already in the work area, so ComputeStageValues must have filled row i
  // first. With b1 = 0.5, b0 = 1 and z = 3 the factor is g * 0.5 / 2, a quarter of g.
  FilterWork& w = GetFilterWork();
  const double b1 = w.StageB1[i], b0 = w.StageB0[i], z = w.ZeroSq[i];
  const double centre = std::sqrt(b1 * b1 + (b0 - 1) * (b0 - 1));
  w.StageGainFactor[i] = z > 0 ? g * centre / std::fabs(z - 1) : g * centre;
}

// The prototype of a bandpass or notch design, the passive ladder's values,
// and the lowpass stages kept before the band transformation rewrites them.
int CFilterDesign::PrepareBandStages(int n, double Q, double ripple, double P, double As) {
  FilterWork& w = GetFilterWork();
  const double F0 = w.designFrequency;
  GainScale = 1;
  if (int rc = ComputePrototype(Spec.Response, n, ripple, P, As)) return rc;
  if (!Active) PassiveLadderValues(n, ripple, Spec.SourceLoadResistor, F0, F0 / Q);
  // Band stages 1 and 2 overwrite rows 0 and 1, yet stages 3 and 4 still need prototype row 1,
  // hence the copy. Row n / 2 is included because it holds the real pole of an odd order.
  for (int i = 0; i <= n / 2 && i < kFilterStageSlots; ++i) {
    w.SavedB1[i] = w.StageB1[i];
    w.SavedB0[i] = w.StageB0[i];
    w.SavedZeroSq[i] = w.ZeroSq[i];
    w.SavedPoleRe[i] = w.PoleRe[i];
    w.SavedPoleIm[i] = w.PoleIm[i];
  }
  return 0;
}

int CFilterDesign::WriteBandPassText(int n, double Q, double ripple, double G, double P, double As) {
  if (int rc = PrepareBandStages(n, Q, ripple, P, As)) return rc;
  FilterWork& w = GetFilterWork();
  const int odd = n % 2;
  const bool zeros = HasZeros();
  // A bandpass of order n has n second-order stages, so the share is the n-th root, not the root
  // of n / 2 used for low-pass and high-pass.
  const double g = std::pow(G, 1.0 / n);
  if (SetArrays)
    for (int j = 1; j <= n; ++j) StageGain[j] = g;
  for (int k = 1; k <= n; k += 2) {
    BandPassStage(n, k, Q, (k - 1) / 2, zeros, g);
    // For an edited table the coefficients just computed are replaced by those of the table, and
    // the gain factors must then follow from the new coefficients. The test on k keeps the single
    // stage of an odd order from touching a row past the end.
    if (!SetArrays) {
      ComputeStageValues(kBandPass, n, k);
      BandGainFactor(k - 1, StageGain[k]);
      if (k < n) BandGainFactor(k, StageGain[k + 1]);
    }
  }
  for (int k = 1; k <= n; ++k) {
    const int i = k - 1;
    const double b1 = w.StageB1[i], b0 = w.StageB0[i], z = w.ZeroSq[i];
    const double h = w.StageGainFactor[i];
    const double gk = StageGain[k];
    const bool single = odd && k == n;
    double realised = gk;
    if (Active) {
      int family = StageFamily(k);
      // The real pole's stage has no zero of its own, so in a design with zeros it is built as
      // kMFB whatever family was chosen.
      if (zeros && single) family = kMFB;
      // The limit is a total gain of about 3162, and it counts only together with an order of 30
      // or more.
      if (family == kSallenKey && n >= 30 && G > std::pow(10.0, 3.5)) {
        ReportMessage("AE", 13642);
        return 15055;
      }
      if (int rc = ActiveBandPassValues(k, family, zeros && z > 0, b1, b0, z, h, gk, StageQ[i], &realised))
        return rc;
    }
    w.RealisedGain[i] = realised;
    GainScale *= realised;
    const double Gc = GainScale != 0 ? G / GainScale : G;
    const bool last = k == n;
    // With a zero the constant is worked out again from the realised gain; without one the text
    // keeps the factor for the gain asked for.
    const double hz = z > 0 ? realised * std::sqrt(b1 * b1 + (b0 - 1) * (b0 - 1)) / std::fabs(z - 1) : h;
    if (!zeros) {
      Append(TransformedText, last ? "(%s)*U/(U*U+%s*U+%s)\r\n" : "(%s)*U/(U*U+%s*U+%s)*\r\n", N(h).c_str(),
             N(b1).c_str(), N(b0).c_str());
    } else if (!last) {
      if (z > 0)
        Append(TransformedText, "(%s)*(U*U+%s)/(U*U+%s*U+%s)*\r\n", N(hz).c_str(), N(z).c_str(), N(b1).c_str(),
               N(b0).c_str());
      else
        Append(TransformedText, "(%s)*U/(U*U+%s*U+%s)*\r\n", N(h).c_str(), N(b1).c_str(), N(b0).c_str());
    } else if (!odd) {
      Append(TransformedText, "(%s)*(U*U+%s)/(U*U+%s*U+%s)*(%s)\r\n", N(hz).c_str(), N(z).c_str(), N(b1).c_str(),
             N(b0).c_str(), N(Gc).c_str());
    } else {
      Append(TransformedText, "(%s)*U/(U*U+%s*U+%s)*(%s)\r\n", N(h).c_str(), N(b1).c_str(), N(b0).c_str(),
             N(Gc).c_str());
    }
    StageTexts[i] = "F";
    if (z > 0)
      Append(StageTexts[i], "%d = (%s)*(U*U+%s)/(U*U+%s*U+%s)\r\n", k, N(hz).c_str(), N(z).c_str(), N(b1).c_str(),
             N(b0).c_str());
    else
      Append(StageTexts[i], "%d = (%s)*U/(U*U+%s*U+%s)\r\n", k, N(h).c_str(), N(b1).c_str(), N(b0).c_str());
    double sigma, omega;
    QuadraticPole(1, b1, b0, sigma, omega);
    Append(StageTexts[i], "Poles = %s, %sj \r\n", N(-sigma).c_str(), N(-omega).c_str());
    if (zeros) Append(StageTexts[i], "Zeros = 0.0 , %sj\r\n", N(-std::sqrt(z)).c_str());
  }
  WritePrototypeLowPass(n, zeros);
  // One kDABP stage is enough to have the gain adjustment prepared in slot n + 1, even in a design
  // without zeros.
  bool dabp = false;
  for (int k = 1; k <= n; ++k) dabp = dabp || StageFamily(k) == kDABP;
  return LastStageChecks(n + 1, G, Active && (zeros || dabp));
}

// The prototype's own low-pass text, from the stages saved before the
// bandpass or notch transformation.
void CFilterDesign::WritePrototypeLowPass(int n, bool zeros) {
  // The saved rows are needed here because the band transformation has overwritten the working
  // ones by the time this runs.
  FilterWork& w = GetFilterWork();
  const int r = n / 2;
  for (int i = 1; i <= r; ++i) {
    const double b1 = w.SavedB1[i - 1], b0 = w.SavedB0[i - 1], z = w.SavedZeroSq[i - 1];
    if (zeros && z > 0)
      Append(LowPassText, "%s*(U*U+%s)/(U*U+%s*U+%s)*\r\n", N(StageGain[i] * b0 / z).c_str(), N(z).c_str(),
             N(b1).c_str(), N(b0).c_str());
    else
      Append(LowPassText, "%s/(U*U+%s*U+%s)*\r\n", N(StageGain[i] * b0).c_str(), N(b1).c_str(), N(b0).c_str());
  }
  if (n % 2) {
    const double sigma0 = std::fabs(w.SavedPoleRe[r]);
    Append(LowPassText, "%s/(U+%s)\r\n", N(sigma0).c_str(), N(sigma0).c_str());
  } else {
    LowPassText += "1 \r\n";
  }
}

// ------------------------------------------------------------------- notch

int CFilterDesign::NotchStage(int n, int k, double Q, int p, bool zeros, double) {
  FilterWork& w = GetFilterWork();
  const double F0 = w.designFrequency;
  const bool single = n % 2 && k == n;
  if (single) {
    // The real pole is inverted as well as transformed, so Q is multiplied by sigma0 instead of
    // divided: sigma0 = 0.5 and Q = 10 give a stage Q of 5 and b1 = 0.2. Its zero lies at the
    // centre.
    const double sigma0 = std::fabs(w.SavedPoleRe[p]);
    const int i = k - 1;
    w.StageB0[i] = 1;
    w.StageB1[i] = 1 / (Q * sigma0);
    w.ZeroSq[i] = 1;
    if (SetArrays) {
      StageF0[i] = F0;
      StageQ[i] = Q * sigma0;
      StageFN[i] = F0;
    }
    return 0;
  }
  const double sigma = std::fabs(w.SavedPoleRe[p]), omega = std::fabs(w.SavedPoleIm[p]);
  // a and b are the real and imaginary parts of the inverted prototype pole divided by Q. The
  // lines below solve s + 1 / s = -a + jb without complex arithmetic; a2 and wv are twice the size
  // of the solution's parts. For sigma = omega = 0.7071 and Q = 1, v is 2.015, a2 is 0.955, A is
  // 1.443 and Qs is 1.510.
  const double o = Q * (sigma * sigma + omega * omega);
  const double a = sigma / o, b = omega / o;
  const double t = a * b, u = b * b - a * a + 4;
  const double v = std::sqrt(std::sqrt(t * t + u * u / 4) + u / 2);
  const double wv = b + v;
  const double a2 = a + t / v;
  const double A = std::sqrt(a2 * a2 + wv * wv) / 2;
  const double Qs = A / a2;
  // Without prototype zeros both stages have their zero at the centre, where the notch is.
  double zs[2] = {1, 1};
  if (zeros && w.SavedZeroSq[p] > 0) {
    // The pair comes back as frequencies and is squared because ZeroSq holds squares. With Q = 1
    // and a saved zero term of 4 / 9 the middle argument is 1.5, the pair 0.5 and 2, and the
    // stored values 0.25 and 4.
    NotchZeroPair(1, 1 / (Q * std::sqrt(w.SavedZeroSq[p])), 1, zs[0], zs[1]);
    zs[0] *= zs[0];
    zs[1] *= zs[1];
  }
  const double w0s[2] = {1 / A, A};
  for (int h = 0; h < 2; ++h) {
    const int i = k - 1 + h;
    w.StageB1[i] = w0s[h] / Qs;
    w.StageB0[i] = w0s[h] * w0s[h];
    w.ZeroSq[i] = zs[h];
    if (SetArrays) {
      StageF0[i] = F0 * w0s[h];
      StageQ[i] = Qs;
      StageFN[i] = F0 * std::sqrt(zs[h]);
    }
  }
  return 0;
}

int CFilterDesign::WriteNotchText(int n, double Q, double ripple, double G, double P, double As) {
  if (int rc = PrepareBandStages(n, Q, ripple, P, As)) return rc;
  FilterWork& w = GetFilterWork();
  const int odd = n % 2;
  const bool zeros = HasZeros();
  const double g = std::pow(G, 1.0 / n);
  if (SetArrays)
    for (int j = 1; j <= n; ++j) StageGain[j] = g;
  for (int k = 1; k <= n; k += 2) {
    NotchStage(n, k, Q, (k - 1) / 2, zeros, g);
    // No gain factor has to be recomputed as for the bandpass, since the notch constants are
    // derived from the gains in the loop below.
    if (!SetArrays) ComputeStageValues(kNotch, n, k);
  }
  bool sallenKey = false;
  for (int k = 1; k <= n; ++k) {
    const int i = k - 1;
    const double b1 = w.StageB1[i], b0 = w.StageB0[i], z = w.ZeroSq[i];
    const double gk = StageGain[k];
    const bool single = odd && k == n;
    // The single stage of an odd order keeps its zero at the centre, so it is passed z = 1 and
    // printed with U*U+1.
    const bool ownZero = zeros && !single;
    double realised = gk;
    if (Active) {
      int family = StageFamily(k);
      if (zeros && single) family = kMFB;
      sallenKey = sallenKey || family == kSallenKey;
      if ((family == kTowThomas || family == kKHN || family == kAckerMossberg) && n > 20) {
        ReportMessage("AE", 13640);
        return 15055;
      }
      if (int rc = ActiveNotchValues(k, family, ownZero, single, b1, b0, ownZero ? z : 1, gk, StageQ[i], &realised))
        return rc;
    }
    w.RealisedGain[i] = realised;
    GainScale *= realised;
    const double Gc = GainScale != 0 ? G / GainScale : G;
    const bool last = k == n;
    // This constant makes the stage's gain at DC equal to the realised gain, as z / b0 cancels at
    // U = 0.
    const double hn = z > 0 ? b0 * realised / z : realised;
    if (!zeros) {
      Append(TransformedText, last ? "(%s*U*U+%s)/(U*U+%s*U+%s)\r\n" : "(%s*U*U+%s)/(U*U+%s*U+%s)*\r\n",
             N(gk).c_str(), N(gk).c_str(), N(b1).c_str(), N(b0).c_str());
    } else if (!last) {
      Append(TransformedText, "(%s)*(U*U+%s)/(U*U+%s*U+%s)*\r\n", N(hn).c_str(), N(z).c_str(), N(b1).c_str(),
             N(b0).c_str());
    } else if (!odd) {
      Append(TransformedText, "(%s)*(U*U+%s)/(U*U+%s*U+%s)*(%s)\r\n", N(hn).c_str(), N(z).c_str(), N(b1).c_str(),
             N(b0).c_str(), N(Gc).c_str());
    } else {
      Append(TransformedText, "(%s)*(U*U+1)/(U*U+%s*U+%s)*(%s)\r\n", N(realised).c_str(), N(b1).c_str(),
             N(b0).c_str(), N(Gc).c_str());
    }
    StageTexts[i] = "F";
    if (ownZero)
      Append(StageTexts[i], "%d = (%s)*(U*U+%s)/(U*U+%s*U+%s)\r\n", k, N(hn).c_str(), N(z).c_str(), N(b1).c_str(),
             N(b0).c_str());
    else
      Append(StageTexts[i], "%d = (%s)*(U*U+1)/(U*U+%s*U+%s)\r\n", k, N(gk).c_str(), N(b1).c_str(), N(b0).c_str());
    double sigma, omega;
    QuadraticPole(1, b1, b0, sigma, omega);
    Append(StageTexts[i], "Poles = %s, %sj\r\n", N(-sigma).c_str(), N(-omega).c_str());
    Append(StageTexts[i], "Zeros = 0.0 , %sj\r\n", N(-std::sqrt(zeros ? z : 0.0)).c_str());
  }
  WritePrototypeLowPass(n, zeros);
  // The gain adjustment is prepared for designs with zeros and also as soon as one stage is a
  // kSallenKey.
  return LastStageChecks(n + 1, G, Active && (zeros || sallenKey));
}

// ------------------------------------------------------------------- delay

int CFilterDesign::WriteDelayText(int n, double delay, double ripple, double G, double P, double As) {
  FilterWork& w = GetFilterWork();
  GainScale = 1;
  if (int rc = ComputePrototype(Spec.Response, n, ripple, P, As)) return rc;
  const int r = n / 2;
  const double g = std::pow(G, 1.0 / r);
  if (SetArrays)
    for (int j = 1; j <= r; ++j) StageGain[j] = g;
  // One frequency scale for all stages, so that the cascade's group delay
  // at DC is the delay asked for (each all-pass stage delays twice as long
  // as its poles would as a low-pass) and the prototype's shape is kept.
  double sum = 0;
  // b1 / b0 is the DC group delay of a normalised low-pass stage; a stage with b0 = 0 is left out
  // to avoid the division.
  for (int i = 0; i < r; ++i)
    if (w.StageB0[i] != 0) sum += w.StageB1[i] / w.StageB0[i];
  // A delay of zero or less is replaced by one millisecond. A single stage with b1 = b0 = 3 then
  // gives sum = 1 and L = 2000, and its all-pass delay 2 * b1 / (b0 * L) is again 0.001 s.
  const double tau = delay > 0 ? delay : 1e-3;
  const double L = 2 * sum / tau;
  for (int j = 1; j <= r; ++j) {
    const int i = j - 1;
    const double b1 = w.StageB1[i], b0 = w.StageB0[i];
    const double sigma = std::fabs(w.PoleRe[i]), omega = std::fabs(w.PoleIm[i]);
    // L scales the pole to radians per second, so w0 is no longer normalised. Q is a ratio and
    // does not depend on L; a pole with no real part falls back to 0.5.
    const double w0 = L * std::sqrt(sigma * sigma + omega * omega);
    const double Qs = sigma != 0 ? w0 / (2 * L * sigma) : 0.5;
    const double gj = StageGain[j];
    if (SetArrays) {
      // The table holds hertz, unlike w0, which the part values and the texts in S use directly.
      StageF0[i] = w0 / kTwoPi;
      StageQ[i] = Qs;
      StageFN[i] = 0;
    }
    if (Active) ActiveDelayValues(j, StageFamily(j), w0, Qs, gj);
    const bool last = j == r;
    Append(LowPassText, last ? "(%s)/(U*U+%s*U+%s)\r\n" : "(%s)/(U*U+%s*U+%s)*\r\n", N(b0 * gj).c_str(),
           N(b1).c_str(), N(b0).c_str());
    // The numerator mirrors the denominator with the sign of its middle term reversed, so the
    // magnitude is gj at every frequency and only the phase changes. The low-pass text above stays
    // in the normalised U.
    Append(TransformedText, last ? "%s*(S*S+%s*S+%s)/(S*S+%s*S+%s)\r\n" : "%s*(S*S+%s*S+%s)/(S*S+%s*S+%s)*\r\n",
           N(gj).c_str(), N(-w0 / Qs).c_str(), N(w0 * w0).c_str(), N(w0 / Qs).c_str(), N(w0 * w0).c_str());
    StageTexts[i] = "F";
    Append(StageTexts[i], "%d = %s*(S*S+%s*S+%s)/(S*S+%s*S+%s)\r\n", j, N(gj).c_str(), N(-w0 / Qs).c_str(),
           N(w0 * w0).c_str(), N(w0 / Qs).c_str(), N(w0 * w0).c_str());
    double ps, po;
    QuadraticPole(1, w0 / Qs, w0 * w0, ps, po);
    Append(StageTexts[i], "Poles = %s, %sj\r\n", N(-ps).c_str(), N(-po).c_str());
  }
  return 0;
}

}  // namespace kv
