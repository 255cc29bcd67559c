// The noise of a BSIM3 channel by NOIMOD: thermal noise from the
// small-signal conductances (1, 3) or from the inversion charge (2, 4), and
// flicker noise from KF and AF (1, 4) or the unified number-mobility
// fluctuation model with NOIA, NOIB, NOIC (2, 3).
#include <algorithm>
#include <cmath>

#include "devices/bsim3.h"
#include "engine/model_record.h"

namespace kv {

namespace {

namespace P = BSIM3NModel;

constexpr double kCharge = kElectronCharge;
constexpr double kBoltzmannOverQ = 8.62e-5;  // as the flicker model writes it
// Lower bound for logarithm arguments and for the drain current under a power; log(1e-38) is about
// -87.5, so results stay finite.
constexpr double kFloor = 1e-38;

// The strong-inversion flicker density of the unified model.
double StrongInversionNoise(const Bsim3Record& m, double vds, double f, double T) {
  const double* v = m.model->values.data();
  const Bsim3SizeParams& b = *m.size;
  const Bsim3LoadValues& l = m.b3;
  const double cox = v[Bsim3Cox], ef = v[P::EF], em = v[P::EM];
  const double cd = std::fabs(m.cd);
  double delClm = 0.0;
  // With EM at zero or below, delClm stays 0 and the second term of the returned sum drops out.
  if (em > 0.0) {
    const double esat = 2.0 * b.vsattemp / l.ueff;
    delClm = b.litl * std::log(std::max(((vds - l.vdseff) / b.litl + em) / esat, kFloor));
  }
  const double fef = std::pow(f, ef);
  const double t1 = kCharge * kCharge * kBoltzmannOverQ * cd * T * l.ueff;
  const double t2 = 1e8 * fef * l.abulk * cox * b.leff * b.leff;
  const double n0 = cox * l.vgsteff / kCharge;
  // Carrier density lowered by the drain voltage; at vdseff = 0 it equals n0, so t3, t4 and t5 all
  // vanish.
  const double nl = cox * l.vgsteff * (1.0 - l.abulkOverVgst2Vtm * l.vdseff) / kCharge;
  const double noia = v[P::NOIA], noib = v[P::NOIB], noic = v[P::NOIC];
  // The 2e14 on both sides keeps the ratio finite when the densities fall to zero.
  const double t3 = noia * std::log(std::max((n0 + 2e14) / (nl + 2e14), kFloor));
  const double t4 = noib * (n0 - nl);
  const double t5 = noic * 0.5 * (n0 * n0 - nl * nl);
  const double t6 = kBoltzmannOverQ * T * cd * cd;
  const double t7 = 1e8 * fef * b.leff * b.leff * b.weff;
  const double t8 = noia + noib * nl + noic * nl * nl;
  const double t9 = (nl + 2e14) * (nl + 2e14);
  return t1 / t2 * (t3 + t4 + t5) + t6 / t7 * delClm * t8 / t9;
}

}  // namespace

// NOIMOD picks the thermal and flicker formulas independently; a value outside 1 to 4 leaves both
// results as Bsim3Noise initializes them. The frequency must be above zero, since its power EF
// stands in the denominators.
Bsim3Noise Bsim3NoiseDensities(const Bsim3Record& m, double f, double T) {
  const double* v = m.model->values.data();
  const Bsim3SizeParams& b = *m.size;
  const Bsim3LoadValues& l = m.b3;
  const int noiMod = int(v[P::NOIMOD]);
  Bsim3Noise n;
  const double fourKT = 4.0 * kBoltzmann * T;
  if (noiMod == 1 || noiMod == 3) {
    n.channelThermal = fourKT * (2.0 / 3.0) * std::fabs(m.gm + m.gds + m.gmbs);
  } else if (noiMod == 2 || noiMod == 4) {
    const double uq = std::fabs(l.ueff) * std::fabs(m.last.qinv);
    // For large uq the quotient approaches 1 / rds, so the series resistance bounds the noise;
    // with rds = 0 it is uq / leff².
    n.channelThermal = fourKT * uq / (b.leff * b.leff + uq * l.rds);
  }
  const double cox = v[Bsim3Cox];
  if (noiMod == 1 || noiMod == 4) {
    n.flicker = v[P::KF] * std::pow(std::max(std::fabs(m.cd), kFloor), v[P::AF]) /
                (std::pow(f, v[P::EF]) * cox * b.leff * b.leff);
  } else if (noiMod == 2 || noiMod == 3) {
    const double ssi = StrongInversionNoise(m, std::fabs(m.vds), f, T);
    const double swi = v[P::NOIA] * kBoltzmannOverQ * T /
                       (std::pow(f, v[P::EF]) * b.weff * b.leff * 4e36) * m.cd * m.cd;
    // The smaller density dominates: 3 and 6 give 18 / 9 = 2. At zero drain current both are 0,
    // and the test avoids 0 / 0.
    n.flicker = ssi + swi > 0.0 ? ssi * swi / (ssi + swi) : 0.0;
  }
  return n;
}

}  // namespace kv
