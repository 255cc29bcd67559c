// The curves of a run: one record per plotted curve row (and per row that
// is only written to the numeric output), with its expressions compiled, its
// ranges and formats, its columns in the waveform store and the sample range
// of every run.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "expr/compiled_expression.h"
#include "platform/window_types.h"
#include "expr/dsp_block_store.h"
#include "ui/num_format.h"

namespace kv {

// Build flags of a curve.
constexpr int kCurvePlotted = 4;
constexpr int kCurveNumeric = 1;

// Scale modes of an axis.
constexpr int kScaleFixed = -1, kScaleAuto = -2, kScaleFromData = -3;

// Members a copy of a curve starts without: its compiled expressions and
// its recorded operands belong to the curve that runs (a copy only draws).
struct CurveExpressions {
  CompiledExpression e[2];
  CurveExpressions() = default;
  CurveExpressions(const CurveExpressions&) {}
  CurveExpressions& operator=(const CurveExpressions&) { return *this; }
  CompiledExpression& operator[](int i) { return e[i]; }
  const CompiledExpression& operator[](int i) const { return e[i]; }
  CompiledExpression* begin() { return e; }
  CompiledExpression* end() { return e + 2; }
};
struct OperandStore : std::unique_ptr<DspBlockStore> {
  OperandStore() = default;
  OperandStore(const OperandStore&) : std::unique_ptr<DspBlockStore>() {}
  OperandStore& operator=(const OperandStore&) { return *this; }
  OperandStore& operator=(std::unique_ptr<DspBlockStore>&& p) {
    std::unique_ptr<DspBlockStore>::operator=(std::move(p));
    return *this;
  }
};

struct PlotCurve {
  bool hidden = false;
  double newestX = 0.0, newestY = 0.0;
  // Per axis (0 X, 1 Y).
  double span[2] = {}, low[2] = {}, high[2] = {}, grid[2] = {}, boldGrid[2] = {};
  double maxSeen[2] = {-1e200, -1e200}, minSeen[2] = {1e200, 1e200};
  int buildFlags = 0;
  int rowIndex = -1;
  int key = 0;
  std::string xText, yText;
  int scaleMode[2] = {kScaleFixed, kScaleFixed};
  int linear[2] = {1, 1};
  NumFormat valueFormat[2], scaleFormat[2];
  int plotGroup = 0;
  int chartKind = 0;
  CurveExpressions expr;
  // A curve of whole-waveform functions (FFT, HARM, THD ...): what the
  // compiler counted of its operands, and the operands recorded point by
  // point while a run goes on; the spectrum is worked out after the run.
  WaveformStateRecord waveState;
  OperandStore dsp;
  int column[2] = {0, 0};  // store columns of X and Y
  // A curve of an AC analysis plot keeps both of its forms, so that its
  // plot type can change after the run: the rectangular pair (X, |Y|) and
  // the complex pair (Re Y, Im Y); `column` is the pair its type plots.
  // -1: the curve keeps only what it plots.
  int formColumns[2][2] = {{-1, -1}, {-1, -1}};
  char marker[2] = {0, 0};  // 'T' or 'F' when the axis is exactly the time or frequency
  int firstUsable = 0;
  int currentSample = -1;
  std::vector<int> runFirst, runLast;
  bool digital = false;
  // The IMPORT, WAVEFORMX ... calls of its expressions; null without any.
  std::shared_ptr<struct CurveImports> imports;
  // Numeric output: the columns printed and their widths.
  bool printColumn[2] = {false, false};
  int columnWidth[2] = {0, 0};
  int unitIndex[2] = {-1, -1};
  bool xWentBack = false;

  // Scales: the base (as last computed; zooming leaves it) and the limit
  // copy that Restore Limit Scales goes back to.
  double baseLow[2] = {}, baseHigh[2] = {}, baseGrid[2] = {}, baseBold[2] = {};
  double limitLow[2] = {}, limitHigh[2] = {}, limitGrid[2] = {}, limitBold[2] = {};
  // Extremes of an automatic axis over the points inside the other axis' range.
  double restrictedMax[2] = {-1e200, -1e200}, restrictedMin[2] = {1e200, 1e200};
  int groupIndex = 0;      // index within its plot group (0 owns the frame and X scale)
  bool ownsYScale = true;  // draws its own Y scale

  // Layout: the plot rectangle (pixels), the cell of its group, the axis
  // mapping pixel = value x scale + offset (log10 |value| on a log axis).
  int plotLeft = 0, plotTop = 0, plotRight = 0, plotBottom = 0;
  int cellLeft = 0, cellTop = 0, cellRight = 0, cellBottom = 0;
  double pixelScale[2] = {1.0, 1.0}, pixelOffset[2] = {0.0, 0.0};
  int yScaleWidth = 0;
  // A polar or Smith chart: the circle's centre and radius (pixels) and the
  // magnitude its rim stands for.
  double centreX = 0.0, centreY = 0.0, radius = 0.0, largestMagnitude = 1.0;
  // A digital curve's band: the pixel rows of its low and high level lines.
  int levelLow = 0, levelHigh = 0;
  int xTitleX = 0, xTitleY = 0, yTitleX = 0, yTitleY = 0;

  // Drawing: the colour (palette index) and width of its pen, and the last
  // pixel point drawn by live plotting.
  int colorIndex = -1;  // -1: the default of its row (CurveDefaultColour)
  int textColorIndex = -1;  // its title and scale; -1: the line's colour
  int penWidth = 1;
  int linePattern = 0;        // 0 solid .. 4 dash-dot-dot
  bool perRunColours = false;  // every run after the first in a colour of its own
  int lastPixelX = 0, lastPixelY = 0;
  bool havePixel = false;
  // The line a run has added since its last drawing (from the last pixel
  // drawn), and the run it belongs to.
  std::vector<platform::CPoint> livePath;
  int liveRun = 0;
  // Where its last token was drawn (tokens keep their distance).
  int tokenX = 0, tokenY = 0;

  // Label Data Points: the texts of the row's list, and per run the point
  // of each (X and Y; a chart's real and imaginary part).
  std::vector<std::string> labelTexts;
  std::vector<std::vector<std::pair<double, double>>> labelPoints;

  // Cursors (0 left, 1 right): value and the sample they sit on.
  double cursorX[2] = {}, cursorY[2] = {};
  int cursorSample[2] = {-1, -1};
  // A polar or Smith chart's cursors: the run variable (the frequency) there.
  double cursorRun[2] = {};
  // Normalize At Cursor: the value the samples were divided by (or, for a
  // curve in decibels, that was subtracted); 0 while not normalised.
  double normalization = 0.0;
  bool normalizedBySubtraction = false;

  // A copy draws as the curve does: its texts, ranges, style, columns and
  // runs, without the compiled expressions and recorded operands.
  PlotCurve() = default;

  bool IsTransformCurve(int analysis) const;
  // Automatic with the default limits (a linear axis -10..10 in `grids` steps).
  void ResetAxisRange(int axis, int grids);
  // A value in the axis's scaled units: itself on a linear axis, decades
  // (log10 |value|) on a logarithmic one.
  double ValueToScaled(int axis, double value) const;
  // The ends of the axis in its scaled units, as the mapping takes them
  // (low, high).
  void ScaledEnds(int axis, double* lo, double* hi) const;
  // The axis mapping: a value's pixel (log axes map log10 |value|), clamped
  // to stay 1000 inside the integer range, and back.
  int ValueToPixel(int axis, double value) const;
  double PixelToValue(int axis, int pixel) const;
  // A digital curve's sample as the curve shows it: its state, or a bus's
  // number in its radix.
  std::string DigitalValueText(double value) const;
  // A value of an axis as the read-outs show it (cursor table, trackers,
  // tags): the Y of a digital curve as its state (a bus's number), any
  // other in the axis's value format.
  std::string FormatValue(int axis, double value) const;
  // The pixel row a digital curve's sample stands on, as the curve is
  // drawn: a bus between its two level lines; a low state (0, rising) on
  // the low line; unknown or high impedance on the low line after a 0,
  // else on the high line; a high state on the high line.
  int DigitalLevelY(double state, double previousState) const;
  // Sets the mapping of one axis over `extent` pixels ending at `origin`
  // (X: the plot's right edge, Y: its top edge).
  void SetAxisMapping(int axis, int extent, int origin);
  bool InsidePlot(int x, int y) const {
    if (chartKind != 0) return InsideChart(x, y);
    return x >= plotLeft && x <= plotRight && y >= plotTop && y <= plotBottom;
  }
  // Within the circle of a polar or Smith chart.
  bool InsideChart(double x, double y) const {
    return (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY) <= radius * radius;
  }
  // A digital curve that shows its nodes as one number (BIN, OCT, DEC, HEX).
  bool IsBus() const;
};

// Upper-cases the text and removes every blank outside double quotes.
void NormalizeExpressionText(std::string& text);

// The palette colour of a curve whose row names none, by the row's place.
int CurveDefaultColour(int row);

}  // namespace kv
