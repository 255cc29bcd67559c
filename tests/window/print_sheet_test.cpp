// The analysis print sheet with a schematic in its analysis: a circuit
// whose histogram ("Monte Carlo" section) keeps its place on the left half
// of the sheet and whose page keeps the right half. Print Preview lists
// the plot, the histogram, the performance plot and the page; the page and
// the histogram chosen in the list by clicks are printed to a PDF through
// the Print button, the histogram's bars on the left half of the paper and
// the schematic's parts on the right; leaving the analysis writes the
// histogram's place back to its section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "circuit/circuit_document.h"
#include "core/preferences.h"
#include "dialog_driver.h"
#include "pdf_page.h"
#include "platform/print_dialog.h"
#include "plot/histogram_window.h"
#include "plot/layout_print.h"
#include "plot/performance_window.h"
#include "schematic_plot_fixture.h"
#include "ui/draw_context.h"
#include "ui/message_dialog.h"
#include "ui/plot_window_list.h"
#include "ui/printing.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

std::string Circuit() {
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
         "[Page]\r\nIndex=0\r\nName=Main\r\nT.PrintPreview=Off,0.5,0,1,1\r\n\r\n"
         "[Monte Carlo]\r\nAnalysis=TRANSIENT\r\nTitle=Spread\r\nAutoTitle=No\r\nPrintPreview=Off,0,0,0.5,1\r\n"
         "BackGroundColor=14\r\nFore Color=2\r\nShadow Color=5\r\nIntervals=7\r\nFormat=4\r\n"
         "PMExpression=Y_Level(V(A),1,1,0.5m)\r\n\r\n"
         "[Performance]\r\nAnalysis=TRANSIENT\r\nTitle=Level of A\r\nAutoTitle=No\r\n\r\n"
         "[Performance WaveForm]\r\nPMExpression=Y_Level(V(A),1,1,0.5m)\r\nXData=1000\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
         "YRng=4,0\r\n\r\n"
         "[Stepping]\r\nAnalysis=TRANSIENT\r\nIndex=1\r\nSimultaneous=No\r\nStatus=On\r\nMethod=List\r\n"
         "Parameter Type=Component\r\nName=V1\r\nParam=Value\r\nFrom=1,2,3\r\n\r\n";
}

class PrintSheet : public SchematicPlot {};

TEST_F(PrintSheet, SchematicPageAndHistogramShareTheSheet) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  CG2DDraw* view = OpenAndRun("sheet.cir", Circuit());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(HistogramWindows().size(), 1u);
  CMCDraw& histogram = *HistogramWindows()[0]->View();
  const std::string pdf = folder_ + "/sheet-print.pdf";

  std::vector<std::string> listed;
  std::vector<bool> selected;
  int previews = 0, printDialogs = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
      shown.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
      return;
    }
    if (d.TemplateId() == kLayoutPreviewTemplate) {
      ++previews;
      CControl* list = d.GetDlgItem(kLayoutList);
      for (int i = 0; i < list->GetCount(); ++i) {
        listed.push_back(list->GetItemText(i));
        selected.push_back(list->GetSel(i));
      }
      // The page alone, then the histogram with Ctrl held.
      const int page = list->FindStringExact("sheet.cir:Main");
      const int bars = list->FindStringExact(histogram.GetTitle());
      ASSERT_GE(page, 0);
      ASSERT_GE(bars, 0);
      ClickListItem(list, page);
      CRect r;
      ASSERT_TRUE(list->GetItemRect(bars, &r));
      Input().InjectMouse(*list, MouseAction::Click, MouseButton::Left, {r.left + 4, (r.top + r.bottom) / 2},
                          MOD_CONTROL, 0);
      PumpPendingMessages();
      ClickOn(d.GetDlgItem(kPreviewPrint));
      ClickOn(d.GetDlgItem(kPreviewClose));
      return;
    }
    ++printDialogs;
    TypeInto(d.GetDlgItem(kPrintFile), pdf);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  view->SetFocus();
  Press('F', MOD_ALT);
  Press('V');  // Print Pre&view...
  ASSERT_EQ(previews, 1);
  ASSERT_EQ(printDialogs, 1);
  ASSERT_TRUE(shown.empty()) << shown[0];
  // Every window of the analysis and the circuit's page; the active plot
  // is on the sheet at first, the others as the file left them (off).
  ASSERT_EQ(listed.size(), 4u);
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i] == view->GetTitle()) EXPECT_TRUE(selected[i]);
    else EXPECT_FALSE(selected[i]) << listed[i];
  }
  EXPECT_NE(std::find(listed.begin(), listed.end(), "sheet.cir:Main"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), histogram.GetTitle()), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), static_cast<CDraw*>(PerformanceWindows()[0]->View())->GetTitle()), listed.end());

  // Landscape letter: the printable area one inch in, halved between the
  // histogram (left) and the page (right).
  int w = 0, h = 0;
  const std::vector<Rgb> page = RenderPage(pdf, 96, w, h);
  ASSERT_EQ(w, 1056);
  ASSERT_EQ(h, 816);
  auto count = [&](COLORREF c, int left, int right, int top = 96) {
    int n = 0;
    for (int y = top; y < h - 96; ++y)
      for (int x = left; x < right; ++x) {
        const Rgb& p = page[size_t(y) * size_t(w) + size_t(x)];
        n += std::abs(p.r - int(GetRValue(c))) + std::abs(p.g - int(GetGValue(c))) +
                     std::abs(p.b - int(GetBValue(c))) < 60;
      }
    return n;
  };
  const int middle = 96 + (1056 - 192) * 98 / 100 / 2;
  const COLORREF graphBack = DrawContext().ColorOf(histogram.graphBackColor);
  const COLORREF parts = DrawContext().ColorOf(SchematicOfDocument(
      dynamic_cast<CCTDraw*>(GetUiState().analysis.docView))->settings.componentColour);
  EXPECT_GT(count(graphBack, 96, middle - 4), 20000);  // the histogram's graph
  EXPECT_EQ(count(graphBack, middle + 4, 1056 - 96), 0);
  EXPECT_GT(count(parts, middle + 4, 1056 - 96), 50);  // the schematic's parts
  EXPECT_EQ(count(parts, 96, middle - 4, 140), 0);  // below the histogram's title

  // The histogram's place goes back to its section.
  CircuitDocument* doc = SchematicOfDocument(dynamic_cast<CCTDraw*>(GetUiState().analysis.docView));
  ASSERT_NE(doc, nullptr);
  view->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  std::string kept;
  for (const RawSection& sec : doc->raw[kSlotPlotWindows])
    if (sec.name == "Monte Carlo")
      for (const auto& [k, v] : sec.keys)
        if (k == "PrintPreview") kept = v;
  EXPECT_EQ(kept, "On,0,0,0.5,1");
  EXPECT_TRUE(doc->pages[0].preview[0].on);
}


// Two windows overlapping on the sheet: the plot on the left 70 % and the
// page on the right 70 %. With Black Border or Print Background the window
// drawn later hides the one beneath where they overlap; without either both
// show there. A right click on the part of a window that shows alone brings
// it to the front, and what shows in the overlap changes with it, in the
// preview and on the printed page alike.
std::string Overlapping() {
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Circuit]\r\nComponent Color=10\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
         "[Page]\r\nIndex=0\r\nName=Main\r\nT.PrintPreview=On,0.3,0,1,1\r\n\r\n"
         "[Analysis]\r\nT.PrintPreview=On,0,0,0.7,1\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
         "YRng=4,0\r\n\r\n"
         "[Stepping]\r\nAnalysis=TRANSIENT\r\nIndex=1\r\nSimultaneous=No\r\nStatus=On\r\nMethod=List\r\n"
         "Parameter Type=Component\r\nName=V1\r\nParam=Value\r\nFrom=1,2,3\r\n\r\n";
}

// A pixel of a line of colour c on white paper, which the page's rendering
// may have blended with the white: at least a third of the way from white
// to c, and near that way.
bool OfLine(const Rgb& p, COLORREF c) {
  const double d[3] = {GetRValue(c) - 255.0, GetGValue(c) - 255.0, GetBValue(c) - 255.0};
  const double q[3] = {p.r - 255.0, p.g - 255.0, p.b - 255.0};
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double t = (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / dd;
  double off = 0;
  for (int i = 0; i < 3; ++i) off += (q[i] - t * d[i]) * (q[i] - t * d[i]);
  return t > 0.33 && std::sqrt(off) < 40;
}

TEST_F(PrintSheet, LaterWindowHidesTheOneBeneathWithBorderOrBackground) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  CG2DDraw* view = OpenAndRun("overlap.cir", Overlapping());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_FALSE(view->curves.empty());
  const COLORREF curve = DrawContext().ColorOf(view->CurveColor(*view->curves[0]));
  const COLORREF parts = DrawContext().ColorOf(SchematicOfDocument(
      dynamic_cast<CCTDraw*>(GetUiState().analysis.docView))->settings.componentColour);
  ASSERT_NE(curve, parts);
  const std::string pdf = folder_ + "/overlap.pdf";

  // What the overlap shows: pixels of the curves and of the parts.
  struct Seen {
    int curve = 0, parts = 0;
  };
  struct Case {
    const char* name;
    bool border, background;
  };
  const Case cases[] = {
      {"Black Border", true, false},
      {"Print Background", false, true},
      {"neither", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Seen> previewed, printed;
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      if (d.TemplateId() != kLayoutPreviewTemplate) {  // the print dialog
        TypeInto(d.GetDlgItem(kPrintFile), pdf);
        ClickOn(d.GetDlgItem(IDOK));
        return;
      }
      if (d.IsDlgButtonChecked(kLayoutBlackBorder) != c.border) ClickOn(d.GetDlgItem(kLayoutBlackBorder));
      if (d.IsDlgButtonChecked(kLayoutPrintBackground) != c.background) ClickOn(d.GetDlgItem(kLayoutPrintBackground));
      ASSERT_EQ(d.IsDlgButtonChecked(kLayoutAutoTile), 0);
      CWnd* frame = nullptr;
      for (CWnd* child : d.Children())
        if (child->GetDlgCtrlID() == kPreviewFrame) frame = child;
      ASSERT_NE(frame, nullptr);
      // The printable area in the frame as the preview maps it.
      const CRect client = frame->GetClientRect();
      CRect area = PreviewPageRect(GeometryOf(GetPrinterSettings().setup), {client.Width(), client.Height()}, false);
      area.InflateRect(-1, -1);
      // Right clicks on the page's own part, then on the plot's.
      for (double u : {0.85, 0.15}) {
        const CPoint at{area.left + int(u * area.Width()), area.top + area.Height() / 2};
        Input().InjectMouse(*frame, MouseAction::Click, MouseButton::Right, at, 0, 0);
        PumpPendingMessages();
        const PixelImage& image = frame->BackingImage();
        Seen seen;
        for (int y = area.top + area.Height() / 10; y < area.bottom - 2; ++y)
          for (int x = area.left + area.Width() * 3 / 10 + 3; x < area.left + area.Width() * 7 / 10 - 3; ++x) {
            const COLORREF p = PixelImage::ToColor(image.Pixel(x, y));
            seen.curve += p == curve;
            seen.parts += p == parts;
          }
        previewed.push_back(seen);
        ClickOn(d.GetDlgItem(kPreviewPrint));
        int w = 0, h = 0;
        const std::vector<Rgb> page = RenderPage(pdf, 96, w, h);
        ASSERT_FALSE(page.empty());
        // The printable area one inch in (98 % of what lies inside).
        const int left = 96, width = (w - 192) * 98 / 100, top = 96, height = (h - 192) * 98 / 100;
        seen = {};
        for (int y = top + height / 10; y < top + height - 2; ++y)
          for (int x = left + width * 3 / 10 + 4; x < left + width * 7 / 10 - 4; ++x) {
            const Rgb& p = page[size_t(y) * size_t(w) + size_t(x)];
            seen.curve += OfLine(p, curve);
            seen.parts += OfLine(p, parts);
          }
        printed.push_back(seen);
      }
      ClickOn(d.GetDlgItem(kPreviewClose));
    }));
    view->SetFocus();
    Press('F', MOD_ALT);
    Press('V');  // Print Pre&view...
    ASSERT_TRUE(shown.empty()) << shown[0];
    ASSERT_EQ(previewed.size(), 2u);
    ASSERT_EQ(printed.size(), 2u);
    const bool hides = c.border || c.background;
    for (const std::vector<Seen>* seen : {&previewed, &printed}) {
      const char* where = seen == &previewed ? "preview" : "page";
      // The page on top: its parts show; the curves only through it.
      EXPECT_GT((*seen)[0].parts, 20) << where;
      if (hides) EXPECT_EQ((*seen)[0].curve, 0) << where;
      else EXPECT_GT((*seen)[0].curve, 20) << where;
      // The plot on top: its curves show; the parts only through it.
      EXPECT_GT((*seen)[1].curve, 20) << where;
      if (hides) EXPECT_EQ((*seen)[1].parts, 0) << where;
      else EXPECT_GT((*seen)[1].parts, 20) << where;
    }
  }
  EXPECT_FALSE(GetPreferences().operationalOptions & kOptPrintBackground);
}

}  // namespace
}  // namespace kv::test
