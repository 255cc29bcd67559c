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

}  // namespace
}  // namespace kv::test
