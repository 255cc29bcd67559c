// A schematic printed as a designer prints it: the title block typed on
// the Properties sheet with One Title, the print scale set in the Print
// Preview dialog (a percent out of range refused, 0 with Auto ignored
// silently), then Ctrl+P into a PDF file. At 400 % the drawing spans two by
// two sheets: four pages, the title only on the last; printed in black and
// white no pixel has colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "platform/print_dialog.h"
#include "schematic/schematic_print.h"
#include "ui/message_dialog.h"
#include "ui/printing.h"
#include "ui/properties_pages.h"
#include "ui/text_print.h"
#include "platform/pixel_image.h"
#include "ui/draw_context.h"

namespace kv::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of each page of a PDF.
std::vector<std::string> PdfPages(const std::string& pdf) {
  if (std::system(("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'").c_str()) != 0) return {};
  std::vector<std::string> pages(1);
  for (char c : ReadAll(pdf + ".txt")) {
    if (c == '\f') pages.emplace_back();
    else pages.back() += c;
  }
  if (pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  return pages;
}

// Pixels of every page (RGB) with a colour: channels further apart than a
// rendering's rounding.
int ColouredPixels(const std::string& pdf, int pages) {
  int coloured = 0;
  for (int p = 1; p <= pages; ++p) {
    const std::string prefix = pdf + "." + std::to_string(p);
    const std::string command = "pdftoppm -f " + std::to_string(p) + " -l " + std::to_string(p) +
                                " -singlefile -r 50 '" + pdf + "' '" + prefix + "'";
    if (std::system(command.c_str()) != 0) return -1;
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    for (int i = 0; i < w * h; ++i) {
      unsigned char c[3];
      in.read(reinterpret_cast<char*>(c), 3);
      const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
      if (hi - lo > 24) ++coloured;
    }
  }
  return coloured;
}

class SchematicPrinting : public SchematicDrawing {
 protected:
  // Ctrl+P over the drawing with the print dialog answered: the file, and
  // black and white when asked.
  void PrintTo(const std::string& pdf, bool blackAndWhite) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      if (blackAndWhite != (d.IsDlgButtonChecked(kPrintMonochrome) != 0)) ClickOn(d.GetDlgItem(kPrintMonochrome), {4, 4});
      TypeInto(d.GetDlgItem(kPrintFile), pdf);
      ClickOn(d.GetDlgItem(IDOK));
    }));
    view_->SetFocus();
    Key('P', MOD_CONTROL);
  }
  std::vector<std::string> shown;
};

TEST_F(SchematicPrinting, TwoByTwoSheetsOneTitleAndBlackAndWhite) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  ASSERT_TRUE(OpenCircuit({{"Resistor", 4, 4, {{"PART", "R1"}, {"VALUE", "1k"}}},
                           {"Resistor", 30, 22, {{"PART", "R2"}, {"VALUE", "2k"}}}}));
  Key(VK_ESCAPE);

  // F10, the Title Block page: field 1, One Title, Border and Title Block.
  SetModalRunner(DialogUser([&](CDialog& d) {
    PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    CTitleBlockPage& title = static_cast<CWindowPropertiesSheet&>(d).titleBlock;
    TypeInto(title.GetDlgItem(kTitleFirstField), "Amplifier sheet $sheet of $maxsheet");
    ClickOn(title.GetDlgItem(kTitleOneTitle), {4, 4});
    ClickOn(title.GetDlgItem(kTitleBorder), {4, 4});
    ClickOn(title.GetDlgItem(kTitleBlockShown), {4, 4});
    ClickOn(d.GetDlgItem(IDOK));
  }));
  Key(VK_F10);
  ASSERT_EQ(view_->doc.settings.titleBlockOneTitle, 1);
  ASSERT_EQ(view_->doc.settings.titleBlockShown, 1);

  // File > Print Preview: User at 601 % is refused with the message, 0 with
  // Auto silently; 400 % with User is taken and OK keeps it.
  std::vector<double> scales;
  int previewResult = -1;
  bool editEnabledAtStart = false;
  std::string shownPercent;
  SetModalRunner([&](CDialog& d) -> int {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
      shown.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
      return int(IDOK);
    }
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    editEnabledAtStart = d.GetDlgItem(kSchematicPreviewPercent)->IsWindowEnabled();
    shownPercent = d.GetDlgItemText(kSchematicPreviewPercent);
    TypeInto(d.GetDlgItem(kSchematicPreviewPercent), "601");
    ClickOn(d.GetDlgItem(kSchematicPreviewUser), {4, 4});
    scales.push_back(view_->doc.layout.printerScale);
    TypeInto(d.GetDlgItem(kSchematicPreviewPercent), "0");
    ClickOn(d.GetDlgItem(kSchematicPreviewAuto), {4, 4});
    scales.push_back(view_->doc.layout.printerScale);
    TypeInto(d.GetDlgItem(kSchematicPreviewPercent), "400");
    ClickOn(d.GetDlgItem(kSchematicPreviewUser), {4, 4});
    scales.push_back(view_->doc.layout.printerScale);
    ClickOn(d.GetDlgItem(IDOK));
    previewResult = d.IsEnded() ? d.Result() : int(IDCANCEL);
    return previewResult;
  });
  view_->SetFocus();
  Key('F', MOD_ALT);
  Key('V');  // Print Pre&view...
  EXPECT_TRUE(editEnabledAtStart);
  EXPECT_EQ(shownPercent, "100");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Scale Range Must be in the range of 1 to 600."), std::string::npos) << shown[0];
  shown.clear();
  ASSERT_EQ(scales.size(), 3u);
  EXPECT_DOUBLE_EQ(scales[0], 1.0);
  EXPECT_DOUBLE_EQ(scales[1], 1.0);
  EXPECT_DOUBLE_EQ(scales[2], 0.25);
  EXPECT_EQ(previewResult, int(IDOK));
  EXPECT_TRUE(view_->IsModified());

  // The drawing (to grid 36, 22) at 400 % on landscape letter: sheets of
  // 9 x 6.5 inches less 2 % at 96 / 300 of a drawing unit per dot, a
  // quarter of that in grid eighths: 26 by 19 grid units, so two by two.
  const std::string pdf = (fs::path(folder_) / "sheets.pdf").string();
  PrintTo(pdf, false);
  EXPECT_TRUE(shown.empty()) << shown.front();
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 4u);
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(pages[size_t(p)].find("Amplifier sheet n\\a of n\\a") != std::string::npos, p == 3) << p;
  EXPECT_GT(ColouredPixels(pdf, 1), 0) << "R1 prints in its colours on the first sheet";
  EXPECT_GT(ColouredPixels(pdf, 4), ColouredPixels(pdf, 3)) << "R2 on the last";

  const std::string mono = (fs::path(folder_) / "mono.pdf").string();
  PrintTo(mono, true);
  ASSERT_EQ(PdfPages(mono).size(), 4u);
  EXPECT_EQ(ColouredPixels(mono, 4), 0);
  EXPECT_TRUE(GetPrinterSettings().setup.monochrome);
}

// Edit > Copy to Clipboard > Copy the Visible Portion of Window: the
// picture of the drawing without the selected part's marks, the scroll bars
// left out; the Select Box Part is greyed without a box.
TEST_F(SchematicPrinting, CopyOfTheWindowHasNoSelectionMarks) {
  Place("Resistor", {10, 10});  // placed parts stay selected
  Key(VK_ESCAPE);
  Click({11, 10});
  view_->UpdateWindow();
  const uint32_t marks = PixelImage::FromColor(GetColorState().rows[view_->doc.settings.selectColour].rgb);
  auto count = [marks](const PixelImage& image) {
    int n = 0;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) n += (image.Pixel(x, y) & 0xffffff) == (marks & 0xffffff) ? 1 : 0;
    return n;
  };
  ASSERT_GT(count(view_->BackingImage()), 0) << "the part is shown selected";
  CMenu* edit = MenuBarPopup("&Edit");
  ASSERT_NE(edit, nullptr);
  Key('E', MOD_ALT);
  CMenu* copies = nullptr;
  for (int i = 0; i < edit->GetMenuItemCount(); ++i)
    if (edit->GetMenuString(UINT(i), MF_BYPOSITION) == "Copy to Clipboard") copies = edit->GetSubMenu(i);
  ASSERT_NE(copies, nullptr);
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  EXPECT_TRUE(copies->GetMenuState(kCmdCopyBoxBitmap, MF_BYCOMMAND) & MF_GRAYED) << "no box";
  ChooseMenuItem('E', edit, "Copy the Visible Portion of Window in BMP Format");
  PixelImage copied;
  ASSERT_TRUE(GetBackend()->GetClipboardImage(copied));
  const CRect client = view_->GetClientRect();
  EXPECT_EQ(copied.Width(), client.Width() - GetSystemMetrics(SM_CXVSCROLL) + 1);
  EXPECT_EQ(copied.Height(), client.Height() - GetSystemMetrics(SM_CYHSCROLL) + 1);
  EXPECT_EQ(count(copied), 0);
  view_->UpdateWindow();
  EXPECT_GT(count(view_->BackingImage()), 0) << "the window shows its marks again";
}

}  // namespace
}  // namespace kv::test
