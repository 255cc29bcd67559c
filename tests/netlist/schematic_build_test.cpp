// The schematic road of the circuit build: a circuit file drawn by hand (a
// source, an RC divider, grounds, wires, flags and a .PARAM in its text
// area) builds into the engine's devices; its operating point and transient
// follow the closed forms, and a build and release leave the circuit file
// exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../common/collected_messages.h"
#include "../circuit/library_fixture.h"
#include "../common/ngspice_runner.h"
#include "../common/analysis_runner.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "circuit/circuit_document.h"
#include "engine/sim_options.h"
#include "core/text_helpers.h"
#include "devices/display_devices.h"
#include "devices/independent_source.h"
#include "netlist/build_driver.h"
#include "netlist/digital_build.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"
#include "netlist/model_writers.h"
#include "circuit/schematic_records.h"
#include <filesystem>

namespace kv::test {
namespace {

using kvtest::Messages;

class SchematicBuild : public LibraryFixture {
 public:
  void SetUp() override {
    LibraryFixture::SetUp();
    ResetSimOptions();
    NetlistMessages().Reset();
    SetLibraryFolders({folder.string()});
    ASSERT_EQ(LoadCircuitFile(doc, std::string(KV_TEST_DATA) + "/build/rc_divider.cir", kLoadSilent), 0);
  }
  CircuitDocument doc;
  NetlistCircuit c;
};

// V1 = 10 V (DC) feeds R1 = {RTOP} = 1k into OUT, R2 = 1k and C1 = 1n to
// ground: OUT = 10 * R2 / (R1 + R2) = 5 V at the operating point.
TEST_F(SchematicBuild, OperatingPointOfTheDivider) {
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  struct Probe { const char* node; double volts; } probes[] = {{"IN", 10.0}, {"OUT", 5.0}};
  for (const Probe& p : probes) {
    const int node = FindBuiltNode(c, p.node);
    ASSERT_GT(node, 0) << p.node;
    EXPECT_NEAR(gEngine.Solution[size_t(node)], p.volts, 1e-6) << p.node;
  }
  ReleaseSchematicBuild(c, doc);
}

// The pulse steps V1 from 0 to 10 V at t = 0 (1 ns edge): the capacitor sees
// the Thevenin source 5 V behind R1 || R2 = 500 ohm, so
// OUT(t) = 5 (1 - exp(-t / tau)) with tau = 500 * 1n = 0.5 us.
TEST_F(SchematicBuild, TransientFollowsTheRcCharge) {
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << Messages();
  const int out = FindBuiltNode(c, "OUT");
  ASSERT_GT(out, 0);
  std::vector<double> times, values;
  kvtest::TransientOptions o;
  o.tstop = 3e-6;
  o.printStep = 10e-9;
  o.maxStep = 10e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
              times.push_back(t);
              values.push_back(gEngine.Solution[size_t(out)]);
            }),
            0);
  ReleaseSchematicBuild(c, doc);
  const double tau = 0.5e-6;
  for (double t : {0.25e-6, 0.5e-6, 1e-6, 2e-6, 3e-6}) {
    const double expected = 5.0 * (1.0 - std::exp(-t / tau));
    EXPECT_NEAR(kvtest::Interpolate(times, values, t), expected, 0.01) << t;
  }
}

// Building and releasing leave the document as it was: the circuit file
// saved after the release is byte for byte the file saved before the build.
TEST_F(SchematicBuild, ReleaseLeavesTheCircuitFileUnchanged) {
  const size_t items = doc.items.size();
  ASSERT_EQ(SaveCircuit(doc, Path("before.cir")), 0);
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  ReleaseSchematicBuild(c, doc);
  EXPECT_EQ(doc.items.size(), items);
  ASSERT_EQ(SaveCircuit(doc, Path("after.cir")), 0);
  EXPECT_EQ(AsString(ReadBytes(Path("before.cir"))), AsString(ReadBytes(Path("after.cir"))));
}

// Faults of a drawn circuit: no ground at all, and a part value that does
// not read; the second names the document item as the place.
TEST_F(SchematicBuild, FaultsNameTheCircuitOrTheItem) {
  struct Case {
    const char* name;
    std::function<void(CircuitDocument&)> edit;
    int message;
    int item;  // expected error item, -1 none
  } cases[] = {
      {"no ground",
       [](CircuitDocument& d) {
         std::erase_if(d.items, [](const auto& it) { return it->def && it->def->Name == "Ground"; });
       },
       10831, -1},
      {"bad value", [](CircuitDocument& d) { d.items[3]->SetAttr(kAttrValue, "1Q!"); }, 0, 3},
  };
  for (const Case& k : cases) {
    CircuitDocument d;
    ASSERT_EQ(LoadCircuitFile(d, std::string(KV_TEST_DATA) + "/build/rc_divider.cir", kLoadSilent), 0);
    k.edit(d);
    d.nodesDirty = true;
    NetlistMessages().Reset();
    NetlistCircuit nc;
    EXPECT_EQ(BuildSchematicCircuit(nc, d), 15055) << k.name;
    ASSERT_FALSE(NetlistMessages().collected.empty()) << k.name;
    if (k.message) {
      EXPECT_EQ(NetlistMessages().collected.back().id, k.message) << k.name << Messages();
    }
    if (k.item >= 0) {
      EXPECT_EQ(GetBuildState().errorLocation.kind, 1) << k.name;
      EXPECT_EQ(GetBuildState().errorLocation.partIndex, k.item) << k.name;
    }
  }
}

// A user source takes its waveform file and label from FILE (symbols
// expanded) and EXPRESSION; a DIGITAL LED and a SEVEN SEGMENT become the
// run's display records on the digital nodes of their pins (segment G and
// the LED share nodes with segments A and B through their flags).
TEST_F(SchematicBuild, UserSourceAndDisplays) {
  CircuitDocument d;
  ASSERT_EQ(LoadCircuitFile(d, std::string(KV_TEST_DATA) + "/build/displays.cir", kLoadSilent), 0);
  ASSERT_EQ(BuildSchematicCircuit(c, d), 0) << Messages();
  ASSERT_EQ(DeviceListTable[UserSourceList].count, 1);
  const auto* source = static_cast<const UserSourceRecord*>(DeviceListTable[UserSourceList].head);
  EXPECT_TRUE(EqualsNoCase(source->fileName.c_str(), "ramp.usr")) << source->fileName;
  EXPECT_EQ(source->label, "V(OUT) vs T");
  EXPECT_NE(source->plusNode, source->minusNode);
  EXPECT_EQ(source->minusNode, 0);
  EXPECT_NE(c.FindPartByName("U1", 1), nullptr);

  const char* segments[7] = {"SA", "SB", "SC", "SD", "SE", "SF", "SA"};
  ASSERT_EQ(DeviceListTable[SevenSegmentList].count, 1);
  const auto* display = static_cast<const SevenSegmentRecord*>(DeviceListTable[SevenSegmentList].head);
  for (int k = 0; k < 7; ++k) {
    EXPECT_GT(display->nodes[k], 0) << k;
    EXPECT_EQ(display->nodes[k], FindDigitalNode(c, segments[k], 1)) << k;
  }
  ASSERT_EQ(DeviceListTable[IndicatorList].count, 1);
  const auto* led = static_cast<const IndicatorRecord*>(DeviceListTable[IndicatorList].head);
  EXPECT_EQ(led->node, display->nodes[1]);
  EXPECT_EQ(led->partName, "LED1");
  ReleaseSchematicBuild(c, d);
  EXPECT_EQ(DeviceListTable[IndicatorList].count, 0);
}

// A drawn subcircuit call connects the definition's formal pins by the
// names of its part's pins: DIV's .SUBCKT lists OUT before IN, so a
// positional match would put the source on OUT (4 V there) instead of the
// 3:1 divider's 3 V. A formal pin the part has no pin of is 10904.
TEST_F(SchematicBuild, DrawnSubcircuitPinsMatchByName) {
  CircuitDocument d;
  ASSERT_EQ(LoadCircuitFile(d, std::string(KV_TEST_DATA) + "/build/drawn_subckt.cir", kLoadSilent), 0);
  ASSERT_EQ(BuildSchematicCircuit(c, d), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  const int out = FindBuiltNode(c, "OUT");
  ASSERT_GT(out, 0);
  EXPECT_NEAR(gEngine.Solution[size_t(out)], 3.0, 1e-6);
  ReleaseSchematicBuild(c, d);

  const size_t at = d.textArea.find("OUT IN");
  ASSERT_NE(at, std::string::npos);
  d.textArea.replace(at, 6, "OUT IX");
  NetlistMessages().Reset();
  NetlistCircuit other;
  EXPECT_EQ(BuildSchematicCircuit(other, d), 15055);
  ASSERT_FALSE(NetlistMessages().collected.empty());
  EXPECT_EQ(NetlistMessages().collected.back().id, 10904);
  EXPECT_EQ(NetlistMessages().collected.back().text,
            "Node IX from subckt DIV does not match any defined pin name for this part.");
}


// A schematic of three diodes on one node: D1 names a model only the
// library holds, D2 one written in a text on the schematic, D3 one in the
// text area; the library also holds DOWN and DTXT.
std::string DiodeSchematic(const std::string& textArea) {
  std::string f = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n";
  auto part = [&](const char* name, int x, int y, const char* partName, const char* value) {
    f += std::string("[Comp]\r\nName=") + name + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) + "\r\n\r\n";
    if (partName) f += std::string("[Attr]\r\nONV=16,-16,PART,") + partName + "\r\n\r\n";
    if (value) f += std::string("[Attr]\r\nONV=16,-16,") + value + "\r\n\r\n";
  };
  part("V", 10, 10, "V1", "VALUE,DC 1");
  part("Ground", 16, 10, nullptr, nullptr);
  part("Resistor", 10, 20, "R1", "RESISTANCE,1k");
  const char* models[3] = {"DLIB", "DOWN", "DTXT"};
  for (int k = 0; k < 3; ++k) {
    const std::string name = "D" + std::to_string(k + 1), model = std::string("MODEL,") + models[k];
    part("Diode", 16, 20 + 10 * k, name.c_str(), model.c_str());
    part("Ground", 22, 20 + 10 * k, nullptr, nullptr);
  }
  f += "[Wire]\r\nGrids=10,10,10,20\r\n\r\n[Wire]\r\nGrids=16,20,16,40\r\n\r\n";
  f += "[Grid Text]\r\nText=.MODEL DOWN D(IS=1e-15)\r\nGrid=30,10\r\n\r\n";
  f += "[Text Area]\r\nLen=" + std::to_string(textArea.size()) + "\r\n" + textArea + "\r\n";
  return f;
}

// Refresh Models on a schematic. Add copies the library's DLIB into the text
// area at the given line and leaves the circuit's own DOWN and DTXT; Update
// also puts the library's DOWN into the schematic text that held it and the
// library's DTXT over the text area's statement. Afterwards the circuit
// builds with the library gone: D2 reads its model from the schematic text.
TEST_F(SchematicBuild, RefreshModelsWritesTheSchematicsTexts) {
  WriteBytes(Path("NOM.LIB"), "* library\r\n.model DLIB D(IS=2e-14)\r\n.model DOWN D(IS=5e-15 N=1.1)\r\n"
                              ".model DTXT D(IS=7e-15)\r\n");
  const std::string area = "* models\r\n.MODEL DTXT D(IS=3e-15)\r\n";
  struct Case {
    bool update;
    std::string gridText, textArea;
  } cases[] = {
      {false, ".MODEL DOWN D(IS=1e-15)",
       "* models\r\n*** From file " + Path("NOM.LIB") + "\r\n.MODEL DLIB D(IS=2E-14)\r\n.MODEL DTXT D(IS=3e-15)\r\n"},
      {true, ".MODEL DOWN D(IS=5E-15 N=1.1)",
       "* models\r\n*** From file " + Path("NOM.LIB") + "\r\n.MODEL DLIB D(IS=2E-14)\r\n.MODEL DTXT D(IS=7E-15)\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.update ? "Update" : "Add");
    WriteBytes(Path("diodes.cir"), DiodeSchematic(area));
    CircuitDocument d;
    ASSERT_EQ(LoadCircuitFile(d, Path("diodes.cir"), kLoadSilent), 0);
    NetlistCircuit built;
    ASSERT_EQ(BuildSchematicCircuit(built, d), 0) << Messages();
    ReleaseSchematicBuild(built, d);

    RefreshModelsChoice choice;
    choice.update = k.update;
    NetlistCircuit refreshed;
    ASSERT_EQ(RefreshSchematicModels(refreshed, d, 1, choice), 0) << Messages();
    EXPECT_EQ(d.textArea, k.textArea);
    const GridText* text = nullptr;
    for (const auto& t : d.gridTexts)
      if (!t->IsFlag()) text = t.get();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, k.gridText);

    // The circuit builds from its own texts with the library gone.
    std::filesystem::rename(Path("NOM.LIB"), Path("NOM.OFF"));
    NetlistCircuit after;
    EXPECT_EQ(BuildSchematicCircuit(after, d), 0) << Messages();
    ReleaseSchematicBuild(after, d);
    std::filesystem::rename(Path("NOM.OFF"), Path("NOM.LIB"));
  }
}

// The schematic's model sources are voltage sources: a pulse source and a
// sine source each driving a capacitor through a resistor give every node a
// DC path (they were refused with "no DC path to ground"). The pulse steps
// to 1 V in 1 ns, so the capacitor charges as 1 - exp(-t / RC), RC = 1 us.
TEST_F(SchematicBuild, ModelSourcesGiveTheirNodesADcPath) {
  std::string f = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n";
  auto part = [&](const char* name, int x, int y, const char* partName, const char* value) {
    f += std::string("[Comp]\r\nName=") + name + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) + "\r\n\r\n";
    if (partName) f += std::string("[Attr]\r\nONV=16,-16,PART,") + partName + "\r\n\r\n";
    if (value) f += std::string("[Attr]\r\nONV=16,-16,") + value + "\r\n\r\n";
  };
  for (int k = 0; k < 2; ++k) {
    const int y = 10 + 20 * k;
    const std::string source = k ? "V2" : "V1", r = k ? "R2" : "R1", cap = k ? "C2" : "C1";
    part(k ? "Sine Source" : "Pulse Source", 10, y, source.c_str(), k ? "MODEL,WAVE" : "MODEL,STEP");
    part("Ground", 16, y, nullptr, nullptr);
    part("Resistor", 20, y - 10, r.c_str(), "VALUE,1k");
    part("Capacitor", 30, y - 10, cap.c_str(), "VALUE,1n");
    part("Ground", 36, y - 10, nullptr, nullptr);
    f += "[Wire]\r\nGrids=10," + std::to_string(y) + ",10," + std::to_string(y - 10) + "\r\n\r\n";
    f += "[Wire]\r\nGrids=10," + std::to_string(y - 10) + ",20," + std::to_string(y - 10) + "\r\n\r\n";
    f += "[Wire]\r\nGrids=26," + std::to_string(y - 10) + ",30," + std::to_string(y - 10) + "\r\n\r\n";
  }
  const std::string text = ".MODEL STEP PUL (VZERO=0 VONE=1 P1=0 P2=1N P3=1 P4=1.001 P5=2)\r\n.MODEL WAVE SIN (F=1K A=1)\r\n";
  f += "[Text Area]\r\nLen=" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
  WriteBytes(Path("sources.cir"), f);
  CircuitDocument d;
  ASSERT_EQ(LoadCircuitFile(d, Path("sources.cir"), kLoadSilent), 0);
  NetlistCircuit built;
  ASSERT_EQ(BuildSchematicCircuit(built, d), 0) << Messages();
  int capacitorNode = -1;
  for (auto& item : d.items)
    if (item->kind == kItemPart && item->AttrText(kAttrPart) == "C1") capacitorNode = item->nodes[0];
  const int a = FindBuiltNode(built, std::to_string(capacitorNode));
  ASSERT_GT(a, 0);
  std::vector<double> times, values;
  kvtest::TransientOptions o;
  o.tstop = 4e-6;
  o.printStep = 20e-9;
  o.maxStep = 20e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
              times.push_back(t);
              values.push_back(gEngine.Solution[size_t(a)]);
            }),
            0);
  ReleaseSchematicBuild(built, d);
  for (double t : {0.5e-6, 1e-6, 2e-6, 3.5e-6})
    EXPECT_NEAR(kvtest::Interpolate(times, values, t), 1.0 - std::exp(-t / 1e-6), 0.005) << t;
}

}  // namespace
}  // namespace kv::test
