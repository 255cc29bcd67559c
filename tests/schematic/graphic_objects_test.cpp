// Graphic objects: the flags and style a new object of a kind starts with,
// and the object dialog, whose change is one undo step that undoes and
// redoes to the same saved file and becomes the kind's style for the next
// object; OK without a change is no step.
#include <gtest/gtest.h>

#include <string>

#include "schematic/box_commands.h"
#include "schematic/extents.h"
#include "schematic/graphic_objects.h"
#include "schematic/style_pickers.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

uint16_t Kind(int kind) { return uint16_t(kind << 8); }

TEST(ObjectDefaults, FlagsAndFilledTracking) {
  InitObjectStyleDefaults();
  GetObjectStyleDefaults().flags[kGraphicLine] = uint16_t(Kind(kGraphicLine) | kLineEndOpenArrow);
  const struct {
    uint16_t flags, start, fill;
  } kCases[] = {
      {Kind(kGraphicLine), uint16_t(Kind(kGraphicLine) | kLineEndOpenArrow), 0},  // the stored word
      {Kind(kGraphicArc), Kind(kGraphicArc), 0},                                  // none stored
      {Kind(kGraphicEllipse), Kind(kGraphicEllipse), kTrackFilled},
      {Kind(kGraphicRectangle), Kind(kGraphicRectangle), kTrackFilled},
      {Kind(kGraphicDiamond), Kind(kGraphicDiamond), kTrackFilled},
      {Kind(kGraphicPicture), Kind(kGraphicPicture), kTrackFilled},
      {Kind(kGraphicPie), Kind(kGraphicPie), 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DefaultObjectFlags(c.flags), c.start) << c.flags;
    EXPECT_EQ(DefaultFillFlag(c.flags), c.fill) << c.flags;
  }
  InitObjectStyleDefaults();
}

class ObjectDialog : public SchematicWindow {
 protected:
  void SetUp() override {
    SchematicWindow::SetUp();
    InitObjectStyleDefaults();
  }
  void TearDown() override {
    InitObjectStyleDefaults();
    SchematicWindow::TearDown();
  }
  SchematicItem* Object(CCirDraw* v, int kind, int x1, int y1, int x2, int y2) {
    SchematicItem* it = v->doc.NewItem(kItemObject);
    it->styleBits = DefaultObjectFlags(Kind(kind));
    it->x1 = x1, it->y1 = y1, it->x2 = x2, it->y2 = y2;
    ApplyDefaultItemStyle(*v, *it);
    return it;
  }
  std::string Saved(CCirDraw* v) {
    const std::string path = Path("saved.cir");
    EXPECT_EQ(v->SaveToFile(path), 0);
    return test::AsString(test::ReadBytes(path));
  }
  // The next dialog is answered by `fill`, then OK.
  void Answer(std::function<void(CDialog&)> fill) {
    SetModalRunner([this, fill](CDialog& d) {
      caption_ = d.GetWindowText();
      fill(d);
      d.ClickButton(IDOK);
      return d.Result();
    });
  }
  std::string caption_;
};

TEST_F(ObjectDialog, AChangeIsOneStepAndTheKindsNextStyle) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  v->doc.settings.objectDefault.colour = 5;
  SchematicItem* ellipse = Object(v, kGraphicEllipse, 10, 10, 20, 16);
  EXPECT_EQ(ellipse->style.colour, 5);  // the window's object colour
  EXPECT_EQ(ellipse->style.weight, 1);
  EXPECT_EQ(ellipse->style.fillColour, kColourNone);
  const std::string before = Saved(v);
  Answer([](CDialog& d) {
    d.ClickButton(19800 + 2);           // green
    d.ClickButton(19865 + 14);          // a yellow fill
    d.GetDlgItem(18811)->SetCurSel(2);  // weight 3
  });
  EXPECT_EQ(ChangeObject(v, ellipse), 1);
  EXPECT_EQ(caption_, "Ellipse");
  EXPECT_EQ(ellipse->style.colour, 2);
  EXPECT_EQ(ellipse->style.fillColour, 14);
  EXPECT_EQ(ellipse->style.weight, 3);
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Change Object");
  const std::string after = Saved(v);
  ASSERT_NE(after, before);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(v), before);
  frame_->ExecuteCommand(kCmdEditRedo);
  EXPECT_EQ(Saved(v), after);
  // The next ellipse is drawn like the changed one; a line keeps its own.
  SchematicItem* next = Object(v, kGraphicEllipse, 30, 10, 40, 16);
  EXPECT_EQ(next->style.colour, 2);
  EXPECT_EQ(next->style.weight, 3);
  EXPECT_EQ(next->style.fillColour, 14);
  SchematicItem* line = Object(v, kGraphicLine, 30, 20, 40, 20);
  EXPECT_EQ(line->style.colour, 5);
  EXPECT_EQ(line->style.weight, 1);
}

TEST_F(ObjectDialog, FlagsOfLinesAndRectanglesAndNoChange) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  SchematicItem* line = Object(v, kGraphicLine, 10, 10, 20, 10);
  Answer([](CDialog& d) { d.GetDlgItem(18812)->SetCurSel(kLineEndFilledArrow); });
  EXPECT_EQ(ChangeObject(v, line), 1);
  EXPECT_EQ(line->styleBits, Kind(kGraphicLine) | kLineEndFilledArrow);
  EXPECT_EQ(DefaultObjectFlags(Kind(kGraphicLine)), Kind(kGraphicLine) | kLineEndFilledArrow);
  SchematicItem* box = Object(v, kGraphicRectangle, 10, 20, 20, 30);
  Answer([](CDialog& d) { d.CheckDlgButton(18804, 1); });
  EXPECT_EQ(ChangeObject(v, box), 1);
  EXPECT_EQ(caption_, "Rectangle");
  EXPECT_EQ(box->styleBits, Kind(kGraphicRectangle) | kObjectRoundCorners);
  // OK with nothing changed: no step, the rectangle's step stays.
  const std::string before = Saved(v);
  Answer([](CDialog&) {});
  EXPECT_EQ(ChangeObject(v, box), 0);
  EXPECT_EQ(v->CurrentUndo()->name, "Change Object");
  EXPECT_EQ(Saved(v), before);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(box->styleBits, Kind(kGraphicRectangle));
  EXPECT_EQ(line->styleBits, Kind(kGraphicLine) | kLineEndFilledArrow);
}

// A double click on an object opens its dialog; on a grid text, the sheet.
TEST_F(ObjectDialog, ADoubleClickOpensTheDialogOfWhatIsUnderIt) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  SchematicItem* line = Object(v, kGraphicLine, 10, 10, 30, 10);
  v->UpdateWindow();
  const int pane = v->ActivePane();
  const CPoint at = v->DocToPane({20, 10}, pane);
  const CPoint client{at.x + v->PaneRect(pane).left, at.y + v->PaneRect(pane).top};
  Answer([](CDialog& d) { d.GetDlgItem(18811)->SetCurSel(4); });
  GetBackend()->InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, client, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(caption_, "Line");
  EXPECT_EQ(line->style.weight, 5);
}

}  // namespace
}  // namespace kv
