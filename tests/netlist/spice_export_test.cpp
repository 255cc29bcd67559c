// The SPICE deck export's rules, by dialect: part and node names, the lines
// each kind writes, the opamp subcircuits, the deck's layout (sorting,
// wrapping, the report, .PROBE), subcircuits copied or left to the target's
// libraries. Each row: a drawn circuit, the dialect, the lines that must be
// in the deck (and those that must not).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/collected_messages.h"
#include "../devices/schematic_drawing.h"
#include "circuit/circuit_document.h"
#include "engine/sim_options.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/spice_export.h"

namespace kv::test {
namespace {

using kvtest::Messages;

class SpiceExport : public LibraryFixture {
 public:
  void SetUp() override {
    LibraryFixture::SetUp();
    ResetSimOptions();
    NetlistMessages().Reset();
    SetLibraryFolders({folder.string()});
  }
  // The deck of a drawing in a dialect, line ends as LF.
  std::string Deck(const Drawing& d, const std::string& models, int dialect, int mask = kExportTransient,
                   const std::string& extra = "", const std::function<void(SpiceExportOptions&)>& change = {}) {
    std::ofstream(Path("c.cir"), std::ios::binary) << d.File(models) + "\n" + extra;
    CircuitDocument doc;
    EXPECT_EQ(LoadCircuitFile(doc, Path("c.cir"), kLoadSilent), 0);
    SpiceExportOptions o;
    o.dialect = dialect;
    o.analysisMask = mask;
    if (change) change(o);
    EXPECT_EQ(ExportSchematicToSpice(doc, o, Path("c.ckt"), "c.cir"), 0) << Messages();
    std::ifstream in(Path("c.ckt"), std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::erase(text, '\r');
    return text;
  }
};

struct LineCase {
  const char* what;
  std::function<void(Drawing&)> draw;
  const char* models;
  int dialect;
  std::vector<const char*> present;
  std::vector<const char*> absent;
};

const LineCase kLineCases[] = {
    // A resistor with a model: before the value in PSpice and SPICE3 (whose
    // R model has no multiplier: the value carries it), without it in
    // SPICE 2G.
    {"resistor with a model, PSpice",
     [](Drawing& d) { d.TwoPinWith("Resistor", "R1", {{"VALUE", "1k"}, {"MODEL", "RMOD"}}, "1", "2"); },
     ".MODEL RMOD RES (R=1 TC1=0.01)", kDialectPSpice, {"R1 1 2 RMOD 1K\n", ".MODEL RMOD RES (R=1 TC1=0.01)\n"}, {}},
    {"resistor with a model, SPICE3",
     [](Drawing& d) { d.TwoPinWith("Resistor", "R1", {{"VALUE", "1k"}, {"MODEL", "RMOD"}}, "1", "2"); },
     ".MODEL RMOD RES (R=1 TC1=0.01)", kDialectSpice3, {"R1 1 2 RMOD 1K\n", ".MODEL RMOD R (TC1=0.01)\n"}, {"R=1"}},
    {"capacitor model with a multiplier and tolerances, SPICE3",
     [](Drawing& d) { d.TwoPinWith("Capacitor", "C1", {{"VALUE", "1u"}, {"MODEL", "CM"}}, "1", "0"); },
     ".MODEL CM CAP (C=2 VC1=0.1 TC1=1m LOT=20% DEV/GAUSS=1%)", kDialectSpice3,
     {"C1 1 0 CM 2e-06\n", ".MODEL CM C (TC1=1M)\n"}, {"LOT", "DEV", "VC1"}},
    {"capacitor model with tolerances, PSpice",
     [](Drawing& d) { d.TwoPinWith("Capacitor", "C1", {{"VALUE", "1u"}, {"MODEL", "CM"}}, "1", "0"); },
     ".MODEL CM CAP (C=2 LOT=20% DEV/GAUSS=1%)", kDialectPSpice,
     {"C1 1 0 CM 1U\n", ".MODEL CM CAP (C=2 LOT=20% DEV/GAUSS=1%)\n"}, {"{"}},
    {"resistor with a model, SPICE 2G",
     [](Drawing& d) { d.TwoPinWith("Resistor", "R1", {{"VALUE", "1k"}, {"MODEL", "RMOD"}}, "1", "2"); },
     ".MODEL RMOD RES (R=1 TC1=0.01)", kDialectSpice2G, {"R1 1 2 1K\n", ".MODEL RMOD RES R=1 TC1=0.01\n"}, {"RMOD 1K"}},
    {"resistor model with a multiplier, SPICE 2G",
     [](Drawing& d) { d.TwoPinWith("Resistor", "R1", {{"VALUE", "1k"}, {"MODEL", "RMOD"}}, "1", "2"); },
     ".MODEL RMOD RES (R=2.5)", kDialectSpice2G, {"R1 1 2 2500\n"}, {"RMOD 1K"}},
    // A diode's area, OFF and initial value: all in SPICE 2G, the area alone in PSpice.
    {"diode area, OFF and IC in SPICE 2G",
     [](Drawing& d) { d.Part("Diode", "D1", {{"MODEL", "DM"}, {"VALUE", "2 OFF IC=0.6"}}, {{0, 0, "A"}, {6, 0, "0"}}); },
     ".MODEL DM D (IS=1e-14)", kDialectSpice2G, {"D1 1 0 DM 2 OFF IC=0.6\n"}, {}},
    {"diode area alone in PSpice",
     [](Drawing& d) { d.Part("Diode", "D1", {{"MODEL", "DM"}, {"VALUE", "2 OFF IC=0.6"}}, {{0, 0, "A"}, {6, 0, "0"}}); },
     ".MODEL DM D (IS=1e-14)", kDialectPSpice, {"D1 A 0 DM 2\n"}, {"OFF"}},
    // A transformer: two inductors and their coupling.
    {"transformer",
     // (the primary on the left pins, the part's input)
     [](Drawing& d) { d.FourPin("Transformer", "K1", {{"VALUE", "10m,1m,0.98"}}, "P", "0", "S", "0"); }, "",
     kDialectPSpice,
     {"L1_1 P 0 0.01 ;added by K1\n", "L1_2 S 0 0.001 ;added by K1\n", "K1 L1_1 L1_2 0.98\n"}, {}},
    // A coupling of three inductors: one line, or pairs in SPICE 2G.
    {"three coupled inductors, PSpice",
     [](Drawing& d) {
       d.TwoPin("Inductor", "L1", "1m", "A", "0");
       d.TwoPin("Inductor", "L2", "1m", "B", "0");
       d.TwoPin("Inductor", "L3", "1m", "C", "0");
       d.Part("K", "K1", {{"INDUCTORS", "L1 L2 L3"}, {"COUPLING", "0.9"}}, {});
     },
     "", kDialectPSpice, {"K1 L1 L2 L3 0.9\n"}, {"K11"}},
    {"three coupled inductors, SPICE 2G",
     [](Drawing& d) {
       d.TwoPin("Inductor", "L1", "1m", "A", "0");
       d.TwoPin("Inductor", "L2", "1m", "B", "0");
       d.TwoPin("Inductor", "L3", "1m", "C", "0");
       d.Part("K", "K1", {{"INDUCTORS", "L1 L2 L3"}, {"COUPLING", "0.9"}}, {});
     },
     "", kDialectSpice2G, {"K11 L1 L2 0.9\n", "K12 L1 L3 0.9\n", "K13 L2 L3 0.9\n"}, {}},
    // A sine model's series resistance: the source drives a node of its
    // own behind a resistor.
    {"sine source with RS",
     [](Drawing& d) {
       d.Part("Sine Source", "V1", {{"MODEL", "SM"}}, {{0, 0, "A"}, {6, 0, "0"}});
       d.TwoPin("Resistor", "RL", "1k", "A", "0");
     },
     ".MODEL SM SIN (F=1k A=2 DC=0.5 RS=50 PH=0.5)", kDialectPSpice,
     {"V1 INTERIOR_NONE1 0 SIN (0.5 2 1K 0 0 28.6479)\nRV1 A INTERIOR_NONE1 50 ;added by V1\n"}, {"RS="}},
    // A pulse model becomes the PULSE values of a source.
    {"pulse source",
     [](Drawing& d) { d.Part("Pulse Source", "V1", {{"MODEL", "PM"}}, {{0, 0, "A"}, {6, 0, "0"}}); },
     ".MODEL PM PUL (VZERO=0 VONE=5 P1=1u P2=1.5u P3=5u P4=6u P5=10u)", kDialectSpice3,
     {"V1 A 0 DC 0 PULSE (0 5 1e-06 5e-07 1e-06 3.5e-06 1e-05)\n"}, {".MODEL PM"}},
    // Kinds a dialect cannot express: a comment block with the nodes and
    // the attributes.
    {"unsupported switch",
     [](Drawing& d) { d.Switch("S1", "1,2,10,1MEG", "OUT", "0", "C", "0"); }, "", kDialectPSpice,
     {"***\n* Error: Switch S1 not supported by SPICE\n* Nodes: OUT 0 C 0\n* Attributes:\n*   VALUE: 1,2,10,1MEG\n"}, {}},
    {"voltage-controlled switch in SPICE 2G",
     [](Drawing& d) { d.FourPin("S", "S1", {{"MODEL", "SW"}}, "C", "0", "OUT", "0"); },
     ".MODEL SW VSWITCH (RON=1 ROFF=1MEG VON=1 VOFF=0)", kDialectSpice2G,
     {"* ERROR: S S1 NOT SUPPORTED BY SPICE\n", ".MODEL SW VSWITCH \n"}, {"RON"}},
    // Function sources: VALUE in PSpice, a B source in SPICE3.
    {"function source, PSpice",
     [](Drawing& d) { d.TwoPin("NFV", "E1", "V(IN)*2", "OUT", "0"); d.TwoPin("V", "V1", "1", "IN", "0"); }, "",
     kDialectPSpice, {"E1 OUT 0 VALUE = {V(IN)*2}\n"}, {}},
    {"function source, SPICE3",
     [](Drawing& d) { d.TwoPin("NFV", "E1", "V(IN)*2", "OUT", "0"); d.TwoPin("V", "V1", "1", "IN", "0"); }, "",
     kDialectSpice3, {"BE1 OUT 0 V = V(IN)*2\n"}, {}},
    // Controlled sources with a control resistor or a sensing source.
    {"controlled sources",
     [](Drawing& d) {
       d.FourPin("E", "E1", {{"VALUE", "2"}}, "A", "0", "B", "0");
       d.FourPin("F", "F1", {{"VALUE", "3"}}, "A", "C", "D", "0");
     },
     "", kDialectPSpice,
     {"E1 B 0 A 0 2\nRE1 A 0 1G;added by E1\n", "F1 D 0 VF1 3\nVF1 A C 0 ;added by F1\n"}, {}},
    // GaAsFET letters: Z in SPICE3, B in PSpice; none in SPICE 2G.
    {"gaasfet in SPICE3",
     [](Drawing& d) { d.Part("GaAsFET", "J5", {{"MODEL", "GM"}}, {{3, -3, "D"}, {0, 0, "G"}, {3, 3, "0"}}); },
     ".MODEL GM GASFET (VTO=-2)", kDialectSpice3, {"ZJ5 "}, {}},
    {"gaasfet in PSpice",
     [](Drawing& d) { d.Part("GaAsFET", "J5", {{"MODEL", "GM"}}, {{3, -3, "D"}, {0, 0, "G"}, {3, 3, "0"}}); },
     ".MODEL GM GASFET (VTO=-2)", kDialectPSpice, {"BJ5 ", ".MODEL GM GASFET (VTO=-2)\n"}, {}},
    {"gaasfet in SPICE 2G",
     [](Drawing& d) { d.Part("GaAsFET", "J5", {{"MODEL", "GM"}}, {{3, -3, "D"}, {0, 0, "G"}, {3, 3, "0"}}); },
     ".MODEL GM GASFET (VTO=-2)", kDialectSpice2G,
     {"* ERROR: GAASFET BJ5 NOT SUPPORTED BY SPICE\n", "* ERROR: GAASFETS ARE NOT SUPPORTED BY SPICE.\n"}, {".MODEL GM"}},
    // Part names: the letter of the kind in front, a clash counted away.
    {"names of parts without their letter",
     [](Drawing& d) {
       d.TwoPin("Resistor", "LOAD", "1k", "A", "0");
       d.TwoPin("Resistor", "1", "2k", "A", "B");
       d.TwoPin("Resistor", "R1", "3k", "B", "0");
     },
     "", kDialectPSpice, {"RLOAD A 0 1K\n", "R2 A B 2K\n", "R1 B 0 3K\n"}, {}},
    // Model parameters a dialect does not take are left out.
    {"diode parameters of SPICE 2G",
     [](Drawing& d) { d.Part("Diode", "D1", {{"MODEL", "DM"}}, {{0, 0, "A"}, {6, 0, "0"}}); },
     ".MODEL DM D (IS=1e-14 N=1.1 ISR=1e-12 RL=1e6 BV=5)", kDialectSpice2G, {".MODEL DM D IS=1E-14 N=1.1 BV=5\n"},
     {"ISR", "RL="}},
    {"diode parameters of PSpice",
     [](Drawing& d) { d.Part("Diode", "D1", {{"MODEL", "DM"}}, {{0, 0, "A"}, {6, 0, "0"}}); },
     ".MODEL DM D (IS=1e-14 N=1.1 ISR=1e-12 RL=1e6 BV=5)", kDialectPSpice,
     {".MODEL DM D (IS=1E-14 N=1.1 ISR=1E-12 BV=5)\n"}, {"RL="}},
    // A MOSFET's L and W in SPICE 2G come from its model unless it has its own.
    {"mosfet sizes in SPICE 2G",
     [](Drawing& d) {
       d.Part("NMOS", "M1", {{"MODEL", "NM"}, {"VALUE", "W=5u"}}, {{3, -2, "D"}, {0, 1, "G"}, {3, 4, "0"}, {5, 1, "0"}});
     },
     ".MODEL NM NMOS (LEVEL=1 VTO=0.7 KP=50u L=2u W=10u NSUB=0)", kDialectSpice2G,
     {"M1 1 2 0 0 NM L=2U W=5U\n", ".MODEL NM NMOS LEVEL=1 VTO=0.7 KP=50U\n"}, {"NSUB"}},
    // Digital parts: the supply named as ground is node 0; a digital state
    // is a one-signal stimulus.
    {"digital supply on ground and a digital state",
     [](Drawing& d) {
       d.Part("Inverter", "U1", {{"TIMING MODEL", "DG"}, {"I/O MODEL", "IO"}, {"POWER NODE", "0"}}, {{0, 0, "A"}, {6, 0, "Y"}});
     },
     ".MODEL DG UGATE (TPLHTY=5N)\n.MODEL IO UIO ()", kDialectPSpice, {"U1 INV 0 $G_DGND A Y\n+ DG IO\n"}, {}},
};

TEST_F(SpiceExport, PartLinesByKindAndDialect) {
  for (const LineCase& k : kLineCases) {
    SCOPED_TRACE(k.what);
    Drawing d;
    k.draw(d);
    const std::string deck = Deck(d, k.models, k.dialect);
    for (const char* line : k.present) EXPECT_NE(deck.find(line), std::string::npos) << line << "\n" << deck;
    for (const char* text : k.absent) EXPECT_EQ(deck.find(text), std::string::npos) << text << "\n" << deck;
  }
}

// Opamp models become subcircuits, each once: level 1 with the defaults
// has ROUT = 75 + 125 = 200 and GOUT = A / ROUT = 1000; level 2 is linear
// in SPICE 2G and slew-limited by a table elsewhere; a set T_ABS reaches
// every model of the level-3 subcircuit.
TEST_F(SpiceExport, OpampSubcircuits) {
  auto opamps = [](Drawing& d, const char* third) {
    d.Opamp("X1", "OA", "A", "B", "C");
    d.Opamp("X2", "OA", "D", "E", "F");
    d.Opamp("X3", third, "G", "H", "I");
  };
  Drawing d;
  opamps(d, "OB");
  const std::string deck = Deck(d, ".MODEL OA OPA (LEVEL=1)\n.MODEL OB OPA (LEVEL=2)", kDialectPSpice);
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count(deck, ".SUBCKT OA 1 2 3 4 5\n"), 1u) << deck;
  EXPECT_EQ(count(deck, ".SUBCKT OB 1 2 3 4 5\n"), 1u) << deck;
  EXPECT_NE(deck.find("ROUT 4 0 200\nGOUT 0 4 1 2 1000\nRIN 1 2 1G\n.ENDS OA\n"), std::string::npos) << deck;
  EXPECT_NE(deck.find("X1 A B VEE C VCC OA\n"), std::string::npos) << deck;
  EXPECT_NE(deck.find("G1 0 6 TABLE {V(1,2)} = ("), std::string::npos) << deck;
  const std::string deck2g = Deck(d, ".MODEL OA OPA (LEVEL=1)\n.MODEL OB OPA (LEVEL=2)", kDialectSpice2G);
  EXPECT_NE(deck2g.find("G1 0 6 1 2 "), std::string::npos) << deck2g;
  EXPECT_EQ(deck2g.find("TABLE"), std::string::npos) << deck2g;
  Drawing three;
  three.Opamp("X1", "OC", "A", "B", "C");
  const std::string level3 = Deck(three, ".MODEL OC OPA (LEVEL=3 TYPE=1 T_ABS=50)", kDialectSpice3);
  EXPECT_NE(level3.find("F1 13 14 POLY(5) VS1 VC VE VLP VLN 0 "), std::string::npos) << level3;
  EXPECT_NE(level3.find(".MODEL D D (T_ABS=50)\n"), std::string::npos) << level3;
  EXPECT_NE(level3.find(".MODEL QINN NPN (BF="), std::string::npos) << level3;
  EXPECT_EQ(count(level3, "T_ABS=50)"), 3u) << level3;
}

// The deck's layout: part lines sorted by name around other lines, the
// report, .PROBE, POWER, continuation lines and the title.
TEST_F(SpiceExport, DeckLayout) {
  Drawing d;
  d.TwoPin("Resistor", "R10", "1k", "A", "0");
  d.Switch("S1", "1,2,10,1MEG", "A", "0", "C", "0");  // a comment block among them
  d.TwoPin("Resistor", "R2", "2k", "A", "0");
  d.TwoPin("Resistor", "R1", "3k", "A", "0");
  d.TwoPin("NFV", "E1", "POW(V(A),2)", "B", "0");
  const std::string title = "c.cir 100% tested";
  std::ofstream(Path("c.cir"), std::ios::binary) << d.File("");
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("c.cir"), kLoadSilent), 0);
  SpiceExportOptions o;
  ASSERT_EQ(ExportSchematicToSpice(doc, o, Path("c.ckt"), title), 0) << Messages();
  std::ifstream in(Path("c.ckt"), std::ios::binary);
  std::string deck(std::istreambuf_iterator<char>(in), {});
  std::erase(deck, '\r');
  EXPECT_EQ(deck.rfind(title + " Transient Analysis\n.func POWER(x,y) {{x}**{y}}\n", 0), 0u) << deck;
  // Drawn R10, S1, R2, R1, E1: the part lines take the places of the
  // lettered lines in natural order, E1 R1 R2 R10; the switch's comment
  // block keeps its place, second.
  const size_t e1 = deck.find("\nE1 "), r1 = deck.find("\nR1 "), r2 = deck.find("\nR2 "), r10 = deck.find("\nR10 "),
               s1 = deck.find("* Error: Switch S1");
  ASSERT_NE(r1, std::string::npos);
  ASSERT_NE(s1, std::string::npos);
  EXPECT_LT(e1, s1) << deck;
  EXPECT_LT(s1, r1) << deck;
  EXPECT_LT(r1, r2) << deck;
  EXPECT_LT(r2, r10) << deck;
  EXPECT_NE(deck.find("E1 B 0 VALUE = {POWER(V(A),2)}\n"), std::string::npos) << deck;
  EXPECT_NE(deck.find(".PROBE\n***  Parts Count\n** Resistor         3\n** Switch           1\n** NFV              1\n.END\n"), std::string::npos)
      << deck;
  // SPICE 2G: no .PROBE; without Report no parts count.
  o.dialect = kDialectSpice2G;
  o.report = false;
  ASSERT_EQ(ExportSchematicToSpice(doc, o, Path("c.ckt"), title), 0) << Messages();
  std::ifstream in2(Path("c.ckt"), std::ios::binary);
  std::string deck2(std::istreambuf_iterator<char>(in2), {});
  EXPECT_EQ(deck2.find(".PROBE"), std::string::npos) << deck2;
  EXPECT_EQ(deck2.find("PARTS COUNT"), std::string::npos) << deck2;
  // A statement past the WIDTH option goes on in "+ " lines, a comment in "* " lines.
  o.dialect = kDialectPSpice;
  Drawing wide;
  wide.TwoPin("NFV", "E1", "V(A)+V(A)*2+V(A)*3+V(A)*4+V(A)*5+V(A)*6+V(A)*7+V(A)*8+V(A)*9+V(A)*10+V(A)*11+V(A)*12", "B", "0");
  wide.Switch("S1", "1,2,10,1MEG,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "A",
              "0", "C", "0");
  std::ofstream(Path("w.cir"), std::ios::binary) << wide.File("");
  CircuitDocument wdoc;
  ASSERT_EQ(LoadCircuitFile(wdoc, Path("w.cir"), kLoadSilent), 0);
  ASSERT_EQ(ExportSchematicToSpice(wdoc, o, Path("w.ckt"), "w.cir"), 0) << Messages();
  std::ifstream in3(Path("w.ckt"), std::ios::binary);
  std::string deck3(std::istreambuf_iterator<char>(in3), {});
  std::erase(deck3, '\r');
  for (size_t at = 0, end; at < deck3.size(); at = end + 1) {
    end = deck3.find('\n', at);
    EXPECT_LE(end - at, 82u) << deck3.substr(at, end - at);
  }
  EXPECT_NE(deck3.find("E1 B 0 VALUE =\n+ {V(A)+V(A)*2"), std::string::npos) << deck3;
  EXPECT_NE(deck3.find("*   VALUE:\n* 1,2,10,1MEG\n* ,AAAA"), std::string::npos) << deck3;
}

// Print statements in the dialect's names: a node label, or the node's
// number in SPICE 2G; DB(V(x)) as VDB(x); a part named LOAD in I() as the
// netlist name RLOAD.
TEST_F(SpiceExport, OutputVariablesInTheDialectsNames) {
  Drawing d;
  d.TwoPin("V", "V1", "DC 0 AC 1", "IN", "0");
  d.TwoPin("Resistor", "LOAD", "1k", "IN", "OUT");
  d.TwoPin("Capacitor", "C1", "1u", "OUT", "0");
  const std::string limits =
      "[Limits]\nAnalysis=AC\nFRange=1k,10\nNPts=21\nTemp=27\nOPT=120\n\n"
      "[WaveForm]\nAnalysis=AC\nOptions=OUTPUT\nAliasID=1\nPlt=1\nXExp=F\nYExp=DB(V(OUT))\n\n"
      "[WaveForm]\nAnalysis=AC\nOptions=OUTPUT\nAliasID=2\nPlt=1\nXExp=F\nYExp=I(LOAD)\n\n";
  const std::string pspice = Deck(d, "", kDialectPSpice, kExportAc, limits);
  EXPECT_NE(pspice.find(".PRINT AC VDB(OUT) I(RLOAD)\n"), std::string::npos) << pspice;
  const std::string spice2g = Deck(d, "", kDialectSpice2G, kExportAc, limits);
  EXPECT_NE(spice2g.find(".PRINT AC VDB(2) I(RLOAD)\n"), std::string::npos) << spice2g;
  // All analyses off: no statements, "Multiple Analysis".
  const std::string none = Deck(d, "", kDialectPSpice, 0, limits);
  EXPECT_NE(none.find(" Multiple Analysis\n"), std::string::npos) << none;
  EXPECT_EQ(none.find(".AC"), std::string::npos) << none;
}

// A subcircuit of a library: copied into the deck with Expand SUBCKT on;
// with it off the deck calls it and names its library.
TEST_F(SpiceExport, LibrarySubcircuitCopiedOnlyWhenExpanded) {
  std::ofstream(Path("parts.lib"), std::ios::binary)
      << "* parts\n.SUBCKT HALF IN OUT\nR1 IN OUT 1k\nR2 OUT 0 1k\n.ENDS HALF\n";
  Drawing d;
  d.TwoPin("V", "V1", "1", "A", "0");
  d.Define("[CompDef]\nName=HALF\nDefinition=Subckt\nShape=Resistor\nMask=4096\nLabel Offset=16,-16,16,-16\n"
           "PinCnt=2\nPin=\"IN\",a,0,0\nPin=\"OUT\",a,6,0\n");
  d.Part("HALF", "X1", {{"NAME", "HALF"}}, {{0, 0, "A"}, {6, 0, "B"}});
  const std::string text = ".LIB \"" + Path("parts.lib") + "\"";
  const std::string expanded = Deck(d, text, kDialectPSpice);
  EXPECT_NE(expanded.find("X1 A B HALF\n"), std::string::npos) << expanded;
  EXPECT_NE(expanded.find(".SUBCKT HALF IN OUT\nR1 IN OUT 1k\nR2 OUT 0 1k\n.ENDS HALF\n"), std::string::npos) << expanded;
  const std::string called = Deck(d, text, kDialectPSpice, kExportTransient, "",
                                  [](SpiceExportOptions& o) { o.expandSubcircuits = false; });
  EXPECT_NE(called.find("X1 A B HALF\n"), std::string::npos) << called;
  EXPECT_EQ(called.find(".SUBCKT HALF"), std::string::npos) << called;
  EXPECT_NE(called.find(".LIB \"" + Path("parts.lib") + "\"\n"), std::string::npos) << called;
  // SPICE3 targets read the file with .INCLUDE; SPICE 2G reads no library:
  // the definition is copied.
  const std::string spice3 = Deck(d, text, kDialectSpice3, kExportTransient, "",
                                  [](SpiceExportOptions& o) { o.expandSubcircuits = false; });
  EXPECT_NE(spice3.find(".INCLUDE \"" + Path("parts.lib") + "\"\n"), std::string::npos) << spice3;
  EXPECT_EQ(spice3.find("\n.LIB"), std::string::npos) << spice3;
  const std::string spice2g = Deck(d, text, kDialectSpice2G, kExportTransient, "",
                                   [](SpiceExportOptions& o) { o.expandSubcircuits = false; });
  EXPECT_NE(spice2g.find(".SUBCKT HALF IN OUT\nR1 IN OUT 1K\nR2 OUT 0 1K\n.ENDS HALF\n"), std::string::npos) << spice2g;
  EXPECT_EQ(spice2g.find("\n.LIB"), std::string::npos) << spice2g;
}

}  // namespace
}  // namespace kv::test
