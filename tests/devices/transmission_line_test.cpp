// Ideal transmission lines: a step into a line against the lattice diagram's
// plateaus (reflection coefficients at both ends) and against ngspice's T
// element on the same deck; the line as two wires at the operating point;
// the AC transfer of a matched line; bad line values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "engine/sim_options.h"

namespace {

constexpr double kTd = 10e-9;  // every line's delay
constexpr double kZ0 = 50.0;

// The lattice diagram of a 1 V step from a source of resistance rs into a
// line loaded by rl: the voltages at both ends after the waves that arrived
// before time t (in delays, not at an arrival instant).
void Lattice(double rs, double rl, double t, double* vin, double* vout) {
  const double gs = (rs - kZ0) / (rs + kZ0), gl = (rl - kZ0) / (rl + kZ0);
  double wave = kZ0 / (rs + kZ0);  // the first forward wave
  *vin = *vout = 0.0;
  if (t > 0) *vin = wave;
  for (int k = 0; k < 40; ++k) {
    // Forward wave k leaves the source at 2k delays and reaches the load at
    // 2k+1; its reflection arrives back at the source at 2k+2.
    if (t > 2 * k + 1) *vout += wave * (1.0 + gl);
    if (t > 2 * k + 2) *vin += wave * gl * (1.0 + gs);
    wave *= gl * gs;
  }
}

struct LineCase {
  const char* name;
  double rs, rl;
};

const LineCase kLineCases[] = {
    {"matched", 50.0, 50.0},
    {"load above Z0", 50.0, 150.0},
    {"both ends mismatched, open far end", 25.0, 1e6},
    {"short far end", 100.0, 1e-3},
};

class LineStep : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineStep, PlateausFollowTheLatticeDiagramAndNgspice) {
  const LineCase& c = GetParam();
  kv::ResetSimOptions();
  const std::string deck = "line step\nV1 src 0 PULSE(0 1 0 0.1n 0.1n 1 2)\nRS src in " + kvtest::Text(c.rs) +
                           "\nT1 in 0 out 0 Z0=50 TD=10n\nRL out 0 " + kvtest::Text(c.rl) +
                           "\n.tran 0.1n 80n 0 0.5n\n.end\n";
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(deck), 0) << t.Messages();
  std::vector<double> times, vin, vout;
  kvtest::TransientOptions o;
  o.tstop = 80e-9;
  o.printStep = 0.1e-9;
  o.maxStep = 0.5e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    times.push_back(time);
    vin.push_back(t.Voltage("in"));
    vout.push_back(t.Voltage("out"));
  }), 0) << t.Messages();

  kvtest::NgspiceResult peer;
  if (kvtest::NgspiceAvailable()) {
    peer = kvtest::RunNgspice(deck, {"v(in)", "v(out)"});
    ASSERT_TRUE(peer.ok) << peer.log;
  }
  // Mid-plateau instants: half a delay after every arrival.
  for (double at = 0.5; at < 8.0; at += 1.0) {
    double in = 0, out = 0;
    Lattice(c.rs, c.rl, at, &in, &out);
    const double ourIn = kvtest::Interpolate(times, vin, at * kTd);
    const double ourOut = kvtest::Interpolate(times, vout, at * kTd);
    EXPECT_NEAR(ourIn, in, 2e-3) << c.name << " input at " << at << " delays";
    EXPECT_NEAR(ourOut, out, 2e-3) << c.name << " output at " << at << " delays";
    if (peer.ok) {
      EXPECT_NEAR(ourIn, kvtest::Interpolate(peer.columns[0], peer.columns[1], at * kTd), 2e-3) << c.name;
      EXPECT_NEAR(ourOut, kvtest::Interpolate(peer.columns[0], peer.columns[2], at * kTd), 2e-3) << c.name;
    }
  }
  // The step's front reaches the far end one delay after it left: the output
  // is still at rest just before and has jumped just after.
  EXPECT_NEAR(kvtest::Interpolate(times, vout, 0.97 * kTd), 0.0, 1e-6) << c.name;
  double in = 0, out = 0;
  Lattice(c.rs, c.rl, 1.5, &in, &out);
  EXPECT_NEAR(kvtest::Interpolate(times, vout, 1.03 * kTd), out, 2e-2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, LineStep, ::testing::ValuesIn(kLineCases));

// At the operating point a line is two wires: the divider across it sees
// the far resistor directly, and a line given by F and NL behaves the same.
TEST(IdealLine, IsTwoWiresAtTheOperatingPoint) {
  for (const char* line : {"T1 a 0 b 0 Z0=50 TD=1n\n", "T1 a 0 b 0 ZO=75 F=1MEG NL=0.5\n"}) {
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(std::string("line op\nV1 in 0 DC 3\nR1 in a 1k\n") + line + "R2 b 0 2k\n.end\n"), 0)
        << t.Messages();
    ASSERT_EQ(kvtest::RunOperatingPoint(), 0) << t.Messages();
    EXPECT_NEAR(t.Voltage("a"), 2.0, 1e-6) << line;
    EXPECT_NEAR(t.Voltage("b"), 2.0, 1e-6) << line;
  }
}

// A line matched at both ends passes half the source with the phase of its
// delay: V(out) / V(src) = 0.5 exp(-j w TD).
TEST(IdealLine, MatchedLineInAcIsAPureDelay) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("line ac\nV1 src 0 DC 0 AC 1\nRS src in 50\nT1 in 0 out 0 Z0=50 TD=10n\nRL out 0 50\n.end\n"),
            0)
      << t.Messages();
  const int out = t.Node("out");
  const std::vector<double> freqs = {1e6, 12.5e6, 25e6, 40e6};
  std::vector<std::complex<double>> seen;
  ASSERT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(out)); }), 0)
      << t.Messages();
  ASSERT_EQ(seen.size(), freqs.size());
  for (size_t i = 0; i < freqs.size(); ++i) {
    const std::complex<double> expected = 0.5 * std::polar(1.0, -2 * std::numbers::pi * freqs[i] * kTd);
    EXPECT_NEAR(std::abs(seen[i] - expected), 0.0, 1e-6) << freqs[i];
  }
}

struct BadLine {
  const char* deck;
  const char* message;
};

const BadLine kBadLines[] = {
    {"T1 a 0 b 0 Z0=50 TD=-1n\n", "TD must be greater than 1e-16."},
    {"T1 a 0 b 0 TD=1n\n", "Illegal transmission line model parameters. Format is"},
    // An impedance alone gives no delay (it was taken for a lossy line:
    // "Unknown identifier 'Z0'").
    {"T1 a 0 b 0 Z0=50\n", "Illegal transmission line model parameters. Format is"},
    {"T1 a 0 b 0 ZO=50\n", "Illegal transmission line model parameters. Format is"},
    {"T1 a 0 b 0 Z0=50 F=0\n", "NL and TL must  not be zero if TD is not defined."},
    {"T1 a 0 b 0 Z0=50 F=1MEG NL=0\n", "NL and TL must  not be zero if TD is not defined."},
    // A delay from the model is held to the same bound as one on the part.
    {".MODEL TL TRN(ZO=50 TD=-2n)\nT1 a 0 b 0 TL\n", "TD must be greater than 1e-16."},
};

class LineErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(LineErrors, AreReportedByTheBuild) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  EXPECT_NE(t.Build(std::string("bad line\nR1 a 0 1k\nR2 b 0 1k\n") + GetParam().deck + ".end\n"), 0);
  EXPECT_NE(t.Messages().find(GetParam().message), std::string::npos) << t.Messages();
}

INSTANTIATE_TEST_SUITE_P(Table, LineErrors, ::testing::ValuesIn(kBadLines));

// A zero impedance is raised to a milliohm rather than dividing by zero, and
// however large the run's own maximum step, no step jumps a wave across the
// line (half its delay at most).
TEST(IdealLine, ZeroImpedanceRunsAsAMilliohmWithinHalfTheDelay) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("zero z\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nT1 a 0 b 0 Z0=0 TD=1n\nR2 b 0 1k\n.end\n"),
            0)
      << t.Messages();
  kvtest::TransientOptions o;
  o.tstop = 20e-9;
  o.printStep = 5e-9;
  o.maxStep = 1e-6;
  double previous = 0, widest = 0, last = 0;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    widest = std::max(widest, time - previous);
    previous = time;
    last = t.Voltage("b");
  }), 0) << t.Messages();
  EXPECT_TRUE(std::isfinite(last));
  EXPECT_LE(widest, 0.5e-9 * (1 + 1e-9));
}

}  // namespace
