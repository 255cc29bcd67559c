// Controls drawn by their owner and coloured by their parent, worked with the
// mouse and keyboard and read back from the screen: owner-drawn buttons and
// combo boxes, the colour cells of the program's dialogs, a control's font
// and colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/dialog.h"
#include "platform/resource_registry.h"
#include "ui/color_grid.h"
#include "ui/draw_context.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr COLORREF kRed = RGB(220, 20, 20), kBlue = RGB(20, 20, 220), kGreen = RGB(20, 180, 20),
                   kYellow = RGB(250, 240, 60);
constexpr UINT kButton = 401, kCombo = 402, kEdit = 403, kLabel = 404;

bool Near(std::uint32_t pixel, COLORREF c, int tolerance = 8) {
  const int r = int((pixel >> 16) & 255), g = int((pixel >> 8) & 255), b = int(pixel & 255);
  return std::abs(r - int(GetRValue(c))) <= tolerance && std::abs(g - int(GetGValue(c))) <= tolerance &&
         std::abs(b - int(GetBValue(c))) <= tolerance;
}

CPoint Middle(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Draws its owner-drawn controls in plain colours: the button red, blue
// while pressed; a combo entry in the colour its item data holds. Entries
// are 20 pixels high. The edit it colours yellow with red text.
class Owner : public CDialog {
 public:
  struct Drawn {
    UINT type, id;
    int item;
    UINT state;
  };
  std::vector<Drawn> drawn;
  std::vector<UINT> clicks;
  bool colourEdit = false;
  CBrush yellow{kYellow};

  void OnMeasureItem(int, MEASUREITEMSTRUCT* m) override { m->itemHeight = 20; }
  void OnDrawItem(int, DRAWITEMSTRUCT* d) override {
    drawn.push_back({d->CtlType, d->CtlID, d->itemID, d->itemState});
    COLORREF c = d->CtlType == ODT_BUTTON ? ((d->itemState & ODS_SELECTED) ? kBlue : kRed) : COLORREF(d->itemData);
    d->hDC->FillSolidRect(d->rcItem, c);
  }
  CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT what) override {
    if (!colourEdit || what != CTLCOLOR_EDIT || control->GetDlgCtrlID() != kEdit) return nullptr;
    dc->SetTextColor(kRed);
    dc->SetBkColor(kYellow);
    return &yellow;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == CBN_SELCHANGE) clicks.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
};

class OwnerDraw : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_NE(Start(), nullptr);
    DialogTemplate t;
    t.id = 30951;
    t.caption = "Owner";
    t.rect = {0, 0, 200, 150};
    RegisterDialog(t);
    ASSERT_TRUE(dialog.Create(30951, GetMainFrame()));
    dialog.ShowWindow(SW_SHOW);
    PumpPendingMessages();
  }
  void TearDown() override {
    dialog.DestroyWindow();
    ClearResources();
    AppFixture::TearDown();
  }
  void Mouse(CWnd& w, MouseAction a, CPoint p) {
    Backend().InjectMouse(w, a, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  }
  PixelImage Grab(CWnd& w) {
    PixelImage image;
    EXPECT_TRUE(Backend().GrabWindowImage(w, image));
    return image;
  }
  Owner dialog;
};

// The owner draws the button, pressed and released, and is told the click.
TEST_F(OwnerDraw, ButtonIsDrawnByItsOwnerPressedAndReleased) {
  CControl button;
  ASSERT_TRUE(button.CreateWindowObj("Button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect{10, 10, 60, 40},
                                     &dialog, kButton));
  PumpPendingMessages();
  const CPoint mid = Middle(button.GetClientRect());
  EXPECT_TRUE(Near(Grab(button).Pixel(mid.x, mid.y), kRed));

  Mouse(button, MouseAction::Press, mid);
  EXPECT_TRUE(Near(Grab(button).Pixel(mid.x, mid.y), kBlue));
  ASSERT_FALSE(dialog.drawn.empty());
  EXPECT_EQ(dialog.drawn.back().type, ODT_BUTTON);
  EXPECT_EQ(dialog.drawn.back().id, kButton);
  EXPECT_TRUE(dialog.drawn.back().state & ODS_SELECTED);
  Mouse(button, MouseAction::Release, mid);
  EXPECT_TRUE(Near(Grab(button).Pixel(mid.x, mid.y), kRed));
  EXPECT_EQ(dialog.clicks, (std::vector<UINT>{kButton}));
  button.DestroyWindow();
}

// The combo box's owner says how tall its entries are and draws them, in
// the field and in the open list; the keys choose among them.
TEST_F(OwnerDraw, ComboEntriesAreMeasuredAndDrawnByTheOwner) {
  CControl combo;
  ASSERT_TRUE(combo.CreateWindowObj("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                    CRect{10, 10, 150, 40}, &dialog, kCombo));
  EXPECT_EQ(combo.GetItemHeight(0), 20);
  EXPECT_EQ(combo.GetItemHeight(-1), 20);
  for (COLORREF c : {kRed, kGreen, kBlue}) combo.SetItemData(combo.AddString(""), std::intptr_t(c));
  combo.SetCurSel(1);
  PumpPendingMessages();
  const CPoint field{30, combo.GetClientRect().Height() / 2};
  EXPECT_TRUE(Near(Grab(combo).Pixel(field.x, field.y), kGreen));
  bool fieldDrawn = false;
  for (const auto& d : dialog.drawn) fieldDrawn |= d.id == kCombo && d.item == 1 && (d.state & ODS_COMBOBOXEDIT);
  EXPECT_TRUE(fieldDrawn);

  // Opened, the list shows the three entries in their colours, one below the other.
  dialog.drawn.clear();
  Mouse(combo, MouseAction::Click, field);
  ASSERT_TRUE(Backend().PopupMenuOpen());
  const CPoint below = combo.ClientToScreen(CPoint{0, 0});
  PixelImage screen;
  ASSERT_TRUE(Backend().GrabScreenImage(CRect{below.x, below.y - 80, below.x + 140, below.y + 120}, screen));
  std::vector<int> rowsOf(3, 0);
  for (int y = 0; y < screen.Height(); ++y) {
    const std::uint32_t p = screen.Pixel(40, y);
    for (int i = 0; i < 3; ++i) rowsOf[size_t(i)] += Near(p, std::vector<COLORREF>{kRed, kGreen, kBlue}[size_t(i)]);
  }
  for (int i = 0; i < 3; ++i) EXPECT_GE(rowsOf[size_t(i)], 14) << "entry " << i;
  bool listDrawn = false;
  for (const auto& d : dialog.drawn) listDrawn |= d.id == kCombo && d.item == 2 && !(d.state & ODS_COMBOBOXEDIT);
  EXPECT_TRUE(listDrawn);

  Backend().InjectKey(nullptr, VK_DOWN, 0, false);
  Backend().InjectKey(nullptr, VK_RETURN, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(dialog.clicks, (std::vector<UINT>{kCombo}));
  EXPECT_TRUE(Near(Grab(combo).Pixel(field.x, field.y), kBlue));
  combo.DestroyWindow();
}

// Where the ink of dark text lies in a picture: its height in rows.
int InkRows(const PixelImage& image, bool (*ink)(std::uint32_t)) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (ink(image.Pixel(x, y))) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

// The parent colours an edit (text and ground); a font set on a control
// shows in its text.
TEST_F(OwnerDraw, ParentChoosesAControlsColoursAndTheFontShows) {
  CControl edit, label;
  ASSERT_TRUE(edit.CreateWindowObj("Edit", "WWWW", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect{10, 10, 150, 40}, &dialog,
                                   kEdit));
  ASSERT_TRUE(label.CreateWindowObj("Static", "H", WS_CHILD | WS_VISIBLE, CRect{10, 50, 150, 120}, &dialog, kLabel));
  PumpPendingMessages();
  auto reddish = [](std::uint32_t p) {
    return int((p >> 16) & 255) > 150 && int((p >> 8) & 255) < 110 && int(p & 255) < 110;
  };
  auto count = [](const PixelImage& image, auto test) {
    int n = 0;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) n += test(image.Pixel(x, y));
    return n;
  };
  PixelImage plain = Grab(edit);
  EXPECT_EQ(count(plain, reddish), 0);
  EXPECT_LT(count(plain, [](std::uint32_t p) { return Near(p, kYellow); }), 10);

  dialog.colourEdit = true;
  edit.Invalidate();
  PumpPendingMessages();
  PixelImage coloured = Grab(edit);
  const int area = coloured.Width() * coloured.Height();
  EXPECT_GT(count(coloured, [](std::uint32_t p) { return Near(p, kYellow); }), area / 2);
  EXPECT_GT(count(coloured, reddish), 20);

  auto dark = [](std::uint32_t p) { return ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) < 300; };
  const int small = InkRows(Grab(label), +dark);
  LogFont big;
  big.faceName = "Arial";
  big.height = -40;
  label.SetFont(big);
  PumpPendingMessages();
  const int large = InkRows(Grab(label), +dark);
  EXPECT_GT(small, 5);
  EXPECT_GT(large, small * 2);
  edit.DestroyWindow();
  label.DestroyWindow();
}

// The colour grid of the object dialogs: the cell of the colour is sunken,
// every cell shows its palette colour; a click moves the colour and the
// sunken cell.
class GridDialog : public CDialog {
 public:
  int colour = 10;
  CColorGrid grid;
  bool OnInitDialog() override {
    grid.Attach(this, 19800, &colour, true);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED && grid.OnCellClicked(LOWORD(wParam))) return true;
    return CDialog::OnCommand(wParam, lParam);
  }
};

TEST_F(OwnerDraw, ColourCellsShowTheirColoursAndTheChosenOneSunken) {
  DialogTemplate t;
  t.id = 30952;
  t.caption = "Cells";
  t.rect = {0, 0, 120, 130};
  DialogItemTemplate cell;
  cell.className = "Button";
  cell.id = 19800;
  cell.style = WS_TABSTOP;
  cell.rect = {6, 30, 10, 10};
  t.items.push_back(cell);
  RegisterDialog(t);
  GridDialog cells;
  ASSERT_TRUE(cells.Create(30952, GetMainFrame()));
  cells.ShowWindow(SW_SHOW);
  PumpPendingMessages();
  // Row 1, column 2 is colour 10.
  CControl* ten = cells.GetDlgItem(19810);
  ASSERT_NE(ten, nullptr);
  const CRect first = cells.GetDlgItem(19800)->GetWindowRect();
  EXPECT_EQ(ten->GetWindowRect().left, first.left + 2 * first.Width());
  EXPECT_EQ(ten->GetWindowRect().top, first.top + first.Height());
  ASSERT_NE(cells.GetDlgItem(19864), nullptr);  // No Color

  DrawContext colours;
  const COLORREF shadow = colours.ColorOf(kFirstSystemColor + 6), light = colours.ColorOf(kFirstSystemColor + 7);
  // The outer ring of the bevel: shadow on the top of a sunken cell,
  // highlight on a raised one.
  auto ringTop = [&](UINT id) {
    CWnd* c = cells.GetDlgItem(id);
    return Grab(*c).Pixel(c->GetClientRect().Width() / 2, 2);
  };
  auto inside = [&](UINT id) {
    CWnd* c = cells.GetDlgItem(id);
    const CPoint m = Middle(c->GetClientRect());
    return Grab(*c).Pixel(m.x, m.y);
  };
  for (UINT id : {19800u, 19810u, 19837u, 19863u})
    EXPECT_TRUE(Near(inside(id), PaletteColorRef(int(id - 19800), true), 2)) << id;
  EXPECT_TRUE(Near(ringTop(19810), shadow, 2));
  EXPECT_TRUE(Near(ringTop(19837), light, 2));
  EXPECT_EQ(cells.grid.SelectedCell(), 10);

  CWnd* target = cells.GetDlgItem(19837);
  Mouse(*target, MouseAction::Click, Middle(target->GetClientRect()));
  EXPECT_EQ(cells.colour, 37);
  EXPECT_TRUE(Near(ringTop(19837), shadow, 2));
  EXPECT_TRUE(Near(ringTop(19810), light, 2));

  CWnd* none = cells.GetDlgItem(19864);
  Mouse(*none, MouseAction::Click, CPoint{6, none->GetClientRect().Height() / 2});
  EXPECT_EQ(cells.colour, kNoColor);
  EXPECT_TRUE(Near(ringTop(19837), light, 2));
  cells.DestroyWindow();
}

}  // namespace
