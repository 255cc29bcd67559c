// What the mouse shows over a schematic view: the cursor of the edit mode
// (select while Shift or Ctrl is held, sizing over the split bars), the
// crosshair through the grid point under the mouse, and the outline of the
// part about to be placed. Crosshair and outline are drawn in XOR, so the
// second drawing at the same place removes them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "schematic/object_model.h"
#include "schematic/sliders.h"
#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/window_backend.h"
#include "platform/window_class.h"
#include "schematic/cursors.h"
#include "schematic/sliders.h"
#include "schematic/edit_modes.h"
#include "schematic/primitives.h"
#include "schematic/schematic_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// The cursor of each edit mode.
struct ModeCursor {
  unsigned mode;
  int cursor;
};
// ModeCursorId searches these rows from the top, so a mode needs one row here. A mode without a
// row ends up with the plain class arrow.
constexpr ModeCursor kModeCursors[] = {
    {kModeSelect, kCursorSelect},       {kModeComponent, kCursorComponent}, {kModeText, kCursorText},
    {kModeWire, kCursorWire},           {kModeWireD, kCursorWireD},         {kModeHelp, kCursorHelp},
    {kModeLine, kCursorLine},           {kModeEllipse, kCursorEllipse},     {kModeRectangle, kCursorRectangle},
    {kModeDiamond, kCursorDiamond},     {kModeArc, kCursorArc},             {kModePie, kCursorPie},
    {kModeFlag, kCursorFlag},           {kModeInfo, kCursorInfo},           {kModeTagFirst, kCursorTag},
    {kModeTagFirst + 1, kCursorTag},    {kModeTagLast, kCursorTag},         {kModePicture, kCursorTag},
    {kModePolygon, kCursorTag},         {kModeColour, kCursorColour},
};

// The pictures: a base (an arrow pointing up-left, a cross through the
// middle, an I-beam, four arrows) and a few strokes of the tool's sign in
// the free corner, on a 32 x 32 grid. Black strokes get a white rim so
// that they show on any background.
enum class CursorBase { Arrow, Cross, IBeam, FourArrows };
// Rect is an outline and Fill a solid block. Ellipse and UpperArc take the box around the whole
// ellipse, even though UpperArc draws just its top half.
enum class StrokeKind { Line, Rect, Fill, Ellipse, UpperArc };
// Both corners are inclusive grid coordinates, with y growing downwards. Parts of a stroke outside
// 0 to 31 are dropped by Dot.
struct Stroke {
  StrokeKind kind;
  int x1, y1, x2, y2;
};
// count must match the strokes listed. The remaining array entries are zeroed, which reads as a
// line from (0, 0) to (0, 0), so a count that is too high would put a black dot in the top left
// corner.
struct CursorDesign {
  int id;
  CursorBase base;
  Stroke strokes[8];
  int count;
};
constexpr StrokeKind L = StrokeKind::Line, R = StrokeKind::Rect, F = StrokeKind::Fill, E = StrokeKind::Ellipse,
                     A = StrokeKind::UpperArc;
// The ids must stay unique, because EditCursor returns the first picture whose id matches.
constexpr CursorDesign kCursorDesigns[] = {
    {kCursorSelect, CursorBase::Arrow, {}, 0},
    {kCursorComponent, CursorBase::Cross,  // a resistor's zigzag
     {{L, 18, 25, 20, 25}, {L, 20, 25, 21, 22}, {L, 21, 22, 23, 28}, {L, 23, 28, 25, 22}, {L, 25, 22, 27, 28},
      {L, 27, 28, 28, 25}, {L, 28, 25, 30, 25}}, 7},
    {kCursorText, CursorBase::IBeam, {}, 0},
    {kCursorWire, CursorBase::Cross, {{L, 19, 19, 19, 29}, {L, 19, 29, 29, 29}}, 2},
    {kCursorWireD, CursorBase::Cross, {{L, 19, 29, 29, 19}}, 1},
    {kCursorHelp, CursorBase::Arrow,  // a question mark
     {{L, 16, 15, 17, 13}, {L, 17, 13, 21, 13}, {L, 21, 13, 22, 15}, {L, 22, 15, 19, 18}, {L, 19, 18, 19, 20},
      {F, 19, 22, 20, 23}}, 6},
    {kCursorLine, CursorBase::Cross, {{L, 19, 29, 29, 19}, {F, 18, 28, 19, 29}, {F, 29, 19, 30, 20}}, 3},
    {kCursorEllipse, CursorBase::Cross, {{E, 18, 20, 30, 29}}, 1},
    {kCursorRectangle, CursorBase::Cross, {{R, 18, 20, 30, 29}}, 1},
    {kCursorDiamond, CursorBase::Cross,
     {{L, 24, 18, 30, 24}, {L, 30, 24, 24, 30}, {L, 24, 30, 18, 24}, {L, 18, 24, 24, 18}}, 4},
    {kCursorArc, CursorBase::Cross, {{A, 18, 20, 30, 32}}, 1},
    {kCursorPie, CursorBase::Cross, {{A, 18, 20, 30, 32}, {L, 18, 26, 30, 26}}, 2},
    {kCursorFlag, CursorBase::Cross, {{L, 20, 18, 20, 30}, {F, 21, 18, 27, 22}}, 2},
    {kCursorInfo, CursorBase::Arrow, {{F, 19, 13, 20, 14}, {F, 19, 16, 20, 23}, {L, 17, 23, 22, 23}}, 3},
    {kCursorTag, CursorBase::Cross, {{L, 18, 30, 23, 25}, {R, 23, 19, 30, 25}}, 2},
    {kCursorColour, CursorBase::Arrow, {{R, 16, 18, 26, 28}, {F, 18, 20, 24, 26}}, 2},
    {kCursorPanning, CursorBase::FourArrows, {}, 0},
    {kCursorCopyDrag, CursorBase::Arrow, {{R, 14, 18, 24, 28}, {L, 19, 20, 19, 26}, {L, 16, 23, 22, 23}}, 3},
};

// A 32 x 32 character picture, indexed row first: '.' is transparent ground, '#' is black and '+'
// is the white rim. Strokes write '#' through Dot, and Rim then adds the '+' cells.
class CursorCanvas {
 public:
  CursorCanvas() { std::fill(&cells_[0][0], &cells_[0][0] + 32 * 32, '.'); }
  void Dot(int x, int y) {
    if (x >= 0 && x < 32 && y >= 0 && y < 32) cells_[y][x] = '#';
  }
  // Takes one step per pixel of the longer axis and rounds the other, so the line has no gaps and
  // includes both ends. From (20, 25) to (21, 22) n is 3 and the dots are (20, 25), (20, 24), (21,
  // 23) and (21, 22).
  void Line(int x1, int y1, int x2, int y2) {
    const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int i = 0; i <= n; ++i) {
      // With both ends equal n is 0; t is then set to 0 to avoid dividing by it, and a single dot
      // is drawn.
      const double t = n ? double(i) / n : 0;
      Dot(x1 + int(std::lround((x2 - x1) * t)), y1 + int(std::lround((y2 - y1) * t)));
    }
  }
  void Fill(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) Dot(x, y);
  }
  // Places 128 points around the ellipse that fits the box. For the box 18, 20, 30, 32 the centre
  // is (24, 26) and both radii are 6, so the upper half runs from (18, 26) over (24, 20) to (30,
  // 26).
  void Ellipse(int x1, int y1, int x2, int y2, bool upperOnly) {
    const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0, rx = (x2 - x1) / 2.0, ry = (y2 - y1) / 2.0;
    for (int i = 0; i < 128; ++i) {
      const double a = i * 6.283185307179586 / 128;
      // Because y grows downwards, a positive sine is the lower half.
      if (upperOnly && std::sin(a) > 0) continue;
      Dot(int(std::lround(cx + rx * std::cos(a))), int(std::lround(cy + ry * std::sin(a))));
    }
  }
  // An arrow pointing to (0, 0), filled.
  void Arrow() {
    // Each entry is the number of black pixels in that row, counted from column 0. Row 0 is the
    // one-pixel tip and row 10, with 11 pixels, is the widest.
    constexpr int kWidth[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 6, 4, 3, 3, 2, 2};
    for (int y = 0; y < int(std::size(kWidth)); ++y) Fill(0, y, kWidth[y] - 1, y);
    // The tail below the body, leaning right.
    for (int y = 11; y < 18; ++y) Fill(3 + (y - 11) / 2, y, 4 + (y - 11) / 2, y);
  }
  // White around every black pixel, so the picture shows on black too.
  void Rim() {
    // The result is built in a copy while the tests read cells_. Just '#' neighbours count,
    // diagonal ones included, so the rim is one pixel thick and no black pixel is overwritten.
    char out[32][32];
    std::copy(&cells_[0][0], &cells_[0][0] + 32 * 32, &out[0][0]);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        if (cells_[y][x] != '.') continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // Neighbours beyond the grid are skipped, so a stroke on the border has no rim on its
            // outer side.
            if (nx >= 0 && nx < 32 && ny >= 0 && ny < 32 && cells_[ny][nx] == '#') out[y][x] = '+';
          }
      }
    std::copy(&out[0][0], &out[0][0] + 32 * 32, &cells_[0][0]);
  }
  // The length is given explicitly because the rows of cells_ have no terminating zero.
  void CopyTo(CursorImage& image) const {
    for (int y = 0; y < 32; ++y) image.rows[y].assign(cells_[y], 32);
  }

 private:
  char cells_[32][32];
};

// Draws the base, then the strokes of the design, and rims the result. The cross, the I-beam and
// the four arrows put the hot spot at (15, 15), where their lines meet; the arrow base sets none,
// and its tip is at (0, 0).
CursorImage MakeCursor(const CursorDesign& d) {
  CursorCanvas canvas;
  CursorImage image;
  image.id = d.id;
  switch (d.base) {
    case CursorBase::Arrow: canvas.Arrow(); break;
    case CursorBase::Cross:
      canvas.Line(15, 4, 15, 26);
      canvas.Line(4, 15, 26, 15);
      image.hotX = image.hotY = 15;
      break;
    case CursorBase::IBeam:
      canvas.Line(15, 6, 15, 24);
      canvas.Line(12, 5, 14, 5);
      canvas.Line(16, 5, 18, 5);
      canvas.Line(12, 25, 14, 25);
      canvas.Line(16, 25, 18, 25);
      image.hotX = image.hotY = 15;
      break;
    case CursorBase::FourArrows:
      canvas.Line(15, 3, 15, 27);
      canvas.Line(3, 15, 27, 15);
      // Each arrowhead is three bars that widen away from the tip. The upper one covers columns 14
      // to 16 in row 4 and columns 12 to 18 in row 6.
      for (int i = 1; i <= 3; ++i) {
        canvas.Line(15 - i, 3 + i, 15 + i, 3 + i);
        canvas.Line(15 - i, 27 - i, 15 + i, 27 - i);
        canvas.Line(3 + i, 15 - i, 3 + i, 15 + i);
        canvas.Line(27 - i, 15 - i, 27 - i, 15 + i);
      }
      image.hotX = image.hotY = 15;
      break;
  }
  for (int i = 0; i < d.count; ++i) {
    const Stroke& s = d.strokes[i];
    switch (s.kind) {
      case StrokeKind::Line: canvas.Line(s.x1, s.y1, s.x2, s.y2); break;
      case StrokeKind::Rect:
        canvas.Line(s.x1, s.y1, s.x2, s.y1);
        canvas.Line(s.x2, s.y1, s.x2, s.y2);
        canvas.Line(s.x2, s.y2, s.x1, s.y2);
        canvas.Line(s.x1, s.y2, s.x1, s.y1);
        break;
      case StrokeKind::Fill: canvas.Fill(s.x1, s.y1, s.x2, s.y2); break;
      case StrokeKind::Ellipse: canvas.Ellipse(s.x1, s.y1, s.x2, s.y2, false); break;
      case StrokeKind::UpperArc: canvas.Ellipse(s.x1, s.y1, s.x2, s.y2, true); break;
    }
  }
  // The rim comes last because it has to see every black pixel; a stroke added afterwards would
  // have no white around it.
  canvas.Rim();
  canvas.CopyTo(image);
  return image;
}

// EditCursor hands out pointers into this vector, so it must not grow or be cleared once it is
// filled.
std::vector<CursorImage>& EditCursors() {
  static std::vector<CursorImage> cursors;
  return cursors;
}

// Returns 0 for a mode without a row. No design has that number, so EditCursor then gives null and
// the caller falls back to the arrow.
int ModeCursorId(unsigned mode) {
  for (const ModeCursor& c : kModeCursors)
    if (c.mode == mode) return c.cursor;
  return 0;
}

// A current analysis of -1 means that none is shown.
bool InAnalysis() { return GetUiState().analysis.currentAnalysis != -1; }
bool ProbeRunBusy() { return GetUiState().analysis.probeMode && RunInProgress(); }

// The program-wide crosshair state: one view shows it at a time.
struct CrosshairState {
  // The view whose crosshair lines are on the screen, null when there are none. It is a plain
  // pointer, so a view that goes away has to be taken out with ForgetCrosshair.
  CCirDraw* owner = nullptr;
  // While this is set DrawCrosshair does nothing at all, not even erase.
  bool suspended = false;
  bool heldUntilPaint = false;
};
CrosshairState& Crosshair() {
  static CrosshairState state;
  return state;
}

unsigned MouseKeys() { return GetMouseKeyState(); }

}  // namespace

void LoadEditCursors() {
  std::vector<CursorImage>& cursors = EditCursors();
  if (!cursors.empty()) return;
  for (const CursorDesign& d : kCursorDesigns) cursors.push_back(MakeCursor(d));
}

// Makes the pictures on first use, so no start-up call has to come before it. The pointer stays
// valid because the list is filled just once.
const CursorImage* EditCursor(int id) {
  LoadEditCursors();
  for (const CursorImage& c : EditCursors())
    if (c.id == id) return &c;
  return nullptr;
}

// Compares in the list's own client coordinates. The walk also ends when GetItemRect fails, and
// that call comes before r.top is tested, because it fills r.
int ListItemUnderCursor(const CControl& list) {
  WindowBackend* b = GetBackend();
  if (!b) return -1;
  const CPoint mouse = list.ScreenToClient(b->GetCursorPos());
  const int height = list.GetClientRect().Height();
  CRect r;
  // Items above the first one shown are scrolled away; the walk stops at
  // the first one below the list's bottom edge.
  for (int i = list.GetTopIndex(); i < list.GetCount() && list.GetItemRect(i, &r) && r.top < height; ++i)
    if (r.PtInRect(mouse)) return i;
  return -1;
}

// ----------------------------------------------------------------- cursors

void CCirDraw::SetModeCursor() {
  // A wait cursor already shown takes precedence; the cursor methods of the view leave it alone.
  if (WaitCursorShown()) return;
  if (ProbeRunBusy()) return SetCursor(ClassCursor::Wait);
  // With the "Component Cursor" preference the part's outline stands for the cursor.
  if (editMode == kModeComponent && GetPreferences().componentCursor) return SetCursor(ClassCursor::Blank);
  if (const CursorImage* image = EditCursor(ModeCursorId(editMode))) return SetCursor(*image);
  SetCursor(ClassCursor::Arrow);
}

void CCirDraw::SetSpecialCursor() {
  if (WaitCursorShown()) return;
  if (const CursorImage* image = EditCursor(kCursorPanning)) SetCursor(*image);
}

// The order of the tests is the precedence: wait cursor, running probe, split bars, then the
// panes. During an analysis or outside the panes the arrow is shown, whatever the edit mode and
// keys are.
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
  if (keys & (MK_SHIFT | MK_CONTROL)) {
    if (const CursorImage* image = EditCursor(kCursorSelect)) return SetCursor(*image);
  }
  SetModeCursor();
}

void CCirDraw::UpdateCursor() {
  const CPoint p = ScreenToClient(GetMessagePos());
  // While a wire or object is being drawn or resized the keys are passed on as 0, so holding Shift
  // or Ctrl then does not switch to the select cursor.
  const bool creating = dragState == kDragWire || dragState == kDragCreate || dragState == kDragResize;
  const unsigned keys = creating || PaneFromPoint(p) < 0 ? 0 : MouseKeys();
  SetCursorForPoint(keys, p);
}

// The status-bar prompts of the window's areas.
enum AreaPrompt : int {
  kPromptOutside = 0, kPromptTextArea = 17886, kPromptDrawing = 17887, kPromptSplitter = 17889,
  kPromptScrollBar = 17894, kPromptDynamicDc = 17900, kPromptDynamicDcKeys = 17901, kPromptProbe = 17910, kPromptPageTabs = 12363,
  kPromptFirstTabButton = 19200,  // the four navigation buttons: first, left, right, last
};

// Child windows are told apart by their control id first; what is left is judged by the mouse
// position within the view.
int CCirDraw::AreaPromptId(CWnd* window) const {
  // The view itself and a missing window get id 0, which is meant to match none of the child
  // ranges below.
  const UINT id = window && window != this ? window->GetDlgCtrlID() : 0;
  if (window == &textEditor) return kPromptTextArea;
  // One range covers both sets of scroll bars. It relies on the horizontal ids lying below the
  // vertical ones, with no other control's id in between.
  if (id >= kHorizontalBarId && id < kVerticalBarId + kPaneCount) return kPromptScrollBar;
  if (id >= kPageTabsId && id < kPageTabsId + kPaneCount) {
    const auto* strip = static_cast<const CPageTabs*>(window);
    // Buttons count from 1 and 0 means none was hit, so button 3 gives 19200 + 3 - 1 = 19202.
    const int button = strip->NavigationButtonAt(strip->ScreenToClient(GetMessagePos()));
    return button ? kPromptFirstTabButton + button - 1 : kPromptPageTabs;
  }
  const CPoint p = ScreenToClient(GetMessagePos());
  if (SplitterHitTest(p) != kSplitNone) return kPromptSplitter;
  if (PaneFromPoint(p) < 0) return kPromptOutside;
  if (GetUiState().analysis.probeMode) return kPromptProbe;
  if (GetUiState().dynamicDC) {
    // With a slider part selected last, its keys are explained.
    const void* last = nullptr;
    // Called for the pointer it leaves in last, not for its count. That may be a grid text rather
    // than an item, so it is only compared with item addresses and never cast.
    kv::CountSelected(doc, kSelectItems | kSelectTexts, &last);
    for (const auto& item : doc.items)
      if (item.get() == last && IsSliderKind(*item)) return kPromptDynamicDcKeys;
    return kPromptDynamicDc;
  }
  return kPromptDrawing;
}

void CCirDraw::ShowAreaPrompt(CWnd* window) {
  auto show = GetFrameViewHooks().setStatusMessageId;
  if (!GetUiState().promptsOn || !show) return;
  const int id = AreaPromptId(window);
  CrosshairState& s = Crosshair();
  // The owner may be another view than this one. While suspended the call is left out, because
  // EraseCrosshair would forget the owner without removing any lines.
  if (id != kPromptOutside && !s.suspended && s.owner) s.owner->EraseCrosshair();
  show(id);
}

// Returning true reports the cursor as set. Child windows and other hit tests go to the base
// class.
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
  // The colour is read afresh on each call. Drawing and erasing cancel out only with the same
  // colour, so the crosshair has to be erased before these colour rows change.
  CPen pen(PS_SOLID, 1, colours.rows[index].rgb);
  CPen oldPen = dc->SelectObject(&pen);
  const int oldRop = dc->SetROP2(R2_XORPEN);
  auto lines = [&] {
    dc->MoveTo(crosshairLeft, crosshairPoint.y);
    dc->LineTo(crosshairRight, crosshairPoint.y);
    dc->MoveTo(crosshairPoint.x, crosshairTop);
    dc->LineTo(crosshairPoint.x, crosshairBottom);
  };
  if (erase) {
    // Equal left and right edges mean that no lines are on the screen.
    if (crosshairLeft != crosshairRight) lines();
  } else if (point) {
    const int pane = PaneFromPoint(*point);
    if (pane >= 0 && !IsTextPane(pane)) {
      // The lines end at the edges of the pane under the point. The edges are stored so that
      // erasing repeats the same lines even if the pane has changed size since.
      const CRect r = PaneRect(pane);
      crosshairPoint = *point;
      crosshairLeft = r.left, crosshairRight = r.right, crosshairTop = r.top, crosshairBottom = r.bottom;
      lines();
      s.owner = this;
    }
  }
  // The old mode and pen go back before the DC is released and before the local pen is destroyed.
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
  ReleaseDC(dc);
}

void ForgetCrosshair(const CCirDraw* view) {
  if (Crosshair().owner == view) Crosshair().owner = nullptr;
}

void CCirDraw::EraseCrosshair() {
  CrosshairState& s = Crosshair();
  // This makes a second call harmless: once the owner is cleared, nothing is drawn.
  if (s.owner != this) return;
  DrawCrosshair(nullptr, true);
  // crosshairPoint is kept, so RedrawCrosshair can put the lines back in the same place.
  crosshairLeft = crosshairRight = 0;
  s.owner = nullptr;
}

void CCirDraw::RedrawCrosshair() {
  if (Crosshair().owner == this) return;  // drawn already: a second XOR would remove it
  if ((drawState.displayOptions & kShowCrosshair) && GetFocus() == this && crosshairSuspended == 0)
    DrawCrosshair(&crosshairPoint, false);
}

// Erasing the ghost also forgets its pane, so RedrawXorAids works it out again from the last mouse
// position.
void CCirDraw::EraseXorAids() {
  EraseCrosshair();
  DrawPlacementGhost(false);
}

void CCirDraw::RedrawXorAids() {
  Crosshair().heldUntilPaint = false;
  RedrawCrosshair();
  UpdateHoverAtCursor();
}

void ResumeCrosshair() {
  // The active view may be none or of another kind; the cast then gives null and nothing is
  // painted.
  auto* view = dynamic_cast<CCirDraw*>(GetActiveDocumentView());
  if (!view || !view->IsWindow() || !(view->drawState.displayOptions & kShowCrosshair)) return;
  // Painted at once: the paint's end shows the crosshair where it was.
  view->Invalidate();
  view->UpdateWindow();
  Crosshair().heldUntilPaint = false;
}

void InstallCrosshairHooks() {
  FrameViewHooks& hooks = GetFrameViewHooks();
  // The owner is looked up when the dialog opens, not when the hook is installed.
  hooks.dialogOpening = [] {
    if (CCirDraw* owner = Crosshair().owner) owner->EraseCrosshair();
  };
  hooks.dialogClosed = &ResumeCrosshair;
}

// Outside the panes and over a text pane it returns before erasing, so the last crosshair stays
// where it was.
void CCirDraw::MoveCrosshair(CPoint p) {
  if (!(drawState.displayOptions & kShowCrosshair) || GetFocus() != this || Crosshair().suspended) return;
  const int pane = PaneFromPoint(p);
  if (pane < 0 || IsTextPane(pane)) return;
  // Through the grid point under the mouse.
  const CPoint snapped = GridToClient(ClientToGrid(p, pane), pane);
  // The erase has to come first, because DrawCrosshair overwrites the coordinates it needs.
  EraseCrosshair();
  DrawCrosshair(&snapped, false);
}

// Calls nest: just the first one erases and sets the shared flag, and each needs its own
// ResumeCrosshairDrawing. The erase comes before the flag, since DrawCrosshair ignores every
// request while the flag is set.
void CCirDraw::SuspendCrosshair(bool erase) {
  if (!(drawState.displayOptions & kShowCrosshair)) return;
  if (crosshairSuspended++ == 0) {
    if (erase) EraseCrosshair();
    // Without erase the view stays the owner; the zeroed edges keep its next EraseCrosshair from
    // drawing lines that are no longer there.
    crosshairLeft = crosshairRight = 0;
    Crosshair().suspended = true;
  }
}

void CCirDraw::ResumeCrosshairDrawing() {
  // SuspendCrosshair counts nothing while the crosshair option is off, so a resume without a
  // matching suspend has to be harmless.
  if (crosshairSuspended <= 0) return;
  if (--crosshairSuspended == 0 && Crosshair().suspended) {
    Crosshair().suspended = false;
    // The next mouse move draws the crosshair again.
    if (GetFocus() == this) MoveCrosshair(lastMouse);
  }
}

// Ends any depth of nesting in one step: a count of 3 is set to 1, and the single resume brings it
// to 0 and draws.
void CCirDraw::ResumeAllCrosshair() {
  if (crosshairSuspended > 0) {
    crosshairSuspended = 1;
    ResumeCrosshairDrawing();
  }
}

// ------------------------------------------------------- placement ghost

void CCirDraw::UpdateHoverAtCursor() { UpdateGhostAt(lastMouse); }

// Moves the ghost to the grid point under p. With a button, Shift or Ctrl held it returns at once
// and leaves the ghost as it is.
void CCirDraw::UpdateGhostAt(CPoint p) {
  if (!GetPreferences().componentCursor || editMode != kModeComponent) return;
  if (MouseKeys() & (MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL)) return;
  const int pane = PaneFromPoint(p);
  // Must run before ghostPane and ghostPoint change, because the XOR removes the ghost only at the
  // place where it was drawn.
  DrawPlacementGhost(false);
  if (pane < 0) return;
  // Drawn where a part was just placed, the ghost would lie over that part
  // (turned or not) and its XOR would spoil the part's colours.
  const CPoint grid = ClientToGrid(p, pane);
  if (pane == placedPane && grid == placedPoint) return;
  // Once the mouse has reached another grid point the block is lifted, and the ghost may show over
  // the placed part again.
  placedPane = -1;
  ghostPane = pane;
  ghostPoint = grid;
  DrawPlacementGhost(true);
}

// The ghost is rebuilt from the current component, scroll position and scale on every call, also
// when it is being removed. It therefore has to be erased before any of these change. A held
// button or key, or another edit mode, turns a request to show into one to remove.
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
    // The item belongs to the temporary document and goes with it, so the view's own document is
    // not touched.
    SchematicItem* item = ghost.NewItem(kItemPart);
    item->def = def;
    item->x1 = item->x2 = ghostPoint.x;
    item->y1 = item->y2 = ghostPoint.y;
    item->page = int16_t(PaneOfPage(ghostPane));
    // Bits 8 to 10 of Mask give the orientation, 0 to 7: a Mask of 0x300 gives 3.
    item->orientation = int16_t((def->Mask >> 8) & 7);
    if (def->ShapeName == "AutoMacro") item->macroBox = NewAutoMacroBox(*def);
    DrawContext context;
    if (GetDrawDC(context)) {
      // A copy, so that the XOR mode and the restriction to components do not stay on in the
      // view's own state.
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
      // One XOR pass either shows or removes the ghost, so the flag flips, and it does so only
      // when something was painted.
      ghostDrawn = !ghostDrawn;
    }
  }
  // A pane of -1 means there is no ghost; UpdateGhostAt has to set a place before it can be shown
  // again.
  if (!show) ghostPane = -1;
}

}  // namespace kv
