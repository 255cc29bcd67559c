// The temperature a text circuit is built at: its .TEMP statement, and the
// nominal temperature TNOM at which its models were measured, reach the
// devices' temperature laws. Compared with ngspice on the same deck.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

struct TemperatureCase {
  const char* name;
  const char* deck;
};

// A diode forward biased through 1 k: its voltage falls by about 2 mV per
// kelvin, so a circuit left at 27 degrees misses by a tenth of a volt.
const TemperatureCase kTemperatures[] = {
    {"TEMP 100",
     "diode at 100 C\n.temp 100\nV1 in 0 DC 5\nR1 in d 1k\nD1 d 0 DX\n"
     ".model DX D(IS=1e-14 N=1.05 EG=1.11 XTI=3)\n.op\n.end\n"},
    {"TEMP 0",
     "diode at 0 C\n.temp 0\nV1 in 0 DC 5\nR1 in d 1k\nD1 d 0 DX\n"
     ".model DX D(IS=1e-14 N=1 RS=2)\n.op\n.end\n"},
    {"TNOM 50 at 27",
     "models measured at 50 C\n.options tnom=50\n.temp 27\nV1 in 0 DC 5\nR1 in d 1k\nD1 d 0 DX\n"
     ".model DX D(IS=1e-14 N=1)\n.op\n.end\n"},
    {"TNOM 50 at 100",
     "models measured at 50 C\n.options tnom=50\n.temp 100\nV1 in 0 DC 5\nR1 in d 1k\nD1 d 0 DX\n"
     ".model DX D(IS=1e-14 N=1)\n.op\n.end\n"},
};

class BuildTemperature : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(BuildTemperature, DiodeVoltageMatchesNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const TemperatureCase& t = GetParam();
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, t.deck, "deck.cir"), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  const int node = kv::FindBuiltNode(c, "d");
  ASSERT_GT(node, 0);
  const double ours = kv::gEngine.Solution[size_t(node)];
  kv::ReleaseBuild(c);
  kv::ResetSimOptions();
  const auto ng = kvtest::RunNgspice(t.deck, {"v(d)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  const double theirs = ng.columns.back()[0];
  EXPECT_NEAR(ours, theirs, 1e-4) << t.name;
}

INSTANTIATE_TEST_SUITE_P(Decks, BuildTemperature, ::testing::ValuesIn(kTemperatures), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
