/*
 * Marks the records of a page that a grid rectangle touches, and copies, mirrors, turns or flips
 * marked records in the document's lists. Step and mirror copies first mark the box members
 * through SelectInRect, then run BoxCopy over them and find the new records by list position,
 * which relies on new records being appended at the end. Rotate and flip work on records already
 * marked selected. Positions are in grid units, while drawn extents are in eighths of one. The
 * wire geometry at the end changes no record: it reports where a wire crosses the box border and
 * the pieces this leaves.
 */
#include "schematic/box_commands.h"

#include <algorithm>
#include <memory>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "core/c_locale.h"
#include "core/messages.h"
#include "core/status_text.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/part_names.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

namespace {

bool Intersects(const CRect& a, const CRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Orientation after a quarter turn: 1->0->3->2->1, mirrored 4->5->6->7->4.
int16_t TurnedOrientation(int o) { return int16_t(o < 4 ? (o + 3) % 4 : 4 + (o - 3) % 4); }

// Exclusive-or that mirrors an orientation: left to right 6, top to bottom 4.
constexpr int kMirrorLeftRight = 6, kMirrorTopBottom = 4;

struct Mapping {
  bool mirror = false;
  bool horizontal = true;  // the mirror's direction
  CPoint offset;           // a step's displacement
  CPoint k;                // the mirror's constants
  int X(int x) const { return mirror ? (horizontal ? k.x - x : x) : x + offset.x; }
  int Y(int y) const { return mirror ? (horizontal ? y : k.y - y) : y + offset.y; }
};

}  // namespace

// A miss clears the whole mark byte, selection and box membership alike, unless the mode toggles,
// when a miss leaves the record as it was. A hit with kRectMarkMember alone keeps an existing
// selection mark.
bool SetMarksByRect(uint8_t& marks, const CRect& selection, const CRect& record, int mode) {
  const uint8_t before = marks;
  if (Intersects(selection, record)) {
    if (mode & kRectMarkMember) marks |= kMarkBoxMember;
    if (mode & kRectSelect) marks |= kMarkSelected;
    if (mode & kRectToggle) marks ^= kMarkSelected;
  } else if (!(mode & kRectToggle)) {
    marks = 0;
  }
  return marks != before;
}

bool SelectInRect(CircuitDocument& doc, int page, const CRect& box, int mode) {
  // units is the box in the eighths that extents use, with the whole last grid cell taken in: 10
  // to 20 becomes 80 to 168. points has its far borders one further because the pin test below is
  // half open, so a pin on the right or bottom border counts as inside.
  const CRect units{box.left * 8, box.top * 8, box.right * 8 + 8, box.bottom * 8 + 8};
  const CRect points{box.left, box.top, box.right + 1, box.bottom + 1};
  bool changed = false;
  for (auto& it : doc.items) {
    SchematicItem& item = *it;
    if (item.page != page) continue;
    CRect extent = ItemExtent(item);
    bool touched = Intersects(units, extent);
    if (touched && item.kind == kItemWire) {
      const int left = std::min(item.x1, item.x2), right = std::max(item.x1, item.x2);
      const int top = std::min(item.y1, item.y2), bottom = std::max(item.y1, item.y2);
      // Intersects counts shared borders, so a wire arriving from outside needs this exception.
      // With box.left at 10, a horizontal wire from 4 to 10 is not touched, while one from 4 to 11
      // can be.
      if (item.y1 == item.y2 && (right == box.left || left == box.right)) touched = false;
      if (item.x1 == item.x2 && (bottom == box.top || top == box.bottom)) touched = false;
    }
    if (touched && item.kind == kItemPart && item.def && item.def->PinCount() > 1) {
      bool inside = false;
      for (int pin = 0; pin < item.def->PinCount() && !inside; ++pin) {
        int32_t x, y;
        GetPinPosition(item, pin, x, y);
        inside = x >= points.left && x < points.right && y >= points.top && y < points.bottom;
      }
      touched = inside;
    }
    // A record counts by whether it was touched: test it against itself or
    // against an empty corner far outside.
    const CRect outside{-10, -10, -10, -10};
    changed |= SetMarksByRect(item.marks, units, touched ? units : outside, mode);
  }
  for (auto& t : doc.gridTexts) {
    if (t->page != page) continue;
    CRect r = t->drawnRect;
    NormalizeRect(r);
    if (r.IsRectEmpty()) r = CRect{t->x * 8, t->y * 8, t->x * 8, t->y * 8};
    if (t->IsFlag()) r = CRect{r.left - 6, r.top - 6, r.right + 7, r.bottom + 7};
    changed |= SetMarksByRect(t->marks, units, r, mode);
  }
  return changed;
}

namespace {

int CopyMembers(CircuitDocument& doc, int page, const Mapping& map, bool copyText, PartNameCounters* names,
                TextCounters* texts) {
  // The counts are taken before anything is added, since the copies join the lists being walked
  // and the loops would otherwise run on into them.
  const size_t itemCount = doc.items.size(), textCount = doc.gridTexts.size();
  auto member = [page](const SchematicItem& it) { return it.page == page && (it.marks & kMarkBoxMember); };
  CopiedCouplings couplings;
  // The sources are noted before the first copy is made; renames and copies follow as they happen,
  // and Finish comes after the last item. MoveCopySelection keeps the same order.
  for (size_t i = 0; i < itemCount; ++i)
    if (member(*doc.items[i])) couplings.NoteSource(*doc.items[i]);
  for (size_t i = 0; i < itemCount; ++i) {
    const SchematicItem& src = *doc.items[i];
    if (!member(src)) continue;
    const int x = map.X(src.x1), y = map.Y(src.y1);
    // The test precedes NewItem, so a refused member adds no record, but copies made before it
    // stay in the document. A position of exactly kSheetSize is still accepted.
    if (x > kSheetSize || y > kSheetSize) {
      ReportMessage("NE", &src, 13570);
      return 15055;
    }
    int16_t orientation = src.orientation;
    // Both mirror constants contain bit 4, so the exclusive-or moves an orientation between 0-3
    // and 4-7, and a second one restores it: left to right, 1 becomes 7 and then 1 again.
    if (map.mirror && src.kind == kItemPart)
      orientation = int16_t(orientation ^ (map.horizontal ? kMirrorLeftRight : kMirrorTopBottom));
    SchematicItem* copy = doc.NewItem(src.kind);
    copy->CopyFrom(*doc.items[i]);
    // Without a member mark the copy is not picked up by StepBox's next step, which starts from
    // the original members again.
    copy->marks = 0;
    copy->orientation = orientation;
    copy->x1 = x, copy->y1 = y;
    copy->x2 = map.X(src.x2), copy->y2 = map.Y(src.y2);
    // An object's two points change places after a mirror: (0,0)-(10,5) with k.x = 20 maps to
    // (20,0)-(10,5) and is stored as (10,5)-(20,0), which puts the lower x first again.
    if (map.mirror && src.kind == kItemObject) std::swap(copy->x1, copy->x2), std::swap(copy->y1, copy->y2);
    copy->extentStale = copy->attrLayoutStale = true;
    if (names && copy->def && copy->FindAttr(kAttrPart)) {
      copy->SetAttr(kAttrPart, names->NextPartName(copy->def->Kind));
      couplings.NoteRenamed(*copy, src.AttrText(kAttrPart));
    }
    couplings.NoteCopy(*copy);
  }
  couplings.Finish();
  if (!copyText) return 0;
  for (size_t i = 0; i < textCount; ++i) {
    const GridText& src = *doc.gridTexts[i];
    if (src.page != page || !(src.marks & kMarkBoxMember)) continue;
    const int x = map.X(src.x), y = map.Y(src.y);
    if (x > kSheetSize || y > kSheetSize) {
      ReportMessage("TE", &src, 13570);
      return 15055;
    }
    GridText* copy = doc.NewGridText();
    *copy = *doc.gridTexts[i];
    copy->marks = 0;
    copy->x = x, copy->y = y;
    MarkNodeNameText(*copy);
    // A copied node name is a new node: it takes the next free number.
    if (texts) UniquePartName(doc, *copy, texts, GetPreferences().operationalOptions & kOptTextIncrement);
  }
  return 0;
}

}  // namespace

int BoxCopy(CircuitDocument& doc, int page, CPoint point, const BoxSettings& settings, const CRect& box,
            bool mirror, PartNameCounters* names, TextCounters* texts) {
  Mapping map;
  map.mirror = mirror;
  if (mirror) {
    map.horizontal = settings.direction != kBoxVertical;
    // Each constant is twice the position of the mirror line when the point lies on the far
    // border, as in MirrorBox. For a box from 10 to 30, k.x is 60 and the copy covers 30 to 50.
    map.k = CPoint{box.right + point.x, point.y + box.bottom};
  } else {
    map.offset = CPoint{point.x - box.left, point.y - box.top};
  }
  const int result = CopyMembers(doc, page, map, settings.copyText != 0, names, texts);
  doc.modified = true;
  doc.nodesDirty = true;
  return result;
}

namespace {

// The records from the given list positions on: box members again, or
// selected with the member mark gone.
void MarkCreated(CircuitDocument& doc, size_t items, size_t texts, bool member) {
  auto mark = [member](uint8_t& marks) {
    if (member) marks |= kMarkBoxMember;
    else marks = uint8_t((marks & ~kMarkBoxMember) | kMarkSelected);
  };
  for (size_t i = items; i < doc.items.size(); ++i) mark(doc.items[i]->marks);
  for (size_t i = texts; i < doc.gridTexts.size(); ++i) mark(doc.gridTexts[i]->marks);
}

}  // namespace

// Runs the vertical steps first, then the horizontal ones. A step copies the members at k times
// the box size instead of copying the previous copy, so the box must not change until the loops
// end.
int StepBox(CircuitDocument& doc, int page, const BoxSettings& settings, CRect& box, PartNameCounters* names) {
  SelectInRect(doc, page, box, kRectMarkMember);
  const size_t items = doc.items.size(), texts = doc.gridTexts.size();
  const int w = box.right - box.left, h = box.bottom - box.top, n = settings.times;
  const bool both = settings.direction == kBoxBoth;
  // "Copying %d%% complete." after each step: a step of Both to the right
  // copies the whole column, n + 1 blocks, of (n + 1)^2 - 1 in all.
  const int total = both ? (n + 1) * (n + 1) - 1 : n;
  // With Both and two steps the total is 8: the two downward copies bring 12% and 25%, the two
  // steps of three blocks to the right 62% and 100%.
  int made = 0;
  auto progress = [&](int copies) {
    made += copies;
    if (!HasStatusBar() || total <= 0) return;
    char text[48];
    FormatC(text, sizeof text, "Copying %d%% complete.", int(100LL * made / total));
    ShowStatusText(text);
  };
  TextCounters numbers;
  int result = 0;
  if (settings.direction == kBoxVertical || both)
    for (int k = 1; k <= n && !result; ++k) {
      result = BoxCopy(doc, page, CPoint{box.left, box.top + k * h}, settings, box, false, names, &numbers);
      if (!result) progress(1);
    }
  // The finished column joins the members here, between the loops; without this the steps to the
  // right would copy just the first row.
  if (!result && both) MarkCreated(doc, items, texts, true);
  if (settings.direction == kBoxHorizontal || both)
    for (int k = 1; k <= n && !result; ++k) {
      result = BoxCopy(doc, page, CPoint{box.left + k * w, box.top}, settings, box, false, names, &numbers);
      if (!result) progress(both ? n + 1 : 1);
    }
  // Runs after an error as well, so copies already made end up selected; the box then keeps its
  // old size.
  MarkCreated(doc, items, texts, false);
  if (result) return result;
  if (settings.direction != kBoxVertical) box.right += n * w;
  if (settings.direction != kBoxHorizontal) box.bottom += n * h;
  return 0;
}

int MirrorBox(CircuitDocument& doc, int page, const BoxSettings& settings, CRect& box, PartNameCounters* names) {
  SelectInRect(doc, page, box, kRectMarkMember);
  const size_t items = doc.items.size(), texts = doc.gridTexts.size();
  const bool horizontal = settings.direction != kBoxVertical;
  const CPoint point = horizontal ? CPoint{box.right, box.top} : CPoint{box.left, box.bottom};
  TextCounters numbers;
  const int result = BoxCopy(doc, page, point, settings, box, true, names, &numbers);
  MarkCreated(doc, items, texts, false);
  if (result) return result;
  if (horizontal) box.right += box.right - box.left;
  else box.bottom += box.bottom - box.top;
  return 0;
}

// Turns counter-clockwise, with y growing downwards. For the box (0,0)-(20,10) the centre is
// (10,5), and the upper right corner (20,0) goes to (5,-5), the upper left corner of the turned
// box. Both results are computed before either is stored, because the new y needs the old x.
void TurnInBox(const CRect& box, int32_t& x, int32_t& y) {
  const int hw = (box.right - box.left) / 2, hh = (box.bottom - box.top) / 2;
  const int cx = box.left + hw, cy = box.top + hh;
  const int nx = y - box.bottom + cx + hh, ny = cy - hw + box.right - x;
  x = nx, y = ny;
}

void RotateBox(CircuitDocument& doc, int page, CRect& box) {
  const int hw = (box.right - box.left) / 2, hh = (box.bottom - box.top) / 2;
  const int cx = box.left + hw, cy = box.top + hh;
  for (auto& it : doc.items) {
    SchematicItem& item = *it;
    if (item.page != page || !(item.marks & kMarkSelected)) continue;
    TurnInBox(box, item.x1, item.y1);
    if (item.kind == kItemPart) item.orientation = TurnedOrientation(item.orientation);
    else TurnInBox(box, item.x2, item.y2);
    item.extentStale = item.attrLayoutStale = true;
  }
  for (auto& t : doc.gridTexts)
    if (t->page == page && (t->marks & kMarkSelected)) TurnInBox(box, t->x, t->y);
  // Replaced after the loops, since TurnInBox needs the old box for each point. Width and height
  // trade places: (0,0)-(20,10) becomes (5,-5)-(15,15).
  box = CRect{cx - hh, cy - hw, cx + hh, cy + hw};
  doc.modified = true;
  doc.nodesDirty = true;
}

void FlipBox(CircuitDocument& doc, int page, const CRect& box, int axis) {
  const bool flipX = axis == 0;  // top to bottom
  // A coordinate is reflected by taking it from the sum of the two borders: with borders 10 and
  // 30, 12 goes to 28. The box maps onto itself.
  const int c = flipX ? box.top + box.bottom : box.left + box.right;
  auto flip = [&](int32_t& x, int32_t& y) { (flipX ? y : x) = c - (flipX ? y : x); };
  for (auto& it : doc.items) {
    SchematicItem& item = *it;
    if (item.page != page || !(item.marks & kMarkSelected)) continue;
    flip(item.x1, item.y1);
    if (item.kind == kItemPart) {
      item.orientation = int16_t(item.orientation ^ (flipX ? kMirrorTopBottom : kMirrorLeftRight));
      // Each attribute text keeps its place on the far side of the turned part.
      for (Attribute& a : item.attributes) {
        // A text spanning offsets 3 to 11 must span -11 to -3 afterwards, so the new offset is
        // minus the text's size minus the old offset: -8 - 3 = -11.
        const CRect& r = a.displayRect;
        if (flipX) a.offsetY = r.top - r.bottom - a.offsetY;
        else a.offsetX = r.left - r.right - a.offsetX;
      }
    } else {
      flip(item.x2, item.y2);
      if (item.kind == kItemObject) std::swap(item.x1, item.x2), std::swap(item.y1, item.y2);
    }
    item.extentStale = item.attrLayoutStale = true;
  }
  for (auto& t : doc.gridTexts)
    if (t->page == page && (t->marks & kMarkSelected)) flip(t->x, t->y);
  doc.modified = true;
  doc.nodesDirty = true;
}

bool SegmentCrossing(CPoint& out, CPoint a, CPoint b, int bx1, int by1, int bx2, int by2) {
  double x, y;
  // A vertical wire has no slope. Taking by1 gives the crossing with a horizontal edge; against a
  // vertical edge in the same column it gives that edge's first corner.
  if (a.x == b.x) {
    x = a.x;
    y = by1;
  } else {
    const double s = double(a.y - b.y) / double(a.x - b.x), m = a.y - s * a.x;
    if (bx1 == bx2) {
      x = bx1;
      y = m + s * x;
    } else {
      const double r = double(by1 - by2) / double(bx1 - bx2);
      // Parallel lines would divide by zero below. A horizontal wire lying along an edge can still
      // get its corners from the two vertical edges.
      if (r == s) return false;
      x = (by1 - bx1 * r - m) / (s - r);
      y = by1 - bx1 * r + r * x;
    }
  }
  const CPoint p{int(x + 0.5), int(y + 0.5)};
  if (p.x < std::min(bx1, bx2) || p.x > std::max(bx1, bx2) || p.y < std::min(by1, by2) || p.y > std::max(by1, by2))
    return false;
  if (p.x < std::min(a.x, b.x) || p.x > std::max(a.x, b.x) || p.y < std::min(a.y, b.y) || p.y > std::max(a.y, b.y))
    return false;
  if (p == a || p == b) return false;
  out = p;
  return true;
}

int BoxWireCrossings(const CRect& box, const SchematicItem& wire, CPoint starts[3], CPoint ends[3]) {
  const CRect test{box.left, box.top, box.right + 1, box.bottom + 1};
  auto inside = [&](CPoint p) { return p.x >= test.left && p.x < test.right && p.y >= test.top && p.y < test.bottom; };
  CPoint a{wire.x1, wire.y1}, b{wire.x2, wire.y2};
  if (inside(a) && inside(b)) return 0;
  // Left end first; a vertical wire's upper end first.
  if (a.x > b.x || (a.x == b.x && a.y > b.y)) std::swap(a, b);
  const int edges[4][4] = {{box.left, box.top, box.left, box.bottom},
                           {box.right, box.top, box.right, box.bottom},
                           {box.left, box.top, box.right, box.top},
                           {box.left, box.bottom, box.right, box.bottom}};
  CPoint found[2];
  int count = 0;
  for (int e = 0; e < 4 && count < 2; ++e) {
    CPoint p;
    if (!SegmentCrossing(p, a, b, edges[e][0], edges[e][1], edges[e][2], edges[e][3])) continue;
    if (count == 1 && p == found[0]) continue;  // a corner meets two edges at one point
    found[count++] = p;
  }
  if (count == 0) return -1;
  if (count == 2) {
    // Along the wire: the crossing nearer its first end first.
    auto distance = [&](CPoint p) { return std::abs(p.x - a.x) + std::abs(p.y - a.y); };
    if (distance(found[1]) < distance(found[0])) std::swap(found[0], found[1]);
  }
  starts[0] = a;
  for (int i = 0; i < count; ++i) {
    ends[i] = found[i];
    starts[i + 1] = found[i];
  }
  ends[count] = b;
  // With the first end inside, the outer ends are exchanged so that piece 0 is the one outside.
  // For a box from 10 to 20 and a wire from 15 to 30, piece 0 runs from 30 to 20 and piece 1 from
  // 20 to 15.
  if (count == 1 && inside(a)) std::swap(starts[0], ends[1]);
  return count;
}

}  // namespace kv
