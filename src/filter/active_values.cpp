// Part values of the active stages, normalised (1 rad/s at the design
// frequency, unit impedance): the resistors R1-R12 and capacitors C1-C5 of
// each stage's circuit family, as its stage template names them.
#include <cmath>

#include "core/messages.h"
#include "filter/filter_design.h"
#include "filter/prototypes.h"

namespace kv {

// Turns one second-order stage, with denominator s^2 + b1 s + b0 and in some cases a zero term z,
// into resistor and capacitor values for the chosen circuit family. Each response has its own
// routine, which writes through references into slot st; a part it leaves alone keeps what the
// slot held, so unit capacitors and open resistors must be in place beforehand. The int routines
// return 0, or 15055 once a message is out, and give the stage's resulting gain through
// `realised`. Design scales the normalised values afterwards, while delay values are computed at
// their final frequency.
double BandpassZeroStageResponseAt(double f, double R1, double R3, double R4, double C1, double C3, double GG);
double StageResponseAt(double f, double z, double b1, double b0);

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Zero stays zero when the capacitors are later divided by the scale factors, so it needs no
// special handling there.
constexpr double kOpenCapacitor = 0;  // a capacitor left out of the circuit

// Returns the failure code itself, so a caller can report and leave in one statement.
int ReportTooSmall(double c) {
  ReportMessage("AE", 13648, c);
  return 15055;
}
int ReportIllegalQ(double q) {
  ReportMessage("AE", 13643, q);
  return 15055;
}
int ReportNegativeResistance() {
  ReportMessage("AE", 13646);
  return 15055;
}

// The Sallen-Key stage with a zero: a twin-T (R1, R2 = 2 R1 and C3, C4 =
// C3/2 arms, R3 and C2 shunts) with a bootstrap capacitor C1 to the output,
// loaded by R4 and amplified by k. f0 and fz are the pole and zero
// frequencies (Hz, normalised), Q the pole Q.
struct SallenKeyZero {
  double R1, R2, R3, R4, C1, C2, C3, C4, k;
};
// Gives the load R4 = 1 + (fz/f0)^2. For f0 = fz and Q = 1 it yields R1 = 2/3, R3 = 0.444, R4 = 2
// and k = 1.5 * 2 * 2/3 = 2. The sign of k depends on Q alone: a positive Q below 0.4 makes it
// negative, which callers must reject before using the parts.
SallenKeyZero SallenKeyZeroValues(double f0, double fz, double Q) {
  SallenKeyZero v;
  v.R1 = (f0 * f0 + fz * fz) / (3 * fz * fz);
  v.R2 = 2 * v.R1;
  v.R3 = (f0 * f0 + fz * fz) / (4.5 * f0 * f0);
  v.R4 = 4.5 * v.R3;
  v.C1 = 1.5 / (kTwoPi * f0 * v.R1);
  v.C2 = 2 * v.C1 / 9;
  v.C3 = f0 / (kTwoPi * fz * fz * v.R1);
  v.C4 = v.C3 / 2;
  v.k = (2.5 - 1 / Q) * (f0 * f0 / (fz * fz) + 1) * (2.0 / 3.0);
  return v;
}

}  // namespace

// ---------------------------------------------------------------- low-pass

int CFilterDesign::ActiveLowPassValues(int st, int family, bool zero, double b1, double b0, double z, double g,
                                       double sigma, double omega, double* realised) {
  *realised = g;
  const double T = NormalResistance;
  // The part number is 1-based, as on the schematic, and the result is a reference: assigning to
  // R(n) or C(n) changes the stored element directly.
  auto R = [&](int n) -> double& { return E(kR1 + n - 1, st); };
  auto C = [&](int n) -> double& { return E(kC1 + n - 1, st); };
  switch (family) {
    case kSallenKey:
      if (!zero) {
        double& c1 = C(1);
        // A real R1 needs a positive discriminant, so C1 shrinks by tens until there is one. With
        // b1 = 1.414, b0 = 1 and g = 1, C1 = 1 gives -2 and C1 = 0.1 gives 1.6, hence R1 = 0.747
        // and R2 = 13.4. The negated test also keeps looping on NaN, and the 1e-12 floor ends
        // that.
        while (!(b1 * b1 - 4 * b0 * (c1 + 1 - g) > 0)) {
          c1 /= 10;
          if (c1 < 1e-12) return ReportTooSmall(c1);
        }
        R(1) = 2 / (b1 + std::sqrt(b1 * b1 - 4 * b0 * (c1 + 1 - g)));
        R(2) = 1 / (R(1) * c1 * b0);
        if (g == 1) {
          R(3) = kOpenValue;
          R(4) = kShortValue;
        } else {
          // R4/R3 = g - 1 sets the amplifier gain, and R3 in parallel with R4 equals R1 + R2. For
          // g = 2 both are 2 (R1 + R2).
          R(3) = (R(1) + R(2)) * g / (g - 1);
          R(4) = (R(1) + R(2)) * g;
        }
      } else {
        const double m = sigma * sigma + omega * omega, w = std::sqrt(m);
        const double zr = z / m, y = zr + 1, x = 1.5 * zr;
        // The same network as SallenKeyZeroValues, written with zr = (fz/f0)^2 and 2 sigma/w =
        // 1/Q. The factor y/x cancels in the gain handed back, which becomes (2.5 - 1/Q)/1.5, or 1
        // for Q = 1.
        const double k = (2.5 - 2 * sigma / w) * y / x;
        if (k < 0) return ReportIllegalQ(std::sqrt(b0) / b1);
        R(1) = y / (3 * zr);
        R(2) = 2 * R(1);
        R(3) = 2 * y / 9;
        C(1) = 4.5 * zr / (y * w);
        C(2) = 2 * C(1) / 9;
        C(3) = C(1) / x;
        C(4) = C(3) / 2;
        *realised = k * zr / y;
        // A k of 1 or more comes from the amplifier, 1 + R7/R6. A smaller k comes from a follower
        // and a split load: with k = 0.4 and y = 2, R4 = 0.8 and R8 = 1.2, still 2 in total, so
        // the twin-T sees the same load.
        if (k >= 1) {
          R(4) = y;
          R(8) = kShortValue;
          R(6) = T;
          R(7) = (k - 1) * T;
        } else {
          R(4) = k * y;
          R(8) = (1 - k) * y;
          R(6) = kOpenValue;
          R(7) = kShortValue;
        }
      }
      break;
    case kMFB: {
      double& c1 = C(1);
      // The same search for a real root as in the Sallen-Key case, but the gain now tightens it.
      // With b1 = 1.414, b0 = 1 and g = 1, C1 ends at 0.1, giving R1 = R2 = 1.59 and R3 = 6.27.
      while (!(b1 * b1 - 4 * b0 * c1 * (g + 1) > 0)) {
        c1 /= 10;
        if (c1 < 1e-12) return ReportTooSmall(c1);
      }
      R(2) = 2 * (g + 1) / (b1 + std::sqrt(b1 * b1 - 4 * b0 * c1 * (g + 1)));
      R(1) = R(2) / g;
      R(3) = 1 / (R(2) * c1 * b0);
      R(4) = kOpenValue;
      break;
    }
    case kTowThomas:
    case kAckerMossberg:
      R(1) = 1 / b1;
      R(2) = R(3) = 1 / std::sqrt(b0);
      R(5) = R(6) = 1 / b1;
      R(4) = 1 / (g * std::sqrt(b0));
      break;
    case kFleischerTow:
      if (!zero) {
        R(1) = 1 / b1;
        R(2) = R(3) = 1 / std::sqrt(b0);
        R(4) = R(5) = kOpenValue;
        R(6) = R(2) / g;
        R(7) = R(8) = 1e6;
      } else {
        R(1) = R(4) = 1 / b1;
        R(2) = R(3) = R(5) = R(7) = R(8) = 1 / std::sqrt(b0);
        R(6) = std::sqrt(b0) / z;
        *realised = z / b0;
      }
      break;
    case kKHN: {
      R(1) = R(2) = 1;
      const double t = 1 / R(2) + 1;
      // With R1 = R2 = 1, t is 2, and R3 in parallel with R6 stays at 1/2, matching R1 in parallel
      // with R2. For g = 1: v = 2, w = 1, R3 = R6 = 1, R5 = b1/b0 and R4 = 1/b1.
      const double v = t * g / (t * g - 1), w = v - 1;
      R(3) = (R(2) / (R(2) + 1)) * v / w;
      R(6) = R(3) * w;
      R(5) = w * t * b1 / ((t - 1) * C(2) * v * b0);
      R(4) = w / (R(5) * C(1) * C(1) * b0);
      break;
    }
    case kTowThomas2:
      if (!zero) {
        R(1) = R(3) = kOpenValue;
        R(2) = 1 / (g * std::sqrt(b0));
        R(4) = 1 / b1;
        R(5) = R(8) = 1 / std::sqrt(b0);
        // T is 10000 divided by the resistor scale, so this pair comes out as 10 kilohms times the
        // impedance factor at any design frequency.
        R(6) = R(7) = T;
        C(1) = kOpenCapacitor;
        C(2) = C(3) = 1;
      } else {
        R(1) = R(3) = kOpenValue;
        R(2) = 1 / z;
        R(4) = 1 / b1;
        R(5) = 1 / b0;
        R(6) = R(7) = R(8) = 1;
        C(1) = C(2) = C(3) = 1;
        *realised = z / b0;
      }
      break;
    default: break;
  }
  return 0;
}

// First-order section for the real pole of an odd order: R1 C1 = 1/sigma0. A zero sigma0 falls
// back to C1 = 1 instead of dividing by it, and a slot past the last one is left unwritten.
void CFilterDesign::OddLowPassValues(int slot, double sigma0) {
  if (slot >= kFilterStageSlots) return;
  E(kR1, slot) = 1;
  E(kC1, slot) = sigma0 != 0 ? 1 / sigma0 : 1;
  if (Spec.OddLowPassStage == 1) {
    E(kR1 + 1, slot) = kOpenValue;
    E(kR1 + 2, slot) = kShortValue;
  } else {
    E(kR1 + 1, slot) = 1;
  }
}

// --------------------------------------------------------------- high-pass

int CFilterDesign::ActiveHighPassValues(int st, int family, bool zero, double b1, double b0, double z, double g,
                                        double sigma, double omega, double* realised) {
  *realised = zero ? 1.0 : g;
  const double T = NormalResistance;
  // The capacitor that denormalises to NormalCapacitance, before the impedance factor. It equals 1
  // at a 1000 Hz design frequency, since the two scales multiply to 100 F0^2.
  const double Cn = AngularFrequency * ResistorScale * NormalCapacitance;
  // Replacing s by 1/s turns s^2 + b1 s + b0 into s^2 + (b1/b0) s + 1/b0 after dividing by b0. The
  // zero term inverts in the same way.
  const double bh1 = b1 / b0, bh0 = 1 / b0;
  const double zh = z != 0 ? 1 / z : 1;
  auto R = [&](int n) -> double& { return E(kR1 + n - 1, st); };
  auto C = [&](int n) -> double& { return E(kC1 + n - 1, st); };
  switch (family) {
    case kSallenKey:
      if (!zero) {
        // Assumes C1 = C2 = 1. For g = 1 the root reduces to R2 = 2/bh1, so bh1 = 1.414 and bh0 =
        // 1 give R2 = 1.414 and R1 = 0.707.
        R(2) = 4 / (bh1 + std::sqrt(bh1 * bh1 + 8 * (g - 1) * bh0));
        R(1) = 1 / (R(2) * bh0);
        if (g != 1) {
          R(3) = (R(1) * R(2) / (R(1) + R(2))) * (g - 1);
          R(4) = R(3) * (g - 1);
        } else {
          R(3) = kOpenValue;
          R(4) = kShortValue;
        }
      } else {
        // The RC-CR dual of the low-pass stage of the same prototype stage.
        const double m = sigma * sigma + omega * omega, w = std::sqrt(m);
        // Uses the low-pass z, not zh: the low-pass parts are worked out first and the inversion
        // happens part by part below.
        const double zr = z / m, y = zr + 1, x = 1.5 * zr;
        const double k = (2.5 - 2 * sigma / w) * y / x;
        if (k < 0) return ReportIllegalQ(std::sqrt(b0) / b1);
        const double R1lp = y / (3 * zr), R2lp = 2 * R1lp, R3lp = 2 * y / 9;
        const double C1lp = 4.5 * zr / (y * w), C2lp = 2 * C1lp / 9, C3lp = C1lp / x, C4lp = C3lp / 2;
        C(1) = 1 / R1lp;
        C(2) = 1 / R2lp;
        C(3) = 1 / R3lp;
        R(1) = 1 / C1lp;
        R(3) = 1 / C3lp;
        R(4) = 1 / C4lp;
        *realised = k * zr / y;
        if (k >= 1) {
          R(2) = 1 / C2lp;
          C(4) = 1 / y;
          R(8) = kShortValue;
          R(6) = T;
          R(7) = (k - 1) * T;
          C(5) = kOpenCapacitor;
          R(9) = kOpenValue;
        } else {
          // In the dual, the gain divider moves from the load to the shunt resistor. R9 and R8 add
          // up to 1/C2lp and replace R2, so k = 0.4 taps them at 40 and 60 percent; that is why R2
          // is opened here.
          C(5) = 1 / y;
          R(9) = k / C2lp;
          R(8) = (1 - k) / C2lp;
          R(2) = kOpenValue;
          R(6) = kOpenValue;
          R(7) = kShortValue;
          C(4) = kOpenCapacitor;
        }
      }
      break;
    case kMFB:
      // Takes C1 = C2 = 1, so C3 = 1/g sets the gain. For g = 1, bh1 = 1.414 and bh0 = 1: R2 =
      // 2.12 and R1 = 0.471.
      R(2) = (2 * g + 1) / bh1;
      R(1) = bh1 * g / ((2 * g + 1) * bh0);
      C(3) = 1 / g;
      break;
    case kFleischerTow:
      if (!zero) {
        R(1) = 1 / bh1;
        R(2) = R(3) = 1 / std::sqrt(bh0);
        R(4) = R(1) / g;
        R(5) = R(2) / g;
        R(6) = kOpenValue;
        // The summer's resistors set the direct path's gain R8/R5 = g.
        R(7) = R(8) = 1 / std::sqrt(bh0);
      } else {
        R(1) = R(4) = 1 / bh1;
        R(2) = R(3) = R(5) = R(7) = R(8) = 1 / std::sqrt(bh0);
        R(6) = std::sqrt(bh0) / zh;
      }
      break;
    case kKHN: {
      R(1) = R(2) = 1;
      const double t = 1 / R(2) + 1;
      R(3) = (R(2) / (R(2) + 1)) * t * g / (t * g - 1);
      R(6) = (t * g - 1) * R(3);
      R(5) = bh1 * (t * g - 1) * t / ((t - 1) * C(2) * t * g * bh0);
      R(4) = (t * g - 1) / (R(5) * C(1) * C(1) * bh0);
      break;
    }
    case kTowThomas2:
      if (!zero) {
        R(1) = R(2) = R(3) = kOpenValue;
        // The capacitor ratio C1/C2 carries the gain g. The resistors below are divided by Cn so
        // that their RC products stay at the normalised values.
        C(1) = Cn * g;
        C(2) = C(3) = Cn;
        R(4) = 1 / (bh1 * Cn);
        R(5) = R(8) = 1 / (std::sqrt(bh0) * Cn);
        R(6) = R(7) = T;
      } else {
        R(1) = R(3) = kOpenValue;
        R(2) = 1 / zh;
        R(4) = 1 / bh1;
        R(5) = 1 / bh0;
        R(6) = R(7) = R(8) = 1;
        C(1) = C(2) = C(3) = 1;
      }
      break;
    default: break;
  }
  return 0;
}

// The pole sigma0 moves to 1/sigma0 under s to 1/s, so the RC product is sigma0 here, where the
// low-pass has 1/sigma0. Case 2 puts it into the resistor because its two capacitors must be
// equal.
void CFilterDesign::OddHighPassValues(int slot, double sigma0) {
  if (slot >= kFilterStageSlots) return;
  switch (Spec.OddHighPassStage) {
    case 1:
      E(kR1, slot) = 1;
      E(kR1 + 1, slot) = kOpenValue;
      E(kR1 + 2, slot) = kShortValue;
      E(kC1, slot) = sigma0;
      break;
    case 2:
      E(kR1, slot) = sigma0;
      E(kC1, slot) = E(kC1 + 1, slot) = 1;
      break;
    default:
      E(kR1, slot) = 1;
      E(kC1, slot) = sigma0;
      break;
  }
}

// ---------------------------------------------------------------- bandpass

int CFilterDesign::ActiveBandPassValues(int st, int family, bool zero, double b1, double b0, double z, double h,
                                        double g, double Q, double* realised) {
  *realised = g;
  const double T = NormalResistance;
  const double f0 = std::sqrt(b0) / kTwoPi, fz = std::sqrt(z) / kTwoPi, fc = 1 / kTwoPi;
  auto R = [&](int n) -> double& { return E(kR1 + n - 1, st); };
  auto C = [&](int n) -> double& { return E(kC1 + n - 1, st); };
  switch (family) {
    case kSallenKey:
      if (!zero) {
        const double r = std::sqrt(2 / b0);
        R(1) = R(2) = R(3) = r;
        // Equal resistors leave the amplifier gain K to set the damping. With b0 = 1 and b1 = 0.1:
        // r = 1.414, K = 3.859, R5 = 5.46 and R4 = 1.91, and R4 in parallel with R5 is r again.
        const double K = 4 - r * b1;
        R(5) = r * K;
        R(4) = R(5) / (K - 1);
        const double a = (4 - K) / r, c = 2 / (r * r) - 1, d = K / r;
        // q is the wanted gain over the stage's own gain at 1 rad/s. The input resistor is split
        // into R1 and R8, whose parallel value stays r, so the poles do not move. For the stage
        // above and g = 1, q = 0.0367, R1 = 38.6 and R8 = 1.47; outside 0 to 1 one of them would
        // be negative or infinite.
        const double q = g * std::sqrt(a * a + c * c) / d;
        if (!(q > 0 && q < 1)) return ReportNegativeResistance();
        R(1) = r / q;
        R(8) = r / (1 - q);
        if (!(R(8) > 0)) {
          ReportMessage("AE", 13638);
          return 15055;
        }
      } else {
        const SallenKeyZero v = SallenKeyZeroValues(f0, fz, Q);
        if (v.k < 0) return ReportIllegalQ(Q);
        R(1) = v.R1, R(2) = v.R2, R(3) = v.R3, R(4) = v.R4;
        C(1) = v.C1, C(2) = v.C2, C(3) = v.C3, C(4) = v.C4;
        if (v.k >= 1) {
          R(6) = 1;
          R(7) = v.k - 1;
          R(8) = kShortValue;
        } else {
          R(6) = kOpenValue;
          R(7) = kShortValue;
          // R4 is overwritten with its tapped share, so the gain is computed from the untouched v,
          // where R4 is still the whole load and k is passed separately.
          R(8) = (1 - v.k) * v.R4;
          R(4) = v.k * v.R4;
        }
        *realised = BandpassZeroStageResponseAt(fc, v.R1, v.R3, v.R4, v.C1, v.C3, v.k);
      }
      break;
    case kMFB: {
      R(1) = b1 / (2 * b0);
      R(2) = 2 / b1;
      // h is the numerator coefficient of s. The split keeps R1 in parallel with R3 at b1/(2 b0):
      // b1 = h = 0.1 and b0 = 1 give q = 0.005, R1 = 1/h = 10 and R3 = 0.0503.
      const double q = h * R(1);
      if (!(q > 0 && q < 1)) return ReportNegativeResistance();
      const double r1 = R(1);
      R(1) = r1 / q;
      R(3) = r1 / (1 - q);
      break;
    }
    case kTowThomas:
    case kAckerMossberg:
      R(1) = 1 / b1;
      R(2) = R(3) = 1 / std::sqrt(b0);
      R(5) = R(6) = 1 / b1;
      R(4) = 1 / h;
      break;
    case kFleischerTow:
      R(1) = 1 / b1;
      R(2) = R(3) = R(7) = R(8) = 1 / std::sqrt(b0);
      if (!zero) {
        R(5) = R(6) = kOpenValue;
        R(4) = 1 / h;
      } else {
        R(5) = 1 / std::sqrt(b0);
        R(6) = 1 / (z * R(3));
        R(4) = R(1);
        *realised = StageResponseAt(fc, z, b1, b0);
      }
      break;
    case kKHN: {
      R(1) = 1;
      R(2) = h / b1;
      const double q = 2 / (b1 + h);
      if (!(q > 0)) return ReportNegativeResistance();
      R(4) = q;
      R(5) = 1 / (q * b0);
      R(3) = R(6) = 2 * R(1) * R(2) / (R(1) + R(2));
      break;
    }
    case kDABP: {
      const double c1 = C(1);
      R(2) = R(3) = 1 / (std::sqrt(b0) * c1);
      R(4) = R(5) = T;
      // Gain at resonance, which this circuit can bring up to 2. Below that, R1 and R8 divide the
      // input while their parallel value stays 1/(b1 C1). From 2 on R8 is open and the shortfall
      // goes into `realised`: u = 4 returns g/2.
      const double u = h / b1;
      if (u < 2) {
        R(1) = 2 / (u * b1 * c1);
        R(8) = 2 / ((2 - u) * b1 * c1);
      } else {
        R(1) = 1 / (b1 * c1);
        R(8) = kOpenValue;
        *realised = 2 * g / u;
      }
      break;
    }
    case kTowThomas2:
      if (!zero) {
        R(1) = 1 / h;
        R(2) = R(3) = kOpenValue;
        C(1) = kOpenCapacitor;
        C(2) = C(3) = 1;
        R(4) = 1 / b1;
        R(5) = R(8) = 1 / std::sqrt(b0);
        R(6) = R(7) = T;
      } else {
        R(1) = R(3) = kOpenValue;
        R(2) = 1 / z;
        R(4) = 1 / b1;
        R(5) = 1 / b0;
        R(6) = R(7) = R(8) = 1;
        C(1) = C(2) = C(3) = 1;
        *realised = StageResponseAt(fc, z, b1, b0);
      }
      break;
    default: break;
  }
  return 0;
}

// ------------------------------------------------------------------- notch

int CFilterDesign::ActiveNotchValues(int st, int family, bool zero, bool single, double b1, double b0, double z,
                                     double g, double Q, double* realised) {
  *realised = g;
  const double T = NormalResistance;
  const double f0 = std::sqrt(b0) / kTwoPi, fc = 1 / kTwoPi;
  const double fz = zero ? std::sqrt(z) / kTwoPi : fc;
  auto R = [&](int n) -> double& { return E(kR1 + n - 1, st); };
  auto C = [&](int n) -> double& { return E(kC1 + n - 1, st); };
  switch (family) {
    case kSallenKey: {
      const SallenKeyZero v = SallenKeyZeroValues(f0, fz, Q);
      if (v.k < 0) return ReportIllegalQ(Q);
      R(1) = v.R1, R(2) = v.R2, R(3) = v.R3, R(4) = v.R4;
      C(1) = v.C1, C(2) = v.C2, C(3) = v.C3, C(4) = v.C4;
      if (v.k >= 1) {
        R(6) = 1;
        R(7) = v.k - 1;
        R(8) = kShortValue;
      } else {
        R(6) = kOpenValue;
        R(7) = kShortValue;
        R(8) = (1 - v.k) * v.R4;
        R(4) = v.k * v.R4;
      }
      *realised = zero ? BandpassZeroStageResponseAt(0, v.R1, v.R3, v.R4, v.C1, v.C3, v.k)
                       : v.k * fc * fc / (f0 * f0 + fc * fc);
      break;
    }
    case kMFB:
      // A bandpass of centre gain -1 summed with the input (R5 the summer's
      // feedback): g (s^2 + 1) / (s^2 + s/Q + 1).
      R(1) = Q;
      // R1 in parallel with R3 is 1/(2Q), so its product with R2 is 1 and the centre sits at 1
      // rad/s. Q = 5 gives R2 = 10 and R3 = 0.102.
      R(2) = 2 * Q;
      R(3) = Q / (2 * Q * Q - 1);
      R(4) = R(6) = 1 / g;
      R(5) = 1;
      break;
    case kTowThomas:
    case kAckerMossberg:
    case kKHN: {
      const double c1 = C(1);
      const double r = Q / (kTwoPi * f0 * c1);
      R(1) = R(4) = R(7) = R(8) = R(9) = R(10) = r;
      R(2) = R(3) = r / Q;
      // R5 supplies the offset between pole and notch frequency. Where they coincide the formula
      // would divide by zero, and no offset is needed.
      if (single || f0 == fc)
        R(5) = kOpenValue;
      else
        R(5) = R(1) * f0 * f0 / (Q * std::fabs(f0 * f0 - fc * fc));
      // s is |f0^2 - fc^2| / f0^2, so s + 1 below fc and 1 - s above it are both (fc/f0)^2. For f0
      // = 0.8 fc, s = 0.5625 and the divisor is 1.5625. R11 and R12 then choose the side on which
      // the offset is fed in.
      const double s = R(5) < kOpenValue ? R(1) * R(3) / (R(4) * R(5)) : 0;
      if (f0 < fc) {
        R(6) = R(1) * g / (s + 1);
        R(11) = kShortValue;
        R(12) = kOpenValue;
      } else {
        R(6) = R(1) * g / (1 - s);
        R(11) = kOpenValue;
        R(12) = kShortValue;
      }
      break;
    }
    case kFleischerTow:
      R(1) = 1 / b1;
      R(2) = R(3) = R(7) = R(8) = 1 / std::sqrt(b0);
      if (zero) {
        R(6) = 1 / (z * R(3));
        // Unit direct and bandpass paths make the numerator s^2 + z.
        R(5) = R(3);
        R(4) = R(1);
        *realised = StageResponseAt(0, z, b1, b0);
      } else {
        R(6) = std::sqrt(b0) / g;
        R(5) = R(3) / g;
        R(4) = R(1) / g;
      }
      break;
    case kTowThomas2:
      if (zero) {
        R(1) = R(3) = kOpenValue;
        R(2) = 1 / z;
        R(4) = 1 / b1;
        R(5) = 1 / b0;
        R(6) = R(7) = R(8) = 1;
        C(1) = C(2) = C(3) = 1;
        *realised = StageResponseAt(0, z, b1, b0);
      } else {
        R(1) = R(3) = kOpenValue;
        R(2) = std::sqrt(b0) / g;
        C(1) = g;
        C(2) = C(3) = 1;
        R(4) = 1 / b1;
        R(5) = R(8) = 1 / std::sqrt(b0);
        R(6) = R(7) = T;
      }
      break;
    default: break;
  }
  return 0;
}

// ------------------------------------------------------------------- delay

void CFilterDesign::ActiveDelayValues(int st, int family, double w0, double Qs, double g) {
  // These are ohms, with w0 in rad/s and c in farads: for a delay, Design applies the impedance
  // factor but not the frequency scales.
  const double TK = 10000;
  const double c = NormalCapacitance;
  auto R = [&](int n) -> double& { return E(kR1 + n - 1, st); };
  auto C = [&](int n) -> double& { return E(kC1 + n - 1, st); };
  C(1) = C(2) = c;
  switch (family) {
    case kMFB:
      R(6) = TK * g;
      R(4) = TK;
      R(2) = 2 * Qs / (w0 * c);
      // Both branches present the same input resistance, R2/(4 Qs^2), as R1 alone or as R1 in
      // parallel with R3. With Qs = 1, R3 = R1; with Qs = 0.5, R3 is open, R1 = R2 and R5 = TK/4.
      if (Qs > std::sqrt(2.0) / 2 - 1e-14 && Qs <= 20) {
        R(1) = R(2) / 2;
        R(3) = R(1) / (2 * Qs * Qs - 1);
        R(5) = TK / 2;
      } else {
        R(1) = R(2) / (4 * Qs * Qs);
        R(3) = kOpenValue;
        R(5) = TK * Qs * Qs;
      }
      break;
    case kTowThomas:
    case kAckerMossberg:
      R(1) = R(4) = Qs / (c * w0);
      R(2) = R(3) = R(1) / Qs;
      R(5) = R(7) = R(8) = TK;
      // Half the other summing resistors, so the bandpass signal counts twice, as an all-pass made
      // from 1 - 2 * bandpass needs.
      R(6) = TK / 2;
      R(9) = TK * g;
      break;
    case kFleischerTow:
      R(1) = Qs / (c * w0);
      R(2) = R(3) = 1 / (w0 * c);
      R(4) = R(1) / (2 * g);
      R(5) = TK / g;
      R(6) = R(2) / g;
      R(7) = R(8) = TK;
      break;
    case kDABP:
      R(1) = Qs / (c * w0);
      R(2) = R(3) = R(1) / Qs;
      R(4) = R(5) = R(6) = R(8) = TK;
      // The output difference amplifier: g (input - bandpass).
      R(7) = R(9) = TK * g;
      break;
    case kTowThomas2:
      // Scaled to the same capacitance as the other delay stages.
      R(1) = kOpenValue;
      R(2) = 1 / (g * w0 * c);
      R(3) = Qs * TK / g;
      C(1) = g * c;
      C(2) = C(3) = c;
      R(4) = Qs / (w0 * c);
      R(5) = R(8) = 1 / (w0 * c);
      R(6) = R(7) = TK;
      break;
    default: break;
  }
}

}  // namespace kv
