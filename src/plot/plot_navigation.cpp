// Moving around a 2D plot: zoom, pan and the zoom box with their "Scale"
// undo step, Restore Limit Scales and Auto Scale; the left and right
// cursors with their functions (next point, peak, valley, extremes), the
// crossing search and the read-outs; mouse and keys of the view.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/c_locale.h"
#include "core/num_format.h"
#include "core/preferences.h"
#include "core/run_state.h"
#include "core/value_lists.h"
#include "platform/notify.h"
#include "platform/resource_registry.h"
#include "platform/tooltip.h"
#include "plot/analysis_plot_view.h"
#include "plot/thumbnail.h"
#include "schematic/drag_tracker.h"
#include "schematic/edit_modes.h"
#include "schematic/graphic_objects.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"

namespace kv {

using platform::CPoint;
using platform::CRect;
using platform::UINT;

namespace {

// The "Scale" step: every curve's X low, Y low, X high and Y high.
struct ScaleUndoExtra : UndoExtra {
  std::vector<double> ends;
};

constexpr unsigned kCmdPrevCurve = 768, kCmdNextCurve = 769;
constexpr unsigned kCmdRightCursorLeftKey = 764;  // 764-767 move the right cursor
constexpr int kPlotAccelerators = 503;
constexpr unsigned kCmdCursorTrackers = 16500, kCmdInterceptTrackers = 16501, kCmdMouseTracker = 16502;
constexpr unsigned kCmdHorizontalCursor = 18047, kCmdAlignCursors = 17188, kCmdNormalizeAtCursor = 17268;
// View > Data Points .. Baseline (18400-18406), Same Y Scales.
constexpr unsigned kCmdFirstViewOption = 18400, kCmdLastViewOption = 18406, kCmdSameYScales = 17189;
constexpr unsigned kCmdChangeFont = 17452;
constexpr unsigned kMouseTrackerDelayMs = 100, kMouseTrackerShowMs = 32767;
constexpr unsigned kCmdRuler = 18401, kCmdPlusMark = 18407, kCmdKeepCursorsOnBranch = 17193;
// The cursor table's headings: Left, Right, Delta, Slope.
constexpr unsigned kFirstCursorHeading = 13612;
constexpr int kCursorTableColumns = 4;

}  // namespace

CAPDraw::CAPDraw() {
  autoScaleGrids = std::max(GetPreferences().numberOfGrids, kLeastAutoScaleGrids);
  plotFont.height = -12;
  plotFont.faceName = "Arial";
  workingFont = plotFont;
  MapCommand(kCmdPlotZoomIn, [this](UINT) { Zoom(true); });
  MapCommand(kCmdPlotZoomOut, [this](UINT) { Zoom(false); });
  MapCommandRange(kCmdPanLeft, kCmdPanDown, [this](UINT id) { PanScales(id); });
  MapCommand(kCmdRestoreLimitScales, [this](UINT) { RestoreLimitScales(); });
  MapCommand(kCmdAutoScale, [this](UINT) { AutoScaleAll(); });
  MapCommandRange(kCursorKeyLeft, kCursorKeyDown, [this](UINT id) {
    lastCursorKey = int(id);
    ApplyCursorKey(int(id), 0);
  });
  MapCommandRange(kCmdRightCursorLeftKey, kCmdRightCursorLeftKey + 3, [this](UINT id) {
    lastCursorKey = int(id - 4);
    ApplyCursorKey(int(id - 4), 1);
  });
  MapCommandRange(kCmdPrevCurve, kCmdNextCurve, [this](UINT id) {
    if (curves.empty()) return;
    const int n = int(curves.size());
    activeCurve = (activeCurve + (id == kCmdNextCurve ? 1 : n - 1)) % n;
    RedrawWindow();
  });
  MapCommandRange(kCursorNextPoint, kCursorGlobalLow, [this](UINT id) {
    cursorFunction = id;
    if (!cursorMode) SetEditMode(kModeCursor);
    ApplyCursorKey(lastCursorKey, currentCursor);
  });
  MapCommandRange(kCursorBottom, kCursorTop, [this](UINT id) {
    cursorFunction = id;
    if (!cursorMode) SetEditMode(kModeCursor);
    ApplyCursorKey(kCursorKeyNone, currentCursor);
  });
  // The trackers, the horizontal cursor, Align Cursors, Normalize At Cursor.
  auto toggle = [this](bool& flag) {
    flag = !flag;
    RedrawWindow();
  };
  MapCommand(kCmdCursorTrackers, [this, toggle](UINT) { toggle(cursorTrackers); });
  MapCommand(kCmdInterceptTrackers, [this, toggle](UINT) { toggle(interceptTrackers); });
  MapCommand(kCmdMouseTracker, [this](UINT) {
    mouseTracker = !mouseTracker;
    if (tracker_) {
      tracker_->Activate(false);
      tracker_->Activate(true);
    }
  });
  MapCommand(kCmdHorizontalCursor, [this, toggle](UINT) {
    toggle(horizontalCursor[std::clamp(ViewAnalysis(), 0, 2)]);
  });
  MapCommand(kCmdAlignCursors, [this](UINT) {
    alignCursors = !alignCursors;
    // Every group follows the active curve's cursors at once.
    if (alignCursors && !curves.empty()) {
      const int r = std::clamp(activeCurve, 0, int(curves.size()) - 1);
      for (int k = 0; k < 2; ++k)
        if (curves[size_t(r)]->cursorSample[k] >= 0) SetCursor(r, k, curves[size_t(r)]->cursorSample[k]);
    }
    RedrawWindow();
  });
  MapCommand(kCmdKeepCursorsOnBranch, [this](UINT) {
    keepCursorsOnBranch = !keepCursorsOnBranch;
    if (!keepCursorsOnBranch || !cursorMode) return;
    // Each curve's right cursor goes to the left cursor's run, at the
    // offset it had in its own run.
    for (size_t i = 0; i < curves.size(); ++i) {
      PlotCurve& c = *curves[i];
      if (c.cursorSample[0] < 0 || c.cursorSample[1] < 0) continue;
      const int left = FindRunOfSample(c.cursorSample[0], int(i)), right = FindRunOfSample(c.cursorSample[1], int(i));
      if (left < 0 || right < 0) continue;
      const int offset = c.cursorSample[1] - c.runFirst[size_t(right)];
      const int sample = std::min(c.runFirst[size_t(left)] + offset, c.runLast[size_t(left)]);
      c.cursorSample[1] = sample;
      c.cursorX[1] = GetSample(c.column[0], sample);
      c.cursorY[1] = GetSample(c.column[1], sample);
    }
    RedrawWindow();
  });
  MapUpdate(kCmdKeepCursorsOnBranch, [this](platform::CCmdUI& ui) {
    ui.Enable(cursorMode);
    ui.SetCheck(keepCursorsOnBranch ? 1 : 0);
  });
  MapCommand(kCmdNormalizeAtCursor, [this](UINT) { NormalizeAtCursor(); });
  MapCommand(kCmdChangeFont, [this](UINT) { OnChangeFont(); });
  MapUpdate(kCmdChangeFont, [this](platform::CCmdUI& ui) { ui.Enable(HasPlotData() && !RunningUnpaused()); });
  // Tags at the cursors.
  MapCommand(kCmdTagLeftCursor, [this](UINT) { AddPointLabel(0); });
  MapCommand(kCmdTagRightCursor, [this](UINT) { AddPointLabel(1); });
  MapCommand(kCmdTagHorizontal, [this](UINT) { AddCursorDimension(kObjectHorizontalTag); });
  MapCommand(kCmdTagVertical, [this](UINT) { AddCursorDimension(kObjectVerticalTag); });
  MapUpdateRange(kCmdTagLeftCursor, kCmdTagVertical,
                 [this](platform::CCmdUI& ui) { ui.Enable(cursorMode && HasPlotData()); });
  auto checked = [this](const bool& flag) {
    return [this, &flag](platform::CCmdUI& ui) {
      ui.Enable(HasPlotData());
      ui.SetCheck(flag ? 1 : 0);
    };
  };
  MapUpdate(kCmdCursorTrackers, checked(cursorTrackers));
  MapUpdate(kCmdInterceptTrackers, checked(interceptTrackers));
  MapUpdate(kCmdMouseTracker, checked(mouseTracker));
  MapUpdate(kCmdHorizontalCursor, [this](platform::CCmdUI& ui) {
    ui.Enable(HasPlotData());
    ui.SetCheck(horizontalCursor[std::clamp(ViewAnalysis(), 0, 2)] ? 1 : 0);
  });
  MapUpdate(kCmdAlignCursors, [this](platform::CCmdUI& ui) {
    int groups = 0;
    for (const auto& c : curves) groups = std::max(groups, c->plotGroup);
    ui.Enable(cursorMode && groups > 1);
    ui.SetCheck(alignCursors ? 1 : 0);
  });
  MapUpdate(kCmdNormalizeAtCursor, [this](platform::CCmdUI& ui) {
    const PlotCurve* c = curves.empty() ? nullptr : curves[size_t(std::clamp(activeCurve, 0, int(curves.size()) - 1))].get();
    ui.Enable(c && HasPlotData() && !c->digital && (cursorMode || c->normalization != 0));
    ui.SetCheck(c && c->normalization != 0 ? 1 : 0);
  });
  // The view options (Data Points, Ruler, the grids, Baseline) are bits of
  // the analysis's option word. Same Y Scales rescales every curve.
  MapCommandRange(kCmdFirstViewOption, kCmdLastViewOption, [this](UINT id) {
    *ViewOptionWord() ^= uint32_t(AnalysisMask(int(id)));
    // The ruler's ticks and the plus marks exclude each other.
    if (id == kCmdRuler && (*ViewOptionWord() & uint32_t(AnalysisMask(int(id))))) *PlusMarkFlag() = false;
    RedrawWindow();
  });
  MapCommand(kCmdPlusMark, [this](UINT) {
    bool& plus = *PlusMarkFlag();
    plus = !plus;
    if (plus) *ViewOptionWord() &= ~uint32_t(AnalysisMask(int(kCmdRuler)));
    RedrawWindow();
  });
  MapUpdate(kCmdPlusMark, [this](platform::CCmdUI& ui) {
    ui.Enable(HasPlotData() && !RunningUnpaused());
    ui.SetCheck(*PlusMarkFlag() ? 1 : 0);
  });
  MapUpdateRange(kCmdFirstViewOption, kCmdLastViewOption, [this](platform::CCmdUI& ui) {
    ui.Enable(HasPlotData() && !RunningUnpaused());
    ui.SetCheck((*ViewOptionWord() & uint32_t(AnalysisMask(int(ui.m_nID)))) != 0 ? 1 : 0);
  });
  MapCommand(kCmdSameYScales, [this](UINT) {
    sameYScales = !sameYScales;
    if (HasPlotData()) AutoScaleAll();
  });
  MapUpdate(kCmdSameYScales, [this](platform::CCmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(sameYScales ? 1 : 0);
  });
  auto withData = [this](platform::CCmdUI& ui) { ui.Enable(HasPlotData() && !RunningUnpaused()); };
  MapUpdate(kCmdPlotZoomIn, withData);
  MapUpdate(kCmdPlotZoomOut, withData);
  MapUpdate(kCmdRestoreLimitScales, [this](platform::CCmdUI& ui) { ui.Enable(HasPlotData()); });
  MapUpdate(kCmdAutoScale, [this](platform::CCmdUI& ui) { ui.Enable(HasPlotData()); });
}

CAPDraw::~CAPDraw() = default;

int CAPDraw::OnCreate() {
  if (CANDraw::OnCreate() != 0) return -1;
  // The mouse tracker: a tip over the whole view that asks for its text.
  tracker_ = std::make_unique<platform::CToolTipCtrl>();
  if (!tracker_->Create(this) || !tracker_->AddTool(this)) {
    tracker_.reset();
    return 0;
  }
  // The read-out follows the mouse closely and stays while it rests.
  tracker_->SetDelayTime(platform::CToolTipCtrl::TTDT_INITIAL, kMouseTrackerDelayMs);
  tracker_->SetDelayTime(platform::CToolTipCtrl::TTDT_AUTOPOP, kMouseTrackerShowMs);
  return 0;
}

void CAPDraw::OnDestroy() {
  // The thumbnail of this plot goes with it.
  if (CThumbnailDlg* thumbnail = OpenThumbnail(); thumbnail && &thumbnail->source == this)
    thumbnail->SendMessage(platform::WM_CLOSE);
  ClosePolygon();
  if (tracker_ && tracker_->IsWindow()) tracker_->DestroyWindow();
  tracker_.reset();
  CANDraw::OnDestroy();
}

platform::LRESULT CAPDraw::OnNotify(platform::WPARAM wParam, platform::LPARAM lParam) {
  auto* hdr = reinterpret_cast<platform::NMHDR*>(lParam);
  if (hdr && hdr->code == platform::TTN_NEEDTEXT && tracker_ && hdr->hwndFrom == tracker_.get()) {
    reinterpret_cast<platform::NMTTDISPINFO*>(lParam)->text = mouseTracker ? MouseTrackerText(trackerPoint_) : "";
    return 0;
  }
  return CANDraw::OnNotify(wParam, lParam);
}

bool CAPDraw::OnCmdMsg(UINT id, int code, platform::CCmdUI* ui) {
  // Select, Scale and Cursor mode are the plot's own modes (leaving Cursor
  // mode for either of the others).
  if (code == platform::CN_COMMAND && (id == kModeSelect || id == kModeScale || id == kModeCursor)) {
    SetEditMode(id);
    return true;
  }
  // The tag tools are modes of the plot too.
  if (code == platform::CN_COMMAND && id >= kModeHorizontalTag && id <= kModePointTag) {
    CANDraw::SetEditMode(id);
    cursorMode = false;
    RedrawWindow();
    return true;
  }
  return CANDraw::OnCmdMsg(id, code, ui);
}

void CAPDraw::SetEditMode(unsigned mode) {
  // Another mode ends a polygon being entered.
  if (mode != kModePolygon) ClosePolygon();
  CANDraw::SetEditMode(mode);
  const bool cursors = mode == kModeCursor;
  if (cursors && !cursorMode) {
    cursorMode = true;
    ResetCursors();
  }
  cursorMode = cursors;
  RedrawWindow();
}

bool CAPDraw::PreTranslateMessage(platform::MSG& msg) {
  if (msg.message == platform::WM_KEYDOWN || msg.message == platform::WM_SYSKEYDOWN) {
    for (int id : {kPlotAccelerators, 519, 504})
      if (const platform::AccelTable* table = platform::FindAccelTable(id))
        if (UINT command = table->Find(int(msg.wParam), unsigned(msg.lParam))) {
          SendMessage(platform::WM_COMMAND, platform::MAKEWPARAM(command, 1));
          return true;
        }
  }
  return CDraw::PreTranslateMessage(msg);
}

// ------------------------------------------------------------- scales --

bool CAPDraw::SetAxisRange(PlotCurve& c, int axis, double low, double high) {
  auto bad = [&](double v) {
    if (!c.linear[axis] && v <= 0.0) return true;
    if (v == 0.0) return !c.linear[axis];
    return std::fabs(v) >= 1e50 || std::fabs(v) <= 1e-50 || !std::isfinite(v);
  };
  if (bad(low) || bad(high)) return false;
  c.low[axis] = low;
  c.high[axis] = high;
  c.span[axis] = high - low;
  SetScaleFormats(c, axis);
  return true;
}

void CAPDraw::BeginScaleUndo() {
  if (CurrentUndo() && CurrentUndo()->kind == kUndoCurveLabels) return;
  UndoRecord* r = BeginUndo(kUndoCurveLabels, "Scale");
  if (!r) return;
  auto extra = std::make_unique<ScaleUndoExtra>();
  for (auto& c : curves) extra->ends.insert(extra->ends.end(), {c->low[0], c->low[1], c->high[0], c->high[1]});
  r->extra = std::move(extra);
}

void CAPDraw::ApplyUndo(UndoRecord& record) {
  auto* saved = dynamic_cast<ScaleUndoExtra*>(record.extra.get());
  if (record.kind != kUndoCurveLabels || !saved) return CANDraw::ApplyUndo(record);
  // The saved ends and the present ones trade places, so the same step
  // serves Redo.
  std::vector<double>& e = saved->ends;
  for (size_t i = 0; i < curves.size() && 4 * i + 3 < e.size(); ++i) {
    PlotCurve& c = *curves[i];
    std::swap(c.low[0], e[4 * i]);
    std::swap(c.low[1], e[4 * i + 1]);
    std::swap(c.high[0], e[4 * i + 2]);
    std::swap(c.high[1], e[4 * i + 3]);
    for (int axis = 0; axis < 2; ++axis) {
      c.span[axis] = c.high[axis] - c.low[axis];
      SetScaleFormats(c, axis);
    }
  }
  RedrawWindow();
}

void CAPDraw::Zoom(bool in) {
  if (curves.empty()) return;
  BeginScaleUndo();
  const int group = curves[size_t(std::clamp(activeCurve, 0, int(curves.size()) - 1))]->plotGroup;
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (c.plotGroup != group) continue;
    for (int axis = 0; axis < (c.digital ? 1 : 2); ++axis) {
      const double span = c.high[axis] - c.low[axis];
      // In halves the range about its centre, out doubles it (on a log
      // axis too, where a low end at or below 0 is refused).
      const double lo = in ? c.low[axis] + span / 4 : c.low[axis] - span / 2;
      const double hi = in ? c.high[axis] - span / 4 : c.high[axis] + span / 2;
      if (!SetAxisRange(c, axis, lo, hi)) break;
    }
  }
  RedrawWindow();
}

void CAPDraw::PanScales(unsigned command) {
  if (curves.empty()) return;
  const int group = curves[size_t(std::clamp(activeCurve, 0, int(curves.size()) - 1))]->plotGroup;
  const int axis = command == kCmdPanLeft || command == kCmdPanRight ? 0 : 1;
  const int sign = command == kCmdPanRight || command == kCmdPanUp ? 1 : -1;
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (c.plotGroup != group || c.chartKind != 0 || (axis == 1 && c.digital)) continue;
    if (c.linear[axis]) {
      const double d = 0.1 * (c.high[axis] - c.low[axis]) * sign;
      c.low[axis] += d;
      c.high[axis] += d;
    } else {
      const double f = sign > 0 ? 10.0 : 0.1;
      if (c.low[axis] * f > 0.0) c.low[axis] *= f, c.high[axis] *= f;
    }
    c.span[axis] = c.high[axis] - c.low[axis];
  }
  RedrawWindow();
}

void CAPDraw::ZoomBox(CPoint a, CPoint b) {
  const int hit = HitTestCurve(a);
  if (hit < 0) return;
  const PlotCurve& h = *curves[size_t(hit)];
  b.x = std::clamp(b.x, h.plotLeft, h.plotRight);
  b.y = std::clamp(b.y, h.plotTop, h.plotBottom);
  if (a.x == b.x || a.y == b.y) return;
  BeginScaleUndo();
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (c.plotGroup != h.plotGroup) continue;
    for (int axis = 0; axis < (c.digital ? 1 : 2); ++axis) {
      double v1 = c.PixelToValue(axis, axis == 0 ? a.x : a.y), v2 = c.PixelToValue(axis, axis == 0 ? b.x : b.y);
      // The axis keeps the direction it had.
      if ((c.low[axis] < c.high[axis]) != (v1 < v2)) std::swap(v1, v2);
      if (!SetAxisRange(c, axis, v1, v2)) break;
    }
  }
  RedrawWindow();
}

void CAPDraw::MousePan(CPoint a, CPoint b) {
  const int hit = HitTestCurve(a);
  if (hit < 0 || (a.x == b.x && a.y == b.y) || curves[size_t(hit)]->chartKind != 0) return;
  const int group = curves[size_t(hit)]->plotGroup;
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (c.plotGroup != group) continue;
    for (int axis = 0; axis < (c.digital ? 1 : 2); ++axis) {
      const double from = c.PixelToValue(axis, axis == 0 ? a.x : a.y), to = c.PixelToValue(axis, axis == 0 ? b.x : b.y);
      if (c.linear[axis]) {
        c.low[axis] -= to - from;
        c.high[axis] -= to - from;
      } else if (to != 0.0 && c.low[axis] / (to / from) > 0.0) {
        c.low[axis] /= to / from;
        c.high[axis] /= to / from;
      }
      c.span[axis] = c.high[axis] - c.low[axis];
    }
  }
  RedrawWindow();
}

bool CAPDraw::RestoreLimitScales() {
  bool changed = false;
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    for (int axis = 0; axis < 2; ++axis) {
      if (c.low[axis] == c.limitLow[axis] && c.high[axis] == c.limitHigh[axis] && c.grid[axis] == c.limitGrid[axis] &&
          c.boldGrid[axis] == c.limitBold[axis])
        continue;
      c.low[axis] = c.limitLow[axis];
      c.high[axis] = c.limitHigh[axis];
      c.grid[axis] = c.limitGrid[axis];
      c.boldGrid[axis] = c.limitBold[axis];
      c.span[axis] = c.high[axis] - c.low[axis];
      SetScaleFormats(c, axis);
      changed = true;
    }
  }
  if (changed) RedrawWindow();
  return changed;
}

void CAPDraw::AutoScaleAll() {
  if (!HasPlotData()) return;
  for (auto& cp : curves)
    for (int axis = 0; axis < 2; ++axis) cp->scaleMode[axis] = kScaleFromData;
  TakeDataRanges();
  MergeGroupRanges();
  ComputeScales();
  RedrawWindow();
}

// ------------------------------------------------------------ cursors --

int CAPDraw::FindCursorTarget(int s, int key, int curveIndex, unsigned function) {
  if (curveIndex < 0 || size_t(curveIndex) >= curves.size()) return -1;
  PlotCurve& c = *curves[size_t(curveIndex)];
  const int run = FindRunOfSample(s, curveIndex);
  if (run < 0) return -1;
  const int first = std::max(c.runFirst[size_t(run)], c.firstUsable), last = c.runLast[size_t(run)];
  auto Y = [&](int i) { return GetSample(c.column[1], i); };
  auto X = [&](int i) { return GetSample(c.column[0], i); };
  const bool backward = key == kCursorKeyLeft;
  // Up and Down change the run, at the same X.
  auto otherRun = [&](int r) {
    const int n = runCount;
    const int target = (r + (key == kCursorKeyUp ? 1 : n - 1)) % std::max(n, 1);
    const int f = c.runFirst[size_t(target)], l = c.runLast[size_t(target)];
    const double x = X(s);
    for (int i = f; i < l; ++i)
      if ((X(i) <= x && x <= X(i + 1)) || (X(i + 1) <= x && x <= X(i)))
        return std::fabs(X(i) - x) <= std::fabs(X(i + 1) - x) ? i : i + 1;
    return x < X(f) ? f : l;
  };
  auto extreme = [&](int from, int to, bool high) {
    int best = from;
    for (int i = from; i <= to; ++i)
      if (high ? Y(i) > Y(best) : Y(i) < Y(best)) best = i;
    return best;
  };
  switch (function) {
    case kCursorNextPoint:
      if (key == kCursorKeyUp || key == kCursorKeyDown) return otherRun(run);
      if (key == kCursorKeyNone) return s;
      if (backward) return s <= first ? last : s - 1;
      return s >= last ? first : s + 1;
    case kCursorHigh:
    case kCursorLow: {
      int r = run;
      if (key == kCursorKeyUp || key == kCursorKeyDown) r = FindRunOfSample(otherRun(run), curveIndex);
      return extreme(std::max(c.runFirst[size_t(r)], c.firstUsable), c.runLast[size_t(r)], function == kCursorHigh);
    }
    case kCursorGlobalHigh:
    case kCursorGlobalLow:
      return extreme(c.firstUsable, c.currentSample, function == kCursorGlobalHigh);
    case kCursorPeak:
    case kCursorValley:
    case kCursorInflection: {
      const int dir = backward ? -1 : 1;
      const bool peak = function != kCursorValley;
      // The quantity followed: Y, or for inflections the slope magnitude.
      auto value = [&](int i) {
        if (function != kCursorInflection) return Y(i);
        const int j = i - dir;
        if (j < first || j > last || X(i) == X(j)) return 0.0;
        return std::fabs((Y(i) - Y(j)) / (X(i) - X(j)));
      };
      auto scan = [&](int from, int to) {
        int rising = 0;  // 1 rising, -1 falling, 0 not yet known
        double previous = value(from);
        for (int i = from + dir; dir > 0 ? i <= to : i >= to; i += dir) {
          const double v = value(i);
          const int change = v > previous ? 1 : v < previous ? -1 : 0;
          if (change != 0) {
            if (peak && rising == 1 && change < 0) return i - dir;
            if (!peak && rising == -1 && change > 0) return i - dir;
            rising = change;
          }
          previous = v;
        }
        if ((peak && rising == 1) || (!peak && rising == -1)) return to;
        return -1;
      };
      int start = s;
      if (key == kCursorKeyUp || key == kCursorKeyDown) start = std::max(otherRun(run) - 1, first);
      const int runEnd = dir > 0 ? last : first;
      int found = scan(start, runEnd);
      if (found >= 0 && found != start) return found;
      found = scan(dir > 0 ? first : last, start);
      if (found >= 0 && found != start) return found;
      if (function == kCursorInflection) return -1;
      return extreme(first, last, peak);
    }
    default:
      return -1;
  }
}

int CAPDraw::MoveCursorTo(int r, double value, int cursor, int column, int offset, int run) {
  if (r < 0 || size_t(r) >= curves.size()) return -1;
  PlotCurve& c = *curves[size_t(r)];
  if (run < 0 || size_t(run) >= c.runFirst.size()) return -1;
  const int first = c.runFirst[size_t(run)], last = c.runLast[size_t(run)];
  // A digital curve's states are searched by the state itself: its first
  // stored change to that state, not a level between two codes.
  const bool state = c.digital && column == c.column[1];
  auto spans = [&](int j) {
    const double a = GetSample(column, j), b = GetSample(column, j + 1);
    if (state) return DigitalStateToChar(unsigned(a)) == DigitalStateToChar(unsigned(value));
    return (a <= value && value <= b) || (b <= value && value <= a);
  };
  int found = -1;
  for (int j = first + offset; j < last && found < 0; ++j)
    if (spans(j)) found = j;
  for (int j = first; j < first + offset && j < last && found < 0; ++j)
    if (spans(j)) found = j;
  if (found < 0) return -1;
  // A value that is a stored point puts the cursor on that point (the
  // segment before it ends there too).
  if (!state && GetSample(column, found + 1) == value && GetSample(column, found) != value) ++found;
  // A digital curve holds its state from a stored change to the next: the
  // cursor stands on the change, not between two of them.
  if (found == last || c.digital) {
    SetCursor(r, cursor, found);
  } else {
    const double a = GetSample(column, found), b = GetSample(column, found + 1);
    const double t = b == a ? 0.0 : (value - a) / (b - a);
    const double x0 = GetSample(c.column[0], found), x1 = GetSample(c.column[0], found + 1);
    // The curve is drawn straight between its samples on the axis's own
    // scale, so a crossing in Y lies at the same fraction of the segment in
    // log X on a logarithmic axis; the cursor's Y read back there is then
    // the value sought.
    const bool logX = column != c.column[0] && !c.linear[0] && x0 > 0 && x1 > 0;
    const double x = logX ? x0 * std::pow(x1 / x0, t) : x0 + t * (x1 - x0);
    SetCursor(r, cursor, found, &x);
  }
  currentCursor = cursor;
  return found;
}

void CAPDraw::SetCursor(int r, int cursor, int sample, const double* value) {
  if (r < 0 || size_t(r) >= curves.size()) return;
  PlotCurve& c = *curves[size_t(r)];
  if (sample < 0 || sample > c.currentSample) return;
  const int run = FindRunOfSample(sample, r);
  const double x = value && c.chartKind == 0 ? *value : GetSample(c.column[0], sample);
  // The run caption names the run the cursor stands on.
  selectedRun = run;
  c.cursorSample[cursor] = sample;
  c.cursorX[cursor] = x;
  c.cursorY[cursor] = GetSample(c.column[1], sample);
  if (value && c.chartKind == 0 && !c.digital && run >= 0) {
    // Between two samples: the Y there, interpolated as the group's other
    // curves are.
    double y = 0.0;
    FindCrossing(&y, x, false, c.column[0], c.column[1], c.runLast[size_t(run)], sample, c.linear[0] ? 0 : 1);
    c.cursorY[cursor] = y;
  }
  if (c.chartKind != 0) {
    // A chart's cursor stands at a frequency; the group's other charts
    // follow at that frequency on the same run.
    const double f = c.cursorRun[cursor] = GetSample(0, sample);
    for (size_t i = 0; i < curves.size(); ++i) {
      PlotCurve& o = *curves[i];
      if (int(i) == r || o.chartKind == 0 || (o.plotGroup != c.plotGroup && !alignCursors) || o.currentSample < 0 ||
          run < 0 || size_t(run) >= o.runFirst.size())
        continue;
      double re = 0.0, im = 0.0;
      const int first = o.runFirst[size_t(run)], last = o.runLast[size_t(run)];
      o.cursorSample[cursor] = FindCrossing(&re, f, false, 0, o.column[0], last, first, 0);
      FindCrossing(&im, f, false, 0, o.column[1], last, first, 0);
      o.cursorX[cursor] = re, o.cursorY[cursor] = im, o.cursorRun[cursor] = f;
    }
    return;
  }
  // The other curves of the group follow at the same X, on the same run.
  for (size_t i = 0; i < curves.size(); ++i) {
    PlotCurve& o = *curves[i];
    if (int(i) == r || (o.plotGroup != c.plotGroup && !alignCursors) || o.currentSample < 0 || run < 0 ||
        size_t(run) >= o.runFirst.size())
      continue;
    // A digital curve takes the state of its sample there: states are not
    // interpolated.
    double y = 0.0;
    const int k = FindCrossing(&y, x, o.digital, o.column[0], o.column[1], o.runLast[size_t(run)],
                               o.runFirst[size_t(run)], o.linear[0] ? 0 : 1);
    // Beyond a curve's X range the cursor stays at the extreme.
    if (x > o.maxSeen[0] || x < o.minSeen[0]) {
      const bool high = x > o.maxSeen[0];
      int best = o.runFirst[size_t(run)];
      for (int j = o.runFirst[size_t(run)]; j <= o.runLast[size_t(run)]; ++j) {
        const double v = GetSample(o.column[0], j), b = GetSample(o.column[0], best);
        if (high ? v > b : v < b) best = j;
      }
      o.cursorSample[cursor] = best;
      o.cursorX[cursor] = GetSample(o.column[0], best);
      o.cursorY[cursor] = GetSample(o.column[1], best);
      continue;
    }
    o.cursorSample[cursor] = k;
    o.cursorX[cursor] = x;
    o.cursorY[cursor] = y;
  }
}

bool CAPDraw::alignCursors = false;
bool CAPDraw::keepCursorsOnBranch = false;

std::vector<std::string> CAPDraw::CursorTableTexts(int r) const {
  if (r < 0 || size_t(r) >= curves.size()) return {};
  const PlotCurve& c = *curves[size_t(r)];
  if (c.cursorSample[0] < 0 || c.cursorSample[1] < 0) return {};
  auto value = [&c](double v) { return c.FormatValue(1, v); };
  const double dy = c.cursorY[1] - c.cursorY[0];
  std::vector<std::string> cells{value(c.cursorY[0]), value(c.cursorY[1])};
  if (c.digital) return cells;
  cells.push_back(value(dy));
  // The slope: per X unit, or in dB per octave or decade of a frequency.
  const double x0 = c.cursorX[0], x1 = c.cursorX[1];
  const bool frequencyInDb = c.xText == "F" && c.yText.find("DB") != std::string::npos;
  const int mode = frequencyInDb ? CurveSlopeMode(c) : 0;
  double dx = x1 - x0;
  if (mode != 0) dx = x0 > 0 && x1 > 0 ? (mode == 1 ? std::log2(x1 / x0) : std::log10(x1 / x0)) : 0.0;
  char slope[64] = "";
  if (c.cursorSample[0] == c.cursorSample[1]) FormatC(slope, sizeof slope, "%.3E", dy);
  else if (dx != 0.0) FormatC(slope, sizeof slope, "%.3E", dy / dx);
  cells.push_back(slope);
  return cells;
}

std::vector<std::string> CAPDraw::CursorXTexts(const PlotCurve& c) const {
  if (c.cursorSample[0] < 0 || c.cursorSample[1] < 0) return {};
  return {c.FormatValue(0, c.cursorX[0]), c.FormatValue(0, c.cursorX[1]), c.FormatValue(0, c.cursorX[1] - c.cursorX[0])};
}

void CAPDraw::NormalizeAtCursor() {
  if (curves.empty()) return;
  PlotCurve& c = *curves[size_t(std::clamp(activeCurve, 0, int(curves.size()) - 1))];
  if (c.digital || c.currentSample < 0) return;
  double factor = 0.0;
  bool subtract = c.normalizedBySubtraction;
  if (c.normalization != 0.0) {
    // Again: the samples are given back.
    factor = subtract ? -c.normalization : 1.0 / c.normalization;
    c.normalization = 0.0;
  } else {
    // A curve in decibels is normalised by subtraction, any other by division.
    subtract = c.normalizedBySubtraction = c.yText.find("DB") != std::string::npos;
    const int k = std::clamp(currentCursor, 0, 1);
    if (c.cursorSample[k] < 0) return;
    factor = c.normalization = c.cursorY[k];
  }
  if (factor != 0.0) {
    c.maxSeen[1] = -1e200;
    c.minSeen[1] = 1e200;
    for (int i = 0; i <= c.currentSample; ++i) {
      const double v = subtract ? GetSample(c.column[1], i) - factor : GetSample(c.column[1], i) / factor;
      PutSample(c.column[1], i, v);
      c.maxSeen[1] = std::max(c.maxSeen[1], v);
      c.minSeen[1] = std::min(c.minSeen[1], v);
    }
  }
  const int r = std::clamp(activeCurve, 0, int(curves.size()) - 1);
  for (int k = 0; k < 2; ++k)
    if (c.cursorSample[k] >= 0) SetCursor(r, k, c.cursorSample[k]);
  RescaleIfNeeded(true);
  RedrawWindow();
}

void CAPDraw::ApplyCursorKey(int key, int cursor) {
  if (!cursorMode || curves.empty()) return;
  const int r = std::clamp(activeCurve, 0, int(curves.size()) - 1);
  PlotCurve& c = *curves[size_t(r)];
  if (c.cursorSample[cursor] < 0) ResetCursors();
  // Changing the branch takes the other cursor along to the same run.
  if (keepCursorsOnBranch && (key == kCursorKeyUp || key == kCursorKeyDown || key == kCursorKeyNone) &&
      cursorFunction != kCursorTop && cursorFunction != kCursorBottom) {
    const int other = FindCursorTarget(c.cursorSample[1 - cursor], key, r, kCursorNextPoint);
    if (other >= 0) SetCursor(r, 1 - cursor, other);
  }
  if (cursorFunction == kCursorNextInterpolated) {
    MoveCursorOnGrid(r, cursor, key);
  } else if (cursorFunction == kCursorTop || cursorFunction == kCursorBottom) {
    MoveCursorToExtremeRun(r, cursor, key, cursorFunction == kCursorTop);
  } else {
    const int target = FindCursorTarget(c.cursorSample[cursor], key, r, cursorFunction);
    if (target >= 0) SetCursor(r, cursor, target);
  }
  currentCursor = cursor;
  RedrawWindow();
}

void CAPDraw::MoveCursorOnGrid(int r, int k, int key) {
  PlotCurve& c = *curves[size_t(r)];
  int run = FindRunOfSample(c.cursorSample[k], r);
  if (run < 0) return;
  double x = c.cursorX[k];
  if (key == kCursorKeyUp || key == kCursorKeyDown) {
    const int n = std::max(runCount, 1);
    run = (run + (key == kCursorKeyUp ? 1 : n - 1)) % n;
  } else if (c.linear[0]) {
    // A step of a hundredth of the decade that holds the X span.
    const double d = std::log10(std::fabs(c.high[0] - c.low[0]));
    const double step = std::pow(10.0, d > 0 ? std::ceil(d) : std::floor(d)) * 0.01;
    x = std::round(x / step) * step + (key == kCursorKeyLeft ? -step : key == kCursorKeyRight ? step : 0.0);
  } else if (x > 0.0 && key != kCursorKeyNone) {
    // The previous or next value of the log grid: decade starts, and with
    // the minor grids every multiple 1-9 of the decade.
    const bool minor = (ViewOptions() & 0x20) != 0;
    const double decade = std::pow(10.0, std::floor(std::log10(x) + 1e-9));
    const double m = x / decade;
    constexpr double kTolerance = 1e-9;
    if (key == kCursorKeyRight) {
      x = decade * (minor ? std::floor(m + kTolerance) + 1.0 : 10.0);
    } else {
      const double previous = minor ? std::ceil(m - kTolerance) - 1.0 : (m > 1.0 + kTolerance ? 1.0 : 0.1);
      x = decade * (previous >= 1.0 - kTolerance ? previous : minor ? 0.9 : 0.1);
    }
  }
  MoveCursorTo(r, x, k, c.column[0], 0, run);
}

void CAPDraw::MoveCursorToExtremeRun(int r, int k, int key, bool top) {
  PlotCurve& c = *curves[size_t(r)];
  // A key first moves the cursor one point (Up as Right, Down as Left).
  if (key == kCursorKeyUp) key = kCursorKeyRight;
  if (key == kCursorKeyDown) key = kCursorKeyLeft;
  if (key != kCursorKeyNone) {
    const int step = FindCursorTarget(c.cursorSample[k], key, r, kCursorNextPoint);
    if (step >= 0) SetCursor(r, k, step);
  }
  const double x = c.cursorX[k];
  int best = -1, bestSample = 0;
  double bestY = 0.0;
  for (int run = 0; run < runCount && size_t(run) < c.runFirst.size(); ++run) {
    const int first = std::max(c.runFirst[size_t(run)], c.firstUsable), last = c.runLast[size_t(run)];
    if (last < first) continue;
    double y = 0.0;
    const int at = FindCrossing(&y, x, false, c.column[0], c.column[1], last, first, c.linear[0] ? 0 : 1);
    if (best < 0 || (top ? y > bestY : y < bestY)) best = run, bestY = y, bestSample = at;
  }
  if (best < 0) return;
  // The crossing is looked for from a little before the point found.
  const int offset = std::max(bestSample - 5 - c.runFirst[size_t(best)], 0);
  MoveCursorTo(r, x, k, c.column[0], offset, best);
}

void CAPDraw::ResetCursors() {
  for (size_t i = 0; i < curves.size(); ++i) {
    PlotCurve& c = *curves[i];
    if (c.currentSample < 0 || c.runLast.empty()) continue;
    SetCursor(int(i), 0, std::min(c.firstUsable, c.currentSample));
    SetCursor(int(i), 1, c.runLast[0]);
  }
}

std::string CAPDraw::CursorReadout(int r, int cursor) const {
  if (r < 0 || size_t(r) >= curves.size()) return {};
  const PlotCurve& c = *curves[size_t(r)];
  if (c.chartKind != 0) return FormatPolarValue(c, c.cursorX[cursor], c.cursorY[cursor], false);
  return c.FormatValue(0, c.cursorX[cursor]) + "," + c.FormatValue(1, c.cursorY[cursor]);
}

CPoint CAPDraw::CursorPoint(int r, int k) const {
  const PlotCurve& c = *curves[size_t(r)];
  const int x = c.ValueToPixel(0, c.cursorX[k]);
  if (!c.digital) return {x, c.ValueToPixel(1, c.cursorY[k])};
  // The state before the cursor's sample on its run decides the line of an
  // unknown or high-impedance state.
  auto* self = const_cast<CAPDraw*>(this);
  const int s = c.cursorSample[k], run = FindRunOfSample(s, r);
  const double previous = run >= 0 && s > c.runFirst[size_t(run)] ? self->GetSample(c.column[1], s - 1) : c.cursorY[k];
  return {x, c.DigitalLevelY(c.cursorY[k], previous)};
}

void CAPDraw::DrawCursors(DrawContext& dc) {
  if (curves.empty()) return;
  platform::CDC* d = dc.DC();
  const int active = std::clamp(activeCurve, 0, int(curves.size()) - 1);
  const PlotCurve& c = *curves[size_t(active)];
  if (c.cursorSample[0] < 0) return;
  // On the screen the cursors invert what lies under them (drawn again,
  // they are gone); a printed page (drawn as the screen would draw it at
  // the page's size) shows them in solid black, their boxes grown with it.
  const bool screen = !printRect && dc.GetTechnology() != platform::DT_RASPRINTER &&
                      dc.DC()->GetDeviceCaps(platform::NUMCOLORS) != 2;
  const platform::COLORREF ink = screen ? platform::RGB(255, 255, 255) : dc.ColorOf(0);
  const int oldRop = d->SetROP2(screen ? platform::R2_XORPEN : platform::R2_COPYPEN);
  const int box = screen ? 3 : std::max(std::min(c.plotRight - c.plotLeft, c.plotBottom - c.plotTop) / 120, 1);
  for (int k = 0; k < 2; ++k) {
    // Left cursor dotted, right dashed.
    platform::CPen pen(k == 0 ? platform::PS_DOT : platform::PS_DASH, 1, ink);
    platform::CPen old = d->SelectObject(&pen);
    if (c.chartKind != 0) {
      DrawChartCursor(dc, c, k, box);
      d->SelectObject(old);
      continue;
    }
    const auto [x, y] = CursorPoint(active, k);
    if (x >= c.plotLeft && x <= c.plotRight) {
      d->MoveTo(x, c.plotTop);
      d->LineTo(x, c.plotBottom);
    }
    // The box about the point, the left cursor's one pixel larger.
    const int grow = k == 0 ? box : box - 1, s = k == 0 ? box + 1 : box;
    if (x >= c.plotLeft - grow && x <= c.plotRight + grow && y >= c.plotTop - grow && y <= c.plotBottom + grow) {
      d->SelectStockObject(platform::NULL_BRUSH);
      d->Rectangle(x - s - 1, y - s - 1, x + s + 2, y + s + 2);
    }
    d->SelectObject(old);
  }
  // The horizontal cursor of the active curve.
  if (horizontalCursor[std::clamp(ViewAnalysis(), 0, 2)] && c.chartKind == 0)
    for (int k = 0; k < 2; ++k) {
      platform::CPen pen(k == 0 ? platform::PS_DOT : platform::PS_DASH, 1, ink);
      platform::CPen old = d->SelectObject(&pen);
      const int y = CursorPoint(active, k).y;
      if (y >= c.plotTop && y <= c.plotBottom) {
        d->MoveTo(c.plotLeft, y);
        d->LineTo(c.plotRight, y);
      }
      d->SelectObject(old);
    }
  d->SetROP2(oldRop);
  // The trackers: a framed box with the value, kept inside the plot.
  // The frame and text in the tracker font's colour on the tracker background.
  platform::CFont font;
  font.CreateFontIndirect(LabelFont(trackerFont));
  platform::CFont oldFont = d->SelectObject(&font);
  for (int k = 0; k < 2; ++k)
    for (int kind = 0; kind < 3; ++kind) {
      std::string text;
      const CRect box = TrackerRect(*d, kind, k, &text);
      if (box.IsRectEmpty()) continue;
      platform::CPen frame(platform::PS_SOLID, 1, dc.ColorOf(trackerFont.colour));
      platform::CBrush fill(dc.ColorOf(trackerBackColor));
      platform::CPen oldPen = d->SelectObject(&frame);
      platform::CBrush oldBrush = d->SelectObject(&fill);
      d->Rectangle(box);
      d->SelectObject(oldBrush);
      d->SelectObject(oldPen);
      d->SetBkMode(platform::TRANSPARENT);
      dc.SetTextColorIndex(trackerFont.colour);
      d->TextOut(box.left + 3, box.top + 1, text);
    }
  d->SelectObject(oldFont);
}

CRect CAPDraw::TrackerRect(platform::CDC& d, int kind, int k, std::string* text) const {
  if (curves.empty()) return {};
  const int active = std::clamp(activeCurve, 0, int(curves.size()) - 1);
  const PlotCurve& c = *curves[size_t(active)];
  if (c.cursorSample[k] < 0 || (kind == 2 ? !cursorTrackers : !interceptTrackers)) return {};
  if (c.chartKind != 0 && kind != 2) return {};
  if (kind == 0) *text = c.FormatValue(0, c.cursorX[k]);
  else if (kind == 1) *text = c.FormatValue(1, c.cursorY[k]);
  else *text = CursorReadout(active, k);
  const auto [x, y] = CursorPoint(active, k);
  // Anchored at the bottom edge (X), the left edge (Y) or left of the point.
  const CPoint anchor = kind == 0 ? CPoint{x + 1, c.plotBottom - 1} : kind == 1 ? CPoint{c.plotLeft + 1, y + 1} : CPoint{x + 1, y + 1};
  platform::CFont font;
  font.CreateFontIndirect(LabelFont(trackerFont));
  platform::CFont oldFont = d.SelectObject(&font);
  const platform::CSize size = d.GetTextExtent(*text);
  d.SelectObject(oldFont);
  CRect box{anchor.x, anchor.y, anchor.x + int(size.cx) + 6, anchor.y + int(size.cy) + 2};
  if (kind == 0) box.OffsetRect(0, -box.Height());
  if (kind == 2) box.OffsetRect(-box.Width(), 0);
  if (box.right > c.plotRight) box.OffsetRect(c.plotRight - box.right, 0);
  if (box.left < c.plotLeft + 1) box.OffsetRect(c.plotLeft + 1 - box.left, 0);
  if (box.bottom > c.plotBottom) box.OffsetRect(0, c.plotBottom - box.bottom);
  if (box.top < c.plotTop + 1) box.OffsetRect(0, c.plotTop + 1 - box.top);
  return box;
}

platform::LogFont CAPDraw::LabelFont(const KeyFont& spec) const {
  platform::LogFont lf = workingFont;
  if (spec.height == 0) return lf;
  MakeLogFont(spec, lf);
  if (plotFont.height != 0) lf.height = int(std::lround(double(lf.height) * workingFont.height / plotFont.height));
  return lf;
}

void CAPDraw::DrawCursorTable(DrawContext& dc) {
  platform::CDC* d = dc.DC();
  platform::CFont font;
  font.CreateFontIndirect(workingFont);
  platform::CFont oldFont = d->SelectObject(&font);
  d->SetBkMode(platform::TRANSPARENT);
  std::vector<int> headed;
  for (size_t r = 0; r < curves.size(); ++r) {
    const PlotCurve& c = *curves[r];
    if (!(c.buildFlags & kCurvePlotted) || c.currentSample < 0) continue;
    // A chart's six columns: the frequency, the value and its second form
    // at each cursor.
    const bool chart = c.chartKind != 0;
    const int w = (c.plotRight - c.plotLeft) / (chart ? 7 : 5);
    const int H = int(d->GetTextExtent("0").cy);
    auto cell = [&](int column, int y, const std::string& text) {
      // Right-aligned in its cell; "#" when it does not fit.
      const int first = c.plotLeft + w + 1 + column * w;
      const CRect box{first, y, first + w - 2, y + H};
      const std::string shown = int(d->GetTextExtent(text).cx) > box.Width() ? "#" : text;
      d->TextOut(box.right - int(d->GetTextExtent(shown).cx), y, shown);
    };
    if (!chart && AllDigitalGroup(c.plotGroup)) {
      // An all-digital group: under the plot the cursors' X values under
      // "Left", "Right" and "Delta"; each curve's states at the right of
      // its title in the Y-scale column, under "Left" and "Right".
      const int stateWidth = int(d->GetTextExtent("RightX").cx), first = DigitalStateCellsLeft(*d, c);
      auto stateCell = [&](int column, int y, const std::string& text) {
        const CRect box{first + column * stateWidth, y, first + (column + 1) * stateWidth - 2, y + H};
        const std::string shown = int(d->GetTextExtent(text).cx) > box.Width() ? "#" : text;
        d->TextOut(box.right - int(d->GetTextExtent(shown).cx), y, shown);
      };
      if (std::find(headed.begin(), headed.end(), c.plotGroup) == headed.end()) {
        headed.push_back(c.plotGroup);
        dc.SetTextColorIndex(textColor);
        const int headings = c.plotBottom + textHeight;
        for (int k = 0; k < 3; ++k) cell(k, headings, platform::LoadString(kFirstCursorHeading + unsigned(k)));
        for (int k = 0; k < 2; ++k) stateCell(k, headings, platform::LoadString(kFirstCursorHeading + unsigned(k)));
        const std::vector<std::string> xs = CursorXTexts(c);
        for (size_t k = 0; k < xs.size(); ++k) cell(int(k), c.xTitleY, xs[k]);
      }
      dc.SetTextColorIndex(CurveColor(c));
      const std::vector<std::string> states = CursorTableTexts(int(r));
      for (size_t k = 0; k < states.size(); ++k) stateCell(int(k), c.yTitleY, states[k]);
      continue;
    }
    if (std::find(headed.begin(), headed.end(), c.plotGroup) == headed.end()) {
      headed.push_back(c.plotGroup);
      dc.SetTextColorIndex(textColor);
      if (chart) {
        const char* second = c.chartKind == 1 ? "Mag/Ang" : "Z";
        int k = 0;
        for (const char* side : {"Left", "Right"})
          for (const char* name : {"F", "Refl.", second}) cell(k++, c.yTitleY - H, std::string(name) + " " + side);
      } else {
        for (int k = 0; k < kCursorTableColumns; ++k) cell(k, c.yTitleY - H, platform::LoadString(kFirstCursorHeading + unsigned(k)));
      }
    }
    dc.SetTextColorIndex(CurveColor(c));
    const std::vector<std::string> cells = chart ? ChartCursorTexts(c) : CursorTableTexts(int(r));
    for (size_t k = 0; k < cells.size(); ++k) cell(int(k), c.yTitleY, cells[k]);
  }
  d->SelectObject(oldFont);
}

void CAPDraw::OnCursorClick(bool right, CPoint p) {
  const int hit = HitTestCurve(p);
  if (hit < 0) return;
  if (hit != activeCurve) {
    activeCurve = hit;
    RedrawWindow();
    return;
  }
  PlotCurve& c = *curves[size_t(hit)];
  const int k = right ? 1 : 0;
  if (c.cursorSample[k] < 0) ResetCursors();
  if (c.chartKind != 0) {
    // The stored point nearest the click.
    double x = 0.0, y = 0.0;
    int sample = -1;
    HitTestObjectPoint(&x, &y, p, hit, true, &sample);
    if (sample >= 0) SetCursor(hit, k, sample);
    currentCursor = k;
    RedrawWindow();
    return;
  }
  const int run = std::max(FindRunOfSample(c.cursorSample[k], hit), 0);
  const int found = MoveCursorTo(hit, c.PixelToValue(0, p.x), k, c.column[0], 0, run);
  if (found >= 0) SetCursor(hit, k, std::abs(GetSample(c.column[0], found + 1) - c.cursorX[k]) <
                                            std::abs(GetSample(c.column[0], found) - c.cursorX[k])
                                        ? found + 1
                                        : found);
  RedrawWindow();
}

int CAPDraw::CurveAt(CPoint p) {
  // A title: the text the plot writes in its font.
  int title = -1;
  if (platform::CDC* d = GetDC()) {
    platform::CFont font;
    font.CreateFontIndirect(workingFont);
    platform::CFont old = d->SelectObject(&font);
    for (size_t i = 0; i < curves.size() && title < 0; ++i) {
      const PlotCurve& c = *curves[i];
      const CRect box{c.yTitleX, c.yTitleY, c.yTitleX + int(d->GetTextExtent(c.yText).cx), c.yTitleY + textHeight};
      if ((c.buildFlags & kCurvePlotted) && !c.hidden && box.PtInRect(p)) title = int(i);
    }
    d->SelectObject(old);
    ReleaseDC(d);
  }
  if (title >= 0) return title;
  // A line: a digital curve's band, else the nearest stored segment of the
  // group under the point, when it passes close enough to be aimed at.
  constexpr int kReach = 5;
  const int group = HitTestCurve(p);
  if (group < 0) return -1;
  for (size_t i = 0; i < curves.size(); ++i) {
    const PlotCurve& c = *curves[i];
    if ((c.buildFlags & kCurvePlotted) && !c.hidden && c.digital && c.plotGroup == curves[size_t(group)]->plotGroup &&
        p.y >= c.levelHigh - kReach && p.y <= c.levelLow + kReach)
      return int(i);
  }
  double x = 0.0, y = 0.0;
  int sample = -1;
  const int nearest = HitTestObjectPoint(&x, &y, p, group, false, &sample);
  if (sample < 0 || nearest < 0) return -1;
  const PlotCurve& c = *curves[size_t(nearest)];
  if (c.digital) return -1;
  const double dx = c.ValueToPixel(0, x) - p.x, dy = c.ValueToPixel(1, y) - p.y;
  return dx * dx + dy * dy <= kReach * kReach ? nearest : -1;
}

void CAPDraw::CursorMouseMove(CPoint p) {
  if (cursorMode && !curves.empty() && HitTestCurve(p) == activeCurve) OnCursorClick(false, p);
}

void CAPDraw::SelectCurveAt(CPoint p) {
  const int r = CurveAt(p);
  if (r < 0 || r == activeCurve) return;
  activeCurve = r;
  RedrawWindow();
}

void CAPDraw::MoveCursorToNearestBranch(CPoint p) {
  const int r = HitTestCurve(p);
  if (r < 0 || r != activeCurve) return;
  PlotCurve& c = *curves[size_t(r)];
  const int k = currentCursor;
  if (c.cursorSample[k] < 0) return;
  double x = 0.0, y = 0.0;
  int sample = -1;
  HitTestObjectPoint(&x, &y, p, r, true, &sample);
  const int run = FindRunOfSample(sample, r), from = FindRunOfSample(c.cursorSample[k], r);
  if (run < 0 || from < 0 || run == from) return;
  // The cursor's X on that run, searched from one sample past its offset.
  const int offset = c.cursorSample[k] - c.runFirst[size_t(from)] + 1;
  const int found = MoveCursorTo(r, c.cursorX[k], k, c.column[0], offset, run);
  if (found >= 0) SetCursor(r, k, found);
}

// --------------------------------------------------------- mouse, keys --

bool CAPDraw::CursorMouseDown(UINT flags, CPoint p) {
  if (!cursorMode) return false;
  // Alt picks the branch: the current cursor first goes to the run of the
  // data point nearest the click. Shift turns a click into a zoom box.
  if ((flags & platform::MK_ALT) && windowKind == kKindPlot2D) MoveCursorToNearestBranch(p);
  if (flags & platform::MK_SHIFT) StartDrag(kDragZoomBox, p);
  else OnCursorClick(false, p);
  return true;
}

bool CANDraw::OnSetCursor(platform::CWnd* window, UINT hitTest, UINT message) {
  constexpr int kPromptPolygon = 17911, kPromptMoreOptions = 17899;
  if (window == this && GetUiState().promptsOn)
    if (auto show = GetFrameViewHooks().setStatusMessageId)
      show(IsEditingPolygon() ? kPromptPolygon : !curves.empty() || windowKind == kKindHistogram ? kPromptMoreOptions : -1);
  return CDraw::OnSetCursor(window, hitTest, message);
}

void CANDraw::StartDrag(int kind, CPoint p) {
  dragKind_ = kind;
  dragFrom_ = dragTo_ = p;
  boxShown_ = false;
  SetCapture();
}

void CANDraw::OnLButtonDown(UINT flags, CPoint p) {
  if (RunningUnpaused() || !AcceptsObjects()) return;
  SetFocus();
  auto startDrag = [&](int kind) { StartDrag(kind, p); };
  SelectCurveAt(p);
  if (CursorMouseDown(flags, p)) return;
  const bool selecting = (flags & (platform::MK_CONTROL | platform::MK_SHIFT)) != 0;
  if (editMode == kModePolygon && !selecting) return AddPolygonVertex(p);
  if (editMode == kModeText && !selecting) {
    PlaceTextObject(p, HitTestCurve(p));
    if (GetPreferences().operationalOptions & kOptSelectMode) SetEditMode(kModeSelect);
    return;
  }
  if (((editMode >= kModeLine && editMode <= kModeArc) || editMode == kModePie) && !selecting) {
    // The new object's outline follows the mouse from the press; it will
    // stand on the curve under the press, or free.
    static constexpr struct {
      unsigned mode, kind;
    } kTools[] = {{kModeLine, kObjectLine},       {kModeEllipse, kObjectEllipse}, {kModeRectangle, kObjectRectangle},
                  {kModeDiamond, kObjectDiamond}, {kModeArc, kObjectArc},         {kModePie, kObjectPie}};
    unsigned kind = 0;
    for (const auto& tool : kTools)
      if (tool.mode == editMode) kind = tool.kind;
    const uint16_t type = DefaultObjectFlags(uint16_t(kind));
    trackedRect_ = {p.x, p.y, p.x, p.y};
    dragKind_ = kDragCreate;
    dragFrom_ = dragTo_ = p;
    TrackDrag(&trackedRect_, kTrackBegin | unsigned(kTrackObject) | DefaultFillFlag(type));
    TrackDrag(intptr_t(type), kTrackObjectType);
    TrackDrag(this, kTrackCapture);
    TrackDrag(intptr_t(HitTestCurve(p)), kTrackValue);
    return;
  }
  if (editMode >= kModeHorizontalTag && editMode <= kModePointTag) {
    // A tag starts on a curve: a rubber band from there to its other end.
    dragCurve_ = HitTestCurve(p);
    if (dragCurve_ >= 0) startDrag(kDragTagBand);
    return;
  }
  // A handle of a selected tag drags that end, or its dimension line.
  for (auto& o : objects)
    if (o->analysis == ViewAnalysis() + 1)
      if (const int handle = HitObjectHandle(*o, p)) {
        dragObject_ = o.get();
        dragHandle_ = handle;
        return startDrag(kDragHandle);
      }
  // Scale mode drags a zoom box wherever the click falls; Select mode (or
  // Ctrl or Shift held) selects.
  if (editMode == kModeScale && !(flags & (platform::MK_CONTROL | platform::MK_SHIFT)))
    return startDrag(kDragZoomBox);
  // A click on an object selects it (Ctrl adds to the selection) and a
  // drag moves the selection; a click elsewhere lets the selection go and
  // drags a box that selects the objects it touches.
  PlotObject* hit = HitTestObject(p);
  const bool adding = (flags & platform::MK_CONTROL) != 0;
  const bool keep = adding || (hit && (hit->flags & kObjectSelected));
  bool changed = false;
  for (auto& o : objects)
    if ((o->flags & kObjectSelected) && o.get() != hit && !keep) o->flags &= ~kObjectSelected, changed = true;
  if (hit) {
    hit->flags |= kObjectSelected;
    RedrawWindow();
    return startDrag(kDragObjects);
  }
  if (changed) RedrawWindow();
  startDrag(kDragSelectBox);
}

void CANDraw::DrawRubberBand() {
  DrawContext dc;
  if (!GetDrawDC(dc)) return;
  platform::CDC* d = dc.DC();
  const int oldRop = d->SetROP2(platform::R2_NOT);
  d->MoveTo(dragFrom_.x, dragFrom_.y);
  d->LineTo(dragTo_.x, dragTo_.y);
  d->SetROP2(oldRop);
  ReleaseDrawDC(dc);
}

void CANDraw::DrawDragOutline() {
  DrawContext dc;
  if (!GetDrawDC(dc)) return;
  platform::CDC* d = dc.DC();
  const int oldRop = d->SetROP2(platform::R2_NOT);
  d->SelectStockObject(platform::NULL_BRUSH);
  auto line = [d](int x1, int y1, int x2, int y2) {
    d->MoveTo(x1, y1);
    d->LineTo(x2, y2);
  };
  if (dragKind_ == kDragZoomBox || dragKind_ == kDragSelectBox) {
    d->Rectangle(std::min(dragFrom_.x, dragTo_.x), std::min(dragFrom_.y, dragTo_.y),
                 std::max(dragFrom_.x, dragTo_.x) + 1, std::max(dragFrom_.y, dragTo_.y) + 1);
  } else if (dragKind_ == kDragObjects) {
    // Each selected object's box where the drop would put it.
    for (PlotObject* o : SelectedObjects()) {
      CRect r = ObjectBounds(*o);
      r.OffsetRect(dragTo_.x - dragFrom_.x, dragTo_.y - dragFrom_.y);
      d->Rectangle(r.left, r.top, r.right, r.bottom);
    }
  } else if (dragKind_ == kDragHandle && dragObject_) {
    CPoint a, b;
    if (ObjectPoints(*dragObject_, a, b) && (dragHandle_ & 0x1000)) {
      // The rectangle as the dragged edges would leave it.
      CRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      if (dragHandle_ & kTrackLeftEdge) r.left = dragTo_.x;
      if (dragHandle_ & kTrackRightEdge) r.right = dragTo_.x;
      if (dragHandle_ & kTrackTopEdge) r.top = dragTo_.y;
      if (dragHandle_ & kTrackBottomEdge) r.bottom = dragTo_.y;
      d->Rectangle(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right) + 1,
                   std::max(r.top, r.bottom) + 1);
    } else if (ObjectPoints(*dragObject_, a, b)) {
      if (dragHandle_ == 1) line(b.x, b.y, dragTo_.x, dragTo_.y);
      else if (dragHandle_ == 2) line(a.x, a.y, dragTo_.x, dragTo_.y);
      else if (dragObject_->Kind() == kObjectVerticalTag) line(dragTo_.x, a.y, dragTo_.x, b.y);
      else line(a.x, dragTo_.y, b.x, dragTo_.y);
    }
  }
  d->SetROP2(oldRop);
  ReleaseDrawDC(dc);
}

void CAPDraw::OnMouseMove(UINT flags, CPoint p) {
  // The mouse tracker asks for the values under each new point.
  if (tracker_ && mouseTracker && !curves.empty() && (p.x != trackerPoint_.x || p.y != trackerPoint_.y)) {
    trackerPoint_ = p;
    tracker_->Activate(false);
    tracker_->Activate(true);
    platform::MSG msg;
    msg.hwnd = this;
    msg.message = platform::WM_MOUSEMOVE;
    msg.lParam = platform::MAKELPARAM(p.x, p.y);
    tracker_->RelayEvent(msg);
  }
  if (dragKind_ == kDragPan) {
    MousePan(dragFrom_, p);
    dragFrom_ = dragTo_ = p;
    return;
  }
  CANDraw::OnMouseMove(flags, p);
}

void CANDraw::OnMouseMove(UINT flags, CPoint p) {
  if (polygonEntry_ && dragKind_ == kDragNone) {
    // The side from the last corner follows the mouse.
    if (polygonBandShown_) DrawPolygonBand();
    polygonMouse_ = p;
    DrawPolygonBand();
    return;
  }
  if (dragKind_ == kDragNone) {
    // In Cursor mode the cursor follows the mouse while the left button is held.
    if ((flags & platform::MK_LBUTTON) && !RunningUnpaused()) CursorMouseMove(p);
    return;
  }
  if (dragKind_ == kDragCreate) {
    const unsigned before = GetDragTracker().flags;
    if (flags & platform::MK_SHIFT) GetDragTracker().flags |= kTrackConstrain;
    TrackDrag(&p, kTrackMove);
    GetDragTracker().flags = before;
    return;
  }
  if (dragKind_ == kDragTagBand) {
    // The rubber band is drawn inverting: drawn twice it is gone.
    if (boxShown_) DrawRubberBand();
    dragTo_ = p;
    DrawRubberBand();
    boxShown_ = true;
    return;
  }
  // The boxes and outlines are drawn inverting: drawn twice they are gone.
  if (boxShown_) DrawDragOutline();
  dragTo_ = p;
  DrawDragOutline();
  boxShown_ = true;
}

void CANDraw::OnLButtonUp(UINT flags, CPoint p) {
  const int kind = dragKind_;
  if (kind == kDragNone || kind == kDragPan) return;
  dragKind_ = kDragNone;
  if (GetCapture() == this) ReleaseCapture();
  const bool shown = boxShown_;
  boxShown_ = false;
  const bool moved = p.x != dragFrom_.x || p.y != dragFrom_.y;
  switch (kind) {
    case kDragCreate:
      // The tracker's end adds the object (AddObjectFromTracker).
      TrackDrag(&trackedRect_, kTrackEnd);
      if (GetPreferences().operationalOptions & kOptSelectMode) SetEditMode(kModeSelect);
      RedrawWindow();
      return;
    case kDragTagBand: {
      if (shown) DrawRubberBand();
      const unsigned tag = editMode == kModeHorizontalTag ? kObjectHorizontalTag
                           : editMode == kModeVerticalTag ? kObjectVerticalTag
                                                          : kObjectPointTag;
      AddObject(tag | kObjectFilledArrows, dragCurve_, dragFrom_, p);
      return;
    }
    case kDragZoomBox:
      ZoomBox(dragFrom_, p);
      break;
    case kDragSelectBox:
      if (moved) SelectObjectsInRect(CRect{dragFrom_.x, dragFrom_.y, p.x, p.y}, (flags & platform::MK_CONTROL) != 0);
      break;
    case kDragObjects:
      if (!moved) break;
      SaveObjectsForUndo("Move");
      MoveSelectedObjects(p.x - dragFrom_.x, p.y - dragFrom_.y);
      NoteObjectsChanged();
      break;
    case kDragHandle:
      if (!moved || !dragObject_) break;
      SaveObjectsForUndo("Move");
      MoveObjectHandle(*dragObject_, dragHandle_, p);
      NoteObjectsChanged();
      break;
    default: break;
  }
  dragObject_ = nullptr;
  if (shown || kind == kDragObjects || kind == kDragHandle) RedrawWindow();
}

void CANDraw::OnLButtonDblClk(UINT flags, CPoint p) {
  if (RunningUnpaused() || !AcceptsObjects()) return;
  if (polygonEntry_) return ClosePolygon();
  EditObjectAt(flags, p);
}

void CANDraw::OnViewKey(unsigned key, unsigned repeat, unsigned flags) {
  if (key == platform::VK_ESCAPE && polygonEntry_) return ClosePolygon();
  CDraw::OnViewKey(key, repeat, flags);
}

bool CAPDraw::ToolBarHas(unsigned id) const {
  // The plot's tools: selecting, texts, the graphic shapes, polygons, the
  // scale and cursor modes and the tags.
  return id == kModeSelect || id == kModeText || (id >= kModeLine && id <= kModeArc) || id == kModeScale ||
         id == kModeCursor || id == kModePie || (id >= kModeHorizontalTag && id <= kModePointTag) ||
         id == kModeGraphicDropDown || id == kModePolygon;
}

void CAPDraw::OnRButtonDown(UINT flags, CPoint p) {
  (void)flags;
  if (RunningUnpaused() || curves.empty()) return;
  dragKind_ = kDragPan;
  dragFrom_ = dragTo_ = p;
  rightDownAt_ = p;
  BeginScaleUndo();
  SetCapture();
}

void CAPDraw::OnRButtonUp(UINT flags, CPoint p) {
  if (dragKind_ != kDragPan) return CDraw::OnRButtonUp(flags, p);
  dragKind_ = kDragNone;
  if (GetCapture() == this) ReleaseCapture();
  // A click without a drag moves the right cursor, not the scales.
  if (p.x == rightDownAt_.x && p.y == rightDownAt_.y) {
    if (CurrentUndo() && CurrentUndo()->kind == kUndoCurveLabels) PopUndo(false);
    if (cursorMode) {
      SelectCurveAt(p);
      OnCursorClick(true, p);
    }
  }
}

bool CAPDraw::OnMouseWheel(UINT flags, int delta, CPoint p) {
  (void)p;
  if (!(flags & platform::MK_CONTROL) || !HasPlotData() || RunningUnpaused()) return false;
  Zoom(delta < 0);
  return true;
}

}  // namespace kv
