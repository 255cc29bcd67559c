// Expressions over the runs of an analysis plot: a performance function's
// waveform argument, and the condition beside it, name plotted curves; the
// call then measures one stored run of that curve. While a scope is in
// place the expression context answers for the view's curves.
#pragma once

#include <string>

namespace kv {

class CANDraw;
class CG2DDraw;
struct CompiledExpression;
struct CurveScan;
struct PlotCurve;

// Puts the analysis's expression context (its circuit's nodes and parts)
// in place with the view's curves behind it, and restores what was there.
// Nested scopes of one view are allowed.
class PlotExpressionScope {
 public:
  explicit PlotExpressionScope(CG2DDraw& view);
  ~PlotExpressionScope();
  PlotExpressionScope(const PlotExpressionScope&) = delete;
  PlotExpressionScope& operator=(const PlotExpressionScope&) = delete;

 private:
  void* previousContext_;
  void* previousCurves_;
  CANDraw* previousView_;
  int previousRun_;
};

// Compiles a text against the view's curves for its analysis (the
// performance plot, the histogram and the 3D plot measure runs this way):
// symbols expanded, the waveform variables refused; 0, or 15055 once the
// compiler has reported. `owner` owns the messages.
int CompilePlotExpression(CG2DDraw& view, const std::string& text, CompiledExpression& out, void* owner);
// Evaluates such an expression with its performance functions measuring
// run `run`; 0 with the value, else the failure (15055: not found).
int EvaluatePlotExpression(CG2DDraw& view, CompiledExpression& expr, int run, double* value);

// The scan of the last performance function evaluated (where its points
// lie, for the cursors of the Go To tool).
const CurveScan& LastPerformanceScan();

// A gain curve DB(x) and its phase curve PH(x) find each other: the
// partner of a curve whose Y expression is PH(...) or DB(...), among the
// view's curves; null after reporting 5451 (no such form) or 5450 (the
// partner is not plotted).
PlotCurve* FindPhasePair(CANDraw& view, const PlotCurve& curve);

}  // namespace kv
