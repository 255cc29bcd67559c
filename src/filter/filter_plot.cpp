/*
 * Evaluates a filter's transfer-function text over a frequency sweep, turns the samples into plot
 * curves, and builds the polygon that a Mode 1 specification leaves for the gain. Recompute does
 * the main work: it keeps the axis ranges now shown in the design, empties the view, fills the
 * sample columns and then makes curves that refer to those columns by number. The saved ranges
 * live in the design, so they outlast the curves and the window. The outline is tied to curve 0,
 * so the gain curve has to be made first.
 */
#include "filter/filter_plot.h"

#include <algorithm>
#include <cmath>

#include "core/run_memory.h"
#include "filter/filter_design.h"
#include "filter/transfer_function.h"
#include "plot/plot_objects.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;

namespace {

constexpr platform::UINT kPlotTemplate = 16453;
constexpr double kPi = 3.14159265358979323846;
// The colour of the requirements outline (palette index).
constexpr int kSpecColour = 11;

// The values index both CFilterDraw::data and the column numbers stored in a curve, so they must
// stay within 0 to 3, the bounds GetSample checks.
enum Column : int { kFrequency = 0, kGain = 1, kPhase = 2, kDelayColumn = 3 };

PlotHostPlace& SavedPlace() {
  static RunMemory<PlotHostPlace> place;
  return *place;
}

}  // namespace

// ------------------------------------------------------------ the view

CFilterDraw::CFilterDraw() {
  windowKind = kKindFilterPlot;
  currentAnalysis = 1;
  sameYScales = true;
}

// Out-of-range requests give 0. That includes any index while the columns are empty, as they are
// after a transfer function fails to compile.
double CFilterDraw::GetSample(int column, int index) {
  if (column < 0 || column > 3 || index < 0 || size_t(index) >= data[column].size()) return 0.0;
  return data[column][size_t(index)];
}

std::string CFilterDraw::CaptionText() const {
  if (!design) return {};
  const std::string title = design->TitleText();
  // Without a carriage return, find gives npos and substr keeps the whole title.
  return title.substr(0, title.find('\r'));
}

void CFilterDraw::Recompute() {
  if (!design) return;
  CFilterDesign& d = *design;
  // The ranges the plot groups show now are kept for the next computation.
  for (auto& cp : curves) {
    const PlotCurve& c = *cp;
    if (c.plotGroup < 1 || c.plotGroup > 3) continue;
    double* saved = d.SavedPlotRanges[c.plotGroup - 1];
    // The order is low X, high X, low Y, high Y, with group 1 in row 0. The code below that reads
    // and writes SavedPlotRanges relies on the same layout.
    saved[0] = c.low[0], saved[1] = c.high[0], saved[2] = c.low[1], saved[3] = c.high[1];
  }
  // Emptying comes before the early return below, so a design that cannot be plotted leaves a
  // blank view instead of old curves.
  curves.clear();
  objects.clear();
  plottedCount = 0;
  runCount = 0;
  runTable.clear();
  for (auto& column : data) column.clear();

  struct Chosen {
    int column;
    const char* name;
  };
  std::vector<Chosen> chosen;
  if (d.PlotGain) chosen.push_back({kGain, "Gain (dB)"});
  if (d.PlotPhase) chosen.push_back({kPhase, "Phase (deg)"});
  if (d.PlotGroupDelay) chosen.push_back({kDelayColumn, "Delay (sec)"});
  // At least two points are needed: the step ratio divides by n - 1, and the phase and delay
  // curves start at index 1.
  const int n = std::max(d.NumberOfDataPoints, 2);
  TransferFunction h;
  const std::string& function = d.Spec.Type == kLowPass ? d.LowPassText : d.TransformedText;
  if (chosen.empty() || h.Compile(d.PolynomialText, function) != 0) {
    if (IsWindow()) Invalidate();
    return;
  }
  for (auto& column : data) column.assign(size_t(n), 0.0);

  double high = 0, low = 0;
  d.PlotFrequencyRange(high, low);
  // The points are evenly spaced on a logarithmic axis. From 10 to 1000 with n = 3 the ratio is
  // 100^(1/2) = 10, giving 10, 100 and 1000.
  const double ratio = std::pow(high / low, 1.0 / (n - 1));
  double f = low, previousPhase = 0, previousF = 0;
  for (int i = 0; i < n; ++i) {
    double re = 1, im = 1, magnitude = 0;
    if (h.Evaluate(f, &re, &im)) magnitude = std::hypot(re, im);
    else re = im = 1;
    data[kFrequency][size_t(i)] = f;
    // A failed point (or a zero of the response) plots at the floor of
    // the decibel scale rather than minus infinity.
    data[kGain][size_t(i)] = magnitude > 0 ? 20 * std::log10(magnitude) : -400.0;
    // The phase continues from the previous point (no jumps of 360).
    double phase = std::atan2(im, re) * 180 / kPi;
    // Whole turns are removed from the step. After -170, a raw 175 differs by 345, which rounds to
    // one turn, so -185 is stored.
    if (i > 0) phase -= 360 * std::round((phase - previousPhase) / 360);
    data[kPhase][size_t(i)] = phase;
    // Delay is minus the phase change in radians over the change in angular frequency. A fall of
    // 36 degrees across 100 Hz is 0.628 / 628.3 = 0.001 s.
    data[kDelayColumn][size_t(i)] =
        i > 0 ? -((phase - previousPhase) * kPi / 180) / (2 * kPi * (f - previousF)) : 0.0;
    previousPhase = phase;
    previousF = f;
    f *= ratio;
  }

  int position = 0;
  for (const Chosen& c : chosen) {
    auto curve = std::make_unique<PlotCurve>();
    PlotCurve& p = *curve;
    p.xText = "F";
    p.yText = c.name;
    p.rowIndex = int(curves.size());
    p.column[0] = kFrequency;
    p.column[1] = c.column;
    p.buildFlags = kCurvePlotted;
    p.linear[0] = 0;
    p.linear[1] = 1;
    // Phase and delay need a previous point: they start at the second.
    const int first = c.column == kGain ? 0 : 1;
    p.runFirst = {first};
    p.runLast = {n - 1};
    p.currentSample = n - 1;
    // Separate plots number the groups 1 to 3 in the order chosen, which keeps the index into
    // SavedPlotRanges valid.
    p.plotGroup = d.SeparatePlots ? ++position : 1;
    double lo = data[c.column][size_t(first)], hi = lo;
    for (int i = first; i < n; ++i) {
      lo = std::min(lo, data[c.column][size_t(i)]);
      hi = std::max(hi, data[c.column][size_t(i)]);
    }
    if (c.column == kGain) lo = std::max(lo, hi - 200);  // the floor of failed points stays out
    // A flat curve would have a zero span, so a constant 0 is shown from -1 to 1.
    if (lo == hi) lo -= 1, hi += 1;
    double range[4] = {data[kFrequency][size_t(first)], high, lo, hi};
    double* saved = d.SavedPlotRanges[p.plotGroup - 1];
    if (!d.AutoScale) {
      // Equal ends mean that no range has been kept, so the computed one stands. X and Y are
      // tested separately.
      if (saved[0] != saved[1]) range[0] = saved[0], range[1] = saved[1];
      if (saved[2] != saved[3]) range[2] = saved[2], range[3] = saved[3];
    }
    std::copy(range, range + 4, saved);
    for (int axis = 0; axis < 2; ++axis) {
      p.low[axis] = range[2 * axis];
      p.high[axis] = range[2 * axis + 1];
      p.span[axis] = p.high[axis] - p.low[axis];
      p.scaleMode[axis] = kScaleFixed;
    }
    p.grid[0] = 0;
    p.grid[1] = p.span[1] / 5;
    curves.push_back(std::move(curve));
  }
  plottedCount = int(curves.size());
  runCount = 1;
  runTable.assign(1, RunInfo{});
  ArrangePlotGroups();
  // The outline refers to curve 0, which is the gain only because gain is chosen first, and only
  // when it is plotted at all.
  if (d.CurrentMode() == 1 && d.PlotGain) AddSpecTemplate(d, objects);
  if (IsWindow()) RedrawWindow();
}

// ---------------------------------------------------------- the window

CFilterPlotDlg::CFilterPlotDlg(CFilterDesign& design, platform::CWnd* sheet)
    : CPlotHostDialog(kPlotTemplate, SavedPlace(), sheet) {
  // The view is a member and keeps a bare pointer to the design, so the design must outlive this
  // dialog.
  plot.design = &design;
  view = &plot;
  // The designer's sheet is small; its response plot is read beside it.
  atLeastTwoThirdsTall = true;
}

// The window is destroyed here while the view member still exists.
CFilterPlotDlg::~CFilterPlotDlg() {
  if (IsWindow()) DestroyWindow();
}

// ------------------------------------------------- the allowed region

std::unique_ptr<PlotObject> MakeSpecTemplate(const CFilterDesign& d) {
  const FilterSpec& s = d.Spec;
  if (s.Type == kDelay || d.CurrentMode() != 1) return nullptr;
  const bool butterworth = s.Response == kButterworth;
  double R = 0, A = 0;
  switch (s.Type) {
    case kLowPass: R = s.LowPass1.PassbandRipple, A = s.LowPass1.StopbandAtten; break;
    case kHighPass: R = s.HighPass1.PassbandRipple, A = s.HighPass1.StopbandAtten; break;
    case kBandPass: R = s.BandPass1.PassbandRipple, A = s.BandPass1.StopbandAtten; break;
    default: R = s.Notch1.PassbandRipple, A = s.Notch1.StopbandAtten; break;
  }
  // A Butterworth design is made to its 3 dB edge whatever ripple is kept.
  if (butterworth) R = DefaultRipple();
  const double c = 20 * std::log10(s.DesignGain > 0 ? s.DesignGain : 1.0);
  // With an even order these two responses are taken to ripple upward from the nominal gain. For 0
  // dB, R = 1 and A = 40, order 4 allows 0 to 1 dB with the stop band at -39; order 5 allows -1 to
  // 0 dB with it at -40.
  const bool rippleAbove = (s.Response == kChebyshev || s.Response == kElliptic) && d.Order % 2 == 0;
  const double top = rippleAbove ? c + R : c, stop = top - A;
  auto object = std::make_unique<PlotObject>();
  PlotObject& o = *object;
  o.kind = kObjectPolygon;
  o.frameColour = kSpecColour;
  o.textColour = kSpecColour;
  o.lineWidth = 1;
  o.analysis = 2;  // AC
  o.curve1 = 0;
  o.key1 = -1;
  constexpr int kLeft = -1, kRight = -2, kBottom = -3;
  auto at = [&](double x, double y) {
    PlotObjectVertex v;
    if (x == kLeft) v.xPin = 1;
    else if (x == kRight) v.xPin = 2;
    else v.x = x;
    if (y == kBottom) v.yPin = 1;
    else v.y = y;
    o.vertices.push_back(v);
  };
  switch (s.Type) {
    case kLowPass: {
      const double fc = s.LowPass1.Passband, fs = s.LowPass1.Stopband;
      // The upper limit runs left to right, then the lower limit runs back. Between fc and fs only
      // the upper limit holds, which leaves room for the transition.
      at(kLeft, top), at(fs, top), at(fs, stop), at(kRight, stop), at(kRight, kBottom), at(fc, kBottom),
          at(fc, top - R), at(kLeft, top - R), at(kLeft, top);
      break;
    }
    case kHighPass: {
      const double fc = s.HighPass1.Passband, fs = s.HighPass1.Stopband;
      at(kLeft, stop), at(fs, stop), at(fs, top), at(kRight, top), at(kRight, top - R), at(fc, top - R),
          at(fc, kBottom), at(kLeft, kBottom), at(kLeft, stop);
      break;
    }
    case kBandPass: {
      // The inner pair e[0], e[1] bounds the pass band and carries the lower limit; e[2], e[3] lie
      // outside it, where the upper limit drops to the stop level.
      const double* e = s.BandPass1.Edges;
      at(kLeft, stop), at(e[2], stop), at(e[2], top), at(e[3], top), at(e[3], stop), at(kRight, stop),
          at(kRight, kBottom), at(e[1], kBottom), at(e[1], top - R), at(e[0], top - R), at(e[0], kBottom),
          at(kLeft, kBottom), at(kLeft, stop);
      break;
    }
    default: {
      // Here the pairs swap places: g[2], g[3] enclose the stop band, inside the pass-band edges
      // g[0], g[1].
      const double* g = s.Notch1.Edges;
      at(kLeft, top), at(g[2], top), at(g[2], stop), at(g[3], stop), at(g[3], top), at(kRight, top),
          at(kRight, top - R), at(g[1], top - R), at(g[1], kBottom), at(g[0], kBottom), at(g[0], top - R),
          at(kLeft, top - R), at(kLeft, top);
      break;
    }
  }
  return object;
}

void AddSpecTemplate(const CFilterDesign& design, std::vector<std::unique_ptr<PlotObject>>& objects) {
  if (auto o = MakeSpecTemplate(design)) objects.insert(objects.begin(), std::move(o));
}

}  // namespace kv
