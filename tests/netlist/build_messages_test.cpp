// What a designer sees of a build: each condition with its own message id,
// warnings shown as warnings, one message per fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/collected_messages.h"
#include "netlist/build_driver.h"
#include "core/preferences.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/message_sink.h"

namespace {

using kvtest::Messages;

// Every message the program's message routine delivers: its caption and text.
struct Shown {
  std::string caption, text;
};
std::vector<Shown> gShown;

int Collect(const kv::platform::MessageOutput& m, void*) {
  gShown.push_back({m.caption, m.text});
  return 0;
}

// Builds a deck with the messages going all the way through the message
// routine, as they do in the program.
int BuildShowing(kv::NetlistCircuit& c, const std::string& deck) {
  gShown.clear();
  kv::NetlistMessages().Reset();
  kv::NetlistMessages().toProgram = true;
  kv::platform::SetMessageCollector(&Collect, nullptr);
  const int r = kv::BuildCircuit(c, deck, "deck.cir");
  kv::platform::SetMessageCollector(nullptr, nullptr);
  kv::NetlistMessages().toProgram = false;
  return r;
}

// Each condition the build names, with the severity its message has: a
// warning lets the build go on and is shown with the warning caption, an
// error stops it and carries the error caption. PWL's FILE and STIMULUS
// stop the build, so they are shown as errors (their texts read as
// warnings, which would let a designer take the failed build for a run).
TEST(BuildMessages, EachConditionHasItsSeverity) {
  struct Case {
    const char* deck;
    int analysis;
    const char* begins;   // the shown text begins with it
    const char* caption;
    int result;
    bool addDcPath = false;  // the preference that adds resistors to floating nodes
  };
  const Case cases[] = {
      {"disto\nV1 a 0 DC 1\nR1 a 0 1k\n.print disto v(a)\n.end\n", 0, "Can't use DISTO", "KV7 Warning", 0},
      {"names\nV1 R1 0 DC 1\nR1 R1 0 1k\n.end\n", -1, "Part and node have the same name.", "KV7 Warning", 0},
      {"ac\nV1 a 0 DC 1\nR1 a 0 1k\n.end\n", 1, "The AC signal magnitudes", "KV7 Warning", 0},
      {"extra\nV1 a 0 DC 1\nR1 a b 1k\nD1 b 0 DX 2 3\n.model DX D\n.end\n", -1, "Extra text '3' found.",
       "KV7 Warning", 0},
      {"float\nV1 a 0 DC 1\nR1 a 0 1k\nC1 a b 1u\nC2 b 0 1u\n.end\n", -1, "Node B has no DC path to ground.\nResistor added.",
       "KV7 Warning", 0, true},
      {"float\nV1 a 0 DC 1\nR1 a 0 1k\nC1 a b 1u\nR2 b c 1k\nC2 c 0 1u\n.end\n", -1,
       "Nodes B, C have no DC path to ground.\nResistors added.", "KV7 Warning", 0, true},
      {"float\nV1 a 0 DC 1\nR1 a 0 1k\nC1 a b 1u\nC2 b 0 1u\n.end\n", -1, "Node B has no DC path to ground.",
       "KV7 Error", 15055},
      {"float\nV1 a 0 DC 1\nR1 a 0 1k\nC1 a b 1u\nR2 b c 1k\nC2 c 0 1u\n.end\n", -1,
       "Nodes B, C have no DC path to ground.", "KV7 Error", 15055},
      {"unknown\nV1 a 0 DC 1\nR1 a 0 1k\n.bogus\n.end\n", -1, "Unknown command.", "KV7 Error", 15055},
      {"ground\nV1 a b DC 1\nR1 a b 1k\n.end\n", -1, "The SPICE circuit is missing a ground node.", "KV7 Error", 15055},
      {"loop\nV1 a 0 DC 1\nL1 a 0 1m\n.end\n", -1, "Inductor/voltage source loop found.", "KV7 Error", 15055},
      {"model\nV1 a 0 DC 1\nR1 a b 1k\nD1 b 0 DNONE\n.end\n", -1, "Missing model statement 'DNONE'.", "KV7 Error",
       15055},
      {"pwl\nV1 a 0 PWL FILE wave.stl\nR1 a 0 1k\n.end\n", -1, "FILE not supported in PWL.", "KV7 Error", 15055},
      {"pwl\nV1 a 0 PWL STIMULUS s1\nR1 a 0 1k\n.end\n", -1, "Stimulus not supported in PWL.", "KV7 Error", 15055},
      {"pwl\nV1 a 0 PWL 0 0 1m 1 TIME_SCALE_FACTOR\nR1 a 0 1k\n.end\n", -1,
       "Missing Value after TIME_SCALE_FACTOR.", "KV7 Error", 15055},
      {"type\nV1 a 0 DC 1\nR1 a 0 1k\n.model DX DIODE(IS=1e-14)\n.end\n", -1, "Illegal model type 'DIODE'.",
       "KV7 Error", 15055},
  };
  for (const Case& t : cases) {
    kv::NetlistCircuit c;
    c.currentAnalysis = t.analysis;
    kv::GetPreferences().addDcPathToGround = t.addDcPath;
    const int result = BuildShowing(c, t.deck);
    kv::GetPreferences().addDcPathToGround = false;
    EXPECT_EQ(result, t.result) << t.deck;
    ASSERT_EQ(gShown.size(), 1u) << t.deck << Messages();
    EXPECT_EQ(gShown[0].text.rfind(t.begins, 0), 0u) << gShown[0].text;
    EXPECT_EQ(gShown[0].caption, t.caption) << t.deck;
    if (t.result == 0) kv::ReleaseBuild(c);
  }
}

// Each row: a deck whose build fails, and the one message it gives (id,
// text, the part named, the 1-based line). A fault is reported once: no
// second message follows about the same part.
struct OneMessageCase {
  const char* name;
  const char* deck;
  int id;
  const char* text;
  const char* part;
  const char* line;
};
const OneMessageCase kOneMessage[] = {
    {"model parameters out of range",
     "range\nV1 a 0 DC 1\nR1 a b 1k\nD1 b 0 DX\n.model DX D(IS=-1 N=0 BV=-5)\n.end\n",
     14070, "IS=-1 Value must be greater than zero.", "", "5"},
    {"AKO chain back to its start",
     "ako\nV1 a 0 DC 1\nR1 a b 1k\nD1 b 0 DA\n.model DA AKO:DB D(N=1)\n.model DB AKO:DA D(N=1)\n.end\n",
     11857, "Recursive AKO in Model statement DB.", "", "6"},
    {"AKO base that exists nowhere",
     "ako\nV1 a 0 DC 1\nR1 a b 1k\nD1 b 0 DA\n.model DA AKO:DNONE D(N=1)\n.end\n",
     11858, "Can't find AKO Model DNONE.", "", "5"},
    {"model value that is no number",
     "value\nV1 a 0 DC 1\nR1 a b 1k\nD1 b 0 DX\n.model DX D(IS=ABC)\n.end\n",
     11861, "Bad value 'ABC' for 'IS'.", "", "5"},
    {"two parts of one name",
     "names\nV1 in 0 DC 1\nR1 in mid 1k\nR1 mid 0 1k\n.end\n",
     10898, "Duplicate definition of part.", "R1", "4"},
    {"two parts of one name inside an instance",
     "names\n.subckt s a b\nR1 a m 1k\nR1 m b 1k\n.ends\nV1 in 0 DC 1\nX1 in 0 s\n.end\n",
     10898, "Duplicate definition of part.", "X1.R1", "4"},
    {"part name with a character no label may hold",
     "label\nV1 in 0 DC 1\nR1:2 in 0 1k\n.end\n",
     10900, "Illegal character in label 'R1:2'.", "R1:2", "3"},
    {"parameter whose value is a floating-point fault",
     "fault\nV1 a 0 DC 1\nR1 a 0 1k\n.param p={5 MOD 0}\n.end\n",
     15003, "Floating point 'invalid operation'.", "", ""},
    {"analog node that only an O part touches",
     "odev\nV1 a 0 DC 1\nR1 a 0 1k\nO1 x 0 DO DGTLNET=d1 IO_STD\n.model DO DOUTPUT\n.model IO_STD UIO\n.end\n",
     10855, "No connections on O Device analog node 'X'.", "O1", "4"},
    {"winding of less than one turn on a core",
     "core\nV1 a 0 SIN(0 1 1k)\nR1 a b 1\nL1 b 0 0.5\nK1 L1 1 KC\n"
     ".model KC CORE(MS=4e5 A=30 C=0.1 K=50 AREA=1 PATH=10)\n.end\n",
     10848, "Number of turns must be >=1.0", "L1", "4"},
    // A substrate capacitance needs a junction potential, as the other two
    // junctions' do.
    {"substrate junction without potential",
     "vjs\nV1 a 0 DC 1\nR1 a b 1k\nQ1 0 b 0 0 QN\n.model QN NPN(CJS=1p VJS=0)\n.end\n",
     14070, "VJS=0 Value must be greater than zero.", "", "5"},
    // A saturation current below zero makes the substrate diode conduct
    // backwards and its conductance negative, as for the other junctions'.
    {"substrate diode of negative saturation current",
     "iss\nV1 2 0 DC 1\nR1 2 b 1k\nQ1 0 b 0 2 QN\n.model QN NPN(ISS=-1e-15)\n.end\n",
     14071, "ISS=-1e-15 Value must be greater than or equal to zero.", "", "5"},
    // The area scales every current and capacitance: none below zero.
    {"diode of negative area",
     "area\nV1 a 0 DC 1\nR1 a b 1k\nD1 b 0 DX -2\n.model DX D\n.end\n",
     10840, "Area must be positive.", "D1", "4"},
    {"BJT of zero area",
     "area\nV1 a 0 DC 1\nR1 a b 1k\nQ1 a b 0 QN 0\n.model QN NPN\n.end\n",
     10840, "Area must be positive.", "Q1", "4"},
    {"BJT of negative area",
     "area\nV1 a 0 DC 1\nR1 a b 1k\nQ1 a b 0 QN -2\n.model QN NPN\n.end\n",
     10840, "Area must be positive.", "Q1", "4"},
    {"JFET of negative area",
     "area\nV1 a 0 DC 1\nR1 a b 1k\nJ1 a b 0 JN -1\n.model JN NJF\n.end\n",
     10840, "Area must be positive.", "J1", "4"},
    {"GaAsFET of negative area",
     "area\nV1 a 0 DC 1\nR1 a b 1k\nB1 a b 0 GF -0.5\n.model GF GASFET\n.end\n",
     10840, "Area must be positive.", "B1", "4"},
    {"value expression that does not compile",
     "value\nV1 a 0 DC 1\nR1 a 0 {1+}\n.end\n",
     10403, "Operand expected in '1+'.", "R1", "3"},
};

class OneMessage : public ::testing::TestWithParam<OneMessageCase> {};

TEST_P(OneMessage, NamesTheFaultOnce) {
  const OneMessageCase& t = GetParam();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  EXPECT_EQ(kv::BuildCircuit(c, t.deck, "deck.cir"), 15055);
  const auto& all = kv::NetlistMessages().collected;
  ASSERT_EQ(all.size(), 1u) << Messages();
  EXPECT_EQ(all[0].id, t.id) << Messages();
  EXPECT_EQ(all[0].text, t.text);
  EXPECT_EQ(all[0].Detail("Part:"), t.part);
  EXPECT_EQ(all[0].Detail("Line:"), t.line);
  EXPECT_EQ(all[0].Detail("File:"), "deck.cir");
}

INSTANTIATE_TEST_SUITE_P(Decks, OneMessage, ::testing::ValuesIn(kOneMessage), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// Digital parts are left to the digital simulation: an analog circuit beside
// a gate on digital nodes builds, and the gate's nodes are no analog nodes.
TEST(BuildMessages, DigitalPartsAreLeftToTheDigitalSide) {
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c,
                             "mixed\nV1 in 0 DC 10\nR1 in a 1k\nR2 a 0 1k\n"
                             "U1 INV $G_DPWR $G_DGND d1 d2 DLY IO_STD\n.MODEL DLY UGATE ()\n.MODEL IO_STD UIO ()\n.end\n",
                             "deck.cir"),
            0)
      << Messages();
  EXPECT_GT(kv::FindBuiltNode(c, "A"), 0);
  EXPECT_LE(kv::FindBuiltNode(c, "D1"), 0);
  EXPECT_LE(kv::FindBuiltNode(c, "D2"), 0);
  kv::ReleaseBuild(c);
}

}  // namespace
