// A part placed with the mouse keeps its own colours: the ghost that shows
// where the next part would go is not drawn over it (its XOR turned a red
// selected part cyan and a blue one yellow, and after a turn while the
// button was held it left the unturned symbol over the turned part). Once
// the mouse moves on, the ghost follows it again.
#include <gtest/gtest.h>

#include <string>

#include "drawing_fixture.h"
#include "platform/pixel_image.h"

namespace kv::test {
namespace {

class PlacementColours : public SchematicDrawing {
 protected:
  // What the screen shows around a grid point of the drawing.
  PixelImage Around(CPoint grid) {
    const CPoint at = view_->ClientToScreen(At(grid));
    PixelImage shot;
    EXPECT_TRUE(Backend().GrabScreenImage(CRect{at.x - 48, at.y - 48, at.x + 48, at.y + 48}, shot));
    return shot;
  }
  // Pixels neither white nor of the selection's red (the part, its name
  // and their smoothed edges are red on white).
  static int Foreign(const PixelImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) {
        const std::uint32_t p = shot.Pixel(x, y) & 0xffffffu;
        const int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
        if (!(r == 255 && g == b)) ++n;
      }
    return n;
  }
  static int Ink(const PixelImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) n += (shot.Pixel(x, y) & 0xffffffu) != 0xffffffu;
    return n;
  }
};

TEST_F(PlacementColours, APlacedPartShowsInItsOwnColours) {
  SetModalRunner([](CDialog& d) {
    d.EndDialog(IDOK);
    return int(IDOK);
  });
  struct Case {
    const char* what;
    CPoint from, to;
    bool turn;
  };
  const Case cases[] = {{"dragged into place", {20, 20}, {24, 22}, false},
                        {"turned while held", {50, 20}, {54, 22}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChooseComponent("Resistor");
    Mouse(MouseAction::Move, MouseButton::None, c.from);
    Mouse(MouseAction::Press, MouseButton::Left, c.from);
    Mouse(MouseAction::Move, MouseButton::Left, c.to);
    if (c.turn) Key(VK_SPACE);
    Mouse(MouseAction::Release, MouseButton::Left, c.to);
    view_->UpdateWindow();
    const SchematicItem* part = Items(kItemPart).back();
    EXPECT_EQ(part->orientation != 0, c.turn);
    const PixelImage placed = Around(c.to);
    EXPECT_GT(Ink(placed), 50);
    EXPECT_EQ(Foreign(placed), 0);
    // The ghost comes back where the mouse goes next.
    const CPoint away{c.to.x, c.to.y + 20};
    Mouse(MouseAction::Move, MouseButton::None, away);
    EXPECT_GT(Ink(Around(away)), 50);
  }
}

}  // namespace
}  // namespace kv::test
