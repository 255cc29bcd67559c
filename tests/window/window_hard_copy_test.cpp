// The hard copy of the program's window (Ctrl+Shift+W): without a printer
// the print dialog asks first, each time, proposing a PDF file beside the
// document in front, apart from the document's own printed pages; the page
// holds the window's picture as large as the printable area allows in the
// window's shape, centred.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "dialog_driver.h"
#include "pdf_page.h"
#include "platform/pixel_image.h"
#include "platform/print_dialog.h"
#include "platform/program_folder.h"
#include "ui/printing.h"

namespace kv::test {
namespace {

class WindowHardCopy : public AppFixture {};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WindowHardCopy, TheWindowFillsThePageCentredInItsShape) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  // A deck opened from the command line, printed with File > Print (Ctrl+P)
  // to the file the dialog proposes.
  const std::string folder = platform::ProgramFolder();
  const std::string deck = folder + "/rc.cir";
  std::ofstream(deck) << "rc\nV1 1 0 1\nR1 1 2 1k\nC1 2 0 1u\n.tran 1m 5m\n.end\n";
  CMainFrame* main = Start("\"" + deck + "\"");
  ASSERT_NE(main, nullptr);
  std::vector<std::string> proposed;
  platform::SetModalRunner(DialogUser([&](platform::CDialog& d) {
    proposed.push_back(d.GetDlgItemText(platform::kPrintFile));
    ClickOn(d.GetDlgItem(platform::IDOK));
  }));
  Press('P', platform::MOD_CONTROL);
  ASSERT_EQ(proposed, std::vector<std::string>{folder + "/rc.pdf"});
  const std::string printed = FileBytes(folder + "/rc.pdf");
  ASSERT_FALSE(printed.empty());

  // The hard copy asks where, and the window goes to a file of its own.
  platform::PixelImage shown;
  ASSERT_TRUE(Backend().GrabWindowImage(*main, shown));
  const std::string pdf = folder + "/rc_window.pdf";
  Press('W', platform::MOD_CONTROL | platform::MOD_SHIFT);
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_EQ(proposed[1], pdf);
  EXPECT_EQ(FileBytes(folder + "/rc.pdf"), printed) << "the document's printed pages were overwritten";

  int w = 0, h = 0;
  const std::vector<Rgb> page = RenderPage(pdf, 96, w, h);
  ASSERT_EQ(w, 1056);  // letter, landscape
  ASSERT_EQ(h, 816);
  // The printable area is 9 by 6.5 inches one inch in; the picture is
  // scaled to fill its width or its height, and centred.
  const double scale = std::min(864.0 / shown.Width(), 624.0 / shown.Height());
  const double left = 96 + (864 - shown.Width() * scale) / 2, top = 96 + (624 - shown.Height() * scale) / 2;
  // Samples of the picture where the page should show them: over the
  // whole window, and densely over its menu and tool bars, where most of
  // its detail is.
  auto compare = [&](int x0, int y0, int x1, int y1, int step, int& samples, int& detailed) {
    int same = 0;
    for (int sy = y0; sy < y1; sy += step)
      for (int sx = x0; sx < x1; sx += step) {
        const int px = int(std::lround(left + (sx + 0.5) * scale)), py = int(std::lround(top + (sy + 0.5) * scale));
        const uint32_t c = shown.Pixel(sx, sy) & 0xffffff;
        const Rgb& p = page[size_t(py) * size_t(w) + size_t(px)];
        ++samples;
        detailed += c != 0xffffff && c != 0xefefef;
        same += std::abs(p.r - int((c >> 16) & 0xff)) + std::abs(p.g - int((c >> 8) & 0xff)) +
                    std::abs(p.b - int(c & 0xff)) < 40;
      }
    return same;
  };
  int samples = 0, detailed = 0;
  int same = compare(4, 4, shown.Width() - 4, shown.Height() - 4, 20, samples, detailed);
  EXPECT_GT(same, samples * 9 / 10) << same << " of " << samples;
  samples = detailed = 0;
  same = compare(4, 2, shown.Width() - 4, shown.Height() / 10, 3, samples, detailed);
  EXPECT_GT(detailed, samples / 50);
  EXPECT_GT(same, samples * 8 / 10) << same << " of " << samples;
  // The status bar spans the window: on the page it spans the picture,
  // from its left edge to its right.
  auto white = [&](int x, int y) { return (shown.Pixel(x, y) & 0xffffff) == 0xffffff; };
  int bar = -1;  // the middle of eight rows across which the bar spans
  for (int y = shown.Height() - 1, run = 0; y > shown.Height() - 60 && bar < 0; --y) {
    run = white(2, y) || white(shown.Width() / 2, y) || white(shown.Width() - 3, y) ? 0 : run + 1;
    if (run == 8) bar = y + 4;
  }
  ASSERT_GE(bar, 0);
  const int row = int(std::lround(top + (bar + 0.5) * scale));
  int first = -1, last = -1;
  for (int x = 0; x < w; ++x) {
    const Rgb& p = page[size_t(row) * size_t(w) + size_t(x)];
    if (p.r + p.g + p.b < 3 * 250) {
      if (first < 0) first = x;
      last = x;
    }
  }
  EXPECT_NEAR(first, left, 2);
  EXPECT_NEAR(last, left + shown.Width() * scale, 2);
  // Outside the picture the paper stays white.
  const int outside[][2] = {{int(left) - 4, 400}, {int(left + shown.Width() * scale) + 4, 400},
                            {500, int(top) - 4}, {500, int(top + shown.Height() * scale) + 4}};
  for (const auto& o : outside) {
    if (o[0] < 0 || o[1] < 0 || o[0] >= w || o[1] >= h) continue;
    const Rgb& p = page[size_t(o[1]) * size_t(w) + size_t(o[0])];
    EXPECT_EQ(p.r + p.g + p.b, 3 * 255) << o[0] << "," << o[1];
  }

  // The next hard copy asks again, proposing the same file.
  std::remove(pdf.c_str());
  Press('W', platform::MOD_CONTROL | platform::MOD_SHIFT);
  EXPECT_EQ(proposed, (std::vector<std::string>{folder + "/rc.pdf", pdf, pdf}));
  EXPECT_TRUE(std::ifstream(pdf).good());
}

}  // namespace
}  // namespace kv::test
