// The AC small-signal solution of linear circuits against their closed
// forms, from the lowest frequency (0 Hz stands for 1 uHz) to far above the
// corners, through the circuit build and the run driver's AC calls.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "../common/text_circuit.h"
#include "ac_driver.h"
#include "engine/ac_solution.h"
#include "engine/engine_messages.h"
#include "engine/sim_options.h"
#include "engine/sparse_matrix.h"

namespace {

using cd = std::complex<double>;
constexpr cd j(0.0, 1.0);

// Each row: a deck, the node whose voltage is compared, and that voltage as
// a closed form of the angular frequency.
struct ClosedFormCase {
  const char* name;
  const char* deck;
  const char* node;
  std::function<cd(double)> expected;
};

const std::vector<ClosedFormCase>& Cases() {
  static const std::vector<ClosedFormCase> cases = {
      {"RC low pass",
       "rc low pass\nV1 in 0 DC 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.end\n", "out",
       [](double w) { return 1.0 / (1.0 + j * w * 1e3 * 1e-6); }},
      {"RC high pass",
       "rc high pass\nV1 in 0 DC 5 AC 2 30\nC1 in out 10n\nR1 out 0 4.7k\n.end\n", "out",
       [](double w) {
         const cd a = 2.0 * std::exp(j * (30.0 * M_PI / 180.0));
         return a * (j * w * 4.7e3 * 10e-9) / (1.0 + j * w * 4.7e3 * 10e-9);
       }},
      {"series RLC across the capacitor",
       "series rlc\nV1 in 0 AC 1\nR1 in a 10\nL1 a b 1m\nC1 b 0 1u\n.end\n", "b",
       [](double w) { return 1.0 / (1.0 - w * w * 1e-3 * 1e-6 + j * w * 10.0 * 1e-6); }},
      {"parallel RL driven by a current source",
       "parallel rl\nI1 0 a AC 1m\nR1 a 0 100\nL1 a 0 10m\n.end\n", "a",
       [](double w) { return 1e-3 * (100.0 * j * w * 10e-3) / (100.0 + j * w * 10e-3); }},
      {"parallel RLC tank",
       "tank\nI1 0 a AC 1\nR1 a 0 1k\nL1 a 0 100u\nC1 a 0 1n\n.end\n", "a",
       [](double w) { return 1.0 / (1.0 / 1e3 + 1.0 / (j * w * 100e-6) + j * w * 1e-9); }},
      {"coupled inductors into a load",
       "transformer\nV1 in 0 AC 1\nR1 in p 50\nL1 p 0 1m\nL2 s 0 4m\nK1 L1 L2 0.9\nRL s 0 200\n.end\n",
       "s",
       [](double w) {
         const double m = 0.9 * std::sqrt(1e-3 * 4e-3);
         const cd i1 = 1.0 / (50.0 + j * w * 1e-3 + w * w * m * m / (200.0 + j * w * 4e-3));
         const cd i2 = -j * w * m * i1 / (200.0 + j * w * 4e-3);
         return -200.0 * i2;
       }},
      {"voltage-controlled voltage source after a low pass",
       "e source\nV1 in 0 AC 1\nR1 in x 1k\nC1 x 0 1u\nE1 y 0 x 0 10\nRY y 0 1k\n.end\n", "y",
       [](double w) { return 10.0 / (1.0 + j * w * 1e-3); }},
      {"transconductance into a capacitor",
       "g source\nV1 in 0 AC 1\nRIN in 0 1k\nG1 0 y in 0 2m\nRY y 0 1k\nCY y 0 1u\n.end\n", "y",
       [](double w) { return 2e-3 / (1e-3 + j * w * 1e-6); }},
      {"current-controlled sources",
       "f and h\nV1 in 0 AC 1\nR1 in s 1k\nVS s 0 0\nF1 0 f VS 5\nRF f 0 100\n"
       "H1 h 0 VS 2k\nRH h 0 1k\n.end\n",
       "f", [](double) { return cd(5.0 * 1e-3 * 100.0); }},
      {"current-controlled voltage source",
       "h source\nV1 in 0 AC 1\nR1 in s 1k\nVS s 0 0\nH1 h 0 VS 2k\nRH h 0 1k\n.end\n", "h",
       [](double) { return cd(2e3 * 1e-3); }},
      {"POLY voltage source of two inputs",
       "poly\nV1 a 0 DC 1 AC 1\nV2 b 0 DC 2 AC 0\nRA a 0 1k\nRB b 0 1k\n"
       "E1 p 0 POLY(2) a 0 b 0 0 1 0 0.5\nRP p 0 1k\n.end\n",
       // p = a + 0.5 a^2 (SPICE2 order: c0, a, b, a^2): slope 1 + a = 2 at a = 1
       "p", [](double) { return cd(2.0); }},
  };
  return cases;
}

class AcClosedForm : public ::testing::TestWithParam<ClosedFormCase> {};

TEST_P(AcClosedForm, MatchesFromZeroHertzUp) {
  const ClosedFormCase& c = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(c.deck), 0) << t.Messages();
  const int node = t.Node(c.node);
  ASSERT_GT(node, 0);
  const std::vector<double> frequencies = {0.0, 1.0, 50.0, 159.155, 1e3, 5.03e3, 1e5, 1e7};
  int points = 0;
  ASSERT_EQ(kvtest::RunAc(frequencies, [&](double f) {
    const cd expected = c.expected(kv::AcOmegaOf(f));
    const cd ours = kvtest::AcNodeVoltage(node);
    // 1 nV besides rounding: the build joins a transformer's windings by a
    // 1/GMIN resistor, which the closed form leaves out.
    EXPECT_NEAR(std::abs(ours - expected), 0.0, 1e-9 * std::abs(expected) + 1e-9)
        << "f=" << f << " ours=" << ours << " expected=" << expected;
    // The matrix was ordered once, at its build, and is only reloaded.
    EXPECT_EQ(kv::gAc.AcSlot.matrix->OrderingCount(), 1) << "f=" << f;
    ++points;
  }), 0) << t.Messages();
  EXPECT_EQ(points, int(frequencies.size()));
}

INSTANTIATE_TEST_SUITE_P(Circuits, AcClosedForm, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// 0 Hz is solved just above DC: capacitors open, inductors short, so the
// answers are the DC ones to within the tiny frequency.
TEST(AcSolution, ZeroHertzIsTheDirectCurrentLimit) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("dc limit\nV1 in 0 AC 1\nR1 in a 1k\nL1 a b 1m\nC1 b 0 1u\nR2 a c 1k\n"
                    "C2 c 0 1u\nR3 c 0 1k\n.end\n"),
            0)
      << t.Messages();
  const int b = t.Node("b"), c = t.Node("c");
  ASSERT_EQ(kvtest::RunAc({0.0}, [&](double) {
    // R1, R2 and R3 divide: b follows a (no current in L1), c is a third.
    EXPECT_NEAR(std::abs(kvtest::AcNodeVoltage(b) - 2.0 / 3.0), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(kvtest::AcNodeVoltage(c) - 1.0 / 3.0), 0.0, 1e-6);
  }), 0);
}

// A parallel LC tank at node x, coupled to node y only through two
// transconductances: the pivot of x, chosen at the first frequency, is the
// tank's admittance j(wC - 1/(wL)), which vanishes at resonance (1 rad/s)
// although the circuit stays solvable. V(x) = 1 / (1 + Y / 1000).
TEST(AcSolution, PivotVanishingAtResonanceIsOrderedAnew) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("tank\nI1 0 y AC 1\nRY y 0 1k\nG2 x 0 y 0 -1\nG3 y 0 x 0 1\n"
                    "CX x 0 1\nLX x 0 1\n.end\n"),
            0)
      << t.Messages();
  const int x = t.Node("x");
  const double resonance = 1.0 / (2.0 * M_PI);
  int points = 0;
  ASSERT_EQ(kvtest::RunAc({0.01, resonance, 1.0}, [&](double f) {
    const double w = kv::AcOmegaOf(f);
    const std::complex<double> y(0.0, w - 1.0 / w);
    const std::complex<double> expected = 1.0 / (1.0 + y / 1000.0);
    EXPECT_NEAR(std::abs(kvtest::AcNodeVoltage(x) - expected), 0.0, 1e-9) << f;
    ++points;
  }), 0);
  EXPECT_EQ(points, 3);
}

// A device whose value is an expression makes each frequency iterate until
// the solution repeats; when it does not within ITL4 loads, the failure is
// the AC solution's at that frequency, not the operating point's.
TEST(AcSolution, UnsettledPointIsReportedAsAnAcFailure) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("expression resistor\n.options itl4=1\nV1 in 0 DC 1 AC 1\n"
                    "R1 in a {1k*(1+0.001*V(in))}\nC1 a 0 1u\n.end\n"),
            0)
      << t.Messages();
  std::vector<kv::EngineMessage> reports;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { reports.push_back(m); });
  const int rc = kvtest::RunAc({100.0}, [](double) {});
  kv::SetEngineMessageHook(nullptr);
  EXPECT_EQ(rc, kv::kMsgAlreadyReported);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].id, kv::kMsgAcNoConvergence);
  EXPECT_EQ(reports[0].text, "Failed to converge in AC analysis at frequency=100.");
}

// With the expression allowed to settle, the same circuit is the low pass
// of its operating-point resistance.
TEST(AcSolution, ExpressionValuedResistorSettles) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("expression resistor\nV1 in 0 DC 1 AC 1\nR1 in a {1k*(1+0.001*V(in))}\n"
                    "C1 a 0 1u\n.end\n"),
            0)
      << t.Messages();
  const int a = t.Node("a");
  ASSERT_EQ(kvtest::RunAc({100.0}, [&](double f) {
    const cd expected = 1.0 / (1.0 + j * kv::AcOmegaOf(f) * 1001.0 * 1e-6);
    EXPECT_NEAR(std::abs(kvtest::AcNodeVoltage(a) - expected), 0.0, 1e-9);
  }), 0);
}

}  // namespace

namespace {

// The noise analysis's adjoint solve: the matrix built transposed and a unit
// current injected at the output give, at every node, the transfer from a
// current injected there to the output voltage. The transconductance G1
// carries the input to the output but not back, so only the transposed
// system sees the input: 1 mA/V into 2k || 1 nF after 1k at the input.
TEST(AcSolution, AdjointSolveGivesTheTransferToTheOutput) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("adjoint\nI1 0 in AC 1\nR1 in 0 1k\nG1 0 out in 0 1m\nR2 out 0 2k\n"
                    "C2 out 0 1n\n.end\n"),
            0)
      << t.Messages();
  const int in = t.Node("in"), out = t.Node("out");
  kv::gAc.NoiseAdjoint = 1;
  kv::gAc.NoiseOutputPosEntry = 2 * out;
  kv::gAc.NoiseOutputNegEntry = 0;
  const double f = 100e3;
  const int rc = kvtest::RunAc({f}, [&](double) {
    const cd zout = 1.0 / (1.0 / 2e3 + j * kv::AcOmegaOf(f) * 1e-9);
    EXPECT_NEAR(std::abs(kvtest::AcNodeVoltage(out) - zout), 0.0, 1e-9 * std::abs(zout));
    const cd transfer = 1e3 * 1e-3 * zout;
    EXPECT_NEAR(std::abs(kvtest::AcNodeVoltage(in) - transfer), 0.0, 1e-9 * std::abs(transfer));
  });
  kv::gAc = kv::AcRunState{};
  EXPECT_EQ(rc, 0);
}

}  // namespace
