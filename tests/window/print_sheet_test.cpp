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
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "circuit/circuit_document.h"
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

class PrintSheet : public SchematicPlot {
 protected:
  void TearDown() override {
    GetPrinterSettings().Reset();
    SchematicPlot::TearDown();
  }
};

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

}  // namespace
}  // namespace kv::test
