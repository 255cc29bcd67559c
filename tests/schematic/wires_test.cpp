// The wire normal form: ends ordered, wires split at pins, wire ends and
// node-naming texts inside them, collinear pieces merged unless a third
// connection meets where they touch; pages kept apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "../circuit/library_fixture.h"
#include "circuit/circuit_document.h"
#include "circuit/component_library.h"
#include "schematic/wires.h"

namespace kv {
namespace {

using Wire = std::tuple<int, int, int, int, int>;  // x1, y1, x2, y2, page

// One row of the table: a circuit to build, how to call RewireDocument on it, and the wires and
// return value to expect. Wires, resistors and node texts are all given in grid points.
struct RewireCase {
  const char* name;
  std::vector<Wire> wires;
  std::vector<std::pair<int, int>> resistors;  // pins at (x, y) and (x + 6, y)
  std::vector<std::pair<int, int>> nodeTexts;
  int item;  // index into wires then resistors; -1 the whole circuit
  // Passed on to RewireDocument. When set, wires are also split where they merely cross, with no
  // end at that point; the two crossing rows below show the difference.
  bool everyPoint;
  // May be listed in any order, since both sides are sorted before they are compared.
  std::vector<Wire> expected;
  // The expected return value. Turning a wire's ends round does not count as a change: the first
  // two rows alter the coordinates and still expect false.
  bool changed;
};

// In the placed part row, item 1 is the resistor, because the single wire takes index 0; its pins
// at x = 4 and 4 + 6 = 10 cut the wire into three. The pages row has ends that touch at (10, 5)
// and an end inside a wire at (5, 5), but on different pages, so nothing merges or splits. A
// diagonal wire is not turned round, though its end at (6, 4) still splits the horizontal one.
const RewireCase kCases[] = {
    {"upward vertical is turned round", {{10, 20, 10, 5, 0}}, {}, {}, -1, false, {{10, 5, 10, 20, 0}}, false},
    {"leftward horizontal is turned round", {{20, 5, 0, 5, 0}}, {}, {}, -1, false, {{0, 5, 20, 5, 0}}, false},
    {"new wire ending inside another splits it",
     {{0, 5, 20, 5, 0}, {10, 15, 10, 5, 0}}, {}, {}, 1, false,
     {{0, 5, 10, 5, 0}, {10, 5, 20, 5, 0}, {10, 5, 10, 15, 0}}, true},
    {"end to end merge", {{0, 5, 10, 5, 0}, {10, 5, 20, 5, 0}}, {}, {}, -1, false, {{0, 5, 20, 5, 0}}, true},
    {"vertical end to end merge", {{3, 0, 3, 4, 0}, {3, 9, 3, 4, 0}}, {}, {}, -1, false, {{3, 0, 3, 9, 0}}, true},
    {"junction of three keeps them apart",
     {{0, 5, 10, 5, 0}, {10, 5, 20, 5, 0}, {10, 5, 10, 9, 0}}, {}, {}, -1, false,
     {{0, 5, 10, 5, 0}, {10, 5, 20, 5, 0}, {10, 5, 10, 9, 0}}, false},
    {"overlap merges", {{0, 5, 10, 5, 0}, {6, 5, 15, 5, 0}}, {}, {}, -1, false, {{0, 5, 15, 5, 0}}, true},
    {"contained wire is absorbed", {{0, 5, 20, 5, 0}, {4, 5, 8, 5, 0}}, {}, {}, -1, false, {{0, 5, 20, 5, 0}}, true},
    {"pages stay apart",
     {{0, 5, 10, 5, 0}, {10, 5, 20, 5, 1}, {5, 5, 5, 9, 1}}, {}, {}, -1, false,
     {{0, 5, 10, 5, 0}, {10, 5, 20, 5, 1}, {5, 5, 5, 9, 1}}, false},
    {"zero length disappears", {{4, 4, 4, 4, 0}, {0, 1, 3, 1, 0}}, {}, {}, -1, false, {{0, 1, 3, 1, 0}}, true},
    {"placed part splits at its pins",
     {{0, 5, 20, 5, 0}}, {{4, 5}}, {}, 1, false, {{0, 5, 4, 5, 0}, {4, 5, 10, 5, 0}, {10, 5, 20, 5, 0}}, true},
    {"pins keep pieces apart in a whole rewire",
     {{0, 5, 4, 5, 0}, {4, 5, 10, 5, 0}, {10, 5, 20, 5, 0}}, {{4, 5}}, {}, -1, false,
     {{0, 5, 4, 5, 0}, {4, 5, 10, 5, 0}, {10, 5, 20, 5, 0}}, false},
    {"node name splits the wire under it",
     {{0, 5, 20, 5, 0}}, {}, {{8, 5}}, -1, false, {{0, 5, 8, 5, 0}, {8, 5, 20, 5, 0}}, true},
    {"crossing without ends stays two wires",
     {{0, 5, 20, 5, 0}, {8, 0, 8, 10, 0}}, {}, {}, -1, false, {{0, 5, 20, 5, 0}, {8, 0, 8, 10, 0}}, false},
    {"every point joins a crossing",
     {{0, 5, 20, 5, 0}, {8, 0, 8, 10, 0}}, {}, {}, 0, true,
     {{0, 5, 8, 5, 0}, {8, 5, 20, 5, 0}, {8, 0, 8, 5, 0}, {8, 5, 8, 10, 0}}, true},
    {"diagonal wire keeps its ends but splits what it ends on", {{6, 4, 0, 0, 0}, {0, 4, 9, 4, 0}}, {}, {}, -1,
     false, {{6, 4, 0, 0, 0}, {0, 4, 6, 4, 0}, {6, 4, 9, 4, 0}}, true},
};

// The resistor rows need a component library in which FindComponentDef can find "Resistor".
class Rewire : public test::LibraryFixture {};

TEST_F(Rewire, NormalFormTable) {
  for (const RewireCase& c : kCases) {
    CircuitDocument doc;
    // Filled with wires first and then resistors, the order that RewireCase::item counts in.
    std::vector<SchematicItem*> made;
    for (auto [x1, y1, x2, y2, page] : c.wires) made.push_back(NewWire(doc, x1, y1, x2, y2, page));
    for (auto [x, y] : c.resistors) {
      SchematicItem* r = doc.NewItem(kItemPart);
      r->def = FindComponentDef("Resistor");
      // A failure here leaves the whole test, so the rows after it are not run.
      ASSERT_NE(r->def, nullptr);
      // A part has a single position, so both of its ends are set to the same point.
      r->x1 = r->x2 = x, r->y1 = r->y2 = y;
      made.push_back(r);
    }
    for (auto [x, y] : c.nodeTexts) {
      GridText* t = doc.NewGridText();
      t->text = "out";
      t->x = x, t->y = y;
      MarkNodeNameText(*t);
    }
    // A null item asks for a rewire of the whole circuit. Merging can remove wires, so the
    // pointers in made are not used after this call and the result is read from doc.items.
    const bool changed = RewireDocument(doc, c.item < 0 ? nullptr : made[size_t(c.item)], c.everyPoint);
    std::vector<Wire> got;
    for (auto& it : doc.items)
      if (it->kind == kItemWire) got.emplace_back(it->x1, it->y1, it->x2, it->y2, it->page);
    std::vector<Wire> expected = c.expected;
    // The order of the items after splits and merges is not part of what is tested.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
  }
}

// A split piece keeps the style and marks of the wire it came from.
TEST_F(Rewire, SplitPieceKeepsStyle) {
  // The second wire ends at (10, 5), inside the first, so rewiring it cuts the first in two: w
  // keeps one half and a new item takes the other.
  CircuitDocument doc;
  SchematicItem* w = NewWire(doc, 0, 5, 20, 5, 0);
  w->style.weight = 3;
  w->style.colour = 9;
  w->marks = 1;
  SchematicItem* end = NewWire(doc, 10, 5, 10, 9, 0);
  RewireDocument(doc, end, false);
  // Stops the test before items[2] is read if no piece was added.
  ASSERT_EQ(doc.items.size(), 3u);
  // The new piece comes after the two wires made above, and it is the right half, from x = 10 to
  // 20.
  const SchematicItem& piece = *doc.items[2];
  EXPECT_EQ(std::tie(piece.x1, piece.y1, piece.x2, piece.y2), std::make_tuple(10, 5, 20, 5));
  EXPECT_EQ(piece.style, w->style);
  EXPECT_EQ(piece.marks, 1);
}

}  // namespace
}  // namespace kv
