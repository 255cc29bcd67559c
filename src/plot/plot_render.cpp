// The 2D plot view: scales from the data, the layout of the plot groups,
// frames, grids, scale labels, titles and the curves, drawn into the
// view's backing image; new segments are drawn as a run produces them.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/text_helpers.h"
#include "core/num_format.h"
#include "core/preferences.h"
#include "core/run_state.h"
#include "core/status_text.h"
#include "core/value_lists.h"
#include "engine/engine_modes.h"
#include "platform/key_poll.h"
#include "platform/ticks.h"
#include "platform/win_app.h"
#include "plot/layout_print.h"
#include "plot/analysis_plot_view.h"
#include "plot/auto_scale.h"
#include "plot/curve_rows.h"
#include "schematic/primitives.h"
#include "ui/frame_view.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

// Curves whose row names no colour take the default curve styles.
int CurveDefaultColour(int row) { return DefaultCurveColour(std::max(row, 0)); }

namespace {

// A curve of more points than this reads Esc while it is drawn.
constexpr int kEscPolledPoints = 10000;

// Grid options of the per-analysis option word.
constexpr uint32_t kOptDataPoints = 0x1, kOptRuler = 0x2, kOptTokens = 0x4, kOptXGrids = 0x8, kOptYGrids = 0x10,
                   kOptMinorLogGrids = 0x20, kOptBaseline = 0x10000;

// Width of the frame and grid pens.
constexpr int kGridPenWidth = 1;

// Width of the value column beside a curve title, in digit widths.
constexpr int kValueColumnDigits = 17;

double Log10Safe(double v) { return v == 0.0 ? -300.0 : std::log10(std::fabs(v)); }

std::string FormatScaleValue(double v, const NumFormat& format) {
  char text[64];
  FormatNumber(text, v, format, 0);
  std::string s = text;
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The values of a log axis's grid: decade starts and, with minor grids,
// every 1-9 multiple; `major` tells decade starts apart.
template <typename F>
void ForEachLogGridValue(double low, double high, bool minor, F&& f) {
  if (low <= 0.0 || high <= 0.0) return;
  if (low > high) std::swap(low, high);
  double decade = std::pow(10.0, std::floor(std::log10(low * 1.000001)));
  bool drawn = false;
  for (int guard = 0; guard < 4000; ++guard) {
    for (int m = 1; m <= 9; ++m) {
      const double v = decade * m;
      if (v > high * 1.000001) return;
      if (v < low / 1.000001) continue;
      const bool last = decade * (m + 1) > high * 1.000001;
      if (m == 1 || last || minor || !drawn) {
        f(v, m == 1);
        drawn = true;
      }
    }
    decade *= 10.0;
  }
}

}  // namespace

// ------------------------------------------------------------ scaling --

double ChooseAxisFormat(double low, double high) {
  const double dl = low == 0.0 ? 0.0 : std::log10(std::fabs(low));
  const double dh = high == 0.0 ? 0.0 : std::log10(std::fabs(high));
  if (std::fabs(std::round(dl) - std::round(dh)) < 4.0) return (dl > dh && dl != 0.0) || dh == 0.0 ? low : high;
  return std::fabs(high - low);
}

void CAPDraw::SetScaleFormats(PlotCurve& c, int axis) const {
  if (c.chartKind != 0 && axis == 1) {
    // Polar and Smith charts read their rings in plain units.
    for (NumFormat* f : {&c.valueFormat[1], &c.scaleFormat[1]}) f->Prepare(1.0);
    return;
  }
  if (c.chartKind != 0) {
    // Their X read-out is the frequency.
    const double reference = ChooseAxisFormat(knownLow, knownHigh);
    c.valueFormat[0].Prepare(reference);
    c.scaleFormat[0].Prepare(reference);
    return;
  }
  const double reference = ChooseAxisFormat(c.low[axis], c.high[axis]);
  c.valueFormat[axis].Prepare(reference);
  c.scaleFormat[axis].Prepare(reference);
}

bool CAPDraw::DefaultCurveRange(PlotCurve& c, int axis) {
  if (c.chartKind != 0) return c.currentSample >= 0;
  if (!knownRangeSet) return false;
  bool known = false;
  const int analysis = ViewAnalysis();
  if (axis == 0) {
    if (analysis == kAnalysisTransient) known = c.marker[0] == 'T';
    else if (analysis == kAnalysisAc) known = c.marker[0] == 'F';
    else known = c.column[0] == 0 || EqualsNoCase(c.xText.c_str(), runVariableText.c_str());
  }
  if (!known) return false;
  c.low[axis] = knownLow;
  c.high[axis] = knownHigh;
  if (!c.linear[axis] && c.low[axis] <= 0.0) c.low[axis] = 1e-9;
  c.span[axis] = c.high[axis] - c.low[axis];
  const int n = c.linear[axis] ? autoScaleGrids : 0;
  c.grid[axis] = n > 0 ? c.span[axis] / n : 0.0;
  return true;
}

bool CANDraw::RunningUnpaused() const {
  const RunControlState& rc = GetRunControl();
  return rc.runActive && !rc.pauseWaiting;
}

void CAPDraw::TakeDataRanges() {
  const bool running = RunningUnpaused();
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (c.hidden || !(c.buildFlags & kCurvePlotted)) continue;
    for (int axis = running ? 1 : 0; axis < 2; ++axis) {
      if (axis == 1 && c.digital) continue;
      const int mode = c.scaleMode[axis];
      if (mode != kScaleAuto && mode != kScaleFromData) continue;
      const bool otherFixed = c.scaleMode[1 - axis] != kScaleAuto && c.scaleMode[1 - axis] != kScaleFromData;
      if (mode == kScaleAuto && otherFixed && !c.digital && c.restrictedMax[axis] >= c.restrictedMin[axis]) {
        c.low[axis] = c.restrictedMin[axis];
        c.high[axis] = c.restrictedMax[axis];
      } else if (c.maxSeen[axis] >= c.minSeen[axis]) {
        c.low[axis] = c.minSeen[axis];
        c.high[axis] = c.maxSeen[axis];
      }
      if (c.low[axis] == c.high[axis]) {
        if (c.low[axis] != 0.0) c.low[axis] *= 0.5, c.high[axis] *= 2.0;
        else c.low[axis] = -1.0, c.high[axis] = 1.0;
      }
    }
  }
}

void CAPDraw::MergeGroupRanges() {
  for (int g = 1; g <= 9; ++g)
    for (int axis = 0; axis < (sameYScales ? 2 : 1); ++axis) {
      bool any = false, reversed = false;
      double lo = 0, hi = 0, grid = 0;
      for (auto& cp : curves) {
        const PlotCurve& c = *cp;
        if (c.plotGroup != g || c.hidden || !(c.buildFlags & kCurvePlotted)) continue;
        if (axis == 1 && c.digital) continue;
        const double a = std::min(c.low[axis], c.high[axis]), b = std::max(c.low[axis], c.high[axis]);
        if (!any) reversed = c.low[axis] > c.high[axis], lo = a, hi = b;
        lo = std::min(lo, a);
        hi = std::max(hi, b);
        grid = std::max(grid, c.grid[axis]);
        any = true;
      }
      if (!any) continue;
      if (reversed) std::swap(lo, hi);
      for (auto& cp : curves)
        if (cp->plotGroup == g) {
          cp->low[axis] = lo;
          cp->high[axis] = hi;
          cp->span[axis] = hi - lo;
          cp->grid[axis] = grid;
        }
    }
}

void CAPDraw::MarkYScaleOwners() {
  for (size_t i = 0; i < curves.size(); ++i) {
    PlotCurve& c = *curves[i];
    c.ownsYScale = !c.hidden && !c.digital;
    if (!c.ownsYScale || c.groupIndex == 0) continue;
    if (sameYScales) {
      c.ownsYScale = false;
      continue;
    }
    for (size_t j = 0; j < i; ++j) {
      const PlotCurve& e = *curves[j];
      if (e.plotGroup == c.plotGroup && !e.hidden && !e.digital && e.low[1] == c.low[1] &&
          e.high[1] == c.high[1] && std::strcmp(e.scaleFormat[1].text, c.scaleFormat[1].text) == 0)
        c.ownsYScale = false;
    }
  }
  // Every group keeps one scale.
  for (int g = 0; g <= 9; ++g) {
    PlotCurve* first = nullptr;
    bool owned = false;
    for (auto& cp : curves) {
      if (cp->plotGroup != g || cp->hidden || cp->digital) continue;
      if (!first) first = cp.get();
      owned |= cp->ownsYScale;
    }
    if (first && !owned) first->ownsYScale = true;
  }
}

bool CAPDraw::ComputeScales() {
  for (auto& cp : curves)
    if (!cp->hidden && (cp->buildFlags & kCurvePlotted) && cp->currentSample < 0) return false;
  bool changed = false;
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (c.hidden) continue;
    for (int axis = 0; axis < 2; ++axis) {
      const int mode = c.scaleMode[axis];
      if (mode != kScaleAuto && mode != kScaleFromData) continue;
      if (DefaultCurveRange(c, axis) || (axis == 1 && c.digital) || c.low[axis] == c.high[axis]) continue;
      const bool lin = c.linear[axis] != 0;
      const double lo = lin ? c.low[axis] : Log10Safe(c.low[axis]);
      const double hi = lin ? c.high[axis] : Log10Safe(c.high[axis]);
      double niceHigh = 0, niceLow = 0, step = 0;
      if (FindNiceScale(autoScaleGrids, &niceHigh, hi, lo, &niceLow, &step) != 0) continue;
      if (lin) {
        c.low[axis] = niceLow;
        c.high[axis] = niceHigh;
        c.grid[axis] = step;
      } else {
        c.low[axis] = std::pow(10.0, std::round(niceLow * 1e9) / 1e9);
        c.high[axis] = std::pow(10.0, std::round(niceHigh * 1e9) / 1e9);
        c.grid[axis] = 0.0;
      }
      c.span[axis] = c.high[axis] - c.low[axis];
    }
  }
  constexpr double kFloor = 1e-30;
  auto differs = [](double a, double b) {
    return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), kFloor}) > 1e-6;
  };
  MarkYScaleOwners();
  const bool running = RunningUnpaused();
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    for (int axis = 0; axis < 2; ++axis) {
      if (differs(c.low[axis], c.baseLow[axis]) || differs(c.high[axis], c.baseHigh[axis])) changed = true;
      if (c.scaleMode[axis] == kScaleAuto) {
        if (!c.linear[axis]) {
          if (c.high[axis] <= 0.0) c.high[axis] = 1e-4;
          if (c.low[axis] <= 0.0) c.low[axis] = c.high[axis] * 0.00001;
          if (c.low[axis] > c.high[axis]) std::swap(c.low[axis], c.high[axis]);
        }
        if (c.low[axis] == c.high[axis]) c.low[axis] -= 1.0, c.high[axis] += 1.0;
      }
      c.baseLow[axis] = c.low[axis];
      c.baseHigh[axis] = c.high[axis];
      c.baseGrid[axis] = c.grid[axis];
      c.baseBold[axis] = c.boldGrid[axis];
      SetScaleFormats(c, axis);
      if (!running) c.scaleMode[axis] = kScaleFixed;
    }
  }
  return changed;
}

int CAPDraw::RescaleIfNeeded(bool force) {
  bool allData = !curves.empty();
  for (auto& cp : curves)
    if (!cp->hidden && (cp->buildFlags & kCurvePlotted) && cp->currentSample < 0) allData = false;
  if (!allData || GetRunControl().stopRequested) {
    if (force) RedrawWindow();
    return 0;
  }
  TakeDataRanges();
  MergeGroupRanges();
  const bool changed = ComputeScales();
  if (!changed && !force) return 0;
  RedrawWindow();
  return 1;
}

void CAPDraw::ProgressRescale(double fraction) {
  if (runCount > 1 || !rescaleMarks.Pass(fraction)) return;
  RescaleIfNeeded(false);
}

void CAPDraw::ArrangePlotGroups() {
  // Plot group numbers close their gaps.
  for (int g = 9; g >= 1; --g) {
    bool used = false;
    for (auto& cp : curves) used |= cp->plotGroup == g;
    if (used) continue;
    for (auto& cp : curves)
      if (cp->plotGroup > g) --cp->plotGroup;
  }
  int counts[10] = {};
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    c.groupIndex = counts[std::clamp(c.plotGroup, 0, 9)]++;
    const int row = std::max(c.rowIndex, 0);
    if (c.colorIndex < 0) c.colorIndex = CurveDefaultColour(row);
    for (int axis = 0; axis < 2; ++axis) {
      if (axis == 1 && c.digital) c.low[1] = 0.0, c.high[1] = 20.0, c.span[1] = 20.0;
      // An automatic axis first takes a fixed range of its group.
      if (c.scaleMode[axis] == kScaleAuto)
        for (auto& other : curves)
          if (other.get() != &c && other->plotGroup == c.plotGroup && other->scaleMode[axis] == kScaleFixed &&
              other->digital == c.digital) {
            c.low[axis] = other->low[axis];
            c.high[axis] = other->high[axis];
            break;
          }
      // The analysis's own range of a time, frequency or swept axis serves
      // an automatic axis; a range the user typed stays.
      if (c.scaleMode[axis] != kScaleFixed) DefaultCurveRange(c, axis);
    }
  }
  MergeGroupRanges();
  MarkYScaleOwners();
  for (auto& cp : curves)
    for (int axis = 0; axis < 2; ++axis) {
      PlotCurve& c = *cp;
      c.limitLow[axis] = c.baseLow[axis] = c.low[axis];
      c.limitHigh[axis] = c.baseHigh[axis] = c.high[axis];
      c.limitGrid[axis] = c.baseGrid[axis] = c.grid[axis];
      c.limitBold[axis] = c.baseBold[axis] = c.boldGrid[axis];
      if (c.buildFlags & (kCurvePlotted | kCurveNumeric)) SetScaleFormats(c, axis);
    }
}

// ------------------------------------------------------------- layout --

int CAPDraw::CurveColor(const PlotCurve& c, int run) const {
  // A curve the colour of the plot's background is drawn in the opposite
  // colour; the stored colour stays as the user chose it.
  int index = c.perRunColours && run > 0 ? run % 64 : c.colorIndex;
  if (run >= 0 && cursorMode && runCount > 1 && GetPreferences().selectWaveformColor && !curves.empty()) {
    const int active = std::clamp(activeCurve, 0, int(curves.size()) - 1);
    if (&c == curves[size_t(active)].get())
      for (int k = 0; k < 2; ++k)
        if (c.cursorSample[k] >= 0 && FindRunOfSample(c.cursorSample[k], active) == run) {
          index = cursorColor[k];
          break;
        }
  }
  DrawContext probe;
  if (probe.ColorOf(index) == probe.ColorOf(plotBackColor)) index ^= 15;
  return index;
}

void CAPDraw::MakeCurvePen(DrawContext& dc, const PlotCurve& c, int run, platform::CPen& pen) const {
  const int width = ScaleLineWidth(dc, c.penWidth, false);
  const int colour = CurveColor(c, run);
  if (width >= 2 || c.linePattern != 0) CreateStylePen(pen, dc, c.linePattern, width, colour);
  else pen.CreatePen(platform::PS_SOLID, 1, dc.ColorOf(colour));
}

bool CAPDraw::AllDigitalGroup(int group) const {
  bool any = false;
  for (auto& c : curves) {
    if (c->plotGroup != group || !(c->buildFlags & kCurvePlotted)) continue;
    if (!c->digital) return false;
    any = true;
  }
  return any;
}

int CAPDraw::DigitalStateCellsLeft(platform::CDC& d, const PlotCurve& c) const {
  const int right = c.plotLeft - 4;
  return cursorMode ? right - 2 * int(d.GetTextExtent("RightX").cx) : right - 2 * int(d.GetTextExtent("0").cx);
}

void CAPDraw::LayoutPlot(DrawContext& dc, int depth) {
  platform::CDC* d = dc.DC();
  if (depth == 0) workingFont = plotFont;
  platform::CFont font;
  font.CreateFontIndirect(workingFont);
  platform::CFont oldFont = d->SelectObject(&font);
  const platform::TextMetrics tm = d->GetTextMetrics();
  const int H = std::max(1, tm.height + tm.externalLeading);
  const int Wmax = std::max(1, tm.maxCharWidth);
  textHeight = H;
  maxCharWidth = Wmax;
  const CRect view = PaintArea(*this);
  const int widthW = d->GetTextExtent("W").cx, width0 = d->GetTextExtent("0").cx;
  // Room for the token drawn left of each curve title.
  const int T = (ViewOptions() & kOptTokens) ? Wmax : 0;

  int G = 0;
  for (auto& cp : curves)
    if (cp->buildFlags & kCurvePlotted) G = std::max(G, cp->plotGroup);
  // The Y scale columns: the widest label of each owning curve. An
  // all-digital group's column holds each curve's title and its states
  // (in Cursor mode under "Left" and "Right").
  std::vector<bool> allDigital(size_t(G) + 2, false);
  const int digitalValues = cursorMode ? int(d->GetTextExtent("Left").cx + d->GetTextExtent("Right").cx +
                                             d->GetTextExtent("XXXX").cx)
                                       : width0 * 2;
  int allowance = 0;
  for (int g = 1; g <= G; ++g) {
    int d0 = 0, owners = 0;
    allDigital[size_t(g)] = AllDigitalGroup(g);
    if (allDigital[size_t(g)]) {
      for (auto& cp : curves) {
        PlotCurve& c = *cp;
        if (c.plotGroup != g || !(c.buildFlags & kCurvePlotted)) continue;
        const int title = int(d->GetTextExtent(c.chartKind != 0 ? std::string("180") : c.yText).cx);
        d0 = std::max(d0, std::min(title + digitalValues + 3, int(view.Width() / 4)));
      }
      for (auto& cp : curves)
        if (cp->plotGroup == g) cp->yScaleWidth = d0;
      allowance = std::max(allowance, d0);
      continue;
    }
    for (auto& cp : curves) {
      PlotCurve& c = *cp;
      if (c.plotGroup != g || !(c.buildFlags & kCurvePlotted) || !c.ownsYScale || c.chartKind != 0) continue;
      int widest = 0;
      auto measure = [&](double v) { widest = std::max(widest, int(d->GetTextExtent(FormatScaleValue(v, c.scaleFormat[1])).cx)); };
      if (c.linear[1]) {
        for (int k = 0; k <= autoScaleGrids; ++k) measure(c.low[1] + (c.high[1] - c.low[1]) * k / autoScaleGrids);
      } else {
        ForEachLogGridValue(c.low[1], c.high[1], false, [&](double v, bool) { measure(v); });
      }
      d0 = std::max(d0, std::min(widest + 3, int(view.Width() / 4)));
      ++owners;
    }
    if (owners > 1) d0 += d->GetTextExtent("X").cx;
    for (auto& cp : curves)
      if (cp->plotGroup == g) cp->yScaleWidth = d0;
    allowance = std::max(allowance, d0 * std::max(owners, 1));
  }
  const int L1 = view.left + allowance + 4;
  const int R = view.right - Wmax;
  const int B = view.bottom - H / 3;
  // Polar and Smith charts: their plots start past the width of an angle
  // label; two charts in a row share it, left and right half.
  const int A = int(d->GetTextExtent("180").cx) + 4;
  const int L2 = view.left + A, M = view.Width() / 2;
  const int leftHalfEnd = M - A + view.left, rightStart = M + A + view.left, rightEnd = view.right - A;
  std::vector<bool> chart(size_t(G) + 2, false), sharesRow(size_t(G) + 2, false);
  for (auto& cp : curves)
    if (cp->plotGroup >= 1 && cp->plotGroup <= G && (cp->buildFlags & kCurvePlotted))
      chart[size_t(cp->plotGroup)] = cp->chartKind != 0;  // the group's last curve decides
  int shared = 0;
  for (int g = 2; g <= G; ++g)
    if (chart[size_t(g)] && chart[size_t(g) - 1] && !sharesRow[size_t(g) - 1]) sharesRow[size_t(g)] = true, ++shared;
  // A caption wider than the view takes two lines.
  captionLines = int(d->GetTextExtent(CaptionText()).cx) > view.Width() ? 2 : 1;
  const int C = view.top + captionLines * H + H / 14;
  captionBottom = C;

  // Title rows: the titles of each group's curves under its plot, as many
  // to a line as fit.
  std::vector<int> reserved(size_t(G) + 2, 2);
  int S = 0;
  for (int g = 1; g <= G; ++g) {
    const int base = sharesRow[size_t(g)] ? rightStart : chart[size_t(g)] ? L2 : L1;
    const int room = chart[size_t(g)] ? leftHalfEnd - L2 : R - L1;
    // In Cursor mode the cursor table's headings take the line under the
    // X scale, the titles follow one to a line.
    int line = cursorMode ? 1 : 0, offset = 0;
    // An all-digital group's titles stand in its Y-scale column, each in
    // its curve's band; under the plot only the heading line in Cursor mode.
    if (allDigital[size_t(g)]) {
      for (auto& cp : curves)
        if (cp->plotGroup == g && (cp->buildFlags & kCurvePlotted))
          cp->yTitleX = (sharesRow[size_t(g)] ? rightStart : L1) - allowance, cp->yTitleY = 0;
      reserved[size_t(g)] = line + 2;
      if (sharesRow[size_t(g)]) S += std::max(0, reserved[size_t(g)] - reserved[size_t(g) - 1]);
      else S += line + 2;
      continue;
    }
    for (auto& cp : curves) {
      PlotCurve& c = *cp;
      if (c.plotGroup != g || !(c.buildFlags & kCurvePlotted)) continue;
      const int titleWidth = d->GetTextExtent(c.yText).cx;
      const int w = widthW + titleWidth + width0 * kValueColumnDigits;
      if (line == 0 || (offset > 0 && offset + w + T > room) || (cursorMode && line > 0)) {
        ++line;
        offset = 0;
      }
      c.yTitleX = base + offset + T;
      c.yTitleY = line;  // a line number until the plot's place is known
      offset += w + T;
    }
    reserved[size_t(g)] = line + 2;
    if (sharesRow[size_t(g)]) S += std::max(0, reserved[size_t(g)] - reserved[size_t(g) - 1]);
    else S += line + 2;
  }
  const int rows = std::max(G - shared, 1);
  int P = 1;
  if (G > 0) P = int(std::ceil(double((B - C) - ((rows - 1) * H / 2 + H * S)) / rows - 2));
  P = std::max(P, 1);
  std::vector<int> tops(size_t(G) + 2, C);
  for (int g = 2; g <= G; ++g) {
    if (sharesRow[size_t(g)]) {
      tops[size_t(g)] = tops[size_t(g) - 1];
      continue;
    }
    int r = reserved[size_t(g) - 1];
    if (sharesRow[size_t(g) - 1]) r = std::max(r, reserved[size_t(g) - 2]);
    tops[size_t(g)] = tops[size_t(g) - 1] + int(std::ceil(H * r + P + H / 2.0 + 1));
  }

  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    const int g = std::clamp(c.plotGroup, 1, std::max(G, 1));
    const bool rightHalf = g <= G && sharesRow[size_t(g)];
    const bool leftHalf = g < G && sharesRow[size_t(g) + 1];
    c.plotLeft = rightHalf ? rightStart : c.chartKind != 0 ? L2 : L1;
    c.plotRight = rightHalf ? rightEnd : leftHalf ? leftHalfEnd : R;
    c.plotTop = tops[size_t(g)] + (c.chartKind != 0 ? H : 0);
    c.plotBottom = tops[size_t(g)] + P;
    c.cellLeft = rightHalf ? M + view.left : view.left;
    c.cellRight = leftHalf ? M + view.left : view.right;
    c.cellTop = g == 1 && c.chartKind == 0 ? view.top : tops[size_t(g)];
    int next = g + 1;
    while (next <= G && sharesRow[size_t(next)]) ++next;
    c.cellBottom = next <= G ? tops[size_t(next)] : view.bottom;
    c.yTitleY = c.plotBottom + 1 + c.yTitleY * H;
    if (c.chartKind != 0) {
      SetChartMapping(c);
    } else {
      c.SetAxisMapping(0, c.plotRight - c.plotLeft, c.plotRight);
      c.SetAxisMapping(1, c.plotBottom - c.plotTop, c.plotTop);
    }
  }
  // Digital curves share their group's height in rows of two half-rows
  // each, the first curve at the top: ten rows while a tenth of the plot
  // holds a text line, else as many as lines fit, never fewer than curves.
  for (int g = 1; g <= G; ++g) {
    int digitalCount = 0;
    for (auto& cp : curves)
      if (cp->plotGroup == g && cp->digital && (cp->buildFlags & kCurvePlotted)) ++digitalCount;
    int r = 0;
    for (auto& cp : curves) {
      PlotCurve& c = *cp;
      if (c.plotGroup != g || !c.digital || !(c.buildFlags & kCurvePlotted)) continue;
      ++r;
      const int height = c.plotBottom - c.plotTop;
      const int n = std::max(height / 10 >= H ? 10 : height / H, digitalCount);
      const double step = (c.high[1] - c.low[1]) / (2.0 * n);
      auto level = [&](int halfRows) {
        return int(std::lround(c.pixelOffset[1] + c.pixelScale[1] * (c.low[1] + step * halfRows))) - 1;
      };
      c.levelLow = level(2 * (n - r));
      c.levelHigh = level(2 * (n - r) + 1);
      if (allDigital[size_t(g)]) c.yTitleY = c.levelHigh + (c.levelLow - c.levelHigh - H) / 2;
    }
  }
  // The X title one line under the group's last curve title.
  for (int g = 1; g <= G; ++g) {
    int lastY = 0;
    PlotCurve* first = nullptr;
    for (auto& cp : curves)
      if (cp->plotGroup == g && (cp->buildFlags & kCurvePlotted)) {
        lastY = std::max(lastY, cp->yTitleY);
        if (!first) first = cp.get();
      }
    if (!first || first->chartKind != 0) continue;
    const int w = d->GetTextExtent(first->xText).cx;
    // An all-digital group's X title: a line under the X scale, in Cursor
    // mode under the table's headings and at the plot's left, where the
    // cursors' X values follow it.
    const bool digitalRow = allDigital[size_t(g)];
    for (auto& cp : curves)
      if (cp->plotGroup == g) {
        cp->xTitleY = digitalRow ? first->plotBottom + H + 1 + (cursorMode ? H : 0) : lastY + H;
        cp->xTitleX = digitalRow && cursorMode ? first->plotLeft + T : first->plotLeft + (R - w - L1) / 2;
      }
  }
  d->SelectObject(oldFont);
  // Rows tighter than a text line: the font shrinks and the layout runs again.
  for (auto& cp : curves) {
    const PlotCurve& c = *cp;
    if (!(c.buildFlags & kCurvePlotted) || c.hidden || c.groupIndex != 0 || c.chartKind != 0) continue;
    int divisions;
    if (c.digital) {
      const int height = c.plotBottom - c.plotTop;
      int digitalCount = 0;
      for (auto& other : curves)
        if (other->plotGroup == c.plotGroup && other->digital && (other->buildFlags & kCurvePlotted)) ++digitalCount;
      divisions = std::max(height / 10 >= H ? 10 : height / H, digitalCount);
    } else if (c.linear[1]) {
      divisions = std::clamp((c.plotBottom - c.plotTop + 1) / H, 1, autoScaleGrids);
    } else {
      divisions = c.low[1] <= 0.0 ? 1 : std::max(1, int(std::lround(std::log10(c.high[1] / c.low[1]))));
    }
    if ((c.plotBottom - c.plotTop) / std::max(divisions, 1) < H && std::abs(workingFont.height) > 2) {
      workingFont.height += workingFont.height < 0 ? 1 : -1;
      return LayoutPlot(dc, depth + 1);
    }
  }
}

// ------------------------------------------------------------ drawing --

void CAPDraw::DrawFramesAndGrids(DrawContext& dc) {
  platform::CDC* d = dc.DC();
  const uint32_t options = ViewOptions();
  platform::CPen frame(platform::PS_SOLID, 1, dc.ColorOf(textColor));
  int grid = gridColor, bold = boldColor;
  if (dc.ColorOf(grid) == dc.ColorOf(plotBackColor)) grid ^= 15;
  if (dc.ColorOf(bold) == dc.ColorOf(plotBackColor)) bold ^= 15;
  const bool plus = PlusMarks();
  platform::CPen gridPen(plus ? platform::PS_SOLID : gridPattern, plus ? kGridPenWidth : gridWeight, dc.ColorOf(grid));
  platform::CPen boldPen(platform::PS_SOLID, 1, dc.ColorOf(bold));
  platform::CPen baselinePen(platform::PS_SOLID, 1, dc.ColorOf(baselineColor));
  platform::CBrush back(dc.ColorOf(plotBackColor));
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (c.groupIndex != 0 || !(c.buildFlags & kCurvePlotted)) continue;
    if (c.chartKind == 1) {
      DrawPolarGrid(dc, c, frame, gridPen, back);
      continue;
    }
    if (c.chartKind == 2) {
      DrawSmithGrid(dc, c, frame, gridPen, back);
      continue;
    }
    platform::CPen oldPen = d->SelectObject(&frame);
    platform::CBrush oldBrush = d->SelectObject(&back);
    d->Rectangle(c.plotLeft, c.plotTop, c.plotRight + 1, c.plotBottom + 1);
    d->SelectObject(oldBrush);
    // An all-digital group has rows of states, no Y divisions.
    const bool allDigital = AllDigitalGroup(c.plotGroup);
    // Plus marks: the grids are drawn as "+" at their crossings (ticks at
    // the frame edges when both grids are on), or as dots when only one
    // grid is on.
    const bool marksOnly = plus && (options & (kOptXGrids | kOptYGrids)) != (kOptXGrids | kOptYGrids);
    std::vector<std::pair<int, bool>> columns;  // the X lines drawn: pixel and bold
    for (int axis = 0; axis < 2; ++axis) {
      if (!(plus || (options & (axis == 0 ? kOptXGrids : kOptYGrids))) || (axis == 1 && allDigital)) continue;
      auto line = [&](double v, bool isBold) {
        const int p = c.ValueToPixel(axis, v);
        // Only strictly inside the frame.
        if (axis == 0 ? (p <= c.plotLeft || p >= c.plotRight) : (p <= c.plotTop || p >= c.plotBottom)) return;
        d->SelectObject(isBold ? &boldPen : &gridPen);
        const int m = plus ? kGridPenWidth + 5 : std::min(c.plotRight - c.plotLeft, c.plotBottom - c.plotTop) / 20;
        const bool ends = plus || (options & kOptRuler);
        if (axis == 0) {
          columns.emplace_back(p, isBold);
          if (marksOnly) return;
          if (ends) {
            d->MoveTo(p, c.plotTop + 1), d->LineTo(p, c.plotTop + m);
            d->MoveTo(p, c.plotBottom - m), d->LineTo(p, c.plotBottom);
          } else {
            d->MoveTo(p, c.plotTop + 1), d->LineTo(p, c.plotBottom);
          }
          return;
        }
        if (!marksOnly) {
          if (ends) {
            d->MoveTo(c.plotLeft + 1, p), d->LineTo(c.plotLeft + m, p);
            d->MoveTo(c.plotRight - m, p), d->LineTo(c.plotRight, p);
          } else {
            d->MoveTo(c.plotLeft + 1, p), d->LineTo(c.plotRight, p);
          }
        }
        if (!plus) return;
        for (const auto& [x, columnBold] : columns) {
          d->SelectObject(isBold || columnBold ? &boldPen : &gridPen);
          if (marksOnly) {
            const int r = std::max(1, kGridPenWidth / 2);
            d->FillSolidRect({x - r, p - r, x + r + 1, p + r + 1}, dc.ColorOf(isBold || columnBold ? bold : grid));
            continue;
          }
          const int o = kGridPenWidth + 4;
          d->MoveTo(x - o, p), d->LineTo(std::min(x + o, c.plotRight), p);
          d->MoveTo(x, std::max(p - o, c.plotTop)), d->LineTo(x, p + o);
        }
      };
      const double lo = std::min(c.low[axis], c.high[axis]), hi = std::max(c.low[axis], c.high[axis]);
      if (!c.linear[axis]) {
        ForEachLogGridValue(lo, hi, (options & kOptMinorLogGrids) != 0, [&](double v, bool) { line(v, false); });
        continue;
      }
      // Static grids divide the frame evenly whatever the range shows.
      const double s = StaticGrids() ? 0.0 : c.grid[axis];
      const int pixels = axis == 0 ? c.plotRight - c.plotLeft : c.plotBottom - c.plotTop;
      if (s <= 0.0) {
        const int n = axis == 0 ? 5 : std::clamp((c.plotBottom - c.plotTop + 1) / std::max(textHeight, 1), 1, autoScaleGrids);
        for (int k = 0; k <= n; ++k) line(lo + (hi - lo) * k / n, false);
        continue;
      }
      const double start = std::ceil(lo / s - 1e-9) * s;
      const double n = (hi - start) / s;
      if (n > 20000 || n > 10.0 * pixels) continue;
      for (int k = 0; k <= int(n + 1e-9); ++k) {
        const double v = start + k * s;
        const double b = c.boldGrid[axis];
        line(v, b != 0.0 && std::fmod(std::fabs(v) + s * 1e-14, std::fabs(b)) < s * 1e-13);
      }
    }
    if ((options & kOptBaseline) && c.linear[1]) {
      const int y = c.ValueToPixel(1, 0.0);
      if (y > c.plotTop && y < c.plotBottom) {
        d->SelectObject(&baselinePen);
        d->MoveTo(c.plotLeft, y);
        d->LineTo(c.plotRight, y);
      }
    }
    d->SelectObject(oldPen);
  }
}

void CAPDraw::DrawScalesAndTitles(DrawContext& dc) {
  platform::CDC* d = dc.DC();
  platform::CFont font;
  font.CreateFontIndirect(workingFont);
  platform::CFont oldFont = d->SelectObject(&font);
  d->SetBkMode(platform::TRANSPARENT);
  const int H = textHeight;
  const CRect view = PaintArea(*this);
  int ownerColumn[10] = {};
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (!(c.buildFlags & kCurvePlotted)) continue;
    // Its title and Y scale: the text colour chosen for it, else the line's.
    const int color = c.textColorIndex >= 0 ? c.textColorIndex : CurveColor(c);
    // X scale by the group's first curve (a chart reads its own rings).
    if (c.groupIndex == 0 && c.chartKind == 0) {
      dc.SetTextColorIndex(textColor);
      int previousRight = -1000000;
      auto xLabel = [&](double v) {
        const std::string t = FormatScaleValue(v, c.scaleFormat[0]);
        const int w = d->GetTextExtent(t).cx;
        const int p = c.ValueToPixel(0, v);
        int x = std::clamp(p - w / 2, c.plotLeft, int(view.right) - w);
        if (x + maxCharWidth / 2 < c.plotLeft || x <= previousRight) return;
        d->TextOut(x, c.plotBottom + 1, t);
        previousRight = x + w;
      };
      const double lo = std::min(c.low[0], c.high[0]), hi = std::max(c.low[0], c.high[0]);
      if (!c.linear[0]) {
        ForEachLogGridValue(lo, hi, false, [&](double v, bool) { xLabel(v); });
      } else {
        const bool even = StaticGrids();
        const double s = c.grid[0] > 0 && !even ? c.grid[0] : (hi - lo) / 5;
        const double start = even ? lo : std::ceil(lo / s - 1e-9) * s;
        if (std::fabs(start - lo) > s * 1e-9) xLabel(lo);
        for (int k = 0; start + k * s <= hi + s * 1e-9 && k <= 20000; ++k) {
          double v = start + k * s;
          if (std::fabs(v / (hi - lo)) < 1e-10) v = 0.0;
          xLabel(v);
        }
      }
      dc.SetTextColorIndex(textColor);
      d->TextOut(c.xTitleX, c.xTitleY, c.xText);
    }
    // Y scale by each curve that owns one, in its column left of the plot.
    if (c.ownsYScale && !c.digital && c.chartKind == 0) {
      const int k = ++ownerColumn[std::clamp(c.plotGroup, 0, 9)];
      dc.SetTextColorIndex(sameYScales ? textColor : color);
      const int right = c.plotLeft - c.yScaleWidth * (k - 1) - 2;
      int lastTop = -1000000;
      auto yLabel = [&](double v) {
        const std::string t = FormatScaleValue(v, c.scaleFormat[1]);
        const int top = c.ValueToPixel(1, v) - H / 2;
        if (!(top > lastTop + H || top + H < lastTop)) return;
        d->TextOut(right - int(d->GetTextExtent(t).cx), top, t);
        lastTop = top;
      };
      const double lo = std::min(c.low[1], c.high[1]), hi = std::max(c.low[1], c.high[1]);
      if (!c.linear[1]) {
        ForEachLogGridValue(lo, hi, false, [&](double v, bool) { yLabel(v); });
      } else {
        const int n = std::clamp((c.plotBottom - c.plotTop + 1) / std::max(H, 1), 1, autoScaleGrids);
        const bool even = StaticGrids();
        const double s = c.grid[1] > 0 && !even ? c.grid[1] : (hi - lo) / n;
        const double start = even ? lo : std::ceil(lo / s - 1e-9) * s;
        for (int j = 0; start + j * s <= hi + s * 1e-9 && j <= 20000; ++j) {
          double v = start + j * s;
          if (std::fabs(v / (hi - lo)) < 1e-10) v = 0.0;
          yLabel(v);
        }
      }
    }
    // The curve's title in its colour, underlined when active, with the
    // value of its newest point.
    dc.SetTextColorIndex(color);
    platform::LogFont lf = workingFont;
    lf.underline = &c == curves[size_t(std::clamp(activeCurve, 0, int(curves.size()) - 1))].get();
    platform::CFont titleFont;
    titleFont.CreateFontIndirect(lf);
    d->SelectObject(&titleFont);
    // An all-digital group's title keeps to its Y-scale column, clear of
    // the state cells at the column's right.
    const bool inColumn = AllDigitalGroup(c.plotGroup);
    const int stateCells = inColumn ? DigitalStateCellsLeft(*d, c) : 0;
    if (inColumn) {
      const CRect clip{c.yTitleX, c.yTitleY, stateCells, c.yTitleY + H};
      d->SelectClipRect(&clip);
    }
    d->TextOut(c.yTitleX, c.yTitleY, c.yText);
    if (inColumn) d->SelectClipRect(nullptr);
    if (ViewOptions() & kOptTokens) DrawToken(dc, kTokenTitle, &c, CPoint{c.yTitleX - maxCharWidth / 2, c.yTitleY + H / 2});
    const int titleRight = c.yTitleX + int(d->GetTextExtent(c.yText).cx) + int(d->GetTextExtent("W").cx);
    d->SelectObject(&font);
    // Outside Cursor mode the newest value stands beside the title (in an
    // all-digital group at the column's right); in Cursor mode the cursor
    // table takes the row.
    if (inColumn && c.currentSample >= 0 && !cursorMode) {
      const std::string state = c.DigitalValueText(c.newestY);
      d->TextOut(c.plotLeft - 4 - int(d->GetTextExtent(state).cx), c.yTitleY, state);
    } else if (c.currentSample >= 0 && !cursorMode) {
      d->TextOut(titleRight, c.yTitleY,
                 c.digital           ? c.DigitalValueText(c.newestY)
                 : c.chartKind != 0 ? FormatPolarValue(c, c.newestX, c.newestY, false)
                                     : FormatScaleValue(c.newestY, c.valueFormat[1]));
    }
  }
  // The caption over the first group, the date and time stamp at its right.
  std::string caption = CaptionText();
  if (!caption.empty() && !curves.empty()) {
    dc.SetTextColorIndex(textColor);
    const PlotCurve& c = *curves[0];
    char stampText[128];
    const std::string stamp = FormatDateTime(stampText, 0, int(sizeof stampText));
    const int stampWidth = stamp.empty() ? 0 : int(d->GetTextExtent(stamp).cx);
    const int boxWidth = c.plotRight - c.plotLeft;
    const int room = stamp.empty() ? boxWidth : boxWidth - int(d->GetTextExtent("X").cx) - stampWidth;
    // Too wide: "Temperature" gives way to "Temp".
    if (int(d->GetTextExtent(caption).cx) > room) {
      std::string upper = caption;
      for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      const size_t at = upper.find("TEMPERATURE");
      if (at != std::string::npos) caption.erase(at + 4, 7);
    }
    // Still too wide on two lines: split past the "=" after its middle
    // (and two characters of the value) at the next blank.
    std::string second;
    if (captionLines == 2 && int(d->GetTextExtent(caption).cx) > room) {
      const size_t equals = caption.find('=', caption.size() / 2);
      const size_t blank = equals == std::string::npos ? equals : caption.find(' ', equals + 3);
      if (blank != std::string::npos) {
        second = caption.substr(blank + 1);
        caption.erase(blank);
      }
    }
    const int w = d->GetTextExtent(caption).cx;
    const int y = view.top + H / 14;
    const int x = stamp.empty() && w <= boxWidth ? c.plotLeft + (boxWidth - w) / 2 : c.plotLeft;
    d->TextOut(x, y, caption);
    if (!second.empty()) d->TextOut(x, y + H, second);
    if (!stamp.empty()) d->TextOut(c.plotRight - stampWidth, y, stamp);
  }
  d->SelectObject(oldFont);
}

void CAPDraw::DrawDigitalSegment(DrawContext& dc, const PlotCurve& c, int x0, int x1, char state, char next,
                                 double value) {
  platform::CDC& d = *dc.DC();
  const int low = c.levelLow, high = c.levelHigh;
  const int band = low - high;
  // Far outside the plot the coordinates are held in (the clip does the rest).
  x0 = std::clamp(x0, -4 * band, c.plotRight + 4 * band);
  x1 = std::clamp(x1, -4 * band, c.plotRight + 4 * band);
  auto line = [&](int ax, int ay, int bx, int by) {
    d.MoveTo(ax, ay);
    d.LineTo(bx, by);
  };
  if (c.IsBus()) {
    // A bus shows its value in a box with slanted ends across the band.
    const int top = high + 1, bottom = low - 1, middle = (top + bottom) / 2, width = x1 - x0;
    int slant = bottom - top;
    if (width < slant) slant = width - 1;
    if (2 * slant > width) slant = width / 2 - 1;
    slant = std::max(slant, 0);
    const CPoint upper[4] = {{x0, middle}, {x0 + slant, top}, {x1 - slant, top}, {x1, middle}};
    const CPoint lower[4] = {{x0, middle}, {x0 + slant, bottom}, {x1 - slant, bottom}, {x1, middle}};
    d.Polyline(upper, 4);
    d.Polyline(lower, 4);
    const std::string text = c.DigitalValueText(value);
    const platform::CSize size = d.GetTextExtent(text);
    if (size.cx < width - 2 * slant && x1 > c.plotLeft && x0 < c.plotRight) {
      d.SetBkMode(platform::OPAQUE);
      d.SetBkColor(dc.ColorOf(plotBackColor));
      dc.SetTextColorIndex(CurveColor(c));
      d.TextOut((x0 + x1 - size.cx) / 2, middle - size.cy / 2, text);
      d.SetBkMode(platform::TRANSPARENT);
    }
    return;
  }
  // A transition's slant across the band, no wider than the segment.
  const int v = std::max(0, std::min(band - 2, x1 - x0 - 1));
  switch (state) {
    case '0':
      line(x0, low, x1, low);
      if (next == '1') line(x1, low, x1, high);
      break;
    case '1':
      line(x0, high, x1, high);
      if (next == '0') line(x1, high, x1, low);
      break;
    case 'R': {
      const CPoint p[5] = {{x0 + v, high + 1}, {x1, high + 1}, {x1 - v, low - 1}, {x0, low - 1}, {x0 + v, high + 1}};
      d.Polyline(p, 5);
      break;
    }
    case 'F': {
      const CPoint p[5] = {{x0, high + 1}, {x1 - v, high + 1}, {x1, low - 1}, {x0 + v, low - 1}, {x0, high + 1}};
      d.Polyline(p, 5);
      break;
    }
    default: {
      // Unknown (X) is a box across the band; high impedance (Z) the box
      // with a line halfway.
      const CPoint p[5] = {{x0, high + 1}, {x1, high + 1}, {x1, low}, {x0, low}, {x0, high + 1}};
      d.Polyline(p, 5);
      if (state == 'Z') line(x0, (low + high) / 2, x1, (low + high) / 2);
      break;
    }
  }
}

void CAPDraw::DrawDigitalRun(DrawContext& dc, PlotCurve& c, int first, int last, int run) {
  platform::CDC* d = dc.DC();
  platform::CPen pen;
  MakeCurvePen(dc, c, run, pen);
  platform::CPen old = d->SelectObject(&pen);
  platform::CFont font;
  font.CreateFontIndirect(workingFont);
  platform::CFont oldFont = d->SelectObject(&font);
  const CRect clip{c.plotLeft, c.plotTop, c.plotRight + 2, c.plotBottom + 2};
  d->SelectClipRect(&clip);
  auto state = [&](int i) { return DigitalStateToChar(unsigned(GetSample(c.column[1], i))); };
  auto pixel = [&](int i) { return c.ValueToPixel(0, GetSample(c.column[0], i)); };
  for (int i = first; i < last; ++i) {
    if (!c.IsBus()) {
      DrawDigitalSegment(dc, c, pixel(i), pixel(i + 1), state(i), state(i + 1), GetSample(c.column[1], i));
      continue;
    }
    // A bus's box runs until its value changes.
    int end = i + 1;
    while (end < last && GetSample(c.column[1], end) == GetSample(c.column[1], i)) ++end;
    DrawDigitalSegment(dc, c, pixel(i), pixel(end), 0, 0, GetSample(c.column[1], i));
    i = end - 1;
  }
  d->SelectClipRect(nullptr);
  d->SelectObject(oldFont);
  d->SelectObject(old);
  c.lastPixelX = c.ValueToPixel(0, GetSample(c.column[0], last));
  c.havePixel = true;
}

void CAPDraw::DrawStem(DrawContext& dc, const PlotCurve& c, int x, int y) {
  platform::CDC* d = dc.DC();
  const int base = c.linear[1] ? c.ValueToPixel(1, 0.0) : c.plotBottom;
  d->MoveTo(x, base);
  d->LineTo(x, y);
  const int r = std::max(2, std::min(c.plotRight - c.plotLeft, c.plotBottom - c.plotTop) / 160);
  if (x < c.plotLeft - r - 5 || x > c.plotRight + r + 5 || y + r < c.plotTop || y - r > c.plotBottom) return;
  d->SelectStockObject(platform::NULL_BRUSH);
  d->Ellipse(x - r, y - r, x + r + 1, y + r + 1);
}

void CAPDraw::DrawCurveRun(DrawContext& dc, PlotCurve& c, int run) {
  if (size_t(run) >= c.runFirst.size()) return;
  const int first = std::max(c.runFirst[size_t(run)], c.firstUsable);
  int last = c.runLast[size_t(run)];
  if (last < first) return;
  if (c.digital) return DrawDigitalRun(dc, c, first, last, run);
  if (c.chartKind != 0) return DrawChartRun(dc, c, run);
  platform::CDC* d = dc.DC();
  platform::CPen pen;
  MakeCurvePen(dc, c, run, pen);
  platform::CPen old = d->SelectObject(&pen);
  const bool stems = (c.expr[1].flags & kExprWholeWaveform) != 0;
  const CRect clip{c.plotLeft, c.plotTop, c.plotRight + 2, c.plotBottom + 2};
  d->SelectClipRect(&clip);
  std::vector<CPoint> points;
  points.reserve(size_t(last - first + 1));
  // A long curve tells how far it has come, and Esc stops it (only while no
  // run is going: a run reads its own keys).
  const int n = c.currentSample;
  const bool pollEsc = IsWindow() && !RunningUnpaused() && n > kEscPolledPoints;
  const bool progress = pollEsc && HasStatusBar() && n > 100000 && dc.GetTechnology() == platform::DT_RASDISPLAY;
  int mark = std::max(n / 100, 10000);
  for (int i = first; i <= last; ++i) {
    if (pollEsc && (i - first) % 1000 == 999 && platform::PeekKeyPress() == platform::kKeyEscape) {
      plottingStopped = true;
      last = i;
      break;
    }
    if (progress && (i > mark || i == 0)) {
      char text[200];
      FormatC(text, sizeof text, "Plotting data points for graph %.100s %d%% complete. Press Esc to stop plotting.",
              c.yText.c_str(), int((i + 1) * 100.0 / n));
      ShowStatusText(text);
      mark += n / 20;
    }
    const CPoint p{c.ValueToPixel(0, GetSample(c.column[0], i)), c.ValueToPixel(1, GetSample(c.column[1], i))};
    // Points that fall on the same pixel add nothing to the line.
    if (!points.empty() && points.back().x == p.x && points.back().y == p.y) continue;
    points.push_back(p);
  }
  if (stems) {
    for (const CPoint& p : points) DrawStem(dc, c, p.x, p.y);
  } else if (points.size() == 1) {
    d->SetPixel(points[0].x, points[0].y, dc.ColorOf(CurveColor(c, run)));
  } else {
    d->Polyline(points.data(), int(points.size()));
  }
  if (ViewOptions() & kOptDataPoints) {
    platform::CBrush mark(dc.ColorOf(CurveColor(c, run)));
    for (int i = first; i <= last; ++i) {
      const int x = c.ValueToPixel(0, GetSample(c.column[0], i)), y = c.ValueToPixel(1, GetSample(c.column[1], i));
      if (c.InsidePlot(x, y)) d->FillRect({x - 2, y - 2, x + 4, y + 4}, &mark);
    }
  }
  if (ViewOptions() & kOptTokens)
    for (const CPoint& p : points) DrawToken(dc, kTokenOnCurve, &c, p);
  d->SelectClipRect(nullptr);
  d->SelectObject(old);
  c.lastPixelX = points.back().x;
  c.lastPixelY = points.back().y;
  c.havePixel = true;
}

void CAPDraw::DrawStoredCurves(DrawContext& dc) {
  DrawToken(dc, kTokenReset, nullptr, {});
  // A run going on owns the status bar (its iterations, its progress).
  const bool status =
      HasStatusBar() && dc.GetTechnology() == platform::DT_RASDISPLAY && IsWindow() && !RunningUnpaused();
  const std::string saved = status ? StatusText() : std::string();
  bool told = false;
  if (GetRunControl().batchMode == kBatchOff && windowKind != kKindModelPlot) plottingStopped = false;
  inPlottingLoop_ = true;
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (!(c.buildFlags & kCurvePlotted) || c.hidden || c.currentSample < 0) continue;
    // Only a curve long enough for Esc to be read while it is drawn says so;
    // a short one would leave the bar's text flickering at every paint.
    if (status && c.currentSample > kEscPolledPoints) {
      ShowStatusText("Press Esc to stop plotting.");
      told = true;
    }
    c.havePixel = false;
    c.livePath.clear();
    for (int r = 0; r < runCount && !plottingStopped; ++r) DrawCurveRun(dc, c, r);
    if (plottingStopped) break;
  }
  inPlottingLoop_ = false;
  // The text it replaced comes back (nothing plotted: nothing was replaced).
  if (told) ShowStatusText(saved);
}

void CAPDraw::DrawPlot(DrawContext& dc) {
  if (inPlottingLoop_) return;
  const CRect view = PaintArea(*this);
  dc.DC()->FillSolidRect(view, dc.ColorOf(backColor));
  if (curves.empty()) return;
  LayoutPlot(dc);
  DrawFramesAndGrids(dc);
  // The background objects lie under the curves, and are there while a run plots.
  DrawObjects(dc, 1);
  DrawScalesAndTitles(dc);
  if (cursorMode) DrawCursorTable(dc);
  DrawStoredCurves(dc);
  if (!RunningUnpaused()) {
    DrawLabelledPoints(dc);
    DrawObjects(dc, 0);
  }
  if (cursorMode) DrawCursors(dc);
}

bool CAPDraw::DrawsLive() const { return IsWindow() && GetRunControl().batchMode == kBatchOff; }

void CAPDraw::RedrawWindow() {
  if (!DrawsLive()) return;
  if (runContext) {
    DrawPlot(*runContext);
    PresentBacking();
  } else {
    DrawContext dc;
    if (!GetDrawDC(dc)) return;
    DrawPlot(dc);
    ReleaseDrawDC(dc);
  }
  if (onRedrawn) onRedrawn();
}

void CAPDraw::OnPaint() {
  platform::CPaintDC paint(this);
  // A paint during a run (the window was resized, shown again) draws the
  // plot whole at its size, the run's curves so far with it, through the
  // context the run draws its new points with.
  if (runContext) {
    DrawPlot(*runContext);
    return;
  }
  DrawContext dc;
  dc.Attach(&paint);
  DrawPlot(dc);
  dc.Attach(nullptr);
}

void CAPDraw::OnSize(platform::UINT type, int cx, int cy) {
  CDraw::OnSize(type, cx, cy);
  InvalidateRect(nullptr, false);
}

void CAPDraw::DrawNewSegment(DrawContext& dc, PlotCurve& c, int run) {
  if (!(c.buildFlags & kCurvePlotted) || c.hidden || c.currentSample < 0) return;
  const int i = c.currentSample;
  if (c.digital) {
    // The state since the previous point, with its edge at the new one.
    const int first = size_t(run) < c.runFirst.size() ? std::max(c.runFirst[size_t(run)], c.firstUsable) : i;
    if (i <= first) return;
    DrawDigitalRun(dc, c, i - 1, i, run);
    const int x0 = c.ValueToPixel(0, GetSample(c.column[0], i - 1));
    CRect dirty{std::min(x0, c.lastPixelX) - 2, c.levelHigh - 2, std::max(x0, c.lastPixelX) + 3, c.levelLow + 3};
    PresentBacking(&dirty);
    return;
  }
  // A polar chart's scale follows its data: it is drawn whole after the run.
  if (c.chartKind == 1) return;
  const int x = c.ValueToPixel(0, GetSample(c.column[0], i)), y = c.ValueToPixel(1, GetSample(c.column[1], i));
  const bool firstOfRun = size_t(run) < c.runFirst.size() && i == c.runFirst[size_t(run)];
  if (firstOfRun || !c.havePixel || i <= c.firstUsable) {
    c.lastPixelX = x, c.lastPixelY = y, c.havePixel = true;
    return;
  }
  if (x == c.lastPixelX && y == c.lastPixelY) return;
  const bool stem = (c.expr[1].flags & kExprWholeWaveform) != 0;
  const bool tokens = (ViewOptions() & kOptTokens) != 0;
  // A plain line of one pixel's width waits to be drawn with what follows
  // (the cursors of Cursor mode are drawn over each point as it comes).
  if (c.chartKind == 0 && !stem && !tokens && !cursorMode && c.linePattern == 0 &&
      ScaleLineWidth(dc, c.penWidth, false) < 2) {
    if (!c.livePath.empty() && c.liveRun != run) DrawLiveCurve(dc, c);
    if (c.livePath.empty()) c.livePath.push_back({c.lastPixelX, c.lastPixelY});
    c.liveRun = run;
    // A point on the line through the two before it only moves its end.
    const size_t n = c.livePath.size();
    if (n >= 2) {
      const platform::CPoint& a = c.livePath[n - 2];
      const platform::CPoint& b = c.livePath[n - 1];
      const long long ux = b.x - a.x, uy = b.y - a.y, vx = x - b.x, vy = y - b.y;
      if (ux * vy == uy * vx && ux * vx + uy * vy > 0) c.livePath.pop_back();
    }
    c.livePath.push_back({x, y});
    c.lastPixelX = x, c.lastPixelY = y;
    return;
  }
  platform::CDC* d = dc.DC();
  platform::CPen pen;
  MakeCurvePen(dc, c, run, pen);
  platform::CPen old = d->SelectObject(&pen);
  const CRect clip{c.plotLeft, c.plotTop, c.plotRight + 2, c.plotBottom + 2};
  if (c.chartKind != 0) SelectChartClip(dc, c);
  else d->SelectClipRect(&clip);
  if (stem) {
    DrawStem(dc, c, x, y);
  } else {
    d->MoveTo(c.lastPixelX, c.lastPixelY);
    d->LineTo(x, y);
  }
  // The token at the segment's start.
  if (tokens) DrawToken(dc, kTokenOnCurve, &c, CPoint{c.lastPixelX, c.lastPixelY});
  d->SelectClipRect(nullptr);
  d->SelectObject(old);
  const int margin = tokens ? 2 + std::max(2, c.penWidth + (c.plotRight - c.plotLeft) / 80) : 2;
  CRect dirty{std::min(x, c.lastPixelX) - margin, std::min(y, c.lastPixelY) - margin, std::max(x, c.lastPixelX) + margin + 1,
              std::max(y, c.lastPixelY) + margin + 1};
  if (stem) {
    // The stem reaches down to its base, the circle round the point.
    const int r = std::max(2, std::min(c.plotRight - c.plotLeft, c.plotBottom - c.plotTop) / 160) + 1;
    dirty = {x - r - 2, std::min(y, c.plotTop) - r - 2, x + r + 3, c.plotBottom + r + 3};
  }
  PresentBacking(&dirty);
  c.lastPixelX = x, c.lastPixelY = y;
}

void CAPDraw::DrawLiveCurve(DrawContext& dc, PlotCurve& c) {
  if (c.livePath.size() >= 2) {
    platform::CDC* d = dc.DC();
    platform::CPen pen;
    MakeCurvePen(dc, c, c.liveRun, pen);
    platform::CPen old = d->SelectObject(&pen);
    const CRect clip{c.plotLeft, c.plotTop, c.plotRight + 2, c.plotBottom + 2};
    d->SelectClipRect(&clip);
    d->Polyline(c.livePath.data(), int(c.livePath.size()));
    d->SelectClipRect(nullptr);
    d->SelectObject(old);
    CRect dirty{c.livePath[0].x, c.livePath[0].y, c.livePath[0].x, c.livePath[0].y};
    for (const platform::CPoint& p : c.livePath)
      dirty = CRect{std::min(dirty.left, p.x), std::min(dirty.top, p.y), std::max(dirty.right, p.x),
                    std::max(dirty.bottom, p.y)};
    dirty = CRect{dirty.left - 2, dirty.top - 2, dirty.right + 3, dirty.bottom + 3};
    PresentBacking(&dirty);
  }
  c.livePath.clear();
}

void CAPDraw::DrawLiveCurves(bool due) {
  if (!runContext) return;
  const uint32_t now = platform::GetTickCount();
  if (due && now - liveDrawTick_ < kLiveDrawMs) return;
  liveDrawTick_ = now;
  for (auto& c : curves) DrawLiveCurve(*runContext, *c);
}

void CAPDraw::DrawToken(DrawContext& dc, int mode, PlotCurve* curve, CPoint p) {
  if (mode == kTokenReset) {
    for (auto& cp : curves) cp->tokenX = cp->plotLeft, cp->tokenY = cp->plotTop;
    return;
  }
  if (!curve) return;
  PlotCurve& c = *curve;
  // The first curve of a group is told apart by its place; digital curves
  // by their bands.
  if (c.digital || c.groupIndex == 0) return;
  const int width = c.plotRight - c.plotLeft, height = c.plotBottom - c.plotTop;
  if (mode != kTokenTitle && !c.InsidePlot(p.x, p.y)) return;
  if (mode != kTokenUnspaced && mode != kTokenTitle && std::abs(p.x - c.tokenX) <= 4 * (width / 80)) return;
  int s = std::min((width / 80) / 2, (height / 80) / 2) + (c.penWidth > 1 ? c.penWidth : 0);
  s = std::max(s, 2);
  platform::CDC* d = dc.DC();
  const platform::COLORREF colour = dc.ColorOf(CurveColor(c));
  platform::CPen pen(platform::PS_SOLID, 1, colour);
  platform::CPen oldPen = d->SelectObject(&pen);
  auto line = [&](int ax, int ay, int bx, int by) {
    d->MoveTo(ax, ay);
    d->LineTo(bx, by);
    d->SetPixel(bx, by, colour);  // the end point belongs to the mark
  };
  // A filled outline (no fill: drawn hollow).
  auto polygon = [&](std::initializer_list<CPoint> corners, const platform::COLORREF* fill) {
    if (!fill) {
      std::vector<CPoint> closed(corners);
      closed.push_back(*corners.begin());
      d->Polyline(closed.data(), int(closed.size()));
      return;
    }
    platform::CBrush brush(*fill);
    platform::CBrush oldBrush = d->SelectObject(&brush);
    d->Polygon(corners.begin(), int(corners.size()));
    d->SelectObject(oldBrush);
  };
  const platform::COLORREF background = dc.ColorOf(plotBackColor);
  const int x = p.x, y = p.y;
  // Eight shapes by the curve's place in its group after the first.
  switch ((c.groupIndex - 1) % 8) {
    case 0: polygon({{x - s, y - s}, {x + s, y - s}, {x + s, y + s}, {x - s, y + s}}, &colour); break;
    case 1: polygon({{x - s, y - s}, {x + s, y - s}, {x + s, y + s}, {x - s, y + s}}, &background); break;
    case 2: line(x - s, y, x + s, y), line(x, y - s, x, y + s); break;
    case 3: line(x - s, y - s, x + s, y + s), line(x - s, y + s, x + s, y - s); break;
    case 4: polygon({{x, y - s}, {x + s, y + s}, {x - s, y + s}}, nullptr); break;
    case 5: polygon({{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}}, nullptr); break;
    case 6:
      line(x - s, y, x + s, y), line(x, y - s, x, y + s);
      line(x - s, y - s, x + s, y + s), line(x - s, y + s, x + s, y - s);
      break;
    default: break;
  }
  d->SelectObject(oldPen);
  c.tokenX = x, c.tokenY = y;
}

int CAPDraw::HitTestCurve(CPoint p) const {
  int found = -1;
  for (size_t i = 0; i < curves.size(); ++i) {
    const PlotCurve& c = *curves[i];
    if (!(c.buildFlags & kCurvePlotted) || c.hidden) continue;
    if (c.InsidePlot(p.x, p.y)) {
      found = int(i);
      break;
    }
  }
  if (found >= 0 && activeCurve >= 0 && size_t(activeCurve) < curves.size() &&
      curves[size_t(activeCurve)]->plotGroup == curves[size_t(found)]->plotGroup)
    return activeCurve;
  return found;
}

}  // namespace kv
