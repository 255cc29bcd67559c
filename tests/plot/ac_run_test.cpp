// AC and noise runs through the analysis plot view: the small-signal
// response and the noise of every device against closed forms and ngspice.
#include <gtest/gtest.h>

#include <cmath>

#include "../common/ngspice_runner.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

constexpr double kPi = 3.14159265358979323846;
constexpr double kBoltzmann = 1.380649e-23;

// An RC low-pass: |H| = 1 / sqrt(1 + (f/fc)^2), phase -atan(f/fc), with
// fc = 1 / (2 pi R C) = 159.15 Hz; -3 dB and -45 degrees at fc.
TEST(AcRun, RcLowPassFollowsItsTransferFunction) {
  const auto r = RunDeck(
      "rc lowpass\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 20 1 100k\n.plot ac vdb(out) vp(out)\n.end\n", 1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 2u);
  const double fc = 1.0 / (2 * kPi * 1e3 * 1e-6);
  ASSERT_EQ(r.X().size(), 101u);
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double f = r.X()[i];
    EXPECT_NEAR(r.Y(0)[i], -10 * std::log10(1 + (f / fc) * (f / fc)), 1e-6) << f;
    if (i > 0) EXPECT_NEAR(r.Y(1)[i], -std::atan(f / fc) * 180 / kPi, 1e-6) << f;
  }
  // The magnitude crosses -3 dB (10 log10 2) at fc between two points.
  size_t k = 0;
  while (k + 1 < r.X().size() && r.Y(0)[k + 1] > -10 * std::log10(2.0)) ++k;
  EXPECT_LE(r.X()[k], fc);
  EXPECT_GE(r.X()[k + 1], fc);
}

// Linear and list sweeps visit their frequencies.
TEST(AcRun, LinearSweepVisitsEvenlySpacedFrequencies) {
  const auto r = RunDeck("lin\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac lin 4 100 400\n.plot ac vm(out)\n.end\n", 1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(r.X()[i], 100 + 75.0 * double(i), 1e-9);
    EXPECT_NEAR(r.Y()[i], 0.5, 1e-12);
  }
}

// The thermal noise of R1 || R2 at the divider's output: sqrt(4 k T R/2);
// referred to the input through the divider's gain of 1/2.
TEST(AcRun, ResistorNoiseIsThermal) {
  const auto r = RunDeck("noise\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac dec 1 1k 10k\n.noise v(out) V1\n"
                         ".plot noise onoise inoise\n.end\n",
                         1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 2u);
  const double out = std::sqrt(4 * kBoltzmann * 300.15 * 500.0);
  for (double v : r.Y(0)) EXPECT_NEAR(v, out, out * 1e-4);
  for (double v : r.Y(1)) EXPECT_NEAR(v, 2 * out, out * 2e-4);
}

TEST(AcRun, NoiseCannotBePlottedWithOtherCurves) {
  const auto r = RunDeck("mixed\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac dec 1 1k 10k\n.noise v(out) V1\n"
                         ".plot ac vdb(out) onoise\n.end\n",
                         1);
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Can't plot noise with other expressions."), std::string::npos) << r.messages;
}

// A common-emitter stage: its output and input noise over frequency, and
// its gain, against ngspice on the same circuit.
constexpr const char* kAmplifier =
    "ce amplifier\nVCC vcc 0 12\nVIN in 0 DC 0 AC 1\nRS in b1 1k\nC1 b1 b 10u\nRB1 vcc b 100k\nRB2 b 0 20k\n"
    "RC vcc c 4.7k\nRE e 0 1k\nCE e 0 100u\nQ1 c b e qn\n"
    ".model qn npn(is=1e-15 bf=200 vaf=80 rb=100 re=1 rc=10 cje=10p cjc=5p tf=0.3n kf=1e-15)\n";

TEST(AcRun, AmplifierNoiseMatchesNgspice) {
  const auto r = RunDeck(std::string(kAmplifier) + ".ac dec 10 10 100meg\n.noise v(c) VIN\n.plot noise onoise inoise\n.end\n",
                         1, "amp.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 71u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(std::string(kAmplifier) + ".noise v(c) VIN dec 10 10 100meg\n.end\n",
                                     {"noise1.onoise_spectrum", "noise1.inoise_spectrum"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.size(), 3u);
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double f = r.X()[i];
    EXPECT_NEAR(r.Y(0)[i], kvtest::Interpolate(ng.columns[0], ng.columns[1], f), 5e-3 * r.Y(0)[i]) << f;
    EXPECT_NEAR(r.Y(1)[i], kvtest::Interpolate(ng.columns[0], ng.columns[2], f), 5e-3 * r.Y(1)[i]) << f;
  }
}

TEST(AcRun, AmplifierGainMatchesNgspice) {
  const auto r = RunDeck(std::string(kAmplifier) + ".ac dec 10 10 100meg\n.plot ac vdb(c) vp(c)\n.end\n", 1);
  ASSERT_EQ(r.code, 0) << r.messages;
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(std::string(kAmplifier) + ".ac dec 10 10 100meg\n.end\n", {"vdb(c)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  for (size_t i = 0; i < r.X().size(); ++i)
    EXPECT_NEAR(r.Y(0)[i], kvtest::Interpolate(ng.columns[0], ng.columns[1], r.X()[i]), 0.02) << r.X()[i];
}

}  // namespace
