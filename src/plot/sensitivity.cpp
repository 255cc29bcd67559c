#include "plot/sensitivity.h"

#include "analysis/stepping.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "plot/perturbation.h"

namespace kv {

namespace {

constexpr int kMsgReported = 15055;
constexpr double kStep = 1.001;  // an input is raised by 0.1 %

std::string Number(double x) {
  char b[40];
  FormatC(b, sizeof b, "%g", x);
  return b;
}

// Evaluates the non-empty outputs at the solution: values and codes.
void EvaluateOutputs(PerturbationContext& context, const std::vector<std::string>& outputs, std::vector<double>& values,
                     std::vector<int>& codes) {
  values.assign(outputs.size(), 0.0);
  codes.assign(outputs.size(), 0);
  for (size_t j = 0; j < outputs.size(); ++j)
    if (!outputs[j].empty()) codes[j] = context.EvaluateExpression(outputs[j], &values[j]);
}

}  // namespace

std::vector<SensitivityRow> CalculateSensitivity(CCTDraw* doc, const std::vector<std::string>& outputs,
                                                 const std::vector<SensitivityInput>& inputs) {
  std::vector<SensitivityRow> rows;
  std::vector<double> nominal;
  std::vector<int> nominalCodes;
  {
    PerturbationContext context(doc, kAnalysisValueSensitivity);
    if (!context.Enter(0)) return rows;
    if (context.Run([] { return 0; }, [&] { EvaluateOutputs(context, outputs, nominal, nominalCodes); })) return rows;
  }
  for (const SensitivityInput& input : inputs) {
    SensitivityRow row;
    PerturbationContext context(doc, kAnalysisValueSensitivity);
    if (!context.Enter(0)) {
      row.error = kMsgReported;
      rows.push_back(row);
      break;
    }
    // The record finds the input and keeps its nominal value (From 1 is
    // written at first, the run's start writes the raised value).
    StepParam record;
    record.name = input.target;
    record.param = input.param;
    record.from = "1";
    record.to = "2";
    record.value = "1.001";
    record.flags = input.kind | kStepLog | kStepOn;
    if (int code = ResolveStepParam(record, *context.Circuit(), true)) {
      row.error = code;
      rows.push_back(row);
      continue;
    }
    ApplyStepParam(record, kStepBegin, true);
    const double x0 = record.savedNominal;
    double x1 = x0;
    row.nominal = x0;
    std::vector<double> perturbed;
    std::vector<int> codes;
    if (x0 != 0.0) {
      row.error = context.Run(
          [&] {
            record.current = x0 * kStep;
            const int code = ApplyStepParam(record, kStepReapply, true);
            x1 = record.current;
            return code;
          },
          [&] { EvaluateOutputs(context, outputs, perturbed, codes); });
    }
    ApplyStepParam(record, kStepRestore, true);
    const double dx = x0 - x1;
    for (size_t j = 0; j < outputs.size(); ++j) {
      std::string a, r;
      if (outputs[j].empty()) {
      } else if (x0 == 0.0) {
        a = r = "N/A";
      } else if (nominalCodes[j] || row.error || (j < codes.size() && codes[j])) {
        a = r = "error";
      } else {
        const double s = dx == 0.0 ? 0.0 : (nominal[j] - perturbed[j]) / dx;
        a = dx == 0.0 ? "inf" : Number(s);
        r = dx != 0.0 && nominal[j] != 0.0 ? Number(x0 / nominal[j] * s) : "inf";
      }
      row.absolute.push_back(a);
      row.relative.push_back(r);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kv
