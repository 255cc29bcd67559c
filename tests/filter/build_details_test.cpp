// The built circuit itself: the Sallen-Key stage's parts and response, the
// pieces a build adds around the stages, standard values, and a stage
// template file that lacks a template or is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/ngspice_runner.h"
#include "../plot/run_fixture.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "filter/filter_design.h"
#include "filter/realisation.h"
#include "filter/stage_templates.h"
#include "platform/message_sink.h"
#include "schematic/part_names.h"

namespace kv::test {
namespace {

class BuildDetails : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    std::filesystem::copy_file(std::string(KV_LIB_DIR) + "/FILTER.BIN", Path("FILTER.BIN"));
    platform::SetMessageCollector(&Collect, &messages);
  }
  void TearDown() override {
    platform::SetMessageCollector(nullptr, nullptr);
    LibraryFixture::TearDown();
  }
  static int Collect(const platform::MessageOutput& m, void* context) {
    *static_cast<std::string*>(context) += std::string(m.text) + "\n";
    return 0;
  }
  int Build(CFilterDesign& d) {
    d.ViewCir = 0;
    EXPECT_EQ(d.Design(0), 0) << messages;
    target.doc = &doc;
    target.names = &names;
    return BuildFilterSchematic(d, target, d.StageCount, d.Order);
  }
  std::vector<const SchematicItem*> Parts(int kind) const {
    std::vector<const SchematicItem*> parts;
    for (auto& it : doc.items)
      if (it->kind == kItemPart && it->def && it->def->Kind == kind) parts.push_back(it.get());
    return parts;
  }
  const SchematicItem* Part(const std::string& name) const {
    for (auto& it : doc.items)
      if (it->kind == kItemPart && it->AttrText(kAttrPart) == name) return it.get();
    return nullptr;
  }
  bool HasFlag(const std::string& name) const {
    for (auto& g : doc.gridTexts)
      if (g->IsFlag() && g->text == name) return true;
    return false;
  }

  CircuitDocument doc;
  PartNameCounters names;
  FilterBuildTarget target;
  std::string messages;
};

// A unity-gain Butterworth low-pass of order 2 at 1 kHz: C1 1 nF (divided
// by ten until the stage can be built), C2 10 nF, R1 11.88k, R2 213.2k; it
// reads -3.01 dB at 1 kHz and -10 log10(1 + 2^4) = -12.30 dB at 2 kHz.
TEST_F(BuildDetails, SallenKeyUnityGainButterworth) {
  CActiveFilterDesign d;
  d.ResetDefaults();
  d.Spec.Mode[kLowPass] = 2;
  d.Spec.LowHigh2 = {0, 1000, 1, 2, 1.5};
  ASSERT_EQ(Build(d), 0) << messages;
  ASSERT_TRUE(Part("R1") && Part("R2") && Part("C1") && Part("C2"));
  EXPECT_EQ(Part("R1")->AttrText(kAttrValue), "11.88112K");
  EXPECT_EQ(Part("R2")->AttrText(kAttrValue), "213.19796K");
  EXPECT_EQ(Part("C1")->AttrText(kAttrValue), "1N");
  EXPECT_EQ(Part("C2")->AttrText(kAttrValue), "10N");
  // Gain 1: the gain resistor to ground is gone, the feedback one a wire.
  EXPECT_EQ(Parts(kKindResistor).size(), 2u);
  ASSERT_EQ(SaveCircuit(doc, Path("sk.cir")), 0);
  const auto run = kvtest::RunFile(Path("sk.cir"), 1);
  ASSERT_EQ(run.code, 0) << run.messages;
  EXPECT_NEAR(kvtest::Interpolate(run.X(), run.Y(), 1000), -3.0103, 0.005);
  EXPECT_NEAR(kvtest::Interpolate(run.X(), run.Y(), 2000), -12.3045, 0.005);
}

// Around the stages: the supplies of the opamps, the step source, the In
// and Out labels, the title and the texts that define the ideal response,
// the models, and the AC analysis set up with its curves.
TEST_F(BuildDetails, WhatABuildAdds) {
  CActiveFilterDesign d;
  d.ResetDefaults();
  d.Spec.TypeName[0] = 0;
  std::strcpy(d.Spec.TypeName, "Low-Pass");
  std::strcpy(d.Spec.ResponseName, "Butterworth");
  d.PlotPhase = 1;
  d.SeparatePlots = 1;
  ASSERT_EQ(Build(d), 0) << messages;
  EXPECT_EQ(Parts(kKindBattery).size(), 2u);
  EXPECT_EQ(Parts(kKindPulseSource).size(), 1u);
  EXPECT_EQ(Parts(kKindPulseSource)[0]->AttrText(kAttrModel), "Step");
  for (const char* flag : {"In", "Out", "VP", "VM"}) EXPECT_TRUE(HasFlag(flag)) << flag;
  for (const SchematicItem* opamp : Parts(kKindOpamp)) EXPECT_EQ(opamp->AttrText(kAttrModel), "$IDEAL");
  for (const SchematicItem* r : Parts(kKindResistor)) EXPECT_EQ(r->AttrText(kAttrModel), "RM1");
  bool title = false, define = false;
  for (auto& g : doc.gridTexts) {
    title = title || g->text.rfind("Low-Pass Butterworth Sallen-Key\r\n", 0) == 0;
    define = define || g->text.rfind(".define LP", 0) == 0;
  }
  EXPECT_TRUE(title);
  EXPECT_TRUE(define);
  for (const char* model : {".MODEL Step PUL (", ".MODEL $IDEAL OPA (Level=1 A=1E8", ".MODEL RM1 RES (R=1 LOT=1%)",
                            ".MODEL CM1 CAP (C=1 LOT=1%)"})
    EXPECT_NE(doc.textArea.find(model), std::string::npos) << model;
  EXPECT_EQ(doc.analysis.ac.fields[0], "100000,100");
  EXPECT_EQ(doc.analysis.ac.fields[1], "500");
  ASSERT_EQ(doc.analysis.rows[1].size(), 3u);
  EXPECT_EQ(doc.analysis.rows[1][0].yExpr, "DB(V(OUT))");
  EXPECT_EQ(doc.analysis.rows[1][1].yExpr, "DB(LP)");
  EXPECT_EQ(doc.analysis.rows[1][2].yExpr, "PH(V(OUT))");
  EXPECT_EQ(doc.analysis.rows[1][0].plotGroup, '1');
  EXPECT_EQ(doc.analysis.rows[1][1].plotGroup, '1');
  EXPECT_EQ(doc.analysis.rows[1][2].plotGroup, '2');
}

// A passive ladder: the source resistor in series at the input and the load
// resistor at the output, no supplies, and the curves of twice V(OUT).
TEST_F(BuildDetails, PassiveLadderTerminations) {
  CPassiveFilterDesign d;
  d.ResetDefaults();
  ASSERT_EQ(Build(d), 0) << messages;
  EXPECT_TRUE(Parts(kKindBattery).empty());
  EXPECT_TRUE(Parts(kKindOpamp).empty());
  ASSERT_EQ(Parts(kKindResistor).size(), 2u);
  for (const SchematicItem* r : Parts(kKindResistor)) EXPECT_EQ(r->AttrText(kAttrValue), "50");
  EXPECT_EQ(doc.analysis.rows[1][0].yExpr, "DB(2*V(OUT))");
  EXPECT_NE(doc.textArea.find(".MODEL IM1 IND (L=1 LOT=1%)"), std::string::npos);
}

// Standard values: every part takes the nearest value of its list; a value
// no entry approaches within 10 % stops the build with the message.
TEST_F(BuildDetails, StandardValues) {
  WriteBytes(Path("e12.res"), "Tolerance\n5%\nDigits\n1\n1.2\n1.5\n1.8\n2.2\n2.7\n3.3\n3.9\n4.7\n5.6\n6.8\n8.2\n"
                              "Multipliers\n1k\n10k\n100k\n");
  CActiveFilterDesign d;
  d.ResetDefaults();
  d.Spec.Mode[kLowPass] = 2;
  d.Spec.LowHigh2 = {0, 1000, 1, 2, 1.5};
  d.ResistorValues.Exact = 0;
  d.ResistorValues.fileName = Path("e12.res");
  d.ResistorValues.Read();
  ASSERT_EQ(Build(d), 0) << messages;
  EXPECT_EQ(Part("R1")->AttrText(kAttrValue), "12K");
  EXPECT_EQ(Part("R2")->AttrText(kAttrValue), "220K");
  EXPECT_NE(doc.textArea.find(".MODEL RM1 RES (R=1 LOT=5%)"), std::string::npos);

  // Only 1k, 10k, 100k: 213k is 53 % from the nearest.
  WriteBytes(Path("decades.res"), "Digits\n1\nMultipliers\n1k\n10k\n100k\n");
  CActiveFilterDesign e;
  e.ResetDefaults();
  e.Spec.Mode[kLowPass] = 2;
  e.Spec.LowHigh2 = {0, 1000, 1, 2, 1.5};
  e.ResistorValues.Exact = 0;
  e.ResistorValues.fileName = Path("decades.res");
  e.ResistorValues.Read();
  CircuitDocument other;
  target.doc = &other;
  target.names = &names;
  e.ViewCir = 0;
  ASSERT_EQ(e.Design(0), 0);
  messages.clear();
  EXPECT_EQ(BuildFilterSchematic(e, target, e.StageCount, e.Order), 15055);
  EXPECT_NE(messages.find("Trying to find a Resistor of"), std::string::npos) << messages;
}

// The stage template file: a template it lacks ends the build with a
// message naming it; a missing file with its own.
TEST_F(BuildDetails, MissingTemplateOrFile) {
  StageTemplateTable table;
  ASSERT_EQ(ReadStageTemplateFile(Path("FILTER.BIN"), table), 0);
  int first = 0, count = 0;
  ASSERT_TRUE(table.Find("ls", &first, &count));  // names ignore case
  for (std::string& name : table.names)
    if (name == "LS") name = "XS";
  ASSERT_EQ(WriteStageTemplateFile(Path("FILTER.BIN"), table), 0);
  CActiveFilterDesign d;
  d.ResetDefaults();
  EXPECT_EQ(Build(d), 15055);
  EXPECT_NE(messages.find("The stage template LS is missing from the file"), std::string::npos) << messages;

  std::filesystem::remove(Path("FILTER.BIN"));
  messages.clear();
  CircuitDocument other;
  target.doc = &other;
  EXPECT_EQ(BuildFilterSchematic(d, target, d.StageCount, d.Order), 15055);
  EXPECT_NE(messages.find("is missing.\nPlease restore it before using the filter routines."), std::string::npos)
      << messages;
}

// The file's own rules: another kind of binary file is refused, as is one
// whose counts or indices leave its records; of two templates of one name
// the first is used.
TEST_F(BuildDetails, TemplateFileRules) {
  StageTemplateTable table;
  table.names = {"AB", "ab"};
  TemplateRecord label;
  std::strcpy(label.text, "In");
  TemplateRecord wire;
  wire.kind = kRecordWire;
  wire.endX = 5;
  table.records = {label, wire, label};
  table.counts = {2, 1};
  table.firsts = {0, 2};
  ASSERT_EQ(WriteStageTemplateFile(Path("t.bin"), table), 0);
  StageTemplateTable read;
  ASSERT_EQ(ReadStageTemplateFile(Path("t.bin"), read), 0);
  int first = -1, count = -1;
  ASSERT_TRUE(read.Find("Ab", &first, &count));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(read.records[1].kind, kRecordWire);
  EXPECT_EQ(read.records[1].endX, 5);
  EXPECT_STREQ(read.records[0].text, "In");

  std::vector<uint8_t> bytes = ReadBytes(Path("t.bin"));
  std::vector<uint8_t> wrongKind = bytes;
  std::memcpy(wrongKind.data(), "SHP", 3);
  WriteBytes(Path("k.bin"), AsString(wrongKind));
  EXPECT_EQ(ReadStageTemplateFile(Path("k.bin"), read), 5355);
  std::vector<uint8_t> tooMany = bytes;
  tooMany[24] = 62;  // N above 61
  WriteBytes(Path("n.bin"), AsString(tooMany));
  EXPECT_EQ(ReadStageTemplateFile(Path("n.bin"), read), 5355);
  std::vector<uint8_t> outside = bytes;
  outside[32 + 16 + 8] = 9;  // the first template's count past the records
  WriteBytes(Path("o.bin"), AsString(outside));
  EXPECT_EQ(ReadStageTemplateFile(Path("o.bin"), read), 5355);
}

// Built into a circuit that already uses In, Out, VP and VM, the filter's
// labels take new names: its nets stay its own.
TEST_F(BuildDetails, IntoACircuitThatUsesTheLabels) {
  for (const char* name : {"In", "OUT", "VP"}) {
    GridText* g = doc.NewGridText();
    g->text = name;
    g->textBits = kTextIsFlag;
  }
  CActiveFilterDesign d;
  d.ResetDefaults();
  target.intoCurrent = true;
  target.baseHeight = 40;
  ASSERT_EQ(Build(d), 0) << messages;
  int in = 0, in1 = 0, vp1 = 0, vm = 0;
  for (auto& g : doc.gridTexts) {
    in += g->text == "In";
    in1 += g->text == "In1";
    vp1 += g->text == "VP1";
    vm += g->text == "VM";
  }
  EXPECT_EQ(in, 1);  // the circuit's own
  EXPECT_GE(in1, 1);
  EXPECT_GE(vp1, 3);  // the battery and each opamp
  EXPECT_GE(vm, 3);   // unused before: kept
}

}  // namespace
}  // namespace kv::test
