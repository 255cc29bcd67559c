#include "schematic/drag_tracker.h"

#include <algorithm>
#include <cstdlib>

#include "core/value_lists.h"
#include "platform/dc.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "ui/ui_state.h"
#include "schematic/schematic_view.h"

namespace kv {

using namespace kv::platform;

namespace {

bool IsWireKind(int kind) { return kind == kTrackLWire || kind == kTrackLine; }

// Object types whose rectangle may have no width or no height: lines,
// arrows and text tags, and polygons.
bool LineLikeObjectType(int type) {
  const int shape = type & 0xF00;
  return shape == 0x100 || shape == 0x800 || shape == 0x900 || shape == 0xA00 || shape == 0xC00;
}

bool IsLineLike(const DragTracker& t) {
  return (t.flags & kTrackLineLike) || IsWireKind(t.kind) || (t.kind == kTrackObject && LineLikeObjectType(t.objectType));
}

// Which coordinates of the moving point follow the mouse: those of the
// dragged edges, or both when no edge is named (a new object's corner).
constexpr int kEdges = kTrackLeftEdge | kTrackRightEdge | kTrackTopEdge | kTrackBottomEdge;
bool MovesX(const DragTracker& t) {
  return !(t.handles & kEdges) || (t.handles & (kTrackLeftEdge | kTrackRightEdge));
}
bool MovesY(const DragTracker& t) {
  return !(t.handles & kEdges) || (t.handles & (kTrackTopEdge | kTrackBottomEdge));
}

CCirDraw* SchematicView(const DragTracker& t) { return dynamic_cast<CCirDraw*>(t.view); }

// A tracker point in client pixels: grid units of a schematic pane, or
// drawing units of the other views (their client pixels here).
CPoint ToClient(const DragTracker& t, int x, int y) {
  if (CCirDraw* v = SchematicView(t); v && !(t.flags & kTrackDrawingUnits)) return v->GridToClient({x, y}, t.pane);
  return {x, y};
}

// Draws the band in XOR: a second call with the same state erases it.
void DrawBand(DragTracker& t, int direction) {
  CDraw* view = t.view;
  if (!view || !view->IsWindow()) return;
  CDC* dc = view->GetDC();
  if (!dc) return;
  const CRect client = view->GetClientRect();
  CCirDraw* schematic = SchematicView(t);
  if (schematic && schematic->PaneExists(t.pane)) {
    const CRect pane = schematic->PaneRect(t.pane);
    dc->SelectClipRect(&pane);
  }
  // Background XOR wire colour: on the background the band shows in the
  // wire colour, and drawing it again restores every pixel.
  auto colour = [](int index) { return GetColorState().rows[std::clamp(index, 0, kColorRows - 1)].rgb; };
  const COLORREF background = colour(view->backColor);
  COLORREF ink = schematic ? colour(schematic->doc.settings.wireColour) : RGB(0, 0, 0);
  if (ink == background) ink = RGB(255, 255, 255) ^ background;
  CPen pen(PS_SOLID, 1, background ^ ink);
  CPen oldPen = dc->SelectObject(&pen);
  const int oldRop = dc->SetROP2(R2_XORPEN);
  const CPoint a = ToClient(t, t.anchorX, t.anchorY), m = ToClient(t, t.movingX, t.movingY);
  auto line = [&](CPoint p, CPoint q) {
    dc->MoveTo(p.x, p.y);
    dc->LineTo(q.x, q.y);
  };
  switch (t.kind) {
    case kTrackHorizontalGuide: line({client.left, m.y}, {client.right, m.y}); break;
    case kTrackVerticalGuide: line({m.x, client.top}, {m.x, client.bottom}); break;
    case kTrackGuides:
      line({client.left, m.y}, {client.right, m.y});
      line({m.x, client.top}, {m.x, client.bottom});
      break;
    case kTrackLWire: {
      // Horizontal leg first: through (moving x, anchor y); else (anchor x, moving y).
      const CPoint corner = direction == kLegHorizontalFirst ? CPoint{m.x, a.y} : CPoint{a.x, m.y};
      if (corner != a) line(a, corner);
      if (corner != m) line(corner, m);
      break;
    }
    case kTrackLine: line(a, m); break;
    case kTrackObject:
      if (t.objectType == 0x200 || t.objectType == 0x500 || t.objectType == 0x600) {
        dc->SelectStockObject(NULL_BRUSH);
        dc->Ellipse(std::min(a.x, m.x), std::min(a.y, m.y), std::max(a.x, m.x), std::max(a.y, m.y));
        break;
      }
      if (LineLikeObjectType(t.objectType)) {
        line(a, m);
        break;
      }
      [[fallthrough]];
    case kTrackRectangle:
    case kTrackMacroBox:
      // The outline as two L paths, so no corner pixel is drawn twice.
      line(a, {m.x, a.y});
      line({m.x, a.y}, m);
      line(a, {a.x, m.y});
      line({a.x, m.y}, m);
      break;
    default: break;
  }
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
  dc->SelectClipRect(nullptr);
  view->ReleaseDC(dc);
}

void Erase(DragTracker& t) {
  if (!t.shown) return;
  DrawBand(t, t.drawnDirection);
  t.shown = 0;
}

void Draw(DragTracker& t) {
  DrawBand(t, t.direction);
  t.drawnDirection = t.direction;
  t.shown = 1;
}

// Writes anchor and moving point into the caller's rectangle.
void Apply(DragTracker& t) {
  if (!t.rect) return;
  CRect& r = *t.rect;
  if (t.flags & kTrackEditRect) {
    if (t.handles & kTrackLeftEdge) r.right = t.anchorX, r.left = t.movingX;
    else r.left = t.anchorX, r.right = t.movingX;
    if (t.handles & kTrackTopEdge) r.bottom = t.anchorY, r.top = t.movingY;
    else r.top = t.anchorY, r.bottom = t.movingY;
    return;
  }
  r = {t.anchorX, t.anchorY, t.movingX, t.movingY};
}

void Begin(DragTracker& t, CRect* rect, unsigned word) {
  t.flags = word;
  t.kind = int(word & 0xF);
  t.handles = int(word & kTrackHandleMask);
  t.shown = 0;
  t.direction = t.drawnDirection = kLegUndecided;
  t.objectType = 0;
  t.item = nullptr;
  t.pinMode = 0;
  t.continued = 0;
  t.rect = rect;
  if ((t.handles & kTrackSingleValue) || !rect) return;
  // A dragged left (top) edge keeps the right (bottom) one fixed.
  t.anchorX = (t.handles & kTrackLeftEdge) ? rect->right : rect->left;
  t.movingX = (t.handles & kTrackLeftEdge) ? rect->left : rect->right;
  t.anchorY = (t.handles & kTrackTopEdge) ? rect->bottom : rect->top;
  t.movingY = (t.handles & kTrackTopEdge) ? rect->top : rect->bottom;
}

void Move(DragTracker& t, CPoint p) {
  if (t.view && t.view->IsWindow()) {
    p.x = std::max(0, p.x);
    p.y = std::max(0, p.y);
  }
  // A rectangle keeps both dimensions: a point on the anchor's row or
  // column would flatten it.
  if (!IsLineLike(t) && t.kind >= kTrackRectangle && (p.x == t.anchorX || p.y == t.anchorY)) return;
  int dx = p.x - t.anchorX, dy = p.y - t.anchorY;
  if (t.flags & kTrackConstrain) {
    if (IsWireKind(t.kind)) {
      if (std::abs(dx) > std::abs(dy)) p.y = t.anchorY;
      else p.x = t.anchorX;
    } else if (t.kind == kTrackObject && MovesX(t) && MovesY(t)) {
      const int n = std::min(std::abs(dx), std::abs(dy));
      p.x = t.anchorX + (dx < 0 ? -n : n);
      p.y = t.anchorY + (dy < 0 ? -n : n);
    }
    dx = p.x - t.anchorX, dy = p.y - t.anchorY;
  }
  if (t.direction == kLegUndecided && (dx || dy))
    t.direction = std::abs(dx) > std::abs(dy) ? kLegHorizontalFirst : kLegVerticalFirst;
  Erase(t);
  if (t.handles & kTrackSingleValue) {
    t.value = (t.objectType & 0xF00) == 0x800 ? p.x : p.y;
  } else {
    if (MovesX(t)) t.movingX = p.x;
    if (MovesY(t)) t.movingY = p.y;
  }
  if (CCirDraw* v = SchematicView(t); v && !(t.flags & kTrackDrawingUnits))
    v->PaneAutoscroll(v->GridToClient({t.movingX, t.movingY}, t.pane), t.pane, 0);
  Draw(t);
}

// Kinds 5 and 6 in a schematic: the wire (two segments for an L) as one
// undo step "Wire".
void CommitWire(DragTracker& t, CCirDraw& v) {
  CPoint a{t.anchorX, t.anchorY}, m{t.movingX, t.movingY};
  if (GetPreferences().operationalOptions & kOptNodeSnap) {
    const CPoint unsnapped = m;
    v.NearestConnectionPoint(a);
    v.NearestConnectionPoint(m);
    if (a == m) m = unsnapped;
  }
  v.SaveViewForUndo("Wire");
  SelectAllOrNone(v.doc, kSelectItems | kSelectTexts, 0, 0);
  if (t.kind == kTrackLine) {
    v.AddWire(a.x, a.y, m.x, m.y);
  } else {
    const CPoint corner = t.direction == kLegHorizontalFirst ? CPoint{m.x, a.y} : CPoint{a.x, m.y};
    v.AddWire(a.x, a.y, corner.x, corner.y);
    v.AddWire(corner.x, corner.y, m.x, m.y);
  }
  // Node numbers change with every wire: the whole window shows them again.
  // Otherwise only the new wire is drawn.
  if (v.drawState.displayOptions & kShowNodeNumbers) v.Invalidate();
  else v.Refresh(0x10 | 0x2000 | 0x8);
}

int End(DragTracker& t, CRect* out) {
  if (t.view) StopAutoscrollTimer(t.view);
  if (t.view && CWnd::GetCapture() == t.view) CWnd::ReleaseCapture();
  if ((t.objectType & 0xF00) != 0xC00) Erase(t);
  Apply(t);
  if (t.rect && (t.flags & kTrackNormalize)) NormalizeRect(*t.rect);
  if (out && t.rect) *out = *t.rect;
  CDraw* view = t.view;
  t.view = nullptr;
  const bool point = t.anchorX == t.movingX && t.anchorY == t.movingY;
  // A picture placed with a click gets a frame of its own size.
  const bool picture = t.kind == kTrackObject && (t.objectType & 0xF00) == 0xB00;
  if (point && !IsWireKind(t.kind) && !IsLineLike(t) && !picture) return 0;
  if (t.flags & kTrackEditRect) return 1;
  CCirDraw* schematic = dynamic_cast<CCirDraw*>(view);
  const bool drawingUnits = t.flags & kTrackDrawingUnits;
  if (t.kind == kTrackObject && view) {
    const CRect r{t.anchorX, t.anchorY, t.movingX, t.movingY};
    const int added = view->AddObjectFromTracker(2, t.objectType, r, t.value);
    if (schematic && !drawingUnits) schematic->RefreshPageExtent(schematic->PaneOfPage(t.pane));
    return added;
  }
  if (IsWireKind(t.kind) && schematic) {
    // A click without a movement draws nothing.
    if (point) return 1;
    CommitWire(t, *schematic);
  }
  if (schematic && !drawingUnits && t.kind >= kTrackLWire && schematic->IsWindow())
    schematic->RefreshPageExtent(schematic->PaneOfPage(t.pane));
  return 1;
}

}  // namespace

DragTracker& GetDragTracker() {
  static DragTracker tracker;
  return tracker;
}

int TrackDrag(std::intptr_t argument, unsigned word) {
  DragTracker& t = GetDragTracker();
  switch (word & kTrackOperationMask) {
    case kTrackBegin: Begin(t, reinterpret_cast<CRect*>(argument), word); return 1;
    case kTrackMove: Move(t, *reinterpret_cast<const CPoint*>(argument)); return 1;
    case kTrackEnd: return End(t, reinterpret_cast<CRect*>(argument));
    case kTrackToggle:
      if (t.direction != kLegUndecided) {
        Erase(t);
        t.direction = t.direction == kLegHorizontalFirst ? kLegVerticalFirst : kLegHorizontalFirst;
        Draw(t);
      }
      return 1;
    case kTrackRedraw: Erase(t); return 1;
    case kTrackApply: Apply(t); return 1;
    case kTrackPane: t.pane = int(argument); return 1;
    case kTrackObjectType:
      t.objectType = int(argument);
      if (LineLikeObjectType(t.objectType)) t.flags |= kTrackLineLike;
      return 1;
    case kTrackValue:
      t.value = int(argument);
      if ((t.handles & kTrackSingleValue) && t.rect) {
        if ((t.objectType & 0xF00) == 0x800) t.rect->left = t.rect->right = t.value;
        else t.rect->top = t.rect->bottom = t.value;
      }
      return 1;
    case kTrackGetValue: return t.value;
    case kTrackCapture: {
      t.view = reinterpret_cast<CDraw*>(argument);
      if (t.view && t.view->IsWindow()) {
        if (dynamic_cast<CCirDraw*>(t.view)) {
          StartAutoscrollTimer(t.view);
          if (auto commit = GetFrameViewHooks().commitInplaceEdit) commit(t.view);
        }
        t.view->SetCapture();
      }
      return 1;
    }
    case kTrackFont: t.font = *reinterpret_cast<const FontSpec*>(argument); return 1;
    case kTrackText: t.text = reinterpret_cast<const char*>(argument); return 1;
    case kTrackContinue:
      t.anchorX = t.movingX;
      t.anchorY = t.movingY;
      t.continued = 1;
      return 1;
    case kTrackItem: t.item = reinterpret_cast<SchematicItem*>(argument); return 1;
    case kTrackPin:
      t.pinIndex = int(argument);
      t.pinMode = 1;
      return 1;
    case kTrackEmptySegment:
      if ((t.objectType & 0xF00) != 0xC00) return 0;
      Apply(t);
      return t.anchorX == t.movingX && t.anchorY == t.movingY;
    case kTrackPlotValue: {
      // New plot objects belong to the analysis shown: only a plot that
      // shows objects while an analysis is current takes the value, and the
      // 3D and histogram views have none to give.
      const int analysis = GetUiState().analysis.currentAnalysis;
      if (!t.view || !(t.view->options & kOptionPlotObjects) || analysis < 0) return 1;
      const bool noValue = t.view->windowKind == kKind3D || t.view->windowKind == kKindHistogram;
      t.plotValue[0] = noValue ? -1 : int(argument);
      t.plotValue[1] = analysis;
      return 1;
    }
    default: return 0;
  }
}

void HandlePoints(int out[6], const CRect& r, int inflation) {
  out[0] = r.left - inflation;
  out[1] = r.right + inflation;
  out[2] = r.top - inflation;
  out[3] = r.bottom + inflation;
  out[4] = (r.left + r.right) / 2;
  out[5] = (r.top + r.bottom) / 2;
}

bool NearPoint(int x, int y, CPoint p, int n) {
  return (p.x == x && p.y == y) || (p.x >= x - n && p.x <= x + n && p.y >= y - n && p.y <= y + n);
}

int HitResizeHandle(const CRect& r, CPoint p, int size, int mask) {
  const int inflation = (mask & 0x100) && size > 0 ? size / 2 + 1 : 0;
  int h[6];
  HandlePoints(h, r, inflation);
  const int left = h[0], right = h[1], top = h[2], bottom = h[3], midX = h[4], midY = h[5];
  struct Handle { int bit, x, y, result; };
  const Handle handles[] = {
      {0x01, left, top, 0x500}, {0x08, midX, top, 0x400},    {0x20, right, top, 0x600},   {0x40, right, midY, 0x200},
      {0x80, right, bottom, 0xA00}, {0x10, midX, bottom, 0x800}, {0x04, left, bottom, 0x900}, {0x02, left, midY, 0x100},
  };
  for (const Handle& hd : handles)
    if ((mask & hd.bit) && NearPoint(hd.x, hd.y, p, size)) return hd.result;
  return 0;
}

}  // namespace kv
