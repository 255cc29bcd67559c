// Box geometry: Step Box copies, Mirror Box reflections, Rotate and Flip
// about the box, and which records a selection rectangle takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "../circuit/library_fixture.h"
#include "circuit/circuit_document.h"
#include "circuit/component_library.h"
#include "schematic/box_commands.h"
#include "schematic/wires.h"
#include "ui/ui_state.h"

namespace kv {
namespace {

using platform::CRect;
using Record = std::tuple<int, int, int, int, int, int>;  // kind, x1, y1, x2, y2, orientation

class BoxGeometry : public test::LibraryFixture {
 protected:
  // A resistor (pins (2,4) and (8,4)), a wire and a text inside the box
  // (0, 0, 10, 10), all selected.
  void Fill() {
    SchematicItem* r = doc.NewItem(kItemPart);
    r->def = FindComponentDef("Resistor");
    ASSERT_NE(r->def, nullptr);
    r->x1 = r->x2 = 2, r->y1 = r->y2 = 4;
    r->marks = kMarkSelected;
    NewWire(doc, 2, 8, 8, 8, 0)->marks = kMarkSelected;
    GridText* t = doc.NewGridText();
    t->text = "in";
    t->x = 3, t->y = 2;
    t->marks = kMarkSelected;
  }
  std::multiset<Record> Records() const {
    std::multiset<Record> out;
    for (auto& it : doc.items)
      out.emplace(it->kind, it->x1, it->y1, it->kind == kItemPart ? 0 : it->x2, it->kind == kItemPart ? 0 : it->y2,
                  it->orientation);
    for (auto& t : doc.gridTexts) out.emplace(-1, t->x, t->y, 0, 0, 0);
    return out;
  }
  CircuitDocument doc;
};

TEST_F(BoxGeometry, StepBothTwiceMakesAThreeByThreeBlock) {
  Fill();
  CRect box{0, 0, 10, 10};
  BoxSettings settings{kBoxBoth, 2, 1, kCmdStepBox};
  ASSERT_EQ(StepBox(doc, 0, settings, box), 0);
  std::multiset<Record> expected;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int dx = 10 * i, dy = 10 * j;
      expected.emplace(kItemPart, 2 + dx, 4 + dy, 0, 0, 0);
      expected.emplace(kItemWire, 2 + dx, 8 + dy, 8 + dx, 8 + dy, 0);
      expected.emplace(-1, 3 + dx, 2 + dy, 0, 0, 0);
    }
  EXPECT_EQ(Records(), expected);
  EXPECT_EQ(box, (CRect{0, 0, 30, 30}));
  // The copies end up selected, the member marks gone.
  for (size_t i = 3; i < doc.items.size(); ++i) EXPECT_EQ(doc.items[i]->marks, kMarkSelected);
}

// A copied flag is a new node: the copy of OUT3 takes the next free number
// (OUT4 is taken, so OUT5), the next copy in the same Step Box run the one
// after it; a node-name text is numbered only while Text Increment is on.
TEST_F(BoxGeometry, CopiedFlagsAreNumberedOn) {
  const struct {
    bool textIncrement;
    std::vector<std::string> texts;  // in list order: the three, then the copies
  } kCases[] = {
      {false, {"OUT3", "OUT4", "net", "OUT5", "net", "OUT6", "net"}},
      {true, {"OUT3", "OUT4", "net", "OUT5", "net1", "OUT6", "net2"}},
  };
  const unsigned options = GetPreferences().operationalOptions;
  for (const auto& c : kCases) {
    doc.items.clear();
    doc.gridTexts.clear();
    GetPreferences().operationalOptions = c.textIncrement ? options | kOptTextIncrement : options & ~kOptTextIncrement;
    auto text = [&](const char* s, int x, int y, bool flag, bool selected) {
      GridText* t = doc.NewGridText();
      t->text = s;
      t->x = x, t->y = y;
      if (flag) t->textBits |= kTextIsFlag;
      MarkNodeNameText(*t);
      t->marks = selected ? kMarkSelected : 0;
    };
    text("OUT3", 3, 3, true, true);
    text("OUT4", 50, 50, true, false);
    text("net", 5, 5, false, true);
    CRect box{0, 0, 10, 10};
    BoxSettings settings{kBoxHorizontal, 2, 1, kCmdStepBox};
    ASSERT_EQ(StepBox(doc, 0, settings, box), 0);
    std::vector<std::string> got;
    for (auto& t : doc.gridTexts) got.push_back(t->text);
    EXPECT_EQ(got, c.texts) << c.textIncrement;
  }
  GetPreferences().operationalOptions = options;
}

TEST_F(BoxGeometry, StepOneWayAndWithoutText) {
  const struct {
    int direction;
    CRect box;
    std::set<std::pair<int, int>> partPoints;
  } kCases[] = {
      {kBoxHorizontal, {0, 0, 30, 10}, {{2, 4}, {12, 4}, {22, 4}}},
      {kBoxVertical, {0, 0, 10, 30}, {{2, 4}, {2, 14}, {2, 24}}},
  };
  for (const auto& c : kCases) {
    doc.items.clear();
    doc.gridTexts.clear();
    Fill();
    CRect box{0, 0, 10, 10};
    BoxSettings settings{c.direction, 2, 0, kCmdStepBox};
    ASSERT_EQ(StepBox(doc, 0, settings, box), 0);
    std::set<std::pair<int, int>> parts;
    for (auto& it : doc.items)
      if (it->kind == kItemPart) parts.emplace(it->x1, it->y1);
    EXPECT_EQ(parts, c.partPoints) << c.direction;
    EXPECT_EQ(box, c.box) << c.direction;
    EXPECT_EQ(doc.gridTexts.size(), 1u) << "copy text off";
  }
}

TEST_F(BoxGeometry, MirrorReflectsAboutTheBoxEdge) {
  const struct {
    int direction;
    Record part, wire;
    CRect box;
  } kCases[] = {
      // x' = 2 x right - x; orientation ^ 6
      {kBoxHorizontal, {kItemPart, 18, 4, 0, 0, 6}, {kItemWire, 18, 8, 12, 8, 0}, {0, 0, 20, 10}},
      // y' = 2 x bottom - y; orientation ^ 4
      {kBoxVertical, {kItemPart, 2, 16, 0, 0, 4}, {kItemWire, 2, 12, 8, 12, 0}, {0, 0, 10, 20}},
  };
  for (const auto& c : kCases) {
    doc.items.clear();
    doc.gridTexts.clear();
    Fill();
    CRect box{0, 0, 10, 10};
    BoxSettings settings{c.direction, 0, 0, kCmdMirrorBox};
    ASSERT_EQ(MirrorBox(doc, 0, settings, box), 0);
    std::multiset<Record> records = Records();
    EXPECT_EQ(records.count(c.part), 1u) << c.direction;
    EXPECT_EQ(records.count(c.wire), 1u) << c.direction;
    EXPECT_EQ(box, c.box) << c.direction;
  }
}

TEST_F(BoxGeometry, RotateFourTimesAndFlipTwiceRestore) {
  Fill();
  const std::multiset<Record> original = Records();
  CRect box{0, 0, 10, 10};
  RotateBox(doc, 0, box);
  // A quarter turn about (5, 5): x' = y, y' = 10 - x; the part turns 0 -> 3.
  std::multiset<Record> turned = Records();
  EXPECT_EQ(turned.count(Record(kItemPart, 4, 8, 0, 0, 3)), 1u);
  EXPECT_EQ(turned.count(Record(kItemWire, 8, 8, 8, 2, 0)), 1u);
  EXPECT_EQ(turned.count(Record(-1, 2, 7, 0, 0, 0)), 1u);
  for (int i = 0; i < 3; ++i) RotateBox(doc, 0, box);
  EXPECT_EQ(Records(), original);
  EXPECT_EQ(box, (CRect{0, 0, 10, 10}));

  for (int axis : {0, 1}) {
    FlipBox(doc, 0, box, axis);
    EXPECT_NE(Records(), original) << axis;
    FlipBox(doc, 0, box, axis);
    EXPECT_EQ(Records(), original) << axis;
  }
  FlipBox(doc, 0, box, 0);
  EXPECT_EQ(Records().count(Record(kItemPart, 2, 6, 0, 0, 4)), 1u) << "Flip X: y' = top + bottom - y";
}

TEST_F(BoxGeometry, RectangleSelectionRules) {
  const struct {
    const char* name;
    bool wire;  // else a resistor at (x1, y1)
    int x1, y1, x2, y2;
    bool taken;
  } kCases[] = {
      {"wire ending on the left edge from outside", true, 0, 5, 4, 5, false},
      {"wire crossing the left edge", true, 0, 5, 6, 5, true},
      {"wire ending on the top edge from above", true, 6, 0, 6, 2, false},
      {"wire inside", true, 5, 5, 6, 5, true},
      {"resistor with both pins outside", false, 15, 3, 0, 0, false},
      {"resistor with a pin inside", false, 8, 3, 0, 0, true},
  };
  const CRect box{4, 2, 14, 8};
  for (const auto& c : kCases) {
    doc.items.clear();
    SchematicItem* it;
    if (c.wire) {
      it = NewWire(doc, c.x1, c.y1, c.x2, c.y2, 0);
    } else {
      it = doc.NewItem(kItemPart);
      it->def = FindComponentDef("Resistor");
      it->x1 = it->x2 = c.x1, it->y1 = it->y2 = c.y1;
      // Pins (15,3) and (21,3) lie right of the box; the symbol reaches its edge.
    }
    SelectInRect(doc, 0, box, kRectSelect);
    EXPECT_EQ(it->marks == kMarkSelected, c.taken) << c.name;
  }
}

}  // namespace
}  // namespace kv
