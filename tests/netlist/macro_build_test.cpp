// Macro parts of a drawn circuit: two instances of one RC low-pass macro
// (a .MAC circuit whose flags IN and OUT are its pins and whose resistor is
// its parameter R) with different R; the operating point and transient
// follow the closed forms of each RC stage, each instance has its own nodes,
// and a build and release leave the circuit file exactly as it was. Faults:
// a macro file that does not exist, a macro that places itself, a pin
// without a flag and a parameter without a value.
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
#include "core/file_paths.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/macro_expansion.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"

namespace kv::test {
namespace {

using kvtest::Messages;

const std::string kCircuit = std::string(KV_TEST_DATA) + "/build/rc_macros.cir";
constexpr int kItemX1 = 2;  // the first macro part in the file

class MacroBuild : public LibraryFixture {
 public:
  void SetUp() override {
    LibraryFixture::SetUp();
    ResetSimOptions();
    NetlistMessages().Reset();
    SetLibraryFolders({folder.string()});
    SetDirectory(kDirData, folder.string().c_str());
    ASSERT_EQ(LoadCircuitFile(doc, kCircuit, kLoadSilent), 0);
  }
  void TearDown() override {
    SetDirectory(kDirData, "");
    LibraryFixture::TearDown();
  }
  CircuitDocument doc;
  NetlistCircuit c;
};

// V1 = 10 V. X1: R = 1k into B, loaded by R3 = 1k: B = 10 * 1k / 2k = 5 V.
// X2: R = 3k into C, loaded by R4 = 1k: C = 10 * 1k / 4k = 2.5 V. Inside the
// instances, X1.OUT is B and X2.OUT is C; X1.IN and X2.IN are A.
TEST_F(MacroBuild, OperatingPointOfTwoInstances) {
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  struct Probe { const char* node; const char* same; double volts; } probes[] = {
      {"A", "X1.IN", 10.0}, {"A", "X2.IN", 10.0}, {"B", "X1.OUT", 5.0}, {"C", "X2.OUT", 2.5}};
  for (const Probe& p : probes) {
    const int node = FindBuiltNode(c, p.node);
    ASSERT_GT(node, 0) << p.node;
    EXPECT_EQ(FindBuiltNode(c, p.same), node) << p.same;
    EXPECT_NEAR(gEngine.Solution[size_t(node)], p.volts, 1e-6) << p.node;
  }
  ReleaseSchematicBuild(c, doc);
}

// Other uses of the first macro part, at the operating point (capacitors
// open; A = 10 V, the load R3 = 1k on B):
// - arguments in the FILE reference take precedence over Param: attributes:
//   rclp(2k) gives B = 10 * 1k / 3k; so does LP2K, which the circuit's
//   ".MACRO LP2K rclp(2k)" statement names;
// - the two-stage macro rclp2 places rclp twice (passing its R = 1k on) and a
//   subcircuit LEAK (1k to ground) from its own text area on its output:
//   B = 10 * 500 / 2500 = 2 V, and the middle node 10 - 4 mA * 1k = 6 V is
//   X1.MID, X1.XA.OUT and X1.XB.IN at once;
// - tied: both pin flags on one node of the macro join A and B (B = 10 V);
// - grounded: the OUT flag on the macro's ground puts B on ground.
TEST_F(MacroBuild, ArgumentsAndNestedMacros) {
  struct Probe { const char* node; double volts; };
  struct Case {
    const char* file;
    std::vector<Probe> probes;
  } cases[] = {
      {"rclp(2k)", {{"B", 10.0 / 3.0}, {"X1.OUT", 10.0 / 3.0}, {"C", 2.5}}},
      {"LP2K", {{"B", 10.0 / 3.0}, {"X1.OUT", 10.0 / 3.0}, {"C", 2.5}}},
      {"rclp2", {{"B", 2.0}, {"X1.OUT", 2.0}, {"X1.XB.OUT", 2.0}, {"X1.MID", 6.0}, {"X1.XA.OUT", 6.0},
                 {"X1.XB.IN", 6.0}, {"X1.XL.A", 2.0}, {"C", 2.5}}},
      {"tied", {{"B", 10.0}, {"A", 10.0}, {"X1.OUT", 10.0}, {"C", 2.5}}},
      {"grounded", {{"B", 0.0}, {"X1.OUT", 0.0}, {"A", 10.0}, {"C", 2.5}}},
  };
  for (const Case& k : cases) {
    CircuitDocument d;
    ASSERT_EQ(LoadCircuitFile(d, kCircuit, kLoadSilent), 0);
    d.items[kItemX1]->SetAttr(kAttrFile, k.file);
    NetlistMessages().Reset();
    NetlistCircuit nc;
    ASSERT_EQ(BuildSchematicCircuit(nc, d), 0) << k.file << Messages();
    ASSERT_EQ(kvtest::RunOperatingPoint(), 0) << k.file;
    for (const Probe& p : k.probes) {
      const int node = FindBuiltNode(nc, p.node);
      if (p.volts == 0.0) {
        EXPECT_EQ(node, 0) << k.file << " " << p.node;  // joined to ground
        continue;
      }
      ASSERT_GT(node, 0) << k.file << " " << p.node;
      EXPECT_NEAR(gEngine.Solution[size_t(node)], p.volts, 1e-6) << k.file << " " << p.node;
    }
    ReleaseSchematicBuild(nc, d);
  }
}

// The pulse steps A to 10 V at t = 0: each capacitor (1n) sees the Thevenin
// source of its divider behind R || Rload: B(t) = 5 (1 - exp(-t / 0.5us)),
// C(t) = 2.5 (1 - exp(-t / 0.75us)) (3k || 1k = 750 ohm).
TEST_F(MacroBuild, TransientFollowsEachRcStage) {
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << Messages();
  const int b = FindBuiltNode(c, "B"), cc = FindBuiltNode(c, "C");
  ASSERT_GT(b, 0);
  ASSERT_GT(cc, 0);
  std::vector<double> times, vb, vc;
  kvtest::TransientOptions o;
  o.tstop = 4e-6;
  o.printStep = 10e-9;
  o.maxStep = 10e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
              times.push_back(t);
              vb.push_back(gEngine.Solution[size_t(b)]);
              vc.push_back(gEngine.Solution[size_t(cc)]);
            }),
            0);
  ReleaseSchematicBuild(c, doc);
  for (double t : {0.25e-6, 0.5e-6, 1e-6, 2e-6, 4e-6}) {
    EXPECT_NEAR(kvtest::Interpolate(times, vb, t), 5.0 * (1.0 - std::exp(-t / 0.5e-6)), 0.01) << t;
    EXPECT_NEAR(kvtest::Interpolate(times, vc, t), 2.5 * (1.0 - std::exp(-t / 0.75e-6)), 0.01) << t;
  }
}

// X1 as the two-stage macro (R = 1k) and X2 as the low-pass (R = 3k) in a
// transient, against ngspice on the same circuit written out flat by hand.
TEST_F(MacroBuild, NestedMacrosMatchNgspiceOnTheFlatDeck) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  doc.items[kItemX1]->SetAttr(kAttrFile, "rclp2");
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << Messages();
  const char* probes[] = {"X1.MID", "B", "C"};
  std::vector<int> index;
  for (const char* p : probes) {
    index.push_back(FindBuiltNode(c, p));
    ASSERT_GT(index.back(), 0) << p;
  }
  std::vector<double> times;
  std::vector<std::vector<double>> ours(index.size());
  kvtest::TransientOptions o;
  o.tstop = 4e-6;
  o.printStep = 10e-9;
  o.maxStep = 10e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
              times.push_back(t);
              for (size_t i = 0; i < index.size(); ++i) ours[i].push_back(gEngine.Solution[size_t(index[i])]);
            }),
            0);
  ReleaseSchematicBuild(c, doc);
  const std::string flat =
      "two macros written flat\n"
      "V1 a 0 DC 10 PULSE(0 10 0 1N 1N 1 2)\n"
      "RXA a mid 1k\nCXA mid 0 1n\n"
      "RXB mid b 1k\nCXB b 0 1n\n"
      "RXL b 0 1k\nR3 b 0 1k\n"
      "RX2 a c 3k\nCX2 c 0 1n\nR4 c 0 1k\n"
      ".tran 10n 4u 0 10n\n.end\n";
  const auto ng = kvtest::RunNgspice(flat, {"v(mid)", "v(b)", "v(c)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.size(), 4u) << ng.log;
  for (size_t i = 0; i < index.size(); ++i) {
    for (int g = 1; g <= 40; ++g) {
      const double t = 4e-6 * g / 40;
      EXPECT_NEAR(kvtest::Interpolate(times, ours[i], t), kvtest::Interpolate(ng.columns[0], ng.columns[i + 1], t), 0.01)
          << probes[i] << " at " << t;
    }
  }
}

TEST_F(MacroBuild, ReleaseLeavesTheCircuitFileUnchanged) {
  // Saving moves the circuit to the test folder: the macro goes there too.
  WriteBytes(Path("rclp.mac"), AsString(ReadBytes(std::string(KV_TEST_DATA) + "/build/rclp.mac")));
  const size_t items = doc.items.size();
  ASSERT_EQ(SaveCircuit(doc, Path("before.cir")), 0);
  ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  ReleaseSchematicBuild(c, doc);
  EXPECT_EQ(doc.items.size(), items);
  ASSERT_EQ(SaveCircuit(doc, Path("after.cir")), 0);
  EXPECT_EQ(AsString(ReadBytes(Path("before.cir"))), AsString(ReadBytes(Path("after.cir"))));
}

TEST_F(MacroBuild, FaultsNameTheMacroPart) {
  // Variants of the low-pass written to the data folder: the OUT flag
  // renamed, and the parameter declared without a default.
  const std::string lowPass = AsString(ReadBytes(std::string(KV_TEST_DATA) + "/build/rclp.mac"));
  auto variant = [&](const std::string& from, const std::string& to) {
    std::string t = lowPass;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  WriteBytes(Path("noout.mac"), variant("Text=OUT", "Text=OUX"));
  WriteBytes(Path("nodefault.mac"), variant("(R=1k)", "(R)   "));
  struct Case {
    const char* name;
    std::function<void(CircuitDocument&)> edit;
    int message;
    const char* text;  // expected start of the message
  } cases[] = {
      {"missing file", [](CircuitDocument& d) { d.items[kItemX1]->SetAttr(kAttrFile, "nosuch"); }, 16002, nullptr},
      {"recursion", [](CircuitDocument& d) { d.items[kItemX1]->SetAttr(kAttrFile, "LOOPY"); }, 10878,
       "Recursive macro found 'loopy'."},
      {"pin without flag", [](CircuitDocument& d) { d.items[kItemX1]->SetAttr(kAttrFile, "noout"); }, 10877,
       "Pin 'OUT' not defined."},
      {"no value", [](CircuitDocument& d) {
         d.items[kItemX1]->SetAttr(kAttrFile, "nodefault");
         d.items[kItemX1]->SetAttr("Param:R", "");
       }, 10871, "Missing value for 'R'."},
      {"more arguments than parameters",
       [](CircuitDocument& d) { d.items[kItemX1]->SetAttr(kAttrFile, "rclp(1k, 2k)"); }, 10873,
       "Parameter count mismatch"},
      {"text after the arguments",
       [](CircuitDocument& d) { d.items[kItemX1]->SetAttr(kAttrFile, "rclp(1k) 2k"); }, 10874,
       "Bad parameters 'rclp(1k) 2k'."},
  };
  for (const Case& k : cases) {
    CircuitDocument d;
    ASSERT_EQ(LoadCircuitFile(d, kCircuit, kLoadSilent), 0);
    k.edit(d);
    NetlistMessages().Reset();
    NetlistCircuit nc;
    EXPECT_EQ(BuildSchematicCircuit(nc, d), 15055) << k.name;
    ASSERT_FALSE(NetlistMessages().collected.empty()) << k.name;
    const auto& m = NetlistMessages().collected.back();
    EXPECT_EQ(m.id, k.message) << k.name << Messages();
    if (k.text) {
      EXPECT_EQ(m.text.compare(0, std::string(k.text).size(), k.text), 0) << k.name << m.text;
    }
    if (k.message != 10878) {
      // The fault lies at the top-level macro part: the error names its item.
      EXPECT_EQ(GetBuildState().errorLocation.kind, 1) << k.name;
      EXPECT_EQ(GetBuildState().errorLocation.partIndex, kItemX1) << k.name;
    }
    ReleaseSchematicBuild(nc, d);
  }
}

// The argument lists of macro references.
TEST(MacroArguments, SplitsAtTopLevelCommas) {
  struct Case { const char* text; int count; std::vector<std::string> items; } cases[] = {
      {"1k, 2k)", 2, {"1k", "2k"}},
      {"a = 1, f(2,3))", 2, {"a=1", "f(2,3)"}},
      {")", 0, {}},
      {"1k) x", -1, {"1k"}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> out;
    EXPECT_EQ(SplitMacroArguments(out, k.text), k.count) << k.text;
    if (k.count >= 0) {
      EXPECT_EQ(out, k.items) << k.text;
    }
  }
}

}  // namespace
}  // namespace kv::test
