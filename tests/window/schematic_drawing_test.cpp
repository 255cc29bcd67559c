// Drawing in the schematic window with the mouse and the keyboard, as a
// designer does: parts chosen from the Component menu and placed with a
// click, wires drawn as L shapes, selections dragged with their wires
// stretching, the split bars dragged; each edit one undo step whose Undo
// and Redo give back the circuit exactly (compared as saved files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "app/main_app.h"
#include "app/open_documents.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "core/history_list.h"
#include "core/memory.h"
#include "engine/engine_state.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "platform/menu.h"
#include "platform/window_backend.h"
#include "schematic/box_commands.h"
#include "schematic/cursors.h"
#include "schematic/drag_tracker.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "plot_pixels.h"
#include "schematic/schematic_view.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "schematic/attribute_dialog.h"
#include "startup_fixture.h"
#include "status_watch.h"
#include "ui/circuit_text_view.h"
#include "ui/status_bar2.h"
#include "ui/file_kinds.h"
#include "ui/undo_record.h"

namespace kv::test {
namespace {


// A resistor chosen in the Component menu goes down where the user clicks,
// named R1, and the next one R2; each placement is one undo step.
TEST_F(SchematicDrawing, PartsFromTheComponentMenuArePlacedAndNamed) {
  const std::string empty = Saved();
  ChooseComponent("Resistor");
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "Resistor");
  EXPECT_EQ(view_->editMode, kModeComponent);
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  SchematicItem* r1 = Items(kItemPart)[0];
  EXPECT_EQ(r1->x1, 10);
  EXPECT_EQ(r1->y1, 10);
  EXPECT_EQ(r1->AttrText(kAttrPart), "R1");
  const std::string one = Saved();
  ExpectUndoRedo(empty, one, "place");
  Click({10, 20});
  ASSERT_EQ(Items(kItemPart).size(), 2u);
  EXPECT_EQ(Items(kItemPart)[1]->AttrText(kAttrPart), "R2");
}

// A new resistor takes the value of the resistors already drawn, as its
// attribute dialog shows on opening; a new part whose dialog is cancelled
// is gone with its undo step, and its name is handed out again.
TEST_F(SchematicDrawing, NewPartsTakeTheirKinsValueAndCancelledOnesLeaveNoTrace) {
  std::vector<std::string> seen;  // "name=value" as each dialog opens
  bool cancel = false;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ASSERT_NE(dynamic_cast<CAttributeDlg*>(&d), nullptr);
    CControl* list = d.GetDlgItem(kAttrList);
    CControl* value = d.GetDlgItem(kAttrValueCombo);
    std::string name = list->GetItemText(0);
    name = name.substr(name.rfind('\t') + 1);
    seen.push_back(name + "=" + value->GetWindowText());
    if (name == "R1") TypeInto(value, "10k");
    ClickOn(d.GetDlgItem(cancel ? IDCANCEL : IDOK));
  }));
  Place("Resistor", {10, 10});
  Place("Resistor", {10, 20});
  EXPECT_EQ(seen, (std::vector<std::string>{"R1=", "R2=10k"}));
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrValue), "10k");
  const std::string two = Saved();
  const std::string undoName = view_->CurrentUndo() ? view_->CurrentUndo()->name : "";
  cancel = true;
  Click({10, 30});
  EXPECT_EQ(Saved(), two);
  EXPECT_EQ(view_->CurrentUndo() ? view_->CurrentUndo()->name : "", undoName);
  cancel = false;
  Click({10, 40});
  EXPECT_EQ(seen, (std::vector<std::string>{"R1=", "R2=10k", "R3=10k", "R3=10k"}));
}

// A placed part's attribute texts are laid out for it: the texts stack one
// line apart from the definition's label offset (not all at the part's
// origin, over each other), and the file keeps these places.
TEST_F(SchematicDrawing, PlacedPartsLayTheirAttributeTextsOut) {
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (dynamic_cast<CAttributeDlg*>(&d)) TypeInto(d.GetDlgItem(kAttrValueCombo), "10k");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  Place("Resistor", {20, 20});
  Key(VK_ESCAPE);
  SchematicItem* r = Items(kItemPart)[0];
  ASSERT_NE(r->def, nullptr);
  const ComponentDef& def = *r->def;
  // The texts in list order: name and offset.
  using Texts = std::vector<std::pair<std::string, CPoint>>;
  auto texts = [](const SchematicItem& item) {
    Texts out;
    for (const Attribute& a : item.attributes)
      if (!AttrDisplayText(&a, a.flags).empty()) out.push_back({a.Name(), CPoint{a.offsetX, a.offsetY}});
    return out;
  };
  const Texts before = texts(*r);
  ASSERT_GE(before.size(), 2u);  // R1, 10k, ...
  EXPECT_EQ(before[0].second, (CPoint{def.LabelOffset[0], def.LabelOffset[1]}));
  for (size_t i = 1; i < before.size(); ++i) {
    EXPECT_EQ(before[i].second.x, before[0].second.x);
    EXPECT_GT(before[i].second.y, before[i - 1].second.y);
  }
  // Saved and read back, the texts keep their places.
  Saved("laid.cir");
  CircuitDocument read;
  ASSERT_EQ(LoadCircuitFile(read, (fs::path(folder_) / "laid.cir").string()), 0);
  ASSERT_EQ(read.items.size(), 1u);
  for (const auto& [name, offset] : texts(*read.items[0])) {
    const auto it = std::find_if(before.begin(), before.end(), [&name = name](const auto& t) { return t.first == name; });
    ASSERT_NE(it, before.end()) << name;
    EXPECT_EQ(offset, it->second) << name;
  }
}

// Placed parts write their names and values beside their bodies, never
// over them; the sources stand upright, + at the top, with a + sign beside
// the top lead that reads at the default zoom.
TEST_F(SchematicDrawing, AttributeTextsStandClearOfTheBodiesAndSourcesStandUpright) {
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (dynamic_cast<CAttributeDlg*>(&d)) TypeInto(d.GetDlgItem(kAttrValueCombo), "SINE1K");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  struct Case {
    const char* part;
    bool source;
  };
  const Case kCases[] = {{"Resistor", false}, {"Capacitor", false}, {"Inductor", false},  {"Diode", false},
                         {"Battery", true},   {"V", true},          {"Sine Source", true}, {"Pulse Source", true}};
  int x = 10;
  for (const Case& c : kCases) {
    Place(c.part, {x, 20});
    x += 12;
  }
  Key(VK_ESCAPE);
  Key('E', MOD_CONTROL);
  frame_->ExecuteCommand(kCmdEditSelectAll);
  Click({5, 50});  // nothing selected: every part in its own colours
  view_->UpdateWindow();
  const std::vector<SchematicItem*> parts = Items(kItemPart);
  ASSERT_EQ(parts.size(), std::size(kCases));
  const CPoint origin = At({0, 0}), unit = At({8, 8});
  const double pixelsPerEighth = (unit.x - origin.x) / 64.0;
  for (size_t i = 0; i < parts.size(); ++i) {
    SchematicItem& part = *parts[i];
    const Case& c = kCases[i];
    const CRect body = ItemExtent(part);
    int shown = 0;
    for (const Attribute& a : part.attributes) {
      if (!(a.flags & (kAttrShowName | kAttrShowValue)) || AttrDisplayText(&a, a.flags).empty()) continue;
      ++shown;
      const CRect& t = a.displayRect;
      const bool overlaps = t.left < body.right && body.left < t.right && t.top < body.bottom && body.top < t.bottom;
      EXPECT_FALSE(overlaps) << c.part << " " << AttrDisplayText(&a, a.flags) << ": text " << t.left << "," << t.top
                             << "-" << t.right << "," << t.bottom << " body " << body.left << "," << body.top << "-"
                             << body.right << "," << body.bottom;
    }
    EXPECT_GE(shown, 1) << c.part;  // its name at least
    if (!c.source) continue;
    // Upright: the first pin (+) above the second, in one column.
    EXPECT_EQ(part.orientation, 1) << c.part;
    // The + sign right of the top lead, 8 eighths right and 4 down of the
    // pin: ink on both of its bars.
    const CPoint pin = At({part.x1, part.y1});
    const int cx = pin.x + int(std::lround(8 * pixelsPerEighth)), cy = pin.y + int(std::lround(4 * pixelsPerEighth));
    const int reach = int(std::lround(3 * pixelsPerEighth));
    EXPECT_GE(test::CountDark(view_->BackingImage(), {cx - reach, cy, cx + reach + 1, cy + 1}), reach) << c.part;
    EXPECT_GE(test::CountDark(view_->BackingImage(), {cx, cy - reach, cx + 1, cy + reach + 1}), reach) << c.part;
  }
}

// The right button pressed while the left one holds a part: a copy of the
// part follows the mouse, turned a quarter, named on; the part stays.
TEST_F(SchematicDrawing, TheRightButtonUnderTheLeftCopiesAndTurns) {
  Place("Resistor", {20, 20});
  Key(VK_ESCAPE);
  const std::string one = Saved();
  const int orientation = Items(kItemPart)[0]->orientation;
  Mouse(MouseAction::Move, MouseButton::None, {23, 20});
  Mouse(MouseAction::Press, MouseButton::Left, {23, 20});
  Mouse(MouseAction::Press, MouseButton::Right, {23, 20});
  Mouse(MouseAction::Release, MouseButton::Right, {23, 20});
  Mouse(MouseAction::Move, MouseButton::Left, {23, 25});
  Mouse(MouseAction::Move, MouseButton::Left, {23, 30});
  Mouse(MouseAction::Release, MouseButton::Left, {23, 30});
  const std::vector<SchematicItem*> parts = Items(kItemPart);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ((CPoint{parts[0]->x1, parts[0]->y1}), (CPoint{20, 20}));
  EXPECT_EQ(parts[0]->orientation, orientation);
  EXPECT_NE(parts[1]->orientation, orientation);
  EXPECT_GT(parts[1]->y1, 20);
  EXPECT_EQ(parts[1]->AttrText(kAttrPart), "R2");
  ExpectUndoRedo(one, Saved(), "copy drag");
}

// Wires are drawn as an L: the first move decides which leg comes first,
// the right button bends it the other way, Shift keeps one straight leg; a
// click without a move draws nothing; an end in the middle of a wire
// splits it there, and an end one step beside a pin lands on the pin.
TEST_F(SchematicDrawing, WiresAreDrawnAsLShapesAndJoinAtPins) {
  const std::string empty = Saved();
  Key('W', MOD_CONTROL);
  EXPECT_EQ(view_->editMode, kModeWire);
  Wire({{10, 10}, {14, 11}, {20, 20}});
  EXPECT_EQ(Wires(), (std::vector<Segment>{{10, 10, 20, 10}, {20, 10, 20, 20}}));
  ExpectUndoRedo(empty, Saved(), "wire");

  // Vertical first when the first move goes down; the right button bends it.
  Wire({{30, 10}, {30, 14}, {40, 20}});
  EXPECT_EQ(Wires().back(), (Segment{30, 20, 40, 20}));
  Mouse(MouseAction::Move, MouseButton::None, {50, 10});
  Mouse(MouseAction::Press, MouseButton::Left, {50, 10});
  Mouse(MouseAction::Move, MouseButton::Left, {51, 14});
  Mouse(MouseAction::Move, MouseButton::Left, {60, 20});
  Mouse(MouseAction::Click, MouseButton::Right, {60, 20});
  Mouse(MouseAction::Release, MouseButton::Left, {60, 20});
  const std::vector<Segment> bent = Wires();
  EXPECT_EQ(std::vector<Segment>(bent.end() - 2, bent.end()), (std::vector<Segment>{{50, 10, 60, 10}, {60, 10, 60, 20}}));

  // A click draws nothing.
  const size_t count = Wires().size();
  Click({70, 10});
  EXPECT_EQ(Wires().size(), count);

  // An end inside the first wire splits it (the next node update rewires).
  Wire({{15, 4}, {15, 10}});
  view_->UpdateWindow();
  const std::vector<Segment> split = Wires();
  EXPECT_NE(std::find(split.begin(), split.end(), Segment{10, 10, 15, 10}), split.end());
  EXPECT_NE(std::find(split.begin(), split.end(), Segment{15, 10, 20, 10}), split.end());

  // Node Snap (on by default): one step beside a resistor's pin is the pin.
  Place("Resistor", {30, 30});
  Wire({{36, 40}, {37, 36}, {37, 31}});
  view_->UpdateWindow();
  EXPECT_EQ(Wires().back(), (Segment{36, 30, 36, 40}));
}

// Shift held while a new object's corner is dragged makes it square: the
// longer side is cut to the shorter, whichever way the drag goes.
TEST_F(SchematicDrawing, ShiftDrawsSquareObjects) {
  struct Case { int command; CPoint from, to; CRect expected; };
  const Case cases[] = {
      {17569, {10, 10}, {20, 14}, {10, 10, 14, 14}},  // Ellipse, wide: a circle
      {17570, {40, 30}, {34, 20}, {34, 24, 40, 30}},  // Rectangle, up and left, tall
  };
  for (const Case& c : cases) {
    frame_->ExecuteCommand(c.command);
    Mouse(MouseAction::Move, MouseButton::None, c.from);
    Mouse(MouseAction::Press, MouseButton::Left, c.from);
    Mouse(MouseAction::Move, MouseButton::Left, {c.from.x + 1, c.from.y + 1}, MOD_SHIFT);
    Mouse(MouseAction::Move, MouseButton::Left, c.to, MOD_SHIFT);
    Mouse(MouseAction::Release, MouseButton::Left, c.to, MOD_SHIFT);
    const std::vector<SchematicItem*> objects = Items(kItemObject);
    ASSERT_FALSE(objects.empty()) << c.command;
    const SchematicItem* o = objects.front();  // new objects go under the others
    CRect r{o->x1, o->y1, o->x2, o->y2};
    NormalizeRect(r);
    EXPECT_EQ(r, c.expected) << c.command;
  }
}

// The selection box's handles: the top-left one keeps the bottom-right
// corner where it is; a middle one moves its edge alone.
TEST_F(SchematicDrawing, BoxHandlesMoveTheirCornerOrEdge) {
  Drag({{10, 10}, {14, 12}, {20, 16}});
  ASSERT_EQ(view_->selectBox, (CRect{10, 10, 20, 16}));
  const struct { std::vector<CPoint> path; CRect box; } steps[] = {
      {{{10, 10}, {8, 8}, {6, 4}}, {6, 4, 20, 16}},       // top-left handle
      {{{13, 16}, {14, 18}, {15, 20}}, {6, 4, 20, 20}},   // bottom middle: the x of the mouse does not count
      {{{20, 12}, {24, 12}, {26, 13}}, {6, 4, 26, 20}},   // right middle
  };
  for (const auto& step : steps) {
    Drag(step.path);
    EXPECT_EQ(view_->selectBox, step.box) << step.path.front().x << "," << step.path.front().y;
  }
}

// A part dragged with Rubberbanding on pulls its wires along; with it off
// the wires stay. A part dragged above the page's top edge brings the page
// back down so that its highest point is at y = 2.
TEST_F(SchematicDrawing, MovesStretchWiresAndStayInsideTheArea) {
  Place("Resistor", {20, 20});
  Key(VK_ESCAPE);
  Wire({{10, 20}, {20, 20}});
  Wire({{26, 20}, {36, 20}});
  Key(VK_ESCAPE);
  Click({60, 60});  // nothing there: deselects
  const std::string before = Saved();
  Key('R', MOD_CONTROL | MOD_SHIFT);  // Rubberbanding on
  ASSERT_TRUE(GetPreferences().operationalOptions & kOptRubberbanding);
  Drag({{23, 20}, {23, 22}, {23, 25}});
  SchematicItem* r = Items(kItemPart)[0];
  EXPECT_EQ((CPoint{r->x1, r->y1}), (CPoint{20, 25}));
  // Each wire ends on its pin again: the pins of a resistor are 6 apart.
  std::vector<Segment> w = Wires();
  auto touches = [&](int x, int y) {
    return std::any_of(w.begin(), w.end(), [&](const Segment& s) { return (s.x1 == x && s.y1 == y) || (s.x2 == x && s.y2 == y); });
  };
  EXPECT_TRUE(touches(20, 25));
  EXPECT_TRUE(touches(26, 25));
  EXPECT_TRUE(touches(10, 20));
  EXPECT_TRUE(touches(36, 20));
  ExpectUndoRedo(before, Saved(), "rubber-band move");
  frame_->ExecuteCommand(kCmdEditUndo);

  Key('R', MOD_CONTROL | MOD_SHIFT);  // off again
  Drag({{23, 20}, {23, 22}, {23, 25}});
  EXPECT_EQ(Wires(), (std::vector<Segment>{{10, 20, 20, 20}, {26, 20, 36, 20}}));
  frame_->ExecuteCommand(kCmdEditUndo);

  // Up and beyond the top edge: the page comes back down to y = 2.
  Drag({{23, 20}, {23, 10}, {23, -5}});
  int top = 30000;
  for (auto& it : view_->doc.items) top = std::min(top, ItemExtent(*it).top / 8);
  EXPECT_EQ(top, 2);
}

// With Rubberbanding a moved wire keeps its direction: its end joined to
// another wire moves only across it, and the joined wire's end follows.
TEST_F(SchematicDrawing, AMovedWireKeepsItsDirectionAndPullsItsJoin) {
  Key('R', MOD_CONTROL | MOD_SHIFT);  // Rubberbanding on
  ASSERT_TRUE(GetPreferences().operationalOptions & kOptRubberbanding);
  Wire({{10, 10}, {10, 20}});
  Wire({{10, 20}, {20, 20}});
  Key(VK_ESCAPE);
  Click({60, 60});
  const struct { CPoint to; std::vector<Segment> wires; } cases[] = {
      {{15, 17}, {{10, 10, 10, 17}, {10, 17, 20, 17}}},  // straight up by 3
      {{19, 17}, {{10, 10, 10, 17}, {10, 17, 24, 17}}},  // up 3 and right 4: the joined end stays on x = 10
  };
  for (const auto& c : cases) {
    Drag({{15, 20}, {15, 19}, c.to});
    EXPECT_EQ(Wires(), c.wires) << c.to.x << "," << c.to.y;
    frame_->ExecuteCommand(kCmdEditUndo);
    Click({60, 60});
  }
  Key('R', MOD_CONTROL | MOD_SHIFT);  // off again
}

// A part turned while it is dragged with Rubberbanding (the right button
// or Space under the left): the wires stretched to its pins keep their far
// ends where they were and end on the turned pins.
TEST_F(SchematicDrawing, ATurnDuringARubberBandMoveKeepsTheWiresFarEnds) {
  Place("Resistor", {20, 20});
  Key(VK_ESCAPE);
  Wire({{10, 20}, {20, 20}});
  Wire({{26, 20}, {36, 20}});
  Wire({{10, 20}, {10, 30}});
  Key(VK_ESCAPE);
  Click({60, 60});
  Key('R', MOD_CONTROL | MOD_SHIFT);  // Rubberbanding on
  ASSERT_TRUE(GetPreferences().operationalOptions & kOptRubberbanding);
  const std::string before = Saved();
  const std::function<void()> kTurns[] = {
      [&] { Mouse(MouseAction::Click, MouseButton::Right, {23, 22}); },
      [&] { Key(VK_SPACE); },
  };
  for (const auto& turn : kTurns) {
    Mouse(MouseAction::Move, MouseButton::None, {23, 20});
    Mouse(MouseAction::Press, MouseButton::Left, {23, 20});
    Mouse(MouseAction::Move, MouseButton::Left, {23, 22});
    turn();
    Mouse(MouseAction::Move, MouseButton::Left, {23, 25});
    Mouse(MouseAction::Release, MouseButton::Left, {23, 25});
    SchematicItem* r = Items(kItemPart)[0];
    EXPECT_EQ(r->orientation % 2, 1);
    CPoint pins[2];
    for (int i = 0; i < 2; ++i) GetPinPosition(*r, i, pins[i].x, pins[i].y);
    // Each wire from a fixed point ends on its own pin; the third one stays.
    const std::vector<Segment> w = Wires();
    auto joins = [&](CPoint fixed, CPoint pin) {
      return std::any_of(w.begin(), w.end(), [&](const Segment& s) {
        return (CPoint{s.x1, s.y1} == fixed && CPoint{s.x2, s.y2} == pin) ||
               (CPoint{s.x2, s.y2} == fixed && CPoint{s.x1, s.y1} == pin);
      });
    };
    EXPECT_TRUE(joins({10, 20}, pins[0]) && joins({36, 20}, pins[1]));
    EXPECT_NE(std::find(w.begin(), w.end(), Segment{10, 20, 10, 30}), w.end());
    view_->UpdateWindow();
    EXPECT_NE(r->nodes[0], r->nodes[1]);
    ExpectUndoRedo(before, Saved(), "turned move");
    frame_->ExecuteCommand(kCmdEditUndo);
    Click({60, 60});
  }
  Key('R', MOD_CONTROL | MOD_SHIFT);  // off again
}

// Node Snap (on by default) puts a single part released one step beside a
// wire onto it; two parts moved together land where the mouse put them.
// Ctrl drags a copy and leaves the part where it was.
TEST_F(SchematicDrawing, MovedPartsSnapAloneAndCtrlMovesACopy) {
  Place("Resistor", {20, 20});
  Place("Resistor", {20, 30});
  Key(VK_ESCAPE);
  Wire({{40, 10}, {40, 40}});
  Key(VK_ESCAPE);
  const std::vector<SchematicItem*> parts = Items(kItemPart);
  ASSERT_EQ(parts.size(), 2u);
  auto at = [](const SchematicItem* p) { return CPoint{p->x1, p->y1}; };

  Drag({{15, 15}, {20, 25}, {30, 35}});  // a box round both parts
  Drag({{23, 25}, {30, 25}, {36, 25}});  // R1's right pin ends at (39, 20), one step from the wire
  EXPECT_EQ(at(parts[0]), (CPoint{33, 20}));
  EXPECT_EQ(at(parts[1]), (CPoint{33, 30}));

  Click({60, 60});
  Drag({{36, 20}, {36, 21}});
  EXPECT_EQ(at(parts[0]), (CPoint{34, 21}));
  ASSERT_TRUE(parts[0]->marks & kMarkSelected);

  Drag({{37, 21}, {37, 30}, {37, 50}}, MOD_CONTROL);
  const std::vector<SchematicItem*> after = Items(kItemPart);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(at(after[0]), (CPoint{34, 21}));
  EXPECT_EQ(at(after[2]), (CPoint{34, 50}));
  EXPECT_NE(after[2]->AttrText(kAttrPart), after[0]->AttrText(kAttrPart));
}

// A part with a named node copied by a Ctrl drag is a circuit of its own,
// as a pasted copy is: the copy's part and node name are numbered on, so
// its node is not the original's.
TEST_F(SchematicDrawing, ACopyDraggedWithCtrlHasNodesOfItsOwn) {
  // R1 and R2 in series to ground at both ends, their junction named "out".
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}},
                           {"Ground", 20, 10, {}},
                           {"Resistor", 30, 10, {{"PART", "R2"}, {"VALUE", "1k"}}},
                           {"Ground", 36, 10, {}}},
                          "[Wire]\r\nGrids=26,10,30,10\r\n\r\n[Grid Text]\r\nText=out\r\nGrid=28,10\r\n\r\n"));
  Key('A', MOD_CONTROL);
  Drag({{23, 10}, {23, 12}, {23, 20}}, MOD_CONTROL);
  view_->UpdateWindow();
  std::vector<std::string> names;
  for (SchematicItem* p : Items(kItemPart)) names.push_back(p->AttrText(kAttrPart));
  EXPECT_EQ(names, (std::vector<std::string>{"R1", "", "R2", "", "R3", "", "R4", ""}));
  ASSERT_EQ(view_->doc.gridTexts.size(), 2u);
  const GridText& original = *view_->doc.gridTexts[0];
  const GridText& copy = *view_->doc.gridTexts[1];
  EXPECT_EQ(original.text, "out");
  EXPECT_NE(copy.text, "out");
  EXPECT_EQ(copy.y, 20);
  // Only the copy moved and stays selected.
  EXPECT_EQ(Items(kItemPart)[0]->y1, 10);
  EXPECT_FALSE(Items(kItemPart)[0]->marks & kMarkSelected);
  EXPECT_TRUE(Items(kItemPart)[4]->marks & kMarkSelected);
  // The build has a node for each name.
  NetlistCircuit circuit;
  ASSERT_EQ(BuildSchematicCircuit(circuit, view_->doc), 0) << (shown.empty() ? "" : shown.front());
  const int out = FindBuiltNode(circuit, original.text), copied = FindBuiltNode(circuit, copy.text);
  ReleaseSchematicBuild(circuit, view_->doc);
  EXPECT_GT(out, 0);
  EXPECT_GT(copied, 0);
  EXPECT_NE(out, copied);
}

// The cursor tells what a click will do: the mode's cursor in a pane, the
// select cursor while Shift is held, sizing cursors over the split bars. A
// split bar dragged with the mouse moves the split.
TEST_F(SchematicDrawing, CursorsFollowTheModeAndTheSplitBarsDrag) {
  Key('W', MOD_CONTROL);
  // The program's own cursor over the view (0 for a system one).
  auto cursorAt = [&](CPoint client, unsigned modifiers) {
    Backend().InjectMouse(*view_, MouseAction::Move, MouseButton::None, client, modifiers, 0);
    PumpPendingMessages();
    return Backend().NativeCursor(*view_) == ClassCursor::Image ? Backend().NativeCursorImage(*view_) : 0;
  };
  const CPoint inPane = At({20, 20});
  EXPECT_EQ(cursorAt(inPane, 0), kCursorWire);
  EXPECT_EQ(cursorAt(CPoint{inPane.x + 1, inPane.y}, MOD_SHIFT), kCursorSelect);
  EXPECT_EQ(cursorAt(inPane, 0), kCursorWire);
  Key('E', MOD_CONTROL);
  EXPECT_EQ(cursorAt(CPoint{inPane.x + 1, inPane.y}, 0), kCursorSelect);
  // Right-drag panning shows the panning cursor from the press.
  Backend().InjectMouse(*view_, MouseAction::Press, MouseButton::Right, inPane, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(Backend().NativeCursorImage(*view_), kCursorPanning);
  Backend().InjectMouse(*view_, MouseAction::Release, MouseButton::Right, inPane, 0, 0);
  PumpPendingMessages();

  frame_->ExecuteCommand(kCmdSplitVertical);
  const int split = view_->doc.layout.splitterX;
  ASSERT_GT(split, 100);
  Backend().InjectMouse(*view_, MouseAction::Move, MouseButton::None, {split + 1, 100}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(Backend().NativeCursor(*view_), ClassCursor::SizeWE);
  Backend().InjectMouse(*view_, MouseAction::Press, MouseButton::Left, {split + 1, 100}, 0, 0);
  Backend().InjectMouse(*view_, MouseAction::Move, MouseButton::Left, {split - 50, 110}, 0, 0);
  Backend().InjectMouse(*view_, MouseAction::Move, MouseButton::Left, {split - 99, 120}, 0, 0);
  Backend().InjectMouse(*view_, MouseAction::Release, MouseButton::Left, {split - 99, 120}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(view_->doc.layout.splitterX, split - 99);
  EXPECT_TRUE(view_->PaneExists(0));
  EXPECT_TRUE(view_->PaneExists(1));
}

// The crosshair runs through the grid point under the mouse and leaves no
// lines behind: not after the window was painted under it, not after a dialog opened over it and closed, not when the
// option is turned off.
TEST_F(SchematicDrawing, TheCrosshairLeavesNoLines) {
  Click({5, 5});  // the keys and the crosshair go to the drawing
  const PixelImage& image = view_->BackingImage();
  const CPoint corner = At({60, 40});
  const std::uint32_t ground = image.Pixel(corner.x + 4, corner.y + 3);
  // Between the grid dots, on the horizontal and the vertical line.
  auto linesAt = [&](CPoint grid) {
    const CPoint c = At(grid);
    return int(image.Pixel(c.x + 4, c.y) != ground) + int(image.Pixel(c.x, c.y + 4) != ground);
  };
  frame_->ExecuteCommand(17408);  // Options > View > Cross-hair Cursor
  ASSERT_TRUE(view_->drawState.displayOptions & kShowCrosshair);
  Mouse(MouseAction::Move, MouseButton::None, {20, 20});
  EXPECT_EQ(linesAt({20, 20}), 2);
  for (int i = 0; i < 2; ++i) {  // Pin Connections off and on: the window is painted
    frame_->ExecuteCommand(17405);
    PumpPendingMessages();
  }
  EXPECT_EQ(linesAt({20, 20}), 2);
  Mouse(MouseAction::Move, MouseButton::None, {40, 30});
  EXPECT_EQ(linesAt({20, 20}), 0);
  EXPECT_EQ(linesAt({40, 30}), 2);

  // The grid-text sheet opened by a click in Text mode, then cancelled.
  int sheets = 0;
  SetModalRunner([&sheets](CDialog& d) {
    ++sheets;
    d.ClickButton(IDCANCEL);
    return d.Result();
  });
  Key('T', MOD_CONTROL);
  Click({40, 30});
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(linesAt({40, 30}), 2);  // back where it was
  Key('E', MOD_CONTROL);
  Mouse(MouseAction::Move, MouseButton::None, {30, 25});
  EXPECT_EQ(linesAt({40, 30}), 0);
  EXPECT_EQ(linesAt({30, 25}), 2);

  frame_->ExecuteCommand(17408);
  EXPECT_EQ(linesAt({30, 25}), 0);
}

// A press on an attribute text picks it (its part shows selected); dragged,
// the text alone follows the mouse in drawing units while the part stays,
// as one undo step "Move". A text dragged back to where it was is no edit:
// the step before it stays.
TEST_F(SchematicDrawing, AnAttributeTextIsDraggedAlone) {
  Place("Resistor", {20, 20});
  Key(VK_ESCAPE);
  Click({60, 60});
  view_->UpdateWindow();
  SchematicItem* r = Items(kItemPart)[0];
  const Attribute* name = r->FindAttr(kAttrPart);
  ASSERT_NE(name, nullptr);
  ASSERT_TRUE(name->flags & (kAttrShowName | kAttrShowValue));
  const CPoint offset{name->offsetX, name->offsetY};
  CRect text = view_->EighthsToClient(name->displayRect, 3);
  NormalizeRect(text);
  const CPoint at{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
  auto mouse = [&](MouseAction action, MouseButton button, CPoint p) {
    Backend().InjectMouse(*view_, action, button, p, 0, 0);
    PumpPendingMessages();
  };
  auto drag = [&](CPoint to) {
    mouse(MouseAction::Move, MouseButton::None, at);
    mouse(MouseAction::Press, MouseButton::Left, at);
    mouse(MouseAction::Move, MouseButton::Left, {at.x + 3, at.y + 2});
    mouse(MouseAction::Move, MouseButton::Left, to);
    mouse(MouseAction::Release, MouseButton::Left, to);
  };
  const std::string before = Saved();
  mouse(MouseAction::Click, MouseButton::Left, at);
  EXPECT_TRUE(r->marks & kMarkSelected);
  EXPECT_EQ(view_->PickedAttribute(), name);
  drag({at.x + 17, at.y + 9});
  const double scale = view_->GetPaneScale(3);
  EXPECT_EQ((CPoint{name->offsetX, name->offsetY}), (CPoint{offset.x + int(17 * scale), offset.y + int(9 * scale)}));
  EXPECT_EQ((CPoint{r->x1, r->y1}), (CPoint{20, 20}));
  ASSERT_NE(view_->CurrentUndo(), nullptr);
  EXPECT_EQ(view_->CurrentUndo()->name, "Move");
  const std::string after = Saved();
  EXPECT_NE(after, before);
  ExpectUndoRedo(before, after, "attribute text drag");

  // Out and back: nothing changes and Undo still takes back the drag above.
  view_->UpdateWindow();
  r = Items(kItemPart)[0];
  name = r->FindAttr(kAttrPart);
  text = view_->EighthsToClient(name->displayRect, 3);
  NormalizeRect(text);
  const CPoint moved{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
  mouse(MouseAction::Move, MouseButton::None, moved);
  mouse(MouseAction::Press, MouseButton::Left, moved);
  mouse(MouseAction::Move, MouseButton::Left, {moved.x + 20, moved.y});
  mouse(MouseAction::Move, MouseButton::Left, moved);
  mouse(MouseAction::Release, MouseButton::Left, moved);
  EXPECT_EQ(Saved(), after);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(), before);
}

// A part whose symbol would reach above the page's top edge is not placed;
// the refused placement leaves the undo step before it as it was, and its
// name is handed out again.
TEST_F(SchematicDrawing, APartBeyondTheTopEdgeIsNotPlaced) {
  RecentComponents().Clear();
  RecentComponents().SetSize(10);
  const std::string empty = Saved();
  Place("Capacitor", {10, 1});  // its plates reach 10 eighths above its pins
  EXPECT_TRUE(Items(kItemPart).empty());
  EXPECT_EQ(view_->CurrentUndo(), nullptr);
  EXPECT_STREQ(RecentComponents().Text(1), "");  // only a placed part is recent
  Place("Resistor", {30, 10});
  const std::string one = Saved();
  Place("Capacitor", {10, 1});
  EXPECT_EQ(Saved(), one);
  EXPECT_STREQ(RecentComponents().Text(1), "Resistor");
  ASSERT_NE(view_->CurrentUndo(), nullptr);
  EXPECT_EQ(view_->CurrentUndo()->name, "Add");
  ExpectUndoRedo(empty, one, "the placement before a refused one");
  Click({10, 5});
  ASSERT_EQ(Items(kItemPart).size(), 2u);
  EXPECT_EQ(Items(kItemPart)[1]->AttrText(kAttrPart), "C1");  // the refused part took no name
  EXPECT_STREQ(RecentComponents().Text(1), "Capacitor");
  EXPECT_STREQ(RecentComponents().Text(2), "Resistor");
}

// The designer's whole road: an RC low-pass drawn from nothing with the
// mouse and the keyboard (a pulse source, R, C and ground from the Component
// menu, wired with L wires; R1 and C1 named by the program), saved, opened
// again, and its transient: after the step the capacitor charges as
// 1 - exp(-t / RC) with RC = 1k x 1n = 1 us.
TEST_F(SchematicDrawing, AnRcLowPassDrawnFromNothingSimulates) {
  // Each new part's attribute dialog opens on its value: the designer
  // types it and presses OK.
  const std::vector<std::string> typed{"PULSE(0 1 0 1n 1n 1 2)", "1k", "1n"};
  size_t next = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ASSERT_NE(dynamic_cast<CAttributeDlg*>(&d), nullptr);
    ASSERT_LT(next, typed.size());
    TypeInto(d.GetDlgItem(kAttrValueCombo), typed[next++]);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  Place("V", {10, 20});          // upright: + at (10,20), - at (10,26)
  Place("Ground", {10, 30});
  Place("Resistor", {20, 10});   // (20,10) to (26,10)
  Place("Capacitor", {30, 10});  // (30,10) to (36,10)
  Key(VK_ESCAPE);
  Wire({{10, 20}, {10, 15}, {20, 10}});       // up from V+, then right to R1
  Wire({{26, 10}, {30, 10}});                 // R1 to C1: the output
  Wire({{10, 26}, {10, 30}});                 // V- to ground
  Wire({{36, 10}, {36, 14}, {36, 30}, {10, 30}});  // C1 down and back to ground
  view_->UpdateWindow();
  std::vector<std::string> names;
  for (SchematicItem* part : Items(kItemPart)) names.push_back(part->AttrText(kAttrPart));
  EXPECT_EQ(names, (std::vector<std::string>{"V1", "", "R1", "C1"}));

  const std::string path = (fs::path(folder_) / "lowpass.cir").string();
  frame_->ExecuteCommand(kCmdEditSelectAll);  // a selection is not saved as such
  ASSERT_EQ(view_->SaveToFile(path), 0);
  view_->SetModified(false);
  CircuitDocument reopened;
  ASSERT_EQ(LoadCircuitFile(reopened, path), 0);
  EXPECT_EQ(reopened.items.size(), view_->doc.items.size());

  NetlistCircuit circuit;
  ASSERT_EQ(BuildSchematicCircuit(circuit, reopened), 0);
  int outNode = -1;
  for (auto& it : reopened.items)
    if (it->kind == kItemPart && it->AttrText(kAttrPart) == "C1") outNode = it->nodes.empty() ? -1 : it->nodes[0];
  const int out = FindBuiltNode(circuit, std::to_string(outNode));
  ASSERT_GT(out, 0) << outNode;
  std::vector<double> times, values;
  kvtest::TransientOptions o;
  o.tstop = 5e-6;
  o.printStep = 20e-9;
  o.maxStep = 20e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
              times.push_back(t);
              values.push_back(gEngine.Solution[size_t(out)]);
            }),
            0);
  ReleaseSchematicBuild(circuit, reopened);
  for (double t : {0.5e-6, 1e-6, 2e-6, 4e-6})
    EXPECT_NEAR(kvtest::Interpolate(times, values, t), 1.0 - std::exp(-t / 1e-6), 0.01) << t;
}

// A circuit edited, saved with Ctrl+S and closed: the close asks nothing
// (what is on disk is what was shown), and the file opened again shows the
// same schematic with the same nodes.
TEST_F(SchematicDrawing, ASavedCircuitClosesWithoutAskingAndReopensTheSame) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}}}));
  const std::string path = view_->GetTitle();
  Place("Capacitor", {30, 10});
  Key(VK_ESCAPE);
  Wire({{26, 10}, {30, 10}});
  Key(VK_ESCAPE);
  ASSERT_TRUE(view_->IsModified());
  Key('S', MOD_CONTROL);
  EXPECT_FALSE(view_->IsModified());
  const std::string saved = Saved();
  auto nodes = [&] {
    view_->UpdateWindow();
    std::vector<int32_t> out;
    for (SchematicItem* p : Items(kItemPart)) out.insert(out.end(), p->nodes.begin(), p->nodes.end());
    return out;
  };
  const std::vector<int32_t> before = nodes();
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[1], before[2]);  // R1 to C1
  frame_->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  EXPECT_TRUE(shown.empty()) << shown.front();
  auto* reopened = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
  ASSERT_NE(reopened, nullptr);
  frame_ = reopened;
  view_ = reopened->CirView();
  PumpPendingMessages();
  EXPECT_FALSE(view_->IsModified());
  EXPECT_EQ(Saved(), saved);
  EXPECT_EQ(nodes(), before);
}

// A new part takes what like parts of the circuit carry: an NPN the model
// of the last part of its model type (a PNP's is another type), a digital
// part the circuit's power and ground nodes (else the digital defaults),
// a stimulus one FORMAT digit per pin.
TEST_F(SchematicDrawing, NewPartsInheritModelsNodesAndFormat) {
  struct Case {
    std::vector<FilePart> circuit;
    std::string placed;
    std::vector<std::pair<int, std::string>> expected;  // attribute id, text
  };
  const Case cases[] = {
      {{{"NPN", 10, 10, {{"PART", "Q1"}, {"MODEL", "2N2222"}}}}, "NPN", {{kAttrModel, "2N2222"}}},
      {{{"PNP", 10, 10, {{"PART", "Q1"}, {"MODEL", "QP"}}}}, "NPN", {{kAttrModel, ""}}},
      {{{"NPN", 10, 10, {{"PART", "Q1"}, {"MODEL", "QA"}}}, {"NPN", 20, 10, {{"PART", "Q2"}, {"MODEL", "QB"}}}},
       "NPN",
       {{kAttrModel, "QB"}}},
      {{{"BUF", 10, 10, {{"PART", "U1"}, {"POWER NODE", "$G_VCC"}, {"GROUND NODE", "$G_GND2"}}}},
       "Inverter",
       {{kAttrPower, "$G_VCC"}, {kAttrGround, "$G_GND2"}}},
      {{{"Resistor", 10, 10, {{"PART", "R1"}, {"VALUE", "1k"}}}},
       "Inverter",
       {{kAttrPower, "$G_DPWR"}, {kAttrGround, "$G_DGND"}, {kAttrIoModel, "IO_STD"}}},
      {{}, "STIM4", {{kAttrFormat, "1111"}}},
      {{}, "STIM1", {{kAttrFormat, "1"}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(OpenCircuit(c.circuit)) << c.placed;
    const size_t before = Items(kItemPart).size();
    Place(c.placed, {30, 30});
    const std::vector<SchematicItem*> parts = Items(kItemPart);
    ASSERT_EQ(parts.size(), before + 1) << c.placed;
    for (const auto& [id, text] : c.expected)
      EXPECT_EQ(parts.back()->AttrText(id), text) << c.placed << " attribute " << id;
  }
}

// Rejoining the wires at a new part shows "Rewiring." in the status bar,
// and the text shown before it comes back.
TEST_F(SchematicDrawing, PlacementShowsRewiringWhileWiresAreRejoined) {
  ChooseComponent("Resistor");
  CMainFrame* main = GetMainFrame();
  ASSERT_NE(main, nullptr);
  const std::string initial = main->GetStatusText();
  PaneTextWatch watch(kPaneMain);
  Click({10, 10});
  const auto& texts = watch.texts;
  const auto at = std::find(texts.begin(), texts.end(), "Rewiring.");
  ASSERT_NE(at, texts.end());
  ASSERT_NE(at + 1, texts.end());
  EXPECT_EQ(*(at + 1), at == texts.begin() ? initial : *(at - 1));
}

// A wire drawn with the mouse is drawn where it goes: the panes take it at
// once and the window is not painted whole (the split bar, which only a
// paint of the window draws, keeps what was put on it); with node numbers
// shown, which every wire changes, the whole window is painted again.
TEST_F(SchematicDrawing, ADrawnWireRefreshesThePanesOrTheWholeWindow) {
  frame_->ExecuteCommand(kCmdSplitVertical);
  PumpPendingMessages();
  const int split = view_->doc.layout.splitterX;
  ASSERT_GT(split, 100);
  const CPoint mark{split + 2, 20};
  const COLORREF magenta = RGB(255, 0, 255);
  auto markBar = [&] {
    CDC* dc = view_->GetDC();
    dc->SetPixel(mark.x, mark.y, magenta);
    view_->ReleaseDC(dc);
    PumpPendingMessages();
    return PixelImage::ToColor(view_->BackingImage().Pixel(mark.x, mark.y)) == magenta;
  };
  auto wireAt = [&](CPoint grid) {
    const CPoint c = At(grid);
    return PixelImage::ToColor(view_->BackingImage().Pixel(c.x, c.y)) != DrawContext().ColorOf(view_->backColor) &&
           PixelImage::ToColor(view_->BackingImage().Pixel(c.x, c.y)) != magenta;
  };
  ASSERT_TRUE(markBar());
  Wire({{10, 10}, {14, 10}, {20, 10}});
  EXPECT_TRUE(wireAt({15, 10}));
  EXPECT_EQ(PixelImage::ToColor(view_->BackingImage().Pixel(mark.x, mark.y)), magenta);

  frame_->ExecuteCommand(kCmdViewFirst + 3);  // Node Numbers
  PumpPendingMessages();
  ASSERT_TRUE(markBar());
  Wire({{10, 20}, {14, 20}, {20, 20}});
  EXPECT_TRUE(wireAt({15, 20}));
  EXPECT_NE(PixelImage::ToColor(view_->BackingImage().Pixel(mark.x, mark.y)), magenta);
}

// A value text ("=" and an expression) is worked out with the text area as
// it stands in its editor: a .DEFINE typed over shows in it, and so it
// stays when a move ends, where the values are worked out again.
TEST_F(SchematicDrawing, ValueTextsFollowTheTextAreaAndMoves) {
  const std::string area = ".DEFINE RL 2k\r\n";
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 20, {{"PART", "R1"}, {"RESISTANCE", "1k"}}}},
                          "[Grid Text]\r\nText==RL*3\r\nGrid=10,40\r\n\r\n[Text Area]\r\nLen=" +
                              std::to_string(area.size()) + "\r\n" + area + "\r\n"));
  ASSERT_EQ(view_->doc.gridTexts.size(), 1u);
  const GridText& value = *view_->doc.gridTexts[0];
  EXPECT_EQ(GridTextShown(value), "RL*3=6K");
  Key('G', MOD_CONTROL);  // to the text area
  ASSERT_EQ(CWnd::GetFocus(), &view_->textEditor);
  Key(VK_HOME, MOD_CONTROL);
  Key(VK_END, MOD_SHIFT);
  Backend().InjectText(nullptr, ".DEFINE RL 3k");
  PumpPendingMessages();
  Key('G', MOD_CONTROL);  // back to the drawing
  EXPECT_EQ(GridTextShown(value), "RL*3=9K");
  Drag({{23, 20}, {23, 22}, {23, 25}});
  EXPECT_EQ(Items(kItemPart)[0]->y1, 25);
  EXPECT_EQ(GridTextShown(value), "RL*3=9K");
}

// Flags and node names join what lies at their place as pins do. With
// Rubberbanding a part moved off a flag on its pin leaves a wire back to
// the flag, and a flag dragged alone pulls the wire it names; with Node
// Snap a wire ended one step beside a flag, and a part released with a pin
// one step beside one, land on it.
TEST_F(SchematicDrawing, FlagsAndNodeNamesHoldTheirConnectionsInMoves) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 20, {{"PART", "R1"}, {"RESISTANCE", "1k"}}}},
                          "[Flag]\r\nText=OUT\r\nGrid=26,20\r\n\r\n[Flag]\r\nText=IN\r\nGrid=50,10\r\n\r\n"));
  Key('R', MOD_CONTROL | MOD_SHIFT);  // Rubberbanding on
  ASSERT_TRUE(GetPreferences().operationalOptions & kOptRubberbanding);
  const std::string before = Saved();
  Drag({{23, 20}, {23, 22}, {23, 25}});
  EXPECT_EQ(Wires(), (std::vector<Segment>{{26, 20, 26, 25}}));
  ExpectUndoRedo(before, Saved(), "move off a flag");
  frame_->ExecuteCommand(kCmdEditUndo);

  // The flag alone, dragged down off the resistor's pin with a wire on it.
  Wire({{26, 20}, {30, 20}, {36, 20}});
  Key(VK_ESCAPE);
  Click({60, 60});
  GridText& flag = *view_->doc.gridTexts[0];
  CRect r = view_->EighthsToClient(flag.drawnRect, 3);
  NormalizeRect(r);
  ASSERT_FALSE(r.IsRectEmpty());
  // Its text's top, above the wire it sits on.
  const CPoint on{(r.left + r.right) / 2, r.top + 2};
  const CPoint step = At({0, 5});
  const CPoint origin = At({0, 0});
  auto mouse = [&](MouseAction a, MouseButton b, CPoint p) {
    Backend().InjectMouse(*view_, a, b, p, 0, 0);
    PumpPendingMessages();
  };
  mouse(MouseAction::Click, MouseButton::Left, on);
  ASSERT_TRUE(flag.marks & kMarkSelected);
  mouse(MouseAction::Press, MouseButton::Left, on);
  mouse(MouseAction::Move, MouseButton::Left, {on.x, on.y + (step.y - origin.y) / 2});
  mouse(MouseAction::Move, MouseButton::Left, {on.x, on.y + step.y - origin.y});
  mouse(MouseAction::Release, MouseButton::Left, {on.x, on.y + step.y - origin.y});
  EXPECT_EQ((CPoint{flag.x, flag.y}), (CPoint{26, 25}));
  // The pin and the wire stay; a new wire joins them to the flag.
  EXPECT_EQ(Wires(), (std::vector<Segment>{{26, 20, 36, 20}, {26, 20, 26, 25}}));
  Key('R', MOD_CONTROL | MOD_SHIFT);  // off again
  frame_->ExecuteCommand(kCmdEditUndo);  // the step holds the texts as they were
  ASSERT_EQ((CPoint{view_->doc.gridTexts[0]->x, view_->doc.gridTexts[0]->y}), (CPoint{26, 20}));

  // Node Snap: a wire ended one step below the flag IN ends on it ...
  ASSERT_TRUE(GetPreferences().operationalOptions & kOptNodeSnap);
  Wire({{60, 30}, {55, 30}, {50, 11}});
  Key(VK_ESCAPE);
  const std::vector<Segment> snapped = Wires();
  EXPECT_TRUE(std::any_of(snapped.begin(), snapped.end(), [](const Segment& s) {
    return (s.x1 == 50 && s.y1 == 10) || (s.x2 == 50 && s.y2 == 10);
  }));
  frame_->ExecuteCommand(kCmdEditUndo);
  // ... and a part released with its left pin one step below it moves onto it.
  Click({70, 60});
  Drag({{23, 20}, {33, 15}, {53, 11}});
  SchematicItem* part = Items(kItemPart)[0];
  EXPECT_EQ((CPoint{part->x1, part->y1}), (CPoint{50, 10}));
}

// The tracker's operations for polygons and single values, which the
// object tools drive: Value and Get value; in single-value mode the value
// follows x for a vertical tag (type 0x800) and y otherwise, and sets both
// edges of that coordinate; a polygon's next segment Continues from the
// last point, and its Empty segment is a segment not yet moved. The band
// of an edited rectangle is erased at the end: the picture is as before.
TEST_F(SchematicDrawing, TheTrackersPolygonAndSingleValueOperations) {
  DragTracker& t = GetDragTracker();
  TrackDrag(intptr_t(7), kTrackValue);
  EXPECT_EQ(TrackDrag(intptr_t(0), kTrackGetValue), 7);

  const struct {
    int type;
    CPoint moveTo;
    int value;          // after the move
    CRect afterValue;   // the rectangle after Value 12
  } kSingle[] = {
      {0x800, {20, 30}, 20, {12, 5, 12, 9}},
      {0x100, {20, 30}, 30, {5, 12, 9, 12}},
  };
  for (const auto& c : kSingle) {
    CRect r{5, 5, 9, 9};
    TrackDrag(&r, unsigned(kTrackBegin) | kTrackSingleValue | kTrackEditRect | kTrackObject);
    TrackDrag(intptr_t(c.type), kTrackObjectType);
    TrackDrag(intptr_t(12), kTrackValue);
    EXPECT_EQ(r, c.afterValue) << c.type;
    TrackDrag(&c.moveTo, kTrackMove);
    EXPECT_EQ(TrackDrag(intptr_t(0), kTrackGetValue), c.value) << c.type;
    TrackDrag(static_cast<CRect*>(nullptr), kTrackEnd);
  }

  // A polygon: two segments.
  CRect poly{10, 10, 10, 10};
  TrackDrag(&poly, unsigned(kTrackBegin) | kTrackObject);
  TrackDrag(intptr_t(0xC00), kTrackObjectType);
  TrackDrag(intptr_t(3), kTrackPane);
  TrackDrag(view_, kTrackCapture);
  const CPoint first{15, 10}, second{15, 18};
  TrackDrag(&first, kTrackMove);
  EXPECT_EQ(TrackDrag(intptr_t(0), kTrackEmptySegment), 0);
  TrackDrag(intptr_t(0), kTrackContinue);
  EXPECT_EQ(t.continued, 1);
  EXPECT_EQ(TrackDrag(intptr_t(0), kTrackEmptySegment), 1);
  EXPECT_EQ(poly, (CRect{15, 10, 15, 10}));
  TrackDrag(&second, kTrackMove);
  EXPECT_EQ(TrackDrag(intptr_t(0), kTrackEmptySegment), 0);
  EXPECT_EQ(poly, (CRect{15, 10, 15, 18}));
  TrackDrag(intptr_t(0), kTrackRedraw);  // the caller takes the last band away
  TrackDrag(static_cast<CRect*>(nullptr), kTrackEnd);
  // Only a polygon has empty segments.
  CRect line{10, 10, 10, 10};
  TrackDrag(&line, unsigned(kTrackBegin) | kTrackObject);
  TrackDrag(intptr_t(0x100), kTrackObjectType);
  EXPECT_EQ(TrackDrag(intptr_t(0), kTrackEmptySegment), 0);
  TrackDrag(static_cast<CRect*>(nullptr), kTrackEnd);

  // An edited rectangle leaves no band behind.
  view_->UpdateWindow();
  const PixelImage before = view_->BackingImage();
  CRect box{10, 10, 20, 20};
  TrackDrag(&box, unsigned(kTrackBegin) | kTrackRectangle | kTrackEditRect | kTrackRightEdge | kTrackBottomEdge);
  TrackDrag(intptr_t(3), kTrackPane);
  TrackDrag(view_, kTrackCapture);
  const CPoint corner{30, 25};
  TrackDrag(&corner, kTrackMove);
  EXPECT_FALSE(view_->BackingImage() == before);
  CRect out;
  EXPECT_EQ(TrackDrag(&out, kTrackEnd), 1);
  EXPECT_EQ(out, (CRect{10, 10, 30, 25}));
  EXPECT_TRUE(view_->BackingImage() == before);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// A move stops where the selection's far edge reaches the drawing area's
// edge, x = 32000, however far the mouse goes.
TEST_F(SchematicDrawing, AMoveStopsAtTheDrawingAreasEdge) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 31960, 20, {{"PART", "R1"}, {"RESISTANCE", "1k"}}}}));
  Key(VK_END, MOD_CONTROL);  // to the end of the drawing
  SchematicItem* r = Items(kItemPart)[0];
  const int width = ItemExtent(*r).right / 8 - r->x1;
  const CPoint grab{31963, 20};
  ASSERT_TRUE(view_->PaneRect(3).PtInRect(At(grab)));
  Click(grab);
  ASSERT_TRUE(r->marks & kMarkSelected);
  const CPoint from = At(grab);
  const CPoint pane = {view_->PaneRect(3).right - 3, from.y};
  Backend().InjectMouse(*view_, MouseAction::Press, MouseButton::Left, from, 0, 0);
  Backend().InjectMouse(*view_, MouseAction::Move, MouseButton::Left, {from.x + 8, from.y}, 0, 0);
  Backend().InjectMouse(*view_, MouseAction::Move, MouseButton::Left, pane, 0, 0);
  Backend().InjectMouse(*view_, MouseAction::Release, MouseButton::Left, pane, 0, 0);
  PumpPendingMessages();
  r = Items(kItemPart)[0];
  EXPECT_GT(r->x1, 31960);
  EXPECT_LE(r->x1 + width, 32000);
  EXPECT_GE(r->x1 + width, 31999);
}

// Shift keeps a move straight: horizontal when the mouse went further
// across than down from where the move began, else vertical.
TEST_F(SchematicDrawing, ShiftKeepsAMoveStraight) {
  Place("Resistor", {20, 20});
  Key(VK_ESCAPE);
  const struct {
    std::vector<CPoint> path;
    CPoint to;
  } kCases[] = {
      {{{23, 20}, {24, 20}, {28, 22}}, {25, 20}},
      {{{23, 20}, {23, 21}, {25, 26}}, {20, 26}},
  };
  for (const auto& c : kCases) {
    Click({60, 60});
    Click(c.path.front());
    Mouse(MouseAction::Press, MouseButton::Left, c.path.front());
    for (size_t i = 1; i < c.path.size(); ++i) Mouse(MouseAction::Move, MouseButton::Left, c.path[i], MOD_SHIFT);
    Mouse(MouseAction::Release, MouseButton::Left, c.path.back(), MOD_SHIFT);
    SchematicItem* r = Items(kItemPart)[0];
    EXPECT_EQ((CPoint{r->x1, r->y1}), c.to) << c.path.back().x << "," << c.path.back().y;
    frame_->ExecuteCommand(kCmdEditUndo);
  }
}

// A move held outside the pane goes on scrolling it: the view's timer sends
// it a mouse move every half second while the mouse stays out, and stops
// with the move.
TEST_F(SchematicDrawing, AMoveOutsideThePaneScrollsOnByItsTimer) {
  Place("Resistor", {20, 20});
  Key(VK_ESCAPE);
  Click({60, 60});
  Click({23, 20});
  const auto& rec = view_->doc.pages[0].panes[3];
  const CPoint from = At({23, 20});
  const CPoint outside{view_->PaneRect(3).right + 4, from.y};
  Backend().InjectMouse(*view_, MouseAction::Press, MouseButton::Left, from, 0, 0);
  Backend().InjectMouse(*view_, MouseAction::Move, MouseButton::Left, {from.x + 8, from.y}, 0, 0);
  Backend().InjectMouse(*view_, MouseAction::Move, MouseButton::Left, outside, 0, 0);
  PumpPendingMessages();
  const int scrolled = rec.scrollX;
  EXPECT_GT(scrolled, 0);
  auto waitFor = [&](const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms / 10 && !done(); ++i) {
      PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  EXPECT_TRUE(waitFor([&] { return rec.scrollX > scrolled; }, 1500));
  const int later = rec.scrollX;
  EXPECT_TRUE(waitFor([&] { return rec.scrollX > later; }, 1500));
  Backend().InjectMouse(*view_, MouseAction::Release, MouseButton::Left, outside, 0, 0);
  PumpPendingMessages();
  const int ended = rec.scrollX;
  EXPECT_FALSE(waitFor([&] { return rec.scrollX != ended; }, 1200));
  EXPECT_GT(Items(kItemPart)[0]->x1, 20);
}

// A text placed in Text mode one step beside a pin lands on it while Node
// Snap is on (a flag never does, nor a text with it off), and the view
// goes back to Select mode while that preference is on.
TEST_F(SchematicDrawing, PlacedTextsSnapAndTheModeReturnsToSelect) {
  Place("Resistor", {20, 20});
  Key(VK_ESCAPE);
  SetModalRunner([](CDialog& d) {
    if (auto* sheet = dynamic_cast<CPropertySheet*>(&d)) sheet->GetPage(0)->SetDlgItemText(10, "N1");
    d.ClickButton(IDOK);
    return d.Result();
  });
  // Node Snap is on by default, Select Mode is not (the preferences page
  // sets both).
  const int defaults = GetPreferences().operationalOptions;
  ASSERT_TRUE(defaults & kOptNodeSnap);
  ASSERT_FALSE(defaults & kOptSelectMode);
  const int options = defaults | kOptSelectMode;
  const struct {
    unsigned mode;
    int options;
    CPoint placed;
    unsigned modeAfter;
  } kCases[] = {
      {kModeText, options, {26, 20}, kModeSelect},
      {kModeFlag, options, {27, 20}, kModeSelect},
      {kModeText, options & ~kOptNodeSnap, {27, 20}, kModeSelect},
      {kModeText, options & ~kOptSelectMode, {26, 20}, kModeText},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.options));
    GetPreferences().operationalOptions = c.options;
    if (c.mode == kModeText) Key('T', MOD_CONTROL);
    else frame_->ExecuteCommand(c.mode);
    ASSERT_EQ(view_->editMode, c.mode);
    Click({27, 20});
    ASSERT_FALSE(view_->doc.gridTexts.empty());
    const GridText& t = *view_->doc.gridTexts.back();
    EXPECT_EQ((CPoint{t.x, t.y}), c.placed);
    EXPECT_EQ(view_->editMode, c.modeAfter);
    frame_->ExecuteCommand(kCmdEditUndo);
    Key(VK_ESCAPE);
  }
  GetPreferences().operationalOptions = defaults;
}

// A box turned (Ctrl+R) so that the drawing would reach above the page's
// top edge brings the page back down: its highest point at y = 2.
TEST_F(SchematicDrawing, ATurnedBoxStaysInsideTheArea) {
  Wire({{2, 4}, {20, 4}, {40, 4}});
  Key(VK_ESCAPE);
  Click({60, 60});
  Drag({{1, 2}, {30, 5}, {41, 6}});  // the box round the wire
  ASSERT_EQ(view_->selectBox, (CRect{1, 2, 41, 6}));
  Key('R', MOD_CONTROL);
  const std::vector<Segment> w = Wires();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].x1, 21);
  EXPECT_EQ(w[0].x2, 21);
  int top = 30000;
  for (auto& it : view_->doc.items) top = std::min(top, ItemExtent(*it).top / 8);
  EXPECT_EQ(top, 2);
  EXPECT_EQ(std::abs(w[0].y2 - w[0].y1), 38);
}

// A window that shows only its text area gives the text area the keys when
// its frame passes it the focus (as the frame does when it becomes active).
TEST_F(SchematicDrawing, AWindowShowingOnlyItsTextTypesThere) {
  Key('G', MOD_CONTROL);
  ASSERT_EQ(CWnd::GetFocus(), &view_->textEditor);
  frame_->SetFocus();
  PumpPendingMessages();
  EXPECT_EQ(CWnd::GetFocus(), &view_->textEditor);
  Key('G', MOD_CONTROL);  // the drawing again: the frame's focus stays with the view
  frame_->SetFocus();
  PumpPendingMessages();
  EXPECT_EQ(CWnd::GetFocus(), view_);
}

// Find and Repeat Last Find are offered over the drawing and over the text
// area, and each searches what has the keys.
TEST_F(SchematicDrawing, FindIsOfferedWhereItSearches) {
  auto enabled = [&](UINT id) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
      CMenu* popup = bar->GetSubMenu(i);
      if (!popup) continue;
      popup->UpdateItems(GetMainFrame(), true);
      for (int k = 0; k < popup->GetMenuItemCount(); ++k)
        if (popup->ItemAt(k)->id == id) return !(popup->ItemAt(k)->flags & MF_GRAYED);
    }
    ADD_FAILURE() << id << " not in the menus";
    return false;
  };
  // Over the drawing Ctrl+F searches the schematic (dialog 17213), over
  // the text area the text (dialog 17214).
  std::vector<UINT> dialogs;
  SetModalRunner([&](CDialog& d) {
    dialogs.push_back(d.TemplateId());
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  for (UINT id : {kCmdFind, kCmdRepeatFind}) EXPECT_TRUE(enabled(id)) << id;
  Key('F', MOD_CONTROL);
  Key('G', MOD_CONTROL);  // the text area, with the keys
  ASSERT_EQ(CWnd::GetFocus(), &view_->textEditor);
  for (UINT id : {kCmdFind, kCmdRepeatFind}) EXPECT_TRUE(enabled(id)) << id;
  Key('F', MOD_CONTROL);
  EXPECT_EQ(dialogs, (std::vector<UINT>{17213, 17214}));
}

// A schematic window made active again gives the keys to its drawing (not
// to a page-tab strip): the crosshair follows the mouse there at once.
TEST_F(SchematicDrawing, AWindowMadeActiveAgainHasTheKeysInItsDrawing) {
  CCirFrame* first = frame_;
  auto* second = dynamic_cast<CCirFrame*>(NewSchematicWindow(nullptr));
  ASSERT_NE(second, nullptr);
  second->ActivateMaximized();
  PumpPendingMessages();
  first->ActivateMaximized();
  PumpPendingMessages();
  EXPECT_EQ(CWnd::GetFocus(), view_);
  frame_->ExecuteCommand(17408);  // Options > View > Cross-hair Cursor
  Mouse(MouseAction::Move, MouseButton::None, {20, 20});
  const CPoint c = At({20, 20});
  const PixelImage& image = view_->BackingImage();
  EXPECT_NE(image.Pixel(c.x + 4, c.y), image.Pixel(At({60, 40}).x + 4, At({60, 40}).y + 3));
  frame_->ExecuteCommand(17408);
  second->CirView()->SetModified(false);
}

// When memory runs out the allocator asks the open views to let go of their
// undo steps: a schematic's step (it keeps one) is forgotten, so Undo has
// nothing left to take back, and the drawing stays as it is.
TEST_F(SchematicDrawing, RunningOutOfMemoryLetsGoOfTheUndoStep) {
  for (int k = 0; k < 3; ++k) {
    ChooseComponent("Resistor");
    Click({10, 10 + 10 * k});
  }
  ASSERT_EQ(Items(kItemPart).size(), 3u);
  ASSERT_NE(view_->CurrentUndo(), nullptr);
  const std::string drawn = Saved();
  ReleaseUndoMemory();
  EXPECT_EQ(view_->CurrentUndo(), nullptr);
  frame_->ExecuteCommand(kCmdEditUndo);
  PumpPendingMessages();
  EXPECT_EQ(Saved(), drawn);
  // Drawing goes on with undo steps of its own.
  ChooseComponent("Resistor");
  Click({30, 10});
  ASSERT_EQ(Items(kItemPart).size(), 4u);
  frame_->ExecuteCommand(kCmdEditUndo);
  PumpPendingMessages();
  EXPECT_EQ(Items(kItemPart).size(), 3u);
}

}  // namespace
}  // namespace kv::test
