// The Properties sheet of a schematic (F10, or a double click on nothing)
// as a designer uses it: an object chosen in the Color/Font list, a colour
// clicked, the title block typed and switched on; the change reaches the
// schematic on OK, is one undo step, and is saved with the circuit; Apply
// then Cancel leaves it as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "app/calculator_dialog.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "run_results_fixture.h"
#include "ui/properties_pages.h"

namespace kv::test {
namespace {

class PropertiesSheet : public SchematicDrawing {
 protected:
  // F10 over the drawing, then `user` in the sheet.
  void Properties(std::function<void(CDialog&)> user) {
    sheets = 0;
    SetModalRunner(DialogUser([&, user](CDialog& d) {
      ++sheets;
      ASSERT_NE(dynamic_cast<CWindowPropertiesSheet*>(&d), nullptr);
      user(d);
    }));
    Key(VK_F10);
  }
  static CColorFontPage& ColorFont(CDialog& d) { return static_cast<CWindowPropertiesSheet&>(d).colorFont; }
  static void ChooseEntry(CDialog& d, const std::string& name) {
    CControl* list = ColorFont(d).GetDlgItem(kColorFontList);
    ASSERT_NE(list, nullptr);
    ClickListItem(list, list->FindStringExact(name));
  }
  int sheets = 0;
};

TEST_F(PropertiesSheet, ColoursAndTitleBlockAreUndoableAndSaved) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}}},
                          "[Wire]\r\nGrids=26,10,36,10\r\n\r\n"));
  Key(VK_ESCAPE);
  Click({60, 60});
  const std::string before = Saved();
  const uint8_t wireBefore = view_->doc.settings.wireColour;
  const int cell = wireBefore == 5 ? 6 : 5;
  bool fontForWire = true, fontForNodeNumber = false;
  Properties([&](CDialog& d) {
    CColorFontPage& page = ColorFont(d);
    ChooseEntry(d, "Node Number");
    fontForNodeNumber = page.GetDlgItem(kFontNameCombo)->IsWindowEnabled();
    ChooseEntry(d, "Wire");
    fontForWire = page.GetDlgItem(kFontNameCombo)->IsWindowEnabled();
    ClickOn(page.GetDlgItem(kColorFontCells + UINT(cell)), {4, 4});
    // The Title Block page: field 1 typed, Border and Title Block on.
    PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    CTitleBlockPage& title = static_cast<CWindowPropertiesSheet&>(d).titleBlock;
    TypeInto(title.GetDlgItem(kTitleFirstField), "Amplifier");
    ClickOn(title.GetDlgItem(kTitleBorder), {4, 4});
    ClickOn(title.GetDlgItem(kTitleBlockShown), {4, 4});
    ClickOn(d.GetDlgItem(IDOK));
  });
  ASSERT_EQ(sheets, 1);
  EXPECT_FALSE(fontForWire);
  EXPECT_TRUE(fontForNodeNumber);
  EXPECT_EQ(view_->doc.settings.wireColour, cell);
  EXPECT_STREQ(view_->doc.settings.titleFields[0], "Amplifier");
  EXPECT_EQ(view_->doc.settings.titleBlockBorder, 1);
  EXPECT_EQ(view_->doc.settings.titleBlockShown, 1);
  EXPECT_TRUE(view_->IsModified());
  const std::string after = Saved();
  EXPECT_NE(after, before);
  // Saved: the circuit read back has the colour and the title.
  CircuitDocument reopened;
  const std::string path = (fs::path(folder_) / "saved.cir").string();
  ASSERT_EQ(LoadCircuitFile(reopened, path), 0);
  EXPECT_EQ(reopened.settings.wireColour, cell);
  EXPECT_STREQ(reopened.settings.titleFields[0], "Amplifier");
  EXPECT_EQ(reopened.settings.titleBlockBorder, 1);
  ExpectUndoRedo(before, after, "properties");

  // Apply, then Cancel: the colour the sheet opened with comes back. The
  // sheet opens on the page shown last.
  Properties([&](CDialog& d) {
    EXPECT_EQ(static_cast<CWindowPropertiesSheet&>(d).GetActiveIndex(), 1);
    PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
    ChooseEntry(d, "Wire");
    ClickOn(ColorFont(d).GetDlgItem(kColorFontCells + 9), {4, 4});
    ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(view_->doc.settings.wireColour, cell);
  EXPECT_EQ(Saved(), after);
}

// The Color/Font page's 64 colour cells lie clear of the font controls
// below them: no control of the page covers another, and a click on the
// last cell chooses colour 63.
TEST_F(PropertiesSheet, TheColourCellsLeaveTheFontControlsFree) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}}}));
  Key(VK_ESCAPE);
  Click({60, 60});
  std::vector<std::string> overlaps;
  Properties([&](CDialog& d) {
    CColorFontPage& page = ColorFont(d);
    ChooseEntry(d, "Wire");
    std::vector<CWnd*> shown;
    for (CWnd* c : page.Children())
      if (c->IsWindowVisible() && (c->GetStyle() & BS_TYPEMASK) != BS_GROUPBOX) shown.push_back(c);
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        // A combo box's rectangle holds its drop-down list: its field is
        // one line high.
        auto field = [](CWnd* c) {
          CRect r = c->GetWindowRect();
          if (c->ClassName() == "ComboBox") r.bottom = r.top + 20;
          return r;
        };
        const CRect a = field(shown[i]), b = field(shown[j]);
        if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
          overlaps.push_back(std::to_string(shown[i]->GetDlgCtrlID()) + "/" + std::to_string(shown[j]->GetDlgCtrlID()));
      }
    CWnd* last = page.GetDlgItem(kColorFontCells + 63);
    ClickOn(last, {last->GetClientRect().Width() / 2, last->GetClientRect().Height() / 2});
    ClickOn(d.GetDlgItem(IDOK));
  });
  EXPECT_TRUE(overlaps.empty()) << overlaps[0];
  EXPECT_EQ(view_->doc.settings.wireColour, 63);
}

// With the mouse over the Color/Font list, the sheet's prompt line says
// what the entry chosen there sets; the two backgrounds share their prompt.
TEST_F(PropertiesSheet, ThePromptLineSaysWhatTheChosenEntrySets) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}}}));
  Key(VK_ESCAPE);
  Click({60, 60});
  std::vector<std::string> names, prompts;
  Properties([&](CDialog& d) {
    auto& sheet = static_cast<CWindowPropertiesSheet&>(d);
    ASSERT_TRUE(sheet.promptBar.IsWindowVisible());
    CControl* list = ColorFont(d).GetDlgItem(kColorFontList);
    // The mouse comes over the list and clicks each entry it shows; the
    // keys, with the mouse still there, bring the ones below.
    Input().InjectMouse(*list, MouseAction::Move, MouseButton::None, CPoint{8, 8}, 0, 0);
    PumpPendingMessages();
    for (int i = 0; i < list->GetCount(); ++i) {
      names.push_back(list->GetItemText(i));
      CRect r;
      if (list->GetItemRect(i, &r) && r.top >= 0 && r.bottom <= list->GetClientRect().bottom)
        ClickOn(list, {r.left + 8, (r.top + r.bottom) / 2});
      else
        PressKey(list, VK_DOWN);
      ASSERT_EQ(list->GetCurSel(), i);
      prompts.push_back(sheet.promptBar.GetPaneText(0));
    }
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  ASSERT_EQ(names.size(), 24u);
  EXPECT_EQ(names[1], "Text Area Background");
  for (size_t i = 0; i < names.size(); ++i) EXPECT_FALSE(prompts[i].empty()) << names[i];
  EXPECT_EQ(prompts[1], prompts[2]) << "Text Area Background and Window Background";
  // Each prompt names its object.
  const std::pair<const char*, const char*> named[] = {{"Text Area", "text"},       {"Text Area Background", "background"},
                                                       {"Title Block", "title block"}, {"Component", "components"},
                                                       {"Wire", "wires"},           {"Node Number", "node numbers"},
                                                       {"Digital Z", "Z"}};
  for (const auto& [name, word] : named) {
    const size_t i = size_t(std::find(names.begin(), names.end(), name) - names.begin());
    ASSERT_LT(i, names.size()) << name;
    EXPECT_NE(prompts[i].find(word), std::string::npos) << name << ": " << prompts[i];
  }
}

// The Properties sheet of a schematic opened in analysis mode takes the
// place of the Analysis Limits dialog, which it closes as it opens, also
// after another modeless window (the Calculator) came and went.
class PropertiesInAnalysis : public RunResults {};

TEST_F(PropertiesInAnalysis, TheSheetClosesTheLimitsDialog) {
  std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  CCirDraw* v = Open("rc.cir", std::string(std::istreambuf_iterator<char>(example), {}));
  ASSERT_NE(v, nullptr);
  for (const bool calculator : {false, true}) {
    SCOPED_TRACE(calculator ? "after the Calculator" : "at once");
    Key('1', MOD_ALT);
    ASSERT_NE(AnalysisLimitsDialog(), nullptr);
    ShowSchematic(v);
    if (calculator) {
      Choose("&Windows", "Calculator...");
      CCalculatorDlg* calc = TheCalculator();
      ASSERT_NE(calc, nullptr);
      ClickOn(calc->GetDlgItem(kCalcExpression));
      ASSERT_EQ(GetUiState().activeModeless, calc);
      ClickOn(calc->GetDlgItem(kCalcClose));
      ASSERT_EQ(TheCalculator(), nullptr);
    }
    bool limitsOpen = true;
    int sheets = 0;
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (!dynamic_cast<CWindowPropertiesSheet*>(&d)) return;
      ++sheets;
      limitsOpen = AnalysisLimitsDialog() != nullptr;
      ClickOn(d.GetDlgItem(IDCANCEL));
    }));
    Backend().InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, v->GridToClient({2, 2}, 3), 0, 0);
    PumpPendingMessages();
    EXPECT_EQ(sheets, 1);
    EXPECT_FALSE(limitsOpen);
    LeaveAnalysisMode();
  }
}

// A double click where nothing is drawn opens the sheet.
TEST_F(PropertiesSheet, ADoubleClickOnNothingOpensIt) {
  sheets = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (dynamic_cast<CWindowPropertiesSheet*>(&d)) ++sheets;
  }));
  Mouse(MouseAction::DoubleClick, MouseButton::Left, {40, 40});
  EXPECT_EQ(sheets, 1);
}

}  // namespace
}  // namespace kv::test
