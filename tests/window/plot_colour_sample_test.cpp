// The sample of the plot Properties' "Colors, Fonts, and Lines" page on a
// real X server: each item of the list, chosen from the keyboard and given
// colours from the two grids by the mouse (and a line width from its
// list), shows what it will look like on the plot, read back from the
// screen over the sample. The group runs under Xvfb with the xcb platform
// (the window_display entry of CTest), with and without a window manager;
// under any other platform it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "real_display.h"
#include "ui/font_sheet.h"

namespace kv::test {
namespace {

class RealDisplayColourSample : public AnalysisPlot {
 protected:
  void SetUp() override {
    if (!OnRealDisplay()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    AnalysisPlot::SetUp();
  }
  void TearDown() override {
    if (!OnRealDisplay()) return;
    AnalysisPlot::TearDown();
  }
};

constexpr UINT kItemList = 20201, kFirstCells = 19800, kSecondCells = 19865, kWidthCombo = 20205;

// What a sample shows of one colour: at least `least` pixels of it (`exact`
// pixels, else pixels near it: text is drawn smooth), and with `rows` the
// number of rows that hold a line of it (a line's width).
struct Ink {
  int colour;
  int least;
  bool exact = true;
  int rows = 0;
};

int Count(const PixelImage& shot, COLORREF c, bool exact) {
  int n = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const uint32_t p = shot.Pixel(x, y);
      const int d = std::abs(int((p >> 16) & 255) - int(GetRValue(c))) + std::abs(int((p >> 8) & 255) - int(GetGValue(c))) +
                    std::abs(int(p & 255) - int(GetBValue(c)));
      n += exact ? d == 0 : d <= 120;
    }
  return n;
}

// Rows more than half across in the colour.
int LineRows(const PixelImage& shot, COLORREF c) {
  int rows = 0;
  for (int y = 0; y < shot.Height(); ++y) {
    int n = 0;
    for (int x = 0; x < shot.Width(); ++x) n += (shot.Pixel(x, y) & 0xffffff) == (PixelImage::FromColor(c) & 0xffffff);
    rows += n > shot.Width() / 2;
  }
  return rows;
}

// Each row: an item by its place in the list, the cells picked in the
// first and second grid (-1 none), the width chosen (0 none), and what the
// sample shows then.
struct Case {
  const char* name;
  int item, first, second, width;
  std::vector<Ink> inks;
};

TEST_F(RealDisplayColourSample, EveryItemShowsWhatItWillLookLike) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  const std::vector<Case> cases = {
      {"General Text", 0, 9, -1, 0, {{9, 10, false}}},
      {"Grid", 1, 2, -1, 0, {{2, 40}}},
      {"Graph Background", 2, 10, -1, 0, {{10, 2000}}},
      {"Baseline Color", 3, 12, -1, 0, {{12, 100, true, 1}}},
      {"Window Background", 4, 14, -1, 0, {{14, 2000}}},
      {"Select", 5, 5, -1, 0, {{5, 100, true, 1}}},
      {"Select Box", 6, 4, -1, 0, {{4, 250}}},
      {"Initial Object", 7, 13, -1, 0, {{13, 100, true, 1}}},
      {"Tracker", 8, 1, 11, 0, {{11, 200}, {1, 30}}},
      {"Select Color Primary", 9, 6, -1, 0, {{6, 100, true, 1}}},
      {"Select Color Secondary", 10, 3, -1, 0, {{3, 100, true, 1}}},
      {"Data Point Labels", 11, 12, 14, 0, {{14, 200}, {12, 30}}},
      {"Plot All", 12, 5, 10, 3, {{10, 300, true, 3}, {5, 10, false}}},
      {"V(A)", 13, 9, 2, 1, {{2, 100, true, 1}, {9, 10, false}}},
  };
  DrawContext colours;
  std::vector<std::string> failures;
  const int opened = Properties(*view, [&](CDialog& d) {
    if (!dynamic_cast<CPropertySheet*>(&d)) return;
    CPropertyPage* page = ShowSheetPage(d, 2);
    auto* fonts = dynamic_cast<CFontPage*>(page);
    ASSERT_NE(fonts, nullptr);
    CWnd& sample = fonts->SampleWindow();
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      CControl* list = page->GetDlgItem(kItemList);
      list->SetFocus();
      PressKey(list, VK_HOME);
      for (int i = 0; i < k.item; ++i) PressKey(list, VK_DOWN);
      ASSERT_EQ(list->GetItemText(list->GetCurSel()), k.name);
      if (k.first >= 0) ClickOn(page->GetDlgItem(kFirstCells + UINT(k.first)));
      if (k.second >= 0) ClickOn(page->GetDlgItem(kSecondCells + UINT(k.second)));
      if (k.width > 0) ChooseEntryByKeys(page, kWidthCombo, k.width - 1);
      auto shows = [&](const PixelImage& shot) {
        for (const Ink& ink : k.inks) {
          const COLORREF c = colours.ColorOf(ink.colour);
          if (Count(shot, c, ink.exact) < ink.least) return false;
          if (ink.rows && LineRows(shot, c) != ink.rows) return false;
        }
        return true;
      };
      const PixelImage shot = ScreenUntil([&] { return ServerClientRect(sample); },
                                          [&](const PixelImage& s, const CRect&) { return shows(s); },
                                          std::string("sample-") + std::to_string(k.item));
      for (const Ink& ink : k.inks) {
        const COLORREF c = colours.ColorOf(ink.colour);
        EXPECT_GE(Count(shot, c, ink.exact), ink.least) << "colour " << ink.colour;
        if (ink.rows) {
          EXPECT_EQ(LineRows(shot, c), ink.rows) << "colour " << ink.colour;
        }
      }
    }
    ShowSheetPage(d, 0);
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace kv::test
