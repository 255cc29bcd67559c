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

#include "app/main_frame.h"
#include "app/preferences_sheet.h"
#include "app/settings_file.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "dialog_driver.h"
#include "platform/color_dialog.h"
#include "ui/display_attributes.h"
#include "ui/draw_context.h"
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
    COLORREF stock[64];
    for (int i = 0; i < 64; ++i) stock[i] = GetStockColor(i);
    LoadPalette64(stock);
    ResetDisplayAttributes();
  }
  // The colour in the middle of a control as the screen shows it.
  static COLORREF Shown(CWnd* control) {
    PixelImage shot;
    EXPECT_TRUE(control && Input().GrabWindowImage(*control, shot));
    if (!control) return 0;
    const std::uint32_t p = shot.Pixel(shot.Width() / 2, shot.Height() / 2);
    return RGB(int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255);
  }
  // The colour dialog's answer: red, green and blue typed in, then OK.
  static std::function<void(CDialog&)> ChooseColour(int r, int g, int b, int* opened = nullptr) {
    return [=](CDialog& d) {
      if (opened) ++*opened;
      TypeInto(d.GetDlgItem(kColorRed), std::to_string(r));
      TypeInto(d.GetDlgItem(kColorGreen), std::to_string(g));
      TypeInto(d.GetDlgItem(kColorBlue), std::to_string(b));
      ClickOn(d.GetDlgItem(IDOK));
    };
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
  static void ToPage(CPropertySheet& s, int index) { ShowSheetPage(s, index); }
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
      {6, 15901, &p.autoSave, 0},          {6, 15903, &p.autoSaveEvery, 0},
      {7, 19702, &p.fileWarning, 0},       {7, 19703, &p.quitWarning, 0},
      {7, 19734, &p.opampPowerWarning, 0}, {7, 1347, &p.addDcPathWarning, 0},
      {7, 1585, &p.excessiveTimePointsWarning, 0}, {7, 1586, &p.excessiveDataPointsWarning, 0},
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
    if (r.bit) {
      EXPECT_EQ(*r.value ^ before, r.bit) << r.control;
    }
  }
  // The last run (Excessive Data Points) opened on the page shown last.
  Run([&](CPropertySheet& s) { EXPECT_EQ(s.GetActiveIndex(), 7); });
}

// No control of any page covers another: "Sec." beside the Warning Time
// stays clear of the check boxes of the next column.
TEST_F(PreferencesSheet, NoControlCoversAnother) {
  std::vector<std::string> covered;
  Run([&](CPropertySheet& s) {
    for (int page = 0; page < s.GetPageCount(); ++page) {
      ToPage(s, page);
      for (const std::string& t : OverlappingControls(*s.GetActivePage()))
        covered.push_back(std::to_string(page) + ": " + t);
    }
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
  EXPECT_TRUE(covered.empty()) << covered[0] << " (" << covered.size() << ")";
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
    ToPage(s, 6);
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
    ToPage(s, 7);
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
        ToPage(s, 7);
        ClickOn(Item(s, kPrefWarningsAllOn));
        EXPECT_TRUE(s.GetActivePage()->IsDlgButtonChecked(19703));
        ToPage(s, 2);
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

// Color Palettes: a cell clicked opens the colour dialog on its colour; the
// page shows the new colour while every other window keeps the old one until
// OK; the fixed colours open nothing; the settings file keeps the palette.
TEST_F(PreferencesSheet, PaletteColourEditedThroughTheColourDialog) {
  std::remove(SettingsFilePath().c_str());
  const COLORREF old20 = DrawContext().ColorOf(20);
  ASSERT_NE(old20, RGB(200, 10, 30));
  int opened = 0;
  Run(
      [&](CPropertySheet& s) {
        ToPage(s, 1);
        EXPECT_EQ(Shown(Item(s, kPrefColorCells + 20)), old20);
        ClickOn(Item(s, kPrefColorCells + 5));  // a fixed colour
        EXPECT_EQ(opened, 0);
        ClickOn(Item(s, kPrefColorCells + 20));
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(Shown(Item(s, kPrefColorCells + 20)), RGB(200, 10, 30));
        EXPECT_EQ(DrawContext().ColorOf(20), old20);  // the other windows until OK
        ClickOn(s.GetDlgItem(IDOK));
      },
      ChooseColour(200, 10, 30, &opened));
  EXPECT_EQ(DrawContext().ColorOf(20), RGB(200, 10, 30));
  EXPECT_EQ(GetColorState().paletteEntries, 64);  // the edit is over
  // The next start reads the palette back.
  LoadPalette64([] {
    static COLORREF stock[64];
    for (int i = 0; i < 64; ++i) stock[i] = GetStockColor(i);
    return stock;
  }());
  ASSERT_EQ(DrawContext().ColorOf(20), old20);
  LoadSettingsFile();
  EXPECT_EQ(DrawContext().ColorOf(20), RGB(200, 10, 30));
  EXPECT_EQ(DrawContext().ColorOf(5), GetStockColor(5));
}

// Apply commits a colour, Default puts the stock colours back in the page,
// and Cancel after Apply returns to the palette the sheet opened with; a
// colour dialog cancelled changes nothing.
TEST_F(PreferencesSheet, PaletteApplyDefaultAndCancel) {
  const COLORREF old30 = DrawContext().ColorOf(30), old40 = DrawContext().ColorOf(40);
  int step = 0;
  Run(
      [&](CPropertySheet& s) {
        ToPage(s, 1);
        ClickOn(Item(s, kPrefColorCells + 30));  // cancelled
        EXPECT_EQ(Shown(Item(s, kPrefColorCells + 30)), old30);
        ClickOn(Item(s, kPrefColorCells + 30));
        ClickOn(s.GetDlgItem(ID_APPLY_NOW));
        EXPECT_EQ(DrawContext().ColorOf(30), RGB(1, 2, 3));
        ClickOn(Item(s, kPrefColorCells + 40));
        EXPECT_EQ(Shown(Item(s, kPrefColorCells + 40)), RGB(1, 2, 3));
        ClickOn(Item(s, kPrefColorDefault));
        EXPECT_EQ(Shown(Item(s, kPrefColorCells + 40)), GetStockColor(40));
        EXPECT_EQ(Shown(Item(s, kPrefColorCells + 30)), GetStockColor(30));
        ClickOn(s.GetDlgItem(IDCANCEL));
      },
      [&](CDialog& d) {
        if (step++ == 0) ClickOn(d.GetDlgItem(IDCANCEL));
        else ChooseColour(1, 2, 3)(d);
      });
  EXPECT_EQ(DrawContext().ColorOf(30), old30);
  EXPECT_EQ(DrawContext().ColorOf(40), old40);
  EXPECT_EQ(GetColorState().paletteEntries, 64);
}

// Font: the status bar's size and its Track and Time panes change on OK,
// come back on Cancel after Apply, and are read back at the next start.
TEST_F(PreferencesSheet, StatusBarFontAndPanes) {
  CMainFrame* frame = GetMainFrame();
  ASSERT_NE(frame, nullptr);
  CStatusBar2& bar = frame->statusBar;
  const int height = bar.BarFont().height;
  ASSERT_GE(bar.CommandToIndex(kPaneReadout), 0);
  ASSERT_LT(bar.CommandToIndex(kPaneClock), 0);
  auto change = [&](CPropertySheet& s) {
    ToPage(s, 3);
    EXPECT_TRUE(s.GetActivePage()->IsDlgButtonChecked(kPrefFontTrack));
    TypeInto(Item(s, kFontSizeCombo), "20");
    ClickOn(Item(s, kPrefFontTrack));
    ClickOn(Item(s, kPrefFontTime));
  };
  Run([&](CPropertySheet& s) {
    change(s);
    ClickOn(s.GetDlgItem(ID_APPLY_NOW));
    EXPECT_LT(bar.CommandToIndex(kPaneReadout), 0);
    EXPECT_GE(bar.CommandToIndex(kPaneClock), 0);
    EXPECT_LT(bar.BarFont().height, height);  // taller: more negative
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(bar.BarFont().height, height);
  EXPECT_GE(bar.CommandToIndex(kPaneReadout), 0);
  EXPECT_LT(bar.CommandToIndex(kPaneClock), 0);

  Run([&](CPropertySheet& s) {
    change(s);
    ClickOn(s.GetDlgItem(IDOK));
  });
  const int bigger = bar.BarFont().height;
  EXPECT_EQ(bigger, -(20 * 96 / 72));
  EXPECT_EQ(GetPreferences().statusBarTrack, 0);
  EXPECT_EQ(GetPreferences().statusBarShowTime, 1);
  const FontSpec chosen = DisplayAttributeTable()[kAttrStatusBarText];
  ResetDisplayAttributes();
  GetPreferences() = Preferences{};
  LoadSettingsFile();
  EXPECT_EQ(DisplayAttributeTable()[kAttrStatusBarText].height, chosen.height);
  EXPECT_EQ(GetPreferences().statusBarTrack, 0);
  EXPECT_EQ(GetPreferences().statusBarShowTime, 1);
}

}  // namespace
}  // namespace kv::test
