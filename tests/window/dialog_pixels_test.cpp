// Dialogs as the user sees and works them: buttons clicked with the mouse,
// pictures read back from the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/messages.h"
#include "platform/resource_registry.h"
#include "ui/dialog_bases.h"
#include "ui/message_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

class DialogPixels : public test::AppFixture {
 protected:
  // A click in the middle of the left end of a control (a button's mark).
  void ClickMark(CWnd& control) {
    CRect r = control.GetWindowRect();
    Backend().InjectMouse(control, MouseAction::Click, MouseButton::Left, CPoint{6, r.Height() / 2}, 0, 0);
    PumpPendingMessages();
  }
  PixelImage Grab(CWnd& window) {
    PixelImage image;
    EXPECT_TRUE(Backend().GrabWindowImage(window, image));
    return image;
  }
};

// How dark a pixel is (0 white .. 765 black).
int Darkness(std::uint32_t p) { return 765 - int((p >> 16) & 255) - int((p >> 8) & 255) - int(p & 255); }

// Whether the round mark of the radio button at `r` (dialog client
// coordinates) shows its dot: the middle of the mark is dark.
bool MarkShowsDot(const PixelImage& image, const CRect& r) {
  int cy = r.top + r.Height() / 2, cx = r.left + 7, centre = 0;
  for (int x = cx - 1; x <= cx + 1; ++x)
    if (image.Contains(x, cy)) centre = std::max(centre, Darkness(image.Pixel(x, cy)));
  return centre > 300;
}

// Two groups of automatic radio buttons: a click in one leaves the other's
// choice alone, on screen and in the dialog.
TEST_F(DialogPixels, RadioGroupsKeepTheirOwnChoice) {
  ASSERT_NE(Start(), nullptr);
  DialogTemplate t;
  t.id = 30901;
  t.caption = "Groups";
  t.rect = {0, 0, 160, 90};
  auto add = [&](const char* cls, UINT id, const char* text, unsigned style, CRect r) {
    DialogItemTemplate item;
    item.className = cls;
    item.id = id;
    item.text = text;
    item.style = style;
    item.rect = r;
    t.items.push_back(item);
  };
  add("Button", 100, "Kind", BS_GROUPBOX | WS_GROUP, {4, 4, 72, 50});
  add("Button", 201, "Linear", BS_AUTORADIOBUTTON | WS_GROUP, {10, 16, 60, 10});
  add("Button", 202, "Log", BS_AUTORADIOBUTTON, {10, 30, 60, 10});
  add("Button", 110, "Axis", BS_GROUPBOX | WS_GROUP, {84, 4, 72, 50});
  add("Button", 301, "X", BS_AUTORADIOBUTTON | WS_GROUP, {90, 16, 60, 10});
  add("Button", 302, "Y", BS_AUTORADIOBUTTON, {90, 30, 60, 10});
  add("Button", IDOK, "OK", BS_DEFPUSHBUTTON | WS_GROUP, {55, 66, 50, 14});
  RegisterDialog(t);

  CDialog dialog;
  ASSERT_TRUE(dialog.Create(30901, GetMainFrame()));
  dialog.CheckRadioButton(201, 202, 201);
  dialog.CheckRadioButton(301, 302, 301);
  dialog.ShowWindow(SW_SHOW);
  PumpPendingMessages();

  ClickMark(*dialog.GetDlgItem(302));
  EXPECT_TRUE(dialog.IsDlgButtonChecked(201));
  EXPECT_FALSE(dialog.IsDlgButtonChecked(301));
  EXPECT_TRUE(dialog.IsDlgButtonChecked(302));
  PixelImage shot = Grab(dialog);
  EXPECT_TRUE(MarkShowsDot(shot, dialog.GetDlgItem(201)->GetWindowRect()));
  EXPECT_FALSE(MarkShowsDot(shot, dialog.GetDlgItem(202)->GetWindowRect()));
  EXPECT_FALSE(MarkShowsDot(shot, dialog.GetDlgItem(301)->GetWindowRect()));
  EXPECT_TRUE(MarkShowsDot(shot, dialog.GetDlgItem(302)->GetWindowRect()));

  // Within a group the click moves the choice.
  ClickMark(*dialog.GetDlgItem(202));
  EXPECT_FALSE(dialog.IsDlgButtonChecked(201));
  EXPECT_TRUE(dialog.IsDlgButtonChecked(202));
  EXPECT_TRUE(dialog.IsDlgButtonChecked(302));
  dialog.DestroyWindow();
  ClearResources();
}

// The "Quit Kirvane?" box carries the "Don't warn me anymore." choice: the
// whole of its text lies inside the box, nothing cut at the right.
TEST_F(DialogPixels, MessageBoxShowsItsCheckBoxWhole) {
  ASSERT_NE(Start(), nullptr);
  bool checked = false;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    CControl* check = d.GetDlgItem(kMessageCheckId);
    EXPECT_TRUE(check && check->IsWindowVisible());
    if (check) {
      CRect box = d.GetClientRect();
      CRect r = check->GetWindowRect();
      EXPECT_LE(r.right, box.right);
      // The check box's own picture ends in background: its text is whole.
      PixelImage shot = Grab(*check);
      EXPECT_FALSE(shot.IsEmpty());
      int lastDark = -1;
      for (int x = 0; x < shot.Width(); ++x)
        for (int y = 0; y < shot.Height(); ++y)
          if (Darkness(shot.Pixel(x, y)) > 300) lastDark = x;
      EXPECT_GT(lastDark, 40);  // the text is there
      EXPECT_LT(lastDark, shot.Width() - 4) << "the text runs to the edge of the box";
      ClickMark(*check);
      checked = check->GetCheck() != 0;
    }
    CControl* no = d.GetDlgItem(IDNO);
    if (no) Backend().InjectMouse(*no, MouseAction::Click, MouseButton::Left, CPoint{10, 6}, 0, 0);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  int warn = 1;
  EXPECT_EQ(ReportMessage("SCE", MB_YESNO | MB_ICONQUESTION, &warn, 14063), IDNO);
  EXPECT_TRUE(checked);
  EXPECT_EQ(warn, 0);  // the choice clears the setting
}

// A question answered from the keyboard by the letter its buttons underline,
// without Alt: "N" is No, "Y" is Yes, "C" is Cancel, while the first button
// has the focus. A letter no button underlines does nothing.
TEST_F(DialogPixels, MessageBoxTakesTheLetterOfItsButton) {
  ASSERT_NE(Start(), nullptr);
  struct Case { unsigned style; std::vector<int> keys; int answer; };
  const Case cases[] = {
      {MB_YESNO, {'N'}, IDNO},
      {MB_YESNO, {'Q', 'Y'}, IDYES},
      {MB_YESNOCANCEL, {'C'}, IDCANCEL},
      {MB_YESNOCANCEL, {'N'}, IDNO},
  };
  for (const Case& c : cases) {
    std::vector<bool> endedBefore;
    SetModalRunner([&](CDialog& d) -> int {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      for (int key : c.keys) {
        endedBefore.push_back(d.IsEnded());
        Backend().InjectKey(nullptr, key, 0, false);
        PumpPendingMessages();
      }
      return d.IsEnded() ? d.Result() : int(IDABORT);
    });
    EXPECT_EQ(ReportMessage("SE", c.style | MB_ICONQUESTION, 14063), c.answer) << c.keys.back();
    for (bool ended : endedBefore) EXPECT_FALSE(ended) << "a letter no button underlines ended the box";
  }
}

// A property sheet the user moved opens there again next time: the screen
// shows the sheet at the remembered place.
TEST_F(DialogPixels, SheetReopensWhereTheUserLeftIt) {
  ASSERT_NE(Start(), nullptr);
  DialogTemplate t;
  t.id = 30911;
  t.caption = "General";
  t.rect = {0, 0, 180, 80};
  DialogItemTemplate label;
  label.className = "Static";
  label.id = 101;
  label.text = "Title";
  label.rect = {8, 10, 40, 8};
  DialogItemTemplate edit = label;
  edit.className = "Edit";
  edit.id = 102;
  edit.text = "Sheet";
  edit.rect = {50, 8, 120, 12};
  t.items = {label, edit};
  RegisterDialog(t);

  CPoint remembered{-1, -1};  // the sheet's remembered place, as its owner keeps it
  int startPage = 0;
  const CPoint moved{37, 41};
  for (int run = 0; run < 2; ++run) {
    CPropertySheet2 sheet("Properties", &remembered, GetMainFrame(), &startPage);
    CPropertyPage2 page(30911, 0);
    sheet.AddPage(&page);
    SetModalRunner([&](CDialog& d) -> int {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      CRect r = d.GetWindowRect();
      if (run == 0) {
        EXPECT_TRUE(Backend().InjectMoveWindow(d, moved));  // dragged by its title bar
      } else {
        EXPECT_EQ(r.left, moved.x);
        EXPECT_EQ(r.top, moved.y);
        PixelImage own = Grab(d), screen;
        EXPECT_TRUE(Backend().GrabScreenImage(CRect{moved.x, moved.y, moved.x + r.Width(), moved.y + r.Height()}, screen));
        EXPECT_TRUE(screen == own) << "the screen does not show the sheet at its remembered place";
        // Its buttons lie whole inside it.
        for (UINT id : {UINT(IDOK), UINT(IDCANCEL), ID_APPLY_NOW, UINT(IDHELP)}) {
          CRect b = d.GetDlgItem(id)->GetWindowRect();
          EXPECT_GE(b.left, 0) << id;
          EXPECT_LE(b.right, r.Width()) << id;
        }
      }
      if (CControl* ok = d.GetDlgItem(IDOK))
        Backend().InjectMouse(*ok, MouseAction::Click, MouseButton::Left, CPoint{10, 8}, 0, 0);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK) << "run " << run;
    EXPECT_EQ(remembered.x, moved.x);
    EXPECT_EQ(remembered.y, moved.y);
  }
}

// The sheet's prompt line explains what the mouse is over; Help asks for
// the page's help, Default restores the page's defaults.
TEST_F(DialogPixels, SheetPromptLineHelpAndDefaults) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(GetUiState().promptsOn);
  DialogTemplate t;
  t.id = 30912;
  t.caption = "Scales";
  t.rect = {0, 0, 180, 70};
  DialogItemTemplate edit;
  edit.className = "Edit";
  edit.id = 30913;
  edit.rect = {50, 8, 120, 12};
  DialogItemTemplate defaults = edit;
  defaults.className = "Button";
  defaults.id = kCmdDefaults;
  defaults.text = "Default";
  defaults.rect = {8, 40, 50, 14};
  t.items = {edit, defaults};
  RegisterDialog(t);
  RegisterString(30913, "The lowest value of the axis.\nMinimum");

  struct Page : CPropertyPage2 {
    using CPropertyPage2::CPropertyPage2;
    void OnDefaults() override { ++defaults; }
    int defaults = 0;
  };
  static std::vector<UINT> helpAsked;
  helpAsked.clear();
  DialogHelpHook() = [](UINT context) { helpAsked.push_back(context); };
  CPropertySheet2 sheet("Properties", nullptr, GetMainFrame(), nullptr);
  Page page(30912, 0);
  sheet.AddPage(&page);
  std::vector<std::string> prompts;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    auto hover = [&](UINT id) {
      CControl* c = id == 30913 || id == kCmdDefaults ? page.GetDlgItem(id) : d.GetDlgItem(id);
      CRect r = c->GetWindowRect();
      Backend().InjectMouse(*c, MouseAction::Move, MouseButton::None, CPoint{r.Width() / 2, r.Height() / 2}, 0, 0);
      prompts.push_back(sheet.promptBar.GetPaneText(0));
    };
    hover(IDCANCEL);
    hover(30913);
    hover(IDOK);
    // The line lies along the bottom of the sheet, below the buttons, and shows the text.
    CRect bar = sheet.promptBar.GetWindowRect(), box = d.GetClientRect();
    EXPECT_EQ(bar.bottom, box.bottom);
    EXPECT_GE(bar.top, d.GetDlgItem(IDOK)->GetWindowRect().bottom);
    PixelImage shot = Grab(d);
    int dark = 0;
    for (int y = bar.top; y < bar.bottom && y < shot.Height(); ++y)
      for (int x = bar.left; x < bar.right && x < shot.Width(); ++x) dark += Darkness(shot.Pixel(x, y)) > 400;
    EXPECT_GT(dark, 50) << "no prompt text in the line";
    if (const char* dir = std::getenv("KV_SCREENSHOTS")) Backend().SaveImagePng(shot, std::string(dir) + "/property-sheet.png");
    ClickMark(*page.GetDlgItem(kCmdDefaults));
    Backend().InjectMouse(*d.GetDlgItem(IDHELP), MouseAction::Click, MouseButton::Left, CPoint{10, 8}, 0, 0);
    Backend().InjectMouse(*d.GetDlgItem(IDCANCEL), MouseAction::Click, MouseButton::Left, CPoint{10, 8}, 0, 0);
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Closes this dialog box without saving any changes you have made.",
                                               "The lowest value of the axis.",
                                               "Closes this dialog box and saves any changes you have made."}));
  EXPECT_EQ(page.defaults, 1);
  EXPECT_EQ(helpAsked, (std::vector<UINT>{30912}));
  DialogHelpHook() = nullptr;
}

}  // namespace
