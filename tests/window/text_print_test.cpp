// A SPICE text printed as a designer prints it: the header and footer typed
// in the Printer Preview dialog, the pages leafed through there, then
// Ctrl+P with the pages chosen in the print dialog and a PDF file as the
// printer. The PDF's text (pdftotext) holds the macros expanded and the
// lines page by page; its first page rendered (pdftoppm) matches the
// preview's picture of that page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "app_fixture.h"
#include "core/value_lists.h"
#include "platform/menu.h"
#include "platform/pixel_image.h"
#include "platform/print_dialog.h"
#include "ui/file_kinds.h"
#include "ui/message_dialog.h"
#include "ui/printing.h"
#include "ui/text_print.h"
#include "ui/text_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pages of a PDF's text as pdftotext lays them out.
std::vector<std::string> PdfPages(const std::string& pdf) {
  const std::string out = pdf + ".txt";
  const std::string command = "pdftotext -layout '" + pdf + "' '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> pages;
  std::string all = ReadFile(out), page;
  for (char c : all) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  if (page.find_first_not_of(" \n") != std::string::npos) pages.push_back(page);
  return pages;
}

// Page 1 of a PDF rendered to `width` by `height` grey pixels.
std::vector<unsigned char> RenderFirstPage(const std::string& pdf, int width, int height) {
  const std::string prefix = pdf + ".page";
  const std::string command = "pdftoppm -gray -f 1 -l 1 -singlefile -scale-to-x " + std::to_string(width) +
                              " -scale-to-y " + std::to_string(height) + " '" + pdf + "' '" + prefix + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(prefix + ".pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P5" || w != width || h != height) return {};
  std::vector<unsigned char> pixels(size_t(w) * size_t(h));
  in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
  return pixels;
}

// The lines of a page's text that begin with a resistor (the body lines).
std::vector<std::string> BodyLines(const std::string& page) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line[at] == 'R') lines.push_back(line.substr(at));
  }
  return lines;
}

// The centres of the bands of rows that hold ink (three dark pixels or
// more), top to bottom. One blank row does not end a band: a small font
// may draw a letter's descender (the "g" of "Page") a row apart.
std::vector<double> Bands(const std::vector<int>& darkPerRow) {
  std::vector<double> centres;
  int start = -1, last = -1;
  for (int y = 0; y <= int(darkPerRow.size()); ++y) {
    const bool ink = y < int(darkPerRow.size()) && darkPerRow[size_t(y)] >= 3;
    if (ink) {
      if (start < 0) start = y;
      last = y;
    } else if (start >= 0 && y - last > 1) {
      centres.push_back((start + last) / 2.0);
      start = -1;
    }
  }
  return centres;
}

class TextPrinting : public test::AppFixture {
 protected:
  CMenu* FilePopup() {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == "&File") return bar->GetSubMenu(i);
    return nullptr;
  }
  // File > (entry) by the keys: Alt+F, the arrows past the entries before
  // it, Enter.
  void ChooseFileEntry(UINT id) {
    Backend().InjectKey(nullptr, 'F', MOD_ALT, false);
    PumpPendingMessages();
    CMenu* menu = FilePopup();
    ASSERT_NE(menu, nullptr);
    int steps = 0, i = 0;
    for (; i < menu->GetMenuItemCount(); ++i) {
      const auto* item = menu->ItemAt(i);
      if (item->id == id) break;
      if (!(item->flags & (MF_SEPARATOR | MF_GRAYED))) ++steps;
    }
    ASSERT_LT(i, menu->GetMenuItemCount());
    ASSERT_FALSE(menu->ItemAt(i)->flags & MF_GRAYED) << id;
    for (int k = 0; k < steps; ++k) Backend().InjectKey(nullptr, VK_DOWN, 0, false);
    Backend().InjectKey(nullptr, VK_RETURN, 0, false);
    PumpPendingMessages();
  }
  void Click(CDialog& d, UINT id) {
    CControl* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    CRect r = c->GetWindowRect();
    Backend().InjectMouse(*c, MouseAction::Click, MouseButton::Left, CPoint{r.Width() / 2, r.Height() / 2}, 0, 0);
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
  // The print dialog answered: the PDF file, and pages from..to (0: all).
  void AnswerPrintDialog(CDialog& d, const std::string& pdf, int from, int to) {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    Type(d, kPrintFile, pdf);
    if (from > 0) {
      Type(d, kPrintFrom, std::to_string(from));
      Type(d, kPrintTo, std::to_string(to));
    }
    Click(d, IDOK);
  }
  CTxtDraw* Open(const std::string& path) {
    CMDIFrame* frame = OpenFileByKind(path, kDocSpiceText);
    PumpPendingMessages();
    auto* text = dynamic_cast<CTxtFrame*>(frame);
    if (text) text->ActivateMaximized();
    PumpPendingMessages();
    return text ? text->TextView() : nullptr;
  }
  std::vector<std::string> messages;
};

// The preview's frame, its page picture and page text as the user sees them.
struct PreviewSeen {
  std::string pageText;
  bool nextEnabled = false, priorEnabled = false;
  PixelImage picture;
};

PreviewSeen Look(CDialog& d) {
  PumpPendingMessages();
  PreviewSeen seen;
  seen.pageText = d.GetDlgItemText(kPreviewPageText);
  seen.nextEnabled = d.GetDlgItem(kPreviewNextPage)->IsWindowEnabled();
  seen.priorEnabled = d.GetDlgItem(kPreviewPriorPage)->IsWindowEnabled();
  for (CWnd* child : d.Children())
    if (child->GetDlgCtrlID() == kPreviewFrame) seen.picture = child->BackingImage();
  return seen;
}

TEST_F(TextPrinting, PreviewHeaderFooterAndPrintedPages) {
  ASSERT_NE(Start(), nullptr);
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  // 200 element lines, each with a comment.
  std::string text;
  char line[80];
  for (int i = 1; i <= 200; ++i) {
    std::snprintf(line, sizeof line, "R%03d N%03d 0 1k ; load %03d\r\n", i, i, i);
    text += line;
  }
  const std::string folder = ProgramFolder();
  const std::string path = folder + "/amp.ckt";
  std::ofstream(path, std::ios::binary) << text;
  CTxtDraw* view = Open(path);
  ASSERT_NE(view, nullptr);

  // File > Print Preview: page 1 of P; Header... takes a two-line header and
  // a footer; Next leafs to the last page, where Next greys.
  PreviewSeen first, last, afterHeader;
  bool headerAsked = false;
  SetModalRunner([&](CDialog& d) -> int {
    if (d.TemplateId() == kHeaderFooterTemplate) {
      headerAsked = true;
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      Type(d, 10, "$<$nameext\r$>Printed $date");
      Type(d, 205, "$|Page $page of $maxpage");
      Click(d, IDOK);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    }
    if (d.TemplateId() != kTextPreviewTemplate) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) messages.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    }
    d.ShowWindow(SW_SHOW);
    first = Look(d);
    Click(d, kPreviewHeader);
    afterHeader = Look(d);
    for (int i = 0; i < 10 && d.GetDlgItem(kPreviewNextPage)->IsWindowEnabled(); ++i) Click(d, kPreviewNextPage);
    last = Look(d);
    Click(d, kPreviewClose);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  ChooseFileEntry(kCmdPrintPreview);
  ASSERT_TRUE(headerAsked);
  int pages = 0;
  ASSERT_EQ(std::sscanf(first.pageText.c_str(), "Page 1 of %d", &pages), 1) << first.pageText;
  ASSERT_GE(pages, 3);
  EXPECT_FALSE(first.priorEnabled);
  EXPECT_TRUE(first.nextEnabled);
  EXPECT_EQ(last.pageText, "Page " + std::to_string(pages) + " of " + std::to_string(pages));
  EXPECT_FALSE(last.nextEnabled);
  EXPECT_TRUE(last.priorEnabled);
  EXPECT_EQ(GetPrinterSettings().header, "$<$nameext\\n$>Printed $date");
  EXPECT_EQ(GetPrinterSettings().footer, "$|Page $page of $maxpage");

  // Ctrl+P, pages 2 to 3 into a PDF file.
  const std::string rangePdf = folder + "/range.pdf";
  SetModalRunner([&](CDialog& d) -> int {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
      messages.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
      return int(IDOK);
    }
    AnswerPrintDialog(d, rangePdf, 2, 3);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  Press('P', MOD_CONTROL);
  EXPECT_TRUE(messages.empty()) << messages.front();
  std::vector<std::string> printed = PdfPages(rangePdf);
  ASSERT_EQ(printed.size(), 2u);
  char date[64];
  FormatLocaleDate(date, sizeof date);
  for (int p = 0; p < 2; ++p) {
    const std::string& page = printed[size_t(p)];
    EXPECT_NE(page.find("amp.ckt"), std::string::npos) << page;
    EXPECT_NE(page.find(std::string("Printed ") + date), std::string::npos) << page;
    EXPECT_NE(page.find("Page " + std::to_string(p + 2) + " of " + std::to_string(pages)), std::string::npos);
    EXPECT_EQ(page.find("$"), std::string::npos) << "every macro expanded";
  }
  // Lines per page from the two pages: page 2 begins at line L + 1.
  const std::vector<std::string> second = BodyLines(printed[0]), third = BodyLines(printed[1]);
  ASSERT_FALSE(second.empty());
  const int perPage = int(second.size());
  EXPECT_EQ(pages, (200 + perPage - 1) / perPage);
  std::snprintf(line, sizeof line, "R%03d N%03d 0 1k ; load %03d", perPage + 1, perPage + 1, perPage + 1);
  EXPECT_EQ(second.front(), line);
  std::snprintf(line, sizeof line, "R%03d", 2 * perPage + 1);
  EXPECT_EQ(third.front().substr(0, 4), line);

  // The text cut to two pages and three lines: Ctrl+P prints three pages.
  const int keep = 2 * perPage + 3;
  std::string shorter;
  for (int i = 1; i <= keep; ++i) {
    std::snprintf(line, sizeof line, "R%03d N%03d 0 1k ; load %03d\r\n", i, i, i);
    shorter += line;
  }
  const std::string shortPath = folder + "/short.ckt";
  std::ofstream(shortPath, std::ios::binary) << shorter;
  ASSERT_NE(Open(shortPath), nullptr);
  const std::string allPdf = folder + "/all.pdf";
  SetModalRunner([&](CDialog& d) -> int {
    if (dynamic_cast<MessageDialog*>(&d)) {
      d.EndDialog(IDOK);
      return int(IDOK);
    }
    AnswerPrintDialog(d, allPdf, 0, 0);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  Press('P', MOD_CONTROL);
  ASSERT_NE(GetActiveDocumentFrame(), nullptr);
  EXPECT_EQ(GetActiveDocumentFrame()->GetTitle(), shortPath) << "the printed window stays active";
  printed = PdfPages(allPdf);
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_NE(printed[2].find("Page 3 of 3"), std::string::npos);
  EXPECT_EQ(BodyLines(printed[2]).size(), 3u);
  EXPECT_EQ(BodyLines(printed[0]).size(), size_t(perPage));

  // The preview's first page against the printed one, both as pictures of
  // the paper: the same rows carry ink.
  PreviewSeen shown;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    shown = Look(d);
    Click(d, kPreviewClose);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  ChooseFileEntry(kCmdPrintPreview);
  EXPECT_EQ(shown.pageText, "Page 1 of 3");
  const int w = shown.picture.Width(), h = shown.picture.Height();
  ASSERT_GT(h, 100);
  const std::vector<unsigned char> paper = RenderFirstPage(allPdf, w, h);
  ASSERT_EQ(paper.size(), size_t(w) * size_t(h));
  std::vector<int> previewDark(static_cast<size_t>(h)), paperDark(static_cast<size_t>(h));
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      const uint32_t c = shown.picture.Pixel(x, y);
      const int grey = (int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255)) / 3;
      if (grey < 128 && !(y == 0)) ++previewDark[size_t(y)];
      if (paper[size_t(y) * size_t(w) + size_t(x)] < 128) ++paperDark[size_t(y)];
    }
  // Each printed line is a band of rows with ink (a few pixels at least:
  // the preview's dotted outline of the page puts one in every other row).
  // The same bands, line for line, a pixel or two apart where the small
  // preview font rounds its ascent.
  for (int& dark : previewDark)
    if (dark > w / 4) dark = 0;  // the outline's top and bottom
  const std::vector<double> a = Bands(previewDark), b = Bands(paperDark);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GE(a.size(), size_t(perPage));
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 2.5) << "line " << i;
}

// A PDF file in a folder that does not exist cannot be started: the user
// is told, and nothing is written.
TEST_F(TextPrinting, UnwritableFileIsReported) {
  ASSERT_NE(Start(), nullptr);
  const std::string path = ProgramFolder() + "/short.ckt";
  std::ofstream(path, std::ios::binary) << "R1 1 0 1k\r\n.end\r\n";
  ASSERT_NE(Open(path), nullptr);
  const std::string pdf = ProgramFolder() + "/missing/folder/short.pdf";
  SetModalRunner([&](CDialog& d) -> int {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
      messages.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDOK);
      return int(IDOK);
    }
    AnswerPrintDialog(d, pdf, 0, 0);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  Press('P', MOD_CONTROL);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Unable to start print job."), std::string::npos) << messages[0];
  EXPECT_TRUE(GetMainFrame()->IsWindowEnabled());
  EXPECT_FALSE(PrintingInProgress());
}

}  // namespace
