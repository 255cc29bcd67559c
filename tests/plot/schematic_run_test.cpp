// A schematic circuit file runs through the same headless road as a SPICE
// deck: drawn in a schematic, the transistor stages sweep as their text does.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "../circuit/library_fixture.h"
#include "analysis/limits_fields.h"
#include "circuit/analysis_records.h"
#include "netlist/netlist_circuit.h"
#include "../common/ngspice_runner.h"
#include "run_fixture.h"

namespace kv::test {
namespace {

// data/transistor_stages.cir of the device tests, written as text.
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

// The sweep of the base source and the collector curve, as typed into the
// Analysis Limits of either circuit.
void SweepBase(CircuitAnalysisState& s) {
  s.dc.fields[kDcVariable1Name] = "VB";
  s.dc.fields[kDcVariable1Range] = "3,0,0.25";
  s.dc.fields[kDcVariable2Name].clear();
  s.dc.sweep1Mode = 0x1000;
  s.dc.sweep2Mode = 0;
  AnalysisCurveRow row;
  row.xExpr = "DCINPUT1";
  row.yExpr = "v(C)";
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  s.rows[2] = {row};
}

class SchematicRun : public LibraryFixture {};

TEST_F(SchematicRun, SweepsAsItsTextDoes) {
  SetLibraryFolders({folder.string()});
  // A copy beside the fixture's libraries: the run writes its numeric output
  // beside the circuit.
  std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/tests/devices/data/transistor_stages.cir",
                             Path("stages.cir"));
  const auto drawn = kvtest::RunFile(Path("stages.cir"), 2, &SweepBase);
  ASSERT_EQ(drawn.code, 0) << drawn.messages;
  const auto text = kvtest::RunDeck(kDeck, 2, "stages.cir", &SweepBase);
  ASSERT_EQ(text.code, 0) << text.messages;
  ASSERT_EQ(drawn.X().size(), 13u);
  ASSERT_EQ(text.X().size(), 13u);
  for (size_t i = 0; i < 13; ++i) {
    EXPECT_DOUBLE_EQ(drawn.X()[i], text.X()[i]);
    EXPECT_NEAR(drawn.Y()[i], text.Y()[i], 1e-9) << drawn.X()[i];
  }
  // The transistor turns on over the sweep.
  EXPECT_GT(drawn.Y().front() - drawn.Y().back(), 1.0);
}

// A circuit file written by hand may end its wires anywhere: here one
// wire runs from R1 past C1's pin, which lies inside it, to the flag OUT.
// It runs as the same circuit drawn with a wire end at each pin does: the
// RC step 1 - exp(-t / 1 ms) at OUT.
TEST_F(SchematicRun, AWireThroughPinsJoinsThem) {
  SetLibraryFolders({folder.string()});
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/examples/schematic_rc.cir", std::ios::binary);
  const std::string drawn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string byHand = drawn;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"Grids=16,10,28,10", "Grids=16,10,34,10"},
                                 {"[Wire]\nGrids=28,10,34,10\n\n", ""}}) {
    const size_t at = byHand.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    byHand.replace(at, from.size(), to);
  }
  for (const std::string* text : std::initializer_list<const std::string*>{&drawn, &byHand}) {
    std::ofstream(Path("rc.cir"), std::ios::binary) << *text;
    const auto run = kvtest::RunFile(Path("rc.cir"), 0);
    const char* what = text == &drawn ? "drawn" : "by hand";
    ASSERT_EQ(run.code, 0) << what << ": " << run.messages;
    ASSERT_EQ(run.curves.size(), 1u) << what;
    for (double t : {0.5e-3, 1e-3, 2e-3, 4e-3})
      EXPECT_NEAR(kvtest::Interpolate(run.X(), run.Y(), t), 1.0 - std::exp(-(t - 0.5e-6) / 1e-3), 2e-3)
          << what << " " << t;
  }
}

}  // namespace
}  // namespace kv::test
