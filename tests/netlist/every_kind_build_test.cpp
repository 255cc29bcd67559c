// Every component of the shipped component library, placed in a schematic
// with the values a designer gives it, builds: none is refused for its kind,
// and the circuit around it reaches its operating point. A component added to
// the library without a row here fails the test, so that it is tried too.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/collected_messages.h"
#include "../common/text_circuit.h"
#include "../devices/schematic_drawing.h"
#include "../common/analysis_runner.h"
#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "core/file_paths.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"

namespace kv::test {
namespace {

using Attributes = std::vector<std::pair<const char*, const char*>>;

// These macros expand to brace pairs separated by commas, without outer braces, so that they can
// stand as entries inside an attribute list. GATE and FLIPFLOP each put a timing model in front of
// the DIGITAL entries.
#define DIGITAL {"I/O MODEL", "IO_STD"}, {"POWER NODE", "$G_DPWR"}, {"GROUND NODE", "$G_DGND"}
#define GATE {"TIMING MODEL", "D0_GATE"}, DIGITAL
#define FLIPFLOP {"TIMING MODEL", "D0_EFF"}, DIGITAL

// The attributes each shipped component gets, by component name.
const std::map<std::string, Attributes>& ComponentValues() {
  // The key must match the component's name in the library exactly, as the test looks rows up by
  // it. Values may refer to parts the test adds around each component: the inductors LA and LB,
  // the source VREF and the node NREF. Model names must be defined in kModels or be found through
  // the library folder.
  static const std::map<std::string, Attributes> values = {
      {"Resistor", {{"VALUE", "1k"}}},
      {"Capacitor", {{"VALUE", "1n"}}},
      {"Inductor", {{"VALUE", "1u"}}},
      {"Transformer", {{"VALUE", "1u,4u,0.99"}}},
      {"K", {{"INDUCTORS", "LA LB"}, {"COUPLING", "0.5"}}},
      {"Tline", {{"VALUE", "Z0=50 TD=1n"}}},
      {"Battery", {{"VALUE", "1.5"}}},
      {"V", {{"VALUE", "DC 1 AC 1"}}},
      {"I", {{"VALUE", "DC 1m"}}},
      {"Isource", {{"VALUE", "1m"}}},
      {"Pulse Source", {{"MODEL", "PM"}}},
      {"Sine Source", {{"MODEL", "SM"}}},
      {"User Source", {{"FILE", "WAVES"}, {"EXPRESSION", "Ramp"}}},
      {"NFV", {{"VALUE", "2*V(NREF)+1"}}},
      {"NFI", {{"VALUE", "1m*V(NREF)"}}},
      {"Sample and Hold", {{"INPUT EXPRESSION", "V(NREF)"}, {"SAMPLE EXPRESSION", ""}, {"PERIOD", "1u"}}},
      {"E", {{"VALUE", "2"}}},
      {"F", {{"VALUE", "2"}}},
      {"G", {{"VALUE", "1m"}}},
      {"H", {{"VALUE", "1k"}}},
      {"LFIofV", {{"LAPLACE", "1m/(1+S/1k)"}}},
      {"LFIofI", {{"LAPLACE", "1/(1+S/1k)"}}},
      {"LFVofV", {{"LAPLACE", "1/(1+S/1k)"}}},
      {"LFVofI", {{"LAPLACE", "1k/(1+S/1k)"}}},
      {"LTIofV", {{"FREQ", "(0,0,0) (1k,-3,-45)"}}},
      {"LTIofI", {{"FREQ", "(0,0,0) (1k,-3,-45)"}}},
      {"LTVofV", {{"FREQ", "(0,0,0) (1k,-3,-45)"}}},
      {"LTVofI", {{"FREQ", "(0,0,0) (1k,-3,-45)"}}},
      {"NTIofV", {{"TABLE", "(-1,-1m) (1,1m)"}}},
      {"NTIofI", {{"TABLE", "(-1,-1) (1,1)"}}},
      {"NTVofV", {{"TABLE", "(-1,-2) (1,2)"}}},
      {"NTVofI", {{"TABLE", "(-1,-1k) (1,1k)"}}},
      {"S", {{"MODEL", "SW"}}},
      {"W", {{"REF", "VREF"}, {"MODEL", "ISW"}}},
      {"Switch", {{"VALUE", "V,1,2,1,1MEG"}}},
      {"Diode", {{"MODEL", "D1N4148"}}},
      {"NPN", {{"MODEL", "Q2N2222"}}},
      {"PNP", {{"MODEL", "Q2N2907"}}},
      {"NPN4", {{"MODEL", "Q2N2222"}}},
      {"PNP4", {{"MODEL", "Q2N2907"}}},
      {"NMOS", {{"MODEL", "NMOS1"}}},
      {"PMOS", {{"MODEL", "PM1"}}},
      {"DNMOS", {{"MODEL", "NMOS1"}}},
      {"DPMOS", {{"MODEL", "PM1"}}},
      {"NJFET", {{"MODEL", "JN"}}},
      {"PJFET", {{"MODEL", "JP"}}},
      {"GaAsFET", {{"MODEL", "GF"}}},
      {"Opamp", {{"MODEL", "OA"}}},
      {"S_PORT", {{"FILE", "series.s2p"}}},
      {"Ground", {}},
      {"Tie", {}},
      {"Jumper", {}},
      {"BUF", {GATE}},
      {"Inverter", {GATE}},
      {"AND", {GATE}},
      {"NAND", {GATE}},
      {"OR", {GATE}},
      {"NOR", {GATE}},
      {"XOR", {GATE}},
      {"NXOR", {GATE}},
      {"BUF3", {{"TIMING MODEL", "D0_TGATE"}, DIGITAL}},
      {"AND3", {{"TIMING MODEL", "D0_TGATE"}, DIGITAL}},
      {"DFF", {FLIPFLOP}},
      {"JKFF", {FLIPFLOP}},
      {"PULLUP", {DIGITAL}},
      {"PULLDN", {DIGITAL}},
      {"Digital LED", {DIGITAL}},
      {"Digital Switch", {DIGITAL}},
      {"Seven Segment", {DIGITAL}},
      {"STIM1", {{"FORMAT", "1"}, {"COMMAND", "0NS 0 1US 1"}, DIGITAL}},
      {"STIM4", {{"FORMAT", "4"}, {"COMMAND", "0NS 0 1US A"}, DIGITAL}},
      // The digital library's subcircuits, named as placing them names them.
      {"CNT4", {{"NAME", "CNT4"}}},
      {"CNT10", {{"NAME", "CNT10"}}},
      {"SHIFT4", {{"NAME", "SHIFT4"}}},
      {"DEC2TO4", {{"NAME", "DEC2TO4"}}},
      {"MUX4", {{"NAME", "MUX4"}}},
      {"LATCH4", {{"NAME", "LATCH4"}}},
  };
  return values;
}

// Added to both the drawn schematics and the text decks, so a model defined here serves both
// tests. Names have to stay distinct across types: PM is the pulse source's model, hence PM1 for
// the PMOS transistor.
const char* const kModels =
    ".MODEL PM PUL (VZERO=0 VONE=1 P1=1u P2=2u P3=5u P4=6u P5=10u)\n"
    ".MODEL SM SIN (F=1k A=1)\n"
    ".MODEL SW VSWITCH (RON=1 ROFF=1MEG VON=1 VOFF=0)\n"
    ".MODEL ISW ISWITCH (RON=1 ROFF=1MEG ION=1m IOFF=0)\n"
    ".MODEL PM1 PMOS (VTO=-0.7 KP=50U)\n"
    ".MODEL JN NJF ()\n.MODEL JP PJF ()\n.MODEL GF GASFET ()\n"
    ".MODEL OA OPA (LEVEL=1 A=1e5 GBW=1e6)\n"
    ".MODEL D0_TGATE UTGATE ()\n";

class EveryKind : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    ResetSimOptions();
    // The shipped master library, copied: its index is written beside it.
    std::ifstream lib(std::string(KV_SOURCE_DIR) + "/lib/NOM.LIB", std::ios::binary);
    WriteBytes(Path("NOM.LIB"), std::string(std::istreambuf_iterator<char>(lib), {}));
    // Makes the temporary folder the only library folder, so models are looked up in the copy of
    // NOM.LIB written there.
    SetLibraryFolders({folder.string()});
    // The data directory is a global setting; the old one is kept for TearDown to put back.
    savedData_ = GetDirectory(kDirData);
    SetDirectory(kDirData, folder.string().c_str());
    // A two-port file for the S_PORT row, which names it without a path and so needs the data
    // directory set above. Each line holds a frequency in MHz and four pairs of magnitude and
    // angle, here 0.5 at 0 degrees.
    WriteBytes(Path("series.s2p"), "# MHz S MA R 50\n1 0.5 0 0.5 0 0.5 0 0.5 0\n2 0.5 0 0.5 0 0.5 0 0.5 0\n");
  }
  void TearDown() override {
    // Restored before the base class tears down, so the setting no longer names the temporary
    // folder by then.
    SetDirectory(kDirData, savedData_.c_str());
    LibraryFixture::TearDown();
  }
  std::string savedData_;
};

TEST_F(EveryKind, EveryShippedComponentBuildsFromASchematic) {
  ASSERT_FALSE(Libraries().componentLibraries.empty());
  const ComponentLibrary& library = *Libraries().componentLibraries[0];
  // With an empty library the loop below would try nothing and the test would pass.
  ASSERT_FALSE(library.definitions.empty());
  for (const auto& def : library.definitions) {
    SCOPED_TRACE(def->Name);
    const auto row = ComponentValues().find(def->Name);
    // A missing row ends the whole test, because the attributes are needed below; the components
    // after it are then not tried.
    ASSERT_NE(row, ComponentValues().end()) << "no values for the shipped component " << def->Name;
    // The kind is checked against the table's bounds before it is used as an index; a kind outside
    // them counts as not analog and gets no resistors to ground.
    const bool analog = def->Kind >= 0 && def->Kind < kComponentKindCount && ComponentKindTable[def->Kind].domain == 0;
    Drawing d;
    // What the parts refer to: the current switch's source, the coupling's
    // inductors, a node the expressions read.
    d.TwoPin("V", "VREF", "DC 0.5", "NREF", "0");
    d.TwoPin("Inductor", "LA", "1u", "NLA", "0");
    d.TwoPin("Inductor", "LB", "1u", "NLB", "0");
    d.TwoPin("Resistor", "RLA", "1k", "NLA", "0");
    d.TwoPin("Resistor", "RLB", "1k", "NLB", "0");
    std::vector<std::string> nodes;
    // All names are stored before the next loop takes pointers to their characters. Adding to this
    // vector afterwards could move the strings and leave those pins with dangling pointers.
    for (int k = 0; k < def->PinCount(); ++k) nodes.push_back("N" + std::to_string(k + 1));
    std::vector<Drawing::Pin> pins;
    // Each pin takes its position from the library definition and its node from its order, so the
    // first pin is on N1.
    for (int k = 0; k < def->PinCount(); ++k) pins.push_back({def->Pins[size_t(k)].X, def->Pins[size_t(k)].Y, nodes[size_t(k)].c_str()});
    d.Part(def->Name.c_str(), "P1", row->second, pins);
    // Every analog pin has a path to ground.
    if (analog)
      for (size_t k = 0; k < nodes.size(); ++k)
        d.TwoPin("Resistor", ("RP" + std::to_string(k + 1)).c_str(), "10k", nodes[k].c_str(), "0");
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before it is loaded.
    std::ofstream(Path("kind.cir"), std::ios::binary) << d.File(kModels);
    NetlistMessages().Reset();
    CircuitDocument doc;
    ASSERT_EQ(LoadCircuitFile(doc, Path("kind.cir"), kLoadSilent), 0);
    NetlistCircuit circuit;
    const int code = BuildSchematicCircuit(circuit, doc);
    // Checked apart from the return code, so that a failure shows whether message 10990 was the
    // reason.
    EXPECT_EQ(kvtest::Messages().find("10990"), std::string::npos) << kvtest::Messages();
    EXPECT_EQ(code, 0) << kvtest::Messages();
    // The operating point is run only on a circuit that was built. These checks do not stop the
    // loop, so one bad component does not hide the others.
    if (code == 0) { EXPECT_EQ(kvtest::RunOperatingPoint(&circuit), 0) << kvtest::Messages(); }
    // Runs after a failed build as well, before the next component builds its own circuit.
    ReleaseBuild(circuit);
  }
}

// Every element letter of a SPICE text, in each form the reader knows, with
// the same models.
TEST_F(EveryKind, EveryElementFormBuildsFromText) {
  // Each line is built in a deck of its own, which is why names such as V1 and E1 can repeat.
  // Lines may use the nodes N1 to N3, each tied to ground through 10k, the node NREF held at 0.5
  // V, the source VREF, the inductors LA and LB, the subcircuit HALF and the models above.
  const char* const lines[] = {
      "R1 N1 0 1k", "C1 N1 0 1n", "L1 N1 0 1u", "K1 LA LB 0.5", "T1 N1 0 N2 0 Z0=50 TD=1n",
      "V1 N1 0 DC 1 AC 1", "V1 N1 0 PULSE(0 1 1u 1u 1u 5u 10u)", "V1 N1 0 SIN(0 1 1k)", "I1 N1 0 DC 1m",
      "E1 N1 0 NREF 0 2", "F1 N1 0 VREF 2", "G1 N1 0 NREF 0 1m", "H1 N1 0 VREF 1k",
      "E1 N1 0 POLY(1) NREF 0 0 1 0.5", "G1 N1 0 VALUE={1m*V(NREF)}", "E1 N1 0 LAPLACE {V(NREF)} = {1/(1+S/1k)}",
      "G1 N1 0 FREQ {V(NREF)} = (0,0,0) (1k,-3,-45)", "E1 N1 0 TABLE {V(NREF)} = (-1,-2) (1,2)",
      "B1 N1 N2 0 GF", "D1 N1 0 D1N4148", "Q1 N1 N2 0 Q2N2222", "Q1 N1 N2 0 [N3] Q2N2222", "J1 N1 N2 0 JN",
      "M1 N1 N2 0 0 NMOS1", "S1 N1 0 NREF 0 SW", "W1 N1 0 VREF ISW", "X1 N1 N2 HALF",
      "U1 AND(2) $G_DPWR $G_DGND D1 D2 D3 D0_GATE IO_STD",
      "U1 STIM(1,1) $G_DPWR $G_DGND D1 IO_STD 0NS 0 1US 1",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // The first piece is made a std::string because two plain literals cannot be joined with +.
    // The line under test goes last, just before .END.
    const std::string deck = std::string("every form\nVREF NREF 0 DC 0.5\nLA NLA 0 1u\nLB NLB 0 1u\n") +
                             "RLA NLA 0 1k\nRLB NLB 0 1k\nRP1 N1 0 10k\nRP2 N2 0 10k\nRP3 N3 0 10k\n" +
                             ".SUBCKT HALF A B\nR1 A B 1k\nR2 B 0 1k\n.ENDS\n" + kModels + line + "\n.END\n";
    kvtest::TextCircuit c;
    const int code = c.Build(deck);
    EXPECT_EQ(code, 0) << c.Messages();
    // As with the schematics, a failed build skips the operating point and the loop goes on to the
    // next form.
    if (code == 0) { EXPECT_EQ(kvtest::RunOperatingPoint(&c.circuit()), 0) << c.Messages(); }
  }
}

}  // namespace
}  // namespace kv::test
