// The colour dialog worked with the mouse and keys: a basic colour clicked,
// values typed, a custom colour added, and what the caller gets back.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/color_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

class ColorDialogs : public test::AppFixture {
 protected:
  // The colour a cell shows in its middle on screen.
  COLORREF Shown(CDialog& d, UINT id) {
    CWnd* cell = nullptr;
    for (CWnd* c : d.Children())
      if (c->GetDlgCtrlID() == id) cell = c;
    EXPECT_NE(cell, nullptr) << id;
    if (!cell) return 0;
    PixelImage shot;
    EXPECT_TRUE(Backend().GrabWindowImage(*cell, shot));
    std::uint32_t p = shot.Pixel(shot.Width() / 2, shot.Height() / 2);
    return RGB(int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255);
  }
  void ClickCell(CDialog& d, UINT id) {
    for (CWnd* c : d.Children())
      if (c->GetDlgCtrlID() == id) Backend().InjectMouse(*c, MouseAction::Click, MouseButton::Left, CPoint{4, 4}, 0, 0);
    PumpPendingMessages();
  }
  void Click(CDialog& d, UINT id) {
    Backend().InjectMouse(*d.GetDlgItem(id), MouseAction::Click, MouseButton::Left, CPoint{8, 6}, 0, 0);
    PumpPendingMessages();
  }
  void Retype(CDialog& d, UINT id, const std::string& text) {
    CControl* e = d.GetDlgItem(id);
    Backend().InjectKey(e, VK_END, 0, false);
    for (int i = 0; i < 4; ++i) Backend().InjectKey(e, VK_BACK, 0, false);
    Backend().InjectText(e, text);
    PumpPendingMessages();
  }
};

TEST_F(ColorDialogs, PickTypeAddAndReturn) {
  ASSERT_NE(Start(), nullptr);
  COLORREF custom[kCustomColorCount];
  for (COLORREF& c : custom) c = RGB(255, 255, 255);
  custom[3] = RGB(10, 20, 30);
  CColorDialog dialog(RGB(0, 128, 0), CC_RGBINIT | CC_FULLOPEN, GetMainFrame(), custom);
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    // It opens on the caller's colour, the custom colours as kept.
    EXPECT_EQ(d.GetDlgItemText(kColorGreen), "128");
    EXPECT_EQ(Shown(d, kColorSample), RGB(0, 128, 0));
    EXPECT_EQ(Shown(d, kColorCustomFirst + 3), RGB(10, 20, 30));

    const int red = 16;  // the pure red of the basic grid
    EXPECT_EQ(CColorDialog::BasicColors()[red], RGB(255, 0, 0));
    ClickCell(d, kColorBasicFirst + red);
    EXPECT_EQ(d.GetDlgItemText(kColorRed), "255");
    EXPECT_EQ(d.GetDlgItemText(kColorBlue), "0");
    EXPECT_EQ(Shown(d, kColorSample), RGB(255, 0, 0));

    Retype(d, kColorBlue, "300");  // held at 255
    EXPECT_EQ(Shown(d, kColorSample), RGB(255, 0, 255));
    Click(d, kColorAddCustom);
    EXPECT_EQ(Shown(d, kColorCustomFirst), RGB(255, 0, 255));
    Click(d, IDOK);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetColor(), RGB(255, 0, 255));
  EXPECT_EQ(custom[0], RGB(255, 0, 255));
  EXPECT_EQ(custom[3], RGB(10, 20, 30));

  // Cancel leaves the caller's custom colours alone.
  CColorDialog again(RGB(1, 2, 3), CC_RGBINIT, GetMainFrame(), custom);
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    Click(d, kColorAddCustom);
    Click(d, IDCANCEL);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  EXPECT_EQ(again.DoModal(), IDCANCEL);
  EXPECT_EQ(custom[0], RGB(255, 0, 255));
}

}  // namespace
