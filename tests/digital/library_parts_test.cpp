// The shipped digital library (subcircuits of the master library NOM.LIB,
// found there as a circuit finds them) and the flip-flops it is built from:
// every part driven by a stimulus or a source through its truth table or
// count sequence, its outputs read from the run's digital curves within
// each step.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../platform/temp_folder.h"
#include "../plot/run_fixture.h"
#include "netlist/netlist_circuit.h"

namespace {

using kvtest::RunDeck;

// The level character ("0RF1XZ?") of a digital curve at time t.
char LevelAt(const kvtest::RunResult& r, size_t curve, double t) {
  const auto& x = r.X(curve);
  const auto& y = r.Y(curve);
  size_t i = 0;
  while (i + 1 < x.size() && x[i + 1] <= t) ++i;
  const int s = int(y.at(i));
  return (s & 0x1f8) == 0 ? 'Z' : "0RF1XZ?"[s & 7];
}

struct PartCase {
  const char* name;
  const char* lines;                  // stimulus and the part; steps of 100 ns from 0
  std::vector<std::string> outputs;   // probed nodes, in the order of the expected bits
  std::vector<std::string> expected;  // per step: the outputs' levels, the first output first
};

// A clock rising at 50 ns and every 100 ns after it. Each step of 100 ns
// is read 40 ns in, before its rising edge: step k shows the state after k
// rising edges.
#define KV_CLOCK "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 0 REPEAT 20 TIMES +50NS 1 +50NS 0 ENDREPEAT\n"
#define KV_COUNT_OUT {"Q3", "Q2", "Q1", "Q0"}
// A JK flip-flop in toggle mode (J = K = 1, preset and clear high) and the
// levels of its Q and QB after 0, 1 .. 7 edges.
#define KV_JKFF(clock, q, qb) \
  "U1 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI " clock " $D_HI $D_HI " q " " qb " D0_EFF IO_STD"
#define KV_TOGGLES {"01", "10", "01", "10", "01", "10", "01", "10"}

const PartCase kCases[] = {
    // From power-on (flip-flops start at 0) the counter counts each rising edge.
    {"CNT4 from power-on", KV_CLOCK "X1 CLK $D_HI Q0 Q1 Q2 Q3 CNT4\n", KV_COUNT_OUT,
     {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111", "1000", "1001", "1010", "1011", "1100", "1101",
      "1110", "1111", "0000", "0001"}},
    // CLRB low from 520 to 580 ns clears it at once and holds it through the
    // edge at 550 ns; counting goes on after.
    {"CNT4 cleared",
     KV_CLOCK "U1 STIM(1,1) $G_DPWR $G_DGND CLRB IO_STD 0NS 1 520NS 0 580NS 1\nX1 CLK CLRB Q0 Q1 Q2 Q3 CNT4\n",
     KV_COUNT_OUT, {"0000", "0001", "0010", "0011", "0100", "0000", "0000", "0001", "0010"}},
    {"CNT10", KV_CLOCK "X1 CLK $D_HI Q0 Q1 Q2 Q3 CNT10\n", KV_COUNT_OUT,
     {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111", "1000", "1001", "0000", "0001", "0010"}},
    // D is 1 for the edges at 50 and 250 ns.
    {"SHIFT4",
     KV_CLOCK "U1 STIM(1,1) $G_DPWR $G_DGND D IO_STD 0NS 1 100NS 0 200NS 1 300NS 0\n"
              "X1 CLK $D_HI D Q0 Q1 Q2 Q3 SHIFT4\n",
     {"Q0", "Q1", "Q2", "Q3"}, {"0000", "1000", "0100", "1010", "0101", "0010", "0001", "0000"}},
    // EN A1 A0 walks 000 .. 111.
    {"DEC2TO4",
     "U0 STIM(3,111) $G_DPWR $G_DGND EN A1 A0 IO_STD 0NS 000 100NS 001 200NS 010 300NS 011 400NS 100 500NS 101 "
     "600NS 110 700NS 111\nX1 A0 A1 EN Y0 Y1 Y2 Y3 DEC2TO4\n",
     {"Y3", "Y2", "Y1", "Y0"}, {"0000", "0000", "0000", "0000", "0001", "0010", "0100", "1000"}},
    // Data 0110 on D3..D0; S1 S0 walks 00 .. 11, then the data change under S = 10.
    {"MUX4",
     "U0 STIM(4,1111) $G_DPWR $G_DGND D3 D2 D1 D0 IO_STD 0NS 0110 400NS 1001\n"
     "U1 STIM(2,11) $G_DPWR $G_DGND S1 S0 IO_STD 0NS 00 100NS 01 200NS 10 300NS 11 400NS 10 500NS 01\n"
     "X1 D0 D1 D2 D3 S0 S1 Y MUX4\n",
     {"Y"}, {"0", "1", "1", "0", "0", "0"}},
    // G low at power-on: the latches hold 0000. G high: Q follows D; G low
    // from 300 ns: Q holds 0101 whatever D does.
    {"LATCH4",
     "U0 STIM(5,11111) $G_DPWR $G_DGND G D3 D2 D1 D0 IO_STD 0NS 00011 100NS 10011 200NS 10101 300NS 00101 "
     "400NS 01010 500NS 11100\nX1 G D0 D1 D2 D3 Q0 Q1 Q2 Q3 LATCH4\n",
     {"Q3", "Q2", "Q1", "Q0"}, {"0000", "0011", "0101", "0101", "0101", "1100"}},

    // A JK flip-flop with J = K = 1 toggles on each falling clock edge (100,
    // 200 .. ns), however its clock and outputs are wired: step k shows Q
    // after k edges, from 0 at power-on. (With an analog load on Q, see the
    // batch tests.)
    {"JKFF toggled by a stimulus", KV_CLOCK KV_JKFF("CLK", "Q", "QB") "\n", {"Q", "QB"}, KV_TOGGLES},
    {"JKFF toggled with Q through a buffer",
     KV_CLOCK KV_JKFF("CLK", "QI", "QBI") "\nU2 BUF $G_DPWR $G_DGND QI Q D0_GATE IO_STD\n"
              "U3 BUF $G_DPWR $G_DGND QBI QB D0_GATE IO_STD\n",
     {"Q", "QB"}, KV_TOGGLES},
    {"JKFF toggled with delays of 4 and 6 ns",
     KV_CLOCK "U1 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK $D_HI $D_HI Q QB JK46 IO_STD\n"
              ".MODEL JK46 UEFF (TPCLKQLHTY=4N TPCLKQHLTY=6N)\n",
     {"Q", "QB"}, KV_TOGGLES},
    // Through an inverter the edges that count are the clock's rising ones
    // (50, 150 .. ns): again k edges before step k is read.
    {"JKFF toggled through an inverter",
     KV_CLOCK "U2 INV $G_DPWR $G_DGND CLK CLKB D0_GATE IO_STD\n" KV_JKFF("CLKB", "Q", "QB") "\n", {"Q", "QB"},
     KV_TOGGLES},
    {"JKFF toggled by a clock repeated forever",
     "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 0 REPEAT FOREVER +50NS 1 +50NS 0 ENDREPEAT\n"
     KV_JKFF("CLK", "Q", "QB") "\n",
     {"Q", "QB"}, KV_TOGGLES},
    {"JKFF(2) toggled",
     KV_CLOCK "U1 JKFF(2) $G_DPWR $G_DGND $D_HI $D_HI CLK $D_HI $D_HI $D_HI $D_HI Q Q1 QB QB1 D0_EFF IO_STD\n",
     {"Q", "QB"}, KV_TOGGLES},
    // A D flip-flop fed its own QB toggles on each rising edge.
    {"DFF toggled", KV_CLOCK "U1 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK QB Q QB D0_EFF IO_STD\n", {"Q", "QB"},
     KV_TOGGLES},
    // J falls at 200 ns with the clock (both sources fall over 1 ns), Q
    // being 1 and K 1: from the J before the edge (toggle) and from the J
    // after it (reset) alike Q becomes 0, and stays 0 with J = 0.
    {"JKFF whose J falls with its clock",
     "VC CLK 0 PULSE(0 5 50n 1n 1n 49n 100n)\nVJ J 0 PULSE(5 0 200n 1n 1n 1u 2u)\n"
     "U1 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK J $D_HI Q QB D0_EFF IO_STD\n",
     {"Q", "QB"}, {"01", "10", "01", "01", "01"}},
    // Active-low preset and clear held by sources: a source at 5 V leaves
    // the flip-flop at its power-on level (0, or DIGINITSTATE) until its
    // first edge; one at 0 V holds it preset.
    {"DFF whose preset a source holds high",
     "VP PRE 0 5\n" KV_CLOCK "U1 DFF(1) $G_DPWR $G_DGND PRE $D_HI CLK $D_LO Q QB D0_EFF IO_STD\n", {"Q", "QB"},
     {"01", "01", "01", "01"}},
    {"DFF whose preset and clear sources hold high",
     "VP PRE 0 5\nVC CLR 0 5\n" KV_CLOCK "U1 DFF(1) $G_DPWR $G_DGND PRE CLR CLK $D_HI Q QB D0_EFF IO_STD\n",
     {"Q", "QB"}, {"01", "10", "10", "10"}},
    {"JKFF whose clear a source holds high from 1",
     ".OPTIONS DIGINITSTATE=1\nVC CLR 0 5\n" KV_CLOCK
     "U1 JKFF(1) $G_DPWR $G_DGND $D_HI CLR CLK $D_LO $D_LO Q QB D0_EFF IO_STD\n",
     {"Q", "QB"}, {"10", "10", "10", "10"}},
    {"DFF whose preset a source holds low",
     "VP PRE 0 0\n" KV_CLOCK "U1 DFF(1) $G_DPWR $G_DGND PRE $D_HI CLK $D_LO Q QB D0_EFF IO_STD\n", {"Q", "QB"},
     {"10", "10", "10", "10"}},
};

class DigitalLibrary : public ::testing::TestWithParam<PartCase> {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::string(KV_LIB_DIR) + "/NOM.LIB", folder_.File("NOM.LIB"));
    kv::SetLibraryFolders({folder_.Path()});
  }
  void TearDown() override { kv::SetLibraryFolders({}); }
  kv::test::TempFolder folder_;
};

TEST_P(DigitalLibrary, FollowsItsTruthTable) {
  const PartCase& c = GetParam();
  std::string deck = std::string("library part\n") + c.lines + ".tran 1n " +
                     std::to_string(100 * c.expected.size()) + "n\n";
  for (const std::string& o : c.outputs) deck += ".plot tran d(" + o + ")\n";
  deck += ".end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), c.outputs.size());
  for (size_t step = 0; step < c.expected.size(); ++step) {
    std::string seen;
    for (size_t o = 0; o < c.outputs.size(); ++o) seen += LevelAt(r, o, (100.0 * double(step) + 40) * 1e-9);
    EXPECT_EQ(seen, c.expected[step]) << c.name << " step " << step;
  }
}

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Parts, DigitalLibrary, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
