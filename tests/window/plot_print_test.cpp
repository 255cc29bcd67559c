// An analysis plot printed as a designer prints it: an RC step run, Ctrl+P
// in the plot window, a PDF file chosen in the print dialog. The page
// (pdftoppm at the screen's 96 dots per inch, where the plot is drawn as the
// screen would draw it at the page's size) holds the plot's frame and the
// curve where 1 - exp(-t/RC) puts it. The Printer Preview of the sheet lists
// the window and tiles it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "pdf_page.h"
#include "platform/menu.h"
#include "platform/print_dialog.h"
#include "plot/layout_print.h"
#include "ui/printing.h"
#include "ui/text_print.h"

namespace kv::test {
namespace {

constexpr char kDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n"
    ".plot tran v(out)\n.end\n";

// A pixel of a line of colour c over the background bg, which the page's
// rendering may have blended with the background: on the way from bg to c,
// at least a third of it, and near that way.
bool OfLine(const Rgb& p, COLORREF c, COLORREF bg) {
  const double d[3] = {double(GetRValue(c)) - GetRValue(bg), double(GetGValue(c)) - GetGValue(bg),
                       double(GetBValue(c)) - GetBValue(bg)};
  const double q[3] = {double(p.r) - GetRValue(bg), double(p.g) - GetGValue(bg), double(p.b) - GetBValue(bg)};
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (dd == 0) return false;
  const double t = (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / dd;
  double off = 0;
  for (int i = 0; i < 3; ++i) off += (q[i] - t * d[i]) * (q[i] - t * d[i]);
  return t > 0.33 && std::sqrt(off) < 40;
}

bool Near(const Rgb& p, COLORREF c, int tolerance) {
  return std::abs(p.r - int(GetRValue(c))) + std::abs(p.g - int(GetGValue(c))) + std::abs(p.b - int(GetBValue(c))) <=
         tolerance;
}

class PlotPrinting : public AnalysisPlot {
 protected:
  void Click(CDialog& d, UINT id) {
    CControl* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    CRect r = c->GetWindowRect();
    Backend().InjectMouse(*c, MouseAction::Click, MouseButton::Left, CPoint{6, r.Height() / 2}, 0, 0);
    PumpPendingMessages();
  }
  void Type(CDialog& d, UINT id, const std::string& text) {
    CControl* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    c->SetFocus();
    Backend().InjectKey(c, 'A', MOD_CONTROL, false);
    Backend().InjectText(c, text);
    PumpPendingMessages();
  }
};

TEST_F(PlotPrinting, CurveLiesOnThePrintedPage) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& out = *view->curves[0];

  const std::string pdf = ProgramFolder() + "/rc.pdf";
  bool asked = false;
  SetModalRunner([&](CDialog& d) -> int {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
      messages.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
      return int(IDOK);
    }
    asked = true;
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    EXPECT_FALSE(d.GetDlgItem(kPrintPages)->IsWindowEnabled()) << "a sheet has no page range";
    Click(d, kPrintPortrait);
    Type(d, kPrintFile, pdf);
    Click(d, IDOK);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  view->SetFocus();
  Press('P', MOD_CONTROL);
  ASSERT_TRUE(asked);
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(GetPrinterSettings().setup.orientation, DMORIENT_PORTRAIT);

  int w = 0, h = 0;
  const std::vector<Rgb> page = RenderPage(pdf, 96, w, h);
  ASSERT_EQ(w, 816);  // Letter, portrait
  ASSERT_EQ(h, 1056);
  auto at = [&](int x, int y) -> const Rgb& { return page[size_t(y) * size_t(w) + size_t(x)]; };
  // The plot's box: its axes (black) and the outer grid lines (dotted) are
  // the outermost columns and rows that are drawn over a long run.
  const COLORREF background = DrawContext().ColorOf(view->plotBackColor);
  std::vector<int> columns, rows;
  for (int x = 0; x < w; ++x) {
    int n = 0;
    for (int y = 0; y < h; ++y) n += Near(at(x, y), background, 150) ? 0 : 1;
    if (n > h / 4) columns.push_back(x);
  }
  for (int y = 0; y < h; ++y) {
    int n = 0;
    for (int x = 0; x < w; ++x) n += Near(at(x, y), background, 150) ? 0 : 1;
    if (n > w / 4) rows.push_back(y);
  }
  ASSERT_GE(columns.size(), 2u);
  ASSERT_GE(rows.size(), 2u);
  const int left = columns.front(), right = columns.back(), top = rows.front(), bottom = rows.back();
  // Inside the printable area (one inch in), most of its width.
  EXPECT_GE(left, 96);
  EXPECT_LE(right, 816 - 96);
  EXPECT_GT(right - left, 400);
  EXPECT_GT(bottom - top, 500);

  // The curve where the closed form puts it on the frame's scales.
  const COLORREF curveColour = DrawContext().ColorOf(view->CurveColor(out));
  const double rc = 1e-3;
  for (double t : {0.2e-3, 0.5e-3, 1e-3, 2e-3, 3e-3, 4e-3}) {
    const double v = 1 - std::exp(-t / rc);
    const int px = left + int(std::lround((t - out.low[0]) / (out.high[0] - out.low[0]) * (right - left)));
    const int py = bottom - int(std::lround((v - out.low[1]) / (out.high[1] - out.low[1]) * (bottom - top)));
    int nearest = 1 << 20;
    for (int x = px - 1; x <= px + 1; ++x)
      for (int y = top + 1; y < bottom; ++y)
        if (OfLine(at(x, y), curveColour, background)) nearest = std::min(nearest, std::abs(y - py));
    EXPECT_LE(nearest, 2) << "t " << t << " at column " << px << " expected row " << py;
  }
}

TEST_F(PlotPrinting, PreviewListsAndTilesTheWindows) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  std::vector<std::string> listed;
  bool selected = false, curveShown = false;
  double right = 0;
  SetModalRunner([&](CDialog& d) -> int {
    if (d.TemplateId() != kLayoutPreviewTemplate) {
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    }
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    CControl* list = d.GetDlgItem(kLayoutList);
    for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItemText(i));
    selected = list->GetCount() == 1 && list->GetSel(0);
    Click(d, kLayoutTile);
    // The curve's colour in the picture of the sheet.
    const uint32_t pixel = PixelImage::FromColor(DrawContext().ColorOf(view->CurveColor(*view->curves[0])));
    for (CWnd* child : d.Children())
      if (child->GetDlgCtrlID() == kPreviewFrame) {
        const PixelImage& image = child->BackingImage();
        for (int y = 0; y < image.Height() && !curveShown; ++y)
          for (int x = 0; x < image.Width(); ++x)
            if ((image.Pixel(x, y) & 0xffffff) == (pixel & 0xffffff)) {
              curveShown = true;
              break;
            }
      }
    right = view->windowKeys.analyses[0].printPreview.v[2];
    Click(d, kPreviewClose);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  view->SetFocus();
  Backend().InjectKey(nullptr, 'F', MOD_ALT, false);
  PumpPendingMessages();
  Backend().InjectKey(nullptr, 'V', 0, false);  // Print Pre&view...
  PumpPendingMessages();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], view->GetTitle());
  EXPECT_TRUE(selected);
  EXPECT_TRUE(curveShown);
  EXPECT_DOUBLE_EQ(right, 1.0);  // one window tiles the whole sheet
}

// Edit > Copy to Clipboard > Copy the Visible Portion of Window in BMP
// Format over a plot: the picture the window shows.
TEST_F(PlotPrinting, CopyToClipboardGivesThePlotsPicture) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  Backend().InjectKey(nullptr, 'E', MOD_ALT, false);
  PumpPendingMessages();
  CMenu* bar = GetMainFrame()->GetMenu();
  CMenu* edit = nullptr;
  for (int i = 0; i < bar->GetMenuItemCount(); ++i)
    if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == "&Edit") edit = bar->GetSubMenu(i);
  ASSERT_NE(edit, nullptr);
  int steps = 0, at = 0;
  for (; at < edit->GetMenuItemCount(); ++at) {
    if (edit->GetMenuString(UINT(at), MF_BYPOSITION) == "Copy to Clipboard") break;
    if (!(edit->ItemAt(at)->flags & (MF_SEPARATOR | MF_GRAYED))) ++steps;
  }
  ASSERT_LT(at, edit->GetMenuItemCount());
  for (int k = 0; k < steps; ++k) Backend().InjectKey(nullptr, VK_DOWN, 0, false);
  Backend().InjectKey(nullptr, VK_RIGHT, 0, false);
  Backend().InjectKey(nullptr, VK_RETURN, 0, false);  // the first entry: the visible portion
  PumpPendingMessages();
  PixelImage copied;
  ASSERT_TRUE(Backend().GetClipboardImage(copied));
  const PixelImage& shown = view->BackingImage();
  ASSERT_EQ(copied.Width(), view->GetClientRect().Width());
  ASSERT_EQ(copied.Height(), view->GetClientRect().Height());
  int different = 0;
  for (int y = 0; y < copied.Height(); ++y)
    for (int x = 0; x < copied.Width(); ++x) different += (copied.Pixel(x, y) & 0xffffff) != (shown.Pixel(x, y) & 0xffffff);
  EXPECT_EQ(different, 0);
  // The curve is in it.
  const uint32_t curve = PixelImage::FromColor(DrawContext().ColorOf(view->CurveColor(*view->curves[0])));
  bool found = false;
  for (int y = 0; y < copied.Height() && !found; ++y)
    for (int x = 0; x < copied.Width(); ++x)
      if ((copied.Pixel(x, y) & 0xffffff) == (curve & 0xffffff)) found = true;
  EXPECT_TRUE(found);
}

// Five windows tile as two columns: two rows, then three.
TEST(LayoutTiling, FiveWindowsInTwoColumns) {
  PrintPreviewKey keys[5];
  std::vector<LayoutEntry> entries(5);
  for (int i = 0; i < 5; ++i) {
    keys[i].on = true;
    entries[size_t(i)].key = &keys[i];
  }
  TileLayout(entries);
  const double expected[5][4] = {{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0, 1, 1.0 / 3},
                                 {0.5, 1.0 / 3, 1, 2.0 / 3}, {0.5, 2.0 / 3, 1, 1}};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(keys[i].v[k], expected[i][k]) << i << " " << k;
}

}  // namespace
}  // namespace kv::test
