// Menus in several columns and menus whose owner draws the items, worked
// with real keys and clicks and read back from the screen.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "app_fixture.h"
#include "platform/dc.h"
#include "platform/menu.h"

using namespace kv;
using namespace kv::platform;

namespace {

class MenuColumns : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    frame = Start();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(later.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, frame, 5));
  }
  void TearDown() override {
    later.DestroyWindow();
    AppFixture::TearDown();
  }
  // Shows the popup at the frame's (40, 40) and runs `whileOpen` once it is
  // up; the menu's choice.
  UINT Track(CMenu& popup, CWnd* owner, std::function<void()> whileOpen) {
    later.action = [&] {
      if (!Backend().PopupMenuOpen()) {  // a busy machine: the timer came first
        later.SetTimer(1, 20);
        return;
      }
      whileOpen();
      if (Backend().PopupMenuOpen()) Backend().InjectKey(nullptr, VK_ESCAPE, 0, false);
      if (Backend().PopupMenuOpen()) Backend().InjectKey(nullptr, VK_ESCAPE, 0, false);
    };
    later.SetTimer(1, 50);
    return Backend().TrackPopupMenu(popup, frame->ClientToScreen(CPoint{40, 40}), owner);
  }
  CMainFrame* frame = nullptr;
  test::Later later;
};

// Three columns (a plain break, then a bar break) with a greyed item and a
// sub-menu: arrows move down a column and across to the nearest item of the
// next, letters choose or move between the items sharing them, Enter opens
// the sub-menu, Esc closes.
TEST_F(MenuColumns, KeysMoveAcrossColumns) {
  auto build = [](CMenu& m) {
    m.AppendMenu(MF_STRING, 1, "&Alpha");
    m.AppendMenu(MF_STRING, 2, "&Beta");
    m.AppendMenu(MF_STRING, 3, "&Gamma");
    m.AppendMenu(MF_STRING | MF_MENUBREAK, 4, "&Delta");
    m.AppendMenu(MF_STRING, 5, "&Epsilon");
    m.AppendMenu(MF_STRING | MF_GRAYED, 6, "&Zeta");
    m.AppendMenu(MF_STRING | MF_MENUBARBREAK, 7, "&Eta\tF3");
    CMenu* sub = m.AppendPopup("&Sub");
    sub->AppendMenu(MF_STRING, 11, "&One");
    sub->AppendMenu(MF_STRING, 12, "&Two");
  };
  const struct {
    std::vector<int> keys;
    UINT chosen;
  } kCases[] = {
      {{VK_DOWN, VK_RETURN}, 1},
      {{VK_DOWN, VK_RIGHT, VK_RETURN}, 4},
      {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RETURN, VK_DOWN, VK_RETURN}, 12},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_RETURN}, 3},
      {{VK_DOWN, VK_UP, VK_RETURN}, 0},  // Up from the first item wraps to the sub-menu: Enter opens it
      {{'D'}, 4},
      {{'E', VK_RETURN}, 5},
      {{'E', 'E', VK_RETURN}, 7},
      {{'Z'}, 0},
      {{'S', 'T'}, 12},
      {{VK_ESCAPE}, 0},
  };
  // The owner handles the commands: it greys the sub-menu's items it has
  // no handler for when the sub-menu opens.
  later.MapCommandRange(1, 12, [](UINT) {});
  for (const auto& c : kCases) {
    CMenu popup;
    build(popup);
    UINT chosen = Track(popup, &later, [&] {
      for (int k : c.keys) Backend().InjectKey(nullptr, k, 0, false);
    });
    EXPECT_EQ(chosen, c.chosen) << "keys " << c.keys.size() << " first " << c.keys.front();
  }
}

// The colour menu's pattern: sixteen owner-drawn cells, four to a column.
// The owner measures each once and paints it; each colour shows in its
// column and row on screen, the cell under the mouse is drawn selected and
// named to the owner, and a click chooses it.
class ColourCells : public CWnd {
 public:
  static COLORREF Colour(std::intptr_t i) { return RGB(40 + 13 * int(i), 200 - 11 * int(i), 255 - 15 * int(i)); }
  void OnMeasureItem(int, MEASUREITEMSTRUCT* m) override {
    if (m->CtlType != ODT_MENU) return;
    measured[m->itemID] = m->itemData;
    m->itemWidth = m->itemHeight = 18;
  }
  void OnDrawItem(int, DRAWITEMSTRUCT* d) override {
    if (d->CtlType != ODT_MENU) return;
    CDC* dc = d->hDC;
    CRect r = d->rcItem;
    dc->FillSolidRect(r, (d->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : RGB(255, 255, 255));
    dc->FillSolidRect(CRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, Colour(d->itemData));
    if (d->itemState & ODS_SELECTED) selectedDrawn = d->itemID;
  }
  void OnMenuSelect(UINT id, UINT flags, CMenu*) override {
    if (flags != 0xFFFF) hovered = id;
  }
  std::map<int, std::intptr_t> measured;
  int selectedDrawn = -1;
  UINT hovered = 0;
};

TEST_F(MenuColumns, OwnerDrawnCellsInColumns) {
  ColourCells owner;
  ASSERT_TRUE(owner.CreateWindowObj("CColourCells", "", WS_CHILD, CRect{0, 0, 1, 1}, frame, 6));
  CMenu popup;
  for (int i = 0; i < 16; ++i) popup.AppendOwnerDrawn(i > 0 && i % 4 == 0 ? unsigned(MF_MENUBREAK) : 0u, 19800 + i, i);
  std::map<int, CPoint> centre;  // each colour's middle on screen
  CRect box;
  UINT chosen = Track(popup, &owner, [&] {
    ASSERT_TRUE(Backend().PopupMenuRect(box));
    PixelImage shot;
    ASSERT_TRUE(Backend().GrabScreenImage(box, shot));
    std::map<int, std::pair<CPoint, int>> sums;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x)
        for (int i = 0; i < 16; ++i)
          if ((shot.Pixel(x, y) & 0xffffffu) == (PixelImage::FromColor(ColourCells::Colour(i)) & 0xffffffu)) {
            auto& s = sums[i];
            s.first.x += x, s.first.y += y, ++s.second;
          }
    for (auto& [i, s] : sums) centre[i] = CPoint{box.left + s.first.x / s.second, box.top + s.first.y / s.second};
    // The mouse over colour 6 selects it; a click chooses it.
    if (centre.count(6)) {
      Backend().InjectPopupMouse(MouseAction::Move, MouseButton::None, centre[6]);
      Backend().InjectPopupMouse(MouseAction::Click, MouseButton::Left, centre[6]);
    }
  });
  ASSERT_EQ(centre.size(), 16u) << "every colour shows";
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(owner.measured[19800 + i], i);
    const int column = i / 4, row = i % 4;
    // 14 x 14 colour squares in cells of 18: a column right of the last, a row below.
    if (column > 0) {
      EXPECT_GE(centre[i].x - centre[i - 4].x, 18) << i;
    }
    if (row > 0) {
      EXPECT_EQ(centre[i].y - centre[i - 1].y, 18) << i;
    }
    if (column > 0) {
      EXPECT_EQ(centre[i].y, centre[i - 4].y) << i;
    }
  }
  EXPECT_EQ(owner.hovered, 19806u);
  EXPECT_EQ(owner.selectedDrawn, 19806);
  EXPECT_EQ(chosen, 19806u);
  owner.DestroyWindow();
}

}  // namespace
