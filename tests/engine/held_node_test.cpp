// Nodes held by .IC while the transient's operating point is found: the node
// has exactly its value, whatever the devices on it drive, and a loop of
// gain stages through the held node is cut there, so the ring's operating
// point is found by plain Newton iteration, as the peer finds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/analysis_runner.h"
#include "common/ngspice_runner.h"
#include "common/ring_decks.h"
#include "common/status_capture.h"
#include "common/text_circuit.h"
#include "engine/sim_options.h"

namespace {

struct HeldNodeCase {
  const char* what;
  std::string deck;
  const char* node;  // the node the .IC holds
  double value;      // its value at the operating point
};

const HeldNodeCase kHeldNodeCases[] = {
    // 3 mA flow into the held node from the divider.
    {"divider", "divider\nV1 a 0 5\nR1 a b 1k\nR2 b 0 1k\n.ic v(b)=1\n.tran 1n 10n\n.end\n", "b", 1.0},
    // The source's branch current is the node's only link to the source:
    // its row stays, the source wins over the holding conductance.
    {"source on the node", "source\nV1 b 0 2\nR1 b 0 1k\n.ic v(b)=1\n.tran 1n 10n\n.end\n", "b", 2.0},
    {"level-1 ring, 51 stages",
     kvtest::RingOscillatorDeck(kvtest::RingProcess::kLevelOne, 51, 1e-10, 50e-12), "n1", 0.0},
    // Around this ring the first linearisation has a loop gain near 1e52: a
    // held node that only had a conductance beside the devices floated with
    // the loop, the far stages started with the wrong polarity, and plain
    // Newton iteration ran out of iterations.
    {"BSIM3 ring, 201 stages",
     kvtest::RingOscillatorDeck(kvtest::RingProcess::kBsim3, 201, 1e-10, 20e-12), "n1", 0.0},
};

void PrintTo(const HeldNodeCase& c, std::ostream* os) { *os << c.what; }

class HeldNodes : public ::testing::TestWithParam<HeldNodeCase> {};

TEST_P(HeldNodes, HoldExactlyAndTheFirstAttemptFindsTheOperatingPoint) {
  const HeldNodeCase& c = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(c.deck), 0) << t.Messages();
  kvtest::StatusCapture bar;
  const std::vector<std::string>& status = bar.Shown();
  std::vector<double> held;
  const kvtest::TransientOptions o{.tstop = 1e-10, .printStep = 1e-11, .maxStep = 1e-11};
  ASSERT_EQ(kvtest::RunTransient(o, [&](double) { held.push_back(t.Voltage(c.node)); }), 0)
      << t.Messages();
  ASSERT_FALSE(held.empty());
  EXPECT_NEAR(held.front(), c.value, 1e-12);
  // Source stepping, the next attempt of the chain, shows its levels.
  EXPECT_TRUE(std::none_of(status.begin(), status.end(), [](const std::string& s) {
    return s.find("sources to") != std::string::npos;
  }));
  if (kvtest::NgspiceAvailable()) {
    const auto ng = kvtest::RunNgspice(c.deck, {std::string("v(") + c.node + ")"});
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(ng.columns.size(), 2u) << ng.log;
    EXPECT_NEAR(held.front(), ng.columns[1].front(), 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Transient, HeldNodes, ::testing::ValuesIn(kHeldNodeCases),
                         [](const ::testing::TestParamInfo<HeldNodeCase>& info) {
                           std::string n = info.param.what;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
