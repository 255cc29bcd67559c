// The Implementation and Options pages of the active designer, clicked and
// typed into: the circuit menu of a stage row, Same Circuit for Each Stage,
// the gain-adjust stage's list, the opamp model, the macro name and the
// circuit the designer shows while it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_designer_fixture.h"

namespace kv::test {
namespace {

std::vector<std::string> Circuits(CStageListCtrl& list) {
  std::vector<std::string> out;
  for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetCellText(1, r));
  return out;
}

class FilterImplementation : public FilterDesigner {
 protected:
  // A click on the Circuit cell of a row, then the menu's n-th family.
  void ChooseCircuit(CFilterImplPage& page, int row, int item) {
    CRect cell;
    ASSERT_TRUE(page.list.GetSubItemRect(row, 1, &cell));
    std::vector<int> keys(size_t(item) + 1, VK_DOWN);
    keys.push_back(VK_RETURN);
    PopupKeys(keys);
    ClickOn(&page.list, {cell.left + 8, (cell.top + cell.bottom) / 2});
    PumpPendingMessages();
  }
};

// A bandpass design: MFB everywhere keeps the gain-adjust list greyed,
// DABP enables it; with Same Circuit off a row takes its own circuit and
// checking it again gives every row the first row's.
TEST_F(FilterImplementation, CircuitMenuAndSameCircuit) {
  std::vector<std::string> mfb, dabp, own, same;
  bool gainAdjustWithMfb = true, gainAdjustWithDabp = false;
  Design(true, [&](CFilterSheet& sheet) {
    Click(sheet.designPage, kTypeBandPass);
    ShowPage(sheet, 1);
    auto& page = static_cast<CActiveFilterSheet&>(sheet).implPage;
    ASSERT_GE(page.list.GetItemCount(), 2);
    ASSERT_TRUE(page.IsDlgButtonChecked(kSameCircuit));
    ChooseCircuit(page, 0, 1);  // MFB
    mfb = Circuits(page.list);
    gainAdjustWithMfb = page.GetDlgItem(kGainAdjust)->IsWindowEnabled();
    ChooseCircuit(page, 1, 6);  // DABP
    dabp = Circuits(page.list);
    gainAdjustWithDabp = page.GetDlgItem(kGainAdjust)->IsWindowEnabled();
    Click(page, kSameCircuit);
    ChooseCircuit(page, 1, 4);  // KHN, this row alone
    own = Circuits(page.list);
    Click(page, kSameCircuit);
    same = Circuits(page.list);
    Click(sheet, IDCANCEL);
  });
  ASSERT_FALSE(mfb.empty());
  for (const std::string& c : mfb) EXPECT_EQ(c, "MFB");
  for (const std::string& c : dabp) EXPECT_EQ(c, "DABP");
  EXPECT_FALSE(gainAdjustWithMfb);
  EXPECT_TRUE(gainAdjustWithDabp);
  EXPECT_EQ(own[0], "DABP");
  EXPECT_EQ(own[1], "KHN");
  for (const std::string& c : same) EXPECT_EQ(c, "DABP");
  EXPECT_TRUE(messages.empty()) << messages[0];
}

// An elliptic low-pass has no MFB circuit: the menu's second family is
// Fleischer-Tow.
TEST_F(FilterImplementation, EllipticLowPassOffersItsCircuitsOnly) {
  std::vector<std::string> chosen;
  Design(true, [&](CFilterSheet& sheet) {
    Click(sheet.designPage, kResponseElliptic);
    ShowPage(sheet, 1);
    auto& page = static_cast<CActiveFilterSheet&>(sheet).implPage;
    ChooseCircuit(page, 0, 1);
    chosen = Circuits(page.list);
    ChooseCircuit(page, 0, 2);
    chosen.push_back(page.list.GetCellText(1, 0));
    Click(sheet, IDCANCEL);
  });
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen[0], "Fleischer-Tow");
  EXPECT_EQ(chosen.back(), "Tow-Thomas 2");
}

// An opamp name the libraries do not hold is kept as typed; one they hold
// brings its own statement into the built circuit.
TEST_F(FilterImplementation, OpampModels) {
  std::string shown;
  bool listsLibraryModel = false;
  Design(true, [&](CFilterSheet& sheet) {
    ShowPage(sheet, 1);
    auto& page = static_cast<CActiveFilterSheet&>(sheet).implPage;
    listsLibraryModel = page.GetDlgItem(kOpampCombo)->FindStringExact("LM741") >= 0;
    TypeInto(page.GetDlgItem(kOpampCombo), "MYAMP");
    PressKey(page.GetDlgItem(kOpampCombo), VK_TAB);
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kCreateCircuit);
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(listsLibraryModel);
  CCirDraw* built = FrontCircuit();
  ASSERT_NE(built, nullptr);
  built->StoreTextArea();
  EXPECT_NE(built->doc.textArea.find(".MODEL MYAMP OPA (Level=1"), std::string::npos) << built->doc.textArea;
  Design(true, [&](CFilterSheet& sheet) {
    ShowPage(sheet, 1);
    auto& page = static_cast<CActiveFilterSheet&>(sheet).implPage;
    shown = page.GetDlgItem(kOpampCombo)->GetWindowText();
    TypeInto(page.GetDlgItem(kOpampCombo), "LM741");
    PressKey(page.GetDlgItem(kOpampCombo), VK_TAB);
    Click(sheet, IDOK);
  });
  EXPECT_EQ(shown, "MYAMP");
  built = FrontCircuit();
  ASSERT_NE(built, nullptr);
  built->StoreTextArea();
  EXPECT_NE(built->doc.textArea.find(".MODEL LM741 OPA (LEVEL=3"), std::string::npos) << built->doc.textArea;
  EXPECT_EQ(built->doc.textArea.find(".MODEL LM741 OPA (Level=1"), std::string::npos);
}

// The macro name: Auto with Macro greys the edit, Circuit greys both.
// Show Circuit shows the filter in a window while the designer runs;
// unchecked, the window goes.
TEST_F(FilterImplementation, MacroNameAndShownCircuit) {
  struct Enabled {
    bool edit, automatic;
  };
  std::vector<Enabled> states;
  std::string autoName;
  bool shownWhileDesigning = false, goneAfterUnchecking = false;
  size_t partsShown = 0;
  Design(true, [&](CFilterSheet& sheet) {
    CMDIFrame* shown = sheet.design->ViewCircuitFrame;
    shownWhileDesigning = shown && CWnd::IsLiveWindow(shown);
    if (shownWhileDesigning)
      if (auto* f = dynamic_cast<CCirFrame*>(shown)) partsShown = f->CirView()->doc.items.size();
    ShowPage(sheet, 2);
    CFilterOptionsPage& page = sheet.optionsPage;
    auto look = [&] {
      states.push_back({page.GetDlgItem(kMacroNameEdit)->IsWindowEnabled(), page.GetDlgItem(kMacroAuto)->IsWindowEnabled()});
    };
    Click(page, kCreateMacro);
    look();
    autoName = page.GetDlgItemText(kMacroNameEdit);
    Click(page, kMacroAuto);
    look();
    Click(page, kCreateCircuit);
    look();
    Click(page, kShowCircuit);
    goneAfterUnchecking = !CWnd::IsLiveWindow(shown) && sheet.design->ViewCircuitFrame == nullptr;
    Click(sheet, IDCANCEL);
  });
  EXPECT_TRUE(shownWhileDesigning);
  EXPECT_GT(partsShown, 10u);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_FALSE(states[0].edit);
  EXPECT_TRUE(states[0].automatic);
  EXPECT_TRUE(states[1].edit);
  EXPECT_TRUE(states[1].automatic);
  EXPECT_FALSE(states[2].edit);
  EXPECT_FALSE(states[2].automatic);
  EXPECT_TRUE(goneAfterUnchecking);
  // Low-pass, Butterworth, Sallen-Key, 1000 and 2000 in the data folder,
  // where the test circuit finds it.
  EXPECT_EQ(autoName, (fs::path(folder_) / "data" / "L_B_S_1000_2000.MAC").string());
}

}  // namespace
}  // namespace kv::test
