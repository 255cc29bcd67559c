// The curves of a run: one record per plotted curve row (and per row that
// is only written to the numeric output), with its expressions compiled, its
// ranges and formats, its columns in the waveform store and the sample range
// of every run.
#pragma once

#include <string>
#include <vector>

#include "expr/compiled_expression.h"
#include "ui/num_format.h"

namespace kv {

// Build flags of a curve.
constexpr int kCurvePlotted = 4;
constexpr int kCurveNumeric = 1;

// Scale modes of an axis.
constexpr int kScaleFixed = -1, kScaleAuto = -2, kScaleFromData = -3;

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
  CompiledExpression expr[2];
  int column[2] = {0, 0};  // store columns of X and Y
  char marker[2] = {0, 0};  // 'T' or 'F' when the axis is exactly the time or frequency
  int firstUsable = 0;
  int currentSample = -1;
  std::vector<int> runFirst, runLast;
  bool digital = false;
  // Numeric output: the columns printed and their widths.
  bool printColumn[2] = {false, false};
  int columnWidth[2] = {0, 0};
  int unitIndex[2] = {-1, -1};
  bool xWentBack = false;

  PlotCurve() = default;
  PlotCurve(const PlotCurve&) = delete;
  PlotCurve& operator=(const PlotCurve&) = delete;

  bool IsTransformCurve(int analysis) const;
  void ResetAxisRange(int axis);
};

// Upper-cases the text and removes every blank outside double quotes.
void NormalizeExpressionText(std::string& text);

}  // namespace kv
