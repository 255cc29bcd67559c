// SPICE decks built by the circuit build and run by the engine's thin
// transient driver, against ngspice run on the very same text. The decks use
// only what both simulators define the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../common/collected_messages.h"
#include "../common/ngspice_runner.h"
#include "../common/analysis_runner.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/device_lists.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

using kvtest::Messages;

// One deck and the nodes to check in it. The same text goes to kv::BuildCircuit and to ngspice, so
// a new case needs only a table row; no expected voltages are stored, because ngspice supplies
// them during the run.
struct OperatingPointCase {
  const char* name;
  const char* deck;
  // Bare node names as the deck writes them. The test looks each one up in the built circuit and
  // wraps it as v(name) for ngspice, so the order here also fixes the order of the compared
  // columns.
  std::vector<const char*> probes;
};

// POLY coefficients run constant, linear terms, then squares and cross terms: with a = 1.5 and b =
// -0.7, E1 of the quadratic deck gives 0.5 + 1.5 - 1.4 + 0.675 - 0.42 + 0.1225 = 0.9775 V. The
// function deck tells evaluated arguments from pasted text: fa(1+1,3) is 2*3+1 = 7, while 1+1*3+1
// would be 5. In the defaults deck a call with r1=2k must get r2=4k and so 2 V at b; reading the
// circuit's r1=5k instead would make r2 10k and b 2.5 V.
const OperatingPointCase kOperatingPoints[] = {
    {"resistive divider",
     "divider test\n"
     "V1 in 0 DC 10\n"
     "R1 in mid 1k\n"
     "R2 mid out 2k\n"
     "R3 out 0 3k\n"
     ".op\n.end\n",
     {"mid", "out"}},
    {"deck whose title line is a comment",
     "* divider whose title is a comment line\n"
     "V1 in 0 DC 9\n"
     "R1 in mid 2k\n"
     "R2 mid 0 1k\n"
     ".op\n.end\n",
     {"mid"}},
    {"controlled sources with POLY",
     "controlled sources test\n"
     "V1 in 0 DC 2\n"
     "R1 in 0 1k\n"
     "V2 in2 0 DC 0.5\n"
     "R2 in2 0 1k\n"
     "E1 e 0 in 0 3\n"
     "RE e 0 1k\n"
     "G1 0 g in 0 1m\n"
     "RG g 0 2k\n"
     "VS in s 0\n"
     "RS s 0 500\n"
     "F1 0 f VS 2\n"
     "RF f 0 1k\n"
     "H1 h 0 VS 100\n"
     "RH h 0 1k\n"
     "E2 p2 0 POLY(2) in 0 in2 0 0.5 2 -1\n"
     "RP2 p2 0 1k\n"
     "G2 0 g2 POLY(2) in 0 in2 0 1m 1m 2m\n"
     "RG2 g2 0 1k\n"
     "F2 0 f2 POLY(1) VS 0.1m 3\n"
     "RF2 f2 0 1k\n"
     "H2 h2 0 POLY(2) VS V2 1 50 20\n"
     "RH2 h2 0 1k\n"
     ".op\n.end\n",
     {"e", "g", "f", "h", "p2", "g2", "f2", "h2"}},
    {"POLY sources with quadratic and cross terms",
     "nonlinear POLY test\n"
     "V1 a 0 DC 1.5\n"
     "R1 a 0 1k\n"
     "V2 b 0 DC -0.7\n"
     "R2 b 0 1k\n"
     "E1 e 0 POLY(2) a 0 b 0 0.5 1 2 0.3 0.4 0.25\n"
     "RE e 0 1k\n"
     "G1 0 g POLY(2) a 0 b 0 1m 0 0 2m 1m 0.5m\n"
     "RG g 0 1k\n"
     "VS a s 0\n"
     "RS s 0 500\n"
     "H1 h 0 POLY(1) VS 0.1 100 2000\n"
     "RH h 0 1k\n"
     "F1 0 f POLY(2) VS V2 0 1 0 0 0 5\n"
     "RF f 0 1k\n"
     "V3 p 0 DC 1\n"
     "R5 p m 1k\n"
     "R6 m 0 1k\n"
     "E3 q m POLY(1) m 0 0 0 0.5\n"
     "R7 q 0 1k\n"
     ".op\n.end\n",
     {"e", "g", "h", "f", "m", "q"}},
    {"subcircuit used twice with parameters",
     "subcircuit used twice test\n"
     ".subckt divider top bot mid params: rtop=1k rbot=1k\n"
     "R1 top mid {rtop}\n"
     "R2 mid bot {rbot}\n"
     ".ends\n"
     "V1 in 0 DC 12\n"
     "X1 in 0 a divider params: rtop=1k rbot=2k\n"
     "X2 a 0 b divider params: rtop=3k\n"
     "RL b 0 10k\n"
     ".op\n.end\n",
     {"a", "b"}},
    {"nested subcircuits",
     "nested subcircuits test\n"
     ".subckt half a b params: r=1k\n"
     "R1 a m {r}\n"
     "R2 m b {r}\n"
     ".ends\n"
     ".subckt pair in out params: r=1k\n"
     "X1 in mid half params: r={r}\n"
     "X2 mid out half params: r={2*r}\n"
     "RM mid 0 {3*r}\n"
     ".ends\n"
     "V1 in 0 DC 5\n"
     "XA in x pair params: r=1k\n"
     "XB x y pair params: r=500\n"
     "RL y 0 2k\n"
     ".op\n.end\n",
     {"x", "y"}},
    {"subcircuit defaults read the call's own parameters",
     "defaults test\n"
     ".param r1=5k\n"
     ".subckt div top bot mid params: r1=1k r2={r1*2}\n"
     "R1 top mid {r1}\n"
     "R2 mid bot {r2}\n"
     ".ends\n"
     "V1 in 0 DC 3\n"
     "X1 in 0 a div params: r1=1k\n"
     "X2 in 0 b div params: r1=2k\n"
     "X3 in 0 c div\n"
     ".op\n.end\n",
     {"a", "b", "c"}},
    {"parameters of the circuit",
     "param test\n"
     ".param rtop=2k rbot={rtop*3}\n"
     "V1 in 0 DC 8\n"
     "R1 in m {rtop}\n"
     "R2 m 0 {rbot}\n"
     "E1 e 0 m 0 {rbot/rtop}\n"
     "RE e 0 1k\n"
     ".op\n.end\n",
     {"m", "e"}},
    {"functions whose bodies are sums, called with sums and from a parameter",
     "func test\n"
     ".func fa(x,y) {x*y+1}\n"
     ".func ga(x) {fa(x,x)*2}\n"
     ".param base=100\n"
     ".param rb={ga(1)*base}\n"
     "V1 in 0 1\n"
     "R1 in out {ga(3)*base}\n"
     "R2 out 0 {fa(1+1,3)*base}\n"
     "R3 out 0 {rb}\n"
     ".op\n.end\n",
     {"out"}},
    {"network of all four controlled sources with a diode",
     "controlled source network test\n"
     "V1 in 0 DC 0.5 SIN(0.5 1 1k)\n"
     "R1 in s 1k\n"
     "C1 s 0 100n\n"
     "E1 e 0 s 0 2\n"
     "RE e 0 1k\n"
     "G1 0 g e 0 1m\n"
     "RG g 0 2k\n"
     "VF e fm 0\n"
     "F1 0 f VF 0.5\n"
     "RF1 fm 0 1k\n"
     "RF2 f 0 1k\n"
     "VH g hm 0\n"
     "H1 h 0 VH 500\n"
     "RH1 hm 0 1k\n"
     "RH2 h 0 1k\n"
     ".model DX D(IS=1e-15 N=1.2)\n"
     "DX1 h dx DX\n"
     "RDX dx 0 470\n"
     ".op\n.end\n",
     {"s", "e", "g", "f", "h", "dx"}},
};

// Adds no set-up or clean-up of its own, so the test body has to reset the global options and
// messages and release the build itself.
class BuildOperatingPoint : public ::testing::TestWithParam<OperatingPointCase> {};

// Solves the deck with the engine first, copies the probe voltages out, releases the build, and
// only then runs ngspice. The engine's solution is global, so the copies are what the comparison
// at the end relies on.
TEST_P(BuildOperatingPoint, MatchesNgspice) {
  // Checked before anything is built, so a machine without ngspice reports a skip and leaves the
  // global state untouched.
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const OperatingPointCase& t = GetParam();
  // Options live in a global and a deck's .options line changes them, so they go back to their
  // defaults before the build reads this deck. After the build would be too late: the reset would
  // wipe the deck's own settings.
  kv::ResetSimOptions();
  // The message collector is shared by the tests as well; emptying it keeps an earlier deck's
  // messages from mixing with this one's.
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  // Zero means the build succeeded. Nothing below makes sense without a circuit, hence ASSERT and
  // not EXPECT.
  ASSERT_EQ(kv::BuildCircuit(c, t.deck, "deck.cir"), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  std::vector<std::string> vectors;
  std::vector<double> ours;
  for (const char* p : t.probes) {
    vectors.push_back(std::string("v(") + p + ")");
    const int node = kv::FindBuiltNode(c, p);
    // The index becomes an unsigned subscript on the next line, where a negative value would turn
    // into a huge one, so zero and below stop the test here.
    ASSERT_GT(node, 0) << p;
    ours.push_back(kv::gEngine.Solution[size_t(node)]);
  }
  // Comes after the last lookup in c and the last read of the solution; from here on the test uses
  // only its own copies.
  kv::ReleaseBuild(c);
  const auto ng = kvtest::RunNgspice(t.deck, vectors);
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_GE(ng.columns.size(), t.probes.size());
  // Takes the last columns, one for each probe, so a leading scale column does no harm: two probes
  // and three columns give an offset of 1, and two columns give 0. The assertion above keeps the
  // unsigned subtraction from wrapping.
  const size_t offset = ng.columns.size() - t.probes.size();
  for (size_t i = 0; i < t.probes.size(); ++i) {
    // An operating point is a single solution, so the first row of the column holds the value.
    const double theirs = ng.columns[i + offset][0];
    // The relative part governs ordinary voltages and the absolute part keeps the bound above zero
    // for a node near 0 V. At 5 V the allowance is 5 uV + 1 nV.
    EXPECT_NEAR(ours[i], theirs, 1e-6 * std::fabs(theirs) + 1e-9) << t.probes[i];
  }
}

// Each table row becomes a test of its own, so one failing deck doesn't hide the others and can be
// run alone by its name.
INSTANTIATE_TEST_SUITE_P(Decks, BuildOperatingPoint, ::testing::ValuesIn(kOperatingPoints),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so "resistive divider" becomes "resistive_divider".
                           // Names must still differ after this replacement. The cast matters
                           // because isalnum is undefined for negative char values.
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A transient deck with the limits and tolerance for its comparison. ngspice takes its limits from
// the deck's .tran line while the engine's driver is handed the numbers stored here, so the two
// have to agree.
struct TransientCase {
  const char* name;
  const char* deck;  // its .tran line: step, stop, 0, maximum step
  std::vector<const char*> probes;
  // In seconds, repeating the .tran line: ".tran 10n 20u 0 50n" goes with 20e-6, 10e-9, 50e-9.
  // Note the order here, stop time first. Changing one side alone would make the two simulators
  // run different analyses.
  double tstop, printStep, maxStep;
  double tolerance;  // of each probe's range, on a common grid
  // The test compares this with the flag the build took from the deck, so a row whose .tran says
  // uic must set it to true.
  bool uic = false;  // the deck's .tran asks for UIC
};

// The rows ending in "gear" repeat the circuit before them with .options method=gear, so both
// integration methods face the same network. The two initial-condition decks differ in kind: with
// uic the capacitor starts at its own IC of 2 V and decays with 1k x 1n = 1 us, while .ic v(b)=-1
// holds the node during the operating point, after which it settles towards 1 V x 2k/3k = 0.667 V.
const TransientCase kTransients[] = {
    {"RC pulse",
     "RC test\n"
     "V1 in 0 PULSE(0 1 1u 0.1u 0.1u 5u 10u)\n"
     "R1 in out 1k\n"
     "C1 out 0 1n\n"
     ".tran 10n 20u 0 50n\n.end\n",
     {"out"}, 20e-6, 10e-9, 50e-9, 2e-3},
    {"series RLC sine",
     "RLC test\n"
     "V1 in 0 SIN(0 1 100k)\n"
     "R1 in a 10\n"
     "L1 a b 100u\n"
     "C1 b 0 10n\n"
     ".tran 10n 40u 0 20n\n.end\n",
     {"a", "b"}, 40e-6, 10e-9, 20e-9, 3e-3},
    {"diode bridge with smoothing capacitor",
     "bridge test\n"
     ".model DR D(IS=1e-14 N=1.05 RS=0.5 CJO=20p TT=5n)\n"
     "V1 a b SIN(0 10 50)\n"
     "D1 a p DR\n"
     "D2 b p DR\n"
     "D3 0 a DR\n"
     "D4 0 b DR\n"
     "RL p 0 1k\n"
     "CL p 0 100u\n"
     ".tran 0.1m 60m 0 0.1m\n.end\n",
     {"p", "a"}, 60e-3, 1e-4, 1e-4, 2e-3},
    {"diode bridge with smoothing capacitor gear",
     "bridge gear test\n"
     ".options method=gear\n"
     ".model DR D(IS=1e-14 N=1.05 RS=0.5 CJO=20p TT=5n)\n"
     "V1 a b SIN(0 10 50)\n"
     "D1 a p DR\n"
     "D2 b p DR\n"
     "D3 0 a DR\n"
     "D4 0 b DR\n"
     "RL p 0 1k\n"
     "CL p 0 100u\n"
     ".tran 0.1m 60m 0 0.1m\n.end\n",
     {"p", "a"}, 60e-3, 1e-4, 1e-4, 2e-3},
    {"RC ladder pulse",
     "RC ladder test\n"
     "V1 n0 0 PULSE(0 1 1u 0.1u 0.1u 5u 10u)\n"
     "R1 n0 n1 1k\nC1 n1 0 200p\nR2 n1 n2 1k\nC2 n2 0 200p\nR3 n2 n3 1k\nC3 n3 0 200p\n"
     "R4 n3 n4 1k\nC4 n4 0 200p\nR5 n4 n5 1k\nC5 n5 0 200p\n"
     ".tran 10n 20u 0 100n\n.end\n",
     {"n1", "n5"}, 20e-6, 1e-8, 1e-7, 2e-3},
    {"RC ladder pulse gear",
     "RC ladder gear test\n"
     ".options method=gear\n"
     "V1 n0 0 PULSE(0 1 1u 0.1u 0.1u 5u 10u)\n"
     "R1 n0 n1 1k\nC1 n1 0 200p\nR2 n1 n2 1k\nC2 n2 0 200p\nR3 n2 n3 1k\nC3 n3 0 200p\n"
     "R4 n3 n4 1k\nC4 n4 0 200p\nR5 n4 n5 1k\nC5 n5 0 200p\n"
     ".tran 10n 20u 0 100n\n.end\n",
     {"n1", "n5"}, 20e-6, 1e-8, 1e-7, 2e-3},
    {"subcircuit stages with parameters",
     "RC stages test\n"
     ".subckt stage in out params: r=1k c=1n\n"
     "R1 in out {r}\n"
     "C1 out 0 {c}\n"
     ".ends\n"
     "V1 in 0 PULSE(0 1 0.5u 0.1u 0.1u 5u 10u)\n"
     "X1 in mid stage params: r=2k\n"
     "X2 mid out stage params: r=1k c=2n\n"
     ".tran 10n 20u 0 50n\n.end\n",
     {"mid", "out"}, 20e-6, 10e-9, 50e-9, 2e-3},
    {"POLY source squaring a sine into an RC load",
     "POLY transient test\n"
     "V1 a 0 SIN(0 2 100k)\n"
     "R1 a 0 1k\n"
     "E1 e 0 POLY(1) a 0 0.1 0.5 0.75\n"
     "R2 e out 1k\n"
     "C1 out 0 1n\n"
     "G1 0 g POLY(2) a 0 out 0 0 1m 0 0.5m 0.2m\n"
     "RG g 0 1k\n"
     ".tran 10n 20u 0 20n\n.end\n",
     {"e", "out", "g"}, 20e-6, 10e-9, 20e-9, 2e-3},
    {"LC ladder pulse",
     "LC ladder test\n"
     "V1 in 0 PULSE(0 1 0.2u 20n 20n 2u 4u)\n"
     "RS in n0 50\n"
     "L1 n0 n1 250n\nC1 n1 0 100p\nL2 n1 n2 250n\nC2 n2 0 100p\nL3 n2 n3 250n\nC3 n3 0 100p\n"
     "RL n3 0 50\n"
     ".tran 1n 8u 0 5n\n.end\n",
     {"n1", "n3"}, 8e-6, 1e-9, 5e-9, 5e-3},
    {"LC ladder pulse gear",
     "LC ladder gear test\n"
     ".options method=gear\n"
     "V1 in 0 PULSE(0 1 0.2u 20n 20n 2u 4u)\n"
     "RS in n0 50\n"
     "L1 n0 n1 250n\nC1 n1 0 100p\nL2 n1 n2 250n\nC2 n2 0 100p\nL3 n2 n3 250n\nC3 n3 0 100p\n"
     "RL n3 0 50\n"
     ".tran 1n 8u 0 5n\n.end\n",
     {"n1", "n3"}, 8e-6, 1e-9, 5e-9, 5e-3},
    {"LC ladder of five sections",
     "LC ladder of five sections test\n"
     "V1 in 0 PULSE(0 1 0.2u 20n 20n 2u 4u)\n"
     "RS in n0 50\n"
     "L1 n0 n1 250n\nC1 n1 0 100p\nL2 n1 n2 250n\nC2 n2 0 100p\nL3 n2 n3 250n\nC3 n3 0 100p\n"
     "L4 n3 n4 250n\nC4 n4 0 100p\nL5 n4 n5 250n\nC5 n5 0 100p\n"
     "RL n5 0 50\n"
     ".tran 1n 8u 0 5n\n.end\n",
     {"n2", "n5"}, 8e-6, 1e-9, 5e-9, 5e-3},
    {"LC ladder of five sections gear",
     "LC ladder of five sections gear test\n"
     ".options method=gear\n"
     "V1 in 0 PULSE(0 1 0.2u 20n 20n 2u 4u)\n"
     "RS in n0 50\n"
     "L1 n0 n1 250n\nC1 n1 0 100p\nL2 n1 n2 250n\nC2 n2 0 100p\nL3 n2 n3 250n\nC3 n3 0 100p\n"
     "L4 n3 n4 250n\nC4 n4 0 100p\nL5 n4 n5 250n\nC5 n5 0 100p\n"
     "RL n5 0 50\n"
     ".tran 1n 8u 0 5n\n.end\n",
     {"n2", "n5"}, 8e-6, 1e-9, 5e-9, 5e-3},
    {"coupled inductors",
     "transformer test\n"
     "V1 in 0 SIN(0 5 10k)\n"
     "R1 in p 10\n"
     "L1 p 0 1m\n"
     "L2 s 0 4m\n"
     "K1 L1 L2 0.95\n"
     "RL s 0 100\n"
     ".tran 0.1u 0.3m 0 1u\n.end\n",
     {"p", "s"}, 0.3e-3, 1e-7, 1e-6, 3e-3},
    {"half-wave rectifier with EXP drive",
     "half-wave test\n"
     ".model DH D(IS=2e-14 CJO=5p VJ=0.7 M=0.4)\n"
     "V1 in 0 EXP(-2 3 1u 2u 6u 1u)\n"
     "R1 in a 100\n"
     "D1 a out DH\n"
     "RL out 0 1k\n"
     "CL out 0 1n\n"
     ".tran 10n 12u 0 10n\n.end\n",
     {"out", "a"}, 12e-6, 1e-8, 1e-8, 3e-3},
    {"PWL into RL",
     "PWL test\n"
     "V1 in 0 PWL(0 0 1u 1 3u 1 3.5u -0.5 6u 0)\n"
     "R1 in a 100\n"
     "L1 a 0 100u\n"
     ".tran 10n 8u 0 50n\n.end\n",
     {"a"}, 8e-6, 1e-8, 5e-8, 2e-3},
    {"controlled sources from a sine",
     "controlled sources test\n"
     "V1 in 0 SIN(0.5 1 1k)\n"
     "R1 in s 1k\n"
     "C1 s 0 100n\n"
     "E1 e 0 s 0 2\n"
     "RE e 0 1k\n"
     "G1 0 g e 0 1m\n"
     "RG g 0 2k\n"
     "VF e fm 0\n"
     "F1 0 f VF 0.5\n"
     "RF1 fm 0 1k\n"
     "RF2 f 0 1k\n"
     "VH g hm 0\n"
     "H1 h 0 VH 500\n"
     "RH1 hm 0 1k\n"
     "RH2 h 0 1k\n"
     ".tran 10u 3m 0 10u\n.end\n",
     {"e", "g", "f", "h"}, 3e-3, 1e-5, 1e-5, 2e-3},
    {"RC discharge from a capacitor initial condition",
     "capacitor initial condition test\n"
     "R1 a 0 1k\n"
     "C1 a 0 1n IC=2\n"
     ".tran 10n 5u 0 10n uic\n.end\n",
     {"a"}, 5e-6, 1e-8, 1e-8, 2e-3, true},
    {"RC discharge from an .IC operating point",
     "operating point initial condition test\n"
     "V1 in 0 DC 1\n"
     "R1 in b 1k\n"
     "R2 b 0 2k\n"
     "C2 b 0 1n\n"
     ".ic v(b)=-1\n"
     ".tran 10n 10u 0 10n\n.end\n",
     {"b"}, 10e-6, 1e-8, 1e-8, 2e-3},
    {"POLY summer of two sines",
     "POLY summer test\n"
     "V1 a 0 SIN(0 1 10k)\n"
     "V2 b 0 SIN(0.5 0.5 30k)\n"
     "RA a 0 1k\n"
     "RB b 0 1k\n"
     "E1 s 0 POLY(2) a 0 b 0 0.2 1 -2\n"
     "R1 s o 1k\n"
     "C1 o 0 10n\n"
     ".tran 0.1u 200u 0 0.1u\n.end\n",
     {"s", "o"}, 200e-6, 1e-7, 1e-7, 2e-3},
    // The missing delay is 0 and the missing edges, width and period make
    // one step that holds to the end of the run.
    {"PULSE with only its two levels",
     "PULSE levels test\n"
     "V1 in 0 PULSE(0 1)\n"
     "R1 in out 1k\n"
     "C1 out 0 1n\n"
     ".tran 10n 5u 0 10n\n.end\n",
     {"in", "out"}, 5e-6, 1e-8, 1e-8, 2e-3},
};

// A separate fixture from the operating-point one because its parameter type differs; it too
// leaves resets and release to the test body.
class BuildTransient : public ::testing::TestWithParam<TransientCase> {};

// Records the engine's waveforms through a callback, releases the build, runs ngspice on the same
// text, and then compares both on a common time grid, since the two simulators choose their time
// points independently.
TEST_P(BuildTransient, MatchesNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const TransientCase& t = GetParam();
  // Matters for the gear rows in particular: without it the method chosen by one deck would carry
  // over into the next. It has to precede the build, which applies the deck's own options.
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, t.deck, "deck.cir"), 0) << Messages();
  // The .TRAN statement reached the circuit's transient limits.
  EXPECT_FALSE(c.analysis->transient.fields[kv::kTranTimeRange].empty());
  // Nodes are looked up once, before the run, so that the callback only has to index the solution.
  std::vector<int> index;
  for (const char* p : t.probes) {
    index.push_back(kv::FindBuiltNode(c, p));
    ASSERT_GT(index.back(), 0) << p;
  }
  std::vector<double> times;
  // One series for each probe, all sharing the time vector above; the callback appends to both
  // together, so sample k of a series belongs to times[k].
  std::vector<std::vector<double>> ours(t.probes.size());
  kvtest::TransientOptions o;
  o.tstop = t.tstop;
  o.printStep = t.printStep;
  o.maxStep = t.maxStep;
  o.uic = t.uic;
  // Guards the table as well as the build: a deck with uic and a row without it, or the reverse,
  // would start the two simulators from different states.
  EXPECT_EQ(c.useInitialConditions, t.uic);
  // The solution vector holds only the current time point while the callback runs, so the values
  // are copied out at each call to build up the waveform.
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    times.push_back(time);
    for (size_t i = 0; i < index.size(); ++i) ours[i].push_back(kv::gEngine.Solution[size_t(index[i])]);
  }), 0);
  // The waveforms are already copied, so the circuit can go before the external run and the
  // comparison.
  kv::ReleaseBuild(c);

  std::vector<std::string> vectors;
  for (const char* p : t.probes) vectors.push_back(std::string("v(") + p + ")");
  const auto ng = kvtest::RunNgspice(t.deck, vectors);
  ASSERT_TRUE(ng.ok) << ng.log;
  // An exact count, unlike in the operating-point test, because the code below relies on column 0
  // being time and the probes following it in order from column 1.
  ASSERT_EQ(ng.columns.size(), t.probes.size() + 1) << ng.log;
  const int grid = 400;
  for (size_t i = 0; i < t.probes.size(); ++i) {
    const auto& ys = ng.columns[i + 1];
    // The swing is measured on ngspice's waveform, the reference, so an error in the engine's own
    // swing can't widen the tolerance.
    const double range = *std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end());
    double worst = 0.0, at = 0.0;
    for (int g = 0; g <= grid; ++g) {
      // The product is formed in floating point before the division, so nothing is truncated: with
      // a 20 us stop time g = 1 gives 50 ns and g = 400 the stop time itself, 401 points in all.
      const double time = t.tstop * g / grid;
      // Neither waveform need have a sample at this time, so both are interpolated to it before
      // they are subtracted.
      const double d = std::fabs(kvtest::Interpolate(times, ours[i], time) -
                                 kvtest::Interpolate(ng.columns[0], ys, time));
      // Only the largest deviation and its time are kept, so a bad waveform yields one failure
      // that says where to look and not hundreds of them.
      if (d > worst) {
        worst = d;
        at = time;
      }
    }
    // The tolerance scales with the swing: 2e-3 on a 1 V swing allows 2 mV, plus 1 uV that keeps
    // the bound above zero for a flat waveform.
    EXPECT_LE(worst, t.tolerance * range + 1e-6)
        << t.probes[i] << ": worst difference at t=" << at << " (range " << range << ")";
  }
}

// The prefix matches the operating-point suite's, but the fixture name is part of the full test
// name, so the two don't clash.
INSTANTIATE_TEST_SUITE_P(Decks, BuildTransient, ::testing::ValuesIn(kTransients),
                         [](const auto& info) {
                           // The same replacement as for the operating points; two rows that
                           // differ only in punctuation would end up with one name, which
                           // GoogleTest rejects.
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A DC sweep of the diode bridge's drive: the output follows two diode drops
// below the input's magnitude. Both simulators iterate to a relative
// tolerance of 1e-8 (the deck's .OPTIONS) so that the comparison sees the
// device equations, not where each Newton iteration happened to stop. What
// remains is ngspice's newer Boltzmann constant and electron charge: its
// thermal voltage is 1.3e-5 larger, which lowers the output by about 42 uV
// (two diode drops of 0.75 V each); the bound below allows 60 uV.
TEST(BuildDcSweep, DiodeBridgeTransferMatchesNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  // V1 floats between a and b, and only the bridge and RB tie it to ground. The sweep passes
  // through zero, where the diodes stop conducting and RB alone sets the level.
  const char* deck =
      "bridge transfer test\n"
      ".options reltol=1e-8\n"
      ".model DR D(IS=1e-14 N=1.05 RS=0.5)\n"
      "V1 a b DC 0\n"
      "D1 a p DR\n"
      "D2 b p DR\n"
      "D3 0 a DR\n"
      "D4 0 b DR\n"
      "RL p 0 1k\n"
      "RB b 0 1e6\n"  // keeps b defined while every diode is off
      ".dc V1 -10 10 0.5\n"
      ".end\n";
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, deck, "deck.cir"), 0) << Messages();
  // Makes sure the deck's tolerance reached the engine. With a looser one the stopping point of
  // the iteration could exceed the 60 uV bound and look like a device error.
  EXPECT_EQ(kv::gSimOptions.RELTOL, 1e-8);
  const int p = kv::FindBuiltNode(c, "p");
  ASSERT_GT(p, 0);
  std::vector<double> xs, ys;
  // The source name and limits repeat the .dc line, because the driver gets them as arguments.
  // From -10 to 10 in steps of 0.5 there are 41 points.
  ASSERT_EQ(kvtest::RunDcSweep(c, "V1", -10, 10, 0.5, [&](double x) {
    xs.push_back(x);
    ys.push_back(kv::gEngine.Solution[size_t(p)]);
  }), 0);
  kv::ReleaseBuild(c);
  // A second reset, so that the very tight tolerance doesn't stay behind in the global options for
  // whatever test runs next.
  kv::ResetSimOptions();
  const auto ng = kvtest::RunNgspice(deck, {"v(p)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.size(), 2u);
  // The points are compared pairwise without interpolation, so both sweeps must have the same
  // length before the loop indexes them.
  ASSERT_EQ(ng.columns[0].size(), xs.size());
  for (size_t i = 0; i < xs.size(); ++i) {
    // Checks that row i means the same input voltage in both results; otherwise a shifted sweep
    // would show up as a wrong output.
    EXPECT_NEAR(ng.columns[0][i], xs[i], 1e-9);
    EXPECT_NEAR(ys[i], ng.columns[1][i], 60e-6) << xs[i];
  }
}

// Subcircuits defined in an included file, one calling another.
TEST(BuildIncludedSubcircuits, MatchNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  // The path of the included file is put together from the test data folder, so the deck works
  // from whatever directory the tests are started in.
  const std::string deck = std::string("include test\n.include \"") + KV_TEST_DATA +
                           "/build/filters.inc\"\n"
                           "V1 in 0 PULSE(0 1 0.5u 0.1u 0.1u 5u 10u)\n"
                           "X1 in out tee params: r=2k\n"
                           "RL out 0 10k\n"
                           ".tran 10n 20u 0 50n\n.end\n";
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, deck, "deck.cir"), 0) << Messages();
  // Looks up an outer node and one inside the subcircuit instance. The inner one carries the
  // instance name as a prefix, and ngspice is asked for the same node as x1.mid.
  const int out = kv::FindBuiltNode(c, "out"), mid = kv::FindBuiltNode(c, "X1.MID");
  ASSERT_GT(out, 0);
  ASSERT_GT(mid, 0);
  std::vector<double> times, ours, oursMid;
  kvtest::TransientOptions o;
  // The same limits as the deck's .tran line, given again because the driver reads them from here.
  o.tstop = 20e-6;
  o.printStep = 10e-9;
  o.maxStep = 50e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    times.push_back(time);
    ours.push_back(kv::gEngine.Solution[size_t(out)]);
    oursMid.push_back(kv::gEngine.Solution[size_t(mid)]);
  }), 0);
  kv::ReleaseBuild(c);
  const auto ng = kvtest::RunNgspice(deck, {"v(out)", "v(x1.mid)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  // Time and the two requested voltages, in the order of the request.
  ASSERT_EQ(ng.columns.size(), 3u) << ng.log;
  // The same 401-point grid as in the table-driven test, but with a fixed bound of 2 mV, which for
  // the 1 V drive is about the same strictness as a tolerance of 2e-3.
  for (int g = 0; g <= 400; ++g) {
    const double time = 20e-6 * g / 400;
    EXPECT_NEAR(kvtest::Interpolate(times, ours, time), kvtest::Interpolate(ng.columns[0], ng.columns[1], time),
                2e-3) << time;
    EXPECT_NEAR(kvtest::Interpolate(times, oursMid, time), kvtest::Interpolate(ng.columns[0], ng.columns[2], time),
                2e-3) << time;
  }
}

// A deck as a designer writes it: a part library with a .PARAM and a model,
// a subcircuit whose default is written in terms of another parameter and
// whose body includes a file, a global of the same name as a parameter, and
// a .TEMP card. ngspice reads a .LIB with one argument as nothing, so it gets
// the library through .INCLUDE; the rest of the deck is the same text.
TEST(BuildDesignersDeck, MatchesNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const std::string folder = kv::platform::UseTemporaryProgramFolder();
  // Points the library search at the temporary folder for this test; the list is emptied again
  // after the engine's run.
  kv::SetLibraryFolders({folder});
  const std::string lib = kv::platform::JoinPath(folder, "parts.lib");
  const std::string inc = kv::platform::JoinPath(folder, "lower.inc");
  // The stream is a temporary, destroyed at the end of the statement, so the file is written out
  // and closed before the build opens it.
  std::ofstream(lib) << "* the designer's parts\n.PARAM vsup=5\n.MODEL DLED D(IS=1e-14 N=1.5 RS=2)\n";
  // Uses r2, which exists only inside the subcircuit, so the include has to be expanded as part of
  // the body that contains it.
  std::ofstream(inc) << "* lower leg of the divider\nR2 mid bot {r2}\n";
  // Shared by both simulators; only the line that brings in the library differs. The global r1=5k
  // is the trap: X2 must use its own default r1=1k and get r2=2k. Taking the global for r2 would
  // give 10k and 5 x 10/11 = 4.545 V at b, not 3.333 V.
  const std::string body =
      ".temp 75\n"
      ".param r1=5k\n"
      ".subckt div top bot mid params: r1=1k r2={r1*2}\n"
      "R1 top mid {r1}\n"
      ".inc \"" + inc + "\"\n"
      ".ends\n"
      "V1 in 0 DC {vsup}\n"
      "X1 in 0 a div params: r1=1k\n"
      "X2 in 0 b div\n"
      "RA a k 1k\n"
      "D1 k 0 DLED\n"
      ".op\n.end\n";
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, "designer deck\n.lib \"" + lib + "\"\n" + body, "deck.cir"), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  std::vector<double> ours;
  // The order matters twice: ours[1] below is node b, and the list must match the vectors
  // requested from ngspice.
  for (const char* node : {"a", "b", "k"}) {
    const int n = kv::FindBuiltNode(c, node);
    ASSERT_GT(n, 0) << node;
    ours.push_back(kv::gEngine.Solution[size_t(n)]);
  }
  kv::ReleaseBuild(c);
  // Leaves neither this deck's options nor its library folder behind for later tests.
  kv::ResetSimOptions();
  kv::SetLibraryFolders({});
  // Unloaded, X2 divides 5 V by 1k over 2k.
  EXPECT_NEAR(ours[1], 5.0 * 2.0 / 3.0, 1e-9);
  const auto ng = kvtest::RunNgspice("designer deck\n.include \"" + lib + "\"\n" + body, {"v(a)", "v(b)", "v(k)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_GE(ng.columns.size(), 3u);
  // Skips a leading scale column when there is one, as in the operating-point test.
  const size_t offset = ng.columns.size() - 3;
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(ours[i], ng.columns[i + offset][0], 1e-4) << i;
}

}  // namespace
