/*
 * Solves single operating points of a document's circuit with small changes made to its sources,
 * and evaluates expressions at the solution. PerturbationContext owns the quiet analysis: Enter
 * builds it, Run solves once with the caller's start and end hooks, and Leave releases it. The
 * circuit and view are handed out only while a build succeeded. PerturbSource is the change a
 * start hook can make, and EvaluateExpression is meant for the end hook, while the solution
 * stands.
 */
#include "plot/perturbation.h"

#include <vector>

#include "analysis/stepping.h"
#include "circuit/component_kind_table.h"
#include "devices/function_source.h"
#include "devices/independent_source.h"
#include "engine/model_record.h"
#include "expr/compiled_expression.h"
#include "expr/expression_context.h"
#include "expr/predefined_names.h"
#include "generated/model_slots.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "plot/analysis_plot_view.h"
#include "plot/dynamic_dc.h"

namespace kv {

namespace {
constexpr double kSourceStep = 1e-6;
constexpr int kMsgReported = 15055;
}  // namespace

PerturbationContext::PerturbationContext(CCTDraw* doc, int analysisValue) : doc_(doc), analysisValue_(analysisValue) {}

PerturbationContext::~PerturbationContext() { Leave(); }

// An earlier analysis is left first, so a context never holds two. The requested mode is visible
// in the public field only while QuietAnalysis is being constructed, then returns to 0.
bool PerturbationContext::Enter(int enterMode) {
  Leave();
  mode = enterMode;
  quiet_ = std::make_unique<QuietAnalysis>(doc_, analysisValue_);
  mode = 0;
  return InAnalysis();
}

void PerturbationContext::Leave() {
  if (!quiet_) return;
  // The view is touched only after a successful build, the same condition under which View() gives
  // it out.
  if (quiet_->BuildResult() == 0) {
    quiet_->View().runStartHook = nullptr;
    quiet_->View().runEndHook = nullptr;
  }
  quiet_.reset();
}

bool PerturbationContext::InAnalysis() const { return quiet_ && quiet_->BuildResult() == 0; }

NetlistCircuit* PerturbationContext::Circuit() { return InAnalysis() ? &quiet_->Circuit() : nullptr; }

CG2DDraw* PerturbationContext::View() { return InAnalysis() ? &quiet_->View() : nullptr; }

int PerturbationContext::Run(const std::function<int()>& start, const std::function<void()>& end) {
  if (!InAnalysis()) return kMsgReported;
  CG2DDraw& view = quiet_->View();
  view.runStartHook = start;
  view.runEndHook = end;
  const int code = quiet_->SolveOperatingPoint();
  // The hooks may refer to the caller's local variables, so they must not outlive this call,
  // whether the solution succeeded or failed.
  view.runStartHook = nullptr;
  view.runEndHook = nullptr;
  return code;
}

int PerturbationContext::EvaluateExpression(const std::string& text, double* value) {
  std::string expanded;
  if (!GetExpressionContext().ExpandSymbols(text.c_str(), expanded)) expanded = text;
  // NormalizeSigns edits the text in place, so it gets a writable, null-terminated copy. If
  // symbols cannot be expanded, that copy holds the text as given.
  std::vector<char> buffer(expanded.begin(), expanded.end());
  buffer.push_back('\0');
  NormalizeSigns(buffer.data());
  CompiledExpression compiled;
  ExpressionCompiler compiler;
  // Measured like a curve of the transient analysis, at its operating point.
  compiler.Init(buffer.data(), &compiled, kUseTransient | kUseCurve, 0x840);
  compiler.owner = doc_;
  if (int code = compiler.Compile()) return code;
  double result[2] = {0.0, 0.0};
  if (int code = compiled.Evaluate(result)) return code;
  *value = result[0];
  return 0;
}

bool IsTransferSourceKind(int kind) {
  switch (kind) {
    case kKindISpice: case kKindPulseSource: case kKindUserSource: case kKindSineSource: case kKindVSpice:
    case kKindNfi: case kKindNfv:
      return true;
    default: return false;
  }
}

bool IsCurrentSourceKind(int kind) { return kind == kKindISpice || kind == kKindNfi; }

int FindSourceKind(NetlistCircuit& c, const std::string& name) {
  const std::string upper = AsciiUpperString(name);
  // An empty name gives 0 without a search of the circuit.
  if (upper.empty()) return 0;
  const SpicePart* part = c.FindPartByName(upper, 1);
  return part && IsTransferSourceKind(part->kind) ? part->kind : 0;
}

bool PerturbSource(NetlistCircuit& c, const std::string& name, int kind) {
  if (!IsTransferSourceKind(kind)) return false;
  ModelRecord* model = nullptr;
  DeviceRecord* device = nullptr;
  if (!FindStepPart(c, AsciiUpperString(name), &model, &device)) return false;
  // The source's own perturbation is raised where its record has one; a null device fails these
  // casts and leaves the model branches. The step is added to what is there, so two calls on the
  // same built circuit give 2e-6. The size tests keep the index inside the model's values.
  if (auto* s = dynamic_cast<SpiceSourceRecord*>(device)) {
    s->perturbation += kSourceStep;
  } else if (auto* u = dynamic_cast<UserSourceRecord*>(device)) {
    u->perturbation += kSourceStep;
  } else if (auto* f = dynamic_cast<FunctionSourceRecord*>(device)) {
    f->perturbation += kSourceStep;
  } else if (model && kind == kKindPulseSource && model->values.size() > size_t(PULModel::VZERO)) {
    // The pulse's first level (VZERO) and the sine's offset (DC) are where
    // the operating point stands.
    model->values[PULModel::VZERO] += kSourceStep;
  } else if (model && kind == kKindSineSource && model->values.size() > size_t(SINModel::DC)) {
    model->values[SINModel::DC] += kSourceStep;
  }
  return true;
}

}  // namespace kv
