/*
 * Connects the expression compiler and evaluator to the curves of a plot, so that a performance
 * function can measure one stored run of a plotted curve. Compiling replaces token sequences that
 * match a curve's expression with references to that curve; evaluating resolves those references
 * and scans the curve's data. Both work through a single shared context that holds the current
 * view and run. A scope object puts that context in place and restores the earlier state on exit,
 * so it must exist before the context is used. The last scan outlives the scope.
 */
#include "plot/plot_expressions.h"

#include <algorithm>
#include <vector>

#include "analysis/run_expressions.h"
#include "core/char_classes.h"
#include "core/text_helpers.h"
#include "core/messages.h"
#include "engine/sim_options.h"
#include "expr/compiled_expression.h"
#include "expr/expression_context.h"
#include "plot/analysis_plot_view.h"
#include "plot/performance_functions.h"
#include "plot/plot_curve.h"

namespace kv {

namespace {

constexpr int kMsgPhaseFormNeeded = 5451, kMsgPhasePartnerNeeded = 5450;

// The plotted curves as the expression language sees them: a reference to
// curve k is 2k for its X expression, 2k + 1 for its Y expression.
class CurveContext : public ExpressionContext {
 public:
  // Null until a scope sets it; references then resolve to no curve and linking replaces nothing.
  CANDraw* view = nullptr;
  int run = 0;
  CurveScan last;

  int LinkPlottedCurves(CompiledExpression& expr, int code) override;
  int CheckPhaseMarginCurve(int curveRef) override;
  double CurveSample(int curveRef, int sample) override;
  int EvaluatePerformance(int opCode, int curveRef, CompiledExpression* condition, const double* args, int n,
                          void* performanceContext, double* value) override;

  // References 6 and 7 both give curve 3, as the low bit picks the axis. Negative values need
  // their own test: -1 / 2 is 0 in C++ and would otherwise pass as curve 0.
  PlotCurve* Curve(int curveRef) const {
    const int k = curveRef / 2;
    if (!view || curveRef < 0 || size_t(k) >= view->curves.size()) return nullptr;
    return view->curves[size_t(k)].get();
  }
};

// One instance serves all scopes, which is why each scope saves the view and run it finds and puts
// them back.
CurveContext& Curves() {
  static CurveContext context;
  return context;
}

// Two tokens read the same quantity. A state cell (a hidden constant the
// stateful functions keep their history in) differs by its history alone.
bool SameToken(const ExpressionToken& a, const ExpressionToken& b) {
  if (a.opCode != b.opCode || a.hidden != b.hidden || a.digital != b.digital) return false;
  const TokenValue &u = a.value, &v = b.value;
  if (u.address != v.address || u.pointer != v.pointer || u.index != v.index) return false;
  const bool stateCell = a.opCode == 10 && a.hidden;
  return stateCell || (u.re == v.re && u.im == v.im);
}

// Tries to match a curve's whole token list at each position of the expression. If the Y
// expression of curve 1 has three tokens and matches at t, the two tokens after t are deleted and
// t becomes a one-operand reference with index 3.
int CurveContext::LinkPlottedCurves(CompiledExpression& expr, int code) {
  if (view) {
    struct Candidate {
      const CompiledExpression* e;
      int ref;
    };
    std::vector<Candidate> candidates;
    for (size_t k = 0; k < view->curves.size(); ++k)
      for (int axis = 0; axis < 2; ++axis) {
        const CompiledExpression& e = view->curves[k]->expr[axis];
        if (e.TokenCount() > 0) candidates.push_back({&e, int(2 * k) + axis});
      }
    // The longest first, so that a curve of V(A)-V(B) wins over one of V(A).
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.e->TokenCount() > b.e->TokenCount(); });
    for (ExpressionToken* t = expr.First(); t; t = NextItem(t))
      for (const Candidate& c : candidates) {
        const ExpressionToken* a = t;
        const ExpressionToken* b = c.e->First();
        while (a && b && SameToken(*a, *b)) {
          a = NextItem(a);
          b = NextItem(b);
        }
        // Tokens left in b mean that the curve's expression matched in part at most; it has to
        // match to its end.
        if (b) continue;
        // The successor is read before Delete, since d can't be followed afterwards. The loop
        // stops at a, the first token beyond the match, where the outer loop then goes on.
        for (ExpressionToken* d = NextItem(t); d && d != a;) {
          ExpressionToken* next = NextItem(d);
          expr.tokens.Delete(d);
          d = next;
        }
        t->opCode = int16_t(code);
        t->operand = 1;
        t->hidden = 0;
        t->digital = 0;
        t->value = TokenValue{};
        t->value.index = c.ref;
        break;
      }
  }
  // Searched after the replacements, so variables already absorbed into a curve reference are no
  // longer found.
  return expr.FindWaveformVariable(nullptr);
}

// Requires a Y reference (odd) whose last token, the outermost operation, is PH or DB.
// FindPhasePair reports its own failure, hence the different return code.
int CurveContext::CheckPhaseMarginCurve(int curveRef) {
  PlotCurve* c = Curve(curveRef);
  if (!c || (curveRef & 1) != 1 || c->marker[0] != 'F') return kMsgPhaseMargin;
  const ExpressionToken* outer = c->expr[1].Last();
  if (!outer || (outer->opCode != kOpPh && outer->opCode != kOpDb)) return kMsgPhaseMargin;
  return FindPhasePair(*view, *c) ? 0 : kPerfNotFound;
}

double CurveContext::CurveSample(int curveRef, int sample) {
  const PlotCurve* c = Curve(curveRef);
  return c ? view->GetSample(c->column[curveRef & 1], sample) : 0.0;
}

int CurveContext::EvaluatePerformance(int opCode, int curveRef, CompiledExpression* condition, const double* args,
                                      int n, void*, double* value) {
  *value = 0.0;
  // The opcodes of the performance functions are consecutive, so the offset from the first is the
  // function's index.
  const int index = opCode - kPerfFirstOp;
  CurveScan scan;
  scan.view = view;
  scan.curve = Curve(curveRef);
  scan.condition = condition;
  scan.run = run;
  scan.performanceM = gSimOptions.PERFORM_M;
  if (!scan.curve) return kPerfNotFound;
  // Arguments that the call leaves out keep the defaults of PerfArgs.
  PerfArgs a;
  if (n > 0) a.n = args[0];
  if (n > 1) a.level1 = args[1];
  if (n > 2) a.level2 = args[2];
  if (index == kPerfFunctionCount - 1) {
    // The pair is checked when the call compiles; a silent look-up here.
    scan.phasePartner = nullptr;
    // The text from the first parenthesis on is the argument. Without one, find gives npos, and
    // the min turns that into the length: substr then yields an empty string instead of throwing.
    const std::string from = scan.curve->yText.substr(std::min(scan.curve->yText.find('('), scan.curve->yText.size()));
    for (auto& other : view->curves)
      if (other.get() != scan.curve && other->expr[1].Last() && scan.curve->expr[1].Last() &&
          other->expr[1].Last()->opCode != scan.curve->expr[1].Last()->opCode &&
          EqualsNoCase(other->yText.substr(std::min(other->yText.find('('), other->yText.size())).c_str(),
                       from.c_str()))
        scan.phasePartner = other.get();
  }
  const int code = scan.EvaluateFunction(index, a);
  // Stored whatever code the function returned. An unresolved curve has returned earlier and
  // leaves the previous scan in place.
  last = scan;
  *value = scan.value;
  return code;
}

}  // namespace

// For a Y text of PH(V(1)), the argument is "(V(1))" and the wanted operation DB, so a curve
// DB(V(1)) is the partner, letter case aside. If there is none, the message names DB(V(1)) as the
// curve to plot.
PlotCurve* FindPhasePair(CANDraw& view, const PlotCurve& curve) {
  const ExpressionToken* outer = curve.expr[1].Last();
  const size_t open = curve.yText.find('(');
  const int op = outer ? outer->opCode : 0;
  if (open == std::string::npos || (op != kOpPh && op != kOpDb)) {
    ReportMessage("E", kMsgPhaseFormNeeded);
    return nullptr;
  }
  // The partner is the same argument in the other form.
  const std::string argument = curve.yText.substr(open);
  const int wanted = op == kOpPh ? kOpDb : kOpPh;
  for (auto& other : view.curves) {
    const ExpressionToken* o = other->expr[1].Last();
    const size_t p = other->yText.find('(');
    if (other.get() != &curve && o && o->opCode == wanted && p != std::string::npos &&
        EqualsNoCase(other->yText.substr(p).c_str(), argument.c_str()))
      return other.get();
  }
  const std::string partner = std::string(op == kOpPh ? "DB" : "PH") + argument;
  ReportMessage("E", kMsgPhasePartnerNeeded, partner.c_str());
  return nullptr;
}

// The old state is read before anything is replaced. A null previousContext_ tells the destructor
// that no expression context was installed here, as happens when a run context, perhaps from an
// enclosing scope, was already in place.
PlotExpressionScope::PlotExpressionScope(CG2DDraw& view) {
  CurveContext& c = Curves();
  previousView_ = c.view;
  previousRun_ = c.run;
  c.view = &view;
  previousContext_ = &GetExpressionContext();
  // A run in progress keeps its context (its AC solution, its noise).
  if (!IsRunExpressionContext(&GetExpressionContext()))
    InstallRunExpressionContext(view.CircuitOrNull(), std::clamp(view.currentAnalysis, 0, 2));
  else
    previousContext_ = nullptr;
  previousCurves_ = SetRunCurveContext(&c);
}

PlotExpressionScope::~PlotExpressionScope() {
  CurveContext& c = Curves();
  SetRunCurveContext(static_cast<ExpressionContext*>(previousCurves_));
  c.view = previousView_;
  c.run = previousRun_;
  if (previousContext_) SetExpressionContext(static_cast<ExpressionContext*>(previousContext_));
}

int CompilePlotExpression(CG2DDraw& view, const std::string& text, CompiledExpression& out, void* owner) {
  PlotExpressionScope scope(view);
  out.Free();
  return out.CompileText(text.c_str(), owner);
}

int EvaluatePlotExpression(CG2DDraw& view, CompiledExpression& expr, int run, double* value) {
  PlotExpressionScope scope(view);
  // Set after the scope has saved the old run number, so its destructor brings that back.
  Curves().run = run;
  double v[2] = {0.0, 0.0};
  const int code = expr.Evaluate(v);
  *value = v[0];
  return code;
}

// Refers to the shared context's own record, which the next performance function overwrites; copy
// it to keep it longer.
const CurveScan& LastPerformanceScan() { return Curves().last; }

}  // namespace kv
