// BSIM MOSFETs drawn in a schematic: the CMOS inverter of
// data/mosfet_inverter.cir with BSIM1, BSIM2 and BSIM3 models in its text
// area is built from the drawing and swept, and its transfer curve is
// ngspice's on the same circuit written as SPICE text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/analysis_runner.h"
#include "../common/collected_messages.h"
#include "../common/ngspice_runner.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"

namespace kv::test {
namespace {

struct ModelCase {
  const char* name;
  const char* models;  // MN and MP
};

const ModelCase kModels[] = {
    {"bsim1",
     ".MODEL MN NMOS(LEVEL=4 VFB=-0.85 PHI=0.78 K1=1.05 K2=0.06 ETA=0.004 MUZ=580 MUS=620 "
     "U0=0.055 U1=0.03 N0=200 TOX=0.025 VDD=5 XPART=1 CGDO=3e-10 CGSO=3e-10 JS=1e-4 CJ=4e-4)\n"
     ".MODEL MP PMOS(LEVEL=4 VFB=-0.25 PHI=0.75 K1=0.55 K2=0.02 ETA=0.006 MUZ=200 MUS=230 "
     "U0=0.12 U1=0.01 N0=200 TOX=0.025 VDD=5 XPART=1 CGDO=3e-10 CGSO=3e-10 JS=1e-4 CJ=5e-4)\n"},
    {"bsim2",
     ".MODEL MN NMOS(LEVEL=5 VFB=-0.9 PHI=0.8 K1=0.9 K2=0.05 ETA0=0.005 MU0=500 MUS0=600 MU20=2.2 "
     "MU30=8 MU40=-1 UA0=0.15 UB0=0.02 U10=0.1 U1D=0.3 N0=1.3 NB=0.2 ND=0.02 VOF0=1.5 VGHIGH=0.15 "
     "VGLOW=-0.12 TOX=0.02 VDD=5 VGG=5 VBB=-5 CGDO=3e-10 CGSO=3e-10 JS=1e-4 CJ=4e-4)\n"
     ".MODEL MP PMOS(LEVEL=5 VFB=-0.3 PHI=0.75 K1=0.55 K2=0.02 ETA0=0.006 MU0=200 MUS0=240 MU20=2 "
     "MU30=4 MU40=-0.5 UA0=0.1 UB0=0.01 U10=0.05 U1D=0.2 N0=1.4 NB=0.1 ND=0.02 VOF0=1.2 "
     "VGHIGH=0.15 VGLOW=-0.12 TOX=0.02 VDD=5 VGG=5 VBB=-5 CGDO=3e-10 CGSO=3e-10 JS=1e-4 CJ=5e-4)\n"},
    {"bsim3",
     ".MODEL MN NMOS(LEVEL=8 VERSION=3.2 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 K2=-0.012 "
     "U0=420 UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 RDSW=1100 PCLM=1.3 CGDO=2.5e-10 "
     "CGSO=2.5e-10 CJ=9e-4 CJSW=2.5e-10)\n"
     ".MODEL MP PMOS(LEVEL=8 VERSION=3.2 TOX=7.6n XJ=0.15u NCH=8.6e16 VTH0=-0.64 K1=0.45 K2=0.01 "
     "U0=135 UA=1.4e-9 UB=1.1e-21 UC=-4.5e-11 VSAT=1e5 RDSW=2300 PCLM=2.1 CGDO=3e-10 CGSO=3e-10 "
     "CJ=1.2e-3 CJSW=3e-10)\n"},
};

// The drawing with the cards in its text area (no multiplier: not every
// level of the peer takes one).
// Both iterate the currents to RELTOL 1e-6, so that the steep middle of the
// curve agrees to a millivolt.
const char* const kOptions = ".OPTIONS RELTOL=1e-6\n";

std::string DrawingWith(const std::string& cards) {
  const std::string models = kOptions + cards;
  std::ifstream in(std::string(KV_TEST_DATA) + "/mosfet_inverter.cir", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string file = s.str();
  file.erase(file.find(" M=2"), 4);
  file.resize(file.find("[Text Area]"));
  return file + "[Text Area]\nLen=" + std::to_string(models.size()) + "\n" + models + "\n";
}

// The drawing as SPICE text.
std::string DeckWith(const std::string& models) {
  return "bsim inverter\n" + std::string(kOptions) + models +
         "VDD VDD 0 DC 5\nVIN IN 0 DC 2.2\nVSUB SUB 0 DC -1\n"
         "MP1 OUT IN VDD VDD MP L=2u W=12u AD=24p AS=24p PD=28u PS=28u\n"
         "MN1 OUT IN 0 SUB MN L=2u W=4u AD=8p AS=8p PD=12u PS=12u\n"
         ".dc VIN 0 5 0.05\n.end\n";
}

class BsimSchematic : public LibraryFixture, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(BsimSchematic, DrawnInverterSweepsAsNgspice) {
  const ModelCase& k = GetParam();
  ResetSimOptions();
  NetlistMessages().Reset();
  LibraryFolders() = {folder.string()};
  std::ofstream(Path("inverter.cir"), std::ios::binary) << DrawingWith(k.models);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("inverter.cir"), kLoadSilent), 0);
  NetlistCircuit c;
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << kvtest::Messages();
  const int out = FindBuiltNode(c, "OUT");
  ASSERT_GT(out, 0);
  std::vector<double> xs, ys;
  ASSERT_EQ(kvtest::RunDcSweep(c, "VIN", 0.0, 5.0, 0.05, [&](double x) {
    xs.push_back(x);
    ys.push_back(gEngine.Solution[size_t(out)]);
  }), 0) << kvtest::Messages();
  ReleaseSchematicBuild(c, doc);
  ASSERT_EQ(xs.size(), 101u);
  // The output swings from the supply to ground.
  EXPECT_GT(ys.front(), 4.9);
  EXPECT_LT(ys.back(), 0.1);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const auto ng = kvtest::RunNgspice(DeckWith(k.models), {"v(out)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.size(), 2u);
  for (size_t i = 0; i < ng.columns[0].size(); ++i) {
    const double x = ng.columns[0][i];
    EXPECT_NEAR(kvtest::Interpolate(xs, ys, x), ng.columns[1][i], 1e-3) << "VIN " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, BsimSchematic, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test
