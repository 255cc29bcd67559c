// DC operating points of linear networks against closed forms, and the
// messages of circuits that cannot be solved.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "circuit_builder.h"
#include "../common/analysis_runner.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"

namespace {

using kvtest::CircuitBuilder;
using kvtest::TextCircuit;

struct Collected {
  std::vector<kv::EngineMessage> messages;
  Collected() {
    kv::SetEngineMessageHook([this](const kv::EngineMessage& m) { messages.push_back(m); });
  }
  ~Collected() { kv::SetEngineMessageHook(nullptr); }
};

// Each row: a circuit, the node probed and its closed-form voltage.
struct DcCase {
  const char* name;
  const char* deck;
  const char* node;
  double expected;
};

const DcCase kDcCases[] = {
    {"divider",
     "divider\n"
     "V1 in 0 10\n"
     "R1 in out 1k\n"
     "R2 out 0 3k\n"
     ".op\n.end\n",
     "out", 7.5},
    // 2 mA flows from 0 through the source into a.
    {"current source into parallel resistors",
     "current source\n"
     "I1 0 a 2m\n"
     "R1 a 0 1k\n"
     "R2 a 0 4k\n"
     ".op\n.end\n",
     "a", 2e-3 * 800.0},
    // Wheatstone bridge: 10 V across R1-R2 (1k, 2k) and R3-R4 (3k, 1k), 5k
    // between the midpoints. Nodal equations in mS and V:
    //   a: 1.7 Va - 0.2 Vb = 10,   b: -0.2 Va + (1/3 + 1.2) Vb = 10/3
    // so Va = (10 (1/3 + 1.2) + 0.2 x 10/3) / (1.7 (1/3 + 1.2) - 0.04).
    {"bridge left midpoint",
     "bridge\n"
     "V1 top 0 10\n"
     "R1 top a 1k\n"
     "R2 a 0 2k\n"
     "R3 top b 3k\n"
     "R4 b 0 1k\n"
     "R5 a b 5k\n"
     ".op\n.end\n",
     "a", 16.0 / (1.7 * (1.0 / 3.0 + 1.2) - 0.04)},
    {"VCVS gain",
     "VCVS\n"
     "V1 in 0 0.25\n"
     "Rin in 0 1k\n"
     "E1 out 0 in 0 8\n"
     "RL out 0 100\n"
     ".op\n.end\n",
     "out", 2.0},
    // 3 mA pushed into out.
    {"VCCS into load",
     "VCCS\n"
     "V1 in 0 1.5\n"
     "G1 0 out in 0 2m\n"
     "RL out 0 500\n"
     ".op\n.end\n",
     "out", 1.5},
    // F1 senses 5 V / 1k = 5 mA flowing from in to mid.
    {"CCCS mirrors the sensed current",
     "CCCS\n"
     "V1 in 0 5\n"
     "VS in mid 0\n"
     "F1 0 out VS 3\n"
     "R1 mid 0 1k\n"
     "RL out 0 200\n"
     ".op\n.end\n",
     "out", 3.0 * 5e-3 * 200.0},
    // H1 senses 2 V / 4k = 0.5 mA.
    {"CCVS transresistance",
     "CCVS\n"
     "V1 in 0 2\n"
     "VS in mid 0\n"
     "H1 out 0 VS 1k\n"
     "R1 mid 0 4k\n"
     "RL out 0 1k\n"
     ".op\n.end\n",
     "out", 0.5},
};

class DcNetwork : public ::testing::TestWithParam<DcCase> {};

TEST_P(DcNetwork, MatchesClosedForm) {
  const DcCase& c = GetParam();
  kv::ResetSimOptions();
  TextCircuit t;
  ASSERT_EQ(t.Build(c.deck), 0) << t.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  const double expected = c.expected;
  EXPECT_NEAR(t.Voltage(c.node), expected, 1e-9 * std::fabs(expected) + 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Linear, DcNetwork, ::testing::ValuesIn(kDcCases));

// An R-2R ladder of n sections driven by V halves the voltage at each
// section: node k (from the source) is V / 2^k when terminated in 2R.
TEST(DcLadder, R2RHalvesEachSection) {
  for (int n : {1, 5, 20}) {
    kv::ResetSimOptions();
    std::string deck = "R-2R ladder\nV1 n0 0 1\n";
    for (int k = 1; k <= n; ++k) {
      const std::string prev = kvtest::Indexed("n", k - 1), node = kvtest::Indexed("n", k);
      deck += kvtest::Indexed("Rs", k) + " " + prev + " " + node + " 1k\n";
      deck += kvtest::Indexed("Rp", k) + " " + node + " 0 " + (k == n ? "1k" : "2k") + "\n";
    }
    deck += ".op\n.end\n";
    // With the last section terminated in R (not 2R) every tap sees 2R to
    // ground through the rest of the ladder, so each series R halves it.
    TextCircuit t;
    ASSERT_EQ(t.Build(deck), 0) << t.Messages();
    ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
    for (int k = 1; k <= n; ++k)
      EXPECT_NEAR(t.Voltage(kvtest::Indexed("n", k)), std::ldexp(1.0, -k),
                  1e-9 * std::ldexp(1.0, -k))
          << "n=" << n << " k=" << k;
  }
}

TEST(OperatingPoint, LinearCircuitTakesThreeIterations) {
  kv::ResetSimOptions();
  TextCircuit t;
  ASSERT_EQ(t.Build("linear\nV1 a 0 1\nR1 a 0 1k\n.op\n.end\n"), 0) << t.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_EQ(kv::gEngine.OpIterations, 3);
}

// Circuits without a unique solution end with "Matrix is singular." rather
// than a crash or a silently wrong answer. The circuit build refuses these
// circuits before a run (no DC path, voltage-source loop), so the engine's
// own guard is reached only through device lists made directly.
struct BadCase {
  const char* name;
  void (*build)(CircuitBuilder&);
};
const BadCase kBadCases[] = {
    {"floating node", [](CircuitBuilder& b) {
       b.V("V1", "a", "0", 1.0);
       b.R("R1", "a", "0", 1e3);
       b.C("C1", "a", "float", 1e-9);  // 'float' has no DC path
       b.C("C2", "float", "0", 1e-9);
     }},
    {"loop of voltage sources", [](CircuitBuilder& b) {
       b.V("V1", "a", "0", 1.0);
       b.V("V2", "a", "0", 2.0);
       b.R("R1", "a", "0", 1e3);
     }},
    {"current source into an open node", [](CircuitBuilder& b) {
       b.I("I1", "0", "a", 1e-3);
       b.C("C1", "a", "0", 1e-9);
     }},
};

class BadCircuit : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCircuit, ReportsSingularMatrix) {
  Collected log;
  CircuitBuilder b;
  GetParam().build(b);
  ASSERT_EQ(b.Finish(), 0);
  kv::GetPreferences().gminStepping = true;
  const int rc = kvtest::RunOperatingPoint();
  EXPECT_EQ(rc, kv::kMsgAlreadyReported);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].id, kv::kMsgSingular);
  EXPECT_EQ(log.messages[0].text, "Matrix is singular.");
}

INSTANTIATE_TEST_SUITE_P(Messages, BadCircuit, ::testing::ValuesIn(kBadCases));

}  // namespace

namespace {

// Values a run cannot use end it with their message, once, and 15055.
TEST(RunMessages, CouplingOutOfRangeAndDescendingPwl) {
  {
    Collected log;
    kv::ResetSimOptions();
    TextCircuit t;
    ASSERT_EQ(t.Build("coupling\n"
                      "V1 a 0 1\n"
                      "R1 a p 10\n"
                      "L1 p 0 1m\n"
                      "L2 s 0 1m\n"
                      "R2 s 0 10\n"
                      "K1 L1 L2 1.5\n"
                      ".op\n.end\n"),
              0)
        << t.Messages();
    EXPECT_EQ(kvtest::RunOperatingPoint(), kv::kMsgAlreadyReported);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].id, kv::kMsgKValue);
    EXPECT_EQ(log.messages[0].partName, "K1");
  }
  {
    Collected log;
    kv::ResetSimOptions();
    TextCircuit t;
    ASSERT_EQ(t.Build("descending PWL\n"
                      "V1 a 0 PWL(0 0 2u 1 1u 2)\n"
                      "R1 a 0 1k\n"
                      ".tran 0.1u 3u\n.end\n"),
              0)
        << t.Messages();
    kvtest::TransientOptions o;
    o.tstop = 3e-6;
    o.maxStep = 1e-7;
    EXPECT_EQ(kvtest::RunTransient(o, [](double) {}), kv::kMsgAlreadyReported);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].id, kv::kMsgPwlOrder);
    EXPECT_EQ(log.messages[0].text, "Time must be in ascending order.");
  }
}

}  // namespace

namespace {

// Outside a transient a PWL source without a DC value stands at its value at
// time 0 (a given DC value wins), in the operating point as in ngspice and
// at every point of a DC sweep of another source.
TEST(PwlSource, OperatingPointAndDcSweepTakeTheValueAtTimeZero) {
  const std::string deck =
      "pwl at time 0\n"
      "V1 a 0 PWL(0 2 1m 3)\n"
      "V2 b 0 DC 5 PWL(0 2 1m 3)\n"
      "V3 c 0 0\n"
      "R1 a m 1k\n"
      "R2 c m 1k\n"
      "R3 b 0 1k\n"
      ".op\n.end\n";
  kv::ResetSimOptions();
  TextCircuit t;
  ASSERT_EQ(t.Build(deck), 0) << t.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_NEAR(t.Voltage("a"), 2.0, 1e-12);
  EXPECT_NEAR(t.Voltage("b"), 5.0, 1e-12);
  if (kvtest::NgspiceAvailable()) {
    const auto ng = kvtest::RunNgspice(deck, {"v(a)", "v(b)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_GE(ng.columns.size(), 2u) << ng.log;
    const size_t first = ng.columns.size() - 2;  // after the scale, when written
    EXPECT_NEAR(t.Voltage("a"), ng.columns[first][0], 1e-9);
    EXPECT_NEAR(t.Voltage("b"), ng.columns[first + 1][0], 1e-9);
  }
  // Sweeping V3 from 0 to 2 V: v(m) is the mean of 2 V and the sweep value.
  std::vector<double> vm;
  ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), "V3", 0.0, 2.0, 1.0, [&](double) { vm.push_back(t.Voltage("m")); }),
            0);
  ASSERT_EQ(vm.size(), 3u);
  for (size_t i = 0; i < vm.size(); ++i) EXPECT_NEAR(vm[i], 1.0 + 0.5 * double(i), 1e-9) << i;
}

// The swept source itself follows the sweep, also a PWL source without a DC
// value of its own (ngspice: v(a) = 0, 1, 2, 3 V).
TEST(PwlSource, SweptPwlSourceTakesTheSweptValue) {
  const std::string deck =
      "swept pwl\n"
      "V1 a 0 PWL(0 2 1m 3)\n"
      "R1 a 0 1k\n"
      ".dc V1 0 3 1\n.end\n";
  kv::ResetSimOptions();
  TextCircuit t;
  ASSERT_EQ(t.Build(deck), 0) << t.Messages();
  std::vector<double> swept, va;
  ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), "V1", 0.0, 3.0, 1.0, [&](double x) {
              swept.push_back(x);
              va.push_back(t.Voltage("a"));
            }),
            0);
  ASSERT_EQ(va.size(), 4u);
  for (size_t i = 0; i < va.size(); ++i) {
    EXPECT_NEAR(swept[i], double(i), 1e-12) << i;
    EXPECT_NEAR(va[i], double(i), 1e-9) << i;
  }
  if (kvtest::NgspiceAvailable()) {
    const auto ng = kvtest::RunNgspice(deck, {"v(a)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(ng.columns.size(), 2u) << ng.log;
    ASSERT_EQ(ng.columns[1].size(), va.size()) << ng.log;
    for (size_t i = 0; i < va.size(); ++i) EXPECT_NEAR(va[i], ng.columns[1][i], 1e-9) << i;
  }
}

}  // namespace
