// Graphic objects: the flags and style a new object of a kind starts with,
// and the object dialog, whose change is one undo step that undoes and
// redoes to the same saved file and becomes the kind's style for the next
// object; OK without a change is no step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "schematic/box_commands.h"
#include "schematic/extents.h"
#include "schematic/graphic_objects.h"
#include "schematic/style_pickers.h"
#include "schematic_window_fixture.h"
#include "ui/draw_context.h"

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

// The colour cells of the object dialog as the user sees and clicks them:
// every cell in its palette colour, the object's colour sunken; a filled
// kind offers "No Color" for its border and its fill (sunken while it has
// none), a line does not. A click on a fill cell chooses it.
TEST_F(ObjectDialog, ColourCellsShowTheColoursAndAreClicked) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  DrawContext colours;
  const COLORREF shadow = colours.ColorOf(kFirstSystemColor + 6), light = colours.ColorOf(kFirstSystemColor + 7);
  auto grab = [](CWnd& w) {
    PixelImage image;
    EXPECT_TRUE(GetBackend()->GrabWindowImage(w, image));
    return image;
  };
  auto near = [](std::uint32_t p, COLORREF c) {
    const COLORREF q = PixelImage::ToColor(p);
    return std::abs(GetRValue(q) - GetRValue(c)) <= 2 && std::abs(GetGValue(q) - GetGValue(c)) <= 2 &&
           std::abs(GetBValue(q) - GetBValue(c)) <= 2;
  };
  // The top of a cell's bevel: shadow when sunken, highlight when raised.
  auto sunken = [&](CDialog& d, UINT id) {
    CWnd* c = d.GetDlgItem(id);
    return c && near(grab(*c).Pixel(c->GetClientRect().Width() / 2, 2), shadow);
  };
  auto raised = [&](CDialog& d, UINT id) {
    CWnd* c = d.GetDlgItem(id);
    return c && near(grab(*c).Pixel(c->GetClientRect().Width() / 2, 2), light);
  };
  auto middle = [&](CDialog& d, UINT id) {
    CWnd* c = d.GetDlgItem(id);
    const CRect r = c->GetClientRect();
    return grab(*c).Pixel(r.Width() / 2, r.Height() / 2);
  };
  constexpr UINT kBorder = 19800, kFill = 19865, kNone = 64;

  SchematicItem* ellipse = Object(v, kGraphicEllipse, 10, 10, 20, 16);
  ellipse->style.colour = 12;
  Answer([&](CDialog& d) {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    for (UINT cell : {0u, 9u, 12u, 37u, 63u})
      EXPECT_TRUE(near(middle(d, kBorder + cell), PaletteColorRef(int(cell), true))) << cell;
    EXPECT_TRUE(sunken(d, kBorder + 12));
    EXPECT_TRUE(raised(d, kBorder + 9));
    EXPECT_NE(d.GetDlgItem(kBorder + kNone), nullptr);
    EXPECT_TRUE(sunken(d, kFill + kNone));
    CWnd* yellow = d.GetDlgItem(kFill + 14);
    ASSERT_NE(yellow, nullptr);
    const CRect r = yellow->GetClientRect();
    GetBackend()->InjectMouse(*yellow, MouseAction::Click, MouseButton::Left, {r.Width() / 2, r.Height() / 2}, 0, 0);
    PumpPendingMessages();
    EXPECT_TRUE(sunken(d, kFill + 14));
    EXPECT_TRUE(raised(d, kFill + kNone));
  });
  EXPECT_EQ(ChangeObject(v, ellipse), 1);
  EXPECT_EQ(ellipse->style.fillColour, 14);

  SchematicItem* line = Object(v, kGraphicLine, 10, 20, 20, 20);
  bool looked = false;
  Answer([&](CDialog& d) {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    looked = true;
    EXPECT_EQ(d.GetDlgItem(kBorder + kNone), nullptr);
    EXPECT_TRUE(sunken(d, kBorder + line->style.colour));
  });
  EXPECT_EQ(ChangeObject(v, line), 0);
  EXPECT_TRUE(looked);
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

// The tools draw objects with the mouse: each one step "Add <kind>" whose
// Undo and Redo give back the file; a rectangle dragged flat is nothing, a
// flat line is a line. A selected object's handles resize it as the step
// "Resize Object": a line by its ends, a diamond by its side middles only.
TEST_F(ObjectDialog, ToolsDrawObjectsAndHandlesResizeThem) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  auto mouse = [v](MouseAction action, MouseButton button, CPoint grid) {
    GetBackend()->InjectMouse(*v, action, button, v->GridToClient(grid, v->ActivePane()), 0, 0);
    PumpPendingMessages();
  };
  auto drag = [&](std::vector<CPoint> path) {
    mouse(MouseAction::Move, MouseButton::None, path.front());
    mouse(MouseAction::Press, MouseButton::Left, path.front());
    for (size_t i = 1; i < path.size(); ++i) mouse(MouseAction::Move, MouseButton::Left, path[i]);
    mouse(MouseAction::Release, MouseButton::Left, path.back());
  };
  auto objects = [v] {
    std::vector<SchematicItem*> out;
    for (auto& it : v->doc.items)
      if (it->kind == kItemObject) out.push_back(it.get());
    return out;
  };
  auto corners = [](const SchematicItem* it) { return CRect{it->x1, it->y1, it->x2, it->y2}; };
  // The saved file without the page's last click ("Grid="), which is where
  // a paste goes, not part of the drawing.
  auto saved = [&] {
    const std::string all = Saved(v);
    std::string out;
    for (size_t at = 0; at < all.size();) {
      const size_t end = std::min(all.find('\n', at), all.size() - 1);
      if (all.compare(at, 5, "Grid=") != 0) out += all.substr(at, end - at + 1);
      at = end + 1;
    }
    return out;
  };
  auto expectUndoRedo = [&](const std::string& before, const std::string& after, const char* what) {
    frame_->ExecuteCommand(kCmdEditUndo);
    EXPECT_EQ(saved(), before) << what << " undone";
    frame_->ExecuteCommand(kCmdEditRedo);
    EXPECT_EQ(saved(), after) << what << " redone";
  };

  const std::string empty = saved();
  frame_->ExecuteCommand(17569);  // Ellipse
  drag({{10, 10}, {14, 12}, {20, 16}});
  ASSERT_EQ(objects().size(), 1u);
  EXPECT_EQ(GraphicKindOf(objects()[0]->styleBits), kGraphicEllipse);
  EXPECT_EQ(corners(objects()[0]), (CRect{10, 10, 20, 16}));
  EXPECT_EQ(v->CurrentUndo()->name, "Add Ellipse");
  expectUndoRedo(empty, saved(), "ellipse");

  frame_->ExecuteCommand(17570);  // Rectangle, dragged flat: nothing
  drag({{30, 10}, {35, 10}, {40, 10}});
  EXPECT_EQ(objects().size(), 1u);
  frame_->ExecuteCommand(17568);  // Line, flat: a line
  drag({{30, 20}, {35, 20}, {40, 20}});
  ASSERT_EQ(objects().size(), 2u);
  SchematicItem* line = objects()[0];  // new objects go under the others
  EXPECT_EQ(GraphicKindOf(line->styleBits), kGraphicLine);
  EXPECT_EQ(corners(line), (CRect{30, 20, 40, 20}));
  EXPECT_TRUE(line->marks & kMarkSelected);

  // The line's second end follows the mouse; its first stays.
  frame_->ExecuteCommand(17561);  // Select
  const std::string lined = saved();
  drag({{40, 20}, {42, 22}, {44, 24}});
  EXPECT_EQ(corners(line), (CRect{30, 20, 44, 24}));
  EXPECT_EQ(v->CurrentUndo()->name, "Resize Object");
  expectUndoRedo(lined, saved(), "line end");

  // A diamond's corner is no handle; its top middle is.
  frame_->ExecuteCommand(17571);
  drag({{50, 10}, {55, 15}, {60, 20}});
  frame_->ExecuteCommand(17561);
  SchematicItem* diamond = objects()[0];
  ASSERT_EQ(GraphicKindOf(diamond->styleBits), kGraphicDiamond);
  drag({{50, 10}, {48, 8}, {46, 6}});
  EXPECT_EQ(corners(diamond), (CRect{50, 10, 60, 20}));
  mouse(MouseAction::Click, MouseButton::Left, {55, 10});  // that press deselected it: a click on its outline
  ASSERT_TRUE(diamond->marks & kMarkSelected);
  drag({{55, 10}, {55, 8}, {55, 6}});
  EXPECT_EQ(corners(diamond), (CRect{50, 6, 60, 20}));
}

}  // namespace
}  // namespace kv
