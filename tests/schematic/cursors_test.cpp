// The program's cursor pictures: each one points with a black pixel at its
// hot spot, has a white rim around its black so it shows on any background,
// and no two modes look alike. The list box item under the mouse, after the
// user scrolled the list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dialog.h"
#include "platform/window_class.h"
#include "schematic/cursors.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

TEST(EditCursors, HotSpotsRimsAndDistinctPictures) {
  constexpr int kIds[] = {kCursorSelect, kCursorComponent, kCursorText,      kCursorWire,    kCursorWireD,
                          kCursorHelp,   kCursorLine,      kCursorEllipse,   kCursorRectangle, kCursorDiamond,
                          kCursorArc,    kCursorPie,       kCursorFlag,      kCursorInfo,    kCursorTag,
                          kCursorColour, kCursorPanning,   kCursorCopyDrag};
  std::set<std::string> pictures;
  for (int id : kIds) {
    const platform::CursorImage* c = EditCursor(id);
    ASSERT_NE(c, nullptr) << id;
    std::string all;
    for (const std::string& row : c->rows) {
      ASSERT_EQ(row.size(), 32u) << id;
      all += row;
    }
    EXPECT_EQ(c->rows[c->hotY][size_t(c->hotX)], '#') << id;
    // No black pixel touches a clear one.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        if (c->rows[y][size_t(x)] != '#') continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && nx < 32 && ny >= 0 && ny < 32) { EXPECT_NE(c->rows[ny][size_t(nx)], '.') << id; }
          }
      }
    EXPECT_TRUE(pictures.insert(all).second) << id << " looks like another cursor";
  }
  EXPECT_EQ(EditCursor(1), nullptr);
}

class ListUnderCursor : public SchematicWindow {};

TEST_F(ListUnderCursor, ItemUnderTheMouseAfterScrolling) {
  CControl list;
  ASSERT_TRUE(list.CreateWindowObj("ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, {20, 20, 220, 140}, main_.get(), 500));
  for (int i = 0; i < 40; ++i) list.AddString("item " + std::to_string(i));
  PumpPendingMessages();
  CRect first, second;
  ASSERT_TRUE(list.GetItemRect(0, &first));
  ASSERT_TRUE(list.GetItemRect(1, &second));
  ASSERT_GT(first.Height(), 0);
  EXPECT_EQ(second.top, first.bottom);
  auto moveTo = [&](CPoint client) {
    GetBackend()->InjectMouse(list, MouseAction::Move, MouseButton::None, client, 0, 0);
    PumpPendingMessages();
  };
  const int h = first.Height(), x = first.left + 10;
  const struct {
    int wheelNotches;  // turned down before the move, over the list
    int row;           // the row of the list the mouse rests on, from the top
    int item;          // expected
  } kCases[] = {
      {0, 0, 0},
      {0, 2, 2},
      {1, 0, 3},  // a notch scrolls three items
      {1, 1, 7},
      {-2, 4, 4},  // back at the top
  };
  for (const auto& c : kCases) {
    if (c.wheelNotches) Wheel(list, {x, first.top + h / 2}, 0, -120 * c.wheelNotches);
    moveTo({x, first.top + c.row * h + h / 2});
    EXPECT_EQ(ListItemUnderCursor(list), c.item) << c.wheelNotches << " " << c.row;
  }
  // Below the last item or outside the list: none.
  list.ResetContent();
  list.AddString("only");
  PumpPendingMessages();
  moveTo({x, first.top + 3 * h + h / 2});
  EXPECT_EQ(ListItemUnderCursor(list), -1);
  moveTo({x, first.top + h / 2});
  EXPECT_EQ(ListItemUnderCursor(list), 0);
  list.DestroyWindow();
}

}  // namespace
}  // namespace kv
