// Transistors drawn in a schematic build into the same devices as the same
// circuit written as SPICE text (which the peer comparisons check against
// ngspice): pins in the order of their parts, areas, models and the internal
// nodes of the series resistances. A bipolar, a junction, a GaAs and a MOS
// stage (with geometry, M and a body bias), and a CMOS inverter of two
// levels, drawn by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "../circuit/library_fixture.h"
#include "../common/collected_messages.h"
#include "../common/text_circuit.h"
#include "../common/analysis_runner.h"
#include "circuit/circuit_document.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"

namespace kv::test {
namespace {

const char* const kNodes[] = {"B", "C", "S", "D", "DM"};

// The drawing of data/transistor_stages.cir as text.
const char* const kDeck =
    "transistor stages\n"
    ".MODEL QN NPN(IS=2e-16 BF=150 VAF=80 RB=120 RE=1.5 RC=20 CJE=1.2p CJC=0.6p)\n"
    ".MODEL JN NJF(VTO=-2 BETA=1.3m LAMBDA=0.02 RD=10 RS=10 CGS=3p CGD=1.5p)\n"
    ".MODEL GF GASFET(LEVEL=2 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 RD=5 RS=5 RG=2)\n"
    ".MODEL MN NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.45 PHI=0.7 LAMBDA=0.04 TOX=20n RD=5 RS=5 "
    "RG=10 RB=20)\n"
    "VGM GM 0 DC 2\nRM VCC DM 10k\nVBM BM 0 DC -1\n"
    "M1 DM GM 0 BM MN L=2u W=10u AD=20p AS=20p PD=24u PS=24u M=2\n"
    "VCC VCC 0 DC 12\nVB IN 0 DC 2\nVG G 0 DC 1\nVGZ GZ 0 DC -0.5\n"
    "RB IN B 100k\nRC VCC C 4.7k\nRS S 0 2k\nRD VCC D 200\n"
    "Q1 C B 0 QN 2\nJ1 VCC G S JN 1.5\nZ1 D GZ 0 GF 1\n"
    ".end\n";

class SchematicTransistors : public LibraryFixture {};

TEST_F(SchematicTransistors, BuildAsTheirTextDoes) {
  ResetSimOptions();
  NetlistMessages().Reset();
  SetLibraryFolders({folder.string()});
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, std::string(KV_TEST_DATA) + "/transistor_stages.cir", kLoadSilent),
            0);
  NetlistCircuit c;
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << kvtest::Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  std::map<std::string, double> drawn;
  for (const char* n : kNodes) {
    const int node = FindBuiltNode(c, n);
    ASSERT_GT(node, 0) << n;
    drawn[n] = gEngine.Solution[size_t(node)];
  }
  ReleaseSchematicBuild(c, doc);

  kvtest::TextCircuit text;
  ASSERT_EQ(text.Build(kDeck), 0) << text.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  for (const char* n : kNodes) EXPECT_NEAR(drawn[n], text.Voltage(n), 1e-9) << n;
  // Every stage conducts, so a swapped pin or a lost area would show.
  EXPECT_LT(drawn["C"], 11.0);
  EXPECT_GT(drawn["S"], 1.0);
  EXPECT_LT(drawn["D"], 11.0);
  EXPECT_LT(drawn["DM"], 11.0);
}

// The drawing of data/mosfet_inverter.cir as text: a LEVEL 1 p-channel
// device with source, gate and bulk resistances over a LEVEL 3 n-channel one
// (M=2, drain and source behind RD and the sheet resistance) with its bulk
// at -1 V, both conducting at the input's 2.2 V.
const char* const kInverterDeck =
    "mosfet inverter\n"
    ".MODEL MN NMOS(LEVEL=3 VTO=0.75 TOX=20n NSUB=2e16 UO=550 THETA=0.08 VMAX=1.5e5 ETA=0.04 "
    "KAPPA=0.4 RD=20 RSH=30 JS=1u CJ=0.3m CGSO=0.3n CGDO=0.3n)\n"
    ".MODEL MP PMOS(LEVEL=1 VTO=-0.8 KP=40u GAMMA=0.5 PHI=0.7 LAMBDA=0.05 TOX=20n RS=10 RG=50 "
    "RB=100 JS=1u CJ=0.45m)\n"
    "VDD VDD 0 DC 5\nVIN IN 0 DC 2.2\nVSUB SUB 0 DC -1\n"
    "MP1 OUT IN VDD VDD MP L=2u W=12u AD=24p AS=24p PD=28u PS=28u\n"
    "MN1 OUT IN 0 SUB MN L=2u W=4u AD=8p AS=8p PD=12u PS=12u M=2\n.end\n";

TEST_F(SchematicTransistors, MosfetsBuildAsTheirTextDoes) {
  ResetSimOptions();
  NetlistMessages().Reset();
  SetLibraryFolders({folder.string()});
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, std::string(KV_TEST_DATA) + "/mosfet_inverter.cir", kLoadSilent),
            0);
  NetlistCircuit c;
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << kvtest::Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  const int out = FindBuiltNode(c, "OUT");
  ASSERT_GT(out, 0);
  const double drawn = gEngine.Solution[size_t(out)];
  ReleaseSchematicBuild(c, doc);

  kvtest::TextCircuit text;
  ASSERT_EQ(text.Build(kInverterDeck), 0) << text.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_NEAR(drawn, text.Voltage("OUT"), 1e-9);
  // Both devices conduct: a swapped pin or a lost size would move the output.
  EXPECT_GT(drawn, 0.2);
  EXPECT_LT(drawn, 4.8);
}

}  // namespace
}  // namespace kv::test
