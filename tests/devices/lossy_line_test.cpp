// Lossy transmission lines: steps into RLC, RC and LC lines, matched and
// mismatched, against ngspice's LTRA line on the same constants; the
// operating point (the series resistance); the AC transfer against the
// telegrapher's closed form; the combinations that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "devices/lossy_line.h"
#include "engine/sim_options.h"

namespace {

struct LossyCase {
  const char* name;
  const char* constants;  // R, L, G, C, LEN as the model writes them
  double rs, rl;
  double tstop, step;
};

// RLC: Z0 = 50 ohm, TD = 10 ns, attenuation exp(-0.1); RC: a 1 us diffusion
// time constant; LC: a plain 50 ohm, 10 ns line.
const LossyCase kLossyCases[] = {
    {"RLC matched", "R=10 L=500n C=200p LEN=1", 50.0, 50.0, 100e-9, 0.2e-9},
    {"RLC open end", "R=10 L=500n C=200p LEN=1", 50.0, 1e6, 100e-9, 0.2e-9},
    {"RLC low load", "R=10 L=500n C=200p LEN=1", 20.0, 10.0, 100e-9, 0.2e-9},
    {"RC", "R=1k C=1n LEN=1", 100.0, 1e3, 5e-6, 10e-9},
    {"RC open end", "R=1k C=1n LEN=1", 100.0, 1e6, 5e-6, 10e-9},
    {"LC mismatched", "L=500n C=200p LEN=1", 25.0, 150.0, 100e-9, 0.2e-9},
};

class LossyStep : public ::testing::TestWithParam<LossyCase> {};

TEST_P(LossyStep, MatchesNgspiceLtra) {
  const LossyCase& k = GetParam();
  kv::ResetSimOptions();
  char times[120];
  std::snprintf(times, sizeof times, "%g %g", k.step, k.tstop);
  const std::string head = std::string("lossy step\nV1 src 0 PULSE(0 1 0 ") + (k.tstop > 1e-6 ? "10n 10n" : "2n 2n") +
                           " 1 2)\nRS src in " + kvtest::Text(k.rs) + "\nRL out 0 " + kvtest::Text(k.rl) + "\n";
  const std::string ours = head + "T1 in 0 out 0 LM\n.MODEL LM TRN(" + k.constants + ")\n.end\n";
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(ours), 0) << t.Messages();
  std::vector<double> at, vin, vout;
  kvtest::TransientOptions o;
  o.tstop = k.tstop;
  o.printStep = k.step;
  o.maxStep = k.step;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    at.push_back(time);
    vin.push_back(t.Voltage("in"));
    vout.push_back(t.Voltage("out"));
  }), 0) << t.Messages();
  ASSERT_GT(at.size(), 10u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const std::string peerDeck = head + "O1 in 0 out 0 LM\n.MODEL LM LTRA(" + k.constants + ")\n.tran " + times +
                               " 0 " + kvtest::Text(k.step) + "\n.end\n";
  const auto peer = kvtest::RunNgspice(peerDeck, {"v(in)", "v(out)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  double worst = 0.0;
  for (size_t i = 0; i < at.size(); ++i) {
    worst = std::max(worst, std::fabs(vin[i] - kvtest::Interpolate(peer.columns[0], peer.columns[1], at[i])));
    worst = std::max(worst, std::fabs(vout[i] - kvtest::Interpolate(peer.columns[0], peer.columns[2], at[i])));
  }
  // The two runs land their steps at different instants: a few millivolts of
  // interpolation on the 2 ns edges of the 1 V wave.
  EXPECT_LT(worst, 0.003) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Table, LossyStep, ::testing::ValuesIn(kLossyCases));

// At the operating point an RLC line of 2 ohm/m over 3 m is a 6 ohm resistor
// between its positive terminals; an LC line is a wire.
TEST(LossyLine, IsItsSeriesResistanceAtTheOperatingPoint) {
  const std::pair<const char*, double> cases[] = {{"R=2 L=1u C=100p LEN=3", 6.0}, {"L=1u C=100p LEN=3", 0.0}};
  for (const auto& [constants, resistance] : cases) {
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(std::string("lossy op\nV1 in 0 DC 1\nR1 in a 4\nT1 a 0 b 0 LM\nR2 b 0 10\n.MODEL LM TRN(") +
                      constants + ")\n.end\n"),
              0)
        << t.Messages();
    ASSERT_EQ(kvtest::RunOperatingPoint(), 0) << t.Messages();
    const double current = 1.0 / (4.0 + resistance + 10.0);
    EXPECT_NEAR(t.Voltage("a"), (resistance + 10.0) * current, 1e-9) << constants;
    EXPECT_NEAR(t.Voltage("b"), 10.0 * current, 1e-9) << constants;
  }
}

// The AC transfer from the telegrapher's equations: with gamma = sqrt((R +
// jwL)(G + jwC)) and Zc = sqrt((R + jwL)/(G + jwC)), the line's chain
// matrix is [cosh(gamma LEN), Zc sinh; sinh / Zc, cosh].
TEST(LossyLine, AcTransferMatchesTheTelegraphersEquations) {
  struct Line {
    const char* constants;
    double r, l, c;
  };
  const Line lines[] = {{"R=10 L=500n C=200p LEN=1", 10, 500e-9, 200e-12},
                        {"R=1k C=1n LEN=1", 1e3, 0.0, 1e-9},
                        {"L=500n C=200p LEN=1", 0.0, 500e-9, 200e-12}};
  const std::vector<double> freqs = {1e5, 1e6, 1e7, 3e7};
  for (const Line& line : lines) {
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(std::string("lossy ac\nV1 src 0 DC 0 AC 1\nRS src in 30\nT1 in 0 out 0 LM\nRL out 0 80\n"
                                  ".MODEL LM TRN(") + line.constants + ")\n.end\n"),
              0)
        << t.Messages();
    const int out = t.Node("out");
    std::vector<std::complex<double>> seen;
    ASSERT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(out)); }), 0)
        << t.Messages();
    for (size_t i = 0; i < freqs.size(); ++i) {
      const std::complex<double> jw(0.0, 2.0 * M_PI * freqs[i]);
      const std::complex<double> z = line.r + jw * line.l, y = jw * line.c;
      const std::complex<double> gamma = std::sqrt(z * y), zc = std::sqrt(z / y);
      const std::complex<double> a = std::cosh(gamma), b = zc * std::sinh(gamma), cc = std::sinh(gamma) / zc;
      // V2 = RL I2; V1 = a V2 + b I2; I1 = cc V2 + a I2; Vsrc = V1 + RS I1.
      const std::complex<double> i2 = 1.0 / (a * 80.0 + b + 30.0 * (cc * 80.0 + a));
      const std::complex<double> want = 80.0 * i2;
      EXPECT_NEAR(std::abs(seen[i] - want), 0.0, 1e-6 * std::abs(want)) << line.constants << " " << freqs[i];
    }
  }
}

// The responses' numerical pieces against values from tables: the modified
// Bessel functions and erfc (Abramowitz and Stegun, tables 9.8 and 7.1).
TEST(LossyLine, BesselAndErfcMatchTheirTables) {
  EXPECT_NEAR(kv::BesselI0(1.0), 1.266065878, 2e-7);
  EXPECT_NEAR(kv::BesselI1(1.0), 0.565159104, 2e-7);
  EXPECT_NEAR(kv::BesselI0(5.0) * std::exp(-5.0), 0.1835408126, 2e-7);
  EXPECT_NEAR(kv::BesselI1(5.0) * std::exp(-5.0), 0.1639722669, 2e-7);
  EXPECT_NEAR(kv::BesselI1OverX(0.0), 0.5, 1e-12);
  EXPECT_NEAR(kv::ErfcApprox(0.5), 0.4795001222, 3e-7);
  EXPECT_NEAR(kv::ErfcApprox(1.5), 0.0338948535, 3e-7);
}

struct BadLossy {
  const char* model;
  const char* message;
};

const BadLossy kBadLossy[] = {
    {"R=1 L=1u LEN=1", "RLCG, RL, GL, and GC lossy transmission lines are not supported."},
    {"R=1 L=1u G=1m C=1p LEN=1", "RLCG, RL, GL, and GC lossy transmission lines are not supported."},
    {"C=1p LEN=1", "In lossy transmission lines, at least two of R,L,G,C must be specified and nonzero."},
    {"R=1 C=1p", "Lossy transmission line length missing."},
    {"R=1 C=1p LEN=-1", "Lossy transmission line length missing."},
    // A negative constant has no line to describe (a negative R left the
    // transient run stepping without end).
    {"R=-10 L=250n C=100p LEN=1", "R=-10 Value must be greater than or equal to zero."},
    {"R=10 L=-250n C=100p LEN=1", "L=-2.5e-07 Value must be greater than or equal to zero."},
    {"R=10 C=-1p LEN=1", "C=-1e-12 Value must be greater than or equal to zero."},
};

class LossyErrors : public ::testing::TestWithParam<BadLossy> {};

TEST_P(LossyErrors, AreReportedByTheBuild) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  EXPECT_NE(t.Build(std::string("bad lossy\nR1 a 0 1k\nR2 b 0 1k\nT1 a 0 b 0 LM\n.MODEL LM TRN(") + GetParam().model +
                    ")\n.end\n"),
            0);
  EXPECT_NE(t.Messages().find(GetParam().message), std::string::npos) << t.Messages();
}

INSTANTIATE_TEST_SUITE_P(Table, LossyErrors, ::testing::ValuesIn(kBadLossy));

}  // namespace
