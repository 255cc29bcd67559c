// Every digital part of the shipped component library between analog parts:
// a pulse source drives one of its inputs and a resistor loads one of its
// outputs, so that the build puts an A/D interface on the input and a D/A
// interface on the output. Each part runs so at the top level of a drawn
// schematic, as a SPICE line inside a subcircuit and inside a macro, and the
// load follows the part's logic.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/analysis_runner.h"
#include "../common/collected_messages.h"
#include "../devices/schematic_drawing.h"
#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "core/file_paths.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"

namespace kv::test {
namespace {

using Attributes = std::vector<std::pair<const char*, const char*>>;

#define DIGITAL {"I/O MODEL", "IO_STD"}, {"POWER NODE", "$G_DPWR"}, {"GROUND NODE", "$G_DGND"}
#define GATE {"TIMING MODEL", "D0_GATE"}, DIGITAL
#define TRISTATE {"TIMING MODEL", "D0_TGATE"}, DIGITAL
#define FLIPFLOP {"TIMING MODEL", "D0_EFF"}, DIGITAL

// The source on IN: low, high from 1 us to 3 us, every 4 us. The load on
// OUT is read where IN is low, high, low, high, low; 'H' for a high load
// (above 2 V), 'L' for a low one (below 0.5 V).
const char* const kSource = "PULSE(0 5 1u 10n 10n 2u 4u)";
constexpr double kReadTimes[] = {0.5e-6, 2e-6, 4e-6, 6e-6, 8e-6};

struct PartCase {
  const char* component;
  Attributes attributes;
  // Per pin of the component, the node: IN, OUT, a tie ($D_HI, $D_LO) or
  // a node of its own (any other name).
  std::vector<const char*> pins;
  // The part as a SPICE line between IN and OUT (none for the parts that
  // have no SPICE form).
  const char* line;
  const char* expected;  // the load at kReadTimes
};

const PartCase kCases[] = {
    {"BUF", {GATE}, {"IN", "OUT"}, "U1 BUF $G_DPWR $G_DGND IN OUT D0_GATE IO_STD", "LHLHL"},
    {"Inverter", {GATE}, {"IN", "OUT"}, "U1 INV $G_DPWR $G_DGND IN OUT D0_GATE IO_STD", "HLHLH"},
    {"AND", {GATE}, {"IN", "$D_HI", "OUT"}, "U1 AND(2) $G_DPWR $G_DGND IN $D_HI OUT D0_GATE IO_STD", "LHLHL"},
    {"NAND", {GATE}, {"IN", "$D_HI", "OUT"}, "U1 NAND(2) $G_DPWR $G_DGND IN $D_HI OUT D0_GATE IO_STD", "HLHLH"},
    {"OR", {GATE}, {"IN", "$D_LO", "OUT"}, "U1 OR(2) $G_DPWR $G_DGND IN $D_LO OUT D0_GATE IO_STD", "LHLHL"},
    {"NOR", {GATE}, {"IN", "$D_LO", "OUT"}, "U1 NOR(2) $G_DPWR $G_DGND IN $D_LO OUT D0_GATE IO_STD", "HLHLH"},
    {"XOR", {GATE}, {"IN", "$D_LO", "OUT"}, "U1 XOR $G_DPWR $G_DGND IN $D_LO OUT D0_GATE IO_STD", "LHLHL"},
    {"NXOR", {GATE}, {"IN", "$D_LO", "OUT"}, "U1 NXOR $G_DPWR $G_DGND IN $D_LO OUT D0_GATE IO_STD", "HLHLH"},
    {"BUF3", {TRISTATE}, {"IN", "$D_HI", "OUT"}, "U1 BUF3 $G_DPWR $G_DGND IN $D_HI OUT D0_TGATE IO_STD",
     "LHLHL"},
    {"AND3", {TRISTATE}, {"IN", "$D_HI", "$D_HI", "OUT"},
     "U1 AND3(2) $G_DPWR $G_DGND IN $D_HI $D_HI OUT D0_TGATE IO_STD", "LHLHL"},
    // Clocked by IN's rising edge at 1 us with D high: Q is 1 from then on.
    {"DFF", {FLIPFLOP}, {"$D_HI", "$D_HI", "IN", "$D_HI", "OUT", "QB"},
     "U1 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI IN $D_HI OUT QB D0_EFF IO_STD", "LHHHH"},
    // J = K = 1: Q toggles at each falling edge of IN (3 us, 7 us).
    {"JKFF", {FLIPFLOP}, {"$D_HI", "$D_HI", "IN", "$D_HI", "$D_HI", "OUT", "QB"},
     "U1 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI IN $D_HI $D_HI OUT QB D0_EFF IO_STD", "LLHHL"},
    {"PULLUP", {DIGITAL}, {"OUT"}, "U1 PULLUP(1) $G_DPWR $G_DGND OUT IO_STD", "HHHHH"},
    {"PULLDN", {DIGITAL}, {"OUT"}, "U1 PULLDN(1) $G_DPWR $G_DGND OUT IO_STD", "LLLLL"},
    // Inputs only: the load on OUT has nothing to follow.
    {"Digital LED", {DIGITAL}, {"IN"}, nullptr, "LLLLL"},
    {"Digital Switch", {DIGITAL}, {"OUT"}, nullptr, "LLLLL"},
    {"Seven Segment", {DIGITAL}, {"IN", "$D_LO", "$D_LO", "$D_LO", "$D_LO", "$D_LO", "$D_LO"}, nullptr, "LLLLL"},
    {"STIM1", {{"FORMAT", "1"}, {"COMMAND", "0NS 0 1US 1 3US 0 5US 1 7US 0"}, DIGITAL}, {"OUT"},
     "U1 STIM(1,1) $G_DPWR $G_DGND OUT IO_STD 0NS 0 1US 1 3US 0 5US 1 7US 0", "LHLHL"},
    {"STIM4", {{"FORMAT", "4"}, {"COMMAND", "0NS 0 1US 1 3US 0 5US 1 7US 0"}, DIGITAL}, {"S3", "S2", "S1", "OUT"},
     "U1 STIM(4,4) $G_DPWR $G_DGND S3 S2 S1 OUT IO_STD 0NS 0 1US 1 3US 0 5US 1 7US 0", "LHLHL"},
    // Q0 of a counter toggles at each rising edge of its clock (1 us, 5 us, 9 us).
    {"CNT4", {{"NAME", "CNT4"}}, {"IN", "$D_HI", "OUT", "Q1", "Q2", "Q3"}, "X1 IN $D_HI OUT Q1 Q2 Q3 CNT4",
     "LHHLL"},
    {"CNT10", {{"NAME", "CNT10"}}, {"IN", "$D_HI", "OUT", "Q1", "Q2", "Q3"}, "X1 IN $D_HI OUT Q1 Q2 Q3 CNT10",
     "LHHLL"},
    {"SHIFT4", {{"NAME", "SHIFT4"}}, {"IN", "$D_HI", "$D_HI", "OUT", "Q1", "Q2", "Q3"},
     "X1 IN $D_HI $D_HI OUT Q1 Q2 Q3 SHIFT4", "LHHHH"},
    // Y1 is A0 while A1 is low and EN high.
    {"DEC2TO4", {{"NAME", "DEC2TO4"}}, {"IN", "$D_LO", "$D_HI", "Y0", "OUT", "Y2", "Y3"},
     "X1 IN $D_LO $D_HI Y0 OUT Y2 Y3 DEC2TO4", "LHLHL"},
    // S1 S0 = 0 IN: Y is D0 (0) or D1 (1), so Y follows IN.
    {"MUX4", {{"NAME", "MUX4"}}, {"$D_LO", "$D_HI", "$D_LO", "$D_LO", "IN", "$D_LO", "OUT"},
     "X1 $D_LO $D_HI $D_LO $D_LO IN $D_LO OUT MUX4", "LHLHL"},
    // G opens at 1 us with D0 high: Q0 is 1 from then on.
    {"LATCH4", {{"NAME", "LATCH4"}}, {"IN", "$D_HI", "$D_LO", "$D_LO", "$D_LO", "OUT", "Q1", "Q2", "Q3"},
     "X1 IN $D_HI $D_LO $D_LO $D_LO OUT Q1 Q2 Q3 LATCH4", "LHHHH"},
};

class LibraryInterfaces : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    ResetSimOptions();
    std::ifstream lib(std::string(KV_LIB_DIR) + "/NOM.LIB", std::ios::binary);
    WriteBytes(Path("NOM.LIB"), std::string(std::istreambuf_iterator<char>(lib), {}));
    SetLibraryFolders({folder.string()});
    savedData_ = GetDirectory(kDirData);
    SetDirectory(kDirData, folder.string().c_str());
  }
  void TearDown() override {
    SetLibraryFolders({});
    SetDirectory(kDirData, savedData_.c_str());
    LibraryFixture::TearDown();
  }

  // The part drawn with its pins on flags.
  static void DrawPart(Drawing& d, const PartCase& c) {
    const ComponentDef* def = FindDefinition(c.component);
    ASSERT_NE(def, nullptr) << c.component;
    ASSERT_EQ(size_t(def->PinCount()), c.pins.size()) << c.component;
    std::vector<Drawing::Pin> pins;
    for (size_t k = 0; k < c.pins.size(); ++k) pins.push_back({def->Pins[k].X, def->Pins[k].Y, c.pins[k]});
    d.Part(c.component, "P1", c.attributes, pins);
  }
  static const ComponentDef* FindDefinition(const std::string& name) {
    for (const auto& library : Libraries().componentLibraries)
      for (const auto& def : library->definitions)
        if (def->Name == name) return def.get();
    return nullptr;
  }

  // Builds the schematic file, runs 10 us and reads the load; "" on a
  // failure (reported through the test).
  std::string RunSchematic(const std::string& file) {
    std::ofstream(Path("top.cir"), std::ios::binary) << file;
    NetlistMessages().Reset();
    CircuitDocument doc;
    if (LoadCircuitFile(doc, Path("top.cir"), kLoadSilent) != 0) return "(not loaded)";
    NetlistCircuit circuit;
    if (int code = BuildSchematicCircuit(circuit, doc)) {
      ADD_FAILURE() << "build " << code << ": " << kvtest::Messages();
      ReleaseSchematicBuild(circuit, doc);
      return "";
    }
    std::string seen = Run(circuit);
    ReleaseSchematicBuild(circuit, doc);
    return seen;
  }
  std::string RunText(const std::string& deck, const char* probe = "OUT") {
    NetlistMessages().Reset();
    NetlistCircuit circuit;
    if (int code = BuildCircuit(circuit, deck, "deck.cir")) {
      ADD_FAILURE() << "build " << code << ": " << kvtest::Messages();
      ReleaseBuild(circuit);
      return "";
    }
    std::string seen = Run(circuit, probe);
    ReleaseBuild(circuit);
    return seen;
  }
  // The probed node's levels at kReadTimes: 'H' above 2 V, 'L' below 0.5 V.
  std::string Run(NetlistCircuit& circuit, const char* probe = "OUT") {
    const int out = FindBuiltNode(circuit, probe);
    if (out <= 0) {
      ADD_FAILURE() << "no node " << probe;
      return "";
    }
    std::string seen;
    size_t next = 0;
    kvtest::TransientOptions o;
    o.tstop = 10e-6;
    o.printStep = 10e-9;
    o.maxStep = 10e-9;
    const int code = kvtest::RunTransient(o, [&](double t) {
      while (next < std::size(kReadTimes) && t >= kReadTimes[next]) {
        const double v = gEngine.Solution[size_t(out)];
        seen += v > 2 ? 'H' : v < 0.5 ? 'L' : '?';
        ++next;
      }
    }, nullptr, &circuit);
    if (code) ADD_FAILURE() << "run " << code << ": " << kvtest::Messages();
    return seen;
  }
  std::string savedData_;
};

// The analog side around the part: the source on IN, 10k on OUT.
void DrawAnalog(Drawing& d) {
  d.TwoPin("V", "VIN", kSource, "IN", "0");
  d.TwoPin("Resistor", "RL", "10k", "OUT", "0");
}

TEST_F(LibraryInterfaces, EveryDigitalPartRunsBetweenAnalogPartsAtTheTopLevel) {
  // The digital parts: the primitives with digital pins and the
  // subcircuits whose pins are all digital.
  size_t digital = 0;
  for (const auto& def : Libraries().componentLibraries[0]->definitions) {
    bool allDigital = def->PinCount() > 0;
    for (const ComponentPin& pin : def->Pins) allDigital = allDigital && !pin.text.empty() && pin.text[0] == 'd';
    if ((def->Kind >= 0 && def->Kind < kComponentKindCount && ComponentKindTable[def->Kind].pinClass == 1) ||
        (def->Kind == kKindSubckt && allDigital))
      ++digital;
  }
  // A digital part added to the library needs its row here.
  EXPECT_EQ(digital, std::size(kCases));
  for (const PartCase& c : kCases) {
    SCOPED_TRACE(c.component);
    Drawing d;
    DrawAnalog(d);
    DrawPart(d, c);
    EXPECT_EQ(RunSchematic(d.File("")), c.expected);
  }
}

TEST_F(LibraryInterfaces, EveryDigitalPartRunsBetweenAnalogPartsInsideASubcircuit) {
  for (const PartCase& c : kCases) {
    if (!c.line) continue;
    SCOPED_TRACE(c.component);
    // The interfaces go inside the wrapper's instance; the counters and
    // the other library subcircuits are a second level down.
    const std::string deck = std::string("wrapped part\nVIN IN 0 ") + kSource + "\nRL OUT 0 10k\n" +
                             "X9 IN OUT WRAP\n.SUBCKT WRAP IN OUT\n" + c.line + "\n.ENDS\n.END\n";
    EXPECT_EQ(RunText(deck), c.expected);
  }
}

TEST_F(LibraryInterfaces, EveryDigitalPartRunsBetweenAnalogPartsInsideAMacro) {
  for (const PartCase& c : kCases) {
    SCOPED_TRACE(c.component);
    // The macro: the part on its pin flags IN and OUT, each of which has a
    // resistor too (a flag no part of the macro touches is no pin).
    Drawing macro;
    DrawPart(macro, c);
    macro.TwoPin("Resistor", "RI", "1MEG", "IN", "0");
    macro.TwoPin("Resistor", "RO", "1MEG", "OUT", "0");
    std::ofstream(Path("wrap.mac"), std::ios::binary) << macro.File("");
    Drawing top;
    top.DefineMacro("WRAP", {{"IN", 'a', 0, 0}, {"OUT", 'a', 6, 0}});
    DrawAnalog(top);
    top.TwoPinWith("WRAP", "X9", {{"FILE", "wrap"}}, "IN", "OUT");
    EXPECT_EQ(RunSchematic(top.File("")), c.expected);
  }
}

// A digital node of the user's named as the interface node would be stays
// a node of its own: the interface node takes another name, so the buffer
// reads its input from the source while a stimulus holds the user's node
// at 1 for a second buffer.
TEST_F(LibraryInterfaces, AUserNodeNamedLikeTheInterfaceNodeStaysApart) {
  const std::string deck = std::string("name taken\nVIN IN 0 ") + kSource +
                           "\nRL OUT 0 10k\nU1 BUF $G_DPWR $G_DGND IN OUT D0_GATE IO_STD\n"
                           "U3 STIM(1,1) $G_DPWR $G_DGND IN$ATOD IO_STD 0NS 1\n"
                           "U2 BUF $G_DPWR $G_DGND IN$ATOD Y D0_GATE IO_STD\nRY Y 0 10k\n.END\n";
  EXPECT_EQ(RunText(deck), "LHLHL");
  EXPECT_EQ(RunText(deck, "Y"), "HHHHH");
}

// A stimulus part whose COMMAND names a .define of the circuit's text runs
// the command the .define holds; one whose COMMAND is the command itself
// runs that.
TEST_F(LibraryInterfaces, AStimulusPartRunsItsCommandOrTheDefineItNames) {
  const char* const clock = "0NS 0 REPEAT FOREVER +1US 1 +2US 0 +1US 0 ENDREPEAT";
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "as typed");
    Drawing d;
    d.TwoPin("Resistor", "RL", "10k", "OUT", "0");
    d.Part("STIM1", "U1", {{"FORMAT", "1"}, {"COMMAND", named ? "CLOCK" : clock}, DIGITAL}, {{6, 0, "OUT"}});
    EXPECT_EQ(RunSchematic(d.File(named ? std::string(".define CLOCK ") + clock : std::string())), "LHLHL");
  }
}

}  // namespace
}  // namespace kv::test
