/*
 * Turns one waveform, or one performance expression, of a multi-run analysis into a surface over
 * two axes and shows it in its own window. PrepareGrid reads the curve or the per-run values from
 * the analysis view, blends neighbouring runs and fills gridX, gridZ and gridRows, which painting,
 * cursors and tags then share. DrawPlot sets the projection, fits it to the drawing area and
 * paints in a fixed order. The mouse code relies on the projection and plotRect left by the last
 * drawing. Ranges must be set before the grid, and the grid before the view is reset or the
 * cursors are placed. The frame functions at the end create, store, refresh and close these
 * windows.
 */
#include "plot/graph3d_window.h"

#include <algorithm>
#include <cmath>

#include "analysis/run_control.h"
#include "core/c_locale.h"
#include "core/complex_math.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "core/status_text.h"
#include "core/text_helpers.h"
#include "expr/compiled_expression.h"
#include "platform/pixel_image.h"
#include "platform/resource_registry.h"
#include "platform/window_class.h"
#include "plot/analysis_window.h"
#include "plot/auto_scale.h"
#include "plot/grid3d.h"
#include "plot/layout_print.h"
#include "plot/performance_plot.h"
#include "plot/performance_sheet.h"
#include "plot/plot_expressions.h"
#include "schematic/edit_modes.h"
#include "ui/display_attributes.h"
#include "ui/font_cache.h"
#include "ui/font_sheet.h"
#include "ui/plot_window_list.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr unsigned kIcon3D = 708;
constexpr int k3DAccelerators = 513;
constexpr unsigned kCmdRestoreLimits = 17632;
constexpr unsigned kCmdFirstCursorKey = 760, kCmdLastCursorKey = 767;
constexpr int kPlotAccelerators = 503;
constexpr unsigned kFirstCursorHeading = 13612;
constexpr unsigned kCmdMinorLogGrids = 18405, kCmdChangeFont = 17452;
constexpr uint32_t kMinorLogGridsBit = 0x20;
// kBlinkMs is the time from one blink to the next, and kBlinkOffMs is how long the cursors stay
// erased within a blink.
constexpr unsigned kBlinkTimer = 5679, kBlinkBackTimer = 5680, kBlinkMs = 750, kBlinkOffMs = 125;

// A paused run that waits counts as busy too, so whatever refuses on this test also refuses during
// a pause.
bool RunBusy() {
  const RunControlState& rc = GetRunControl();
  return rc.runActive || rc.pauseWaiting;
}

bool HasSeveralRuns(const RunSeries& s) { return s.temperatureStepping || s.parameterStepping || s.monteCarlo; }

// The sign is dropped and zero gives 0 instead of minus infinity, so -100 gives 2, and 0 gives the
// same result as 1. Log interpolation therefore stays finite at a zero sample.
double Decades(double v) { return v == 0.0 ? 0.0 : std::log10(std::fabs(v)); }

// Slot codes are consecutive, so code - kRunParamSlot is the index into stepValues and slots. Test
// with this before making that subtraction.
bool IsSlot(int code) { return code >= kRunParamSlot && code < kRunParamSlot + kRunSlots; }

// X of a run by the parameter on an axis.
double RunParameterValue(const CG2DDraw& view, int code, int run) {
  const RunInfo& i = view.runTable[size_t(run)];
  if (IsSlot(code)) return i.stepValues[size_t(code - kRunParamSlot)];
  if (code == kRunParamCase) return i.number;
  // Any code that is neither a slot nor the case number is answered with the temperature. The run
  // index is not checked here, so the caller keeps it within runTable.
  return i.temperature;
}

// The value at x of the points (xs may rise or fall), the search from
// `start`; on a log axis by decades.
double InterpolatePairs(double x, const std::vector<std::pair<double, double>>& pairs, int* start, bool logX,
                        bool logY, bool digital) {
  const int n = int(pairs.size());
  // The pairs must not be empty, or the clamp's upper bound would be -1. CollectRow returns before
  // calling this when it has no pairs.
  int b = std::clamp(*start, 0, n - 1);
  if (b >= n - 1 && x >= pairs[size_t(b)].first) return pairs[size_t(b)].second;
  for (; b < n - 1; ++b) {
    const double a = pairs[size_t(b)].first, c = pairs[size_t(b + 1)].first;
    if ((a <= x && x <= c) || (c <= x && x <= a)) break;
  }
  // When no segment from the starting index on holds x, the last point's value is returned and
  // *start stays as it was. A single pair ends here or in the test above, and gives its own value
  // for any x.
  if (b >= n - 1) return pairs.back().second;
  *start = b;
  const auto& p0 = pairs[size_t(b)];
  const auto& p1 = pairs[size_t(b + 1)];
  // A digital curve holds the left value until x reaches the next point, so no values between two
  // states are made up.
  if (digital) return x == p1.first ? p1.second : p0.second;
  double x0 = p0.first, x1 = p1.first, xx = x, y0 = p0.second, y1 = p1.second;
  if (logX) x0 = Decades(x0), x1 = Decades(x1), xx = Decades(xx);
  if (logY) y0 = Decades(y0), y1 = Decades(y1);
  // Between (1, 0) and (100, 4) with log X, x = 10 becomes 1 between 0 and 2, which gives y = 2.
  // The linear formula on x itself would give about 0.36. Two points at the same x give the first
  // one's y, avoiding a division by zero.
  double y = x1 == x0 ? y0 : y0 + (y1 - y0) * (xx - x0) / (x1 - x0);
  if (logY) y = Pow10Clamped(y);
  return y;
}

}  // namespace

// Callers get a copy of the list, so they may destroy windows while looping over it although
// PostNcDestroy removes each frame from the original. The cast relies on the k3D list holding
// CG3DFrame objects, which is what Create3DWindow adds.
std::vector<CG3DFrame*> Graph3DWindows() {
  std::vector<CG3DFrame*> windows;
  for (CMDIFrame* f : PlotWindows(PlotWindowKind::k3D).frames) windows.push_back(static_cast<CG3DFrame*>(f));
  return windows;
}

// ---------------------------------------------------------------- CG3DDraw --

CG3DDraw::CG3DDraw() {
  windowKind = kKind3D;
  // The entries from kAttrPlot3DFirst on are read by position, so this sequence must agree with
  // the order of the attribute table. Inserting an entry there shifts the colours that follow it
  // here.
  const FontSpec* table = DisplayAttributeTable();
  backColor = table[kAttrPlot3DFirst].colour;
  font = table[kAttrPlot3DFirst + 1];
  textColor = font.colour;
  defaultObjectFont = table[kAttrPlot3DFirst + 2];
  defaultObjectColor = defaultObjectFont.colour;
  selectColor = table[kAttrPlot3DFirst + 3].colour;
  selectBoxColor = table[kAttrPlot3DFirst + 4].colour;
  gridColor = table[kAttrPlot3DFirst + 5].colour;
  xPlaneColor = table[kAttrPlot3DFirst + 6].colour;
  yPlaneColor = table[kAttrPlot3DFirst + 7].colour;
  zPlaneColor = table[kAttrPlot3DFirst + 8].colour;
  isolinesColor = table[kAttrPlot3DFirst + 9].colour;
  const Preferences& p = GetPreferences();
  // The stored preference is clamped so that the scheme stays between 0 and kPatchColorCount - 1,
  // even if the saved number is out of that range.
  patchColorScheme = std::clamp(p.patchColor, 0, kPatchColorCount - 1);
  slopeMethod = p.g3dSlope;
  for (int a = 0; a < 3; ++a) {
    valueFormats[a] = p.g3dValueFormat[a];
    scaleFormats[a] = p.g3dScaleFormat[a];
  }
  // The loop needs the view and angle command numbers to be consecutive from kCmdViewX to
  // kCmdAngleZDown. OnViewAngle tells them apart and ignores a number it does not know.
  for (unsigned id = kCmdViewX; id <= kCmdAngleZDown; ++id) MapCommand(id, [this](UINT c) { OnViewAngle(c); });
  MapCommand(kCmdToggleContour, [this](UINT) { OnToggleContour(); });
  // File > Print and Print Preview: the analysis print sheet.
  MapLayoutPrintCommands(*this);
  MapCommand(kCmdRestoreLimits, [this](UINT) { OnRestoreLimitScales(); });
  MapUpdate(kCmdRestoreLimits, [this](CCmdUI& ui) { ui.Enable(HasPlotData()); });
  MapCommandRange(kCmdFirstCursorKey, kCmdLastCursorKey, [this](UINT c) { OnCursorKey(c); });
  for (unsigned id : {kCmdGoToX, kCmdGoToY}) {
    MapCommand(id, [this](UINT c) { RunGoToSheet(c); });
    MapUpdate(id, [this](CCmdUI& ui) { ui.Enable(GoToEnabled()); });
  }
  // View > Minor Log Grids: every decade step on the log axes' scales and
  // grids.
  MapCommand(kCmdMinorLogGrids, [this](UINT) {
    // This flips the bit in the word of the analysis now current, so the other analyses keep their
    // own setting.
    OptionWord() ^= kMinorLogGridsBit;
    InvalidateAll();
  });
  MapUpdate(kCmdMinorLogGrids, [this](CCmdUI& ui) {
    ui.Enable(HasPlotData());
    ui.SetCheck((OptionWord() & kMinorLogGridsBit) ? 1 : 0);
  });
  // Tags at the cursors.
  MapCommand(kCmdTagLeftCursor, [this](UINT) { AddCursorTag(0); });
  MapCommand(kCmdTagRightCursor, [this](UINT) { AddCursorTag(1); });
  MapUpdateRange(kCmdTagLeftCursor, kCmdTagRightCursor,
                 [this](CCmdUI& ui) { ui.Enable(InCursorMode() && HasPlotData() && !RunningUnpaused()); });
  // Edit > Change > Font...: the selected texts and tags, else the view's
  // font (titles, scales, cursor table).
  MapCommand(kCmdChangeFont, [this](UINT) {
    if (!SelectedObjects().empty()) return OnChangeFont();
    // The sheet works on a copy of the font, which reaches the view only if the sheet returns
    // true.
    FontSpec spec = font;
    if (!RunFontSheet(this, spec, textColor)) return;
    font = spec;
    InvalidateAll();
    Store3DWindows();
  });
  MapUpdate(kCmdChangeFont, [this](CCmdUI& ui) { ui.Enable(HasPlotData() && !RunningUnpaused()); });
}

// Returns a reference so that callers can change bits in place. The index follows the analysis
// view's current analysis, clamped to 0 to 2. Without an analysis view the first word is used.
uint32_t& CG3DDraw::OptionWord() {
  const int analysis = analysisView ? std::clamp(analysisView->currentAnalysis, 0, 2) : 0;
  return optionWord[analysis];
}

CG3DDraw::~CG3DDraw() = default;

// Presents the grid as flat columns of samples, row after row: 0 is X, 1 is Y and 2 is Z. With 5
// columns, index 12 is row 2, column 2. An index outside the grid, or another column number, gives
// 0.
double CG3DDraw::GetSample(int column, int index) {
  const int nx = int(gridX.size());
  if (nx == 0 || index < 0) return 0.0;
  const int row = index / nx, col = index % nx;
  if (row >= int(gridZ.size())) return 0.0;
  switch (column) {
    case 0: return gridX[size_t(col)];
    case 1: return gridRows[size_t(row)][size_t(col)];
    case 2: return gridZ[size_t(row)];
    default: return 0.0;
  }
}

// The three vectors are emptied together because callers test one of them for emptiness and then
// index the others. dataReady is not touched here.
void CG3DDraw::FreeGrid() {
  gridX.clear();
  gridZ.clear();
  gridRows.clear();
}

// For a performance plot the request picks the curve its expression works on. Otherwise the first
// curve with the same Y text wins, letter case ignored. The result is -1 if there is none, and
// PrepareGrid then leaves the plot empty.
int CG3DDraw::FindCurveIndex() const {
  if (!analysisView) return -1;
  if (yIsPerformance) return request.FindWaveformCurve(*analysisView);
  for (size_t k = 0; k < analysisView->curves.size(); ++k)
    if (EqualsNoCase(analysisView->curves[k]->yText.c_str(), waveformName.c_str())) return int(k);
  return -1;
}

// Gives the two ends an axis runs between for a parameter code. The ends follow run order, so low
// may be the larger one; SetAxisRanges sorts them. A code not handled here leaves 0 to 0.
void CG3DDraw::AxisRangeFromCode(int code, const PlotCurve& curve, double* low, double* high) const {
  const CG2DDraw& v = *analysisView;
  const RunSeries& s = v.series;
  const int runs = std::min(v.runCount, int(v.runTable.size()));
  *low = *high = 0.0;
  // Without runs there is no table entry to read, and only the curve's own X range can still be
  // given.
  if (runs <= 0 && code != kRunParamCurveX) return;
  if (code == kRunParamTemperature) {
    *low = v.runTable[0].temperature;
    // The clamp keeps the index inside the run table while fewer runs are present than the
    // stepping would make.
    const int last = std::clamp(GetRunCount(s) * GetRunGroupCount(s, runs) - 1, 0, runs - 1);
    *high = v.runTable[size_t(last)].temperature;
  } else if (code == kRunParamCurveX) {
    // A digital curve takes its stored low and high limits, any other curve the smallest and
    // largest X met in its samples.
    if (curve.digital) {
      *low = curve.low[0];
      *high = curve.high[0];
    } else {
      *low = curve.minSeen[0];
      *high = curve.maxSeen[0];
    }
  } else if (code == kRunParamCase) {
    *low = 1.0;
    *high = s.caseCount;
  } else if (IsSlot(code)) {
    const int k = code - kRunParamSlot;
    // When parameters step together, the axis counts positions from 1 instead of showing a
    // parameter's value. RunZValue and FindRun use the same numbering and must change along with
    // this.
    if (s.simultaneous) {
      *low = 1.0;
      *high = std::min(s.slots[size_t(k)].count, runs + 1);
      return;
    }
    *low = v.runTable[0].stepValues[size_t(k)];
    double widest = -1.0;
    *high = *low;
    // Looks for the value farthest from the first run's, since steps may fall as well as rise.
    // Runs at 5, 3 and 1 give low 5 and high 1, which SetAxisRanges turns into 1 to 5.
    for (int r = 0; r < runs; ++r) {
      const double value = v.runTable[size_t(r)].stepValues[size_t(k)];
      if (std::fabs(value - *low) > widest) {
        widest = std::fabs(value - *low);
        *high = value;
      }
    }
  }
}

// Sets dataMin and dataMax for all three axes and returns true if an axis still has no width. The
// Y range taken here is the whole curve's; PrepareGrid later replaces it with that of the grid.
bool CG3DDraw::SetAxisRanges(const PlotCurve& curve) {
  AxisRangeFromCode(XCode(), curve, &dataMin[0], &dataMax[0]);
  // A single value needs some width to be plotted: 27 to 27 becomes 27 to 54. For -5 the doubled
  // end is -10, and the swap below makes it -10 to -5. Zero stays 0 to 0 and is reported as empty.
  if (dataMin[0] == dataMax[0]) dataMax[0] *= 2.0;
  AxisRangeFromCode(request.zAxisParam, curve, &dataMin[2], &dataMax[2]);
  if (dataMin[2] == dataMax[2]) dataMax[2] *= 2.0;
  dataMin[1] = curve.minSeen[1];
  dataMax[1] = curve.maxSeen[1];
  for (int a = 0; a < 3; ++a)
    if (dataMin[a] > dataMax[a]) std::swap(dataMin[a], dataMax[a]);
  return HasEmptyAxis();
}

bool CG3DDraw::HasEmptyAxis() const {
  for (int a = 0; a < 3; ++a)
    if (dataMin[a] == dataMax[a]) return true;
  return false;
}

void CG3DDraw::SetLinearFlags(const PlotCurve& curve) {
  const RunSeries& s = analysisView->series;
  // A stepped parameter's axis is logarithmic when its step is, and the curve's X follows the
  // curve. Temperature and case number are linear.
  auto byCode = [&](int code) {
    if (IsSlot(code)) return !s.slots[size_t(code - kRunParamSlot)].logarithmic;
    if (code == kRunParamCurveX) return curve.linear[0] != 0;
    return true;
  };
  axisLinear[0] = byCode(XCode());
  axisLinear[1] = curve.linear[1] != 0;
  axisLinear[2] = IsSlot(request.zAxisParam) ? byCode(request.zAxisParam) : true;
}

// The data range is what the grid covers, while the scale range is what is drawn. They are kept
// apart so that the scales can be changed and later restored from the data.
void CG3DDraw::CopyRangesToScales() {
  for (int a = 0; a < 3; ++a) {
    scaleMin[a] = dataMin[a];
    scaleMax[a] = dataMax[a];
  }
}

// Sets the scales and the three angles back, but leaves the contour mode as it is. It needs
// dataMin and dataMax to be filled, so it comes after PrepareGrid.
void CG3DDraw::ResetView() {
  CopyRangesToScales();
  angles[0] = angles[1] = 30.0;
  angles[2] = 0.0;
}

// Checks that the parameters on both X and Z are ones these runs really vary. The curve's own X
// passes, because no test here concerns it. PrepareGrid must have this answer before it derives
// ranges from the run table.
bool CG3DDraw::RequestFitsRuns() const {
  const RunSeries& s = analysisView->series;
  for (int code : {XCode(), request.zAxisParam}) {
    if (code == kRunParamTemperature && !s.temperatureStepping) return false;
    if (IsSlot(code) && (!s.parameterStepping || !s.slots[size_t(code - kRunParamSlot)].enabled)) return false;
    if (code == kRunParamCase && !s.monteCarlo) return false;
    if (code == kRunParamNone) return false;
  }
  return true;
}

// Gives the Z position of a run. With parameters stepped together it is the run's place counted
// from first, so with first 0, run 2 lies at 3. A run outside the table gives 1.0 instead of being
// read.
double CG3DDraw::RunZValue(int run, int first) const {
  const RunSeries& s = analysisView->series;
  const int code = request.zAxisParam;
  if (run < 0 || run >= analysisView->runCount) return 1.0;
  if (code == kRunParamTemperature) return analysisView->runTable[size_t(run)].temperature;
  if (IsSlot(code)) return s.simultaneous ? run - first + 1 : analysisView->runTable[size_t(run)].stepValues[size_t(code - kRunParamSlot)];
  if (code == kRunParamCase) return analysisView->runTable[size_t(run)].number;
  return 1.0;
}

// Finds the run that starts the bracket holding z, where the next run of the bracket lies one
// stride further. With first 0, last 9 and stride 3, runs 0, 3 and 6 are tested as starts. A z at
// or above run 9's value passes them all and gives 9. The result is -1 for an empty range or when
// stepping passes last.
int CG3DDraw::FindRun(double z, int first, int last, int stride) const {
  if (last < first || stride <= 0) return -1;
  const RunSeries& s = analysisView->series;
  const int limit = last - stride + 1;
  const int runs = analysisView->runCount;
  // The upper end of a bracket may lie beyond the runs done so far; the last run's value then
  // stands in for it.
  auto value = [&](int run) { return run < runs ? RunZValue(run, first) : RunZValue(runs - 1, first); };
  int k = 1, b = first;
  while (b < limit) {
    // Positions are one apart when parameters step together, so k counts brackets: z = 2.5 is held
    // by k = 2, the second start.
    if (IsSlot(request.zAxisParam) && s.parameterStepping && s.simultaneous) {
      if (k <= z && z < k + 1) return b;
      ++k;
    }
    if (value(b) <= z && z < value(b + stride)) return b;
    b += stride;
    if (b > last) return -1;
  }
  return b;
}

// Fills one row with the Y of a single run at each X column. On an early return the row is left
// untouched, so the caller must have zeroed it.
void CG3DDraw::CollectRow(const PlotCurve& curve, std::vector<double>& row, int run) {
  CG2DDraw& v = *analysisView;
  const int nx = int(gridX.size());
  if (run < 0 || run >= v.runCount) return;
  const RunSeries& s = v.series;
  if (!yIsPerformance) {
    if (size_t(run) >= curve.runFirst.size()) return;
    const int first = curve.runFirst[size_t(run)], last = curve.runLast[size_t(run)];
    // Bit 0 asks for logarithmic X and bit 1 for logarithmic Y; 0 means both are linear.
    const int flags = (curve.linear[0] ? 0 : 1) | (curve.linear[1] ? 0 : 2);
    int start = first;
    for (int j = 0; j < nx; ++j) {
      double y = 0.0;
      const int k = v.FindCrossing(&y, gridX[size_t(j)], curve.digital, curve.column[0], curve.column[1], last,
                                   curve.xWentBack ? first : start, flags);
      row[size_t(j)] = y;
      // The columns rise, so the next search can begin one sample before the last hit and need not
      // scan the run again. A curve whose X went back has no such order and is searched from its
      // first sample each time.
      start = std::max(k - 1, first);
    }
    return;
  }
  // Performance: one value per run along X, interpolated at the columns.
  const int code = request.xAxisParam;
  // count is the number of points along X, and stride is the distance in the run table between
  // runs that differ in the X parameter.
  int count = 1, stride = 1;
  if (code == kRunParamTemperature) {
    count = GetRunGroupCount(s, v.runCount);
    stride = GetRunCount(s);
  } else if (IsSlot(code)) {
    count = s.slots[size_t(code - kRunParamSlot)].count;
    stride = CountSteppedRuns(s, code - kRunParamSlot);
  } else if (code == kRunParamCase) {
    count = s.caseCount;
  }
  std::vector<std::pair<double, double>> pairs;
  // With run 1, stride 4 and count 3 this visits runs 1, 5 and 9. It stops early at the runs done
  // so far, and a stride of 0 collects nothing.
  for (int r = run, taken = 0; taken < count && r < v.runCount && stride > 0; r += stride, ++taken) {
    double y = 0.0;
    // A run whose expression fails is left out, and interpolation bridges it from its neighbours,
    // so one failed run does not put a false value into the row.
    if (EvaluatePlotExpression(v, perfExpression_, r, &y) == 0) pairs.emplace_back(RunParameterValue(v, code, r), y);
  }
  if (pairs.empty()) return;
  int start = 0;
  for (int j = 0; j < nx; ++j) {
    row[size_t(j)] = InterpolatePairs(gridX[size_t(j)], pairs, &start, !axisLinear[0], !axisLinear[1], curve.digital);
    // Steps back one pair so that the bracket just before the last one is considered again for the
    // next column.
    start = std::max(start - 1, 0);
  }
}

// Rebuilds the whole surface. Each early return leaves dataReady false and the grid empty, which
// DrawPlot shows as plain background. Patches need one more point than their number in each
// direction, so 20 patches take 21 columns.
void CG3DDraw::PrepareGrid() {
  const int nx = patchesX + 1, nz = patchesZ + 1;
  dataReady = false;
  curveIndex = -1;
  FreeGrid();
  if (!analysisView || analysisView->curves.empty() || analysisView->runCount <= 0) return RedrawIfShown();
  if (!RequestFitsRuns()) return RedrawIfShown();
  curveIndex = FindCurveIndex();
  if (curveIndex < 0) return RedrawIfShown();
  CG2DDraw& v = *analysisView;
  const PlotCurve& curve = *v.curves[size_t(curveIndex)];
  SetAxisRanges(curve);
  // The curve's Y range is replaced by inverted limits, because the range is taken from the
  // finished grid further down.
  dataMin[1] = 1e200;
  dataMax[1] = -1e200;
  SetLinearFlags(curve);
  // GridCoordinates below reads the scales, so the X and Z ranges must be copied now. The Y scale
  // holds a mere placeholder until the second copy at the end.
  CopyRangesToScales();
  const RunSeries& s = v.series;
  axisNames[0] = XCode() == kRunParamCurveX ? curve.xText : GetParameterName(s, XCode());
  axisNames[1] = yIsPerformance ? request.expression : curve.yText;
  axisNames[2] = GetParameterName(s, request.zAxisParam);
  gridX = GridCoordinates(scaleMin[0], scaleMax[0], nx, axisLinear[0]);
  gridZ = GridCoordinates(scaleMin[2], scaleMax[2], nz, axisLinear[2]);
  // Rows start at zero, and those for which no run is found below keep that value.
  gridRows.assign(size_t(nz), std::vector<double>(size_t(nx), 0.0));
  if (yIsPerformance) {
    // The expression must be compiled before CollectRow evaluates it. On failure the zeroed grid
    // is dropped so that it is not taken for data.
    if (CompilePlotExpression(v, request.expression, perfExpression_, this) != 0) {
      FreeGrid();
      return RedrawIfShown();
    }
  }
  BeginWaitCursor();
  // A long curve shows the progress in the status bar.
  const int samples = curve.runLast.empty() ? 0 : curve.runLast.back() + 1;
  const bool progress = HasStatusBar() && samples > 100000;
  std::string savedStatus = progress ? StatusText() : std::string();
  if (savedStatus.size() > 100) savedStatus.resize(100);
  int first = 0, last = 0, stride = 1;
  request.GetRunRange(s, v.runCount, &first, &last, &stride, false);
  const int s0 = FindRun(gridZ[0], first, last, stride);
  // Blending needs at least two runs, so with fewer the rows stay at zero.
  if (s0 >= 0 && last > first && s0 + 1 < v.runCount) {
    // a holds the Y row of the run at the lower end of the current bracket and b that of the run
    // one stride on. They move along as Z rises, so a run's curve need not be read again for each
    // grid row.
    std::vector<double> a(size_t(nx), 0.0), b(size_t(nx), 0.0);
    int runA = s0, runB = s0 + stride;
    CollectRow(curve, a, runA);
    CollectRow(curve, b, runB);
    for (int i = 0; i < nz; ++i) {
      const int run = FindRun(gridZ[size_t(i)], first, last, stride);
      if (run < 0 || run >= v.runCount) continue;
      if (progress) {
        char text[64];
        FormatC(text, sizeof text, "Preparing data points %d%% complete.", int((i + 1) * 100.0 / nz));
        ShowStatusText(text);
      }
      // At the last run there is no higher neighbour to blend with, so its row is copied
      // unchanged.
      const bool lastBracket = run >= last - stride + 1;
      if (run != runA) {
        // When the bracket moves on by one, the former upper run becomes the lower one and its row
        // is reused. Only a longer jump has to read the lower run again.
        if (run == runB) {
          a.swap(b);
        } else {
          std::fill(a.begin(), a.end(), 0.0);
          CollectRow(curve, a, run);
        }
        runA = run;
        runB = run + stride;
        // CollectRow leaves the row alone if runB lies past the last run, so the values left by
        // the swap must be cleared first.
        std::fill(b.begin(), b.end(), 0.0);
        CollectRow(curve, b, runB);
      }
      const double z0 = RunZValue(run, first);
      const double t = lastBracket ? 1.0 : BracketWeight(gridZ[size_t(i)], z0, RunZValue(run + stride, first), axisLinear[2]);
      std::vector<double>& row = gridRows[size_t(i)];
      // The two runs are blended column by column, with the Y axis's own linear or logarithmic
      // rule. On the last run the weight is not used.
      for (int j = 0; j < nx; ++j)
        row[size_t(j)] = lastBracket ? a[size_t(j)] : InterpolatePair(a[size_t(j)], b[size_t(j)], t, axisLinear[1]);
    }
  }
  if (progress) ShowStatusText(savedStatus);
  EndWaitCursor();
  for (const auto& row : gridRows)
    for (double y : row) dataMin[1] = std::min(dataMin[1], y), dataMax[1] = std::max(dataMax[1], y);
  // A flat surface gets a height of 1, so a constant 3 is shown on a scale from 3 to 4 instead of
  // as an empty axis.
  if (dataMin[1] == dataMax[1]) dataMax[1] = dataMin[1] + 1.0;
  for (int a = 0; a < 3; ++a) {
    // Number formats depend on the final ranges, so they are prepared once the Y range has been
    // taken from the grid.
    const double reference = ChooseAxisFormat(dataMin[a], dataMax[a]);
    valueFormats[a].Prepare(reference);
    scaleFormats[a].Prepare(reference);
  }
  CopyRangesToScales();
  dataReady = true;
  // Here runCount is the number of grid rows. The number of analysis runs stays in
  // analysisView->runCount.
  runCount = nz;
  // The cursors store coordinates and grid indexes, which belong to the old grid and must be set
  // anew before the next drawing.
  ResetCursors();
  SetWindowTitle();
  if (IsWindow()) InvalidateAll();
}

void CG3DDraw::RedrawIfShown() {
  SetWindowTitle();
  if (IsWindow()) InvalidateAll();
}

// Takes the selection, the kind of plot and the waveform as arguments instead of reading the
// members, so a title can be built for settings the view does not have yet. The form is Y vs X vs
// Z, followed by the run text if there is one. A waveform without a matching curve is shown by its
// name with an empty X.
std::string CG3DDraw::AutoTitleFor(const RunSelection& r, bool performance, const std::string& waveform) const {
  if (!analysisView) return std::string();
  const CG2DDraw& v = *analysisView;
  const RunSeries& s = v.series;
  int index = -1;
  if (performance) {
    index = r.FindWaveformCurve(v);
  } else {
    for (size_t k = 0; k < v.curves.size() && index < 0; ++k)
      if (EqualsNoCase(v.curves[k]->yText.c_str(), waveform.c_str())) index = int(k);
  }
  const PlotCurve* curve = index >= 0 ? v.curves[size_t(index)].get() : nullptr;
  const std::string x = performance ? GetParameterName(s, r.xAxisParam) : curve ? curve->xText : std::string();
  const std::string y = performance ? r.expression : curve ? curve->yText : waveform;
  std::string text = y + " vs " + x + " vs " + GetParameterName(s, r.zAxisParam);
  if (v.runCount > 0 && !v.runTable.empty()) {
    RunInfo entry = v.runTable[0];
    RunSelection shown = r;
    // A waveform plot has the curve's own X, whatever X parameter the selection carries. The
    // change is made on a copy.
    if (!performance) shown.xAxisParam = kRunParamCurveX;
    RecordGroupRun(v, shown, entry);
    const std::string runs = FormatCurveRunText(s, shown, entry, v.runTable, v.runCount, true, true);
    if (!runs.empty()) text += " :" + runs;
  }
  return text;
}

std::string CG3DDraw::BuildTitle() const {
  std::string text = autoTitle ? AutoTitleFor(request, yIsPerformance, waveformName)
                               : analysisView ? analysisView->ExpandTitle(title, true) : title;
  if (text.size() > 499) text.resize(499);
  return text;
}

void CG3DDraw::SetWindowTitle() {
  const std::string text = BuildTitle();
  // The generated text is also kept as the title, so switching the automatic title off starts from
  // the text last shown.
  if (autoTitle) title = text;
  SetFrameTitle("Graph3D:" + text);
}

// ------------------------------------------------------------- drawing --

void CG3DDraw::SetUpProjection() {
  // Call this after a change of scales, angles or contour mode and before ProjectPoint, which
  // reads the stored projection. The height is passed as top minus bottom, which is negative
  // because screen Y grows downward.
  for (int a = 0; a < 3; ++a) projection.linear[a] = axisLinear[a];
  projection.SetUp(scaleMin, scaleMax, plotRect.Width(), plotRect.top - plotRect.bottom, angles, contour);
}

CPoint CG3DDraw::ProjectPoint(double x, double y, double z) const {
  CPoint p;
  projection.Project(x, y, z, &p.x, &p.y);
  return p;
}

namespace {

void Widen(CRect& r, CPoint p) {
  r.left = std::min(r.left, p.x);
  r.top = std::min(r.top, p.y);
  r.right = std::max(r.right, p.x);
  r.bottom = std::max(r.bottom, p.y);
}

// The values of an axis's scale and grid: six steps on a linear axis, the
// decades (and their steps with minor grids) on a log axis.
std::vector<double> ScaleValues(double low, double high, bool linear, bool minor) {
  // On a linear axis, 0 to 10 gives 0, 2, 4, 6, 8 and 10. On a log axis, 20 to 500 gives 100 and
  // 500: the start of a decade and the last step that still fits. With minor set, 20, 30 and all
  // the other steps come as well.
  std::vector<double> values;
  if (linear) {
    for (int k = 0; k <= 5; ++k) values.push_back(low + k * 0.2 * (high - low));
    return values;
  }
  // A logarithmic scale has no place for zero or negative limits, so such a range gets no values.
  if (low <= 0.0 || high <= 0.0) return values;
  // The small margin keeps the top value from being lost to rounding when repeated addition lands
  // just above it. The lower limit is treated the same way in the loop.
  const double top = high * 1.000001;
  double previous = -1e10;
  for (double v = DecadeFloor(low); v <= top && values.size() < 1000;) {
    const double step = DecadeFloor(v);
    if (v >= low * 0.999999 && (step != previous || v + step > top || minor)) values.push_back(v);
    previous = step;
    v += step;
  }
  return values;
}

}  // namespace

// Works in two ways. With bounds it draws nothing and widens the rectangle by the space the labels
// and names would take, which BoxBounds uses for the fit. With a null pointer it draws. Both go
// through the same layout, so the space measured matches the space used.
void CG3DDraw::DrawScales(DrawContext& dc, CRect* bounds) {
  CDC& d = *dc.DC();
  const double* lo = scaleMin;
  const double* hi = scaleMax;
  const CPoint origin = ProjectPoint(lo[0], lo[1], lo[2]);
  LogFont base = DeviceLogFont(font, &dc);
  CFont plain(base);
  CFont old = d.SelectObject(&plain);
  const TextMetrics tm = d.GetTextMetrics();
  const int h = tm.height;
  const int zeroWidth = d.GetTextExtent("0").cx;
  d.SelectObject(old);
  d.SetBkMode(TRANSPARENT);
  d.SetTextColor(dc.ColorOf(textColor));
  // Per axis: the edge its labels lie along (start and end corner as a
  // point of the value) and the sign of the text's direction.
  struct AxisEdge {
    int axis;
    double start[3];
    int sign;
  };
  const AxisEdge edges[3] = {
      {0, {lo[0], lo[1], hi[2]}, 1},
      {1, {hi[0], lo[1], lo[2]}, -1},
      {2, {lo[0], hi[1], lo[2]}, 1},
  };
  for (const AxisEdge& e : edges) {
    const int a = e.axis;
    double p0[3] = {e.start[0], e.start[1], e.start[2]}, p1[3] = {e.start[0], e.start[1], e.start[2]};
    p0[a] = lo[a];
    p1[a] = hi[a];
    const CPoint s = ProjectPoint(p0[0], p0[1], p0[2]), t = ProjectPoint(p1[0], p1[1], p1[2]);
    // Outward: from the origin corner to the edge's start (an axis seen
    // end-on takes the direction across its own edge).
    double ox = s.x - origin.x, oy = s.y - origin.y;
    if (std::hypot(ox, oy) < 1.0) {
      ox = -(t.y - s.y);
      oy = t.x - s.x;
    }
    // An axis seen end-on has no scale to show.
    if (std::hypot(double(t.x - s.x), double(t.y - s.y)) < 2.0) continue;
    const double len = std::max(std::hypot(ox, oy), 1e-9);
    const double ux = ox / len, uy = oy / len;
    // With sign -1 the text direction is the outward one; with +1 it is turned round, so the label
    // reads toward the axis and ends beside it.
    const int angle = AngleOfVector(-e.sign * ux, -e.sign * uy);
    const double rad = angle * 0.017453292519943295;
    // Angles count counterclockwise while screen Y grows downward, hence the minus sign. At 90
    // degrees the direction is (0, -1), up the screen, and the text's own down direction is (1,
    // 0), to the right.
    const double dx = std::cos(rad), dy = -std::sin(rad);  // the text's direction on the screen
    const double downX = std::sin(rad), downY = std::cos(rad);
    LogFont lf = base;
    // Escapement is given in tenths of a degree, so 90 degrees is 900.
    lf.escapement = angle * 10;
    CFont rotated(lf);
    d.SelectObject(&rotated);
    const bool outward = e.sign < 0;
    const int gap = a == 1 ? 2 * zeroWidth : zeroWidth;
    int widest = 0;
    auto place = [&](CPoint at, const std::string& text, double push, bool draw) {
      const int w = d.GetTextExtent(text).cx;
      // The text runs along (dx, dy); it begins `push` out from the point
      // when it reads outward, else it ends there.
      const double bx = at.x + ux * (outward ? push : push + w) - downX * h / 2.0;
      const double by = at.y + uy * (outward ? push : push + w) - downY * h / 2.0;
      const CPoint corners[4] = {
          {int(bx), int(by)},
          {int(bx + dx * w), int(by + dy * w)},
          {int(bx + downX * h), int(by + downY * h)},
          {int(bx + dx * w + downX * h), int(by + dy * w + downY * h)},
      };
      if (bounds) {
        for (const CPoint& c : corners) Widen(*bounds, c);
        // Leaves one digit's width of extra room to the left of the label's start.
        Widen(*bounds, CPoint{corners[0].x - zeroWidth, corners[0].y});
      } else if (draw) {
        d.TextOut(int(std::lround(bx)), int(std::lround(by)), text);
      }
      // The width goes back to the caller, which uses the widest label to place the axis name
      // clear of all of them.
      return w;
    };
    const double low = lo[a], high = hi[a];
    for (double v : ScaleValues(low, high, axisLinear[a], (OptionWord() & kMinorLogGridsBit) != 0)) {
      double p[3] = {e.start[0], e.start[1], e.start[2]};
      p[a] = v;
      char text[64];
      scaleFormats[a].Format(text, v, true);
      const std::string label = TrimmedCopy(text);
      widest = std::max(widest, place(ProjectPoint(p[0], p[1], p[2]), label, gap, true));
    }
    // The axis name along the edge itself, beyond the labels.
    const int nameAngle = AngleOfVector(t.x - s.x, t.y - s.y);
    // A name that would stand on its head is turned by half a circle: 200 degrees becomes 20.
    const bool flip = nameAngle > 90 && nameAngle < 270;
    LogFont nf = base;
    nf.escapement = (flip ? (nameAngle + 180) % 360 : nameAngle) * 10;
    CFont nameFont(nf);
    d.SelectObject(&nameFont);
    const std::string& name = axisNames[a];
    const int w = d.GetTextExtent(name).cx;
    const double nrad = nf.escapement / 10 * 0.017453292519943295;
    const double ndx = std::cos(nrad), ndy = -std::sin(nrad), ndownX = std::sin(nrad), ndownY = std::cos(nrad);
    // With a widest label of 40, a gap of 8 and a text height of 16, the name's centre lies 80
    // pixels out from the middle of the edge.
    const double push = widest + gap + 2.0 * h;
    const double cx = (s.x + t.x) / 2.0 + ux * push, cy = (s.y + t.y) / 2.0 + uy * push;
    const double bx = cx - ndx * w / 2.0 - ndownX * h / 2.0, by = cy - ndy * w / 2.0 - ndownY * h / 2.0;
    if (bounds) {
      Widen(*bounds, CPoint{int(bx), int(by)});
      Widen(*bounds, CPoint{int(bx + ndx * w + ndownX * h), int(by + ndy * w + ndownY * h)});
    } else {
      d.TextOut(int(std::lround(bx)), int(std::lround(by)), name);
    }
    // The fonts of this pass end with it, so the old one is selected again before they are
    // destroyed.
    d.SelectObject(old);
  }
}

CRect CG3DDraw::BoxBounds(DrawContext& dc) {
  // Starts as an inside-out rectangle, so the first point widened into it sets all four sides. The
  // three bits of i choose the ends of the axes: 5 means maximum X, minimum Y and maximum Z.
  CRect r{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
  for (int i = 0; i < 8; ++i)
    Widen(r, ProjectPoint(i & 1 ? scaleMax[0] : scaleMin[0], i & 2 ? scaleMax[1] : scaleMin[1],
                          i & 4 ? scaleMax[2] : scaleMin[2]));
  if (showScales) DrawScales(dc, &r);
  return r;
}

// Finds the scale and offset that make the box and its labels fill the drawing area. It must
// follow SetUpProjection, because it measures by projecting the corners.
void CG3DDraw::FitProjection(DrawContext& dc) {
  CDC& d = *dc.DC();
  CFont f;
  CreateFontFromSpec(f, font, 0, &dc);
  CFont old = d.SelectObject(&f);
  const TextMetrics tm = d.GetTextMetrics();
  d.SelectObject(old);
  const int h = tm.height + tm.externalLeading;
  const CRect D = GetDrawRect(&dc);
  // Each side keeps 5 percent: an area 1000 wide leaves 900 for the plot. In height four text
  // lines are kept free, or eight in cursor mode to make room for the table.
  const int m = int(0.05 * D.Width());
  const double width = D.Width() - 2 * m, height = D.Height() - (InCursorMode() ? 8 : 4) * h;
  projection.scaleX = projection.scaleY = 1.0;
  projection.offsetX = projection.offsetY = 0.0;
  // Labels keep their pixel size when the box is scaled, so one correction does not reach the
  // wanted size. Each pass measures again and corrects the rest, which brings the extent closer to
  // the target.
  for (int pass = 0; pass < 9; ++pass) {
    const CRect b = BoxBounds(dc);
    if (b.Width() > 0) projection.scaleX *= width / b.Width();
    if (b.Height() > 0) projection.scaleY *= height / b.Height();
  }
  const CRect b = BoxBounds(dc);
  // The offset is in units before scaling, so the wanted pixel shift is divided by the scale. The
  // bounds were measured with a zero offset, which is why this comes last.
  projection.offsetX = (D.left + m - b.left) / projection.scaleX;
  projection.offsetY = (D.top + 2 * h - b.top) / projection.scaleY;
}

void CG3DDraw::DrawTitle(DrawContext& dc) {
  CDC& d = *dc.DC();
  CFont f;
  CreateFontFromSpec(f, font, 0, &dc);
  CFont old = d.SelectObject(&f);
  const TextMetrics tm = d.GetTextMetrics();
  const int e = tm.height + tm.externalLeading;
  // The gap above the first line is a fourteenth of the line height, and at least one pixel.
  const int offset = std::max(e / 14, 1);
  const CRect D = GetDrawRect(&dc);
  d.SetBkMode(TRANSPARENT);
  d.SetTextColor(dc.ColorOf(textColor));
  auto centred = [&](const std::string& text, int y) {
    d.TextOut(D.left + (D.Width() - d.GetTextExtent(text).cx) / 2, y, text);
  };
  centred(kProductName, D.top + offset);
  std::string text = BuildTitle();
  if (text.size() > 500) text.resize(500);
  centred(text, D.top + offset + e);
  d.SelectObject(old);
}

// Draws the three walls through the minimum corner, with their grid lines and axes. In XOR mode it
// draws a dotted outline without fills, and a second call with the same projection removes it
// again.
void CG3DDraw::DrawAxesBox(DrawContext& dc, bool xorMode) {
  CDC& d = *dc.DC();
  const bool colour = UseColor(&dc);
  const double *lo = scaleMin, *hi = scaleMax;
  if (!xorMode && !showAxes && !showGrid && !showBackground) return;
  CPen none(PS_NULL, 0, 0);
  int penColour = gridColor;
  // Without colour, pen colour 15 is kept and any other becomes 0.
  if (!colour && penColour != 15) penColour = 0;
  CPen linePen(PS_SOLID, 1, dc.ColorOf(penColour));
  CPen dotted(PS_DOT, 1, RGB(255, 255, 255));
  CPen* lines = xorMode ? &dotted : (showAxes || showGrid ? &linePen : &none);
  const int oldRop = xorMode ? d.SetROP2(R2_XORPEN) : 0;
  auto line = [&](double x0, double y0, double z0, double x1, double y1, double z1) {
    const CPoint a = ProjectPoint(x0, y0, z0), b = ProjectPoint(x1, y1, z1);
    d.MoveTo(a.x, a.y);
    d.LineTo(b.x, b.y);
  };
  struct Wall {
    int fixedAxis;      // the axis the wall stands on at its minimum
    int colour;
    int along[2];       // the two axes whose constant lines it holds
    bool skipFirst[2];  // the line at the minimum left out
  };
  const Wall walls[3] = {
      {0, xPlaneColor, {2, 1}, {true, false}},
      {1, yPlaneColor, {0, 2}, {true, true}},
      {2, zPlaneColor, {1, 0}, {false, false}},
  };
  for (const Wall& w : walls) {
    // The wall's corners: the two other axes' ends around it.
    const int u = w.fixedAxis == 0 ? 1 : 0, v = w.fixedAxis == 2 ? 1 : 2;
    auto corner = [&](bool uHigh, bool vHigh) {
      double p[3] = {lo[0], lo[1], lo[2]};
      p[u] = uHigh ? hi[u] : lo[u];
      p[v] = vHigh ? hi[v] : lo[v];
      return ProjectPoint(p[0], p[1], p[2]);
    };
    const CPoint quad[4] = {corner(false, false), corner(true, false), corner(true, true), corner(false, true)};
    if (!xorMode && showBackground) {
      CBrush fill(dc.ColorOf(colour ? w.colour : 15));
      d.SelectObject(&none);
      d.SelectObject(&fill);
      d.Polygon(quad, 4);
      d.SelectStockObject(NULL_BRUSH);
    }
    d.SelectObject(lines);
    if (xorMode && !showGrid) {
      d.MoveTo(quad[0].x, quad[0].y);
      d.LineTo(quad[1].x, quad[1].y);
      continue;
    }
    if (!showGrid) continue;
    for (int k = 0; k < 2; ++k) {
      const int axis = w.along[k];
      // The axis numbers add up to 3, so the remaining one follows by subtraction: on the wall at
      // fixed axis 0 with axis 2 held constant, it is 1.
      const int other = 3 - w.fixedAxis - axis;
      const std::vector<double> values = ScaleValues(lo[axis], hi[axis], axisLinear[axis], (OptionWord() & kMinorLogGridsBit) != 0);
      for (size_t n = 0; n < values.size(); ++n) {
        // Two walls meet in each edge at the minimum corner, and the table lets one of them draw
        // it. Drawn twice in XOR mode, the edge would vanish. The test covers linear axes, where
        // the first value is exactly the minimum.
        if (n == 0 && w.skipFirst[k] && axisLinear[axis]) continue;
        double a[3] = {lo[0], lo[1], lo[2]}, b[3] = {lo[0], lo[1], lo[2]};
        a[axis] = b[axis] = values[n];
        b[other] = hi[other];
        line(a[0], a[1], a[2], b[0], b[1], b[2]);
      }
      // The values of a log axis may end below its maximum, so a closing line is added there to
      // complete the wall.
      if (!axisLinear[axis] && (values.empty() || values.back() != hi[axis])) {
        double a[3] = {lo[0], lo[1], lo[2]}, b[3] = {lo[0], lo[1], lo[2]};
        a[axis] = b[axis] = hi[axis];
        b[other] = hi[other];
        line(a[0], a[1], a[2], b[0], b[1], b[2]);
      }
    }
  }
  if (!xorMode && (showAxes || showGrid)) {
    d.SelectObject(&linePen);
    line(lo[0], lo[1], lo[2], lo[0], hi[1], lo[2]);
    line(lo[0], lo[1], lo[2], lo[0], lo[1], hi[2]);
    line(lo[0], lo[1], lo[2], hi[0], lo[1], lo[2]);
  }
  d.SelectObject(&none);
  if (xorMode) d.SetROP2(oldRop);
}

// Cuts the surface at fixed Y levels, patch by patch. Where a level crosses the edges of a patch
// the points are interpolated, and they are then joined inside that patch alone, so a line grows
// from many short pieces.
void CG3DDraw::DrawContourLines(DrawContext& dc) {
  CDC& d = *dc.DC();
  int colour = isolinesColor;
  if (!UseColor(&dc) && colour != 15) colour = 0;
  CPen pen(PS_SOLID, 1, dc.ColorOf(colour));
  d.SelectObject(&pen);
  d.SetBkMode(TRANSPARENT);
  d.SetTextColor(dc.ColorOf(colour));
  CFont f;
  CreateFontFromSpec(f, font, 0, &dc);
  CFont old = d.SelectObject(&f);
  const double low = scaleMin[1], high = scaleMax[1];
  const int nz = int(gridZ.size()), nx = int(gridX.size());
  for (int k = 1; k < 1000; ++k) {
    // Levels lie a fifth of the scale apart: on 0 to 10 they are 2, 4, 6, 8 and 10. The bound on k
    // ends the loop even if the range is zero and the level never passes the top.
    const double level = low + k * 0.2 * (high - low);
    if (level > high) break;
    bool labelled = false;
    for (int i = 0; i + 1 < nz; ++i)
      for (int j = 0; j + 1 < nx; ++j) {
        // The corners go round the patch, so each one and the next share an edge. The numbering of
        // the edges below depends on this order.
        const int ci[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
        CPoint hits[4];
        int n = 0;
        bool secondEdgeHit = false;
        for (int e = 0; e < 4; ++e) {
          const int *p = ci[e], *q = ci[(e + 1) % 4];
          const double y0 = gridRows[size_t(p[0])][size_t(p[1])], y1 = gridRows[size_t(q[0])][size_t(q[1])];
          if (!((y0 <= level && level <= y1) || (y1 <= level && level <= y0))) continue;
          double x = gridX[size_t(p[1])], z = gridZ[size_t(p[0])];
          // An edge that lies wholly at the level has no single crossing, so its first corner is
          // taken and a division by zero is avoided. Otherwise, with ends 2 and 6, level 3 is a
          // quarter of the way along.
          if (y0 != y1) {
            const double f = (level - y0) / (y1 - y0);
            x += (gridX[size_t(q[1])] - x) * f;
            z += (gridZ[size_t(q[0])] - z) * f;
          }
          hits[n++] = ProjectPoint(x, level, z);
          if (e == 1) secondEdgeHit = true;
        }
        if (n == 2) {
          d.MoveTo(hits[0].x, hits[0].y);
          d.LineTo(hits[1].x, hits[1].y);
          // Each level gets one label, at the first two-point patch where the line also crosses
          // the second edge.
          if (secondEdgeHit && !labelled) {
            char text[40];
            std::snprintf(text, sizeof text, "%6.6g", level);
            d.TextOut(hits[0].x, hits[0].y, TrimmedCopy(text));
            labelled = true;
          }
        } else if (n == 3) {
          d.Polyline(hits, 3);
        } else if (n == 4) {
          // When all four edges are hit, opposite ones are joined, which gives two crossing lines.
          d.MoveTo(hits[0].x, hits[0].y);
          d.LineTo(hits[2].x, hits[2].y);
          d.MoveTo(hits[1].x, hits[1].y);
          d.LineTo(hits[3].x, hits[3].y);
        }
      }
  }
  d.SelectObject(old);
}

// The order matters: the projection is set up and fitted before anything is placed by it, and the
// surface is painted over the walls. Contours, cursors and finally the texts and tags go on top.
// Without data or with an empty axis only the background is painted.
void CG3DDraw::DrawPlot(DrawContext& dc) {
  CDC& d = *dc.DC();
  const CRect D = GetDrawRect(&dc);
  d.FillRect(D, dc.GetBrush(backColor));
  if (!HasPlotData() || !analysisView || analysisView->runCount <= 0 || gridRows.empty()) return;
  if (HasEmptyAxis()) return;
  CFont f;
  CreateFontFromSpec(f, font, 0, &dc);
  CFont old = d.SelectObject(&f);
  const TextMetrics tm = d.GetTextMetrics();
  d.SelectObject(old);
  const int h = tm.height + tm.externalLeading;
  plotRect = CRect{D.left + int(0.05 * D.Width()), D.top + int(0.05 * D.Height()), D.left + int(0.95 * D.Width()),
                   D.top + int(0.95 * D.Height()) - 4 * h};
  SetUpProjection();
  FitProjection(dc);
  DrawTitle(dc);
  if (showScales) DrawScales(dc, nullptr);
  if (InCursorMode() && !RunBusy()) DrawCursorTable(dc);
  if (!contour) DrawAxesBox(dc, false);
  int scheme = patchColorScheme;
  // Without colour, the band scheme and the schemes from kPatchBlue on are replaced by gray for
  // this drawing; the stored choice does not change.
  if (!UseColor(&dc) && (scheme == kPatchBand || scheme >= kPatchBlue)) scheme = kPatchGray;
  CPen none(PS_NULL, 0, 0);
  int penColour = isolinesColor;
  if (!UseColor(&dc) && penColour != 15) penColour = 0;
  CPen edges(PS_SOLID, 1, dc.ColorOf(penColour));
  d.SelectObject(isolines && !contour ? &edges : &none);
  d.SelectStockObject(NULL_BRUSH);
  const int nz = int(gridZ.size()), nx = int(gridX.size());
  // There is no depth test, so a later patch simply covers an earlier one. OnCursorClick searches
  // in the opposite order to find the patch on top first, and both loops must be changed together.
  for (int i = 0; i + 1 < nz; ++i)
    for (int j = 0; j + 1 < nx; ++j) {
      const std::vector<double>& r0 = gridRows[size_t(i)];
      const std::vector<double>& r1 = gridRows[size_t(i + 1)];
      // The colour comes from the mean of the two corners on the lower row: 2 and 4 give the
      // colour of 3.
      const double a = (r0[size_t(j)] + r0[size_t(j + 1)]) / 2.0;
      CBrush fill;
      if (scheme != kPatchClear) {
        uint8_t rgb[3];
        // A patch whose value gets no colour in this scheme is left out, edges included.
        if (!PatchColour(scheme, a, scaleMin[1], scaleMax[1], rgb)) continue;
        fill.CreateSolidBrush(RGB(rgb[0], rgb[1], rgb[2]));
        d.SelectObject(&fill);
      }
      const CPoint quad[4] = {ProjectPoint(gridX[size_t(j)], r0[size_t(j)], gridZ[size_t(i)]),
                              ProjectPoint(gridX[size_t(j + 1)], r0[size_t(j + 1)], gridZ[size_t(i)]),
                              ProjectPoint(gridX[size_t(j + 1)], r1[size_t(j + 1)], gridZ[size_t(i + 1)]),
                              ProjectPoint(gridX[size_t(j)], r1[size_t(j)], gridZ[size_t(i + 1)])};
      d.Polygon(quad, 4);
      // The patch's brush ends with this pass, so a stock brush replaces it in the context first.
      if (scheme != kPatchClear) d.SelectStockObject(NULL_BRUSH);
    }
  if (contour && isolines) DrawContourLines(dc);
  d.SelectObject(&none);
  d.SelectStockObject(NULL_BRUSH);
  if (InCursorMode()) DrawCursors(dc, -1);
  // The texts and tags placed on the plot, over the surface.
  DrawObjects(dc, 1);
  DrawObjects(dc, 0);
}

void CG3DDraw::OnPaint() {
  CPaintDC paint(this);
  DrawContext dc;
  dc.Attach(&paint);
  if (dragAxis >= 0) {
    // No picture while an axis is dragged: the rubber box alone.
    dc.DC()->FillRect(GetDrawRect(&dc), dc.GetBrush(backColor));
  } else {
    DrawPlot(dc);
  }
  // The context must let go of the paint DC before that object ends.
  dc.Attach(nullptr);
}

// Draws the plot into an image instead of the window. DrawPlot overwrites the projection and
// plotRect, which cursors and mouse handling still need for the picture on screen, so both are put
// back afterwards.
PixelImage Graph3DPicture(CG3DDraw& view, int width, int height) {
  PixelImage image(std::max(1, width), std::max(1, height));
  CDC dc;
  dc.AttachImage(image);
  DrawContext context;
  context.Attach(&dc);
  CRect area{0, 0, image.Width(), image.Height()};
  CRect* screen = view.printRect;
  const Projection3D projection = view.projection;
  const CRect plotRect = view.plotRect;
  view.printRect = &area;
  view.DrawPlot(context);
  // printRect points at a local rectangle during the drawing and must be restored before this
  // function returns.
  view.printRect = screen;
  view.projection = projection;
  view.plotRect = plotRect;
  dc.Detach();
  return image;
}

void CG3DDraw::OnSize(UINT type, int cx, int cy) {
  CDraw::OnSize(type, cx, cy);
  // No erasing is asked for, since OnPaint fills the whole drawing area itself.
  InvalidateRect(nullptr, false);
}

// -------------------------------------------------------------- cursors --

void CG3DDraw::ResetCursors() {
  // The left cursor goes to the first column of the first row and the right one to the last column
  // of the last row. An empty grid leaves both as they are.
  const int nx = int(gridX.size()), nz = int(gridZ.size());
  if (nx == 0 || nz == 0) return;
  MoveCursorTo(0, 0, gridX[0]);
  MoveCursorTo(1, nz - 1, gridX[size_t(nx - 1)]);
}

// Reads the surface at any X along one row and reports the column to the left of it. Columns may
// rise or fall. The search stops at the last but one column, so c + 1 stays valid for the
// interpolation below.
double CG3DDraw::RowValueAt(int row, double x, int* column) const {
  const int nx = int(gridX.size());
  const std::vector<double>& r = gridRows[size_t(row)];
  int c = 0;
  while (c + 1 < nx - 1 && !((gridX[size_t(c)] <= x && x < gridX[size_t(c + 1)]) ||
                             (gridX[size_t(c + 1)] < x && x <= gridX[size_t(c)])))
    ++c;
  if (nx == 1) {
    *column = 0;
    return r[0];
  }
  // An X exactly on the right end of the segment reports that column. DrawCursors and OnCursorKey
  // compare cursorX with gridX at cursorColumn to tell whether the cursor sits on a grid line.
  if (x == gridX[size_t(c + 1)]) {
    *column = c + 1;
    return r[size_t(c + 1)];
  }
  *column = c;
  const double x0 = ProjectionCoordinate(gridX[size_t(c)], axisLinear[0]);
  const double x1 = ProjectionCoordinate(gridX[size_t(c + 1)], axisLinear[0]);
  const double xx = ProjectionCoordinate(x, axisLinear[0]);
  return x1 == x0 ? r[size_t(c)] : r[size_t(c)] + (r[size_t(c + 1)] - r[size_t(c)]) * (xx - x0) / (x1 - x0);
}

// All cursor movement goes through here, which keeps position, column and row in step and the Y
// value on the surface. Row and X are clamped to the grid, so callers may pass values one step
// beyond it.
void CG3DDraw::MoveCursorTo(int c, int row, double x) {
  if (gridRows.empty()) return;
  row = std::clamp(row, 0, int(gridZ.size()) - 1);
  x = std::clamp(x, std::min(gridX.front(), gridX.back()), std::max(gridX.front(), gridX.back()));
  int column = 0;
  cursorY[c] = RowValueAt(row, x, &column);
  cursorX[c] = x;
  cursorZ[c] = gridZ[size_t(row)];
  cursorColumn[c] = column;
  cursorRow[c] = row;
  if (IsWindow()) InvalidateAll();
}

namespace {

// Whether p lies inside the closed polygon (crossings of a ray to the right).
bool InsidePolygon(const CPoint* v, int n, CPoint p) {
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    // An edge is counted if just one end lies below the point's height. This skips horizontal
    // edges, so the division that follows cannot be by zero, and a corner shared by two edges is
    // not counted twice where the outline passes through it.
    if ((v[i].y > p.y) == (v[j].y > p.y)) continue;
    const double x = v[j].x + double(p.y - v[j].y) * (v[i].x - v[j].x) / double(v[i].y - v[j].y);
    if (p.x < x) inside = !inside;
  }
  return inside;
}

}  // namespace

void CG3DDraw::OnCursorClick(int cursor, CPoint p) {
  if (!HasPlotData() || gridRows.empty()) return;
  const double *lo = scaleMin, *hi = scaleMax;
  SetUpProjection();
  // These six corners form the outline of the box as it is seen; a click outside it leaves the
  // cursor where it is.
  const CPoint outline[6] = {ProjectPoint(lo[0], lo[1], hi[2]), ProjectPoint(lo[0], hi[1], hi[2]),
                             ProjectPoint(lo[0], hi[1], lo[2]), ProjectPoint(hi[0], hi[1], lo[2]),
                             ProjectPoint(hi[0], lo[1], lo[2]), ProjectPoint(hi[0], lo[1], hi[2])};
  if (!InsidePolygon(outline, 6, p)) return;
  // Goes backwards through the painting order of DrawPlot, so where patches overlap the one
  // painted last is found first.
  for (int i = int(gridZ.size()) - 2; i >= 0; --i)
    for (int c = int(gridX.size()) - 2; c >= 0; --c) {
      const std::vector<double>& r0 = gridRows[size_t(i)];
      const std::vector<double>& r1 = gridRows[size_t(i + 1)];
      const CPoint a = ProjectPoint(gridX[size_t(c)], r0[size_t(c)], gridZ[size_t(i)]);
      const CPoint b = ProjectPoint(gridX[size_t(c + 1)], r0[size_t(c + 1)], gridZ[size_t(i)]);
      const CPoint e = ProjectPoint(gridX[size_t(c)], r1[size_t(c)], gridZ[size_t(i + 1)]);
      const CPoint f = ProjectPoint(gridX[size_t(c + 1)], r1[size_t(c + 1)], gridZ[size_t(i + 1)]);
      const CPoint quad[4] = {a, b, f, e};
      if (!InsidePolygon(quad, 4, p)) continue;
      // The nearest corner chooses the row (the earlier of equals).
      const CPoint corners[4] = {a, b, e, f};
      const int rows[4] = {i, i, i + 1, i + 1};
      int row = i, nearest = 1 << 30;
      for (int k = 0; k < 4; ++k) {
        const int d = int(std::hypot(double(corners[k].x - p.x), double(corners[k].y - p.y)));
        if (d < nearest) nearest = d, row = rows[k];
      }
      // If the row's edge has no width on the screen, X cannot be read from the click, and the
      // cursor does not move.
      if (a.x == b.x) return;
      // With the edge from 100 to 120 and a click at 105, X lies a quarter of the way between the
      // two columns. A click beyond the ends gives an X outside them, which MoveCursorTo clamps to
      // the grid.
      const double x = gridX[size_t(c)] + (gridX[size_t(c + 1)] - gridX[size_t(c)]) * (p.x - a.x) / double(b.x - a.x);
      MoveCursorTo(cursor, row, x);
      return;
    }
}

void CG3DDraw::OnCursorKey(unsigned command) {
  if (!InCursorMode() || !HasPlotData() || RunningUnpaused()) return;
  // Eight consecutive commands serve both cursors, the first four the left one. Command 765 is
  // offset 5, so it means the right cursor and, by the remainder 1, a step to the right.
  const int c = command >= kCmdFirstCursorKey + 4 ? 1 : 0;
  const int key = int(command - kCmdFirstCursorKey) % 4;  // Left, Right, Up, Down
  const int nx = int(gridX.size());
  int column = cursorColumn[c], row = cursorRow[c];
  double x = cursorX[c];
  // From a place between columns 3 and 4, Left goes to 3 and Right to 4, so the first key press
  // lands on a grid line. From column 3 itself, Left goes to 2.
  if (key == 0) x = gridX[size_t(std::max(x == gridX[size_t(column)] ? column - 1 : column, 0))];
  else if (key == 1) x = gridX[size_t(std::min(column + 1, nx - 1))];
  else row += key == 2 ? 1 : -1;
  MoveCursorTo(c, row, x);
}

// Marks a cursor by lines from its neighbours on the surface. It draws in XOR mode, so a second
// call at the same place removes it, which OnTimer uses for blinking. A negative argument means
// both cursors.
void CG3DDraw::DrawCursors(DrawContext& dc, int which) {
  if (!HasPlotData() || gridRows.empty() || !analysisView || analysisView->runCount <= 0) return;
  CDC& d = *dc.DC();
  const int oldRop = d.SetROP2(R2_XORPEN);
  d.SetBkMode(TRANSPARENT);
  d.SelectStockObject(NULL_BRUSH);
  const int nz = int(gridZ.size());
  for (int k = 0; k < 2; ++k) {
    if (which >= 0 && which != k) continue;
    // The left cursor has a pen one pixel wide and the right one two, which tells them apart.
    CPen pen(PS_SOLID, k + 1, dc.ColorOf(15));
    CPen old = d.SelectObject(&pen);
    const int c = cursorColumn[k], r = cursorRow[k];
    const CPoint p = ProjectPoint(cursorX[k], cursorY[k], cursorZ[k]);
    auto from = [&](CPoint a) {
      d.MoveTo(a.x, a.y);
      d.LineTo(p.x, p.y);
    };
    auto grid = [&](int row, int col) {
      return ProjectPoint(gridX[size_t(col)], gridRows[size_t(row)][size_t(col)], gridZ[size_t(row)]);
    };
    // On a grid line the neighbours are the columns on both sides. Between two columns the line
    // starts at the column to the left.
    const bool onColumn = cursorX[k] == gridX[size_t(c)];
    if (c > 0 && onColumn) from(grid(r, c - 1));
    if (c < patchesX && c + 1 < int(gridX.size())) from(onColumn ? grid(r, c + 1) : grid(r, c));
    int ignored = 0;
    if (r > 0) from(ProjectPoint(cursorX[k], RowValueAt(r - 1, cursorX[k], &ignored), gridZ[size_t(r - 1)]));
    if (r + 1 < nz) from(ProjectPoint(cursorX[k], RowValueAt(r + 1, cursorX[k], &ignored), gridZ[size_t(r + 1)]));
    d.SelectObject(old);
  }
  d.SetROP2(oldRop);
}

// The index comes from the last PrepareGrid, and the analysis view's list of curves may have
// changed since, so it is checked against the present size first.
bool CG3DDraw::PlotsDigitalCurve() const {
  return analysisView && curveIndex >= 0 && size_t(curveIndex) < analysisView->curves.size() &&
         analysisView->curves[size_t(curveIndex)]->digital;
}

// Builds the rows of the cursor table: name, left value, right value, and then difference and
// slope where they apply. DrawCursorTable uses a cell's position as its column, so the order
// within a row matters.
std::vector<std::vector<std::string>> CG3DDraw::CursorTableTexts() const {
  auto format = [&](int axis, double v) {
    char text[64];
    valueFormats[axis].Format(text, v, true);
    return TrimmedCopy(text);
  };
  const double* values[3] = {cursorX, cursorY, cursorZ};
  const int order[3] = {1, 0, 2};  // Y, X, Z
  // The slope per X unit, or in dB per octave or decade of a frequency
  // (a curve in dB over the analysis's frequency).
  const PlotCurve* curve = analysisView && curveIndex >= 0 && size_t(curveIndex) < analysisView->curves.size()
                               ? analysisView->curves[size_t(curveIndex)].get()
                               : nullptr;
  const bool digital = curve && curve->digital;
  const bool frequencyInDb = !yIsPerformance && curve && curve->xText == "F" && curve->yText.find("DB") != std::string::npos;
  const double left = cursorX[0], right = cursorX[1];
  double dx = right - left;
  // From 100 to 400, method 1 gives 2 octaves. From 100 to 1000, the other method gives 1 decade,
  // so a drop of 20 dB reads as -20. A frequency that is not positive gives 0, and the slope stays
  // blank.
  if (frequencyInDb && slopeMethod != 0)
    dx = left > 0 && right > 0 ? (slopeMethod == 1 ? std::log2(right / left) : std::log10(right / left)) : 0.0;
  std::vector<std::vector<std::string>> rows;
  for (int axis : order) {
    std::vector<std::string> row{axisNames[axis]};
    // A digital curve's Y is its state (or its bus's number).
    for (int k = 0; k < 2; ++k)
      row.push_back(digital && axis == 1 ? curve->DigitalValueText(values[axis][k]) : format(axis, values[axis][k]));
    // Of a digital curve only the X row has a difference and a slope.
    if (!digital || axis == 0) {
      const double delta = values[axis][1] - values[axis][0];
      row.push_back(format(axis, delta));
      char slope[64] = "";
      // The special unit applies to the Y row alone; the X and Z rows are divided by the plain X
      // difference, so the X row's slope is 1.
      const double run = axis == 1 ? dx : right - left;
      if (run != 0.0) FormatC(slope, sizeof slope, "%.3E", delta / run);
      row.push_back(slope);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void CG3DDraw::DrawCursorTable(DrawContext& dc) {
  CDC& d = *dc.DC();
  CFont f;
  CreateFontFromSpec(f, font, 0, &dc);
  CFont old = d.SelectObject(&f);
  const TextMetrics tm = d.GetTextMetrics();
  const int h = tm.height + tm.externalLeading, m = std::max(tm.maxCharWidth, 1);
  const CRect D = GetDrawRect(&dc);
  // Two character widths are kept free at each side and the rest is shared by five columns: an
  // area 820 wide with characters of 10 gives columns of 156.
  const int w = (D.Width() - 4 * m) / 5, x0 = D.left + 2 * m;
  d.SetBkMode(OPAQUE);
  d.SetBkColor(dc.ColorOf(backColor));
  d.SetTextColor(dc.ColorOf(textColor));
  auto cell = [&](int column, int y, std::string text, bool right) {
    // A text wider than its column is replaced by a sign, so it cannot run into its neighbour and
    // be misread.
    if (d.GetTextExtent(text).cx > w) text = "#";
    const int left = x0 + column * w;
    d.TextOut(right ? left + w - d.GetTextExtent(text).cx : left, y, text);
  };
  // A digital curve has no difference or slope in its Y and Z rows, so just the first two headings
  // are shown. The heading numbers in the resource must be consecutive.
  for (int k = 0; k < (PlotsDigitalCurve() ? 2 : 4); ++k)
    cell(k + 1, D.bottom - 5 * h, LoadString(kFirstCursorHeading + UINT(k)), true);
  const std::vector<std::vector<std::string>> rows = CursorTableTexts();
  for (size_t n = 0; n < rows.size(); ++n)
    for (size_t c = 0; c < rows[n].size(); ++c) cell(int(c), D.bottom - (4 - int(n)) * h, rows[n][c], c > 0);
  d.SetBkMode(TRANSPARENT);
  d.SelectObject(old);
}

void CG3DDraw::OnTimer(UINT id) {
  // The return of the cursors skips the tests of focus and mode below, so cursors erased just
  // before the focus moved away are still drawn back. The timer is stopped because it is needed
  // once per blink.
  if (id == kBlinkBackTimer) {
    KillTimer(kBlinkBackTimer);
  } else if (id != kBlinkTimer || !flashCursor || !HasInputFocus() || !InCursorMode() || dragAxis >= 0) {
    return;
  } else {
    SetTimer(kBlinkBackTimer, kBlinkOffMs);
  }
  // Drawn once they vanish, drawn again they are back.
  DrawContext dc;
  if (!GetDrawDC(dc)) return;
  SetUpProjection();
  DrawCursors(dc, -1);
  ReleaseDrawDC(dc);
}

bool CG3DDraw::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  // Select and Cursor mode are the plot's own modes.
  if (code == CN_COMMAND && (id == kModeSelect || id == kModeCursor)) {
    SetEditMode(id);
    return true;
  }
  // With Text and Help, the only ones: the tools of shapes, tags and the
  // scale box are not the 3D plot's.
  if (id >= kModeFirst && id <= kModeLast && id != kModeSelect && id != kModeCursor && id != kModeText &&
      id != kModeHelp) {
    // Returning true without doing anything keeps these commands from the base class, and the
    // update branch shows them disabled and unchecked.
    if (code == CN_UPDATE_COMMAND_UI && ui) {
      ui->Enable(false);
      ui->SetCheck(0);
    }
    return true;
  }
  return CANDraw::OnCmdMsg(id, code, ui);
}

void CG3DDraw::SetEditMode(unsigned mode) {
  CANDraw::SetEditMode(mode);
  // Cursor mode makes room for the cursor table.
  if (IsWindow()) InvalidateAll();
}

void CG3DDraw::OnRButtonDown(UINT flags, CPoint p) {
  if (dragAxis >= 0 || !InCursorMode()) return;
  // The right button places the right cursor, as the left button places the left one in
  // OnLButtonDown.
  if (!RunningUnpaused()) OnCursorClick(1, p);
  BeginMouseDrag(flags, p.x, p.y);
}

// ---------------------------------------------------------- interaction --

bool CG3DDraw::PreTranslateMessage(MSG& msg) {
  // The tables are searched in this order, so a key of the 3D plot's own table wins over the same
  // key in the later ones. The first match is sent as a command and the key message ends here.
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
    for (int id : {k3DAccelerators, 519, 504})
      if (const AccelTable* table = FindAccelTable(id))
        if (UINT command = table->Find(int(msg.wParam), unsigned(msg.lParam))) {
          SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
          return true;
        }
  // The cursor keys of the analysis plots.
  if (msg.message == WM_KEYDOWN)
    if (const AccelTable* table = FindAccelTable(kPlotAccelerators))
      if (UINT command = table->Find(int(msg.wParam), unsigned(msg.lParam));
          command >= kCmdFirstCursorKey && command <= kCmdLastCursorKey) {
        SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
        return true;
      }
  return CDraw::PreTranslateMessage(msg);
}

// The three fixed views set two angles and leave contour mode, while the step commands turn one
// axis by 10 degrees.
void CG3DDraw::OnViewAngle(unsigned command) {
  const double before[3] = {angles[0], angles[1], angles[2]};
  const bool contourBefore = contour;
  switch (command) {
    case kCmdViewX: angles[0] = 0.0, angles[1] = 90.0, contour = false; break;
    case kCmdViewY: angles[0] = 90.0, angles[1] = 0.0, contour = false; break;
    case kCmdViewZ: angles[0] = 0.0, angles[1] = 0.0, contour = false; break;
    case kCmdAngleXUp: angles[0] += 10.0; break;
    case kCmdAngleYUp: angles[1] += 10.0; break;
    case kCmdAngleZUp: angles[2] += 10.0; break;
    case kCmdAngleXDown: angles[0] -= 10.0; break;
    case kCmdAngleYDown: angles[1] -= 10.0; break;
    case kCmdAngleZDown: angles[2] -= 10.0; break;
    default: return;
  }
  bool changed = contour != contourBefore;
  for (int a = 0; a < 3; ++a) {
    // An angle that passes an end jumps to the other one: 5 less 10 gives 360, and 360 plus 10
    // gives 0. Both 0 and 360 can therefore occur as stored values.
    if (angles[a] < 0.0) angles[a] = 360.0;
    else if (angles[a] > 360.0) angles[a] = 0.0;
    changed = changed || angles[a] != before[a];
  }
  // Nothing is redrawn or stored when the command left the view as it was, for example a fixed
  // view chosen twice.
  if (changed) {
    InvalidateAll();
    Store3DWindows();
  }
}

void CG3DDraw::OnToggleContour() {
  contour = !contour;
  InvalidateAll();
}

void CG3DDraw::OnRestoreLimitScales() {
  // This brings back the starting angles as well as the scales, since both belong to ResetView.
  ResetView();
  InvalidateAll();
}

// Works out the angles by trial: it looks for those that bring the far end of the dragged axis
// closest to the mouse. The dragged axis keeps its own angle, cut to whole degrees, and the other
// two are varied.
void CG3DDraw::FindDragAngles(CPoint p) {
  const double *lo = scaleMin, *hi = scaleMax;
  double end[3] = {lo[0], lo[1], lo[2]};
  end[dragAxis] = hi[dragAxis];
  double best[3] = {angles[0], angles[1], angles[2]};
  best[dragAxis] = std::trunc(angles[dragAxis]);
  const double keep = best[dragAxis];
  int nearest = 88888;
  double trial[3];
  // Each free angle takes 23 values from 0 to 88 in steps of 4, so a mouse move tries 529
  // positions.
  for (int ax = 0; ax <= 88; ax += 4)
    for (int ay = 0; ay <= 88; ay += 4)
      for (int az = 0; az <= 88; az += 4) {
        trial[0] = dragAxis == 0 ? keep : ax;
        trial[1] = dragAxis == 1 ? keep : ay;
        trial[2] = dragAxis == 2 ? keep : az;
        // The dragged axis's own angle does not vary: one pass of its loop.
        if ((dragAxis == 0 && ax) || (dragAxis == 1 && ay) || (dragAxis == 2 && az)) continue;
        // Each trial works on a copy, so the view's own projection is not disturbed by the search.
        Projection3D trialProjection = projection;
        trialProjection.SetUp(scaleMin, scaleMax, plotRect.Width(), plotRect.top - plotRect.bottom, trial, false);
        CPoint q;
        trialProjection.Project(end[0], end[1], end[2], &q.x, &q.y);
        const int distance = int(std::hypot(double(q.x - p.x), double(q.y - p.y)));
        // The strict comparison keeps the first of equally good positions, which are those with
        // the smaller angles.
        if (distance < nearest) {
          nearest = distance;
          std::copy(trial, trial + 3, best);
        }
      }
  std::copy(best, best + 3, angles);
}

// Each call flips the box on the screen, because it is drawn in XOR mode, and rubberShown_ records
// which state it is in. To erase a box, the angles must be the ones it was drawn with.
void CG3DDraw::DrawRubberBox() {
  DrawContext dc;
  if (!GetDrawDC(dc)) return;
  SetUpProjection();
  DrawAxesBox(dc, true);
  ReleaseDrawDC(dc);
  rubberShown_ = !rubberShown_;
}

void CG3DDraw::OnLButtonDown(UINT flags, CPoint p) {
  if (!HasPlotData() || dragAxis >= 0) return;
  const double *lo = scaleMin, *hi = scaleMax;
  SetUpProjection();
  const CPoint ends[3] = {ProjectPoint(hi[0], lo[1], lo[2]), ProjectPoint(lo[0], hi[1], lo[2]),
                          ProjectPoint(lo[0], lo[1], hi[2])};
  int hit = -1;
  // The grip is four pixels square around the far end of each axis. A later hit replaces an
  // earlier one, so where ends overlap X wins over Y and Y over Z.
  for (int axis : {2, 1, 0})
    if (p.x >= ends[axis].x - 2 && p.x < ends[axis].x + 2 && p.y >= ends[axis].y - 2 && p.y < ends[axis].y + 2)
      hit = axis;
  if (hit < 0) {
    // Cursor mode places the left cursor; the other modes place, select
    // and move texts and tags.
    if (!InCursorMode()) return CANDraw::OnLButtonDown(flags, p);
    if (!RunningUnpaused()) OnCursorClick(0, p);
    return;
  }
  dragAxis = hit;
  firstDragMove = true;
  rubberShown_ = false;
  // With the mouse captured, the moves and the release reach this window even when the pointer has
  // left it.
  SetCapture();
}

void CG3DDraw::OnMouseMove(UINT flags, CPoint p) {
  if (dragAxis < 0) return CANDraw::OnMouseMove(flags, p);
  // At the first move the picture is cleared at once, since OnPaint paints only background while
  // an axis is dragged. If this paint came later, it would wipe out the first rubber box and leave
  // rubberShown_ wrong.
  if (firstDragMove) {
    firstDragMove = false;
    InvalidateAll();
    UpdateWindow();
  } else if (rubberShown_) {
    DrawRubberBox();  // the old box erased
  }
  // This changes the angles, so the old box must already have been erased with the former ones.
  FindDragAngles(p);
  DrawRubberBox();
}

void CG3DDraw::OnLButtonUp(UINT flags, CPoint p) {
  if (dragAxis < 0) return CANDraw::OnLButtonUp(flags, p);
  ReleaseCapture();
  // The drag must be over before the window is repainted, or OnPaint would leave the plot out.
  dragAxis = -1;
  rubberShown_ = false;
  InvalidateAll();
  Store3DWindows();
}

void CG3DDraw::OnLButtonDblClk(UINT flags, CPoint p) {
  // A text or tag double-clicked opens its own sheet.
  if (!RunningUnpaused() && HasPlotData() && EditObjectAt(flags, p)) return;
  if (RunBusy()) return;
  ShowProperties();
}

// ---------------------------------------------------------- texts, tags --

int CG3DDraw::ViewAnalysis() const { return analysisView ? std::clamp(analysisView->currentAnalysis, 0, 2) : 0; }

KeyFont CG3DDraw::NewObjectFont() const {
  KeyFont f = defaultObjectFont;
  // The colour for new objects is kept apart from their font, so it replaces the one the font
  // carries.
  f.colour = uint8_t(defaultObjectColor);
  return f;
}

bool CG3DDraw::ObjectPoints(const PlotObject& o, CPoint& a, CPoint& b) const {
  if (o.Kind() != kObjectPointTag) return CANDraw::ObjectPoints(o, a, b);
  // The point of the surface (Z kept as the tag's dimension), and the
  // label at its pixel offset from it.
  if ((o.flags & kObjectHidden) || !dataReady || gridX.empty()) return false;
  // A point tag keeps its place in plot units and its label as a pixel offset. The tag therefore
  // follows the surface when the view turns, while the label stays at the same distance from it.
  a = ProjectPoint(o.x1, o.y1, o.dimension);
  b = {a.x + int(o.x2), a.y + int(o.y2)};
  return true;
}

void CG3DDraw::AnchorObject(PlotObject& o, CPoint a, CPoint b) {
  if (o.Kind() != kObjectPointTag) return CANDraw::AnchorObject(o, a, b);
  (void)a;
  CPoint point, label;
  if (!ObjectPoints(o, point, label)) return;
  // Only the label's offset is taken over, since the tag's point stays on the surface. A point at
  // (200, 150) and a label at (220, 110) give 20 and -40.
  o.x2 = b.x - point.x, o.y2 = b.y - point.y;
}

// Dragging the point of a free tag snaps it to the nearest grid point on the screen. Anchored
// tags, such as those made at the cursors, and all other handles are left to the base class.
void CG3DDraw::MoveObjectHandle(PlotObject& o, int handle, CPoint p) {
  if (o.Kind() != kObjectPointTag || handle != 1 || (o.kind & kObjectAnchored))
    return CANDraw::MoveObjectHandle(o, handle, p);
  CPoint point, label;
  if (!ObjectPoints(o, point, label)) return;
  // The first of equally near grid points wins.
  double best = 1e300;
  size_t row = 0, column = 0;
  for (size_t i = 0; i < gridZ.size(); ++i)
    for (size_t j = 0; j < gridX.size(); ++j) {
      const CPoint q = ProjectPoint(gridX[j], gridRows[i][j], gridZ[i]);
      const double dx = q.x - p.x, dy = q.y - p.y;
      if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, row = i, column = j;
    }
  o.x1 = gridX[column], o.y1 = gridRows[row][column], o.dimension = gridZ[row];
  const CPoint moved = ProjectPoint(o.x1, o.y1, o.dimension);
  // The offset is computed from the label's former place, so the label stays still on the screen
  // while the point jumps.
  o.x2 = label.x - moved.x, o.y2 = label.y - moved.y;
}

std::string CG3DDraw::TagText(const PlotObject& o) const {
  if (o.Kind() != kObjectPointTag) return CANDraw::TagText(o);
  std::string text;
  const double xyz[3] = {o.x1, o.y1, o.dimension};
  for (int axis = 0; axis < 3; ++axis) {
    char value[64];
    valueFormats[axis].Format(value, xyz[axis], true);
    text += (axis ? "," : "") + TrimmedCopy(value);
  }
  return text;
}

void CG3DDraw::AddCursorTag(int cursor) {
  if (!InCursorMode() || !HasPlotData()) return;
  // The label above the point: right of the left cursor, left of the right one.
  const CPoint at = ProjectPoint(cursorX[cursor], cursorY[cursor], cursorZ[cursor]);
  const CPoint label = cursor == 0 ? CPoint{at.x + 20, at.y - 40} : CPoint{at.x - 60, at.y - 40};
  PlotObject* o = AddObject(kObjectPointTag | kObjectFilledArrows | kObjectAnchored, -1, at, label);
  if (!o) return;
  // The exact cursor coordinates replace whatever AddObject stored from the pixel positions, so
  // the tag shows the same values as the cursor table.
  o->x1 = cursorX[cursor], o->y1 = cursorY[cursor], o->dimension = cursorZ[cursor];
  o->x2 = label.x - at.x, o->y2 = label.y - at.y;
  RedrawWindow();
}

void CG3DDraw::ShowProperties() {
  if (RunBusy()) return;
  Show3DProperties(*this, 1);
}

void CG3DDraw::OnUpdateProperties(CCmdUI& ui) { ui.Enable(!RunBusy()); }

// --------------------------------------------------------------- CG3DFrame --

CG3DFrame::CG3DFrame() {
  windowKind = kKind3D;
  view = &view_;
  view_.frame = this;
}

// Members are destroyed before the base class, so the pointer to view_ is cleared first and the
// base destructor finds no dead view.
CG3DFrame::~CG3DFrame() { view = nullptr; }

int CG3DFrame::OnCreate() {
  if (CMDIFrame::OnCreate() != 0) return -1;
  view_.SetEditMode(kModeSelect);
  // The blink timer runs as long as the window exists; OnTimer decides at each tick whether there
  // is something to blink.
  view_.SetTimer(kBlinkTimer, kBlinkMs);
  return 0;
}

// The timer and the window placement need a live window, so both are dealt with before the base
// class finishes the destruction.
void CG3DFrame::OnDestroy() {
  view_.KillTimer(kBlinkTimer);
  GetWindowPlacement(&savedPlacement);
  view_.FreeGrid();
  CMDIFrame::OnDestroy();
}

void CG3DFrame::PostNcDestroy() {
  // The frame leaves the list before the store, so what is saved is made from the windows that
  // remain. It deletes itself last, so it must have been made with new and must not be used after
  // its window is destroyed.
  PlotWindows(PlotWindowKind::k3D).Remove(this);
  Store3DWindows();
  delete this;
}

// ------------------------------------------------------------ the commands --

bool Graph3DWindowsAvailable() {
  // A surface needs a second direction, so at least one kind of stepping must be on, besides
  // finished runs and curves.
  CG2DDraw* view = AnalysisPlotView();
  return view && view->runCount > 0 && !view->curves.empty() && HasSeveralRuns(view->series);
}

std::function<void()>& Graph3DStoreHook() {
  // Being local, the hook is built at its first use, and callers install their function through
  // the returned reference. An empty hook makes Store3DWindows do nothing.
  static std::function<void()> hook;
  return hook;
}

namespace {
// While set, it holds back the store that each closing frame would trigger. Otherwise
// Close3DWindows would overwrite the saved set with ever fewer windows.
bool closingAll = false;
}  // namespace

void Store3DWindows() {
  if (!closingAll && Graph3DStoreHook()) Graph3DStoreHook()();
}

// Makes a frame with default settings from the current analysis and puts it on the list. The
// result is null without an analysis view, at the limit of windows or if the window cannot be
// created. The grid is still empty; the caller has to run PrepareGrid.
CG3DFrame* Create3DWindow() {
  CG2DDraw* analysis = AnalysisPlotView();
  if (!analysis || PlotWindows(PlotWindowKind::k3D).Count() >= kMaxPlotWindows) return nullptr;
  // The window class is registered once, at the first 3D window.
  static bool registered = false;
  if (!registered) {
    WindowClass cls;
    cls.name = "graph3d";
    cls.style = 11;
    cls.icon = kIcon3D;
    RegisterWindowClass(cls);
    registered = true;
  }
  auto* frame = new CG3DFrame;
  CG3DDraw& view = *frame->View();
  view.analysisView = analysis;
  view.request.Init(analysis->series);
  view.request.expression = FormatCurrentPerformanceCall();
  if (!analysis->curves.empty()) view.waveformName = analysis->curves[0]->yText;
  // The view gets its own copy of the option words, so switching the minor grids here does not
  // change the analysis plot.
  std::copy(std::begin(analysis->optionWord), std::end(analysis->optionWord), std::begin(view.optionWord));
  // Its texts and tags are kept with its section.
  view.objectsChanged = [] { Store3DWindows(); };
  if (!frame->CreateFrame("graph3d", "")) {
    delete frame;
    return nullptr;
  }
  PlotWindows(PlotWindowKind::k3D).Add(frame);
  return frame;
}

void Add3DWindow() {
  if (RunBusy() || !Graph3DWindowsAvailable()) return;
  CG3DFrame* frame = Create3DWindow();
  if (!frame) return;
  CG3DDraw& view = *frame->View();
  // The grid comes first because ResetView copies the ranges it finds.
  view.PrepareGrid();
  view.ResetView();
  frame->ActivateMaximized();
  // If the sheet is cancelled, the new window is taken away again. Destroying it also deletes the
  // frame, so neither frame nor view may be used after that.
  if (!Show3DProperties(view, 2)) frame->DestroyWindow();
  else Store3DWindows();
}

void Refresh3DWindows() {
  // Each surface is rebuilt from the analysis view's present runs, which also puts the scales back
  // to the data range and the cursors to their starting corners.
  for (CG3DFrame* f : Graph3DWindows()) f->View()->PrepareGrid();
}

void Close3DWindows() {
  // The store comes first, while all windows are still listed, and further stores are blocked
  // until the last one is gone.
  Store3DWindows();
  closingAll = true;
  for (CG3DFrame* f : Graph3DWindows())
    if (f->IsWindow()) f->DestroyWindow();
  closingAll = false;
}

}  // namespace kv
