// The schematic view's mouse and keys: a left press acts by the edit mode
// (Select with Shift or Ctrl held), moves carry the drag the press began,
// the release finishes it; the right button turns what is dragged, bends a
// wire being drawn, or pans the pane; the split bars are dragged with the
// drag tracker.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/run_state.h"
#include "core/value_lists.h"
#include "digital/stimulus.h"
#include "platform/resource_registry.h"
#include "schematic/box_commands.h"
#include "schematic/cursors.h"
#include "schematic/drag_tracker.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "schematic/graphic_objects.h"
#include "schematic/hit_test.h"
#include "schematic/inplace_edit.h"
#include "schematic/node_labels.h"
#include "schematic/path_window.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// -1 means no analysis; 0 is a real analysis number, which OnObjectMouseDown tests for.
bool InAnalysis() { return GetUiState().analysis.currentAnalysis != -1; }
bool IsSplitDrag(int state) { return state == kDragSplitHorizontal || state == kDragSplitVertical || state == kDragSplitBoth; }
bool IsTrackerDrag(int state) {
  return state == kDragWire || state == kDragBox || state == kDragCreate || state == kDragResize;
}

// The graphic-object tools and the kinds they draw.
struct ObjectTool {
  unsigned mode;
  int kind;
};
// Each drawing mode listed in OnModeMouseDown needs a row here; without one its kind would stay 0.
constexpr ObjectTool kObjectTools[] = {
    {kModeLine, kGraphicLine},       {kModeEllipse, kGraphicEllipse}, {kModeRectangle, kGraphicRectangle},
    {kModeDiamond, kGraphicDiamond}, {kModeArc, kGraphicArc},         {kModePie, kGraphicPie},
    {kModePicture, kGraphicPicture},
};

// The autoscroll timer of a drag reaches the view through these.
void InstallAutoscrollHooks() {
  HelperHooks& h = GetHelperHooks();
  // dragMouseMove is the last hook set below, so finding it set means all of them are, and later
  // presses return here.
  if (h.dragMouseMove) return;
  // The hooks get the view as a void pointer and cast it straight back, so the pointer handed in
  // must be that of a CCirDraw.
  h.setTimer = [](void* view, int id, int ms) { static_cast<CCirDraw*>(view)->SetTimer(UINT(id), UINT(ms)); };
  h.killTimer = [](void* view, int id) {
    // The timer may be stopped after the view's window is gone, so the view is checked before it
    // is used.
    if (CWnd::IsLiveWindow(static_cast<CCirDraw*>(view))) static_cast<CCirDraw*>(view)->KillTimer(UINT(id));
  };
  h.cursorPosition = [](void* view, int* x, int* y) {
    const CPoint p = static_cast<CCirDraw*>(view)->lastMouse;
    *x = p.x, *y = p.y;
  };
  // Returns false for an empty pane and leaves r unset, so r may be read only after true.
  h.activePaneRect = [](void* view, int r[4]) {
    auto* v = static_cast<CCirDraw*>(view);
    const CRect pane = v->PaneRect(v->activePane);
    if (pane.IsRectEmpty()) return false;
    r[0] = pane.left, r[1] = pane.top, r[2] = pane.right, r[3] = pane.bottom;
    return true;
  };
  // Replays a move with the left button down, so a drag goes on while the pane scrolls under a
  // resting mouse. Shift and Ctrl are not passed on in these moves.
  h.dragMouseMove = [](void* view, int x, int y) {
    static_cast<CCirDraw*>(view)->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(unsigned(x), unsigned(y)));
  };
}

}  // namespace

CPoint CCirDraw::GridToClient(CPoint grid, int pane) const {
  const CRect r = PaneRect(pane);
  const CPoint p = DocToPane(grid, pane);
  return {r.left + p.x, r.top + p.y};
}

CPoint CCirDraw::ClientToGrid(CPoint client, int pane) const { return PaneToDoc(ClientToPane(client, pane), pane); }

// The scale is eighths per pixel. With the pane's left edge at 100, scale 2 and scrollX 40, client
// x 150 gives 50 * 2 + 40 = 140. The document must have at least one page, or the clamp has no
// valid range.
CPoint CCirDraw::ClientToEighths(CPoint client, int pane) const {
  const CRect r = PaneRect(pane);
  const auto& rec = doc.pages[size_t(std::clamp(PaneOfPage(pane), 0, PageCount() - 1))].panes[pane];
  const double scale = GetPaneScale(pane);
  return {int((client.x - r.left) * scale) + rec.scrollX, int((client.y - r.top) * scale) + rec.scrollY};
}

// The inverse of ClientToEighths: with the same numbers, 140 gives (140 - 40) / 2 + 100 = 150.
// Fractions of a pixel are cut toward zero.
CRect CCirDraw::EighthsToClient(const CRect& e, int pane) const {
  const CRect r = PaneRect(pane);
  const auto& rec = doc.pages[size_t(std::clamp(PaneOfPage(pane), 0, PageCount() - 1))].panes[pane];
  const double scale = GetPaneScale(pane);
  auto px = [scale](int eighths, int scroll, int origin) { return int((eighths - scroll) / scale) + origin; };
  return {px(e.left, rec.scrollX, r.left), px(e.top, rec.scrollY, r.top), px(e.right, rec.scrollX, r.left),
          px(e.bottom, rec.scrollY, r.top)};
}

// A running analysis locks the schematic unless dynamicDC is set.
bool CCirDraw::EditingAllowed() const { return !InAnalysis() || GetUiState().dynamicDC; }

int CCirDraw::SplitterHitTest(CPoint p) const {
  const PaneGeometry g = Geometry();
  const CRect c = g.client;
  const int sx = EffectiveSplit(g.splitX, c.Width(), g.sbw), sy = EffectiveSplit(g.splitY, c.Height(), g.sbw);
  const bool xInside = sx > 0 && sx < c.Width(), yInside = sy > 0 && sy < c.Height();
  auto in = [&](int l, int t, int r, int b) { return p.x >= l && p.x < r && p.y >= t && p.y < b; };
  // The crossing lies on both bars, so it must be tested before either of them. Its zone is a
  // cross: with sx = 200 the flat arm covers x 192 to 209 over four pixel rows.
  if (xInside && yInside && (in(sx - 8, sy - 1, sx + 10, sy + 3) || in(sx - 1, sy - 8, sx + 3, sy + 8)))
    return kSplitBoth;
  // The split boxes: above the right bar (horizontal split) and at the
  // bottom edge (vertical split), where the last pane leaves room for them.
  const int boxY = yInside ? sy : (g.splitY == 0 ? 0 : c.Height() - g.sbw - 3);
  const int boxX = xInside ? sx : c.Width() - g.sbw - 3;
  // A bar inside the window is caught along its whole length, in a strip of four pixels; otherwise
  // only the small box at the scroll bar's edge counts.
  if (yInside ? in(0, sy - 1, c.Width() + 1, sy + 3) : in(c.Width() - g.sbw, boxY, c.Width(), boxY + 4))
    return kSplitHorizontalBar;
  if (xInside ? in(sx - 1, 0, sx + 3, c.Height() + 1) : in(boxX, c.Height() - g.sbw, boxX + 4, c.Height()))
    return kSplitVerticalBar;
  // Callers use the result as a truth value, so this code must stay 0 and the others nonzero.
  return kSplitNone;
}

// ------------------------------------------------------------ left button

void CCirDraw::OnLButtonDown(UINT flags, CPoint p) {
  InstallAutoscrollHooks();
  lastMouse = p;
  // The open edit is stored ahead of the early returns below, so a click in Probe mode stores it
  // as well. The hook may be unset, as StartInplaceEdit installs it.
  if (auto commit = GetFrameViewHooks().commitInplaceEdit) commit(this);
  if (GetUiState().modalDepth > 0) return;
  // Probe mode: a click in a pane plots what it hits.
  if (GetUiState().analysis.probeMode && dragState == kDragIdle && !SplitterHitTest(p)) {
    // Probe clicks are used up here, before the mouse is captured, so they start no drag. A press
    // on a text pane goes on to the normal handling.
    const int pane = PaneFromPoint(p);
    if (pane >= 0 && !IsTextPane(pane)) {
      if (auto probe = GetCircuitTextHooks().schematicProbeClick) probe(this, p, flags);
      return;
    }
  }
  // With the capture, moves and the release still arrive when the mouse leaves the window during a
  // drag.
  SetCapture();
  DrawPlacementGhost(false);
  EraseCrosshair();
  if (dragState == kDragIdle) {
    SetFocus();
    const int pane = PaneFromPoint(p);
    if (pane >= 0 && !IsTextPane(pane)) {
      activePane = pane;
      const CPoint g = ClientToGrid(p, pane);
      // The page's remembered grid position is held at 1 or more, also when the press lies left of
      // or above the first grid point.
      PageRecord(pane).gridX = std::max(1, g.x);
      PageRecord(pane).gridY = std::max(1, g.y);
    }
    if (const int hit = SplitterHitTest(p)) {
      // The split bars follow the mouse as guide lines in client pixels.
      static CRect splitRect;
      // The rectangle is static because the tracker is given its address and the drag outlives
      // this call.
      splitRect = {p.x, p.y, p.x, p.y};
      dragState = hit == kSplitBoth ? kDragSplitBoth : hit == kSplitVerticalBar ? kDragSplitVertical : kDragSplitHorizontal;
      const int kind = hit == kSplitBoth ? kTrackGuides : hit == kSplitVerticalBar ? kTrackVerticalGuide : kTrackHorizontalGuide;
      // This drag works in client pixels, so OnMouseMove hands the tracker the raw mouse point
      // here and grid points for the other tracker drags.
      TrackDrag(&splitRect, unsigned(kTrackBegin) | kTrackDrawingUnits | unsigned(kind));
      TrackDrag(this, kTrackCapture);
      dragStart = dragLast = p;
      return;
    }
    if (pane < 0 || IsTextPane(pane)) return;
    // A slider's knob follows the press and the drag that goes on from it.
    if (OnSliderClick(p)) {
      dragState = kDragSlider;
      return;
    }
    const CPoint grid = ClientToGrid(p, pane);
    // A left edge of -1 means there is no selection box. Shift or Ctrl makes the box's handles
    // work in any tool, as they turn the press into a Select press.
    if (selectBox.left != -1 && (editMode == kModeSelect || (flags & (MK_SHIFT | MK_CONTROL))) && EditingAllowed()) {
      // The test runs in grid points with tolerance 0, so the mouse must be on the handle's own
      // grid point.
      if (const int handle = HitResizeHandle(selectBox, grid, 0, 0xFF)) {
        // Resizing the box by a handle: the tracker edits the box itself.
        dragState = kDragBox;
        TrackDrag(&selectBox, unsigned(kTrackBegin) | kTrackNormalize | unsigned(handle) | kTrackRectangle);
        TrackDrag(intptr_t(pane), kTrackPane);
        TrackDrag(this, kTrackCapture);
        dragStart = dragLast = p;
        return;
      }
    }
    // dragStart must be set before the mode acts: OnMouseMove compares the mouse with it to tell a
    // press from a drag, and replays the press at this point.
    dragStart = dragLast = p;
    OnModeMouseDown(flags, p, pane);
  }
  // Info and the path modes open a window of their own, which keeps the
  // focus; so does the analysis plot in Probe mode or an analysis without one.
  const bool analysisKeeps = InAnalysis() && (!GetUiState().analysis.plotView || GetUiState().analysis.probeMode);
  if (editMode != kModeInfo && editMode != kModePointToEndPaths && editMode != kModePointToPointPaths && !analysisKeeps)
    SetFocus();
}

void CCirDraw::OnModeMouseDown(UINT keys, CPoint p, int pane) {
  // Shift or Ctrl turns any tool into Select for this press; editMode itself does not change.
  const unsigned mode = (keys & (MK_SHIFT | MK_CONTROL)) ? kModeSelect : editMode;
  const CPoint grid = ClientToGrid(p, pane);
  switch (mode) {
    case kModeSelect:
      buttonDown = 1;
      // The Shift state is kept from the press, so the first move acts the same way even if the
      // key has been let go by then.
      pressShift = keys & MK_SHIFT;
      // Labels are tried before objects, so a label lying over a part takes the press. "None" is 0
      // for node labels but a negative number for run labels, whose numbering starts at 0.
      if ((dragNodeLabel = HitNodeLabel(*this, p)) != 0) {
        dragState = kDragNodeLabel;
        break;
      }
      if ((dragRunLabel = HitRunLabel(*this, p)) >= 0) {
        dragState = kDragRunLabel;
        break;
      }
      OnObjectMouseDown(pressShift, p, false, keys);
      break;
    case kModeComponent:
      if (!EditingAllowed()) break;
      if (dragState) FinishMouseOperation(keys, p);
      if (SchematicItem* item = PlaceComponentAt({std::max(1, grid.x), std::max(1, grid.y)})) {
        placedItem = item;
        dragState = kDragPlacing;
        // The last argument is the step of the drag: 1 begins it here, OnMouseMove sends 2,
        // FinishMouseOperation 3, and 4 turns what is dragged.
        DragSelection(p, keys, 0, 1);
      }
      break;
    case kModeWire:
    case kModeWireD: {
      if (!EditingAllowed()) break;
      static CRect wireRect;
      wireRect = {grid.x, grid.y, grid.x, grid.y};
      dragState = kDragWire;
      TrackDrag(&wireRect, kTrackBegin | unsigned(mode == kModeWire ? kTrackLWire : kTrackLine));
      // OnMouseMove converts the mouse with the tracker's pane, so the wire stays in the
      // coordinates of the pane it began in even when the mouse crosses into another.
      TrackDrag(intptr_t(pane), kTrackPane);
      TrackDrag(this, kTrackCapture);
      break;
    }
    case kModeLine:
    case kModeEllipse:
    case kModeRectangle:
    case kModeDiamond:
    case kModeArc:
    case kModePie:
    case kModePicture: {
      if (!EditingAllowed()) break;
      // The new object's outline follows the mouse from the press.
      int kind = 0;
      for (const ObjectTool& tool : kObjectTools)
        if (tool.mode == mode) kind = tool.kind;
      // The kind sits above the low byte: kind 3 is passed to DefaultObjectFlags as 0x300.
      const uint16_t type = DefaultObjectFlags(uint16_t(kind << 8));
      static CRect objectRect;
      objectRect = {grid.x, grid.y, grid.x, grid.y};
      dragState = kDragCreate;
      TrackDrag(&objectRect, kTrackBegin | unsigned(kTrackObject) | DefaultFillFlag(type));
      TrackDrag(intptr_t(type), kTrackObjectType);
      TrackDrag(intptr_t(pane), kTrackPane);
      TrackDrag(this, kTrackCapture);
      break;
    }
    case kModePointToEndPaths:
    case kModePointToPointPaths:
      if (!InAnalysis()) OnPathClick(p, mode == kModePointToPointPaths);
      break;
    case kModeHelp:
      ReleaseCapture();  // the help opens over the window
      OnHelpClick(p, pane);
      break;
    case kModeInfo:
      ReleaseCapture();
      OnInfoClick(p, pane);
      break;
    case kModeText:
    case kModeFlag:
      // The sheet runs modally: the press is over for the view.
      if (!EditingAllowed()) break;
      if (dragState) FinishMouseOperation(keys, p);
      ReleaseCapture();
      AddGridText({std::max(1, grid.x), std::max(1, grid.y)}, mode == kModeFlag);
      break;
    default: break;
  }
}

void CCirDraw::OnPathClick(CPoint p, bool twoParts) {
  ReleaseCapture();  // the path window takes over
  const SchematicHit hit = HitTest(p, false, 0);
  SchematicItem* part = hit.item;
  // The range tests on Kind must come before the table lookup, since Kind is used as its index.
  if (!part || part->kind != kItemPart || !part->def || part->def->Kind <= 0 ||
      part->def->Kind >= kComponentKindCount || ComponentKindTable[part->def->Kind].domain != 1)
    return;
  if (!twoParts) {
    CPathDlg::Show(this, part, nullptr);
    return;
  }
  // The first click remembers the start; the second shows the paths to it.
  const bool startExists = std::any_of(doc.items.begin(), doc.items.end(),
                                       [this](const auto& item) { return item.get() == pathStartPart; });
  // pathStartPart may name a part deleted since the first click. It is only compared by address,
  // and when no item matches, this click counts as a first click again.
  if (!startExists) {
    pathStartPart = part;
    return;
  }
  SchematicItem* start = pathStartPart;
  // Cleared before the window opens, so the next click begins a new pair.
  pathStartPart = nullptr;
  CPathDlg::Show(this, start, part);
}

// A Select-mode press (dragging false) or its first move with the button
// held (dragging true): select what was hit, move the selection, or open a
// selection rectangle.
void CCirDraw::TogglePartState(SchematicItem& item) {
  // Flips bit 0 of a digital switch's state, leaves its other bits alone, and reports the new
  // position under the part's name. Parts of other kinds are left as they are.
  if (!item.def || item.def->Kind != kKindDigitalSwitch) return;
  item.state ^= 1;
  ToggleDigitalSwitch(item.AttrText(kAttrPart), item.state & 1, GetRunControl().runActive);
  Invalidate();
}

// Runs once for the press and, if the mouse moves on, once more from OnMouseMove. The second call
// gets the press point again, not the current one, so the hit test looks where the button went
// down.
void CCirDraw::OnObjectMouseDown(bool toggle, CPoint p, bool dragging, UINT keys) {
  const int pane = PaneFromPoint(p);
  if (pane < 0 || IsTextPane(pane)) return;
  // Where editing is not allowed a press can still select, but nothing can be dragged.
  if (dragging && !EditingAllowed()) return;
  const CPoint grid = ClientToGrid(p, pane);
  const int page = PaneOfPage(pane);
  // The right and bottom edges count as outside: a box from 10 to 20 takes the points up to 19.
  const bool inBox = selectBox.left != -1 && selectBox.PtInRect(grid) && grid.x < selectBox.right &&
                     grid.y < selectBox.bottom;
  // Asks OnMouseMove to call back on the first real move; branches that start a drag of their own
  // clear it again.
  objectPressPending = !dragging;
  // A drag that starts inside the box moves the whole selection, whatever lies under the mouse, so
  // this comes before the hit test.
  if (dragging && !toggle && inBox && dragState == kDragIdle) {
    dragState = kDragSelection;
    DragSelection(p, keys, 1, 1);
    return;
  }
  const SchematicHit hit = HitTest(p, false, kHitAttributeTexts);
  // This does not ask whether editing is allowed, so a switch can be thrown while analysis 0 is
  // current. The same press then goes on to select the part.
  if (!dragging && !hit.attr && hit.item && hit.item->kind == kItemPart && GetUiState().analysis.currentAnalysis == 0)
    TogglePartState(*hit.item);
  // Handles of parts are left out, so a press on one is treated like a press on the part itself.
  if (hit.handle && !dragging && EditingAllowed() && hit.item->kind != kItemPart) {
    // A handle of a selected wire or object: its corners follow the mouse.
    objectPressPending = false;
    ResizeObject(hit.item, hit.handle, pane);
    return;
  }
  if (hit.attr) {
    // An attribute text: a press picks it (its part shows selected), a drag
    // of the picked one moves the text alone.
    if (PickedAttribute() != hit.attr) {
      // The press should have picked this text already; a drag that finds it not picked does
      // nothing.
      if (dragging) return;
      SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, page);
      PickAttribute(hit.item, hit.attr);
      hit.item->marks |= kMarkSelected;
      Invalidate();
    } else if (dragging && EditingAllowed() && dragState == kDragIdle) {
      CommitInplaceEdit();
      dragState = kDragSelection;
      DragSelection(p, keys, kMoveRecordUndo | kMoveAttributeText, 1);
    }
    return;
  }
  // A press on anything but an attribute text drops the pick; the first move leaves it alone.
  if (!dragging) PickAttribute(nullptr, nullptr);
  // Points at the selection byte of an item or of a grid text, so the code below treats both
  // alike.
  uint8_t* marks = hit.marks;
  if (marks) {
    // The press and the first move each flip the mark. An item selected before goes off and on
    // again, and the selection is dragged; one not selected before goes on and off again, and no
    // drag starts.
    if (toggle) {
      *marks ^= kMarkSelected;
      Invalidate();
      if ((*marks & kMarkSelected) && dragging) {
        dragState = kDragSelection;
        DragSelection(p, keys, 1, 1);
      }
      return;
    }
    // A press on something already selected keeps the whole selection, so that several items can
    // be dragged together.
    if (*marks & kMarkSelected) {
      if (dragging) {
        dragState = kDragSelection;
        DragSelection(p, keys, 1, 1);
      }
      return;
    }
    if (dragging) return;
    SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, page);
    *marks |= kMarkSelected;
    Invalidate();
    return;
  }
  if (!toggle && !dragging && !inBox) {
    // A plain press on empty ground clears the page's selection, and repaints only if something
    // was selected.
    if (SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, page)) Invalidate();
  } else if (toggle && !dragging && selectBox.left != -1) {
    // A Shift press on empty ground removes the box but keeps what is selected.
    selectBox = drawState.selectBox = {-1, -1, -1, -1};
    Invalidate();
  }
  if (dragging && dragState == kDragIdle) {
    // A selection rectangle opens at the press point.
    dragState = kDragBox;
    // The tracker works on selectBox, while the copy in drawState stays at "none" until
    // FinishMouseOperation stores the finished box in both.
    selectBox = {grid.x, grid.y, grid.x, grid.y};
    drawState.selectBox = {-1, -1, -1, -1};
    TrackDrag(&selectBox, unsigned(kTrackBegin) | kTrackNormalize | 0xF00u | kTrackRectangle);
    TrackDrag(intptr_t(pane), kTrackPane);
    TrackDrag(this, kTrackCapture);
  }
}

void CCirDraw::OnLButtonUp(UINT flags, CPoint p) {
  buttonDown = 0;
  objectPressPending = false;
  // The capture is kept while the other button is still down, as that button may still need the
  // moves.
  if (!(flags & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() == this) ReleaseCapture();
  if (GetUiState().modalDepth > 0) return;
  // Read before FinishMouseOperation, which sets dragState back to idle. Only a release that ended
  // a drag may switch to Select mode.
  const bool operation = dragState != kDragIdle;
  FinishMouseOperation(flags, p);
  if (operation && (GetPreferences().operationalOptions & kOptSelectMode)) SetEditMode(kModeSelect);
}

void CCirDraw::FinishMouseOperation(UINT keys, CPoint p) {
  // The state is copied and reset first, so whatever the cases below call finds the view idle.
  const int state = dragState;
  dragState = kDragIdle;
  switch (state) {
    case kDragPlacing: {
      SchematicItem* item = placedItem;
      // While it is set, placedItem passes HitTest's selected-only filter, so it is cleared before
      // the drop is finished.
      placedItem = nullptr;
      DragSelection(p, keys, 0, 3);
      if ((placedPane = PaneFromPoint(p)) >= 0) placedPoint = ClientToGrid(p, placedPane);
      if (item) FinishPlacement(item);
      break;
    }
    case kDragSelection:
      DragSelection(p, keys, kMoveRecordUndo, 3);
      Refresh(0x400);
      Invalidate();
      break;
    case kDragWire:
    case kDragCreate:
      // The tracker drew what it made; the frames follow a page that grew.
      TrackDrag(static_cast<CRect*>(nullptr), kTrackEnd);
      Refresh(0x400 | 0x10);
      break;
    case kDragResize: {
      SchematicItem* item = resizedItem;
      resizedItem = nullptr;
      CRect r;
      const bool sized = TrackDrag(&r, kTrackEnd) != 0;
      // Both sides must be zero for a point: an end dragged from (20, 5) onto a start at (10, 5)
      // is refused, while a level line from (10, 5) to (30, 5) is kept.
      const bool point = r.left == r.right && r.top == r.bottom;
      if (!item || !sized || point || r == CRect{item->x1, item->y1, item->x2, item->y2}) {
        // Nothing changed: the step goes and the one before it comes back.
        PopUndo(false);
        break;
      }
      item->x1 = r.left, item->y1 = r.top, item->x2 = r.right, item->y2 = r.bottom;
      item->extentStale = item->attrLayoutStale = true;
      // Moving a wire's ends can change what it connects, which moving a graphic object's corners
      // cannot.
      if (item->kind == kItemWire) SetWiresChanged();
      OnDocumentChanged();
      Invalidate();
      break;
    }
    case kDragBox: {
      CRect box;
      const bool selectedBefore = kv::CountSelected(doc, kSelectItems | kSelectTexts, nullptr) > 0;
      // A rectangle without area, such as one drawn back onto its start, removes the box instead
      // of selecting.
      if (TrackDrag(&box, kTrackEnd) && !box.IsRectEmpty()) {
        selectBox = drawState.selectBox = box;
        const int page = PaneOfPage(ActivePane());
        // The old selection must go before SelectInRect marks the new one; with Shift held it
        // stays and the box adds to it.
        if (!(keys & MK_SHIFT)) SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, page);
        SelectInRect(doc, page, box, kRectSelect | kRectMarkMember);
        (void)selectedBefore;
      } else {
        selectBox = drawState.selectBox = {-1, -1, -1, -1};
      }
      Invalidate();
      break;
    }
    case kDragSplitBoth:
    case kDragSplitVertical:
    case kDragSplitHorizontal: {
      CRect r;
      TrackDrag(&r, kTrackEnd);
      const CRect c = GetClientRect();
      const int sbw = SystemBarWidth();
      // The drag state is tested bit by bit, so kDragSplitBoth must contain the bits of both
      // single states for the crossing to move both bars.
      if (state & kDragSplitVertical) doc.layout.splitterX = ClampSplit(r.right, c.Width(), sbw);
      if (state & kDragSplitHorizontal) doc.layout.splitterY = ClampSplit(r.bottom, c.Height(), sbw);
      // A split pushed out of the window leaves one pane across it.
      if (doc.layout.splitterX == 0 && doc.layout.splitterY > 0) doc.layout.splitterX = 2 * c.Width();
      // A height of 600 gives 1200, past the bottom edge. At most one of these two lines acts, and
      // with both splitters at 0 neither does.
      if (doc.layout.splitterY == 0 && doc.layout.splitterX > 0) doc.layout.splitterY = 2 * c.Height();
      // When the pane holding the text area has gone with the split, the text area is marked
      // hidden before the layout is redone.
      if (!(TextPane() & kTextHidden) && !PaneExists(TextPane())) doc.layout.textQuad |= kTextHidden;
      AfterSplit();
      break;
    }
    default: break;
  }
}

void CCirDraw::OnLButtonDblClk(UINT flags, CPoint p) {
  // Double clicks count only as Select presses; in the other tools they do nothing here.
  if (!(editMode == kModeSelect || (flags & (MK_SHIFT | MK_CONTROL)))) return;
  const int pane = PaneFromPoint(p);
  if (pane < 0 || IsTextPane(pane)) return;
  // Nothing to edit there: the schematic's own properties.
  if (!EditingAllowed() || !EditObject(p, pane)) ShowProperties();
}

void CCirDraw::ResizeObject(SchematicItem* item, int handle, int pane) {
  // The tracker edits the corners as they are (first, second), so a line
  // keeps its direction and the handle's corner is the one that moves.
  static CRect corners;
  corners = {item->x1, item->y1, item->x2, item->y2};
  // A line's two ends have a direction that must survive the resize, so it is tracked as it is;
  // the other objects are tracked with their corners put in order.
  const bool lineLike = item->kind == kItemWire || GraphicKindOf(item->styleBits) == kGraphicLine;
  // The step must be saved before the drag changes anything; FinishMouseOperation takes it off
  // again when the size ends up unchanged.
  SaveViewForUndo("Resize Object");
  resizedItem = item;
  dragState = kDragResize;
  TrackDrag(&corners, kTrackBegin | unsigned(kTrackRectangle) | unsigned(handle) | kTrackEditRect |
                          (lineLike ? kTrackLineLike : kTrackNormalize));
  TrackDrag(intptr_t(pane), kTrackPane);
  TrackDrag(this, kTrackCapture);
}

// ----------------------------------------------------------- right button

void CCirDraw::OnRButtonDown(UINT flags, CPoint p) {
  lastMouse = p;
  DrawPlacementGhost(false);
  if (auto commit = GetFrameViewHooks().commitInplaceEdit) commit(this);
  const int pane = PaneFromPoint(p);
  if (dragState == kDragPlacing || dragState == kDragSelection) {
    DragSelection(p, flags, 0, 4);
    return;
  }
  if (dragState == kDragWire) {
    TrackDrag(static_cast<CRect*>(nullptr), kTrackToggle);
    return;
  }
  if (pane < 0 || IsTextPane(pane)) return;
  activePane = pane;
  if (flags & MK_SHIFT) {
    // Shift + right click: scale 1, or 4 when already at 1, centred on the point.
    const CPoint g = ClientToGrid(p, pane);
    // g was converted at the old scale, so this must stay below that line for the view to centre
    // on the clicked point. Scale 2 goes to 1, and the next click to 4.
    PageRecord(pane).panes[pane].scale = GetPaneScale(pane) == 1 ? 4 : 1;
    CentreAndRepaint(g, pane);
    return;
  }
  if ((flags & MK_LBUTTON) && dragState == kDragIdle && EditingAllowed() &&
      kv::CountSelected(doc, kSelectItems | kSelectTexts, nullptr) > 0) {
    // The right button under a held left one: a copy of the selection
    // follows the mouse, turned a quarter.
    objectPressPending = false;
    dragState = kDragSelection;
    // The drag begins at the press point, not at p, so the copy's offset counts from where the
    // left button went down. MK_CONTROL asks for the copy, and the second call turns it at the
    // current point.
    DragSelection(dragStart, flags | MK_CONTROL, 1, 1);
    DragSelection(p, flags, 0, 4);
    return;
  }
  if (!(flags & MK_LBUTTON) || !EditingAllowed()) {
    // Right-drag panning: the pane's content follows the mouse.
    dragStart = p;
    SetSpecialCursor();
    SetCapture();
  }
}

void CCirDraw::OnRButtonUp(UINT flags, CPoint p) {
  CDraw::OnRButtonUp(flags, p);
  UpdateCursor();
}

// ----------------------------------------------------------------- moves

void CCirDraw::OnMouseMove(UINT flags, CPoint p) {
  // The autoscroll hooks read the mouse position from here, so it is set before any return.
  lastMouse = p;
  GetHoverText(p);
  // One left-button move at exactly movePoint is swallowed, then the point is cleared so that the
  // next move counts.
  if ((flags & MK_LBUTTON) && movePoint == p) {
    movePoint = {-1, -1};
    return;
  }
  EraseCrosshair();
  if (!(flags & (MK_LBUTTON | MK_RBUTTON))) DrawPlacementGhost(false);
  // A press becomes a drag only when the mouse has left the press point. The flag is cleared first
  // so that this happens once; the drag it starts then follows to p further down in this same
  // call.
  if (objectPressPending && (flags & MK_LBUTTON) && p != dragStart) {
    objectPressPending = false;
    OnObjectMouseDown(pressShift, dragStart, true, flags);
  }
  // Panning belongs to the pane where the button went down, even when the mouse is now over
  // another.
  const int pane = PaneFromPoint(dragStart);
  if ((flags & MK_RBUTTON) && !(flags & MK_LBUTTON) && dragState == kDragIdle && pane >= 0 && !IsTextPane(pane)) {
    // Whole pixels of eighths at the pane's scale, against the mouse.
    const double scale = GetPaneScale(pane);
    // Cuts the distance to whole pixels so that the picture shifts without a rounding error: 5
    // pixels at scale 1.5 give 7 eighths, which is 4 whole pixels, so 6 eighths are used.
    auto eighths = [scale](int pixels) { return int(int(int(pixels * scale) / scale) * scale); };
    const auto& rec = PageRecord(pane).panes[pane];
    int dx = 0, dy = 0;
    ScrollPaneToPos(rec.scrollX - eighths(p.x - dragStart.x), rec.scrollY - eighths(p.y - dragStart.y), pane, &dx, &dy);
    // dragStart advances only by what the scroll reports back, so any movement it did not use
    // stays in the difference and counts at the next move.
    dragStart.x += dx;
    dragStart.y += dy;
    activePane = pane;
  } else if (flags & MK_LBUTTON) {
    const int active = ActivePane();
    if (active >= 0 && !IsTextPane(active)) {
      const CPoint g = ClientToGrid(p, active);
      PageRecord(active).gridX = std::max(1, g.x);
      PageRecord(active).gridY = std::max(1, g.y);
    }
    if (dragState == kDragNodeLabel) {
      DragNodeLabel(*this, dragNodeLabel, p);
    } else if (dragState == kDragRunLabel) {
      DragRunLabel(*this, dragRunLabel, p);
    } else if (dragState == kDragSlider) {
      OnSliderClick(p);
    } else if (dragState == kDragPlacing || dragState == kDragSelection) {
      DragSelection(p, flags, 0, 2);
    } else if (IsTrackerDrag(dragState)) {
      const CPoint g = ClientToGrid(p, GetDragTracker().pane);
      DragTracker& t = GetDragTracker();
      // Shift constrains just this one move. The flags are put back afterwards, so letting go of
      // the key frees the drag again.
      const unsigned flagsBefore = t.flags;
      if (flags & MK_SHIFT) t.flags |= kTrackConstrain;
      TrackDrag(&g, kTrackMove);
      t.flags = flagsBefore;
    } else if (IsSplitDrag(dragState)) {
      TrackDrag(&p, kTrackMove);
    }
  }
  dragLast = p;
  // The crosshair was erased at the top of this call and returns only after the drag has drawn.
  MoveCrosshair(p);
  if (!(flags & (MK_LBUTTON | MK_RBUTTON))) UpdateGhostAt(p);
}

void CCirDraw::OnTimer(UINT id) {
  if (id == UINT(kAutoscrollTimerId)) {
    AutoscrollTimerProc(this);
    return;
  }
  CCTDraw::OnTimer(id);
}

// ------------------------------------------------------------------ keys

void CCirDraw::OnViewKey(unsigned key, unsigned repeat, unsigned flags) {
  // These keys switch a press to Select, so the cursor must change and the part waiting to be
  // placed must no longer show.
  if (key == VK_CONTROL || key == VK_SHIFT) {
    DrawPlacementGhost(false);
    UpdateCursor();
  }
  CCTDraw::OnViewKey(key, repeat, flags);
}

void CCirDraw::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  CCTDraw::OnKeyUp(key, repeat, flags);
  if (key == VK_CONTROL || key == VK_SHIFT) {
    UpdateCursor();
    UpdateHoverAtCursor();
  }
}

void CCirDraw::OnSetFocus(CWnd* old) {
  // A window that shows only its text area types there.
  int panes = 0, shown = -1;
  for (int pane = 0; pane < kPaneCount; ++pane)
    if (PaneExists(pane)) ++panes, shown = pane;
  // Uses the last pane counted, which is the only one when the count is 1.
  if (panes == 1 && IsTextPane(shown) && textEditor.IsWindow()) return textEditor.SetFocus();
  CCTDraw::OnSetFocus(old);
}

void CCirDraw::OnKillFocus(CWnd* next) {
  EraseCrosshair();
  DrawPlacementGhost(false);
  CCTDraw::OnKillFocus(next);
}

void CCirDraw::OnToggleMode() {
  if (dragState == kDragPlacing || dragState == kDragSelection) {
    // A key command carries no mouse position, so the turn is made at the last point the drag
    // reached.
    DragSelection(dragLast, 0, 0, 4);
    return;
  }
  CCTDraw::OnToggleMode();
}

bool CCirDraw::PreTranslateMessage(MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  // An open in-place edit keeps every key (Delete deletes a character there).
  if (inplaceEdit && inplaceEdit->IsWindow()) return false;
  // The text area has its own few keys; the drawing its edit modes and the
  // editing keys.
  const bool textFocus = textEditor.IsWindow() && GetFocus() == &textEditor;
  const UINT textTables[] = {517}, drawingTables[] = {505, 504};
  // The tables are searched in order and the first match wins, so a key in table 505 hides the
  // same key in table 504.
  for (UINT table : textFocus ? std::span<const UINT>(textTables) : std::span<const UINT>(drawingTables)) {
    const AccelTable* t = FindAccelTable(table);
    const UINT command = t ? t->Find(int(msg.wParam), unsigned(msg.lParam)) : 0;
    if (!command) continue;
    CWnd* target = frame && frame->IsWindow() ? static_cast<CWnd*>(frame) : this;
    // The command goes to the frame when it has a window, else to this view. The 1 in the high
    // word marks it as coming from an accelerator key, not a menu.
    target->SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
    return true;
  }
  return CCTDraw::PreTranslateMessage(msg);
}

void CCirDraw::MapInputCommands() {
  InstallCrosshairHooks();
  // The bit lives in the shared preferences, so switching it in one view applies to the others
  // too.
  MapCommand(kCmdRubberbanding, [](UINT) { GetPreferences().operationalOptions ^= kOptRubberbanding; });
  MapUpdate(kCmdRubberbanding, [](CCmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck((GetPreferences().operationalOptions & kOptRubberbanding) ? 1 : 0);
  });
}

}  // namespace kv
