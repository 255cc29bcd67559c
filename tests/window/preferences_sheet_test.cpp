// Options > Preferences opened with Ctrl+Shift+P and driven by clicks and
// typing: each check box of each page sets its preference on OK; the number
// fields keep their limits; Apply and then Cancel puts back what the sheet
// opened with; Default and All on; a number format chosen through the
// Format button; the settings file written however the sheet closes, and
// the values read back from it as at a restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/preferences_sheet.h"
#include "app/settings_file.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "dialog_driver.h"
#include "ui/num_format.h"
#include "drawing_fixture.h"

namespace kv::test {
namespace {

class PreferencesSheet : public SchematicDrawing {
 protected:
  void TearDown() override {
    SchematicDrawing::TearDown();
    GetPreferences() = Preferences{};
    RecentFiles().SetSize(8);
  }
  // Runs the sheet from its key with `user` in it; other dialogs opened
  // meanwhile (the Format dialog) go to `inner`.
  void Run(std::function<void(CPropertySheet&)> user, std::function<void(CDialog&)> inner = {}) {
    SetModalRunner(DialogUser([user, inner](CDialog& d) {
      if (auto* sheet = dynamic_cast<CPreferencesSheet*>(&d)) user(*sheet);
      else if (inner) inner(d);
    }));
    Key('P', MOD_CONTROL | MOD_SHIFT);
  }
  static CWnd* Item(CPropertySheet& s, UINT id) { return s.GetActivePage()->GetDlgItem(id); }
  static void ToPage(CPropertySheet& s, int index) {
    while (s.GetActiveIndex() < index) PressKey(s.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    while (s.GetActiveIndex() > index) PressKey(s.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
  }
};

// Every check box, clicked once, turns its preference over on OK.
TEST_F(PreferencesSheet, EachCheckBoxSetsItsPreference) {
  struct Row { int page; UINT control; int* value; int bit; };
  Preferences& p = GetPreferences();
  const std::vector<Row> rows = {
      {0, 19701, &p.operationalOptions, kOptSound},       {0, 19706, &p.operationalOptions, kOptSelectMode},
      {0, 19708, &p.operationalOptions, kOptLockToolBar}, {0, 19709, &p.operationalOptions, kOptPrintBackground},
      {0, 19715, &p.operationalOptions, kOptTimeStamp},   {0, 19716, &p.operationalOptions, kOptDateStamp},
      {0, 19704, &p.operationalOptions, kOptFloatingNodesCheck},
      {0, 19711, &p.operationalOptions, kOptInertialCancellation},
      {0, 19705, &p.operationalOptions, kOptTextIncrement}, {0, 19721, &p.operationalOptions, kOptNodeSnap},
      {0, 19707, &p.operationalOptions, kOptAutoShowModel}, {0, 19710, &p.operationalOptions, kOptRubberbanding},
      {0, 19714, &p.componentCursor, 0},   {0, 19713, &p.addDcPathToGround, 0},
      {0, 19723, &p.selectWaveformColor, 0}, {0, 19717, &p.gminStepping, 0},
      {0, 19720, &p.convergenceAssist, 0}, {0, 19729, &p.showSlider, 0},
      {0, 19719, &p.blockSelectFlag, 0},   {0, 19718, &p.autoAddOpampPowerSupplies, 0},
      {0, 19727, &p.analysisOnTop, 0},     {0, 19728, &p.analysisProgressBar, 0},
      {2, 15901, &p.autoSave, 0},          {2, 15903, &p.autoSaveEvery, 0},
      {3, 19702, &p.fileWarning, 0},       {3, 19703, &p.quitWarning, 0},
      {3, 19734, &p.opampPowerWarning, 0}, {3, 1347, &p.addDcPathWarning, 0},
      {3, 1585, &p.excessiveTimePointsWarning, 0}, {3, 1586, &p.excessiveDataPointsWarning, 0},
  };
  for (const Row& r : rows) {
    GetPreferences() = Preferences{};
    const int before = *r.value;
    Run([&](CPropertySheet& s) {
      ToPage(s, r.page);
      ClickOn(Item(s, r.control));
      ClickOn(s.GetDlgItem(IDOK));
    });
    const bool was = r.bit ? (before & r.bit) != 0 : before != 0;
    const bool is = r.bit ? (*r.value & r.bit) != 0 : *r.value != 0;
    EXPECT_NE(was, is) << r.control;
    // Nothing else moved: the options word differs by its bit alone.
    if (r.bit) EXPECT_EQ(*r.value ^ before, r.bit) << r.control;
  }
  // The last run (Excessive Data Points) opened on the page shown last.
  Run([&](CPropertySheet& s) { EXPECT_EQ(s.GetActiveIndex(), 3); });
}

// The number fields: limits kept, values read, the Add DC Path box enabled
// by the check box above it.
TEST_F(PreferencesSheet, NumberFieldsAndEnabling) {
  Run([&](CPropertySheet& s) {
    ToPage(s, 0);
    EXPECT_EQ(s.GetActivePage()->GetDlgItemText(19726), "3");
    TypeInto(Item(s, 19726), "25");  // refused: more than 20 seconds
    TypeInto(Item(s, 19731), "7");
    TypeInto(Item(s, 19725), "12");
    TypeInto(Item(s, 19724), "5000");
    ClickOn(Item(s, kPrefCheckDcPath));
    EXPECT_FALSE(Item(s, kPrefAddDcPath)->IsWindowEnabled());
    ClickOn(Item(s, kPrefCheckDcPath));
    EXPECT_TRUE(Item(s, kPrefAddDcPath)->IsWindowEnabled());
    ToPage(s, 2);
    TypeInto(Item(s, kPrefAutoSaveMinutes), "4");
    ClickOn(s.GetDlgItem(IDOK));
  });
  const Preferences& p = GetPreferences();
  EXPECT_EQ(p.warningTime, 3.0);
  EXPECT_EQ(p.numberOfGrids, 7);
  EXPECT_EQ(RecentFiles().Size(), 12);
  EXPECT_EQ(p.nodeRecalc, 5000);
  EXPECT_EQ(p.autoSaveMinutes, 4);
  Run([&](CPropertySheet& s) {
    ToPage(s, 0);
    TypeInto(Item(s, 19726), "0");    // accepted: no self-closing notes
    TypeInto(Item(s, 19731), "101");  // refused
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_EQ(p.warningTime, 0.0);
  EXPECT_EQ(p.numberOfGrids, 7);
}

// Apply, then Cancel: every page shown goes back to what the sheet opened
// with; the settings file is written even so.
TEST_F(PreferencesSheet, CancelAfterApplyPutsBackAndTheSettingsAreWritten) {
  std::remove(SettingsFilePath().c_str());
  Run([&](CPropertySheet& s) {
    ToPage(s, 0);
    TypeInto(Item(s, 19731), "7");
    ClickOn(Item(s, 19701));  // Sound off
    ToPage(s, 3);
    ClickOn(Item(s, 19703));  // Quit warning off
    ClickOn(s.GetDlgItem(ID_APPLY_NOW));
    EXPECT_EQ(GetPreferences().numberOfGrids, 7);
    EXPECT_EQ(GetPreferences().quitWarning, 0);
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
  const Preferences d;
  EXPECT_EQ(GetPreferences().numberOfGrids, d.numberOfGrids);
  EXPECT_EQ(GetPreferences().operationalOptions, d.operationalOptions);
  EXPECT_EQ(GetPreferences().quitWarning, 1);
  EXPECT_TRUE(fs::exists(SettingsFilePath()));
}

// Default and All on; a format chosen through the Format page; what OK
// keeps is read back from the settings file as at the next start.
TEST_F(PreferencesSheet, DefaultsFormatsAndARestart) {
  Preferences& p = GetPreferences();
  p.numberOfGrids = 9;
  p.operationalOptions = 0;
  p.quitWarning = p.fileWarning = 0;
  Run(
      [&](CPropertySheet& s) {
        ToPage(s, 0);
        ClickOn(Item(s, kPrefDefault));
        EXPECT_EQ(s.GetActivePage()->GetDlgItemText(19731), "5");
        EXPECT_TRUE(s.GetActivePage()->IsDlgButtonChecked(19701));
        ToPage(s, 3);
        ClickOn(Item(s, kPrefWarningsAllOn));
        EXPECT_TRUE(s.GetActivePage()->IsDlgButtonChecked(19703));
        ToPage(s, 1);
        const std::string before = s.GetActivePage()->GetDlgItemText(kPrefFormatFirstText + 4);
        ClickOn(Item(s, kPrefFormatFirstButton + 4));  // Formula text
        EXPECT_NE(s.GetActivePage()->GetDlgItemText(kPrefFormatFirstText + 4), before);
        ClickOn(s.GetDlgItem(IDOK));
      },
      [](CDialog& format) {
        TypeInto(format.GetDlgItem(kFormatDigitsEdit), "11");
        ClickOn(format.GetDlgItem(IDOK));
      });
  const Preferences d;
  EXPECT_EQ(p.numberOfGrids, 5);
  EXPECT_EQ(p.operationalOptions, d.operationalOptions);
  EXPECT_EQ(p.quitWarning, 1);
  EXPECT_EQ(p.fileWarning, 1);
  const std::string formula = NumFormat::Describe(p.formulaFormat);
  EXPECT_NE(formula, NumFormat::Describe(d.formulaFormat));
  // The next start reads them back.
  p = Preferences{};
  LoadSettingsFile();
  EXPECT_EQ(NumFormat::Describe(p.formulaFormat), formula);
  EXPECT_EQ(p.quitWarning, 1);
}

}  // namespace
}  // namespace kv::test
