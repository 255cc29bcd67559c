/*
 * Brings a document's wires into normal form by splitting them where something connects and
 * joining collinear ones that need no break. RewireDocument drives a WireIndex through a fixed
 * order: Build, the splits, then in a wide pass BuildPoints, MergeCollinear and DropDead. The
 * index holds raw pointers to wires the document owns, so a merged-away wire is only marked in
 * dead_ and stays allocated until the end. Diagonal wires are in neither columns_ nor rows_: their
 * ends can split other wires, but they are not split or merged themselves.
 */
#include "schematic/wires.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"

namespace kv {

namespace {

bool IsHorizontal(const SchematicItem& w) { return w.y1 == w.y2; }
bool IsVertical(const SchematicItem& w) { return w.x1 == w.x2; }

// The page sits above the low 32 bits, so a negative coordinate cannot spill into it.
uint64_t LineKey(int page, int coordinate) { return (uint64_t(uint16_t(page)) << 32) | uint32_t(coordinate); }
// The page takes the top 16 bits and x and y keep 24 bits each, so two points share a key only if
// they lie a multiple of 2^24 apart.
uint64_t PointKey(int page, int x, int y) {
  return (uint64_t(uint16_t(page)) << 48) ^ (uint64_t(uint32_t(x) & 0xFFFFFF) << 24) ^ (uint32_t(y) & 0xFFFFFF);
}

// The wires of every column (vertical) and row (horizontal) of each page,
// the connection points counted by place, and the wires merged away.
class WireIndex {
 public:
  explicit WireIndex(CircuitDocument& doc) : doc_(doc) {}

  // Orders the ends, drops wires of zero length and lists the rest; true
  // when a wire was dropped.
  bool Build() {
    bool dropped = false;
    // Erased before any pointer is indexed, so the index never starts out holding a freed wire.
    std::erase_if(doc_.items, [&](const std::unique_ptr<SchematicItem>& it) {
      if (it->kind != kItemWire) return false;
      if (it->x1 == it->x2 && it->y1 == it->y2) return dropped = true;
      return false;
    });
    for (auto& it : doc_.items) {
      if (it->kind != kItemWire) continue;
      SchematicItem& w = *it;
      // SplitAt and MergeCollinear treat the first end as the low one, which holds only after this
      // swap.
      if (IsVertical(w) && w.y2 < w.y1) std::swap(w.y1, w.y2);
      if (IsHorizontal(w) && w.x2 < w.x1) std::swap(w.x1, w.x2);
      Add(w);
    }
    return dropped;
  }

  // Counts wire ends, part pins and node-name texts by place. The counts are a snapshot that
  // splits and merges do not update, so they are taken after the splits and again once wires have
  // been merged away.
  void BuildPoints() {
    points_.clear();
    for (auto& it : doc_.items) {
      SchematicItem& item = *it;
      if (dead_.count(&item)) continue;
      if (item.kind == kItemWire) {
        ++points_[PointKey(item.page, item.x1, item.y1)];
        ++points_[PointKey(item.page, item.x2, item.y2)];
      } else if (item.kind == kItemPart && item.def) {
        for (int pin = 0; pin < item.def->PinCount(); ++pin) {
          int32_t x, y;
          GetPinPosition(item, pin, x, y);
          ++points_[PointKey(item.page, x, y)];
        }
      }
    }
    for (auto& t : doc_.gridTexts)
      if (t->textBits & kTextNodeName) ++points_[PointKey(t->page, t->x, t->y)];
  }

  // Fewer than three connection points: two wires meeting there are one.
  bool IsMergeablePoint(int x, int y, int page) const {
    // Two wire ends that meet count 2 and may join; a pin, a node-name text or a third end makes
    // it 3 and keeps the break.
    auto found = points_.find(PointKey(page, x, y));
    return found == points_.end() || found->second < 3;
  }

  // Cuts horizontal and vertical wires that have the point strictly inside them; a wire that
  // merely ends there stays whole. A vertical wire from y 10 to 50 cut at 30 becomes 10 to 30, and
  // a new piece from 30 to 50 joins the same column so that later splits find it.
  bool SplitAt(int x, int y, int page, const SchematicItem* skip) {
    bool split = false;
    if (auto column = columns_.find(LineKey(page, x)); column != columns_.end()) {
      // The count is fixed before the loop because the push_back below grows the list, and the
      // wires are reached by index because growing may move its storage.
      const size_t n = column->second.size();
      for (size_t i = 0; i < n; ++i) {
        SchematicItem* w = columns_[LineKey(page, x)][i];
        if (w == skip || dead_.count(w) || w->page != page || !(w->y1 < y && y < w->y2)) continue;
        // The piece is made before w is shortened, as it takes over w's old far end.
        SchematicItem* piece = Piece(*w, x, y, x, w->y2);
        w->y2 = y;
        w->extentStale = true;
        split = true;
        columns_[LineKey(page, x)].push_back(piece);
      }
    }
    if (auto row = rows_.find(LineKey(page, y)); row != rows_.end()) {
      const size_t n = row->second.size();
      for (size_t i = 0; i < n; ++i) {
        SchematicItem* w = rows_[LineKey(page, y)][i];
        if (w == skip || dead_.count(w) || w->page != page || !(w->x1 < x && x < w->x2)) continue;
        SchematicItem* piece = Piece(*w, x, y, w->x2, y);
        w->x2 = x;
        w->extentStale = true;
        split = true;
        rows_[LineKey(page, y)].push_back(piece);
      }
    }
    return split;
  }

  // A part splits wires at its pins, a wire at its ends (or, everyPoint, at
  // every grid point along it); graphic objects split nothing.
  bool SplitAtItem(SchematicItem& item, bool everyPoint) {
    bool split = false;
    if (item.kind == kItemPart && item.def) {
      for (int pin = 0; pin < item.def->PinCount(); ++pin) {
        int32_t x, y;
        GetPinPosition(item, pin, x, y);
        split |= SplitAt(x, y, item.page, &item);
      }
    } else if (item.kind == kItemWire) {
      const int x1 = item.x1, y1 = item.y1, x2 = item.x2, y2 = item.y2;
      if (everyPoint && IsHorizontal(item)) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) split |= SplitAt(x, y1, item.page, &item);
      } else if (everyPoint && IsVertical(item)) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) split |= SplitAt(x1, y, item.page, &item);
      } else {
        // Diagonal wires come here too, even with everyPoint.
        split |= SplitAt(x1, y1, item.page, &item);
        split |= SplitAt(x2, y2, item.page, &item);
      }
    }
    return split;
  }

  // Each live wire stretches over the others it can absorb on its line, and those go into dead_.
  // The survivor keeps its own style, so when the whole document is merged the wire earlier in the
  // item list sets the width.
  bool MergeCollinear(SchematicItem* only) {
    bool merged = false;
    auto mergeLine = [&](SchematicItem& w, std::vector<SchematicItem*>& line, bool horizontal) {
      for (SchematicItem* o : line) {
        if (o == &w || dead_.count(o) || o->page != w.page) continue;
        if (horizontal ? !IsHorizontal(*o) : !IsVertical(*o)) continue;
        int wa = horizontal ? w.x1 : w.y1, wb = horizontal ? w.x2 : w.y2;
        int oa = horizontal ? o->x1 : o->y1, ob = horizontal ? o->x2 : o->y2;
        // Wires 10 to 40 and 30 to 50 give rightStart 30 below leftEnd 40: they overlap and merge
        // whatever connects there. Wires 10 to 30 and 30 to 50 only touch at 30, so they need a
        // mergeable point.
        const bool wFirst = wa <= oa;
        const int leftEnd = wFirst ? wb : ob, rightStart = wFirst ? oa : wa;
        const bool touch = rightStart == leftEnd &&
                           IsMergeablePoint(horizontal ? rightStart : w.x1, horizontal ? w.y1 : rightStart, w.page);
        if (!(rightStart < leftEnd || touch)) continue;
        const int a = std::min(wa, oa), b = std::max(wb, ob);
        if (horizontal) w.x1 = a, w.x2 = b;
        else w.y1 = a, w.y2 = b;
        w.extentStale = true;
        dead_.insert(o);
        merged = true;
      }
    };
    auto mergeOne = [&](SchematicItem& w) {
      if (w.kind != kItemWire || dead_.count(&w)) return;
      if (IsHorizontal(w)) {
        if (auto row = rows_.find(LineKey(w.page, w.y1)); row != rows_.end()) mergeLine(w, row->second, true);
      } else if (IsVertical(w)) {
        if (auto column = columns_.find(LineKey(w.page, w.x1)); column != columns_.end())
          mergeLine(w, column->second, false);
      }
    };
    if (only) {
      mergeOne(*only);
    } else {
      std::vector<SchematicItem*> wires;
      for (auto& it : doc_.items)
        if (it->kind == kItemWire) wires.push_back(it.get());
      for (SchematicItem* w : wires) mergeOne(*w);
    }
    return merged;
  }

  // Takes the merged-away wires out of the item list.
  void DropDead() {
    if (dead_.empty()) return;
    // columns_ and rows_ still point at the wires freed here, so the index must not be used for
    // splits or merges afterwards.
    std::erase_if(doc_.items, [&](const std::unique_ptr<SchematicItem>& it) { return dead_.count(it.get()) > 0; });
    dead_.clear();
  }

 private:
  void Add(SchematicItem& w) {
    if (IsVertical(w)) columns_[LineKey(w.page, w.x1)].push_back(&w);
    else if (IsHorizontal(w)) rows_[LineKey(w.page, w.y1)].push_back(&w);
  }
  // The far part of a split wire, in the wire's style and marks.
  SchematicItem* Piece(const SchematicItem& w, int x1, int y1, int x2, int y2) {
    SchematicItem* piece = NewWire(doc_, x1, y1, x2, y2, w.page);
    piece->style = w.style;
    piece->marks = w.marks;
    piece->level = w.level;
    return piece;
  }

  CircuitDocument& doc_;
  std::unordered_map<uint64_t, std::vector<SchematicItem*>> columns_, rows_;
  std::unordered_map<uint64_t, int> points_;
  std::unordered_set<const SchematicItem*> dead_;
};

}  // namespace

SchematicItem* NewWire(CircuitDocument& doc, int x1, int y1, int x2, int y2, int page) {
  SchematicItem* w = doc.NewItem(kItemWire);
  w->x1 = x1, w->y1 = y1, w->x2 = x2, w->y2 = y2;
  w->page = int16_t(page);
  return w;
}

bool RewireDocument(CircuitDocument& doc, SchematicItem* item, bool everyPoint) {
  WireIndex index(doc);
  bool changed = index.Build();
  // A wire of zero length was dropped with the index build.
  if (item && std::none_of(doc.items.begin(), doc.items.end(), [&](auto& it) { return it.get() == item; }))
    item = nullptr;
  const bool wide = !item || item->kind == kItemWire;
  if (item) changed |= index.SplitAtItem(*item, everyPoint);
  if (wide) {
    // The splits append pieces to doc.items, so the walk goes over a copy of the pointers.
    std::vector<SchematicItem*> others;
    for (auto& it : doc.items)
      if (it.get() != item) others.push_back(it.get());
    for (SchematicItem* other : others) changed |= index.SplitAtItem(*other, everyPoint);
    for (auto& t : doc.gridTexts)
      if (t->textBits & kTextNodeName) changed |= index.SplitAt(t->x, t->y, t->page, nullptr);
    index.BuildPoints();
    if (index.MergeCollinear(nullptr)) {
      changed = true;
      // Merging overlaps removes ends: a point that counted three may now count two, so a second
      // pass can join what the first had to leave apart.
      index.BuildPoints();
      index.MergeCollinear(nullptr);
    }
    index.DropDead();
  }
  // Ends that were merely swapped into order do not count as a change, since the wire covers the
  // same points.
  if (changed) doc.nodesDirty = true;
  return changed;
}

// The whole value must match, so 0x40001 gives false.
bool RewireEveryPointAfterRead(uint32_t fileVersion) { return fileVersion == 0x40000; }

}  // namespace kv
