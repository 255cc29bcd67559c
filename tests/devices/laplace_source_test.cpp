// Laplace sources against the first-order low-pass H = 1 / (1 + s / w0):
// the step response 1 - exp(-w0 t) and the AC transfer, from a formula of S
// and from a frequency table sampled off the same closed form; the DC gain at
// the operating point; the build's faults.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "engine/sim_options.h"

namespace {

constexpr double kW0 = 1000.0;  // rad/s: a 1 ms time constant
constexpr double kPi = std::numbers::pi;

std::complex<double> LowPass(double hz) { return 1.0 / std::complex<double>(1.0, 2 * kPi * hz / kW0); }

// The low-pass as a frequency table of dB and degrees, twenty points a
// decade from 10 mHz to 100 kHz.
std::string LowPassTable() {
  std::string table;
  for (int i = 0; i <= 140; ++i) {
    const double f = 0.01 * std::pow(10.0, i / 20.0);
    const std::complex<double> h = LowPass(f);
    table += "(" + kvtest::Text(f) + "," + kvtest::Text(20 * std::log10(std::abs(h))) + "," +
             kvtest::Text(std::arg(h) * 180 / kPi) + ")";
  }
  return table;
}

struct LowPassCase {
  const char* name;
  std::string source;  // the Laplace source from in to out
  double stepTolerance;
};

std::vector<LowPassCase> LowPassCases() {
  return {
      {"formula", "E1 out 0 LAPLACE {V(in)} = {1/(1+S/1000)}\n", 1e-3},
      {"current output into 1 ohm", "G1 0 out LAPLACE {V(in)} = {1/(1+S/1000)}\nRL out 0 1\n", 1e-3},
      {"frequency table", "E1 out 0 FREQ {V(in)} = " + LowPassTable() + "\n", 2e-3},
  };
}

class LaplaceLowPass : public ::testing::TestWithParam<LowPassCase> {};

TEST_P(LaplaceLowPass, StepResponseIsTheRcExponential) {
  const LowPassCase& c = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("laplace step\nV1 in 0 PULSE(0 1 0.5m 1u 1u 1 2)\nR1 out 0 1MEG\n" + c.source + ".end\n"), 0)
      << t.Messages();
  kvtest::TransientOptions o;
  o.tstop = 6e-3;
  o.printStep = 2e-5;
  o.maxStep = 1e-6;  // samples of H's impulse response 1.46 us apart
  double worst = 0.0;
  int checked = 0;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    const double expected = time <= 0.5e-3 ? 0.0 : 1.0 - std::exp(-kW0 * (time - 0.5e-3));
    worst = std::max(worst, std::fabs(t.Voltage("out") - expected));
    ++checked;
  }), 0) << t.Messages();
  EXPECT_GT(checked, 100);
  EXPECT_LT(worst, c.stepTolerance) << c.name;
}

TEST_P(LaplaceLowPass, AcTransferIsTheClosedForm) {
  const LowPassCase& c = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("laplace ac\nV1 in 0 DC 0 AC 1\nR1 out 0 1MEG\n" + c.source + ".end\n"), 0) << t.Messages();
  const int out = t.Node("out");
  // Off the table's points: 7, 70, 700 Hz and 7 kHz.
  const std::vector<double> freqs = {7.0, 70.0, 700.0, 7000.0};
  std::vector<std::complex<double>> seen;
  ASSERT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(out)); }), 0) << t.Messages();
  ASSERT_EQ(seen.size(), freqs.size());
  for (size_t i = 0; i < freqs.size(); ++i)
    EXPECT_NEAR(std::abs(seen[i] - LowPass(freqs[i])), 0.0, 2e-3 * std::abs(LowPass(freqs[i]))) << c.name << " "
                                                                                               << freqs[i];
}

INSTANTIATE_TEST_SUITE_P(Table, LaplaceLowPass, ::testing::ValuesIn(LowPassCases()),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Step responses of transfer functions beyond the first-order low-pass, each
// against its closed form: a second-order low-pass and band-pass (w0 = 2 pi
// 1 kHz, Q = 2), a high-pass and a lead-lag whose responses jump with the
// step (H(inf) is not 0), and a low-pass behind a delay term exp(-S T).
struct StepCase {
  const char* name;
  const char* transfer;
  double (*response)(double u);  // to a unit step at u = 0
};

constexpr double kW1 = 6283.19, kDamping = 0.25;  // zeta = 1 / (2 Q)

double Ringing(double u, bool bandPass) {
  const double wd = kW1 * std::sqrt(1 - kDamping * kDamping), decay = std::exp(-kDamping * kW1 * u);
  if (bandPass) return 2 * kDamping * kW1 / wd * decay * std::sin(wd * u);
  return 1 - decay * (std::cos(wd * u) + kDamping / std::sqrt(1 - kDamping * kDamping) * std::sin(wd * u));
}

const StepCase kSteps[] = {
    {"second-order low-pass", "{39478.2e3/(S*S + S*3141.595 + 39478.2e3)}",
     [](double u) { return Ringing(u, false); }},
    {"second-order band-pass", "{3141.595*S/(S*S + S*3141.595 + 39478.2e3)}",
     [](double u) { return Ringing(u, true); }},
    {"high-pass", "{S/(S+6283.19)}", [](double u) { return std::exp(-kW1 * u); }},
    {"lead-lag", "{(S+2000)/(S+1000)}", [](double u) { return 2 - std::exp(-1000 * u); }},
    {"delayed low-pass", "{exp(-S*1m)/(1+S/6283.19)}",
     [](double u) { return u <= 1e-3 ? 0.0 : 1 - std::exp(-kW1 * (u - 1e-3)); }},
};

class LaplaceSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(LaplaceSteps, FollowTheClosedForm) {
  const StepCase& c = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(std::string("laplace steps\nV1 in 0 PULSE(0 1 0.5m 1n 1n 1 2)\nR1 out 0 1k\n"
                                "E1 out 0 LAPLACE {V(in)} = ") + c.transfer + "\n.end\n"),
            0)
      << t.Messages();
  kvtest::TransientOptions o;
  o.tstop = 5e-3;
  o.printStep = 1e-5;
  o.maxStep = 1e-6;
  // The output follows the input's samples (1.22 us apart here), so a jump
  // of the response takes a sample or two; it is checked from 3 us on.
  double worst = 0.0, at = 0.0;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    if (time > 0.5e-3 && time < 0.503e-3) return;
    const double d = std::fabs(t.Voltage("out") - (time <= 0.5e-3 ? 0.0 : c.response(time - 0.5e-3)));
    if (d > worst) worst = d, at = time;
  }), 0) << t.Messages();
  EXPECT_LT(worst, 3e-3) << "at " << at;
}

INSTANTIATE_TEST_SUITE_P(Table, LaplaceSteps, ::testing::ValuesIn(kSteps),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// At the operating point the source is its DC gain: Re H(0) = 2 here, also
// through a table in real and imaginary parts.
TEST(LaplaceSource, OperatingPointIsTheDcGain) {
  for (const char* source : {"E1 out 0 LAPLACE {V(in)} = {2/(1+S/1000)}\n",
                             "E1 out 0 FREQ {V(in)} = R_I (1,2,0) (10,2,0) (1k,1,-1) (1MEG,0,0)\n"}) {
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(std::string("laplace op\nV1 in 0 DC 1.5\nR1 out 0 1k\n") + source + ".end\n"), 0)
        << t.Messages();
    ASSERT_EQ(kvtest::RunOperatingPoint(), 0) << t.Messages();
    EXPECT_NEAR(t.Voltage("out"), 3.0, 1e-6) << source;
  }
}

struct BadLaplace {
  const char* source;
  const char* message;
};

const BadLaplace kBadSources[] = {
    {"E1 out 0 LAPLACE {V(in)} = {1/(1+}\n", "Operand expected"},
    {"E1 out 0 LAPLACE {V(in)} = {5}\n", "Laplace sources require the variable S."},
    {"E1 out 0 LAPLACE {V(in)} = {S*TIME}\n", "Can't mix S with other variables in a Laplace source."},
    {"E1 out 0 FREQ {V(in)} = (1k,0,0) (10,0,0)\n", "Illegal value '10'."},
    {"E1 out 0 FREQ {V(in)} = (1k,0,0) (10k,0)\n", "Syntax in table source."},
    {"E1 out 0 FREQ {V(in)} = (1k,0,0 (10k,0,0)\n", "Missing ')' in table source."},
    {"E1 out 0 FREQ {V(in)} = (1k,0,0) (10k,0,0*2)\n", "Expressions within table sources must be enclosed in braces {}."},
    {"E1 out 0 FREQ {V(in)} = MAG DB (1k,0,0) (10k,0,0)\n", "Only one of the magnitude keywords"},
    {"E1 out 0 FREQ {V(in)} = R_I DEG (1k,0,0) (10k,0,0)\n", "Can't mix R_I with other keywords."},
};

class LaplaceErrors : public ::testing::TestWithParam<BadLaplace> {};

TEST_P(LaplaceErrors, AreReportedByTheBuild) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  EXPECT_NE(t.Build(std::string("bad laplace\nV1 in 0 DC 1\nR1 out 0 1k\n") + GetParam().source + ".end\n"), 0);
  EXPECT_NE(t.Messages().find(GetParam().message), std::string::npos) << t.Messages();
}

INSTANTIATE_TEST_SUITE_P(Table, LaplaceErrors, ::testing::ValuesIn(kBadSources));

// A table expression in braces is a value like any other.
TEST(LaplaceSource, TableValueMayBeABracedExpression) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("braced\nV1 in 0 DC 1\nR1 out 0 1k\nE1 out 0 FREQ {V(in)} = MAG (1,{2*2},0) (1k,4,0)\n.end\n"), 0)
      << t.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0) << t.Messages();
  EXPECT_NEAR(t.Voltage("out"), 4.0, 1e-6);
}

}  // namespace
