// Monte Carlo's "Report When": the condition compiled before the runs and,
// after each run for which it holds, the models whose values differ from
// their nominal values written into the numeric output (the lines that
// File > Load MC File reads back to rebuild the failed case).
#include <cstring>

#include "analysis/monte_carlo.h"
#include "analysis/run_control.h"
#include "analysis/stepping.h"
#include "circuit/analysis_records.h"
#include "core/char_classes.h"
#include "core/run_state.h"
#include "core/text_stream.h"
#include "engine/model_record.h"
#include "expr/compiled_expression.h"
#include "expr/predefined_names.h"
#include "netlist/model_table.h"
#include "netlist/model_types.h"
#include "platform/window_types.h"
#include "plot/analysis_plot_view.h"
#include "plot/plot_expressions.h"
#include "ui/frame_view.h"

namespace kv {

namespace {

constexpr int kMsgReported = 15055;
constexpr unsigned kCmdMonteCarloOptions = 17145;
constexpr uint32_t kReportCompileFlags = 510016;

// The lines of one failing case: a header, then for each toleranced model
// whose values moved the parts that use it and its statement.
void ReportMonteCarloFailure(CTextStream& out, const std::string& condition) {
  bool header = false;
  for (int type = 0; type < kModelTypeCount; ++type)
    for (const auto& m : gModelLists[type]) {
      if (!m->HasTolerances()) continue;
      // The toleranced parameters take the run's values, the others keep
      // what the statement gave (the temperature passes fill some in).
      const ModelTypeInfo& info = ModelType(type);
      std::vector<ModelSlot> slots(size_t(info.namedCount) + 1);
      bool moved = false;
      for (size_t k = 0; k < m->ownValues.size() && k < slots.size(); ++k) {
        const bool toleranced = k < m->tolerances.size() && (m->tolerances[k].HasLot() || m->tolerances[k].HasDev());
        slots[k].number = toleranced && k < m->values.size() ? m->values[k] : m->ownValues[k];
        moved |= toleranced && slots[k].number != m->ownValues[k];
      }
      if (!moved) continue;
      std::string statement = FormatModelStatement(type, 2, slots.data(), info.shownCount, m->name, nullptr, nullptr);
      if (statement.find('=') == std::string::npos) continue;
      if (!header) out.Print("%s occurred for the following parameters:\n", condition.c_str());
      header = true;
      std::string text;
      for (char c : statement)
        if (c != '\r') text += c;
      out.Print("model for:");
      for (const std::string& part : m->partNames) out.Print("%s ", part.c_str());
      out.Print("\n%s\n", text.c_str());
    }
}

}  // namespace

bool CG2DDraw::CompileReportWhen(int analysis) {
  reportWhen_.reset();
  MonteCarloOptions& options = Analysis().monteCarlo[analysis];
  if (monteCarloCases_ <= 1 || GetStepping().active || options.performance.empty()) return true;
  // Upper-cased, without blanks, signs folded.
  std::string text;
  for (char c : options.performance)
    if (c != ' ' && c != '\t') text += UpperChar(c);
  NormalizeSigns(text.data());
  text.resize(std::strlen(text.c_str()));
  options.performance = text;
  auto compiled = std::make_unique<CompiledExpression>();
  // The condition names the plotted curves (a performance function measures
  // the run just finished) or the run's quantities at its last point.
  PlotExpressionScope curves(*this);
  ExpressionCompiler compiler;
  compiler.Init(options.performance.c_str(), compiled.get(), (1u << analysis) | kUseCurve | kUseGeneral,
                kReportCompileFlags);
  if (int code = compiler.Compile()) {
    ReportRunError(kFieldNone, 0, -1, options.performance.c_str(), code == kMsgReported ? kMsgReported : code);
    if (!GetRunControl().batchMode)
      if (platform::CMDIFrameWnd* main = GetMainMDIFrame()) main->PostMessage(platform::WM_COMMAND, kCmdMonteCarloOptions);
    return false;
  }
  reportWhen_ = std::move(compiled);
  return true;
}

void CG2DDraw::CheckMonteCarloFailure() {
  if (!reportWhen_ || !numericOutput_ || !GetMonteCarlo().active) return;
  double value = 0.0;
  if (runCount <= 0 || EvaluatePlotExpression(*this, *reportWhen_, runCount - 1, &value) != 0 || value == 0.0) return;
  ReportMonteCarloFailure(*numericOutput_, Analysis().monteCarlo[currentAnalysis].performance);
}

}  // namespace kv
