// What a subcircuit instance sees: the models, files and kinds its body
// names resolve in the instance's own scope first, then outwards.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/collected_messages.h"
#include "../common/ngspice_runner.h"
#include "../common/analysis_runner.h"
#include "engine/sim_options.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

namespace {

using kvtest::Messages;

// The kind of an expanded part, by its full scoped name.
std::string KindOf(const kv::NetlistCircuit& c, const char* name) {
  const kv::SpicePart* p = c.FindPartByName(name, -1);
  return p ? p->kindName : std::string("<no part>");
}

// A transistor read inside a definition takes its polarity from the model it
// names, looked up from the instance's scope outwards, as at the top level.
TEST(SubcircuitScope, TransistorPolarityFromTheModelTheInstanceSees) {
  const std::string deck =
      "polarity\n"
      ".model PTOP PMOS(LEVEL=1)\n"
      ".model QTOP PNP(BF=50)\n"
      ".subckt stage in out vdd\n"
      ".model PIN PMOS(LEVEL=1)\n"
      ".model QLAT LPNP(BF=20)\n"
      "M1 out in vdd vdd PIN\n"
      "M2 out in 0 0 NTOP\n"
      "M3 out in vdd vdd PTOP\n"
      "Q1 out in 0 QTOP\n"
      "Q2 out in 0 0 QTOP\n"
      "Q3 out in 0 QLAT\n"
      ".ends\n"
      ".model NTOP NMOS(LEVEL=1)\n"
      "VDD vdd 0 DC 5\n"
      "X1 a b vdd stage\n"
      "M9 b a vdd vdd PTOP\n"
      ".end\n";
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::PrepareCircuit(c, deck, "deck.cir", kv::kPrepareExpand | kv::kPrepareDigital), 0) << Messages();
  EXPECT_EQ(KindOf(c, "M9"), "PMOS");
  EXPECT_EQ(KindOf(c, "X1.M1"), "PMOS");
  EXPECT_EQ(KindOf(c, "X1.M2"), "NMOS");
  EXPECT_EQ(KindOf(c, "X1.M3"), "PMOS");
  EXPECT_EQ(KindOf(c, "X1.Q1"), "PNP");
  EXPECT_EQ(KindOf(c, "X1.Q2"), "PNP4");
  EXPECT_EQ(KindOf(c, "X1.Q3"), "PNP");
  kv::ReleaseBuild(c);
}

// A definition whose body includes a file: the included lines are part of
// every instance, in the instance's scope (its parameters, its pins), and a
// definition written in the included file is one nested in this definition.
TEST(SubcircuitScope, IncludeInsideADefinition) {
  const std::string folder = kv::platform::UseTemporaryProgramFolder();
  kv::SetLibraryFolders({folder});
  const std::string inc = kv::platform::JoinPath(folder, "lower.inc");
  const std::string nested = kv::platform::JoinPath(folder, "nested.inc");
  std::ofstream(inc) << "* the lower half of the divider\nR2 mid bot {r}\nRX mid bot {3*r}\n";
  std::ofstream(nested) << ".subckt leg a b\nR1 a b 2k\n.ends\nXL mid bot leg\n";
  const std::string deck =
      "include in a body\n"
      ".subckt div top bot mid params: r=1k\n"
      "R1 top mid {r}\n"
      ".include " + inc + "\n"
      ".ends\n"
      ".subckt div2 top bot mid\n"
      "R1 top mid 1k\n"
      ".include " + nested + "\n"
      ".ends\n"
      "V1 in 0 DC 7\n"
      "X1 in 0 a div params: r=2k\n"
      "X2 in 0 b div\n"
      "X3 in 0 c div2\n"
      ".op\n.end\n";
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, deck, "deck.cir"), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  std::vector<double> ours;
  for (const char* node : {"a", "b", "c"}) ours.push_back(kv::gEngine.Solution[size_t(kv::FindBuiltNode(c, node))]);
  kv::ReleaseBuild(c);
  // R1 = r over R2 || RX = r || 3r = 0.75 r: 7 x 0.75 / 1.75 = 3 V; R1 = 1k
  // over the leg's 2k: 7 x 2 / 3 V.
  EXPECT_NEAR(ours[0], 3.0, 1e-9);
  EXPECT_NEAR(ours[1], 3.0, 1e-9);
  EXPECT_NEAR(ours[2], 14.0 / 3.0, 1e-9);
  if (kvtest::NgspiceAvailable()) {
    const auto ng = kvtest::RunNgspice(deck, {"v(a)", "v(b)", "v(c)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(ours[i], ng.columns[ng.columns.size() - 3 + i][0], 1e-6) << i;
  }
  // An include file that is not there is named at its line of the definition.
  kv::NetlistMessages().Reset();
  const std::string missing = "missing\n.subckt s a b\nR1 a b 1k\n.inc nothere.inc\n.ends\nV1 in 0 1\nX1 in 0 s\n.end\n";
  EXPECT_EQ(kv::BuildCircuit(c, missing, "deck.cir"), 15055);
  ASSERT_FALSE(kv::NetlistMessages().collected.empty());
  EXPECT_EQ(kv::NetlistMessages().collected.back().id, 15022) << Messages();
  EXPECT_EQ(kv::NetlistMessages().collected.back().Detail("Line:"), "4");
  kv::platform::SetProgramFolderForTest("");
  std::filesystem::remove_all(folder);
  kv::SetLibraryFolders({});
}

}  // namespace

