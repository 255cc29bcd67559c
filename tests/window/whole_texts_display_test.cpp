// Texts whole on a real display: every label, check box and radio button
// of the Preferences pages shows its whole text on the screen. Each
// control's letters as the screen shows them are compared with a twin of
// the same kind and text, made on the same page with ample room: the ink
// of both spans as wide and as high. Under any other platform than xcb
// the group is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/preferences_sheet.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "platform/pixel_image.h"

namespace kv::test {
namespace {

bool OnX() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::strcmp(platform, "xcb") == 0;
}

// The rectangle that holds every pixel of `image` (within `area`, image
// coordinates) other than its commonest colour; empty when there is none.
CRect InkOf(const PixelImage& image, CRect area) {
  area.right = std::min(area.right, image.Width());
  area.bottom = std::min(area.bottom, image.Height());
  std::map<std::uint32_t, int> counts;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) ++counts[image.Pixel(x, y) & 0xffffffu];
  std::uint32_t ground = 0;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) ground = colour, most = n;
  CRect ink{area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if ((image.Pixel(x, y) & 0xffffffu) != ground) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
      }
  return ink.IsRectEmpty() ? CRect{} : ink;
}

bool ShowsText(CWnd& c) {
  if (c.GetWindowText().empty() || !c.IsWindowVisible()) return false;
  const unsigned type = c.GetStyle() & BS_TYPEMASK;
  if (c.ClassName() == "Static") return (c.GetStyle() & 3) != SS_ICON;
  return c.ClassName() == "Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                                       type == BS_AUTORADIOBUTTON);
}

class RealDisplayTexts : public SchematicDrawing {
 protected:
  void SetUp() override {
    if (!OnX()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    SchematicDrawing::SetUp();
  }
  void TearDown() override {
    if (OnX()) SchematicDrawing::TearDown();
  }

  // The screen over `w`, grabbed until it shows what the toolkit draws for
  // it (the window where the screen has it), at most 10 s.
  PixelImage ScreenOver(CWnd& w) {
    PixelImage own, shot;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const CRect r = w.GetClientRect();
      const CPoint at = w.ClientToScreen({0, 0});
      shot = PixelImage();
      const bool grabbed = Backend().GrabWindowImage(w, own) &&
                           Backend().GrabScreenImage(CRect{at.x, at.y, at.x + r.Width(), at.y + r.Height()}, shot);
      long agree = 0, total = 0;
      for (int y = 0; grabbed && y < shot.Height() && y < own.Height(); ++y)
        for (int x = 0; x < shot.Width() && x < own.Width(); ++x, ++total)
          agree += (shot.Pixel(x, y) & 0xffffffu) == (own.Pixel(x, y) & 0xffffffu);
      if ((total > 0 && agree >= total * 99 / 100) || std::chrono::steady_clock::now() > deadline) return shot;
      Backend().ProcessPendingEvents();
    }
  }

  // What of a page's texts the screen cuts: "text: shown W x H of W x H".
  std::vector<std::string> CutTexts(CDialog& page) {
    std::vector<std::string> cut;
    std::vector<CWnd*> controls;
    for (CWnd* c : page.Children())
      if (ShowsText(*c)) controls.push_back(c);
    if (controls.empty()) return cut;
    const PixelImage screen = ScreenOver(page);
    const CPoint origin = page.ClientToScreen({0, 0});
    for (CWnd* c : controls) {
      const CRect r = c->GetClientRect();
      const CPoint at = c->ClientToScreen({0, 0});
      const CRect shown = InkOf(screen, CRect{at.x - origin.x, at.y - origin.y, at.x - origin.x + r.Width(),
                                              at.y - origin.y + r.Height()});
      // The twin's text starts at its left edge, however the control
      // aligns it, with room below and, unless the label wraps its words
      // (two lines high or more), to the right.
      const bool wraps = c->ClassName() == "Static" && r.Height() >= 2 * page.BaseUnits().cy;
      const unsigned style = c->ClassName() == "Static" ? (c->GetStyle() & ~3u) : c->GetStyle();
      const CRect ample{0, 0, wraps ? r.Width() : 4 * r.Width() + 400, 4 * r.Height()};
      CControl* twin = page.CreateControl(c->ClassName(), c->GetWindowText(), style | WS_VISIBLE, ample, 0xFFF0);
      if (!twin) {
        ADD_FAILURE() << "no twin for " << c->GetWindowText();
        continue;
      }
      PixelImage whole;
      EXPECT_TRUE(Backend().GrabWindowImage(*twin, whole)) << c->GetWindowText();
      const CRect needed = InkOf(whole, CRect{0, 0, whole.Width(), whole.Height()});
      twin->DestroyWindow();
      if (shown.Width() < needed.Width() || shown.Height() < needed.Height())
        cut.push_back(c->GetWindowText() + ": shown " + std::to_string(shown.Width()) + " x " +
                      std::to_string(shown.Height()) + " of " + std::to_string(needed.Width()) + " x " +
                      std::to_string(needed.Height()));
    }
    return cut;
  }
};

// Options > Preferences (Ctrl+Shift+P), each page brought up by its tab's
// arrow keys: no text cut ("DC Path to Ground Check" and "Block Select
// Display Mode" lost their ends in the sheet's larger font, "Warning Time"
// the foot of its "g").
TEST_F(RealDisplayTexts, PreferencesPagesShowTheirTextsWhole) {
  std::vector<std::string> cut;
  int pages = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    auto* sheet = dynamic_cast<CPreferencesSheet*>(&d);
    if (!sheet) return;
    for (int page = 0; page < sheet->GetPageCount(); ++page) {
      CPropertyPage* shown = ShowSheetPage(*sheet, page);
      ASSERT_NE(shown, nullptr);
      ++pages;
      for (const std::string& text : CutTexts(*shown)) cut.push_back(std::to_string(page) + ": " + text);
    }
    ClickOn(sheet->GetDlgItem(IDCANCEL));
  }));
  Key('P', MOD_CONTROL | MOD_SHIFT);
  PumpPendingMessages();
  EXPECT_GE(pages, 8);
  std::string list;
  for (const std::string& text : cut) list += "\n  " + text;
  EXPECT_TRUE(cut.empty()) << cut.size() << " texts cut:" << list;
}

}  // namespace
}  // namespace kv::test
