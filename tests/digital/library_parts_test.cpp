// The shipped digital library (subcircuits of the master library NOM.LIB,
// found there as a circuit finds them): every part driven by a stimulus
// through its truth table or count sequence, its outputs read from the
// run's digital curves within each step.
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
