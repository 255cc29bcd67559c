// Digital circuits written as a designer writes them, run through the
// program's transient driver: the edges of the probed nodes against hand
// calculations from the models' delays, and against ngspice's XSPICE gates
// where they express the same circuit.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "../common/ngspice_runner.h"
#include "../plot/run_fixture.h"
#include "core/preferences.h"

namespace {

using kvtest::RunDeck;

// The hand-worked edges and ngspice's gates pass pulses shorter than a
// gate's delay: the runs take the preference "Inertial Cancellation" off.
class TransportDelays {
 public:
  TransportDelays() { kv::GetPreferences().operationalOptions &= ~kv::kOptInertialCancellation; }
  ~TransportDelays() { kv::GetPreferences().operationalOptions = saved_; }

 private:
  int saved_ = kv::GetPreferences().operationalOptions;
};

struct Edge {
  double time;
  char level;
};

// The changes of a digital curve after its first point: (time, level
// character of "0RF1XZ?"; 'Z' when undriven).
std::vector<Edge> EdgesOf(const kvtest::RunResult& r, size_t curve) {
  std::vector<Edge> edges;
  const auto& x = r.X(curve);
  const auto& y = r.Y(curve);
  auto level = [](double v) {
    const int s = int(v);
    return (s & 0x1f8) == 0 ? 'Z' : "0RF1XZ?"[s & 7];
  };
  for (size_t i = 1; i < x.size(); ++i)
    if (level(y[i]) != level(y[i - 1])) edges.push_back({x[i], level(y[i])});
  return edges;
}

std::string Describe(const std::vector<Edge>& edges) {
  std::string s;
  for (const Edge& e : edges) s += std::to_string(e.time * 1e9) + "ns " + e.level + "\n";
  return s;
}

struct DeckCase {
  const char* name;
  const char* lines;  // parts and models; the run lasts 500 ns
  const char* probe;  // digital node
  std::vector<Edge> edges;  // expected, in nanoseconds
};

void PrintTo(const DeckCase& c, std::ostream* os) { *os << c.name; }

class DigitalDeck : public ::testing::TestWithParam<DeckCase> {};

TEST_P(DigitalDeck, EdgesFollowTheModelDelays) {
  const TransportDelays transport;
  const DeckCase& c = GetParam();
  const std::string deck = std::string("deck\n") + c.lines + ".MODEL IO UIO ()\n.tran 1n 500n\n.plot tran d(" +
                           c.probe + ")\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto edges = EdgesOf(r, 0);
  ASSERT_EQ(edges.size(), c.edges.size()) << Describe(edges);
  for (size_t i = 0; i < edges.size(); ++i) {
    EXPECT_NEAR(edges[i].time, c.edges[i].time * 1e-9, 1e-15) << i << "\n" << Describe(edges);
    EXPECT_EQ(edges[i].level, c.edges[i].level) << i << "\n" << Describe(edges);
  }
}

// A rises at 100 ns and falls at 300 ns; every gate has TPLH 11 ns and
// TPHL 7 ns typical (the run's delay selection).
#define KV_GATE_CHAIN                                                    \
  "U0 STIM(1,1) $G_DPWR $G_DGND A IO 0NS 0 100NS 1 300NS 0\n"            \
  "U1 INV $G_DPWR $G_DGND A B G IO\n"                                    \
  "U2 AND(2) $G_DPWR $G_DGND A B C G IO\n"                               \
  "U3 NOR(3) $G_DPWR $G_DGND A B C E G IO\n"                             \
  "U4 XOR $G_DPWR $G_DGND A E F G IO\n"                                  \
  ".MODEL G UGATE (TPLHMN=4N TPLHTY=11N TPLHMX=22N TPHLMN=2N TPHLTY=7N TPHLMX=15N)\n"

// Two tristate buffers on one bus: E1 enables D1 (0) from 100 to 200 ns,
// E2 enables D2 (0) from 200 ns; from 300 ns both are enabled, D2 at 1
// against D1 at 0; at 400 ns both let go. The delays differ by transition:
// TPLH 2, TPHL 3, TPLZ 4, TPHZ 5, TPZL 6, TPZH 7 ns.
#define KV_TRISTATE_BUS                                                                          \
  "U0 STIM(4,1111) $G_DPWR $G_DGND E1 E2 D1 D2 IO 0NS 0000 100NS 1000 200NS 0100 300NS 1101 400NS 0000\n" \
  "U1 BUF3 $G_DPWR $G_DGND D1 E1 BUS TRI IO\n"                                                   \
  "U2 BUF3 $G_DPWR $G_DGND D2 E2 BUS TRI IO\n"                                                   \
  ".MODEL TRI UTGATE (TPLHTY=2N TPHLTY=3N TPLZTY=4N TPHZTY=5N TPZLTY=6N TPZHTY=7N)\n"

const DeckCase kDecks[] = {
    // B = NOT A: falls 7 ns after A rises, rises 11 ns after A falls.
    {"Inverter", KV_GATE_CHAIN, "B", {{107, '0'}, {311, '1'}}},
    // C = A AND B: a glitch from A's rise (11 ns) to B's fall (107 + 7).
    {"AndGlitch", KV_GATE_CHAIN, "C", {{111, '1'}, {114, '0'}}},
    // E = NOR(A, B, C): high from A's fall + 11 to B's rise + 7.
    {"Nor", KV_GATE_CHAIN, "E", {{311, '1'}, {318, '0'}}},
    // F = A XOR E.
    {"Xor", KV_GATE_CHAIN, "F", {{111, '1'}, {307, '0'}, {322, '1'}, {325, '0'}}},
    // The first enable after the operating point leaves Z (TPZL), not X;
    // from 204 to 206 ns nothing drives the bus; two strong drivers that
    // disagree give X.
    {"TristateBus", KV_TRISTATE_BUS, "BUS",
     {{106, '0'}, {204, 'Z'}, {206, '0'}, {302, '1'}, {306, 'X'}, {404, '1'}, {405, 'Z'}}},
    // LOGICEXP computes A XNOR B with its gate model's zero delays; the
    // PINDLY after it (an I/O model, no timing model) delays rises by 2 ns
    // and falls by 5 ns (typical words of its DELAYs).
    {"LogicExpThroughPinDelay",
     "U0 STIM(2,11) $G_DPWR $G_DGND A B IO 0NS 00 100NS 01 200NS 11 300NS 10 400NS 00\n"
     "U1 LOGICEXP(2,1) $G_DPWR $G_DGND A B EQ D0 IO LOGIC: EQ = { ~(A ^ B) }\n"
     "U2 PINDLY(1,0,0) $G_DPWR $G_DGND EQ EQD IO\n"
     "+ PINDLY: EQD = { CASE(TRN_LH, DELAY(1NS,2NS,3NS), TRN_HL, DELAY(4NS,5NS,6NS), DELAY(7NS,8NS,9NS)) }\n"
     ".MODEL D0 UGATE ()\n",
     "EQD", {{105, '0'}, {202, '1'}, {305, '0'}, {402, '1'}}},
    // An array with complemented inputs (fuses true, complement for A, then
    // for B, per output): Y0 = NOR(A, NOT B), Y1 = NOR(NOT A).
    {"ComplementedInputArray",
     "U0 STIM(2,11) $G_DPWR $G_DGND A B IO 0NS 00 100NS 01 200NS 11 300NS 10\n"
     "U1 PLNORC(2,2) $G_DPWR $G_DGND A B Y0 Y1 PLD IO DATA=B$10010100$\n"
     ".MODEL PLD UPLD (TPLHTY=3N TPHLTY=4N)\n",
     "Y0", {{103, '1'}, {204, '0'}}},
    // An array of two inverters: the first takes A, the second B.
    {"InverterArray",
     "U0 STIM(2,11) $G_DPWR $G_DGND A B IO 0NS 00 100NS 10 200NS 01\n"
     "U1 INVA(2) $G_DPWR $G_DGND A B NA NB G IO\n.MODEL G UGATE (TPLHTY=11N TPHLTY=7N)\n",
     "NB", {{207, '0'}}},
    // A pull-up holds the bus at a weak 1 while no buffer drives it.
    {"PulledUpBus", KV_TRISTATE_BUS "U3 PULLUP(1) $G_DPWR $G_DGND BUS PU\n.MODEL PU UIO (DRVH=5K)\n", "BUS",
     {{106, '0'}, {204, '1'}, {206, '0'}, {302, '1'}, {306, 'X'}, {404, '1'}}},
};

INSTANTIATE_TEST_SUITE_P(Transient, DigitalDeck, ::testing::ValuesIn(kDecks),
                         [](const auto& info) { return std::string(info.param.name); });

// With the program's default "Inertial Cancellation" the AND's pulse of
// 3 ns, shorter than its 11 ns delay, never reaches C.
TEST(DigitalDeckPreferences, InertialCancellationSwallowsTheShortPulse) {
  const std::string deck = std::string("deck\n") + KV_GATE_CHAIN + ".MODEL IO UIO ()\n.tran 1n 500n\n.plot tran d(C)\n.end\n";
  ASSERT_NE(kv::GetPreferences().operationalOptions & kv::kOptInertialCancellation, 0);
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_TRUE(EdgesOf(r, 0).empty()) << Describe(EdgesOf(r, 0));
}

// A PLD array whose fuse map is the JEDEC file its U line names: '0'
// connects a fuse, so Y0 = A AND B and Y1 = A.
TEST(DigitalDeckFiles, ArrayTakesTheFuseMapTheLineNames) {
  kv::test::TempFolder folder;
  folder.Write("fuses.jed", "Y0 = A AND B, Y1 = A\n*\nQF4*\nF1*\nL0 0001*\n");
  const auto r = RunDeck("jedec\nU0 STIM(2,11) $G_DPWR $G_DGND A B IO 0NS 00 100NS 01 200NS 11 300NS 10\n"
                         "U1 PLAND(2,2) $G_DPWR $G_DGND A B Y0 Y1 PLD IO FILE=|" + folder.File("fuses.jed") + "|\n"
                         ".MODEL PLD UPLD (TPLHTY=3N TPHLTY=4N)\n.MODEL IO UIO ()\n.tran 1n 400n\n"
                         ".plot tran d(y0) d(y1)\n.end\n",
                         0);
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto y0 = EdgesOf(r, 0), y1 = EdgesOf(r, 1);
  ASSERT_EQ(y0.size(), 2u) << Describe(y0);
  EXPECT_NEAR(y0[0].time, 203e-9, 1e-15);
  EXPECT_NEAR(y0[1].time, 304e-9, 1e-15);
  ASSERT_EQ(y1.size(), 1u) << Describe(y1);
  EXPECT_NEAR(y1[0].time, 203e-9, 1e-15);
}

// The same circuits in ngspice's XSPICE gates and flip-flops with the same
// delays, inputs from steep analog edges through A/D bridges, outputs read
// through D/A bridges: each of our edges lies where the peer's output
// crosses the middle.
struct PeerDeck {
  const char* name;
  const char* ours;  // parts and models; the probes are plotted
  const char* peer;  // the whole peer deck without its control block
  std::vector<std::string> probes, peerProbes;
};

void PrintTo(const PeerDeck& c, std::ostream* os) { *os << c.name; }

class DigitalDeckPeer : public ::testing::TestWithParam<PeerDeck> {};

TEST_P(DigitalDeckPeer, EdgesAsXspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const TransportDelays transport;
  const PeerDeck& c = GetParam();
  const auto p = kvtest::RunNgspice(c.peer, c.peerProbes);
  ASSERT_TRUE(p.ok) << p.log;
  std::string plot = ".plot tran";
  for (const auto& probe : c.probes) plot += " d(" + probe + ")";
  const auto r = RunDeck(std::string("deck\n") + c.ours + ".MODEL IO UIO ()\n" + plot + "\n.end\n", 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  for (size_t k = 0; k < c.probes.size(); ++k) {
    const auto& t = p.columns[0];
    const auto& v = p.columns[k + 1];
    std::vector<double> crossings;
    for (size_t i = 1; i < t.size(); ++i)
      if ((v[i - 1] < 0.5) != (v[i] < 0.5))
        crossings.push_back(t[i - 1] + (0.5 - v[i - 1]) * (t[i] - t[i - 1]) / (v[i] - v[i - 1]));
    const auto edges = EdgesOf(r, k);
    ASSERT_EQ(edges.size(), crossings.size()) << c.probes[k] << "\n" << Describe(edges);
    for (size_t i = 0; i < edges.size(); ++i) EXPECT_NEAR(edges[i].time, crossings[i], 0.05e-9) << c.probes[k] << " " << i;
  }
}

const PeerDeck kPeerDecks[] = {
    {"GateChain", KV_GATE_CHAIN ".tran 1n 500n\n",
     "gate chain\nva an 0 PWL(0 0 99.99n 0 100n 5 299.99n 5 300n 0)\n"
     "aad [an] [a] adc1\n.model adc1 adc_bridge(in_low=2.5 in_high=2.5 rise_delay=1e-15 fall_delay=1e-15)\n"
     "a1 a b inv1\n.model inv1 d_inverter(rise_delay=11n fall_delay=7n)\n"
     "a2 [a b] c and1\n.model and1 d_and(rise_delay=11n fall_delay=7n)\n"
     "a3 [a b c] e nor1\n.model nor1 d_nor(rise_delay=11n fall_delay=7n)\n"
     "a4 [a e] f xor1\n.model xor1 d_xor(rise_delay=11n fall_delay=7n)\n"
     "ada [b c e f] [vb vc ve vf] dac1\n"
     ".model dac1 dac_bridge(out_low=0 out_high=1 t_rise=1e-12 t_fall=1e-12)\n"
     ".tran 0.05n 500n 0 0.05n\n.end\n",
     {"B", "C", "E", "F"}, {"v(vb)", "v(vc)", "v(ve)", "v(vf)"}},
    // A synchronous 4-bit counter: D flip-flops (clock to output 3 ns)
    // behind an inverter and XOR/AND carry gates of 1 ns, clocked every
    // 20 ns from 10 ns; the flip-flops' outputs written in one array.
    {"SynchronousCounter",
     "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO 0NS 0 REPEAT 21 TIMES +10NS 1 +10NS 0 ENDREPEAT\n"
     "U1 DFF(4) $G_DPWR $G_DGND $D_HI $D_HI CLK D0 D1 D2 D3 Q0 Q1 Q2 Q3 QB0 QB1 QB2 QB3 FF IO\n"
     "U5 INV $G_DPWR $G_DGND Q0 D0 G IO\nU6 XOR $G_DPWR $G_DGND Q0 Q1 D1 G IO\n"
     "U7 AND(2) $G_DPWR $G_DGND Q0 Q1 C1 G IO\nU8 XOR $G_DPWR $G_DGND C1 Q2 D2 G IO\n"
     "U9 AND(3) $G_DPWR $G_DGND Q0 Q1 Q2 C2 G IO\nU10 XOR $G_DPWR $G_DGND C2 Q3 D3 G IO\n"
     ".MODEL FF UEFF (TPCLKQLHTY=3N TPCLKQHLTY=3N)\n.MODEL G UGATE (TPLHTY=1N TPHLTY=1N)\n.tran 1n 420n\n",
     "sync counter\nvclk ca 0 PULSE(0 5 10n 1p 1p 10n 20n)\n"
     "aad [ca] [clk] adc1\n.model adc1 adc_bridge(in_low=2.5 in_high=2.5 rise_delay=1e-15 fall_delay=1e-15)\n"
     "a1 d0 clk NULL NULL q0 q0b ff\na2 d1 clk NULL NULL q1 q1b ff\n"
     "a3 d2 clk NULL NULL q2 q2b ff\na4 d3 clk NULL NULL q3 q3b ff\n"
     ".model ff d_dff(clk_delay=3n set_delay=1n reset_delay=1n rise_delay=1e-12 fall_delay=1e-12 ic=0)\n"
     "a5 q0 d0 inv1\n.model inv1 d_inverter(rise_delay=1n fall_delay=1n)\n"
     "a6 [q0 q1] d1 xor1\n.model xor1 d_xor(rise_delay=1n fall_delay=1n)\n"
     "a7 [q0 q1] c1 and1\n.model and1 d_and(rise_delay=1n fall_delay=1n)\n"
     "a8 [c1 q2] d2 xor1\na9 [q0 q1 q2] c2 and1\na10 [c2 q3] d3 xor1\n"
     "ada [q0 q1 q2 q3] [v0 v1 v2 v3] dac1\n"
     ".model dac1 dac_bridge(out_low=0 out_high=1 t_rise=1e-12 t_fall=1e-12)\n"
     ".tran 0.05n 420n 0 0.05n\n.end\n",
     {"Q0", "Q1", "Q2", "Q3"}, {"v(v0)", "v(v1)", "v(v2)", "v(v3)"}},
};

INSTANTIATE_TEST_SUITE_P(Transient, DigitalDeckPeer, ::testing::ValuesIn(kPeerDecks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
