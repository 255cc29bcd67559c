// The status bar on screen: its text in the bar's own font, and the prompt
// line of a dialog in two-line mode, both read back from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_fixture.h"
#include "platform/dc.h"
#include "platform/resource_registry.h"
#include "ui/dialog_bases.h"
#include "ui/status_bar2.h"

using namespace kv;
using namespace kv::platform;

namespace {

int Darkness(std::uint32_t p) { return 765 - int((p >> 16) & 255) - int((p >> 8) & 255) - int(p & 255); }

// The rows (top, bottom + 1) where `after` differs from `before` inside `area`.
struct Rows {
  int top = -1, bottom = -1;
  int Height() const { return top < 0 ? 0 : bottom - top; }
};
Rows ChangedRows(const PixelImage& before, const PixelImage& after, const CRect& area) {
  Rows rows;
  for (int y = std::max(0, area.top); y < std::min(area.bottom, after.Height()); ++y)
    for (int x = std::max(0, area.left); x < std::min(area.right, after.Width()); ++x)
      if (after.Pixel(x, y) != before.Pixel(x, y)) {
        if (rows.top < 0) rows.top = y;
        rows.bottom = y + 1;
        break;
      }
  return rows;
}

// The ink height of `text` drawn through a device context in `font`: what
// the bar must show when it uses that font.
int InkHeight(const LogFont& font, const char* text) {
  PixelImage image(400, 120);
  CDC dc;
  dc.AttachImage(image);
  dc.FillSolidRect(CRect{0, 0, 400, 120}, RGB(255, 255, 255));
  CFont f(font);
  dc.SelectObject(&f);
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(10, 10, text);
  dc.Detach();
  int top = -1, bottom = -1;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (Darkness(image.Pixel(x, y)) > 300) {
        if (top < 0) top = y;
        bottom = y + 1;
        break;
      }
  return top < 0 ? 0 : bottom - top;
}

class StatusBarScreen : public test::AppFixture {
 protected:
  PixelImage Grab(CWnd& window) {
    PixelImage image;
    EXPECT_TRUE(Backend().GrabWindowImage(window, image));
    return image;
  }
};

// The main window's status text shows in the bar's font: capitals as tall
// as the font draws them, taller once a larger font is set.
TEST_F(StatusBarScreen, MainBarShowsItsOwnFont) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  frame->ShowWindow(SW_SHOW);
  PumpPendingMessages();
  LogFont large;
  large.faceName = "Arial";
  large.height = -26;
  for (const LogFont& font : {frame->statusBar.BarFont(), large}) {
    frame->statusBar.SetBarFont(font);
    frame->SetStatusText("");
    PumpPendingMessages();
    PixelImage before = Grab(*frame);
    frame->SetStatusText("HHHHHHHH");
    PumpPendingMessages();
    PixelImage after = Grab(*frame);
    // The bar lies along the bottom of the window.
    Rows rows = ChangedRows(before, after, CRect{0, after.Height() - 80, after.Width(), after.Height()});
    EXPECT_NEAR(rows.Height(), InkHeight(font, "HHHHHHHH"), 1) << "font height " << font.height;
    EXPECT_GT(rows.Height(), 5);
  }
}

// The read-out pane widens to a long text; the progress meter coming and
// going lays the panes out again and the widened width stays.
TEST_F(StatusBarScreen, ReadoutKeepsItsWidthAcrossTheProgressMeter) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  frame->ShowWindow(SW_SHOW);
  PumpPendingMessages();
  auto readoutWidth = [&] {
    UINT id;
    unsigned style;
    int width = -1;
    const int index = frame->statusBar.CommandToIndex(kPaneReadout);
    if (index >= 0) frame->statusBar.GetPaneInfo(index, id, style, width);
    return width;
  };
  const int normal = readoutWidth();
  ASSERT_GT(normal, 0);
  const std::string wide = "Grid 123456789.000, 987654321.000 Object 42";
  frame->SetPaneText(kPaneReadout, wide);
  const int widened = readoutWidth();
  EXPECT_GE(widened, frame->statusBar.MeasureText(wide) + 4);
  ASSERT_GT(widened, normal);
  frame->BeginProgress(10);
  EXPECT_EQ(readoutWidth(), widened);
  frame->EndProgress();
  EXPECT_EQ(readoutWidth(), widened);
}

// A sheet's prompt line in two-line mode is two text lines high and shows a
// control's prompt with its short text on the second line; the sheet grows
// by the line's height.
TEST_F(StatusBarScreen, TwoLinePromptLineShowsBothLines) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(GetUiState().promptsOn);
  DialogTemplate t;
  t.id = 30931;
  t.caption = "Scales";
  t.rect = {0, 0, 180, 70};
  DialogItemTemplate edit;
  edit.className = "Edit";
  edit.id = 30932;
  edit.rect = {50, 8, 120, 12};
  t.items = {edit};
  RegisterDialog(t);
  RegisterString(30932, "The lowest value of the axis.\nMinimum");

  for (int lines : {1, 2}) {
    CPropertySheet2 sheet("Properties", nullptr, GetMainFrame(), nullptr);
    sheet.promptBar.lines = lines;
    CPropertyPage2 page(30931, 0);
    sheet.AddPage(&page);
    int barHeight = 0, grown = 0;
    Rows ink;
    std::string text;
    SetModalRunner([&](CDialog& d) -> int {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      CControl* c = page.GetDlgItem(30932);
      CRect r = c->GetWindowRect();
      Backend().InjectMouse(*c, MouseAction::Move, MouseButton::None, CPoint{r.Width() / 2, r.Height() / 2}, 0, 0);
      PumpPendingMessages();
      text = sheet.promptBar.GetPaneText(0);
      CRect bar = sheet.promptBar.GetWindowRect();
      barHeight = bar.Height();
      grown = sheet.promptBar.addedHeight;
      PixelImage shot = Grab(d);
      // Dark rows inside the line: text.
      for (int y = bar.top; y < bar.bottom && y < shot.Height(); ++y)
        for (int x = bar.left + 4; x < bar.right - 4 && x < shot.Width(); ++x)
          if (Darkness(shot.Pixel(x, y)) > 400) {
            if (ink.top < 0) ink.top = y;
            ink.bottom = y + 1;
            break;
          }
      return int(IDCANCEL);
    });
    sheet.DoModal();
    // Height: lines x (height - leading) + 2 x (border 1 + gap 2) + borders 2 - 1,
    // plus the leading of each line in two-line mode.
    CDC dc;
    PixelImage scratch(1, 1);
    dc.AttachImage(scratch);
    CFont f(sheet.promptBar.BarFont());
    dc.SelectObject(&f);
    TextMetrics tm = dc.GetTextMetrics();
    int expected = lines * (tm.height - tm.internalLeading) + 7 + (lines == 2 ? 2 * tm.internalLeading : 0);
    EXPECT_EQ(barHeight, std::max(expected, 16)) << lines << " lines";
    EXPECT_EQ(grown, barHeight);
    if (lines == 1) {
      EXPECT_EQ(text, "The lowest value of the axis.");
      EXPECT_LE(ink.Height(), tm.height);
    } else {
      EXPECT_EQ(text, "The lowest value of the axis.\nMinimum");
      // Ink from the first line's capitals to the second line's letters.
      EXPECT_GT(ink.Height(), tm.height + tm.ascent / 2);
    }
  }
}

}  // namespace
