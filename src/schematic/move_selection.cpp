// Dragging the selection: the selected records follow the mouse in grid
// steps as an XOR image, wires attached to them stretch (rubber-banding),
// a single part or text released one step beside a connection snaps onto
// it, and a drawing pushed beyond the top or left edge is shifted back.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "core/value_lists.h"
#include "schematic/box_commands.h"
#include "schematic/clipboard.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/primitives.h"
#include "schematic/schematic_view.h"
#include "schematic/wires.h"
#include "ui/draw_context.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kNoPoint = -10000;
constexpr int kLineStep = 48;  // eighths one autoscroll step moves

int Sign(int n) { return (n > 0) - (n < 0); }

// Every connection point of an item: each grid point of a straight wire,
// the ends of a diagonal one, the pins of a part.
std::vector<CPoint> ConnectionPoints(const SchematicItem& item) {
  std::vector<CPoint> out;
  if (item.kind == kItemWire) {
    if (item.x1 == item.x2 || item.y1 == item.y2) {
      const int sx = Sign(item.x2 - item.x1), sy = Sign(item.y2 - item.y1);
      const int n = std::max(std::abs(item.x2 - item.x1), std::abs(item.y2 - item.y1));
      for (int i = 0; i <= n; ++i) out.push_back({item.x1 + i * sx, item.y1 + i * sy});
    } else {
      out.push_back({item.x1, item.y1});
      out.push_back({item.x2, item.y2});
    }
  } else if (item.kind == kItemPart && item.def) {
    for (int pin = 0; pin < item.def->PinCount(); ++pin) {
      int32_t x, y;
      GetPinPosition(item, pin, x, y);
      out.push_back({x, y});
    }
  }
  return out;
}

// A flag or a node-name text joins what lies at its place, as a pin does:
// its position is a connection point.
bool NamesNodeAtItsPlace(const GridText& t) { return t.IsFlag() || (t.textBits & kTextNodeName); }

void MoveItem(SchematicItem& item, int dx, int dy) {
  item.x1 += dx, item.y1 += dy, item.x2 += dx, item.y2 += dy;
  item.extentStale = item.attrLayoutStale = true;
}

}  // namespace

// One entry of the rubber-band table: a wire end that follows the drag.
struct RubberBand {
  CPoint point;
  int page = 0;
  SchematicItem* wire = nullptr;
  bool create = false;
  uint8_t savedMarks = 0;
  int followEnd = 2;   // 1 (x1, y1) or 2 (x2, y2)
  int otherEnd = 0;    // the far end that moves in full, 0 none
  bool xLock = false, yLock = false;
};

struct CCirDraw::MoveDrag {
  int pane = 0, page = 0;
  CPoint start, first{kNoPoint, kNoPoint};
  CRect extent;  // grid units
  bool rubber = false;
  bool constrain = false;
  bool changed = false;  // something moved, turned or was copied
  int mode = 0;
  std::vector<RubberBand> bands;
  // An attribute text dragged alone: its offset when the drag began and
  // the press point, in eighths.
  CPoint savedOffset, attrStart;
};

namespace {

bool HasEntry(const std::vector<RubberBand>& bands, CPoint p, int page) {
  return std::any_of(bands.begin(), bands.end(), [&](const RubberBand& b) { return b.point == p && b.page == page; });
}

int EndAt(const SchematicItem& wire, CPoint p) { return wire.x1 == p.x && wire.y1 == p.y ? 1 : 2; }

// What stays put at a point a moved part or wire leaves: a lone wire
// there stretches; a pin of another part, or a junction, gets a new wire
// from the fixed point.
void AddRubberBandConnections(CircuitDocument& doc, std::vector<RubberBand>& bands, CPoint p, int page,
                              SchematicItem* moved) {
  if (HasEntry(bands, p, page)) return;
  SchematicItem* lone = nullptr;
  int count = 0;
  bool pin = false;
  for (auto& owned : doc.items) {
    SchematicItem& it = *owned;
    if (it.page != page || (it.marks & kMarkSelected) || it.kind == kItemObject) continue;
    if (it.kind == kItemWire) {
      if ((it.x1 == p.x && it.y1 == p.y) || (it.x2 == p.x && it.y2 == p.y)) {
        ++count;
        lone = &it;
      }
    } else {
      for (const CPoint& q : ConnectionPoints(it))
        if (q == p) {
          ++count;
          pin = true;
        }
    }
  }
  // A node name left behind stays joined by a new wire, as a pin does.
  for (auto& t : doc.gridTexts)
    if (t->page == page && !(t->marks & kMarkSelected) && NamesNodeAtItsPlace(*t) && t->x == p.x && t->y == p.y) {
      ++count;
      pin = true;
    }
  if (count == 0) return;
  RubberBand band;
  band.point = p;
  band.page = page;
  if (count == 1 && !pin) {
    band.wire = lone;
    band.followEnd = EndAt(*lone, p);
  } else {
    band.create = true;
  }
  if (moved) {
    // A moved wire keeps its direction: what hangs on its ends moves only across it.
    band.xLock = moved->x1 != moved->x2;
    band.yLock = moved->x1 == moved->x2;
  }
  bands.push_back(band);
  if (moved) {
    RubberBand own;
    own.point = p;
    own.page = page;
    own.wire = moved;
    own.followEnd = EndAt(*moved, p);
    own.otherEnd = own.followEnd == 1 ? 2 : 1;
    // Its connected end moves only across it, as the end it joins does.
    own.xLock = band.xLock;
    own.yLock = band.yLock;
    // When the far end has its own entry, neither moves the other end.
    for (RubberBand& b : bands)
      if (b.wire == moved && b.otherEnd) {
        b.otherEnd = 0;
        own.otherEnd = 0;
      }
    bands.push_back(own);
  }
}

void MoveEnd(SchematicItem& wire, int end, int dx, int dy) {
  if (end == 1) wire.x1 += dx, wire.y1 += dy;
  else wire.x2 += dx, wire.y2 += dy;
  wire.extentStale = true;
}

}  // namespace

void CCirDraw::RedrawXorSelection() {
  if (!moveDrag || !IsWindow()) return;
  if (moveDrag->mode & kMoveAttributeText) {
    // The dragged text as its frame, as outlines show texts.
    const Attribute* attr = PickedAttribute();
    if (!attr) return;
    MeasureContext measure;
    CRect e = AttributeTextRect(*pickedAttrItem, *attr, measure.With(attr->font));
    NormalizeRect(e);
    const CRect r = EighthsToClient(e, moveDrag->pane);
    CDC* dc = GetDC();
    if (!dc) return;
    const CRect pane = PaneRect(moveDrag->pane);
    dc->SelectClipRect(&pane);
    const COLORREF background = GetColorState().rows[std::clamp(backColor, 0, kColorRows - 1)].rgb;
    CPen pen(PS_SOLID, 1, background ^ RGB(255, 255, 255));
    CPen oldPen = dc->SelectObject(&pen);
    const int oldRop = dc->SetROP2(R2_XORPEN);
    // Two L paths, so no corner pixel is drawn twice.
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    dc->LineTo(r.right, r.bottom);
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.left, r.bottom);
    dc->LineTo(r.right, r.bottom);
    dc->SetROP2(oldRop);
    dc->SelectObject(oldPen);
    dc->SelectClipRect(nullptr);
    ReleaseDC(dc);
    return;
  }
  DrawContext context;
  if (!GetDrawDC(context)) return;
  const SchematicDrawState saved = drawState;
  drawState.drawMode = kDrawXor;
  SetDrawMode(drawState, 1 | 0x10);  // the selected records alone, no box
  for (int pane = 0; pane < kPaneCount; ++pane)
    if (PaneExists(pane) && !IsTextPane(pane) && PaneOfPage(pane) == moveDrag->page) DrawPane(context, pane, PaneRect(pane));
  drawState = saved;
  ReleaseDrawDC(context);
}

namespace {

// The panes of the page without the selection: the XOR image stands for it.
void RepaintWithoutSelection(CCirDraw& v) {
  const SchematicDrawState saved = v.drawState;
  v.Refresh(0x4000 | 0x20 | 0x8);
  v.drawState = saved;
}

}  // namespace

int CCirDraw::DragSelection(CPoint p, UINT keys, int mode, int phase) {
  const int activeNow = ActivePane();
  if (phase == 1) {
    moveDrag = std::make_shared<MoveDrag>();
    MoveDrag& m = *moveDrag;
    m.mode = mode;
    m.rubber = (GetPreferences().operationalOptions & kOptRubberbanding) && (mode & 1);
    const int pane = PaneFromPoint(p) >= 0 && !IsTextPane(PaneFromPoint(p)) ? PaneFromPoint(p) : activeNow;
    m.pane = pane < 0 ? 3 : pane;
    m.page = PaneOfPage(m.pane);
    if (mode & kMoveAttributeText) {
      const Attribute* attr = PickedAttribute();
      if (!attr) {
        moveDrag.reset();
        return 0;
      }
      if (mode & kMoveRecordUndo) SaveViewForUndo("Move");
      m.savedOffset = {attr->offsetX, attr->offsetY};
      m.attrStart = ClientToEighths(p, m.pane);
      StartAutoscrollTimer(this);
      RedrawXorSelection();
      return 1;
    }
    if (mode & kMoveRecordUndo) SaveViewForUndo("Move");
    if ((keys & MK_CONTROL) && (mode & 1)) {
      // Ctrl: a copy moves and the original stays.
      DuplicateSelection(m.page);
      m.rubber = false;
      m.changed = true;
    }
    StartAutoscrollTimer(this);
    if (m.rubber) {
      for (auto& owned : doc.items) {
        SchematicItem& it = *owned;
        if (it.page != m.page || !(it.marks & kMarkSelected)) continue;
        if (it.kind == kItemPart)
          for (const CPoint& q : ConnectionPoints(it)) AddRubberBandConnections(doc, m.bands, q, m.page, nullptr);
        else if (it.kind == kItemWire)
          for (CPoint q : {CPoint{it.x1, it.y1}, CPoint{it.x2, it.y2}})
            AddRubberBandConnections(doc, m.bands, q, m.page, &it);
      }
      // A moved node name pulls the wire it names along.
      for (auto& t : doc.gridTexts)
        if (t->page == m.page && (t->marks & kMarkSelected) && NamesNodeAtItsPlace(*t))
          AddRubberBandConnections(doc, m.bands, {t->x, t->y}, m.page, nullptr);
      for (RubberBand& b : m.bands) {
        if (b.create) {
          b.wire = NewWire(doc, b.point.x, b.point.y, b.point.x, b.point.y, m.page);
          b.followEnd = 2;
        }
        b.savedMarks = b.wire->marks;
        b.wire->marks |= kMarkSelected;
      }
    }
    m.start = ClientToGrid(p, m.pane);
    if (!GetItemsExtent(m.page, m.extent, true)) m.extent = selectBox.left != -1 ? selectBox : CRect{};
    RepaintWithoutSelection(*this);
    RedrawXorSelection();
    return 1;
  }
  if (!moveDrag) return 0;
  MoveDrag& m = *moveDrag;
  // The picked attribute text follows the mouse in drawing units.
  auto moveTextTo = [&](CPoint client) {
    Attribute* attr = PickedAttribute();
    if (!attr) return;
    CPoint e = ClientToEighths(client, m.pane);
    if (m.first.x == kNoPoint) m.first = e;
    if (keys & MK_SHIFT) {
      if (std::abs(e.x - m.first.x) > std::abs(e.y - m.first.y)) e.y = m.attrStart.y;
      else e.x = m.attrStart.x;
    }
    const CPoint offset{m.savedOffset.x + e.x - m.attrStart.x, m.savedOffset.y + e.y - m.attrStart.y};
    if (offset == CPoint{attr->offsetX, attr->offsetY}) return;
    RedrawXorSelection();
    SetModified(true);
    attr->offsetX = offset.x;
    attr->offsetY = offset.y;
    pickedAttrItem->attrLayoutStale = pickedAttrItem->extentStale = true;
    m.changed = offset != m.savedOffset;
    PaneAutoscroll(client, m.pane, 0);
    RedrawXorSelection();
  };
  auto moveTo = [&](CPoint client) {
    if (m.mode & kMoveAttributeText) {
      moveTextTo(client);
      return;
    }
    CPoint g = ClientToGrid(client, m.pane);
    // The selection stays inside the drawing area's far edges.
    g.x = std::min(g.x, m.start.x + kSheetSize - m.extent.right);
    g.y = std::min(g.y, m.start.y + kSheetSize - m.extent.bottom);
    if (m.first.x == kNoPoint) m.first = g;
    if (keys & MK_SHIFT) {
      if (std::abs(g.x - m.first.x) > std::abs(g.y - m.first.y)) g.y = m.start.y;
      else g.x = m.start.x;
    }
    const int dx = g.x - m.start.x, dy = g.y - m.start.y;
    if (dx == 0 && dy == 0) return;
    RedrawXorSelection();
    SetModified(true);
    m.changed = true;
    doc.nodesDirty = true;
    for (RubberBand& b : m.bands) b.wire->marks &= uint8_t(~kMarkSelected);
    for (auto& owned : doc.items)
      if (owned->page == m.page && (owned->marks & kMarkSelected)) MoveItem(*owned, dx, dy);
    for (auto& t : doc.gridTexts)
      if (t->page == m.page && (t->marks & kMarkSelected)) t->x += dx, t->y += dy;
    for (RubberBand& b : m.bands) {
      b.wire->marks |= kMarkSelected;
      MoveEnd(*b.wire, b.followEnd, b.xLock ? 0 : dx, b.yLock ? 0 : dy);
      if (b.otherEnd) MoveEnd(*b.wire, b.otherEnd, dx, dy);
    }
    if (selectBox.left != -1) selectBox.OffsetRect(dx, dy), drawState.selectBox = selectBox;
    m.extent.OffsetRect(dx, dy);
    m.start = g;
    const auto& rec = PageRecord(m.pane).panes[m.pane];
    const CPoint scrollBefore{rec.scrollX, rec.scrollY};
    PaneAutoscroll(client, m.pane, 0);
    if (scrollBefore != CPoint{rec.scrollX, rec.scrollY}) RepaintWithoutSelection(*this);
    RedrawXorSelection();
  };
  if (phase == 2) {
    if (keys & MK_LBUTTON) moveTo(p);
    return 1;
  }
  if (phase == 4) {
    // A quarter turn of what is dragged, about the middle of its extent.
    if (m.mode & kMoveAttributeText) return 1;
    m.changed = true;
    RedrawXorSelection();
    // The wires stretched to what turns keep their far ends: only the end
    // at a turned pin goes where the pin goes. What turns is the selection
    // itself, about the middle of its own extent.
    for (RubberBand& b : m.bands)
      if (!(b.savedMarks & kMarkSelected)) b.wire->marks &= uint8_t(~kMarkSelected);
    InvalidateExtents();
    CRect box;
    if (!GetItemsExtent(m.page, box, true)) box = m.extent;
    const CRect turned = box;
    RotateBox(doc, m.page, box);
    for (RubberBand& b : m.bands) {
      // A moved wire now runs the other way: so do its locks.
      std::swap(b.xLock, b.yLock);
      if (b.savedMarks & kMarkSelected) continue;
      b.wire->marks |= kMarkSelected;
      int32_t& x = b.followEnd == 1 ? b.wire->x1 : b.wire->x2;
      int32_t& y = b.followEnd == 1 ? b.wire->y1 : b.wire->y2;
      TurnInBox(turned, x, y);
      b.wire->extentStale = true;
    }
    InvalidateExtents();
    GetItemsExtent(m.page, m.extent, true);
    SetModified(true);
    RedrawXorSelection();
    return 1;
  }
  // End.
  moveTo(p);
  RedrawXorSelection();
  if (m.mode & kMoveAttributeText) {
    StopAutoscrollTimer(this);
    // What the drag knew is read before it goes (`m` goes with it).
    const bool changed = m.changed;
    const bool recordUndo = m.mode & kMoveRecordUndo;
    const int page = m.page;
    moveDrag.reset();
    // A text put back where it was is no edit: the step goes.
    if (!changed && recordUndo) PopUndo(false);
    else if (changed) KeepInsideArea(1);
    InvalidateExtents();
    RefreshPageExtent(page);
    UpdateExpressionTexts();
    Invalidate();
    return kv::CountSelected(doc, kSelectItems | kSelectTexts, nullptr) > 0 ? 1 : 0;
  }
  if ((GetPreferences().operationalOptions & kOptNodeSnap)) {
    const void* last = nullptr;
    const int items = kv::CountSelectedOfKind(doc, 1, &last);
    const int texts = kv::CountSelectedOfKind(doc, 2, nullptr);
    if (items == 1 && texts == 0) SnapItemToConnection(*static_cast<SchematicItem*>(const_cast<void*>(last)));
    else if (texts == 1 && items == 0) {
      const void* text = nullptr;
      kv::CountSelectedOfKind(doc, 2, &text);
      SnapGridTextToConnection(*static_cast<GridText*>(const_cast<void*>(text)));
    }
  }
  StopAutoscrollTimer(this);
  for (RubberBand& b : m.bands) {
    b.wire->marks = b.savedMarks;
    b.wire->extentStale = true;
  }
  // A placement is checked by its own rules (a part beyond the edge is not placed).
  if (m.mode & kMoveRecordUndo) {
    if (m.changed) {
      KeepInsideArea(1);
      SetWiresChanged();
    } else {
      // Nothing moved: the wires the drag made for rubber-banding go, and
      // so does the step.
      for (RubberBand& b : m.bands)
        if (b.create)
          std::erase_if(doc.items, [&](const std::unique_ptr<SchematicItem>& it) { return it.get() == b.wire; });
      PopUndo(false);
    }
  }
  const int page = m.page;
  moveDrag.reset();
  InvalidateExtents();
  RefreshPageExtent(page);
  UpdateExpressionTexts();
  Invalidate();
  return kv::CountSelected(doc, kSelectItems | kSelectTexts, nullptr) > 0 ? 1 : 0;
}

void CCirDraw::DuplicateSelection(int page) {
  // The copies are made as pasted ones are (parts and names numbered on,
  // couplings naming the copied inductors) and become the selection; the
  // originals stay where they are.
  std::vector<SchematicItem*> items;
  std::vector<GridText*> texts;
  for (auto& owned : doc.items)
    if (owned->page == page && (owned->marks & kMarkSelected)) items.push_back(owned.get());
  for (auto& t : doc.gridTexts)
    if (t->page == page && (t->marks & kMarkSelected)) texts.push_back(t.get());
  MoveCopySelection(0, 0, 0, kFromView | kToView | kCopySameList, kMarkSelected);
  for (SchematicItem* it : items) it->marks &= uint8_t(~kMarkSelected);
  for (GridText* t : texts) t->marks &= uint8_t(~kMarkSelected);
}

void CCirDraw::PaneAutoscroll(CPoint client, int pane, int) {
  if (!PaneExists(pane)) return;
  CRect inner = PaneRect(pane);
  inner.InflateRect(-1, -1);
  if (inner.PtInRect(client)) return;
  const auto& rec = PageRecord(pane).panes[pane];
  int h = rec.scrollX, v = rec.scrollY;
  if (client.x < inner.left) h -= kLineStep;
  if (client.y < inner.top) v -= kLineStep;
  if (client.x >= inner.right) h += kLineStep;
  if (client.y >= inner.bottom) v += kLineStep;
  ScrollPaneToPos(h, v, pane);
}

bool CCirDraw::KeepInsideArea(int afterEdit) {
  const int page = PaneOfPage(ActivePane() < 0 ? 3 : ActivePane());
  int minX = 30000, minY = 30000;
  for (auto& owned : doc.items) {
    if (owned->page != page) continue;
    const CRect& e = ItemExtent(*owned);
    if (afterEdit && e.left >= 0 && e.top >= 0) continue;
    // Drawing units to grid units, rounding towards minus infinity.
    minX = std::min(minX, e.left >= 0 ? e.left / 8 : -((-e.left + 7) / 8));
    minY = std::min(minY, e.top >= 0 ? e.top / 8 : -((-e.top + 7) / 8));
  }
  for (auto& t : doc.gridTexts) {
    if (t->page != page) continue;
    CRect r = t->drawnRect;
    NormalizeRect(r);
    if (r.IsRectEmpty()) r = {8 * t->x, 8 * t->y, 8 * t->x, 8 * t->y};
    minX = std::min(minX, r.left >= 0 ? r.left / 8 : -((-r.left + 7) / 8));
    minY = std::min(minY, r.top >= 0 ? r.top / 8 : -((-r.top + 7) / 8));
  }
  int dx, dy;
  if (afterEdit) {
    dx = minX < 0 ? 2 - minX : 0;
    dy = minY < 0 ? 2 - minY : 0;
  } else {
    if (minX == 30000) return false;
    dx = 6 - minX;
    dy = 6 - minY;
  }
  if (dx == 0 && dy == 0) return false;
  for (auto& owned : doc.items)
    if (owned->page == page) MoveItem(*owned, dx, dy);
  for (auto& t : doc.gridTexts)
    if (t->page == page) t->x += dx, t->y += dy;
  if (selectBox.left != -1) selectBox.OffsetRect(dx, dy), drawState.selectBox = selectBox;
  SetWiresChanged();
  return true;
}

bool CCirDraw::NearestConnectionPoint(CPoint& p, const GridText* skip) {
  const int page = PaneOfPage(ActivePane() < 0 ? 3 : ActivePane());
  int best = 3;
  CPoint found = p;
  auto consider = [&](CPoint q) {
    const int dx = std::abs(q.x - p.x), dy = std::abs(q.y - p.y);
    if (dx <= 1 && dy <= 1 && dx + dy < best) best = dx + dy, found = q;
  };
  for (auto& owned : doc.items) {
    if (owned->page != page || owned->kind == kItemObject) continue;
    for (const CPoint& q : ConnectionPoints(*owned)) consider(q);
  }
  for (auto& t : doc.gridTexts)
    if (t.get() != skip && t->page == page && NamesNodeAtItsPlace(*t)) consider({t->x, t->y});
  if (best == 3) return false;
  p = found;
  return true;
}

void CCirDraw::SnapItemToConnection(SchematicItem& item) {
  int best = 3;
  CPoint shift;
  const std::vector<CPoint> own = ConnectionPoints(item);
  auto consider = [&](CPoint q) {
    for (const CPoint& o : own) {
      const int dx = q.x - o.x, dy = q.y - o.y;
      if (std::abs(dx) <= 1 && std::abs(dy) <= 1 && std::abs(dx) + std::abs(dy) < best)
        best = std::abs(dx) + std::abs(dy), shift = {dx, dy};
    }
  };
  for (auto& owned : doc.items) {
    SchematicItem& other = *owned;
    if (&other == &item || other.page != item.page || other.kind == kItemObject) continue;
    for (const CPoint& q : ConnectionPoints(other)) consider(q);
  }
  for (auto& t : doc.gridTexts)
    if (t->page == item.page && NamesNodeAtItsPlace(*t)) consider({t->x, t->y});
  if (best == 3 || best == 0) return;
  // A part is placed by its first point, which carries its pins with it.
  item.x1 += shift.x;
  item.y1 += shift.y;
  if (item.kind == kItemPart) item.x2 = item.x1, item.y2 = item.y1;
  item.extentStale = item.attrLayoutStale = true;
}

void CCirDraw::SnapGridTextToConnection(GridText& text) {
  CPoint p{text.x, text.y};
  if (NearestConnectionPoint(p, &text) && (p.x != text.x || p.y != text.y)) {
    text.x = p.x;
    text.y = p.y;
  }
}

}  // namespace kv
