// The print and page set-up dialogs worked with real clicks and typing; the
// printer document they make writes the PDF file chosen, on the paper and
// in the orientation chosen.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app_fixture.h"
#include "platform/dc.h"
#include "platform/print_dialog.h"
#include "platform/program_folder.h"

using namespace kv;
using namespace kv::platform;

namespace {

class PrintDialogs : public test::AppFixture {
 protected:
  void Click(CDialog& d, UINT id, bool mark = false) {
    CControl* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    CRect r = c->GetWindowRect();
    Backend().InjectMouse(*c, MouseAction::Click, MouseButton::Left, CPoint{mark ? 6 : r.Width() / 2, r.Height() / 2}, 0, 0);
    PumpPendingMessages();
  }
  // Replaces a field's text as the user does: select all, type.
  void Type(CDialog& d, UINT id, const std::string& text) {
    CControl* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    Backend().InjectKey(c, 'A', MOD_CONTROL, false);
    Backend().InjectText(c, text);
    PumpPendingMessages();
  }
};

// The page's width and height in points from the PDF's media box.
std::pair<double, double> MediaBox(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string pdf = all.str();
  size_t at = pdf.find("/MediaBox");
  if (at == std::string::npos) return {0, 0};
  at = pdf.find('[', at);
  // Numbers in the file's own form, whatever the locale.
  const char* p = pdf.c_str() + at + 1;
  const char* end = pdf.c_str() + pdf.size();
  double v[4] = {};
  for (double& x : v) {
    while (p < end && *p == ' ') ++p;
    p = std::from_chars(p, end, x).ptr;
  }
  return {v[2] - v[0], v[3] - v[1]};
}

// Landscape, pages 2 to 3, two copies, into a PDF file: a range beyond the
// document's pages is refused first, the dialog staying open.
TEST_F(PrintDialogs, PrintChoicesReachThePrinterDocument) {
  ASSERT_NE(Start(), nullptr);
  const std::string pdf = ProgramFolder() + "/print.pdf";
  CPrintDialog dialog(false, PD_NOSELECTION, GetMainFrame());
  dialog.minPage = 1, dialog.maxPage = 5, dialog.fromPage = 1, dialog.toPage = 5;
  bool refusedStayedOpen = false, selectionOffered = true;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    selectionOffered = d.GetDlgItem(kPrintSelection)->IsWindowEnabled();
    Click(d, kPrintLandscape, true);
    Type(d, kPrintFile, pdf);
    Type(d, kPrintFrom, "4");
    Type(d, kPrintTo, "9");
    Click(d, IDOK);
    refusedStayedOpen = !d.IsEnded() && d.IsDlgButtonChecked(kPrintPages);
    Type(d, kPrintFrom, "2");
    Type(d, kPrintTo, "3");
    Type(d, kPrintCopies, "2");
    Click(d, IDOK);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(refusedStayedOpen);
  EXPECT_FALSE(selectionOffered);
  EXPECT_TRUE(dialog.PrintRange());
  EXPECT_EQ(dialog.fromPage, 2);
  EXPECT_EQ(dialog.toPage, 3);
  EXPECT_EQ(dialog.setup.copies, 2);
  EXPECT_EQ(dialog.setup.orientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dialog.setup.pdfPath, pdf);
  EXPECT_TRUE(dialog.setup.printer.empty()) << "no system printer here";

  CDC dc;
  dc.AttachDevice(dialog.CreatePrinterDC());
  ASSERT_TRUE(dc.HasDevice());
  dc.StartPage();
  dc.TextOut(300, 300, "Page 2");
  dc.EndPage();
  dc.EndDoc();
  dc.Detach();
  // Letter paper turned: 11 by 8.5 inches of 72 points.
  auto [width, height] = MediaBox(pdf);
  EXPECT_NEAR(width, 792, 1);
  EXPECT_NEAR(height, 612, 1);
}

// Print Setup holds no page range; Page Setup takes paper and margins in
// inches and refuses margins that leave no room on the paper.
TEST_F(PrintDialogs, SetupDialogs) {
  ASSERT_NE(Start(), nullptr);
  CPrintDialog setup(true, 0, GetMainFrame());
  bool rangeShown = true;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    rangeShown = d.GetDlgItem(kPrintPages) != nullptr;
    Click(d, IDOK);  // no file named yet: refused
    Type(d, kPrintFile, "setup.pdf");
    Click(d, IDOK);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  EXPECT_EQ(setup.DoModal(), IDOK);
  EXPECT_FALSE(rangeShown);
  EXPECT_EQ(setup.setup.pdfPath, "setup.pdf");

  CPageSetupDialog page(GetMainFrame());
  page.setup.paper = "A4";
  bool refused = false;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    Type(d, kMarginLeft, "4.2");
    Type(d, kMarginRight, "4.2");  // 8.4 of A4's 8.27 inches
    Click(d, IDOK);
    refused = !d.IsEnded();
    Type(d, kMarginLeft, "0.5");
    Type(d, kMarginRight, "0.75");
    Type(d, kMarginTop, "1");
    Click(d, IDOK);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  EXPECT_EQ(page.DoModal(), IDOK);
  EXPECT_TRUE(refused);
  EXPECT_EQ(page.setup.paper, "A4");
  EXPECT_EQ(page.setup.margins, (CRect{500, 1000, 750, 1000}));
}

}  // namespace
