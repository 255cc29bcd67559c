// Edit > Box > Make Macro (Ctrl+M) as a designer uses it: a box dragged
// around a resistor of a divider, the dialog answered, the macro written
// beside the circuit and its part in the resistor's place; the circuit
// solves to the same voltages before and after. The refusals leave the
// circuit as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "ui/message_dialog.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"

namespace kv::test {
namespace {

// A 5 V source into R1 (1k) from IN to MID, R2 (2k) from MID to OUT and R3
// (2k) from OUT to ground. R2 lies between x 34 and 40 on row 30; its wires
// run out to MID at x 20 and OUT at x 50, across a box from (30, 26) to
// (44, 34). `extra` are further sections.
std::string Divider(const std::string& extra = "") {
  auto comp = [](const char* def, int x, int y, const char* name, const char* value) {
    std::string s = std::string("[Comp]\r\nName=") + def + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) +
                    "\r\n\r\n";
    if (name) s += std::string("[Attr]\r\nONV=16,-16,PART,") + name + "\r\n\r\n";
    if (value) s += std::string("[Attr]\r\nONV=16,-16,VALUE,") + value + "\r\n\r\n";
    return s;
  };
  auto wire = [](int x1, int y1, int x2, int y2) {
    return "[Wire]\r\nGrids=" + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
           std::to_string(y2) + "\r\n\r\n";
  };
  auto flag = [](const char* text, int x, int y) {
    return std::string("[Flag]\r\nText=") + text + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) +
           "\r\n\r\n";
  };
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n" + comp("Battery", 4, 20, "V1", "5") +
         comp("Ground", 10, 20, nullptr, nullptr) + comp("Resistor", 14, 30, "R1", "1k") +
         comp("Resistor", 34, 30, "R2", "2k") + comp("Resistor", 50, 30, "R3", "2k") +
         comp("Ground", 56, 30, nullptr, nullptr) + wire(20, 30, 34, 30) + wire(40, 30, 50, 30) + flag("IN", 4, 20) +
         flag("IN", 14, 30) + flag("MID", 20, 30) + flag("OUT", 50, 30) + extra;
}

class MakeMacro : public SchematicDrawing {
 protected:
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The divider opened from a file of this test's folder.
  bool OpenDivider(const std::string& extra = "", const std::string& text = "") {
    path_ = (fs::path(folder_) / "divider.cir").string();
    std::string file = Divider(extra);
    if (!text.empty()) file += "[Text Area]\r\nLen=" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
    std::ofstream(path_, std::ios::binary) << file;
    auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path_, kDocCircuit));
    if (!frame) return false;
    frame->ActivateMaximized();
    PumpPendingMessages();
    frame_ = frame;
    view_ = frame->CirView();
    view_->UpdateWindow();
    return true;
  }
  // V(MID) and V(OUT) of the schematic's operating point.
  std::pair<double, double> Solve() {
    NetlistCircuit c;
    EXPECT_EQ(BuildSchematicCircuit(c, view_->doc), 0) << (messages.empty() ? "" : messages.front());
    const int mid = FindBuiltNode(c, "MID"), out = FindBuiltNode(c, "OUT");
    EXPECT_GT(mid, 0);
    EXPECT_GT(out, 0);
    std::pair<double, double> v{-1, -1};
    if (mid > 0 && out > 0 && kvtest::RunOperatingPoint(&c) == 0)
      v = {gEngine.Solution[size_t(mid)], gEngine.Solution[size_t(out)]};
    ReleaseSchematicBuild(c, view_->doc);
    return v;
  }
  // Ctrl+M with the box dragged first; `user` answers the Make Macro
  // dialog; message boxes are kept and answered with `answer`.
  void Make(std::function<void(CDialog&)> user, CPoint from = {30, 26}, CPoint to = {44, 34}) {
    Click({70, 70}, MOD_SHIFT);  // away with the box,
    Click({70, 70});             // and with the selection
    ASSERT_EQ(view_->selectBox.left, -1);
    Drag({from, {from.x + 1, from.y + 1}, to});
    ASSERT_EQ(view_->selectBox, (CRect{from.x, from.y, to.x, to.y}));
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(answer);
        return;
      }
      asked.push_back(d.TemplateId());
      if (d.TemplateId() == 17224) user(d);
    }));
    Key('M', MOD_CONTROL);
  }
  std::string path_;
  std::vector<std::string> messages;
  std::vector<UINT> asked;
  int answer = IDOK;
};

// The macro of R2: its file beside the circuit with R2, the inside pieces
// of the two wires and the pins MID and OUT (flags at the box's edge) under
// its title; the definition DIVIDER in Macro.cmp, an automatic box of two
// analog pins 14 apart with the box 2 in from them; part X1 at the box's
// corner, shown in place of R2. The operating point is 4 V and 2 V before
// and after, also when the circuit is saved and opened again.
TEST_F(MakeMacro, BoxedResistorBecomesAMacroPartThatSolvesTheSame) {
  ASSERT_TRUE(OpenDivider());
  const auto before = Solve();
  EXPECT_NEAR(before.first, 4.0, 1e-9);
  EXPECT_NEAR(before.second, 2.0, 1e-9);
  std::string offered;
  const std::string macroPath = (fs::path(folder_) / "HALF.MAC").string();
  Make([&](CDialog& d) {
    offered = d.GetDlgItemText(10);
    TypeInto(d.GetDlgItem(10), macroPath);
    ClickOn(d.GetDlgItem(IDOK));
  });
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(offered, (fs::path(folder_) / "divider.MAC").string());
  EXPECT_EQ(asked, std::vector<UINT>{17224});

  // The source: R2 gone, the wires cut at the box, X1 in its place.
  EXPECT_EQ(PartNamed("R2"), nullptr);
  SchematicItem* x1 = PartNamed("X1");
  ASSERT_NE(x1, nullptr);
  EXPECT_EQ((CPoint{x1->x1, x1->y1}), (CPoint{30, 26}));
  EXPECT_EQ(x1->AttrText(kAttrFile), "HALF.MAC");
  ASSERT_NE(x1->def, nullptr);
  const ComponentDef& def = *x1->def;
  EXPECT_EQ(def.Name, "HALF");
  EXPECT_EQ(def.Kind, kKindMacro);
  EXPECT_TRUE(IsAutoMacroShape(def.ShapeRef));
  ASSERT_EQ(def.PinCount(), 2);
  EXPECT_EQ(def.PinStoredName(0), "MID");
  EXPECT_EQ(def.PinStoredName(1), "OUT");
  EXPECT_EQ(def.PinKindChar(0), 'a');
  EXPECT_EQ((CPoint{def.Pins[0].X, def.Pins[0].Y}), (CPoint{0, 4}));
  EXPECT_EQ((CPoint{def.Pins[1].X, def.Pins[1].Y}), (CPoint{14, 4}));
  EXPECT_EQ(std::vector<int>(def.AutoRect, def.AutoRect + 4), (std::vector<int>{16, 0, 96, 64}));  // eighths
  std::vector<Segment> wires = Wires();
  for (Segment& w : wires)
    if (w.x1 > w.x2) w = {w.x2, w.y2, w.x1, w.y1};
  EXPECT_EQ(wires, (std::vector<Segment>{{20, 30, 30, 30}, {44, 30, 50, 30}}));
  // The library file holds it.
  ComponentLibrary saved;
  ASSERT_EQ(saved.Read(ProgramFilePath("Macro.cmp"), false), 0);
  saved.BuildIndex();
  ASSERT_NE(saved.FindInIndex("HALF"), nullptr);
  EXPECT_EQ(saved.FindInIndex("HALF")->PinCount(), 2);

  // The macro window shows the file written.
  auto* macroFrame = dynamic_cast<CCirFrame*>(FindDocumentFrame(macroPath));
  ASSERT_NE(macroFrame, nullptr);
  CircuitDocument macro;
  ASSERT_EQ(LoadCircuitFile(macro, macroPath, kLoadSilent), 0);
  std::vector<std::string> parts, flags;
  for (auto& it : macro.items)
    if (it->kind == kItemPart) parts.push_back(it->AttrText(kAttrPart));
  for (auto& t : macro.gridTexts)
    if (t->IsFlag()) flags.push_back(t->text + "@" + std::to_string(t->x) + "," + std::to_string(t->y));
  EXPECT_EQ(parts, std::vector<std::string>{"R2"});
  EXPECT_EQ(flags, (std::vector<std::string>{"MID@6,6", "OUT@20,6"}));
  bool titled = false;
  for (auto& t : macro.gridTexts) titled |= t->text.rfind("HALF Macro", 0) == 0 && t->x == 1;
  EXPECT_TRUE(titled);

  frame_->Activate();
  PumpPendingMessages();
  const auto after = Solve();
  EXPECT_NEAR(after.first, 4.0, 1e-9);
  EXPECT_NEAR(after.second, 2.0, 1e-9);
  // Saved and opened again, the part finds its definition and its macro.
  const std::string copy = (fs::path(folder_) / "divider2.cir").string();
  ASSERT_EQ(view_->SaveToFile(copy), 0);
  CircuitDocument reopened;
  ASSERT_EQ(LoadCircuitFile(reopened, copy, kLoadSilent), 0);
  NetlistCircuit c;
  ASSERT_EQ(BuildSchematicCircuit(c, reopened), 0);
  const int out = FindBuiltNode(c, "OUT");
  ASSERT_GT(out, 0);
  ASSERT_EQ(kvtest::RunOperatingPoint(&c), 0);
  EXPECT_NEAR(gEngine.Solution[size_t(out)], 2.0, 1e-9);
  ReleaseSchematicBuild(c, reopened);

  // One undo step takes the source back.
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_NE(PartNamed("R2"), nullptr);
  EXPECT_EQ(PartNamed("X1"), nullptr);
}

// Two flags name the node of a pin: "Select a Pin Name" lists both and the
// one clicked names the pin. Made again under the same name, the program
// asks about the library's component and the file; Yes to both reuses the
// definition and writes the file anew.
TEST_F(MakeMacro, PinNameChosenAndMacroMadeAgain) {
  ASSERT_TRUE(OpenDivider("[Flag]\r\nText=TAP\r\nGrid=20,30\r\n\r\n"));
  const std::string macroPath = (fs::path(folder_) / "half.mac").string();
  std::vector<std::string> listed;
  auto run = [&] {
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDYES);
        return;
      }
      asked.push_back(d.TemplateId());
      if (d.TemplateId() == 17224) {
        TypeInto(d.GetDlgItem(10), macroPath);
        ClickOn(d.GetDlgItem(IDOK));
      } else if (d.TemplateId() == 17226) {
        CControl* list = d.GetDlgItem(100);
        listed.clear();
        for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItemText(i));
        ClickListItem(list, 1);
        ClickOn(d.GetDlgItem(IDOK));
      }
    }));
    Click({70, 70}, MOD_SHIFT);
    Click({70, 70});
    Drag({{30, 26}, {31, 27}, {44, 34}});
    Key('M', MOD_CONTROL);
  };
  run();
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(asked, (std::vector<UINT>{17224, 17226}));
  EXPECT_EQ(listed, (std::vector<std::string>{"MID", "TAP"}));
  SchematicItem* x1 = PartNamed("X1");
  ASSERT_NE(x1, nullptr);
  ComponentDef* def = x1->def;
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->PinStoredName(0), "TAP");
  EXPECT_EQ(def->PinStoredName(1), "OUT");

  // Back to R2, and made again under the same name.
  frame_->Activate();
  PumpPendingMessages();
  frame_->ExecuteCommand(kCmdEditUndo);
  ASSERT_NE(PartNamed("R2"), nullptr);
  asked.clear();
  run();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("already a component of that name"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("already exists"), std::string::npos) << messages[1];
  x1 = PartNamed("X1");
  ASSERT_NE(x1, nullptr);
  EXPECT_EQ(x1->def, def);  // the definition is filled again in place
  EXPECT_EQ(def->PinCount(), 2);
  EXPECT_TRUE(fs::exists(macroPath));
}

// Refusals, each leaving the circuit as it was and no macro file: a wire
// along the box's edge (12501), the circuit's own name (12516), a .CKT name
// (12517), a box with no room for the pin stubs (12505), and No to the
// question about an existing macro file (no message after it).
TEST_F(MakeMacro, RefusalsLeaveTheCircuitAsItWas) {
  // A loose wire on the box's right edge.
  ASSERT_TRUE(OpenDivider("[Wire]\r\nGrids=44,27,44,29\r\n\r\n"));
  const std::string before = Saved();
  const std::string macroPath = (fs::path(folder_) / "edge.mac").string();
  auto typeName = [&](const std::string& name) {
    return [name](CDialog& d) {
      TypeInto(d.GetDlgItem(10), name);
      ClickOn(d.GetDlgItem(IDOK));
    };
  };
  struct Case {
    const char* what;
    std::string name;
    CPoint from, to;
    const char* message;
  };
  const Case cases[] = {
      {"wire on the edge", macroPath, {30, 26}, {44, 34}, "Circuit wire can't be coincident with a macro box boundary."},
      {"own name", path_, {30, 26}, {43, 34}, "Macro file name can't be same as source file name."},
      {"extension", (fs::path(folder_) / "half.ckt").string(), {30, 26}, {43, 34},
       "Macro file's extension must be CIR or MAC."},
      {"box too small", macroPath, {33, 29}, {35, 31}, "Select Box to Small."},
  };
  for (const Case& k : cases) {
    messages.clear();
    Make(typeName(k.name), k.from, k.to);
    ASSERT_EQ(messages.size(), 1u) << k.what;
    EXPECT_NE(messages[0].find(k.message), std::string::npos) << k.what << ": " << messages[0];
    EXPECT_EQ(Saved(), before) << k.what;
    EXPECT_FALSE(fs::exists(macroPath)) << k.what;
    EXPECT_EQ(FindComponentDef("EDGE"), nullptr) << k.what;
  }
  // An existing file: No leaves everything as it was, without a message.
  std::ofstream(macroPath, std::ios::binary) << "kept";
  messages.clear();
  answer = IDNO;
  Make(typeName(macroPath), {30, 26}, {43, 34});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("already exists"), std::string::npos) << messages[0];
  EXPECT_EQ(Saved(), before);
  EXPECT_EQ(ReadFile(macroPath), "kept");
}

}  // namespace
}  // namespace kv::test
