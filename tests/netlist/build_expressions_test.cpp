// Part values given as expressions: constants folded at build time, values
// that read node voltages evaluated by the device at every iteration (the
// operating point is then the fixed point of the circuit equations, solved
// here in closed form), and expressions that do not compile.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../common/collected_messages.h"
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

struct ExpressionCase {
  const char* name;
  const char* deck;
  const char* probe;
  double expected;
  // Relative: a value that reads its own node is iterated to its fixed
  // point by the device load (no derivative), which stops within RELTOL.
  double tolerance = 1e-6;
};

// Each deck: V1 = 10 V into R1 = 1k, node OUT, R2 to ground.
const ExpressionCase kCases[] = {
    // R2 = 2k folded at build time: OUT = 10 * 2 / 3.
    {"constant expression", "t\n.param rb=1k\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 {2*rb}\n.end\n", "out",
     20.0 / 3.0},
    // A word operator in a braced .PARAM: 7 MOD 4 = 3, R2 = 3k, OUT = 7.5.
    {"word operator in a parameter", "t\n.param n={7 MOD 4}\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 {n*1k}\n.end\n",
     "out", 7.5},
    // R2 = 1k + 100 V(OUT): OUT (2k + 100 OUT) = 10 (1k + 100 OUT), i.e.
    // OUT^2 + 10 OUT - 100 = 0, OUT = -5 + sqrt(125).
    {"resistance read from its own node", "t\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 {1k+100*V(OUT)}\n.end\n",
     "out", -5.0 + std::sqrt(125.0), 1e-3},
    // R2 = 500 (1 + V(IN) / 10) = 1k from the source node: OUT = 5.
    {"resistance read from another node", "t\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 {500*(1+V(IN)/10)}\n.end\n",
     "out", 5.0},
    // Inside a subcircuit the node names are the instance's own.
    {"expression inside a subcircuit",
     "t\n.subckt load a\nR1 a 0 {1k+100*V(A)}\n.ends\nV1 in 0 DC 10\nR1 in out 1k\nX1 out load\n.end\n", "out",
     -5.0 + std::sqrt(125.0), 1e-3},
};

class BuildExpression : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(BuildExpression, OperatingPointMatchesTheClosedForm) {
  const ExpressionCase& t = GetParam();
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, t.deck, "deck.cir"), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  const int node = kv::FindBuiltNode(c, t.probe);
  ASSERT_GT(node, 0);
  EXPECT_NEAR(kv::gEngine.Solution[size_t(node)], t.expected, t.tolerance * std::fabs(t.expected));
  kv::ReleaseBuild(c);
}

INSTANTIATE_TEST_SUITE_P(Decks, BuildExpression, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(BuildExpressionFaults, UnknownNodeOrBadSyntaxFailsOnThePart) {
  // Each value gives the expression language's own message for its fault.
  const struct { const char* value; int id; } cases[] = {
      {"{1k+V(NOSUCH)}", 10412}, {"{1k+*2}", 10403}, {"{}", 10635}};
  for (const auto& t : cases) {
    kv::ResetSimOptions();
    kv::NetlistMessages().Reset();
    kv::NetlistCircuit c;
    const std::string deck = std::string("t\nV1 in 0 DC 1\nR1 in 0 ") + t.value + "\n.end\n";
    EXPECT_EQ(kv::BuildCircuit(c, deck, "deck.cir"), 15055) << t.value;
    ASSERT_EQ(kv::NetlistMessages().collected.size(), 1u) << t.value << Messages();
    EXPECT_EQ(kv::NetlistMessages().collected.back().id, t.id) << t.value << Messages();
    EXPECT_EQ(kv::NetlistMessages().collected.back().Detail("Part:"), "R1") << t.value;
  }
}

}  // namespace

namespace {

// A resistance that grows with the time, R2 = 1k (1 + T / 1us): the divider
// gives OUT(t) = 10 R2 / (1k + R2), 20/3 V at 1 us and 7.5 V at 2 us.
TEST(BuildExpressionTransient, ResistanceFollowsTheTime) {
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, "t\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 {1k*(1+T*1e6)}\n.end\n", "deck.cir"), 0)
      << Messages();
  const int out = kv::FindBuiltNode(c, "out");
  ASSERT_GT(out, 0);
  std::vector<double> times, values;
  kvtest::TransientOptions o;
  o.tstop = 2e-6;
  o.printStep = 10e-9;
  o.maxStep = 10e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
              times.push_back(t);
              values.push_back(kv::gEngine.Solution[size_t(out)]);
            }),
            0);
  kv::ReleaseBuild(c);
  for (double t : {0.0, 0.5e-6, 1e-6, 2e-6}) {
    // The accepted point nearest to t, and the closed form at that point.
    size_t k = 0;
    for (size_t i = 0; i < times.size(); ++i)
      if (std::fabs(times[i] - t) < std::fabs(times[k] - t)) k = i;
    const double r2 = 1e3 * (1.0 + times[k] * 1e6);
    EXPECT_NEAR(values[k], 10.0 * r2 / (1e3 + r2), 1e-3) << times[k];
  }
}

}  // namespace
