/*
 * Answers what compiled expressions ask about a run by passing each question to the engine's
 * solution, the digital node table, the built circuit or the plotted curves. One shared context
 * object holds the run's circuit, analysis number, AC solution pointer and noise values. The free
 * functions fill it: installing comes first and clears the AC solution and the noise, so those two
 * are set afterwards, point by point. Node and variable lookups hand out addresses, so an
 * expression reads present values without a new lookup.
 */
#include "analysis/run_expressions.h"

#include "analysis/ac_run.h"

#include <string>

#include "expr/expression_context.h"

#include "digital/digital_netlist.h"
#include "engine/engine_state.h"
#include "engine/run_variables.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/digital_build.h"
#include "netlist/netlist_circuit.h"
#include "netlist/part_quantities.h"

namespace kv {

namespace {

class RunExpressionContext : public ExpressionContext {
 public:
  NetlistCircuit* circuit = nullptr;
  int analysis = 0;              // 0 transient, 1 AC, 2 DC
  // Borrowed, not copied: the array must stay alive until it is replaced or set to null. Being
  // non-null is also what makes RealSolution() answer false.
  const double* acSolution = nullptr;
  double outputNoise = 0.0, inputNoise = 0.0;

  int AnalysisIndex() override { return analysis; }
  double* RunVariableAddress(RunVar v) override;
  bool HasNodeVoltages() override { return circuit != nullptr; }
  bool HasDigitalStates() override { return circuit != nullptr && DigitalNodeCount() > 0; }
  const uint16_t* DigitalStateAddress(int node) override;
  int FindNodeNumber(const char* name, int line, bool digital) override;
  int NodeCount(bool digital) override;
  double* NodeVoltageAddress(int node) override;
  bool RealSolution() override { return acSolution == nullptr; }
  void ComplexNodeValue(int node, double* re, double* im) override;
  int ResolvePartQuantity(const PredefinedName& row, const char* part, int mark, PartQuantity& out) override;
  int ResolveDeviceBetweenNodes(const PredefinedName& row, int a, int b, int mark, PartQuantity& out) override;
  void MarkPowerTotals(int mark) override;
  bool ExpandSymbols(const char* text, std::string& out) override;
  double Noise(bool input) override { return input ? inputNoise : outputNoise; }
  void PreviousFrequencies(double* previous, double* beforeThat) override {
    if (analysis == 1) ACPreviousFrequencies(previous, beforeThat);
    else *previous = *beforeThat = 0;
  }
  // The plotted curves answer for themselves.
  ExpressionContext* curves = nullptr;
  // The four curve questions go to `curves` when it is set. Otherwise the base class answers,
  // except for CurveSample, which gives 0.
  int LinkPlottedCurves(CompiledExpression& expr, int code) override {
    return curves ? curves->LinkPlottedCurves(expr, code) : ExpressionContext::LinkPlottedCurves(expr, code);
  }
  int CheckPhaseMarginCurve(int curveRef) override {
    return curves ? curves->CheckPhaseMarginCurve(curveRef) : ExpressionContext::CheckPhaseMarginCurve(curveRef);
  }
  double CurveSample(int curveRef, int sample) override {
    return curves ? curves->CurveSample(curveRef, sample) : 0.0;
  }
  int EvaluatePerformance(int opCode, int curveRef, CompiledExpression* condition, const double* args, int n,
                          void* performanceContext, double* value) override {
    if (curves)
      return curves->EvaluatePerformance(opCode, curveRef, condition, args, n, performanceContext, value);
    return ExpressionContext::EvaluatePerformance(opCode, curveRef, condition, args, n, performanceContext, value);
  }

 private:
  double zero_ = 0.0;
};

// A single instance for the whole program, so its address identifies the run's context in the
// comparisons below.
RunExpressionContext& Context() {
  static RunExpressionContext context;
  return context;
}

constexpr int kMsgNoSuchPart = 10412;

// The sign is tested before the cast, since a negative index would turn into a huge size_t.
double* SolutionEntry(int index) {
  auto& s = gEngine.Solution;
  return index >= 0 && size_t(index) < s.size() ? &s[size_t(index)] : nullptr;
}

}  // namespace

// `curves` is left as it was: it is set and put back separately through SetRunCurveContext.
void InstallRunExpressionContext(NetlistCircuit* circuit, int analysis) {
  RunExpressionContext& c = Context();
  c.circuit = circuit;
  c.analysis = analysis;
  c.acSolution = nullptr;
  c.outputNoise = c.inputNoise = 0.0;
  SetExpressionContext(&c);
}

void RemoveRunExpressionContext() {
  // A context that someone else installed in the meantime stays in place.
  if (&GetExpressionContext() == &Context()) SetExpressionContext(nullptr);
}

ExpressionContext* SetRunCurveContext(ExpressionContext* curves) {
  ExpressionContext* previous = Context().curves;
  Context().curves = curves;
  return previous;
}

bool IsRunExpressionContext(const ExpressionContext* context) { return context == &Context(); }

void SetRunComplexSolution(const double* values) { Context().acSolution = values; }

void SetRunNoise(double output, double input) {
  Context().outputNoise = output;
  Context().inputNoise = input;
}

const double* RunTimeVariable() { return RunVariableStorage(RunVar::Time); }
const double* RunFrequencyVariable() { return RunVariableStorage(RunVar::Freq); }

double* RunExpressionContext::RunVariableAddress(RunVar v) {
  if (double* storage = RunVariableStorage(v)) return storage;
  return ExpressionContext::RunVariableAddress(v);
}

int RunExpressionContext::FindNodeNumber(const char* name, int, bool digital) {
  if (!circuit || !name) return -1;
  if (digital) return FindDigitalNode(*circuit, name, 1);
  // Ground is answered here without a name search. Only the exact text "0" matches; "00" goes on
  // to the lookup.
  if (name[0] == '0' && name[1] == 0) return 0;
  const int n = FindBuiltNode(*circuit, name);
  // The upper bound is inclusive because 0 is ground: with 5 analog nodes, 5 is accepted and 6
  // gives -1.
  return n >= 0 && n <= GetBuildState().analogNodeCount ? n : -1;
}

int RunExpressionContext::NodeCount(bool digital) {
  return digital ? DigitalNodeCount() : GetBuildState().analogNodeCount;
}

// The simulator's state of the digital node; its table is sized once when
// the circuit is built and lives until the build is released.
const uint16_t* RunExpressionContext::DigitalStateAddress(int node) {
  if (node >= 0 && size_t(node) < gDigital.nodeState.size()) return &gDigital.nodeState[size_t(node)];
  // A node outside the table reads as unknown, so the caller gets a valid address for any number.
  static const uint16_t unknown = kStateX;
  return &unknown;
}

double* RunExpressionContext::NodeVoltageAddress(int node) {
  if (double* v = SolutionEntry(node)) return v;
  // Cleared at every request, because the pointer is writable and an earlier holder may have
  // stored something there.
  zero_ = 0.0;
  return &zero_;
}

void RunExpressionContext::ComplexNodeValue(int node, double* re, double* im) {
  *re = *im = 0.0;
  // Ground stays 0 + 0i, as does every node while no AC solution is set. Node 3 reads entries 6
  // and 7, so the array must reach index 2 * node + 1.
  if (acSolution && node > 0) {
    *re = acSolution[2 * node];
    *im = acSolution[2 * node + 1];
  }
}

int RunExpressionContext::ResolvePartQuantity(const PredefinedName& row, const char* part, int mark,
                                              PartQuantity& out) {
  if (!circuit || !part) return kMsgNoSuchPart;
  const SpicePart* p = circuit->FindPartByName(part, 1);
  if (!p) return kMsgNoSuchPart;
  // The comparison tells the resolver whether this is an AC run; its return code is passed on
  // unchanged.
  return ResolveBuiltPartQuantity(*circuit, *p, row, mark, analysis == 1, out);
}

int RunExpressionContext::ResolveDeviceBetweenNodes(const PredefinedName& row, int a, int b, int mark,
                                                    PartQuantity& out) {
  return ResolveBuiltDeviceBetweenNodes(row, a, b, mark, analysis == 1, out);
}

void RunExpressionContext::MarkPowerTotals(int mark) { MarkBuiltPowerTotals(mark); }

bool RunExpressionContext::ExpandSymbols(const char* text, std::string& out) {
  if (!circuit) return ExpressionContext::ExpandSymbols(text, out);
  // ExpandText reports success as 0, which becomes true here; null text is expanded as empty.
  return circuit->symbols.ExpandText(out, 1, text ? text : "", false) == 0;
}

}  // namespace kv
