// The program's cursor pictures: each one points with a black pixel at its
// hot spot, has a white rim around its black so it shows on any background,
// and no two modes look alike.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/window_class.h"
#include "schematic/cursors.h"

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
            if (nx >= 0 && nx < 32 && ny >= 0 && ny < 32) EXPECT_NE(c->rows[ny][size_t(nx)], '.') << id;
          }
      }
    EXPECT_TRUE(pictures.insert(all).second) << id << " looks like another cursor";
  }
  EXPECT_EQ(EditCursor(1), nullptr);
}

}  // namespace
}  // namespace kv
