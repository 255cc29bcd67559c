// Builds that must fail: each deck gives its message, the place the message
// names, and the build leaves nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "../common/analysis_runner.h"
#include "../common/collected_messages.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "netlist/build_driver.h"
#include "core/preferences.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

namespace {

// A deck that must not build, and the evidence expected from it. Each deck is kept close to a
// working circuit with one fault in it, so that the message found can be tied to that fault; the
// test then checks the message, the part it names and the recorded error location.
struct FailureCase {
  const char* name;
  const char* deck;
  int id;             // the message of the failure
  const char* text;   // its text
  const char* part;   // the part it names ("" when none)
};

// Names come back in capitals whatever the deck uses, so loop is expected as 'LOOP'. The part is
// where the fault shows up, with instance names joined by dots: the recursive call inside X1 is
// X1.X1, and the capacitor inside the floating subcircuit is X1.C1. A wrong call is charged to the
// calling X part and not to the definition. POLY(0) and POLY(100) share one message, so that text
// covers both ends of the range.
const FailureCase kFailures[] = {
    {"voltage source across an inductor",
     "loop\nV1 a 0 DC 1\nL1 a 0 1m\nR1 a 0 1k\n.end\n",
     10853, "Inductor/voltage source loop found.", "V1"},
    {"two voltage sources in parallel",
     "loop\nV1 a 0 DC 1\nV2 a 0 DC 2\nR1 a 0 1k\n.end\n",
     10853, "Inductor/voltage source loop found.", "V2"},
    {"voltage output of E across a source",
     "loop\nV1 a 0 DC 1\nE1 a 0 a 0 2\n.end\n",
     10853, "Inductor/voltage source loop found.", "E1"},
    {"recursive subcircuit",
     "recursion\n.subckt loop a b\nR1 a b 1k\nX1 a b loop\n.ends\nV1 in 0 1\nX1 in 0 loop\n.end\n",
     10878, "Recursive macro found 'LOOP'.", "X1.X1"},
    {"too few subcircuit nodes",
     "few\n.subckt three a b c\nR1 a b 1k\nR2 b c 1k\n.ends\nV1 in 0 1\nX1 in 0 three\n.end\n",
     10919, "Too few nodes passed to subckt 'THREE'.", "X1"},
    {"too many subcircuit nodes",
     "many\n.subckt two a b\nR1 a b 1k\n.ends\nV1 in 0 1\nX1 in 0 in two\n.end\n",
     10909, "Too many nodes passed to subckt 'TWO'.", "X1"},
    {"subcircuit not defined",
     "missing\nV1 in 0 1\nX1 in 0 nowhere\n.end\n",
     10903, "Can't find subckt NOWHERE.", "X1"},
    {"parameter the definition does not declare",
     "param\n.subckt r2 a b params: r=1k\nR1 a b {r}\n.ends\nV1 in 0 1\nX1 in 0 r2 params: q=2k\n.end\n",
     10930, "Not a SUBCKT param Q.", "X1"},
    {"definition without .ENDS",
     "open\nV1 in 0 1\nX1 in 0 open\n.subckt open a b\nR1 a b 1k\n.end\n",
     10918, "Missing .ENDS for .SUBCKT OPEN.", "X1"},
    {"parameter given twice",
     "twice\n.subckt r2 a b params: r=1k\nR1 a b {r}\n.ends\nV1 in 0 1\nX1 in 0 r2 params: r=2k r=3k\n.end\n",
     10929, "Duplicate definition for R 3K.", "X1"},
    {"parameter without a value",
     "no value\n.subckt r2 a b params: r=1k\nR1 a b {r}\n.ends\nV1 in 0 1\nX1 in 0 r2 params: r\n.end\n",
     11901, "Expecting '=' to follow 'R'.", "X1"},
    {"grounded formal pin",
     "ground pin\n.subckt g a 0\nR1 a 0 1k\n.ends\nV1 in 0 1\nX1 in 0 g\n.end\n",
     10953, "Can't ground pin 0.", "X1"},
    {"node with no DC path",
     "floating\nV1 in 0 DC 1\nC1 in a 1n\nC2 a 0 1n\n.end\n",
     10856, "Node A has no DC path to ground.", "C2"},
    {"two nodes with no DC path",
     "floating\nV1 in 0 DC 1\nC1 in a 1n\nR1 a b 1k\nC2 b 0 1n\n.end\n",
     10863, "Nodes A, B have no DC path to ground.", "C2"},
    {"floating subcircuit pin",
     "floating pin\n.subckt cap a b\nC1 a b 1n\n.ends\nV1 in 0 1\nR1 in x 1k\nX1 x y cap\nC2 y 0 1n\n.end\n",
     10856, "Node Y has no DC path to ground.", "X1.C1"},
    {"missing diode model",
     "model\nV1 in 0 1\nR1 in a 1k\nD1 a 0 DNONE\n.end\n",
     10834, "Missing model statement 'DNONE'.", "D1"},
    {"missing ground",
     "no ground\nV1 a b DC 1\nR1 a b 1k\n.end\n",
     10838, "The SPICE circuit is missing a ground node.", ""},
    {"PWL from a file",
     "pwl file\nV1 a 0 PWL FILE data.txt\nR1 a 0 1k\n.end\n",
     10628, "FILE not supported in PWL.", "V1"},
    {"PWL from a stimulus",
     "pwl stimulus\nV1 a 0 PWL STIMULUS s1\nR1 a 0 1k\n.end\n",
     10623, "Stimulus not supported in PWL.", "V1"},
    {"resistor with an unknown word",
     "word\nV1 a 0 1\nR1 a 0 1k TX=2\n.end\n",
     10847, "Unknown identifier 'TX'.", "R1"},
    {"third temperature coefficient",
     "tc\nV1 a 0 1\nR1 a 0 1k TC=1m,2m,3m\n.end\n",
     10402, "Unknown identifier ',' in '2M,3M'.", "R1"},
    {"two DC values",
     "dc twice\nV1 a 0 1 2\nR1 a 0 1k\n.end\n",
     10839, "Already have a DC value.", "V1"},
    {"coupling with one inductor",
     "coupling\nV1 a 0 SIN(0 1 1k)\nR1 a b 10\nL1 b 0 1m\nK1 L1 0.9\n.end\n",
     10808, "Error in coupling device. Must have more than one inductor name.", "K1"},
    {"coupling of an unknown inductor",
     "coupling\nV1 a 0 SIN(0 1 1k)\nR1 a b 10\nL1 b 0 1m\nK1 L1 L9 0.9\n.end\n",
     10802, "Error in coupling device. Inductor L9 not found.", "K1"},
    {"POLY with no dimension",
     "poly\nV1 a 0 1\nR1 a 0 1k\nE1 o 0 POLY(0) a 0 1\nR2 o 0 1k\n.end\n",
     10792, "Too many dimensions in source.", "E1"},
    {"POLY of a hundred dimensions",
     "poly\nV1 a 0 1\nR1 a 0 1k\nE1 o 0 POLY(100) a 0 1\nR2 o 0 1k\n.end\n",
     10792, "Too many dimensions in source.", "E1"},
    {"unbraced expression as a coefficient",
     "poly\nV1 a 0 1\nR1 a 0 1k\nE1 o 0 a 0 2*A\nR2 o 0 1k\n.end\n",
     10798, "Expressions used in poly coefficients require curly brackets '{' '}'.", "E1"},
    {"bad second controlling node",
     "poly\nV1 a 0 1\nR1 a 0 1k\nG1 o 0 a zz 1m\nR2 o 0 1k\n.end\n",
     10791, "Bad controlling node 'ZZ' in source.", "G1"},
    {"current control not named V",
     "poly\nV1 a 0 1\nR1 a 0 1k\nF1 o 0 R1 2\nR2 o 0 1k\n.end\n",
     10794, "Bad label or too few labels in source.", "F1"},
    {"current control that is no source",
     "poly\nV1 a 0 1\nR1 a 0 1k\nVR a b 0\nF1 o 0 VX 2\nR2 o 0 1k\nR3 b 0 1k\n.end\n",
     10799, "Can't find the source 'VX'.", "F1"},
    {"initial condition after POLY coefficients",
     "poly\nV1 a 0 1\nR1 a 0 1k\nE1 o 0 a 0 2 IC=1\nR2 o 0 1k\n.end\n",
     11903, "Extra text 'IC=1' found.", "E1"},
};

// Adds nothing to GoogleTest's base class; it exists to give the failure table its own suite.
class BuildFailure : public ::testing::TestWithParam<FailureCase> {};

// Builds the deck, looks for the expected message among those collected, and then checks the
// location in the build state. It needs neither ngspice nor a solver run, since the build stops
// first.
TEST_P(BuildFailure, ReportsItsMessageAndPlace) {
  const FailureCase& t = GetParam();
  // The search below goes through the whole collection, so a message left by an earlier deck could
  // otherwise satisfy it.
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  // The return code is the same for each of these faults; only the collected messages tell them
  // apart.
  EXPECT_EQ(kv::BuildCircuit(c, t.deck, "deck.cir"), 15055);
  // Points into the collection and is not a copy, so the collection must not be reset or added to
  // while it is in use.
  const kv::NetlistMessage* found = nullptr;
  // Gathers the text of all messages, so that when the expected id is absent the failure shows
  // what was reported in its place.
  std::string all;
  for (const auto& m : kv::NetlistMessages().collected) {
    all += std::to_string(m.id) + " " + m.text + "\n";
    // Keeps the first message with the id. Other messages may stand beside it without failing the
    // test.
    if (m.id == t.id && !found) found = &m;
  }
  // Must stop the test here, because the checks that follow dereference the pointer.
  ASSERT_NE(found, nullptr) << all;
  EXPECT_EQ(found->text, t.text);
  EXPECT_EQ(found->Detail("Part:"), t.part);
  // The error location names the same part (or the circuit's first line).
  const kv::ErrorLocation& where = kv::GetBuildState().errorLocation;
  EXPECT_NE(where.kind, 0);
  // Lines count from 0 at the title: "open" is 0, V1 is 1, X1 is 2 and .subckt is 3. This case
  // stands apart because its message names the calling part X1 while the location is in the
  // definition.
  if (t.id == 10918) EXPECT_EQ(where.line, 3);  // the unclosed definition's first line
  else if (*t.part) EXPECT_EQ(where.partName, t.part);
  else EXPECT_EQ(where.line, 0);
  // A failed build leaves no part of the deck behind.
  EXPECT_TRUE(c.parts.empty());
}

// Turns each row into a separately named test, so one deck can be run or fail by itself.
INSTANTIATE_TEST_SUITE_P(Decks, BuildFailure, ::testing::ValuesIn(kFailures), [](const auto& info) {
  std::string n = info.param.name;
  // Spaces and punctuation aren't allowed in GoogleTest parameter names, so ".ENDS" in a row's
  // name becomes "_ENDS".
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// With the add-DC-path preference a floating node gets a resistor and only
// a warning; with ten floating nodes only nine are named.
TEST(BuildDcPath, AddedResistorsWarnAndNameNineNodes) {
  kv::NetlistMessages().Reset();
  std::string deck = "floating\nV1 in 0 DC 1\n";
  // Each of the nodes n1 to n10 hangs on a single capacitor from in, which carries no DC, so all
  // ten float.
  for (int i = 1; i <= 10; ++i) deck += "C" + std::to_string(i) + " in n" + std::to_string(i) + " 1n\n";
  deck += ".end\n";
  kv::NetlistCircuit c;
  // The preference is global. It is switched on only around the build and off again before the
  // first assertion, so a failing check can't leave it on for other tests.
  kv::GetPreferences().addDcPathToGround = true;
  const int r = kv::BuildCircuit(c, deck, "deck.cir");
  kv::GetPreferences().addDcPathToGround = false;
  ASSERT_EQ(r, 0);
  // One message covers all the floating nodes together, not one for each node.
  ASSERT_EQ(kv::NetlistMessages().collected.size(), 1u);
  const auto& m = kv::NetlistMessages().collected[0];
  EXPECT_EQ(m.id, 10862);
  // N10 floats too, but the list stops at nine names.
  EXPECT_EQ(m.text,
            "Nodes N1, N2, N3, N4, N5, N6, N7, N8, N9 have no DC path to ground.\nResistors added.");
  kv::ReleaseBuild(c);
}

// Warnings that let the build go on.
TEST(BuildWarnings, PartNamedLikeANodeAndSilentAcSources) {
  // The analysis value is put into the circuit before the build, because the note about silent
  // sources depends on it.
  struct Case { const char* deck; int analysis; int id; };
  // In the first deck R1 is both a node of V1 and a resistor. The second has a source with a DC
  // value only, which matters once an AC analysis is chosen.
  const Case cases[] = {
      {"names\nV1 R1 0 DC 1\nR1 R1 0 1k\n.end\n", -1, 10866},
      {"ac\nV1 a 0 DC 1\nR1 a 0 1k\n.end\n", 1, 11891},
  };
  for (const auto& t : cases) {
    kv::NetlistMessages().Reset();
    kv::NetlistCircuit c;
    c.currentAnalysis = t.analysis;
    ASSERT_EQ(kv::BuildCircuit(c, t.deck, "d.cir"), 0) << t.deck;
    // The exact count shows that the deck gives its own warning and no other.
    ASSERT_EQ(kv::NetlistMessages().collected.size(), 1u) << t.deck;
    EXPECT_EQ(kv::NetlistMessages().collected[0].id, t.id);
    kv::ReleaseBuild(c);
  }
  // An AC magnitude on a source silences the note.
  kv::NetlistMessages().Reset();
  // A fresh circuit that differs from the second deck above only in the "AC 1" on V1, so the
  // missing note can be put down to that word.
  kv::NetlistCircuit c;
  c.currentAnalysis = 1;
  ASSERT_EQ(kv::BuildCircuit(c, "ac\nV1 a 0 DC 1 AC 1\nR1 a 0 1k\n.end\n", "d.cir"), 0);
  EXPECT_TRUE(kv::NetlistMessages().collected.empty());
  // The limits of a text circuit get TNOM as their temperature.
  EXPECT_EQ(c.analysis->ac.fields[kv::kAcTemperature], "27");
  kv::ReleaseBuild(c);
}

// A resistor model scales the resistance by its R: 10 V over 2 k and
// 2 k x 1.5 = 3 k leaves 6 V across the second resistor.
TEST(BuildModels, ResistorModelMultiplier) {
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  // R1 has no model and keeps its 2k; R2 names the model ahead of its value, so the multiplier
  // must act on R2 alone.
  ASSERT_EQ(kv::BuildCircuit(c, "models\n.model RM RES(R=1.5)\nV1 in 0 DC 10\nR1 in m 2k\nR2 m 0 RM 2k\n.end\n",
                             "d.cir"), 0);
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  // The node index is looked up while the build still exists, and the release follows the read.
  EXPECT_NEAR(kv::gEngine.Solution[size_t(kv::FindBuiltNode(c, "m"))], 6.0, 1e-9);
  kv::ReleaseBuild(c);
}

// A SPICE value that names a resistor model makes it the part's model.
TEST(BuildModels, ValueNamingAModel) {
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  // RM stands where a resistance would, so only the .model line tells the build that it isn't a
  // value.
  ASSERT_EQ(kv::BuildCircuit(c, "models\n.model RM RES(R=1.5)\nV1 in 0 DC 10\nR3 in 0 RM\n.end\n", "d.cir"), 0);
  const kv::SpicePart* r3 = c.FindPartByName("R3", 1);
  ASSERT_NE(r3, nullptr);
  // Attribute returns a pointer, which is checked here before the next line dereferences it.
  ASSERT_NE(r3->Attribute("MODEL"), nullptr);
  EXPECT_EQ(*r3->Attribute("MODEL"), "RM");
  EXPECT_EQ(*r3->Attribute("VALUE"), "");
  kv::ReleaseBuild(c);
}

// Faults found by the reader and the symbol expansion are located too: the
// reader's at their statement line, a part's at the part.
TEST(BuildErrorLocation, ReaderAndExpansionFaults) {
  // The expected line counts from 0 at the title; an empty part means the fault belongs to a
  // statement and not to a part.
  struct Case { const char* deck; int line; const char* part; };
  const Case cases[] = {
      {"reader\nV1 in 0 1\nR1 in 0 1k\n.bogus\n.end\n", 3, ""},
      {"body\n.subckt s a b\nR1 a b 1k\n.bogus\n.ends\nV1 in 0 1\nX1 in 0 s\n.end\n", 3, ""},
      {"function\n.func dbl(a) {a*2}\nV1 in 0 1\nR1 in 0 {dbl(1,2)}\n.end\n", 3, "R1"},
  };
  for (const auto& t : cases) {
    kv::NetlistMessages().Reset();
    kv::NetlistCircuit c;
    EXPECT_EQ(kv::BuildCircuit(c, t.deck, "d.cir"), 15055) << t.deck;
    const kv::ErrorLocation& where = kv::GetBuildState().errorLocation;
    // The same kind is expected for the reader's faults and for the part's. The failure table
    // above only asks for a kind other than 0.
    EXPECT_EQ(where.kind, 2) << t.deck;
    EXPECT_EQ(where.line, t.line) << t.deck;
    EXPECT_EQ(where.partName, t.part) << t.deck;
  }
}

// The preparation for listings expands the calls but makes no device; the
// internal nodes of a built diode are found by their names.
TEST(BuildPreparation, ExpandsWithoutDevices) {
  const std::string deck =
      "prepare\n.model DR D(RS=2)\n.subckt s a b\nR1 a m 1k\nD1 m b DR\n.ends\nV1 in 0 1\nX1 in 0 s\n.end\n";
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  // The flags ask for the expansion without the step that makes devices; the full build of the
  // same deck further down is the contrast.
  ASSERT_EQ(kv::PrepareCircuit(c, deck, "d.cir", kv::kPrepareExpand | kv::kPrepareDigital), 0);
  // The diode exists as an expanded part under its instance name, although the device list checked
  // next is still empty.
  EXPECT_NE(c.FindPartByName("X1.D1", -1), nullptr);
  EXPECT_EQ(kv::DeviceListTable[kv::DiodeList].count, 0);
  // The same circuit object is built again below, so the expansion has to be taken back first.
  kv::ReleaseBuild(c);
  ASSERT_EQ(kv::BuildCircuit(c, deck, "d.cir"), 0);
  EXPECT_EQ(kv::DeviceListTable[kv::DiodeList].count, 1);
  // RS=2 gives the diode a node of its own behind the series resistance. Its index is higher than
  // that of the subcircuit's node m, so internal nodes are numbered after the named ones.
  EXPECT_GT(kv::FindBuiltNode(c, "X1.D1_Pside"), kv::FindBuiltNode(c, "X1.M"));
  kv::ReleaseBuild(c);
}

// An internal node is named by its part and suffix; a name the circuit
// already gives a node takes "_1", then "_2", so the two never merge.
TEST(BuildPreparation, InternalNodeNamesStepPastTakenNames) {
  // The deck uses both D1_Pside and D1_Pside_1 as ordinary nodes, which leaves D1_Pside_2 as the
  // first free name for the diode's internal node.
  const std::string deck = "internal\n.model DR D(RS=2)\nV1 D1_Pside 0 1\nR1 D1_Pside a 1k\nR2 a D1_Pside_1 1k\n"
                           "R3 D1_Pside_1 0 1k\nD1 a 0 DR\n.end\n";
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, deck, "d.cir"), 0) << kvtest::Messages();
  const int internal = kv::FindBuiltNode(c, "D1_Pside_2");
  // Being found isn't enough: the comparisons below make sure the name doesn't lead to one of the
  // circuit's own nodes, which would short out part of the network.
  EXPECT_GT(internal, 0);
  EXPECT_NE(internal, kv::FindBuiltNode(c, "D1_Pside"));
  EXPECT_NE(internal, kv::FindBuiltNode(c, "D1_Pside_1"));
  EXPECT_NE(internal, kv::FindBuiltNode(c, "A"));
  kv::ReleaseBuild(c);
}

// Releasing a build cuts the circuit's lists back to what they held before
// it: the parts of every subcircuit instance and their nodes go again.
TEST(BuildRelease, ListsReturnToTheirLengthBeforeTheBuild) {
  const std::string page =
      "release\n"
      ".subckt stage in out params: r=1k\nR1 in out {r}\nC1 out 0 1n\n.ends\n"
      "V1 in 0 DC 1\nX1 in mid stage params: r=2k\nX2 mid out stage\nRL out 0 1k\n.end\n";
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  // Only reads the text, so the state recorded below is that of a loaded circuit before any build.
  ASSERT_EQ(c.ReadSpiceText(page, "release.cir"), 0);
  // Captures the circuit by reference, so each call describes its state at that moment. Parts,
  // node names and statements are written in list order, so a changed order or attribute shows up
  // as well as a changed count.
  auto snapshot = [&c] {
    std::string s;
    for (const auto& p : c.parts) {
      s += p.kindName + ":";
      for (int n : p.nodes) s += std::to_string(n) + ",";
      for (const auto& [name, value] : p.attributes) s += name + "=" + value + ";";
      s += "\n";
    }
    for (const auto& n : c.nodeNames) s += n.name + "/" + std::to_string(n.node) + "\n";
    for (const auto& st : c.statements) s += st.text + "\n";
    return s;
  };
  const std::string before = snapshot();
  const size_t partsBefore = c.parts.size();
  // The second round shows that a released circuit can be built again with the same result, so
  // leftovers from the first can't pile up unnoticed.
  for (int round = 0; round < 2; ++round) {
    // Works on the circuit already read and does not read it afresh, so what the release must
    // restore is the state from ReadSpiceText.
    ASSERT_EQ(kv::BuildLoadedCircuit(c, page), 0);
    // Stage holds R1 and C1, so X1 and X2 together add 2 x 2 = 4 parts to those of the page.
    EXPECT_EQ(c.parts.size(), partsBefore + 4);  // two instances of two parts each
    // The formal pin out of X1 is joined to mid outside, yet it can still be looked up under its
    // name inside the instance.
    EXPECT_GT(kv::FindBuiltNode(c, "X1.OUT"), 0);
    kv::ReleaseBuild(c);
    EXPECT_EQ(snapshot(), before) << "round " << round;
    // Lookups by name must follow the lists: the page's own RL is still found, while X1.R1, made
    // by the expansion, is gone.
    EXPECT_NE(c.FindPartByName("RL", 1), nullptr);
    EXPECT_EQ(c.FindPartByName("X1.R1", -1), nullptr);
  }
}

}  // namespace
