/*
 * Feeds short SPICE texts to NetlistCircuit::ReadSpiceText and checks what they become: parts with
 * nodes and attributes, analysis limits, curve rows, symbols, models, or the message that bad
 * input leaves. The Reader helper clears the messages, sets the library folder, puts a title line
 * before the text and keeps the circuit with its return code. A failed read returns 15055, while
 * the cause sits in the shared NetlistMessages list, so that list has to be reset before a read
 * and examined before the next one. Initial conditions, models based on other models and schematic
 * items need a further call on the circuit after the read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/component_def.h"
#include "circuit/schematic_records.h"
#include "netlist/analysis_statements.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "../common/status_capture.h"
#include "platform/program_folder.h"

using namespace kv;

namespace {

struct Reader {
  NetlistCircuit c;
  int result = 0;
  explicit Reader(const std::string& body, int analysis = -1) {
    NetlistMessages().Reset();
    // Made once, by the first Reader, and shared by later ones. SetLibraryFolders still runs for
    // each Reader, because other tests here point the library folders at a folder they obtained
    // themselves.
    static std::string folder = platform::UseTemporaryProgramFolder();
    SetLibraryFolders({folder});
    // Has to be set before the read, which fills in the limits. The tests below use 0 for
    // transient, 1 for AC and 2 for DC; the default -1 selects none of these.
    c.currentAnalysis = analysis;
    result = c.ReadSpiceText("title line\n" + body, "test.ckt");
  }
  const SpicePart* Part(const std::string& name) const {
    for (const auto& p : c.parts)
      if (p.Attribute("PART") && *p.Attribute("PART") == name) return &p;
    return nullptr;
  }
  std::string Attr(const std::string& part, const std::string& attr) const {
    const SpicePart* p = Part(part);
    if (!p) return "<no part>";
    const std::string* a = p->Attribute(attr);
    return a ? *a : "<none>";
  }
  // A part stores node numbers, which index the circuit's nodeNames; a pin past the end gives "<no
  // node>" instead of reading outside the vector.
  std::string NodeName(const std::string& part, size_t pin) const {
    const SpicePart* p = Part(part);
    if (!p || pin >= p->nodes.size()) return "<no node>";
    return c.nodeNames[size_t(p->nodes[pin])].name;
  }
  // Gives the id of the newest message, or 0 when the list is empty, so a test can compare it
  // without checking the list first.
  int LastMessage() const {
    return NetlistMessages().collected.empty() ? 0 : NetlistMessages().collected.back().id;
  }
};

// Each row: an element line, the part kind, its node count, model and value.
// Values are the fields joined with one blank, none after "(" or "=" and none
// before ")", "=" or ",".
struct ElementCase {
  const char* line;
  const char* part;
  const char* kind;
  size_t nodes;
  const char* model;
  const char* value;
};
// Transistors without a .MODEL statement keep the kind of their letter, such as NPN or NMOS. The
// last two rows show text being rewritten: LOG becomes LN, and ^ becomes **, so {2^3^2} is stored
// as { 2**3**2 }. In the W1 row the controlling source VSENSE counts neither as a node nor as a
// value.
const ElementCase kElements[] = {
  {"R1 1 2 10K", "R1", "Resistor", 2, "<none>", "10K"},
  {"R2 1 2 RM 10K", "R2", "Resistor", 2, "RM", "10K"},
  {"R3 1 2 10K TC=0.001", "R3", "Resistor", 2, "<none>", "10K TC=0.001"},
  {"C1 1 0 1U", "C1", "Capacitor", 2, "<none>", "1U"},
  {"L1 1 0 1M IC=2", "L1", "Inductor", 2, "<none>", "1M IC=2"},
  {"D1 1 2 D1N4148", "D1", "Diode", 2, "D1N4148", "<none>"},
  {"D2 1 2 DMOD 2", "D2", "Diode", 2, "DMOD", "2"},
  {"Q1 1 2 3 Q2N2222", "Q1", "NPN", 3, "Q2N2222", "<none>"},
  {"Q2 1 2 3 0 QMOD", "Q2", "NPN4", 4, "QMOD", "<none>"},
  {"Q3 1 2 3 [SUB] QMOD", "Q3", "NPN4", 4, "QMOD", "<none>"},
  {"J1 1 2 3 JMOD", "J1", "NJFET", 3, "JMOD", "<none>"},
  {"M1 1 2 3 0 MMOD L=1U W=10U", "M1", "NMOS", 4, "MMOD", "L=1U W=10U"},
  {"Z1 1 2 3 ZMOD", "Z1", "GaAsFET", 3, "ZMOD", "<none>"},
  {"B1 1 2 3 BMOD", "B1", "GaAsFET", 3, "BMOD", "<none>"},
  {"V1 1 0 DC 5 AC 1", "V1", "VSpice", 2, "<none>", "DC 5 AC 1"},
  {"I1 1 0 SIN(0 1 1K)", "I1", "ISpice", 2, "<none>", "SIN (0 1 1K)"},
  {"E1 1 0 2 3 10", "E1", "EVofV", 2, "<none>", "2 3 10"},
  {"G1 1 0 2 3 1M", "G1", "GIofV", 2, "<none>", "2 3 1M"},
  {"F1 1 0 VSENSE 2", "F1", "FIofI", 2, "<none>", "VSENSE 2"},
  {"H1 1 0 VSENSE 100", "H1", "HVofI", 2, "<none>", "VSENSE 100"},
  {"E2 1 0 VALUE={V(2)*2}", "E2", "NFV", 2, "<none>", "{ V (2) *2 }"},
  {"S1 1 2 3 4 SMOD", "S1", "S", 4, "SMOD", "<none>"},
  {"W1 1 2 VSENSE WMOD", "W1", "W", 2, "WMOD", "<none>"},
  {"T1 1 0 2 0 Z0=50 TD=1N", "T1", "Tline", 4, "<none>", "Z0=50 TD=1N"},
  {"T2 1 0 2 0 TMOD", "T2", "Tline", 4, "TMOD", "<none>"},
  {"E3 1 0 2 3 LOG 2", "E3", "EVofV", 2, "<none>", "2 3 LN 2"},
  {"R4 1 2 {2^3^2}", "R4", "Resistor", 2, "<none>", "{ 2**3**2 }"},
};

}  // namespace

TEST(SpiceReader, EveryElementLetter) {
  // A new Reader for each row keeps parts and messages of one element line from reaching the next;
  // the trace prints the line that failed.
  for (const ElementCase& e : kElements) {
    SCOPED_TRACE(e.line);
    Reader r(std::string(e.line) + "\n.END\n");
    ASSERT_EQ(r.result, 0);
    const SpicePart* p = r.Part(e.part);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kindName, e.kind);
    EXPECT_EQ(p->nodes.size(), e.nodes);
    EXPECT_EQ(r.Attr(e.part, "MODEL"), e.model);
    EXPECT_EQ(r.Attr(e.part, "VALUE"), e.value);
    // The attribute name begins with a blank, which belongs to the name and must be kept when
    // looking it up.
    EXPECT_EQ(r.Attr(e.part, " FROMSPICE"), "TRUE");
  }
}

// Brackets mark the fourth node as a substrate but are not part of its name: [SUB] is stored as
// SUB. Pins keep the order of the line, so pin 0 is C.
TEST(SpiceReader, BracketedSubstrateAndNodes) {
  Reader r("Q3 C B E [SUB] QMOD\n");
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.NodeName("Q3", 3), "SUB");
  EXPECT_EQ(r.NodeName("Q3", 0), "C");
}

TEST(SpiceReader, CouplingSubcircuitAndInterfaces) {
  // The digital net named after DGTLNET becomes one more node: N1 writes three nodes and ends with
  // four, O1 writes two and ends with three. The name behind the net is the I/O model.
  Reader r("K1 L1 L2 0.99\nX1 IN OUT AMP PARAMS: GAIN=2\nN1 1 0 2 NMOD DGTLNET = D1 IOM IS = 0\n"
           "O1 1 0 OMOD DGTLNET = D2 IOM\n");
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.Attr("K1", "INDUCTORS"), "L1 L2");
  EXPECT_EQ(r.Attr("K1", "COUPLING"), "0.99");
  EXPECT_EQ(r.Attr("K1", "MODEL"), "");
  EXPECT_EQ(r.Attr("X1", "NAME"), "AMP");
  // GAIN=2 comes back as GAIN = 2: the text after PARAMS: has blanks around the equals sign,
  // unlike the VALUE texts in the element table.
  EXPECT_EQ(r.Attr("X1", "PARAMS:"), "GAIN = 2");
  EXPECT_EQ(r.Part("X1")->nodes.size(), 2u);
  EXPECT_EQ(r.Part("X1")->kindName, "Subckt");
  EXPECT_EQ(r.Part("N1")->nodes.size(), 4u);
  EXPECT_EQ(r.Attr("N1", "I/O MODEL"), "IOM");
  EXPECT_EQ(r.Attr("N1", "IS"), "0");
  EXPECT_EQ(r.Part("O1")->nodes.size(), 3u);
}

// A table controlled by a plain node pair uses those nodes directly, so G1 gets nodes 2 and 3 as
// pins 2 and 3. An expression such as V(2)+V(3) is no node pair; an extra part E_$$G2$$ holds it
// as its VALUE, and pin 2 of G2 is the node "G2$ $".
TEST(SpiceReader, DependentSourceTables) {
  Reader r("G1 1 0 TABLE {V(2,3)} = (0,0) (1,1)\nG2 1 0 TABLE {V(2)+V(3)} = (0,0) (1,1)\n");
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.Part("G1")->kindName, "NTIofV");
  EXPECT_EQ(r.NodeName("G1", 2), "2");
  EXPECT_EQ(r.NodeName("G1", 3), "3");
  ASSERT_NE(r.Part("E_$$G2$$"), nullptr);
  EXPECT_EQ(r.Attr("E_$$G2$$", "VALUE"), "{V(2)+V(3)}");
  EXPECT_EQ(r.NodeName("G2", 2), "G2$ $");
}

// An array of gates by its array kind, or by a plain gate's second size
// parameter (AND(2,4) ended in "Expecting ')'."): four parts, U1 and
// U1__1 to U1__3, each with its inputs and output.
TEST(SpiceReader, GateArrays) {
  for (const char* kind : {"ANDA", "AND"}) {
    SCOPED_TRACE(kind);
    // With (2,4) the line lists two supply nodes, then the inputs gate by gate, then the outputs.
    // Counting gates from 0, gate k takes inputs 2k and 2k+1 and output k, so U1__1 gets A2, B2
    // and Y2. The supply nodes are not among the pins: pin 0 is the first input and pin 2 the
    // output.
    Reader r(std::string("U1 ") + kind + "(2,4) VDD 0 A1 B1 A2 B2 A3 B3 A4 B4 Y1 Y2 Y3 Y4 DLY IOM\n");
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.c.parts.size(), 4u);
    ASSERT_NE(r.Part("U1"), nullptr);
    ASSERT_NE(r.Part("U1__3"), nullptr);
    EXPECT_EQ(r.NodeName("U1__1", 0), "A2");
    EXPECT_EQ(r.NodeName("U1__1", 2), "Y2");
    EXPECT_EQ(r.NodeName("U1__3", 2), "Y4");
    EXPECT_EQ(r.Attr("U1", "TIMING MODEL"), "DLY");
  }
}

// An AND-OR family gate is one compound gate: g gates of p1 inputs feed one
// output, so AO(2,3) is one part with 2 x 3 inputs and its output.
TEST(SpiceReader, CompoundGatesAreOnePart) {
  for (const char* kind : {"AO", "OA", "AOI", "OAI"}) {
    SCOPED_TRACE(kind);
    Reader r(std::string("U1 ") + kind + "(2,3) VDD 0 A B C D E F Y DLY IOM\n");
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.c.parts.size(), 1u);
    EXPECT_EQ(r.c.parts[0].kindName, kind);
    const char* names[] = {"A", "B", "C", "D", "E", "F", "Y"};
    // Six inputs and one output make seven nodes; VDD and 0 are left out. The loop below also
    // holds the inputs to their written order, since the gate groups depend on it.
    ASSERT_EQ(r.Part("U1")->nodes.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(r.NodeName("U1", i), names[i]);
    EXPECT_EQ(r.Attr("U1", "TIMING MODEL"), "DLY");
    EXPECT_EQ(r.Attr("U1", "I/O MODEL"), "IOM");
  }
}

// Each row: a text, the message it gives and the 1-based line it names.
struct BadCase { const char* text; int id; const char* line; };
const BadCase kBad[] = {
  {"R1 1\n", 10908, "2"},
  {"A1 1 2 3\n", 10905, "2"},
  {"P1 1 2\n", 10905, "2"},
  {"Y1 1 2\n", 10905, "2"},
  {"R1 1 2 1K\n.ENDS\n", 10931, "3"},
  {".SUBCKT A 1 2\nR1 1 2 1K\n.ENDS\n.ENDS\n", 10931, "5"},
  {".SKIP_L_LOOP\n", 10905, "2"},
  {".PRINT FOO V(1)\n", 10917, "2"},
  {"E1 1 0 CHEBYSHEV {V(1)} = LP 1 2\n", 10902, "2"},
  {"E1 1 0 VALUE {V(1)\n", 11900, "2"},
  {"U1 FOO 1 2\n", 10910, "2"},
  {"U1 ANDA(2,0) VDD 0 A B Y D IOM\n", 10913, "2"},
  {"U1 AND(2,0) VDD 0 A B Y D IOM\n", 10913, "2"},
  {"U1 AND(X) VDD 0 A B Y D IOM\n", 10922, "2"},
  {"N1 1 0 2 NMOD FOO = D1 IOM\n", 11902, "2"},
  {"R1 1 2 1K\n.TR 1N 0\n.TR 1N 0\n", 10940, "4"},
  {".TR 1N 1U 1N 0.5U\n", 10942, "2"},
  {".TR 0 0\n", 10943, "2"},
  {".TR 1N\n", 10941, "2"},
  {".INC \"x.lib\n", 15047, "2"},
  {"X1\n", 11900, "2"},
  {"R1 [1 2 1K\n", 11900, "2"},
};

TEST(SpiceReader, BadInputGivesItsMessageWithContext) {
  for (const BadCase& b : kBad) {
    SCOPED_TRACE(b.text);
    Reader r(b.text);
    // 15055 says just that the read failed; the id that tells one cause from another is in the
    // message.
    EXPECT_EQ(r.result, 15055);
    ASSERT_FALSE(NetlistMessages().collected.empty());
    // The newest message is the one compared, so the specific cause has to be the last one added.
    // The reference points into the shared list and is valid until that list changes.
    const NetlistMessage& m = NetlistMessages().collected.back();
    EXPECT_EQ(m.id, b.id);
    EXPECT_EQ(m.Detail("Line:"), b.line);
    EXPECT_FALSE(m.Detail("Text:").empty());
    EXPECT_EQ(m.Detail("File:"), "test.ckt");
  }
}

TEST(SpiceReader, ContinuationCommentsAndTitle) {
  Reader r("* a comment\nR1 1 2\n* between\n+ 10K ; trailing comment\nC1 2 0 1U\n");
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.Attr("R1", "VALUE"), "10K");
  EXPECT_EQ(r.Part("R1")->line, 2);  // the statement's first line, from 0
  // Empty and ';' lines between a statement and its '+' line belong to it.
  Reader r2("R2 1 2\n\n+ 5K\nR3 1 2\n; note\n+ 7K\n");
  ASSERT_EQ(r2.result, 0);
  EXPECT_EQ(r2.Attr("R2", "VALUE"), "5K");
  EXPECT_EQ(r2.Attr("R3", "VALUE"), "7K");
  // The first line is the title even when it looks like a statement.
  NetlistCircuit c;
  EXPECT_EQ(c.ReadSpiceText("R9 1 2 5\nR1 1 2 1K\n", "t.ckt"), 0);
  ASSERT_EQ(c.parts.size(), 1u);
  EXPECT_EQ(*c.parts[0].Attribute("PART"), "R1");
}

// The first physical line of a text is its title whatever it holds; the
// lines that would continue it (comments, empty lines, '+') go with it.
TEST(SpiceReader, FirstLineIsTheTitleWhateverItHolds) {
  // Parts are compared as a complete list, so both a title read as a statement and a statement
  // swallowed with the title would show. The rows include an empty first line, CR LF line ends,
  // and a title with no line end after it, which reads without error and gives no parts.
  struct Case {
    const char* text;
    std::vector<const char*> parts;
  } cases[] = {
      {"* comment as title\nR1 1 2 1K\nR2 2 0 2K\n", {"R1", "R2"}},
      {"*\nR1 1 2 1K\n", {"R1"}},
      {"\nR1 1 2 1K\n", {"R1"}},
      {"; semicolon title\nR1 1 2 1K\n", {"R1"}},
      {"title\n* note\n\n+ more title\nR1 1 2 1K\n", {"R1"}},
      {"* comment title\r\n* second comment\r\nR1 1 2 1K\r\n", {"R1"}},
      {"R9 1 2 5\nR1 1 2 1K\n", {"R1"}},
      {"* only a title", {}},
  };
  for (const Case& k : cases) {
    NetlistCircuit c;
    NetlistMessages().Reset();
    EXPECT_EQ(c.ReadSpiceText(k.text, "t.ckt"), 0) << k.text;
    // Must stop the test on a mismatch, because the loop below indexes the circuit's parts by the
    // expected count.
    ASSERT_EQ(c.parts.size(), k.parts.size()) << k.text;
    for (size_t i = 0; i < k.parts.size(); ++i) EXPECT_EQ(*c.parts[i].Attribute("PART"), k.parts[i]) << k.text;
  }
}

TEST(SpiceReader, SubcircuitBodiesAreNotDispatched) {
  // R1 lies between .SUBCKT and .ENDS, so it does not become a part of the main circuit; reading
  // of elements resumes after .ENDS with R2.
  Reader r(".SUBCKT AMP IN OUT\nR1 IN OUT 1K\n.ENDS AMP\nR2 1 0 1K\n.END\nR3 1 0 1K\n");
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.Part("R1"), nullptr);
  EXPECT_NE(r.Part("R2"), nullptr);
  EXPECT_EQ(r.Part("R3"), nullptr);  // after .END
}

TEST(SpiceReader, AnalysisLimits) {
  {
    Reader r(".AC DEC 10 1 1K\n", 1);
    // Three decades from 1 to 1K with 10 points each, plus the starting point, give 31. The range
    // is written high value first.
    EXPECT_EQ(r.c.analysis->ac.fields[kAcNumberOfPoints], "31");
    EXPECT_EQ(r.c.analysis->ac.fields[kAcFrequencyRange], "1K,1");
  }
  {
    Reader r(".AC OCT 10 1 1K\n", 1);
    // The octave count is not rounded: log2(1000) is about 9.9658, times 10 plus 1 is 100.658.
    EXPECT_EQ(r.c.analysis->ac.fields[kAcNumberOfPoints], "100.658");
  }
  {
    Reader r(".AC LIN 10 1 1K\n", 1);
    // A linear sweep of 10 becomes 11 points, and the step method bits of the option word hold
    // kSweepLinear.
    EXPECT_EQ(r.c.analysis->ac.fields[kAcNumberOfPoints], "11");
    EXPECT_EQ(r.c.analysis->ac.option & kOptionAcStepMethod, uint32_t(kSweepLinear));
  }
  {
    Reader r(".TRAN 1N 100N 0 1N UIC\n", 0);
    EXPECT_EQ(r.c.analysis->transient.fields[kTranTimeRange], "100N");
    EXPECT_EQ(r.c.analysis->transient.fields[kTranMaxTimeStep], "1N");
    // 100N / 1N is 100 steps, plus the starting point.
    EXPECT_EQ(r.c.analysis->transient.fields[kTranNumberOfPoints], "101");
    EXPECT_TRUE(r.c.useInitialConditions);
    EXPECT_EQ(r.c.analysis->transient.option & 0xC0, 0);
  }
  {
    // TSTART starts the value tables, not the run; written back in its place.
    Reader r(".TRAN 10N 4U 2U\n", 0);
    EXPECT_EQ(r.c.analysis->transient.fields[kTranTimeRange], "4U");
    EXPECT_EQ(r.c.analysis->transient.printStart, 2e-6);
    // Points count from TSTART, not from 0: (4U - 2U) / 10N + 1 = 201, while the time range stays
    // at 4U.
    EXPECT_EQ(r.c.analysis->transient.fields[kTranNumberOfPoints], "201");
    // The fourth number was not in the source line. It is the maximum step, taken from TSTEP as
    // the rows further down show.
    EXPECT_EQ(kv::WriteTranStatement(r.c.analysis->transient), ".TRAN 1e-08 4e-06 2e-06 1e-08 ");
  }
  {
    // Without TMAX the step is held to TSTEP where TSTEP is under a
    // fiftieth of the range (the run's own bound otherwise).
    const struct {
      const char* line;
      const char* maxStep;
    } cases[] = {{".TRAN 0.1M 50M\n", "0.1M"},     {".TRAN 1M 5M\n", ""},
                 {".TRAN 100N 4U 2U\n", ""},       {".TRAN 10N 4U 2U\n", "10N"},
                 {".TRAN 1N 100N UIC\n", "1N"},    {".TRAN 1N 100N 0 5N\n", "5N"}};
    // Worked from the first two rows: a fiftieth of 50M is 1M, and 0.1M lies below it, so the step
    // is held to 0.1M; a fiftieth of 5M is 0.1M, and 1M lies above it, so the field stays empty.
    // The last row gives TMAX itself, and 5N is used as written.
    for (const auto& c : cases) {
      Reader r(c.line, 0);
      EXPECT_EQ(r.c.analysis->transient.fields[kTranMaxTimeStep], c.maxStep) << c.line;
    }
  }
  {
    Reader r(".DC V1 0 5 0.5\n", 2);
    EXPECT_EQ(r.c.analysis->dc.fields[kDcVariable1Name], "V1");
    // The order is end, start, step, the reverse of the start and end on the .DC line.
    EXPECT_EQ(r.c.analysis->dc.fields[kDcVariable1Range], "5,0,0.5");
    EXPECT_EQ(r.c.analysis->dc.fields[kDcNumberOfPoints], "10");
    // A .DC line without a sweep keyword leaves the circuit in the SPICE2G dialect; the LIN
    // keyword in the next block makes it PSpice.
    EXPECT_EQ(r.c.spiceDialect, kDialectSpice2G);
  }
  {
    Reader r(".DC LIN V1 0 5 1 V2 0 1 0.5\n", 2);
    EXPECT_EQ(r.c.spiceDialect, kDialectPSpice);
    EXPECT_EQ(r.c.analysis->dc.fields[kDcVariable2Name], "V2");
    EXPECT_EQ(r.c.analysis->dc.fields[kDcVariable2Range], "1,0,0.5");
  }
  {
    Reader r(".DC DEC V1 1 100 1\n", 2);
    // For a logarithmic sweep the third item is a factor, not a step: one point per decade means
    // each value is 10 times the one before.
    EXPECT_EQ(r.c.analysis->dc.fields[kDcVariable1Range], "100,1,10");
    EXPECT_EQ(r.c.analysis->dc.sweep1Mode, kSweepLog);
  }
  {
    Reader r(".DC V1 LIST 1 2 5\n", 2);
    // A list keeps its values in the written order; the high-first rule of the other sweeps does
    // not apply.
    EXPECT_EQ(r.c.analysis->dc.fields[kDcVariable1Range], "1,2,5");
    EXPECT_EQ(r.c.analysis->dc.sweep1Mode, kSweepList);
  }
  {
    Reader r(".NOISE V(OUT) VIN 10\n", 1);
    EXPECT_EQ(r.c.analysis->ac.fields[kAcNoiseOutput], "OUT");
    EXPECT_EQ(r.c.analysis->ac.fields[kAcNoiseInput], "VIN");
  }
  {
    // A .NOISE with a sweep of its own runs over that sweep, as .AC gives it.
    struct Case {
      const char* line;
      const char* range;
      const char* points;
      int mode;
    };
    // The point counts follow the .AC rules: 10 to 10MEG is six decades, 6 * 10 + 1 = 61; LIN 99
    // gives 100; 100 to 400 is two octaves, 2 * 2 + 1 = 5. In the last row the sweep of .NOISE
    // replaces the one set by the earlier .AC.
    const Case cases[] = {
        {".NOISE V(C) VIN DEC 10 10 10MEG\n", "10MEG,10", "61", kSweepLog},
        {".NOISE V(C,0) VIN LIN 99 1K 100K\n", "100K,1K", "100", kSweepLinear},
        {".AC DEC 5 1 1K\n.NOISE V(C) V(IN) OCT 2 100 400\n", "400,100", "5", kSweepLog},
    };
    for (const Case& c : cases) {
      Reader r(c.line, 1);
      EXPECT_EQ(r.c.analysis->ac.fields[kAcFrequencyRange], c.range) << c.line;
      EXPECT_EQ(r.c.analysis->ac.fields[kAcNumberOfPoints], c.points) << c.line;
      EXPECT_EQ(r.c.analysis->ac.option & kOptionAcStepMethod, uint32_t(c.mode)) << c.line;
      // Compares the first character alone, because the V(C,0) row names a second node as well.
      EXPECT_EQ(r.c.analysis->ac.fields[kAcNoiseOutput].substr(0, 1), "C") << c.line;
    }
  }
  {
    // Blanks and commas both separate temperatures. The list also reaches the DC limits although
    // the transient analysis is the current one.
    Reader r(".TEMP 0 27, 50\n", 0);
    EXPECT_EQ(r.c.analysis->transient.fields[kTranTemperature], "0,27,50");
    EXPECT_EQ(r.c.analysis->dc.fields[kDcTemperature], "0,27,50");
    EXPECT_TRUE(r.c.temperatureFromTemp[1]);
  }
  {
    Reader r(".TF V(OUT) VIN\n.SENS V(1) V(2)\n.OP\n.OPTIONS RELTOL=1E-4\n", 0);
    EXPECT_EQ(r.c.analysis->tf.inputSource, "VIN");
    ASSERT_EQ(r.c.analysis->tf.outputs.size(), 1u);
    EXPECT_EQ(r.c.analysis->tf.outputs[0], "V(OUT)");
    EXPECT_EQ(r.c.sensOutputs[0], "V(1)");
    EXPECT_EQ(r.c.sensOutputs[1], "V(2)");
    EXPECT_TRUE(r.c.analysis->transient.option & kOptionOperatingPointOnly);  // .OP without .TRAN
    // .TF, .SENS and .OP are taken up by the analysis settings and the circuit; the .OPTIONS line
    // is the one kept as statement text.
    ASSERT_EQ(r.c.statements.size(), 1u);
    EXPECT_EQ(r.c.statements[0].text, ".OPTIONS RELTOL=1E-4");
  }
  {
    // .IC and .NODESET lines share one list in reading order, with the text as the second member.
    // A .TR line writes step before time, but the table stores time first: "10N 1U" becomes the
    // pair (1e-6, 10e-9).
    Reader r(".IC V(1)=2 V(2)=0\n.NODESET V(3)=1\n.TR 1N 0 10N 1U\n", 0);
    ASSERT_EQ(r.c.icStatements.size(), 2u);
    EXPECT_EQ(r.c.icStatements[1].second, ".NODESET V(3)=1");
    ASSERT_EQ(r.c.trTable.size(), 2u);
    EXPECT_DOUBLE_EQ(r.c.trTable[1].first, 1e-6);
    EXPECT_DOUBLE_EQ(r.c.trTable[1].second, 10e-9);
  }
}

TEST(SpiceReader, CurveRowsFromPrintAndPlot) {
  {
    Reader r(".AC DEC 10 1 1K\n.PRINT AC VDB(3) VP(3)\n.PLOT AC VDB(3)\n", 1);
    // The rows are indexed by analysis number, so 1 here matches the AC number passed to Reader
    // and 0 is used for transient below.
    auto& rows = r.c.analysis->rows[1];
    ASSERT_EQ(rows.size(), 2u);  // VDB(3) printed and plotted merge into one row
    EXPECT_EQ(rows[0].yExpr, "DB(V(3))");
    // A plot group is a character, so '2' is group 2, while the number 0 means the row is not
    // plotted.
    EXPECT_EQ(rows[0].plotGroup, '2');
    EXPECT_TRUE(rows[0].options & kRowOutput);
    EXPECT_EQ(rows[1].yExpr, "PH(V(3))");
    EXPECT_EQ(rows[1].plotGroup, 0);  // printed only
  }
  {
    // A SPICE output name takes node or part names; with an expression
    // inside, IM and IR are our functions of that expression.
    Reader r(".AC DEC 10 1 1K\n.PRINT AC IR(V1) VM(3,2) IM(V(3)) IM(IG(M1)) RE(I(V2))\n", 1);
    // IR(V1) holds a part name and becomes the real part of its current, and VM(3,2) the magnitude
    // of a voltage between two nodes. RE(I(V2)) is already an expression and passes through
    // unchanged.
    auto& rows = r.c.analysis->rows[1];
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].yExpr, "RE(I(V1))");
    EXPECT_EQ(rows[1].yExpr, "MAG(V(3,2))");
    EXPECT_EQ(rows[2].yExpr, "IM(V(3))");
    EXPECT_EQ(rows[3].yExpr, "IM(IG(M1))");
    EXPECT_EQ(rows[4].yExpr, "RE(I(V2))");
  }
  {
    Reader r(".TRAN 1N 1U\n.PRINT TRAN V(1) I(R1)\n", 0);
    auto& rows = r.c.analysis->rows[0];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].plotGroup, '1');  // the only output statement: plotted in group 1
    EXPECT_EQ(rows[1].yExpr, "I(R1)");
  }
  {
    Reader r(".TRAN 1N 1U\n", 0);
    EXPECT_EQ(r.c.analysis->rows[0].size(), 3u);  // default rows
  }
}

// A .PLOT that ends with a range gives every output of the statement that
// Y range (high,low); the range is no output of its own. Each row: the
// statement, the outputs and their Y range.
TEST(SpiceReader, PlotRangeIsTheYRangeOfItsOutputs) {
  // The rows vary how a closing range may be written: comma, comma with blanks, blank alone, or
  // parentheses. In V(A,B) the comma lies inside an output, so that row expects no range.
  struct Case { const char* plot; std::vector<std::string> outputs; const char* range; };
  const Case cases[] = {
      {".PLOT TRAN V(OUT) 0,2", {"V(OUT)"}, "2,0"},  // as a rewritten text page writes it
      {".PLOT TRAN V(A) V(B) -5,5", {"V(A)", "V(B)"}, "5,-5"},
      {".PLOT TRAN V(A) 1M , 2.5", {"V(A)"}, "2.5,1M"},
      {".PLOT TRAN V(A) 0 2", {"V(A)"}, "2,0"},
      {".PLOT TRAN V(A) (0,2)", {"V(A)"}, "2,0"},
      {".PLOT TRAN V(A,B)", {"V(A,B)"}, ""},
      {".PLOT TRAN V(A) I(R1)", {"V(A)", "I(R1)"}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.plot);
    Reader r(std::string("V1 A 0 1\nR1 A B 1k\nR2 B 0 1k\n.TRAN 1N 1U\n") + k.plot + "\n", 0);
    ASSERT_EQ(r.result, 0);
    std::vector<std::string> outputs, ranges;
    for (const AnalysisCurveRow& row : r.c.analysis->rows[0]) {
      outputs.push_back(row.yExpr);
      ranges.push_back(row.yRange);
    }
    EXPECT_EQ(outputs, k.outputs);
    // Builds the expected list by repeating the range once per output; this way a range given to
    // just the first or last output of a statement fails.
    EXPECT_EQ(ranges, std::vector<std::string>(k.outputs.size(), k.range));
  }
}

TEST(SpiceReader, ParamFuncAndSymbols) {
  // One .PARAM line defines two symbols separated by a comma, yet it counts as one statement; with
  // .FUNC that makes the two checked at the end.
  Reader r(".PARAM RV=1K, CV={2*RV}\n.FUNC DBL(X) {2*X}\nR1 1 2 {RV}\n");
  ASSERT_EQ(r.result, 0);
  std::string out;
  // Expansion works on text: X in the body 2*X is replaced by the text of RV in parentheses,
  // giving (2*(1K)). The parentheses keep the argument and the body together inside a larger
  // expression.
  EXPECT_EQ(r.c.symbols.ExpandText(out, 1, "{DBL(RV)}", false), 0);
  EXPECT_EQ(out, "{(2*(1K))}");  // a call stands for its whole body
  EXPECT_EQ(r.c.statements.size(), 2u);
}

TEST(SpiceReader, ModelsAndTransistorPolarity) {
  // The .MODEL lines come after the transistors on purpose of the check: the polarity cannot be
  // settled from the element line and has to follow the model, so Q1 ends as PNP and M1 as PMOS.
  Reader r("Q1 1 2 3 QP\nM1 1 2 3 0 MP\nJ1 1 2 3 JN\n.MODEL QP PNP (BF=50)\n.MODEL MP PMOS LEVEL=8\n"
           ".MODEL JN NJF\n");
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.Part("Q1")->kindName, "PNP");
  EXPECT_EQ(r.Part("M1")->kindName, "PMOS");
  EXPECT_EQ(r.Part("J1")->kindName, "NJFET");
  // Find gives an index into the entries, negative when nothing matches, so it is tested before it
  // is used to index.
  int e = r.c.modelTable.Find(37, 1, "MP", &r.c.symbols);
  ASSERT_GE(e, 0);
  EXPECT_EQ(r.c.modelTable.entries[size_t(e)].row, 16);
  EXPECT_EQ(r.c.modelTable.entries[size_t(e)].levelRow, 37);
}

TEST(SpiceReader, IncludeFilesAndEndInsideThem) {
  std::string folder = platform::UseTemporaryProgramFolder();
  SetLibraryFolders({folder});
  FILE* f = std::fopen((folder + "/part.inc").c_str(), "w");
  // .END in an included file ends that file and not the whole text: R6 is dropped, but reading
  // goes on after the .INC line and finds R7.
  std::fputs("* included\nR5 1 2 5K\n.END\nR6 1 2 6K\n", f);
  std::fclose(f);
  NetlistMessages().Reset();
  NetlistCircuit c;
  ASSERT_EQ(c.ReadSpiceText("title\n.INC part.inc\nR7 1 2 7K\n", "t.ckt"), 0);
  ASSERT_EQ(c.parts.size(), 2u);
  EXPECT_EQ(*c.parts[0].Attribute("PART"), "R5");
  EXPECT_EQ(*c.parts[1].Attribute("PART"), "R7");
}

TEST(SpiceReader, FifteenthIncludeLevelIsRefused) {
  std::string folder = platform::UseTemporaryProgramFolder();
  SetLibraryFolders({folder});
  // Each file includes itself: level 1..14 open, the next is too many.
  FILE* f = std::fopen((folder + "/loop.inc").c_str(), "w");
  // An included file has no title line of its own. Its first line is acted on here, which is what
  // lets the nesting continue from level to level.
  std::fputs(".INC loop.inc\n", f);
  std::fclose(f);
  NetlistMessages().Reset();
  NetlistCircuit c;
  EXPECT_EQ(c.ReadSpiceText("title\n.INC loop.inc\n", "t.ckt"), 15055);
  ASSERT_FALSE(NetlistMessages().collected.empty());
  EXPECT_EQ(NetlistMessages().collected.back().id, 10907);
  EXPECT_FALSE(NetlistMessages().collected.back().Detail("Line:").empty());
}

TEST(SpiceReader, HugeAndBinaryInputDoesNotCrash) {
  NetlistMessages().Reset();
  std::string junk = "title\n";
  // The formula gives codes from 1 to 250 and never 0. As 37 and 250 share no factor, 250 steps
  // run through each of those codes, line ends, '+' and ';' included, and 2000 steps do so eight
  // times.
  for (int i = 0; i < 2000; ++i) junk += std::string(1, char(1 + (i * 37) % 250));
  // Adds known errors after the noise, brackets and braces left open and a transistor without
  // nodes, so the read has to fail whatever the noise turned into.
  junk += "\nR1 1 2 (((((\n+ {{{{\nQ1\n";
  NetlistCircuit c;
  int r = c.ReadSpiceText(junk, "junk.ckt");
  EXPECT_EQ(r, 15055);
  EXPECT_FALSE(NetlistMessages().collected.empty());
  // A very long statement built from continuation lines.
  std::string longText = "title\nR1 1 2";
  // The 20000 '+' lines join into a single R1 statement; its length alone is no error.
  for (int i = 0; i < 20000; ++i) longText += "\n+ X";
  NetlistCircuit c2;
  EXPECT_EQ(c2.ReadSpiceText(longText, "long.ckt"), 0);
}

TEST(SpiceReader, InitialConditionTable) {
  Reader r("R1 1 2 1K\nL1 2 0 1M\n.IC V(1)=2 V(1,2)=0.5 I(L1)=1M\n.NODESET V(1)=7 D(2)='X'\n");
  ASSERT_EQ(r.result, 0);
  // Reading just stores the .IC and .NODESET lines; this call, made when the nodes and parts are
  // known, turns them into table entries. Five assignments give four entries, since the .NODESET
  // of node 1 meets an existing .IC.
  ASSERT_EQ(r.c.ProcessInitialConditions("", 3, 1), 0);
  const auto& t = r.c.initialConditions;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].letter, 'V');
  EXPECT_EQ(t[0].kind, 1);
  EXPECT_DOUBLE_EQ(t[0].value, 2);  // the .NODESET of node 1 does not replace the .IC
  // V(1,2) is a voltage between two nodes; its second node must be the same number that R1 has on
  // its second pin.
  EXPECT_EQ(t[1].node2, r.Part("R1")->nodes[1]);
  EXPECT_EQ(t[2].letter, 'I');
  EXPECT_DOUBLE_EQ(t[2].value, 1e-3);
  EXPECT_EQ(t[3].letter, 'D');
  // The state is the position of the letter in the string quoted here, counted from 0: X comes
  // after 0, R, F and 1, hence 4.
  EXPECT_EQ(t[3].state, 4);  // "0RF1XZ?"
  EXPECT_TRUE(r.c.hasIC);
  EXPECT_TRUE(r.c.hasNodeset);

  struct Bad { const char* text; int id; };
  const Bad bad[] = {
    {".IC V(9)=1\n", 10924}, {".IC I(R1)=1\n", 10926}, {".IC D(1)=Q\n", 10925},
    {".IC V(1)=\n", 10927},  {".IC V(1=1\n", 11900},   {".IC W(1)=1\n", 11903},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    Reader s(std::string("R1 1 2 1K\n") + b.text);
    // The read succeeds even with these faulty lines, because their contents are examined by
    // ProcessInitialConditions. The message must still carry the statement's text at that later
    // time.
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.c.ProcessInitialConditions("", 3, 1), 15055);
    EXPECT_EQ(s.LastMessage(), b.id);
    EXPECT_FALSE(NetlistMessages().collected.back().Detail("Text:").empty());
  }
}

TEST(SpiceReader, SymbolAndModelMessagesCarryTheirLine) {
  Reader r("R1 1 2 1K\n.PARAM TIME=3\n");
  EXPECT_EQ(r.result, 15055);
  // This reference has to be used before the next Reader is built, since its constructor resets
  // the list that holds the message.
  const NetlistMessage& m = NetlistMessages().collected.back();
  EXPECT_EQ(m.id, 10889);
  EXPECT_EQ(m.Detail("Line:"), "3");
  EXPECT_EQ(m.Detail("Text:"), ".PARAM TIME=3");
  EXPECT_EQ(m.Detail("File:"), "test.ckt");
  Reader s("R1 1 2 1K\n.MODEL D1 FOO\n");
  EXPECT_EQ(s.result, 15055);
  EXPECT_EQ(NetlistMessages().collected.back().id, 11855);
  EXPECT_EQ(NetlistMessages().collected.back().Detail("Line:"), "3");
  Reader a(".MODEL D2 AKO:NONE D\n");
  ASSERT_EQ(a.result, 0);
  // A missing base model is no error while reading, as it might be defined further on.
  // ResolveModels reports it by returning null, and the message still names the line of the .MODEL
  // statement.
  EXPECT_EQ(a.c.ResolveModels(-1, 0, false, false), nullptr);
  EXPECT_EQ(NetlistMessages().collected.back().id, 11858);
  EXPECT_EQ(NetlistMessages().collected.back().Detail("Line:"), "2");
}

TEST(SpiceReader, MissingOrOversizedIncludeFiles) {
  std::string folder = platform::UseTemporaryProgramFolder();
  SetLibraryFolders({folder});
  {
    FILE* f = std::fopen((folder + "/big.inc").c_str(), "w");
    // 200 lines of at least 10 bytes make 2000 bytes or more, well over the limit of 1000 passed
    // below. The second open uses the default limit and the same object, so a refusal must leave
    // the source usable.
    for (int i = 0; i < 200; ++i) std::fputs("R1 1 2 1K\n", f);
    std::fclose(f);
    SpiceSource s;
    EXPECT_EQ(s.OpenFile(folder + "/big.inc", 0, 1000), 16027);  // over the size limit: refused
    EXPECT_EQ(s.OpenFile(folder + "/big.inc"), 0);
  }
  NetlistMessages().Reset();
  NetlistCircuit c;
  EXPECT_EQ(c.ReadSpiceText("t\nR1 1 2 1K\n.INC nothere.inc\n", "t.ckt"), 15055);
  ASSERT_FALSE(NetlistMessages().collected.empty());
  const NetlistMessage& m = NetlistMessages().collected.back();
  EXPECT_EQ(m.id, 15022);
  EXPECT_EQ(m.Detail("Line:"), "3");
  // The statement is reported in capitals, although the text was written in lower case.
  EXPECT_EQ(m.Detail("Text:"), ".INC NOTHERE.INC");
}

TEST(SpiceReader, ProgressTextForLongTexts) {
  // Each row: number of lines of the text, number of progress texts shown.
  struct Case { int lines; size_t shown; };
  // The two rows sit on either side of the threshold: 1000 lines show nothing, 1001 lines show a
  // text for each tenth line. The title counts as a line, so the loop adds one element fewer than
  // the count.
  for (Case k : {Case{1000, 0}, Case{1001, 100}}) {
    std::string text = "title\n";
    for (int i = 1; i < k.lines; ++i) text += "R" + std::to_string(i) + " 1 0 1\n";
    NetlistCircuit c;
    // Must exist before the read: "Ready" is the status text that the reader is expected to save
    // and put back.
    kvtest::StatusCapture bar("Ready");
    const std::vector<std::string>& shown = bar.Shown();
    ASSERT_EQ(c.ReadSpiceText(text, "long.ckt"), 0);
    if (k.shown == 0) {
      // A short text leaves the status alone altogether, without even putting the old text back.
      EXPECT_TRUE(shown.empty());
      continue;
    }
    // Lines 10, 20, ..., 1000 (line 0 is the title), then the saved text
    // put back.
    ASSERT_EQ(shown.size(), k.shown + 1);
    EXPECT_EQ(shown[0], "Processing SPICE Line 10 of 1001 (1%)");
    // Percentages are rounded: 1000 of 1001 is 99.9 and shows as 100, 10 of 1001 is 0.999 and
    // shows as 1.
    EXPECT_EQ(shown[99], "Processing SPICE Line 1000 of 1001 (100%)");
    EXPECT_EQ(shown.back(), "Ready");
  }
}

TEST(SpiceReader, PartsBecomeSchematicItems) {
  Reader r("R1 A 0 10K\nQ1 C B E QN\nX1 IN OUT AMP\n");
  ASSERT_EQ(r.result, 0);
  std::vector<SchematicItem> items;
  int asked = 0;
  // The callback is asked once per part for a definition. Returning null is allowed, and the item
  // is still made with its attributes and nodes, in the order of the parts.
  r.c.MakeSchematicItems(items, [&](const SpicePart&) -> ComponentDef* { ++asked; return nullptr; });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(items[0].AttrText(kAttrPart), "R1");
  EXPECT_EQ(items[0].AttrText(kAttrValue), "10K");
  ASSERT_NE(items[0].FindAttrByName(" FROMSPICE"), nullptr);
  EXPECT_EQ(items[0].FindAttrByName(" FROMSPICE")->text, "TRUE");
  EXPECT_EQ(items[1].AttrText(kAttrModel), "QN");
  EXPECT_EQ(items[1].nodes.size(), 3u);
  EXPECT_EQ(items[2].AttrText(kAttrName), "AMP");
  EXPECT_EQ(items[0].nodes[1], 0);  // ground
}

// Without component libraries every kind gets one definition made for the
// text, named by its letter and the reading's counter; a PNP model turns Q1
// into a PNP with a PNP definition; a subcircuit call has its own definition
// with pins named by the nodes it writes; the gates of an array share one
// definition of one gate's pins, and another instance of the same size
// of a kind with a fixed pin count shares it too.
TEST(SpiceReader, ElementLinesGetComponentDefinitions) {
  Reader r("R1 A 0 10K\nR2 A B 1K\nC1 B 0 1N\nQ1 C B E QP\n.MODEL QP PNP\nX1 IN OUT AMP\n"
           "U1 ANDA(2,3) VDD 0 A1 B1 A2 B2 A3 B3 Y1 Y2 Y3 DLY IOM\nU2 BUF VDD 0 P Z DLY IOM\n"
           "U3 BUF VDD 0 Z W DLY IOM\nU4 AND(2) VDD 0 P Q Z DLY IOM\nU5 AND(2) VDD 0 P Z W DLY IOM\n");
  ASSERT_EQ(r.result, 0);
  auto def = [&](const char* part) { return r.Part(part) ? r.Part(part)->definition : nullptr; };
  // A null name means the name is not checked, and a kind of -1 means the definition must match
  // the kind of its part. The counter runs across kinds: R1 and R2 share R1$, so the capacitor
  // gets number 2 and is C2$. Gate pin counts leave out the supply nodes, so a two-input gate has
  // 3 pins.
  struct Case { const char* part; const char* name; int kind; int pins; } cases[] = {
      {"R1", "R1$", 2, 2}, {"R2", "R1$", 2, 2}, {"C1", "C2$", 4, 2}, {"Q1", nullptr, 7, 3}, {"X1", nullptr, 49, 2},
      {"U1", nullptr, -1, 3}, {"U1__2", nullptr, -1, 3}, {"U2", nullptr, -1, 2}, {"U3", nullptr, -1, 2}, {"U4", nullptr, -1, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.part);
    const ComponentDef* d = def(k.part);
    ASSERT_NE(d, nullptr);
    if (k.name) { EXPECT_EQ(d->Name, k.name); }
    EXPECT_EQ(d->Kind, k.kind >= 0 ? k.kind : r.Part(k.part)->kind);
    EXPECT_EQ(d->PinCount(), k.pins);
  }
  EXPECT_EQ(def("X1")->GetPinName(0), "IN");
  EXPECT_EQ(def("X1")->GetPinName(1), "OUT");
  // These compare pointers, so equality means one shared definition and not two that look alike.
  EXPECT_EQ(def("U1"), def("U1__2"));
  EXPECT_EQ(def("U2"), def("U3"));
  EXPECT_NE(def("U1"), def("U2"));
  // A gate whose pin count varies with its size has a definition of its own.
  EXPECT_NE(def("U4"), def("U5"));
  // The schematic items made from the parts carry the same definitions.
  std::vector<SchematicItem> items;
  // Without a callback the items take the definition that the read attached to each part.
  r.c.MakeSchematicItems(items, nullptr);
  EXPECT_EQ(items[0].def, def("R1"));
}
