// What the mouse shows over a schematic view: the cursor of the edit mode
// (select while Shift or Ctrl is held, sizing over the split bars), the
// crosshair through the grid point under the mouse, and the outline of the
// part about to be placed. Crosshair and outline are drawn in XOR, so the
// second drawing at the same place removes them.
#include <algorithm>
#include <memory>

#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "platform/dc.h"
#include "schematic/edit_modes.h"
#include "schematic/primitives.h"
#include "schematic/schematic_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// The cursor of each edit mode: the program's cursor resource and the
// shape that stands for it on screen.
struct ModeCursor {
  unsigned mode;
  int resource;
  ClassCursor shape;
};
constexpr ModeCursor kModeCursors[] = {
    {kModeSelect, 805, ClassCursor::Arrow},     {kModeComponent, 803, ClassCursor::Cross},
    {kModeText, 802, ClassCursor::IBeam},       {kModeWire, 808, ClassCursor::Cross},
    {kModeWireD, 146, ClassCursor::Cross},      {kModeHelp, 30977, ClassCursor::Arrow},
    {kModeLine, 176, ClassCursor::Cross},       {kModeEllipse, 174, ClassCursor::Cross},
    {kModeRectangle, 177, ClassCursor::Cross},  {kModeDiamond, 172, ClassCursor::Cross},
    {kModeArc, 175, ClassCursor::Cross},        {kModePie, 178, ClassCursor::Cross},
    {kModeFlag, 171, ClassCursor::IBeam},       {kModeInfo, 811, ClassCursor::Arrow},
    {17579, 812, ClassCursor::Cross},           {17580, 812, ClassCursor::Cross},
    {17581, 812, ClassCursor::Cross},           {kModePicture, 812, ClassCursor::Cross},
    {kModePolygon, 812, ClassCursor::Cross},    {kModeColour, 806, ClassCursor::Arrow},
};

bool InAnalysis() { return GetUiState().analysis.currentAnalysis != -1; }
bool ProbeRunBusy() { return GetUiState().analysis.probeMode && RunInProgress(); }

// The program-wide crosshair state: one view shows it at a time.
struct CrosshairState {
  CCirDraw* owner = nullptr;
  bool suspended = false;
  bool heldUntilPaint = false;
};
CrosshairState& Crosshair() {
  static CrosshairState state;
  return state;
}

unsigned MouseKeys() { return GetMouseKeyState(); }

}  // namespace

// ----------------------------------------------------------------- cursors

void CCirDraw::SetModeCursor() {
  if (WaitCursorShown()) return;
  if (ProbeRunBusy()) return SetCursor(ClassCursor::Wait);
  ClassCursor shape = ClassCursor::Arrow;
  for (const ModeCursor& c : kModeCursors)
    if (c.mode == editMode) shape = c.shape;
  // With the "Component Cursor" preference the part's outline stands for the cursor.
  if (editMode == kModeComponent && GetUiState().componentCursor) shape = ClassCursor::Blank;
  SetCursor(shape);
}

void CCirDraw::SetCursorForPoint(UINT keys, CPoint p) {
  if (WaitCursorShown()) return;
  if (ProbeRunBusy()) return SetCursor(ClassCursor::Wait);
  switch (SplitterHitTest(p)) {
    case kSplitBoth: return SetCursor(ClassCursor::SizeAll);
    case kSplitVerticalBar: return SetCursor(ClassCursor::SizeWE);
    case kSplitHorizontalBar: return SetCursor(ClassCursor::SizeNS);
    default: break;
  }
  const int pane = PaneFromPoint(p);
  if (InAnalysis() || pane < 0) return SetCursor(ClassCursor::Arrow);
  if (keys & (MK_SHIFT | MK_CONTROL)) return SetCursor(ClassCursor::Arrow);
  SetModeCursor();
}

void CCirDraw::UpdateCursor() {
  const CPoint p = ScreenToClient(GetMessagePos());
  const bool creating = dragState == kDragWire || dragState == kDragCreate || dragState == kDragResize;
  const unsigned keys = creating || PaneFromPoint(p) < 0 ? 0 : MouseKeys();
  SetCursorForPoint(keys, p);
}

// The status-bar prompts of the window's areas.
enum AreaPrompt : int {
  kPromptOutside = 0, kPromptTextArea = 17886, kPromptDrawing = 17887, kPromptSplitter = 17889,
  kPromptScrollBar = 17894, kPromptDynamicDc = 17900, kPromptProbe = 17910, kPromptPageTabs = 12363,
  kPromptFirstTabButton = 19200,  // the four navigation buttons: first, left, right, last
};

int CCirDraw::AreaPromptId(CWnd* window) const {
  const UINT id = window && window != this ? window->GetDlgCtrlID() : 0;
  if (window == &textEditor) return kPromptTextArea;
  if (id >= kHorizontalBarId && id < kVerticalBarId + kPaneCount) return kPromptScrollBar;
  if (id >= kPageTabsId && id < kPageTabsId + kPaneCount) {
    const auto* strip = static_cast<const CPageTabs*>(window);
    const int button = strip->NavigationButtonAt(strip->ScreenToClient(GetMessagePos()));
    return button ? kPromptFirstTabButton + button - 1 : kPromptPageTabs;
  }
  const CPoint p = ScreenToClient(GetMessagePos());
  if (SplitterHitTest(p) != kSplitNone) return kPromptSplitter;
  if (PaneFromPoint(p) < 0) return kPromptOutside;
  if (GetUiState().analysis.probeMode) return kPromptProbe;
  if (GetUiState().dynamicDC) return kPromptDynamicDc;
  return kPromptDrawing;
}

void CCirDraw::ShowAreaPrompt(CWnd* window) {
  auto show = GetFrameViewHooks().setStatusMessageId;
  if (!GetUiState().promptsOn || !show) return;
  const int id = AreaPromptId(window);
  CrosshairState& s = Crosshair();
  if (id != kPromptOutside && !s.suspended && s.owner) s.owner->EraseCrosshair();
  show(id);
}

bool CCirDraw::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  ShowAreaPrompt(window);
  if (window == this && hitTest == 1) {
    UpdateCursor();
    return true;
  }
  return CCTDraw::OnSetCursor(window, hitTest, message);
}

// --------------------------------------------------------------- crosshair

void CCirDraw::DrawCrosshair(const CPoint* point, bool erase) {
  CrosshairState& s = Crosshair();
  if (s.suspended || s.heldUntilPaint || !IsWindow()) return;
  CDC* dc = GetDC();
  if (!dc) return;
  // The system window colour, or colour 15 where that is the colour of row 0.
  const ColorState& colours = GetColorState();
  const int index = colours.rows[64].rgb == colours.rows[0].rgb ? 15 : 64;
  CPen pen(PS_SOLID, 1, colours.rows[index].rgb);
  CPen* oldPen = dc->SelectObject(&pen);
  const int oldRop = dc->SetROP2(R2_XORPEN);
  auto lines = [&] {
    dc->MoveTo(crosshairLeft, crosshairPoint.y);
    dc->LineTo(crosshairRight, crosshairPoint.y);
    dc->MoveTo(crosshairPoint.x, crosshairTop);
    dc->LineTo(crosshairPoint.x, crosshairBottom);
  };
  if (erase) {
    if (crosshairLeft != crosshairRight) lines();
  } else if (point) {
    const int pane = PaneFromPoint(*point);
    if (pane >= 0 && !IsTextPane(pane)) {
      const CRect r = PaneRect(pane);
      crosshairPoint = *point;
      crosshairLeft = r.left, crosshairRight = r.right, crosshairTop = r.top, crosshairBottom = r.bottom;
      lines();
      s.owner = this;
    }
  }
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
  ReleaseDC(dc);
}

void CCirDraw::EraseCrosshair() {
  CrosshairState& s = Crosshair();
  if (s.owner != this) return;
  DrawCrosshair(nullptr, true);
  crosshairLeft = crosshairRight = 0;
  s.owner = nullptr;
}

void CCirDraw::RedrawCrosshair() {
  if ((drawState.displayOptions & kShowCrosshair) && GetFocus() == this && crosshairSuspended == 0)
    DrawCrosshair(&crosshairPoint, false);
}

void CCirDraw::MoveCrosshair(CPoint p) {
  if (!(drawState.displayOptions & kShowCrosshair) || GetFocus() != this || Crosshair().suspended) return;
  const int pane = PaneFromPoint(p);
  if (pane < 0 || IsTextPane(pane)) return;
  // Through the grid point under the mouse.
  const CPoint snapped = GridToClient(ClientToGrid(p, pane), pane);
  EraseCrosshair();
  DrawCrosshair(&snapped, false);
}

void CCirDraw::SuspendCrosshair(bool erase) {
  if (!(drawState.displayOptions & kShowCrosshair)) return;
  if (crosshairSuspended++ == 0) {
    if (erase) EraseCrosshair();
    crosshairLeft = crosshairRight = 0;
    Crosshair().suspended = true;
  }
}

void CCirDraw::ResumeCrosshairDrawing() {
  if (crosshairSuspended <= 0) return;
  if (--crosshairSuspended == 0 && Crosshair().suspended) {
    Crosshair().suspended = false;
    // The next mouse move draws the crosshair again.
    if (GetFocus() == this) MoveCrosshair(lastMouse);
  }
}

void CCirDraw::ResumeAllCrosshair() {
  if (crosshairSuspended > 0) {
    crosshairSuspended = 1;
    ResumeCrosshairDrawing();
  }
}

// ------------------------------------------------------- placement ghost

void CCirDraw::UpdateHoverAtCursor() { UpdateGhostAt(lastMouse); }

void CCirDraw::UpdateGhostAt(CPoint p) {
  if (!GetUiState().componentCursor || editMode != kModeComponent) return;
  if (MouseKeys() & (MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL)) return;
  const int pane = PaneFromPoint(p);
  DrawPlacementGhost(false);
  if (pane < 0) return;
  ghostPane = pane;
  ghostPoint = ClientToGrid(p, pane);
  DrawPlacementGhost(true);
}

void CCirDraw::DrawPlacementGhost(bool show) {
  if (editMode != kModeComponent || (MouseKeys() & (MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL))) show = false;
  // XOR: drawing the ghost where it is drawn removes it.
  if (ghostPane < 0 || show == ghostDrawn) {
    if (!show) ghostPane = -1;
    return;
  }
  ComponentDef* def = GetUiState().placingComponent ? GetUiState().placingComponent : FindComponentDef("");
  if (def && !IsTextPane(ghostPane) && PaneExists(ghostPane) && IsWindow()) {
    // The part drawn alone, outlined in XOR, from a document of its own.
    CircuitDocument ghost;
    ghost.settings = doc.settings;
    ghost.pages = doc.pages;
    SchematicItem* item = ghost.NewItem(kItemPart);
    item->def = def;
    item->x1 = item->x2 = ghostPoint.x;
    item->y1 = item->y2 = ghostPoint.y;
    item->page = int16_t(PaneOfPage(ghostPane));
    item->orientation = int16_t((def->Mask >> 8) & 7);
    if (def->ShapeName == "AutoMacro") {
      item->macroBox = std::make_unique<AutoMacroBox>();
      for (int i = 0; i < 4; ++i) item->macroBox->rect[i] = def->AutoRect[i];
    }
    DrawContext context;
    if (GetDrawDC(context)) {
      SchematicDrawState state = drawState;
      state.drawMode = kDrawXor;
      state.componentsOnly = true;
      const auto& rec = PageRecord(ghostPane).panes[ghostPane];
      SchematicPainter painter;
      painter.Init(context, ghost, state, ghostPane, item->page, PaneRect(ghostPane), rec.scrollX, rec.scrollY,
                   GetPaneScale(ghostPane));
      painter.update = PaneRect(ghostPane);
      painter.DrawObjects();
      ReleaseDrawDC(context);
      ghostDrawn = !ghostDrawn;
    }
  }
  if (!show) ghostPane = -1;
}

}  // namespace kv
