// Node labels on the schematic: with Node Numbers on every node shows its
// number in a box at its point (rounded for analog nodes, square for
// digital ones), a Select-mode press on a box drags it, and the offset it
// is left at stays with the node. Pixels of the window's picture are read
// at the places the label rule gives (text width + 5 wide, centred on the
// node, its top half a line above it).
#include <gtest/gtest.h>

#include "schematic/edit_modes.h"
#include "schematic/node_labels.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

// A vertical resistor (nodes 1 at 10,10 and 2 at 10,16) and an inverter
// (digital nodes 3 at 30,10 and 4 at 36,10).
constexpr const char* kCircuit =
    "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\nRot=1\r\n\r\n"
    "[Comp]\r\nName=Inverter\r\nGrid=30,10\r\nRot=0\r\n\r\n";

class NodeLabels : public SchematicWindow {
 protected:
  CCirDraw* OpenLabels() {
    CCirDraw* v = Open(WriteCircuit("labels.cir", kCircuit));
    if (v) frame_->ExecuteCommand(17403);  // Options > View > Node Numbers
    Repaint(v);
    return v;
  }
  void Repaint(CCirDraw* v) {
    PumpPendingMessages();
    if (v) v->UpdateWindow();
  }
  // The box the label rule gives a text at a point plus offset (drawing
  // units, which are pixels at scale 1 with the pane at the client's corner).
  // An analog/digital interface node's label stands a whole line above it.
  CRect Expected(CCirDraw* v, const std::string& text, CPoint point, bool interface = false) {
    MeasureContext measure;
    DrawContext& c = measure.With(v->doc.settings.nodeNumber);
    const int w = c.TextWidth(text) + 5, h = c.LineHeight();
    const int left = point.x - w / 2, top = point.y - (interface ? h : h / 2);
    return {left, top, left + w + (w % 2 == 0 ? 1 : 0), top + h + 1};
  }
  bool Ink(CCirDraw* v, int x, int y) {
    return v->BackingImage().Pixel(x, y) == PixelImage::FromColor(GetColorState().rows[v->doc.settings.nodeNumber.colour].rgb);
  }
  bool Blank(CCirDraw* v, int x, int y) {
    return v->BackingImage().Pixel(x, y) == PixelImage::FromColor(GetColorState().rows[v->doc.settings.background].rgb);
  }
  // The outline of a box: its four edges in ink (away from the corners,
  // which the rounding takes), the pixels outside them blank; the top-left
  // corner in ink only for a square box.
  void ExpectBox(CCirDraw* v, const CRect& b, bool square) {
    const int column = (b.left + b.right) / 2 + 1, row = (b.top + b.bottom) / 2 - 2;
    EXPECT_TRUE(Ink(v, column, b.top)) << b.left << "," << b.top;
    EXPECT_TRUE(Blank(v, column, b.top - 1));
    EXPECT_TRUE(Ink(v, b.left, row));
    EXPECT_TRUE(Blank(v, b.left - 1, row));
    EXPECT_TRUE(Ink(v, b.right - 1, row));
    EXPECT_TRUE(Blank(v, b.right, row));
    EXPECT_TRUE(Ink(v, column, b.bottom - 1));
    EXPECT_TRUE(Blank(v, column, b.bottom));
    EXPECT_EQ(Ink(v, b.left, b.top), square);
  }
  void Mouse(CCirDraw* v, MouseAction action, MouseButton button, CPoint client) {
    GetBackend()->InjectMouse(*v, action, button, client, 0, 0);
    PumpPendingMessages();
  }
  void Drag(CCirDraw* v, CPoint from, std::initializer_list<CPoint> to) {
    Mouse(v, MouseAction::Move, MouseButton::None, from);
    Mouse(v, MouseAction::Press, MouseButton::Left, from);
    for (CPoint p : to) Mouse(v, MouseAction::Move, MouseButton::Left, p);
    Mouse(v, MouseAction::Release, MouseButton::Left, *(to.end() - 1));
  }
  const NodeEntry& Entry(CCirDraw* v, int node) {
    for (const NodeEntry& e : v->doc.nodeTable)
      if (e.index >= 0 && e.node == node) return e;
    static NodeEntry none;
    return none;
  }
};

TEST_F(NodeLabels, EachNodeShowsItsNumberInABoxAtItsPoint) {
  CCirDraw* v = OpenLabels();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->PaneRect(3).TopLeft(), (CPoint{0, 0}));
  ASSERT_EQ(v->GetPaneScale(3), 1.0);
  const struct {
    int node;
    CPoint point;
    bool square;
  } kCases[] = {{1, {80, 80}, false}, {2, {80, 128}, false}, {3, {240, 80}, true}, {4, {288, 80}, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.node);
    ExpectBox(v, Expected(v, std::to_string(c.node), c.point), c.square);
  }
  // Node Numbers off: the boxes go.
  frame_->ExecuteCommand(17403);
  Repaint(v);
  for (const auto& c : kCases) {
    const CRect b = Expected(v, std::to_string(c.node), c.point);
    EXPECT_TRUE(Blank(v, b.left, b.top + 3)) << c.node;
  }
}

// A digital input on an analog node makes an interface node: its label
// names the node with "$ATOD", in a square box a whole line above the pin.
TEST_F(NodeLabels, AnInterfaceNodeIsLabelledALineHigher) {
  CCirDraw* v = Open(WriteCircuit("interface.cir",
      "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\nRot=0\r\n\r\n"
      "[Comp]\r\nName=Inverter\r\nGrid=30,10\r\nRot=0\r\n\r\n"
      "[Wire]\r\nGrids=16,20,30,20\r\n\r\n[Wire]\r\nGrids=30,20,30,10\r\n\r\n"));
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(17403);
  Repaint(v);
  ExpectBox(v, Expected(v, "2", {128, 160}), false);
  ExpectBox(v, Expected(v, "2$ATOD", {240, 80}, true), true);
}

// A press on a label drags it: its offset is the mouse point less the
// node's point; it is drawn where it was left (and nowhere on the way), and
// keeps its place through a repaint, a save and a reopening.
TEST_F(NodeLabels, APressOnALabelDragsIt) {
  CCirDraw* v = OpenLabels();
  ASSERT_NE(v, nullptr);
  const CRect home = Expected(v, "1", {80, 80});
  Drag(v, {80, 78}, {{150, 200}, {200, 300}});
  const NodeEntry& e = Entry(v, 1);
  EXPECT_EQ((CPoint{e.dx, e.dy}), (CPoint{200 - 80, 300 - 80}));
  // The resistor under the label's old place was neither selected nor moved.
  EXPECT_EQ(v->doc.items[0]->marks, 0);
  EXPECT_EQ((CPoint{v->doc.items[0]->x1, v->doc.items[0]->y1}), (CPoint{10, 10}));
  ExpectBox(v, Expected(v, "1", {200, 300}), false);
  const CRect between = Expected(v, "1", {150, 200});
  EXPECT_TRUE(Blank(v, between.left, between.top + 3));
  EXPECT_TRUE(Blank(v, home.left, home.top + 3));
  // The other labels stay.
  ExpectBox(v, Expected(v, "2", {80, 128}), false);

  v->Invalidate();
  Repaint(v);
  ExpectBox(v, Expected(v, "1", {200, 300}), false);
  EXPECT_TRUE(v->IsModified());
  const std::string path = Path("moved.cir");
  ASSERT_EQ(v->SaveToFile(path), 0);
  v->SetModified(false);
  frame_->DestroyWindow();
  v = Open(path);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((CPoint{Entry(v, 1).dx, Entry(v, 1).dy}), (CPoint{120, 220}));
  // Reset Node Positions brings it home.
  frame_->ExecuteCommand(kCmdResetNodePositions);
  Repaint(v);
  ExpectBox(v, home, false);
}

// Where a node's label is anchored no connection dot is drawn while the
// labels show, even with the label dragged away; with the labels off the
// junction's dot is back.
TEST_F(NodeLabels, NoDotWhereALabelIsAnchored) {
  CCirDraw* v = Open(WriteCircuit("junction.cir", std::string(kCircuit) +
                                                     "[Wire]\r\nGrids=4,10,10,10\r\n\r\n"
                                                     "[Wire]\r\nGrids=10,4,10,10\r\n\r\n"));
  ASSERT_NE(v, nullptr);
  Repaint(v);
  const uint32_t dot = PixelImage::FromColor(GetColorState().rows[v->doc.settings.pinConnection.colour].rgb);
  // Off the wires' lines, a dot's pixel beside the junction at (80, 80).
  auto dotShown = [&] { return v->BackingImage().Pixel(79, 79) == dot; };
  ASSERT_TRUE(dotShown());
  frame_->ExecuteCommand(17403);
  Repaint(v);
  Drag(v, {80, 78}, {{200, 300}});
  ASSERT_NE(Entry(v, 1).dx, 0);
  EXPECT_FALSE(dotShown());
  v->Invalidate();
  Repaint(v);
  EXPECT_FALSE(dotShown());
  frame_->ExecuteCommand(17403);
  Repaint(v);
  EXPECT_TRUE(dotShown());
}

// Zoomed out, the label is measured and dragged at the pane's scale: a
// press on its drawn box takes it, and the offset is in drawing units.
TEST_F(NodeLabels, ALabelIsTakenZoomedOut) {
  CCirDraw* v = OpenLabels();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdZoomOut);
  Repaint(v);
  const int pane = v->ActivePane();
  ASSERT_GT(v->GetPaneScale(pane), 1.0);
  const CPoint at = v->GridToClient({10, 10}, pane);
  Drag(v, {at.x, at.y - 1}, {{150, 150}});
  const CPoint to = v->ClientToEighths({150, 150}, pane);
  EXPECT_EQ((CPoint{Entry(v, 1).dx, Entry(v, 1).dy}), (CPoint{to.x - 80, to.y - 80}));
  EXPECT_EQ((CPoint{v->doc.items[0]->x1, v->doc.items[0]->y1}), (CPoint{10, 10}));
}

// A wire drawn with the mouse joins two nodes: the labels are numbered
// afresh at once, and the joined node's second label goes.
TEST_F(NodeLabels, LabelsFollowANewWire) {
  CCirDraw* v = Open(WriteCircuit("two.cir", "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\nRot=0\r\n\r\n"
                                              "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\nRot=0\r\n\r\n"));
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(17403);
  Repaint(v);
  const CRect fourth = Expected(v, "4", {128, 160});
  ExpectBox(v, fourth, false);
  frame_->ExecuteCommand(kModeWire);
  Drag(v, {128, 80}, {{128, 120}, {128, 160}});
  frame_->ExecuteCommand(kModeSelect);
  EXPECT_EQ(v->doc.nodeCount, 3);
  EXPECT_TRUE(Blank(v, fourth.left, (fourth.top + fourth.bottom) / 2 - 2));
  ExpectBox(v, Expected(v, "3", {80, 160}), false);
}

// With both node displays off there is no label to take: the same press
// takes the resistor beneath instead, and no label moves.
TEST_F(NodeLabels, NoLabelIsTakenWhileNoneIsShown) {
  CCirDraw* v = Open(WriteCircuit("labels.cir", kCircuit));
  ASSERT_NE(v, nullptr);
  Drag(v, {80, 78}, {{200, 300}});
  for (const NodeEntry& e : v->doc.nodeTable) EXPECT_EQ((CPoint{e.dx, e.dy}), (CPoint{0, 0}));
  EXPECT_NE((CPoint{v->doc.items[0]->x1, v->doc.items[0]->y1}), (CPoint{10, 10}));
}

}  // namespace
}  // namespace kv
