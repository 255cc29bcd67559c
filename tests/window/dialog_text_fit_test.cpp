// Every dialog shows the whole text of its labels, check boxes and radio
// buttons in the font in use. Each control is compared with a twin of the
// same kind and text given ample room: the twin's ink must end inside the
// control (to the right for a line, below for a label that wraps its words).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "template_dialogs.h"
#include "platform/dialog.h"
#include "platform/pixel_image.h"
#include "platform/resource_registry.h"
#include "platform/window_backend.h"

using namespace kv;
using namespace kv::platform;

namespace {

class DialogTextFit : public test::AppFixture {};

// The last column (or row) of `image` holding a pixel other than its
// background (the colour of its bottom right corner), or -1.
int LastInk(const PixelImage& image, bool columns) {
  const std::uint32_t ground = image.Pixel(image.Width() - 1, image.Height() - 1);
  const int outer = columns ? image.Width() : image.Height(), inner = columns ? image.Height() : image.Width();
  for (int a = outer - 1; a >= 0; --a)
    for (int b = 0; b < inner; ++b)
      if ((columns ? image.Pixel(a, b) : image.Pixel(b, a)) != ground) return a;
  return -1;
}

bool ShowsText(CWnd& c) {
  if (c.GetWindowText().empty()) return false;
  const unsigned type = c.GetStyle() & BS_TYPEMASK;
  if (c.ClassName() == "Static") return (c.GetStyle() & 3) != SS_ICON;
  return c.ClassName() == "Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                                       type == BS_AUTORADIOBUTTON);
}

// What of the dialog's texts its controls cut, as "template: text".
std::vector<std::string> CutTexts(CDialog& d) {
  std::vector<std::string> cut;
  const CSize base = d.BaseUnits();
  std::vector<CWnd*> controls;
  for (CWnd* c : d.Children())
    if (ShowsText(*c)) controls.push_back(c);
  for (CWnd* c : controls) {
    const CRect r = c->GetClientRect();
    // A label two lines high or more wraps its words.
    const bool wraps = c->ClassName() == "Static" && r.Height() >= 2 * base.cy;
    const CRect ample = wraps ? CRect{0, 0, r.Width(), 8 * r.Height()} : CRect{0, 0, 4 * r.Width() + 400, r.Height()};
    // The twin's text starts at its left edge, however the control aligns it.
    const unsigned style = c->ClassName() == "Static" ? (c->GetStyle() & ~3u) : c->GetStyle();
    CControl* twin = d.CreateControl(c->ClassName(), c->GetWindowText(), style | WS_VISIBLE, ample, 0xFFF0);
    if (!twin) {
      ADD_FAILURE() << "no twin for " << c->GetWindowText();
      continue;
    }
    PixelImage shot;
    if (!GetBackend()->GrabWindowImage(*twin, shot)) ADD_FAILURE() << "no picture of " << c->GetWindowText();
    else if (wraps ? LastInk(shot, false) >= r.Height() : LastInk(shot, true) >= r.Width())
      cut.push_back(std::to_string(d.TemplateId()) + ": " + c->GetWindowText());
    twin->DestroyWindow();
  }
  return cut;
}

// Every registered dialog, built from its template as the program builds it.
TEST_F(DialogTextFit, NoControlCutsItsText) {
  ASSERT_NE(Start(), nullptr);
  std::vector<std::string> cut;
  const int checked = test::ForEachTemplateDialog(GetMainFrame(), [&](CDialog& d) {
    for (const std::string& text : CutTexts(d)) cut.push_back(text);
  });
  EXPECT_GT(checked, 100);
  std::string list;
  for (const std::string& text : cut) list += "\n  " + text;
  EXPECT_TRUE(cut.empty()) << cut.size() << " texts cut:" << list;
}

}  // namespace
