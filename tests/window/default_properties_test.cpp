// Options > Default Properties For New Circuits chosen from the menu and
// worked with clicks: a schematic colour and a text font chosen on their
// tabs reach the windows made afterwards, not the ones open, and come back
// from the settings file; Cancel keeps every default; no Apply.
#include <gtest/gtest.h>

#include <functional>

#include "app/default_properties.h"
#include "app/settings_file.h"
#include "core/preferences.h"
#include "plot/graph3d_window.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "ui/circuit_text_view.h"
#include "ui/display_attributes.h"
#include "ui/document_frames.h"
#include "ui/font_sheet.h"
#include "ui/printing.h"
#include "ui/properties_pages.h"

namespace kv::test {
namespace {

class DefaultProperties : public SchematicDrawing {
 protected:
  void TearDown() override {
    SchematicDrawing::TearDown();
    ResetDisplayAttributes();
    GetPrinterSettings().Reset();
  }
  void Run(std::function<void(CPreferencesDefaultSheet&)> user) {
    bool opened = false;
    SetModalRunner(DialogUser([&](CDialog& d) {
      auto* sheet = dynamic_cast<CPreferencesDefaultSheet*>(&d);
      ASSERT_NE(sheet, nullptr);
      opened = true;
      user(*sheet);
    }));
    ChooseMenuItem('O', MenuBarPopup("&Options"), "&Default Properties For New Circuits...");
    EXPECT_TRUE(opened);
  }
  // Tab `index` of the sheet, chosen by the arrow keys.
  static CPrefDefaultPage& Tab(CPreferencesDefaultSheet& s, int index) {
    CWnd* tabs = s.GetDlgItem(AFX_IDC_TAB_CONTROL);
    while (s.GetActiveIndex() < index) PressKey(tabs, VK_RIGHT);
    while (s.GetActiveIndex() > index) PressKey(tabs, VK_LEFT);
    return *s.tabs[size_t(index)];
  }
  // The index of the tab of a caption.
  static int TabIndex(CPreferencesDefaultSheet& s, const std::string& caption) {
    for (size_t i = 0; i < s.tabs.size(); ++i)
      if (s.tabs[i]->Caption() == caption) return int(i);
    ADD_FAILURE() << caption;
    return 0;
  }
  // The object `name` of a Color/Font list clicked.
  static void ChooseObject(CPropertyPage* page, const std::string& name) {
    auto* list = page->GetDlgItem(kColorFontList);
    ASSERT_NE(list, nullptr);
    const int index = list->FindStringExact(name);
    ASSERT_GE(index, 0) << name;
    ClickListItem(list, index);
  }
};

TEST_F(DefaultProperties, ASchematicColourReachesNewCircuitsOnly) {
  const int wireBefore = view_->doc.settings.wireColour;
  ASSERT_NE(wireBefore, 9);
  Run([&](CPreferencesDefaultSheet& s) {
    EXPECT_FALSE(s.GetDlgItem(ID_APPLY_NOW)->IsWindowVisible());
    CPrefDefaultPage& schematics = Tab(s, 0);
    EXPECT_EQ(schematics.Caption(), "Schematics");
    CPropertyPage* page = schematics.child.GetActivePage();
    ChooseObject(page, "Wire");
    ClickOn(page->GetDlgItem(kColorFontCells + 9), {5, 5});
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_EQ(DisplayAttributeTable()[7].colour, 9);
  EXPECT_EQ(view_->doc.settings.wireColour, wireBefore);  // the open circuit keeps its own
  auto* fresh = dynamic_cast<CCirFrame*>(NewSchematicWindow(nullptr));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->CirView()->doc.settings.wireColour, 9);
  // The next start reads the default back.
  ResetDisplayAttributes();
  LoadSettingsFile();
  EXPECT_EQ(DisplayAttributeTable()[7].colour, 9);
}

TEST_F(DefaultProperties, ATextFontReachesNewTextWindows) {
  Run([&](CPreferencesDefaultSheet& s) {
    CPrefDefaultPage& text = Tab(s, 1);
    CPropertyPage* page = text.child.GetActivePage();
    ChooseObject(page, "Text");
    TypeInto(page->GetDlgItem(kFontSizeCombo), "20");
    ChooseObject(page, "Text Background");
    ClickOn(page->GetDlgItem(kColorFontCells + 11), {5, 5});
    ClickOn(s.GetDlgItem(IDOK));
  });
  CMDIFrame* frame = NewDocumentWindow(kKindSpiceText, nullptr);
  ASSERT_NE(frame, nullptr);
  auto* text = dynamic_cast<CCTDraw*>(frame->view);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->textFont.height, -(20 * 96 / 72));
  EXPECT_EQ(text->backColor, 11);
}

// Cancel after changes on two tabs and on both pages of one keeps every
// default; the tab and page shown last open again.
TEST_F(DefaultProperties, CancelKeepsTheDefaults) {
  const FontSpec mcFont = DisplayAttributeTable()[kAttrHistogramFirst + 1];
  const int background = DisplayAttributeTable()[kAttrHistogramFirst].colour;
  const int wire = DisplayAttributeTable()[7].colour;
  Run([&](CPreferencesDefaultSheet& s) {
    CPropertyPage* page = Tab(s, 0).child.GetActivePage();
    ChooseObject(page, "Wire");
    ClickOn(page->GetDlgItem(kColorFontCells + 13), {5, 5});
    CPrefDefaultPage& histograms = Tab(s, TabIndex(s, "Monte Carlo Histograms"));
    page = histograms.child.GetActivePage();
    ChooseObject(page, "Window Background Color");
    ClickOn(page->GetDlgItem(kColorFontCells + 13), {5, 5});
    PressKey(histograms.child.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    ASSERT_EQ(histograms.child.GetActiveIndex(), 1);
    TypeInto(histograms.child.GetActivePage()->GetDlgItem(kFontSizeCombo), "30");
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(DisplayAttributeTable()[kAttrHistogramFirst + 1], mcFont);
  EXPECT_EQ(DisplayAttributeTable()[kAttrHistogramFirst].colour, background);
  EXPECT_EQ(DisplayAttributeTable()[7].colour, wire);
  Run([&](CPreferencesDefaultSheet& s) {
    const int histograms = TabIndex(s, "Monte Carlo Histograms");
    EXPECT_EQ(s.GetActiveIndex(), histograms);
    EXPECT_EQ(s.tabs[size_t(histograms)]->child.GetActiveIndex(), 1);
  });
}

// The Schematics tab's Title Block page: the fields and switches typed and
// clicked are the title block of the circuits made afterwards (not of the
// one open) and come back from the settings file; Cancel keeps them.
TEST_F(DefaultProperties, TheTitleBlockReachesNewCircuits) {
  const CircuitSettings open = view_->doc.settings;
  auto fill = [&](CPreferencesDefaultSheet& s, UINT button) {
    CPrefDefaultPage& schematics = Tab(s, 0);
    CWnd* pages = schematics.child.GetDlgItem(AFX_IDC_TAB_CONTROL);
    while (schematics.child.GetActiveIndex() < 1) PressKey(pages, VK_RIGHT);
    while (schematics.child.GetActiveIndex() > 1) PressKey(pages, VK_LEFT);
    CPropertyPage* page = schematics.child.GetActivePage();
    ASSERT_EQ(page->Caption(), "Title Block");
    EXPECT_EQ(page->GetDlgItemText(kTitleFirstField), "$name");
    TypeInto(page->GetDlgItem(kTitleFirstField), "Amplifier $name");
    TypeInto(page->GetDlgItem(kTitleFirstField + 3), "Rev B");
    ClickOn(page->GetDlgItem(kTitleBorder), {4, 4});
    ClickOn(page->GetDlgItem(kTitleBlockShown), {4, 4});
    ClickOn(page->GetDlgItem(kTitleOneTitle), {4, 4});
    ClickOn(s.GetDlgItem(button));
  };
  Run([&](CPreferencesDefaultSheet& s) { fill(s, IDCANCEL); });
  EXPECT_STREQ(GetPrinterSettings().titleBlock.fields[0], "$name");
  EXPECT_EQ(GetPrinterSettings().titleBlock.shown, 0);
  Run([&](CPreferencesDefaultSheet& s) { fill(s, IDOK); });
  const TitleBlockDefaults& t = GetPrinterSettings().titleBlock;
  EXPECT_STREQ(t.fields[0], "Amplifier $name");
  EXPECT_STREQ(t.fields[3], "Rev B");
  EXPECT_STREQ(t.fields[4], "Page $page of $maxpage");
  EXPECT_EQ(t.border, 1);
  EXPECT_EQ(t.shown, 1);
  EXPECT_EQ(t.oneTitle, 0);
  EXPECT_STREQ(view_->doc.settings.titleFields[0], open.titleFields[0]);
  EXPECT_EQ(view_->doc.settings.titleBlockShown, open.titleBlockShown);
  auto check = [](const CircuitSettings& c) {
    EXPECT_STREQ(c.titleFields[0], "Amplifier $name");
    EXPECT_STREQ(c.titleFields[3], "Rev B");
    EXPECT_EQ(c.titleBlockBorder, 1);
    EXPECT_EQ(c.titleBlockShown, 1);
    EXPECT_EQ(c.titleBlockOneTitle, 0);
  };
  auto* fresh = dynamic_cast<CCirFrame*>(NewSchematicWindow(nullptr));
  ASSERT_NE(fresh, nullptr);
  check(fresh->CirView()->doc.settings);
  // The next start reads the defaults back.
  GetPrinterSettings().Reset();
  LoadSettingsFile();
  auto* later = dynamic_cast<CCirFrame*>(NewSchematicWindow(nullptr));
  ASSERT_NE(later, nullptr);
  check(later->CirView()->doc.settings);
}

// The 3D Plots tab: a colour and the patch colouring chosen are the
// defaults new 3D windows take after OK; Cancel keeps them.
TEST_F(DefaultProperties, ThreeDPlotDefaults) {
  const int isolines = DisplayAttributeTable()[kAttrPlot3DFirst + 9].colour;
  const int scheme = GetPreferences().patchColor;
  ASSERT_NE(scheme, 3);
  auto choose = [&](CPreferencesDefaultSheet& s) {
    CPrefDefaultPage& plots = Tab(s, TabIndex(s, "3D Plots"));
    CPropertyPage* page = plots.child.GetActivePage();
    ChooseObject(page, "Isolines Color");
    ClickOn(page->GetDlgItem(kColorFontCells + 13), {5, 5});
    ClickOn(page->GetDlgItem(6428), {4, 4});  // Blue
  };
  Run([&](CPreferencesDefaultSheet& s) {
    choose(s);
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(DisplayAttributeTable()[kAttrPlot3DFirst + 9].colour, isolines);
  EXPECT_EQ(GetPreferences().patchColor, scheme);
  Run([&](CPreferencesDefaultSheet& s) {
    choose(s);
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_EQ(DisplayAttributeTable()[kAttrPlot3DFirst + 9].colour, 13);
  EXPECT_EQ(GetPreferences().patchColor, 3);
  CG3DDraw fresh;
  EXPECT_EQ(fresh.isolinesColor, 13);
  EXPECT_EQ(fresh.patchColorScheme, 3);
  ResetDisplayAttributes();
  GetPreferences().patchColor = scheme;
}

}  // namespace
}  // namespace kv::test
