/*
 * Paints a miniature of one plot group and turns rectangles drawn on it back into axis ranges of
 * the source plot. Each paint rebuilds the curve copies through CopyGroupCurves, fits them to the
 * client area and then asks GetRangeRect for the rectangle to draw over them. The mouse handlers
 * rubber-band a rectangle and on release hand its corners to SetRangeFromRect, which changes the
 * source, redraws it and invalidates the thumbnail. GetRangeRect and SetRangeFromRect read pixel
 * scales from the copies, so they depend on an earlier CopyGroupCurves.
 */
#include "plot/thumbnail.h"

#include <algorithm>
#include <cmath>

#include "platform/dc.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "ui/draw_context.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::CRect;
using platform::UINT;

namespace {

constexpr int kMargin = 10;          // pixels round the group's extent
constexpr int kRangeColour = 12;     // the range rectangle's pen
CThumbnailDlg* gThumbnail = nullptr;

// The group the thumbnail shows: the source's active curve's.
int ShownGroup(const CG2DDraw& source) {
  // -1 means nothing is plotted. The test must come first, as the clamp below needs plottedCount
  // of at least 1; an activeCurve of -1 then picks curve 0.
  if (source.curves.empty() || source.plottedCount == 0) return -1;
  return source.curves[size_t(std::clamp(source.activeCurve, 0, source.plottedCount - 1))]->plotGroup;
}

}  // namespace

// ------------------------------------------------------------- the view --

CThumbnailView::CThumbnailView(CThumbnailDlg& dialog) : dialog_(dialog) { windowKind = kKindThumbnail; }

double CThumbnailView::GetSample(int column, int index) { return dialog_.source.GetSample(column, index); }

void CThumbnailView::OnPaint() {
  platform::CPaintDC paint(this);
  DrawContext dc;
  dc.Attach(&paint);
  const CRect client = GetClientRect();
  paint.FillSolidRect(client, dc.ColorOf(dialog_.source.plotBackColor));
  // Copying comes before GetRangeRect, which converts the source's ranges with the copies' fresh
  // scales.
  if (dialog_.CopyGroupCurves()) {
    // The frame, every run of every copy, then where the plot window looks.
    platform::CPen frame(platform::PS_SOLID, 1, dc.ColorOf(dialog_.source.textColor));
    platform::CPen old = paint.SelectObject(&frame);
    paint.SelectStockObject(platform::NULL_BRUSH);
    paint.Rectangle(client.left, client.top, client.right, client.bottom);
    paint.SelectObject(old);
    for (auto& c : curves)
      for (int run = 0; run < runCount; ++run) DrawCurveRun(dc, *c, run);
    CPoint first, second;
    if (dialog_.GetRangeRect(&first, &second)) {
      platform::CPen pen(platform::PS_SOLID, 1, dc.ColorOf(kRangeColour));
      old = paint.SelectObject(&pen);
      paint.SelectStockObject(platform::NULL_BRUSH);
      // The Y low end is the larger pixel row, hence the min and max. Rectangle leaves out its
      // right and bottom edges, hence the + 1: corners (20,90) and (70,30) give Rectangle(20, 30,
      // 71, 91).
      paint.Rectangle(std::min(first.x, second.x), std::min(first.y, second.y), std::max(first.x, second.x) + 1,
                      std::max(first.y, second.y) + 1);
      paint.SelectObject(old);
    }
  }
  dc.Attach(nullptr);
}

void CThumbnailView::DrawBox() {
  DrawContext dc;
  if (!GetDrawDC(dc)) return;
  platform::CDC* d = dc.DC();
  // R2_NOT inverts the pixels, so a second call with the same from_ and to_ erases the box.
  // Callers must erase before they change either corner.
  const int rop = d->SetROP2(platform::R2_NOT);
  d->SelectStockObject(platform::NULL_BRUSH);
  d->Rectangle(std::min(from_.x, to_.x), std::min(from_.y, to_.y), std::max(from_.x, to_.x) + 1,
               std::max(from_.y, to_.y) + 1);
  d->SetROP2(rop);
  ReleaseDrawDC(dc);
}

void CThumbnailView::OnLButtonDown(UINT, CPoint p) {
  // A new rectangle for the plot window, from the press.
  drag_ = 1;
  from_ = to_ = p;
  shown_ = false;
  // Capture keeps the moves and the release coming here when the pointer leaves the window.
  SetCapture();
}

void CThumbnailView::OnRButtonDown(UINT, CPoint p) {
  // The rectangle itself, moved as the mouse moves.
  CPoint first, second;
  if (!dialog_.GetRangeRect(&first, &second)) return;
  drag_ = 2;
  from_ = first;
  to_ = second;
  // Later positions are measured from this press point, not from the previous move.
  down_ = p;
  shown_ = false;
  SetCapture();
}

void CThumbnailView::OnMouseMove(UINT, CPoint p) {
  if (!drag_) return;
  // Erased while from_ and to_ still hold the corners it was drawn with.
  if (shown_) DrawBox();
  if (drag_ == 1) {
    to_ = p;
  } else {
    CPoint first, second;
    dialog_.GetRangeRect(&first, &second);
    // The whole offset is added to the unmoved corners, so steps do not accumulate: corner
    // (20,90), pressed at (40,60) and now at (50,55), gives (30,85).
    from_ = {first.x + p.x - down_.x, first.y + p.y - down_.y};
    to_ = {second.x + p.x - down_.x, second.y + p.y - down_.y};
  }
  DrawBox();
  shown_ = true;
}

void CThumbnailView::OnLButtonUp(UINT, CPoint p) {
  if (drag_ != 1) return;
  drag_ = 0;
  if (GetCapture() == this) ReleaseCapture();
  // to_ still holds the last move's point, not p, so this erases what is on screen.
  if (shown_) DrawBox();
  shown_ = false;
  // A plain click or a flat box would give an axis two equal ends, so the ranges stay as they are.
  if (p.x == from_.x || p.y == from_.y) return;
  // The first corner is the lower left one: the low ends of both axes.
  dialog_.SetRangeFromRect({std::min(from_.x, p.x), std::max(from_.y, p.y)}, {std::max(from_.x, p.x), std::min(from_.y, p.y)},
                           false);
}

void CThumbnailView::OnRButtonUp(UINT, CPoint p) {
  if (drag_ != 2) return;
  drag_ = 0;
  if (GetCapture() == this) ReleaseCapture();
  if (shown_) DrawBox();
  shown_ = false;
  if (p == down_) return;
  CPoint first, second;
  if (!dialog_.GetRangeRect(&first, &second)) return;
  // With move set the second corner is not read; the high ends follow from the low ends' shift.
  dialog_.SetRangeFromRect({first.x + p.x - down_.x, first.y + p.y - down_.y}, {}, true);
}

// ----------------------------------------------------------- the dialog --

CThumbnailDlg::CThumbnailDlg(CG2DDraw& source)
    : CPlotHostDialog(kThumbnailDialog, nullptr, GetMainMDIFrame()), source(source),
      thumbnail(*this) {
  view = &thumbnail;
}

CThumbnailDlg::~CThumbnailDlg() {
  // A dialog that failed to open was never registered, so its deletion must not clear another's
  // entry.
  if (gThumbnail == this) gThumbnail = nullptr;
}

bool CThumbnailDlg::CopyGroupCurves() {
  CThumbnailView& v = thumbnail;
  v.curves.clear();
  v.plottedCount = 0;
  const int group = ShownGroup(source);
  if (group < 0) return false;
  v.runCount = source.runCount;
  v.runTable = source.runTable;
  v.currentAnalysis = source.currentAnalysis;
  v.plotBackColor = source.plotBackColor;
  v.textColor = source.textColor;
  for (int i = 0; i < source.plottedCount; ++i) {
    const PlotCurve& c = *source.curves[size_t(i)];
    if (c.plotGroup != group) continue;
    auto copy = std::make_unique<PlotCurve>(c);
    // The copies form one group of their own, whatever the group's number in the source.
    copy->plotGroup = 1;
    v.curves.push_back(std::move(copy));
  }
  v.plottedCount = int(v.curves.size());
  if (v.curves.empty()) return false;
  // Returns before the fitting below, so these copies keep the ranges and mapping they were copied
  // with.
  if (source.curves.front()->currentSample < 0) return true;
  // Every copy at its full extent, mapped over the whole thumbnail; the
  // group's extents in pixels, widened by the margin, become every copy's.
  const CRect client = thumbnail.IsWindow() ? thumbnail.GetClientRect() : CRect{0, 0, 200, 150};
  // Starting values that any real pixel replaces. If lowY is still above highY after the loop, no
  // analogue copy contributed a Y extent.
  int lowX = 1 << 30, highX = -(1 << 30), lowY = 1 << 30, highY = -(1 << 30);
  for (auto& cp : v.curves) {
    PlotCurve& c = *cp;
    c.plotLeft = client.left, c.plotTop = client.top, c.plotRight = client.right, c.plotBottom = client.bottom;
    // Charts get their own mapping and take no part in the shared extents.
    if (c.chartKind != 0) {
      v.SetChartMapping(c);
      continue;
    }
    for (int axis = 0; axis < 2; ++axis) {
      c.low[axis] = c.baseLow[axis], c.high[axis] = c.baseHigh[axis];
    }
    c.SetAxisMapping(0, client.Width(), client.right);
    c.SetAxisMapping(1, client.Height(), client.top);
    const int x1 = c.ValueToPixel(0, c.low[0]), x2 = c.ValueToPixel(0, c.high[0]);
    const int y1 = c.ValueToPixel(1, c.low[1]), y2 = c.ValueToPixel(1, c.high[1]);
    // Both ends enter both the min and the max, as either may be the smaller pixel.
    lowX = std::min({lowX, x1, x2}), highX = std::max({highX, x1, x2});
    if (!c.digital) lowY = std::min({lowY, y1, y2}), highY = std::max({highY, y1, y2});
  }
  if (lowY > highY) lowY = client.top, highY = client.bottom;
  for (auto& cp : v.curves) {
    PlotCurve& c = *cp;
    if (c.chartKind != 0) continue;
    // The pixel edges are common to the group, but each copy turns them into its own values. If X
    // values 0 and 100 lie at pixels 0 and 200 of a linear axis, the ends become -5 and 105.
    const double xl = c.PixelToValue(0, lowX - kMargin), xh = c.PixelToValue(0, highX + kMargin);
    c.low[0] = xl, c.high[0] = xh;
    if (!c.digital) {
      // Pixel rows grow downwards: the bottom is the low end.
      const double yl = c.PixelToValue(1, highY + kMargin), yh = c.PixelToValue(1, lowY - kMargin);
      c.low[1] = yl, c.high[1] = yh;
    }
    // The mapping is set again because the ranges have just been widened.
    c.SetAxisMapping(0, client.Width(), client.right);
    c.SetAxisMapping(1, client.Height(), client.top);
    // A digital copy's band fills the thumbnail.
    if (c.digital) c.levelHigh = client.top + client.Height() / 4, c.levelLow = client.bottom - client.Height() / 4;
  }
  return true;
}

bool CThumbnailDlg::GetRangeRect(CPoint* first, CPoint* second) const {
  const CThumbnailView& v = thumbnail;
  const int group = ShownGroup(source);
  if (group < 0 || v.curves.empty() || source.plottedCount == 0) return false;
  const PlotCurve& active = *source.curves[size_t(std::clamp(source.activeCurve, 0, source.plottedCount - 1))];
  const PlotCurve& xScale = *v.curves.front();
  const PlotCurve* yScale = nullptr;
  // The last analogue copy supplies the Y scale; the X scale comes from the first copy of any
  // sort.
  for (auto& c : v.curves)
    if (!c->digital) yScale = c.get();
  first->x = xScale.ValueToPixel(0, active.low[0]);
  second->x = xScale.ValueToPixel(0, active.high[0]);
  if (yScale) {
    // A digital active curve has no Y range to show here, so the rectangle takes the copy's whole
    // Y range.
    first->y = yScale->ValueToPixel(1, active.digital ? yScale->low[1] : active.low[1]);
    second->y = yScale->ValueToPixel(1, active.digital ? yScale->high[1] : active.high[1]);
  } else {
    // Only digital curves: the full height.
    first->y = 0;
    second->y = v.IsWindow() ? v.GetClientRect().Height() : 0;
  }
  return true;
}

void CThumbnailDlg::SetRangeFromRect(CPoint first, CPoint second, bool move) {
  const int group = ShownGroup(source);
  if (group < 0) return;
  // Comes before the first SetAxisRange, while the old ranges still stand.
  source.BeginScaleUndo();
  size_t copy = 0;
  for (int i = 0; i < source.plottedCount && copy < thumbnail.curves.size(); ++i) {
    PlotCurve& c = *source.curves[size_t(i)];
    if (c.plotGroup != group) continue;
    // Copies were made in source order under the same group test, so the nth group member pairs
    // with the nth copy. The loop's bound on copy covers a shorter list.
    const PlotCurve& scale = *thumbnail.curves[copy++];
    for (int axis = 0; axis < (c.digital ? 1 : 2); ++axis) {
      const double low = scale.PixelToValue(axis, axis == 0 ? first.x : first.y);
      // A move shifts the high end by as much as the low one: a range 2 to 6 whose low end goes to
      // 3 becomes 3 to 7.
      const double high = move ? c.high[axis] + (low - c.low[axis])
                               : scale.PixelToValue(axis, axis == 0 ? second.x : second.y);
      // The ends keep the order they had.
      const bool rising = c.low[axis] < c.high[axis];
      // For a falling axis, 10 down to 0, a rectangle giving 3 and 8 is stored as 8 and 3.
      source.SetAxisRange(c, axis, rising == (low < high) ? low : high, rising == (low < high) ? high : low);
    }
  }
  source.RedrawWindow();
  thumbnail.Invalidate();
}

void CThumbnailDlg::CloseHost() {
  // Read while the window still exists; OnThumbNailPlot puts the next thumbnail there.
  source.thumbnailRect = GetWindowRect();
  if (gThumbnail == this) gThumbnail = nullptr;
  CPlotHostDialog::CloseHost();
  // Uses no member, since closing can lead to PostNcDestroy, which deletes this object.
  if (platform::CWinApp* app = platform::CWinApp::Current()) app->RunIdleOnce();
}

// The dialog is created with new in OnThumbNailPlot and owns itself once its window exists.
void CThumbnailDlg::PostNcDestroy() { delete this; }

CThumbnailDlg* OpenThumbnail() { return gThumbnail; }

void OnThumbNailPlot(CG2DDraw& source) {
  // An open thumbnail is shown again with the source it was opened for.
  if (gThumbnail && gThumbnail->IsWindow()) {
    gThumbnail->ShowWindow(platform::SW_SHOW);
    return;
  }
  auto* dialog = new CThumbnailDlg(source);
  if (!dialog->Create(kThumbnailDialog, GetMainMDIFrame())) {
    delete dialog;
    return;
  }
  gThumbnail = dialog;
  // Where it last stood, else at the work area's top right.
  const CRect me = dialog->GetWindowRect();
  if (!source.thumbnailRect.IsRectEmpty()) {
    dialog->MoveWindow(source.thumbnailRect, true);
  } else {
    const CRect work = platform::GetWorkArea();
    // With a work area ending at 1920 and a window 200 wide, the left edge is 1720.
    dialog->MoveWindow(CRect{work.right - me.Width(), 0, work.right, me.Height()}, true);
  }
  dialog->ShowWindow(platform::SW_SHOW);
  // Captures nothing and looks gThumbnail up at each call, so it does nothing once the thumbnail
  // has closed.
  source.onRedrawn = [] {
    if (gThumbnail && gThumbnail->IsWindow()) gThumbnail->thumbnail.Invalidate();
  };
}

}  // namespace kv
