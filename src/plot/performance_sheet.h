// The performance-function page: Go To Performance of the 2D plot moves the
// cursors to the points a measurement finds on a run of a curve, and the
// chooser gives other dialogs (Monte Carlo's Report When) the text of a
// call.
#pragma once

#include <string>

namespace kv {

class CG2DDraw;

// One call as the page edits it.
struct PerformanceCall {
  int function = 0;        // 0 Rise_Time ... 21 Phase_Margin
  int curve = 0;           // among the view's curves
  std::string expression;  // the curve's Y expression; empty for none
  std::string condition = "1";
  double args[3] = {1, 1, 2};  // N and the levels, as many as the function takes
};

// Name(expression[,condition,arguments]): "?" for a missing expression; the
// condition and "%.8g" of each argument only for functions that take them.
std::string FormatPerformanceCall(const PerformanceCall& call);

// The chooser ("Get Perfomance Function"): the page alone over the curves
// of the analysis plot; true with the call text on OK.
bool EditPerformanceFunction(std::string* text);

// The remembered curve's Y text when the analysis plot has a curve of that
// text (case ignored), else its first curve's; "?" without a plot.
std::string CurrentPerformanceCurveName();
// The remembered call over that curve.
std::string FormatCurrentPerformanceCall();

// Go To Performance: the sheet of the page and the cases page beside the
// main window; `run` is the run of the active curve's left cursor.
int RunGoToPerformanceSheet(CG2DDraw& view, int run);

}  // namespace kv
