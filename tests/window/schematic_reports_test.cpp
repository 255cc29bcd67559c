// The schematic's whole-circuit commands as a designer uses them: File >
// Bill of Materials (its dialog, the report file and its window) and
// Edit > Change > Attributes (which texts and switches every part shows).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "circuit/component_def.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

class SchematicReports : public SchematicDrawing {
 protected:
  // The user and company the program reads from its profile.
  void BeforeStart() override {
    std::ofstream(fs::path(folder_) / "KV7MAIN.INI") << "[Kirvane]\nUserName=Ann\nCompanyName=ACME\n";
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  CMenu* MenuBarPopup(const std::string& name) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == name) return bar->GetSubMenu(i);
    return nullptr;
  }
};

// Ten resistors of two values: File > Bill of Materials, OK in its dialog,
// and the report beside the circuit is the one written out by hand; it
// opens in a text window.
TEST_F(SchematicReports, BillOfMaterialsOfTenResistors) {
  const char* values[] = {"1k", "2.2k", "1k", "1k", "2.2k", "1k", "1k", "2.2k", "1k", "2.2k"};
  std::vector<FilePart> parts;
  for (int i = 0; i < 10; ++i)
    parts.push_back({"Resistor", 10 + 10 * (i % 5), 10 + 10 * (i / 5),
                     {{"PART", "R" + std::to_string(i + 1)},
                      {"VALUE", values[i]},
                      {"COST", std::string(values[i]) == "1k" ? "0.05" : "0.1"},
                      {"POWER", "0.25"}}});
  parts.push_back({"Ground", 60, 40, {}});
  ASSERT_TRUE(OpenCircuit(parts));
  // The circuit under the name the report names.
  const std::string path = (fs::path(folder_) / "ten.cir").string();
  ASSERT_EQ(view_->SaveToFile(path), 0);
  ASSERT_TRUE(OpenCircuit({}));  // another window first: the command is the active window's
  auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
  ASSERT_NE(frame, nullptr);
  frame->ActivateMaximized();
  PumpPendingMessages();
  view_ = frame->CirView();

  std::string offered;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ASSERT_EQ(d.TemplateId(), 276u);
    offered = d.GetDlgItemText(1380);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  ChooseMenuItem('F', MenuBarPopup("&File"), "Bill of Materials...");
  const std::string report = (fs::path(folder_) / "ten.bom").string();
  EXPECT_EQ(offered, report);
  // The report holds the date and time of its writing as its third line
  // (the program shows both); the rest is the report written by hand.
  std::string written = ReadFile(report);
  const size_t third = written.find("\r\n", written.find("\r\n") + 2) + 2;
  const size_t fourth = written.find("\r\n", third) + 2;
  EXPECT_GT(fourth - third, 4u);
  written.erase(third, fourth - third);
  const fs::path golden = fs::path(KV_TEST_DATA).parent_path().parent_path() / "schematic" / "data" / "ten_resistors.bom";
  EXPECT_EQ(written, ReadFile(golden.string()));
  CTxtFrame* shown = nullptr;
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame && v->GetTitle() == report) shown = dynamic_cast<CTxtFrame*>(v->frame);
  EXPECT_NE(shown, nullptr);
}

// Edit > Change > Attributes: "Turn Off" for VALUE hides every value
// (where only the name was shown too), "Turn On" for Current shows every
// part's current; names stay as they were; one undo step takes it back.
// With every row left on "Don't Change" nothing changes and the undo step
// before stays.
TEST_F(SchematicReports, AttributeDisplayTurnsValuesAndSwitchesOnEveryPart) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}},
                           {"Resistor", 20, 20, {{"PART", "R2"}, {"VALUE", "2k"}}},
                           {"Ground", 40, 10, {}}}));
  Key(VK_ESCAPE);
  SchematicItem* r2 = PartNamed("R2");
  r2->FindAttr(kAttrValue)->flags = kAttrShowName;  // as a file may hold it
  for (SchematicItem* p : Items(kItemPart)) p->showCurrent = 0;
  Click({60, 60});
  const std::string before = Saved();
  auto run = [&](std::vector<UINT> clicks) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      ASSERT_EQ(d.TemplateId(), 11500u);
      for (UINT id : clicks) ClickOn(d.GetDlgItem(id), {4, 4});
      ClickOn(d.GetDlgItem(IDOK));
    }));
    ChooseMenuItem('E', MenuBarPopup("&Edit"), "&Attributes...");
  };
  run({11505, 11523});  // VALUE off, Current on
  for (SchematicItem* p : Items(kItemPart)) {
    if (!p->def || p->def->Kind != kKindResistor) continue;
    EXPECT_FALSE(p->FindAttr(kAttrValue)->flags & kAttrShowValue) << p->AttrText(kAttrPart);
    EXPECT_EQ(p->showCurrent, 1);
  }
  EXPECT_TRUE(r2->FindAttr(kAttrValue)->flags & kAttrShowName);
  const std::string after = Saved();
  EXPECT_NE(after, before);
  run({});
  EXPECT_EQ(Saved(), after);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(), before);
}

}  // namespace
}  // namespace kv::test
