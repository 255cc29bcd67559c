// .NODESET through the circuit build: the entries reach the engine as
// starting guesses (not as fixed .IC values), a nodeset picks which state a
// bistable circuit settles in, and it leaves a unique solution unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../common/collected_messages.h"
#include "../common/ngspice_runner.h"
#include "../common/analysis_runner.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

namespace {

using kvtest::Messages;

class BuildNodeset : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::ResetSimOptions();
    kv::NetlistMessages().Reset();
  }
};

// A divider has one solution, 10 V x 3k / (1k + 3k) = 7.5 V at "mid"; a
// nodeset of -20 V must not move it.
TEST_F(BuildNodeset, WrongGuessLeavesUniqueSolution) {
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c,
                             "nodeset divider\n"
                             "V1 in 0 DC 10\n"
                             "R1 in mid 1k\n"
                             "R2 mid 0 3k\n"
                             ".nodeset v(mid)=-20\n"
                             ".op\n.end\n",
                             "deck.cir"),
            0)
      << Messages();
  const int mid = kv::FindBuiltNode(c, "mid");
  ASSERT_GT(mid, 0);
  // The entry reached the engine as a nodeset, not as an initial condition.
  const auto& E = kv::gEngine;
  ASSERT_EQ(E.InitialConditionTable.size(), 1u);
  EXPECT_EQ(E.InitialConditionTable[0].icKind, 'V');
  EXPECT_DOUBLE_EQ(E.InitialConditionTable[0].icValue, -20.0);
  EXPECT_EQ(E.InitialConditionTable[0].icNodeA, mid);
  EXPECT_EQ(E.InitialConditionTable[0].icNodeB, 0);
  EXPECT_EQ(E.HasNodesets, 1);
  EXPECT_EQ(E.HasInitialConditions, 0);
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_NEAR(kv::gEngine.Solution[size_t(mid)], 7.5, 1e-9);
  kv::ReleaseBuild(c);
}

// An .IC and a .NODESET of the same node: the .IC value is the one kept.
TEST_F(BuildNodeset, InitialConditionWinsOverNodesetOfSameNode) {
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c,
                             "ic over nodeset\n"
                             "V1 in 0 DC 10\n"
                             "R1 in mid 1k\n"
                             "R2 mid 0 3k\n"
                             ".ic v(mid)=2\n"
                             ".nodeset v(mid)=-20\n"
                             ".op\n.end\n",
                             "deck.cir"),
            0)
      << Messages();
  const auto& E = kv::gEngine;
  ASSERT_EQ(E.InitialConditionTable.size(), 1u);
  EXPECT_DOUBLE_EQ(E.InitialConditionTable[0].icValue, 2.0);
  EXPECT_EQ(E.HasInitialConditions, 1);
  EXPECT_EQ(E.HasNodesets, 0);
  kv::ReleaseBuild(c);
}

// A negative resistance (G1 feeding node x with 2 mA/V against R1's 1 mA/V)
// clamped by two diodes: x = 0 and one clamped state of each sign solve it.
// The nodeset names the state; ngspice run on the same deck gives the values.
struct FlipFlopCase {
  const char* name;
  const char* nodeset;
  int sign;
};

const FlipFlopCase kFlipFlops[] = {
    {"positive", ".nodeset v(x)=2\n", 1},
    {"negative", ".nodeset v(x)=-2\n", -1},
};

class BuildNodesetFlipFlop : public ::testing::TestWithParam<FlipFlopCase> {};

TEST_P(BuildNodesetFlipFlop, NodesetPicksTheState) {
  const FlipFlopCase& t = GetParam();
  const std::string deck = std::string("clamped negative resistance nodeset test\n") +
                           "R1 x 0 1k\n"
                           "G1 0 x x 0 2m\n"
                           "D1 x p DX\n"
                           "VP p 0 DC 1\n"
                           "D2 n x DX\n"
                           "VN n 0 DC -1\n"
                           ".model DX D(IS=1e-14)\n" +
                           t.nodeset + ".op\n.end\n";
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, deck, "deck.cir"), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  const int x = kv::FindBuiltNode(c, "x");
  ASSERT_GT(x, 0);
  const double v = kv::gEngine.Solution[size_t(x)];
  kv::ReleaseBuild(c);
  // A clamped state lies a diode drop beyond the 1 V clamp source, not at 0.
  EXPECT_GT(t.sign * v, 1.3);
  EXPECT_LT(t.sign * v, 2.0);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const auto ng = kvtest::RunNgspice(deck, {"v(x)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_FALSE(ng.columns.empty());
  const double theirs = ng.columns.back()[0];
  // Each simulator stops its Newton iteration within RELTOL (1e-3) of the
  // clamped state; the two stopping points need not agree more closely.
  EXPECT_NEAR(v, theirs, 1e-3 * std::fabs(theirs));
}

INSTANTIATE_TEST_SUITE_P(States, BuildNodesetFlipFlop, ::testing::ValuesIn(kFlipFlops),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
