/*
 * Finds how strongly output expressions react to inputs by finite differences: one nominal
 * evaluation, then a perturbed one per input at 1.001 times its nominal value, with the quotients
 * turned into texts. Component and model inputs are stepped inside the circuit already built,
 * through a step record that is begun, reapplied and restored. A symbolic input needs the circuit
 * built again with a lookup callback installed for the length of that build. Rows come in input
 * order, so row i belongs to input i, but a stop or a failure can leave fewer rows than inputs.
 */
#include "plot/sensitivity.h"

#include "analysis/stepping.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/text_helpers.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/symbol_table.h"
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
  // Both vectors get one slot per output, empty ones included, so index j means the same output in
  // all of them.
  values.assign(outputs.size(), 0.0);
  codes.assign(outputs.size(), 0);
  for (size_t j = 0; j < outputs.size(); ++j)
    if (!outputs[j].empty()) codes[j] = context.EvaluateExpression(outputs[j], &values[j]);
}

// A symbol's value in the build: the raised value while the perturbed
// run's circuit is built.
struct RaisedSymbol {
  std::string upperName, value;
};
// Answers for one symbol and returns false for the rest. The name is compared in upper case, so
// upperName must already be upper-cased.
bool RaisedSymbolValue(const std::string& qualifiedName, std::string* value, void* context) {
  const auto* raised = static_cast<const RaisedSymbol*>(context);
  if (AsciiUpperString(qualifiedName) != raised->upperName) return false;
  *value = raised->value;
  return true;
}

// The value of a plain numeric symbol of the built circuit (0 when none).
double SymbolValue(const NetlistCircuit& c, const std::string& upperName) {
  // Scope 1 is searched before scope 0, so an entry there wins over one of the same name in scope
  // 0.
  for (int scope : {1, 0})
    if (scope < c.symbols.ScopeCount())
      if (const SymbolEntry* e = c.symbols.FindEntry(upperName, scope); e && !e->IsFunction())
        return e->evaluatedValue;
  return 0.0;
}

}  // namespace

std::vector<SensitivityRow> CalculateSensitivity(CCTDraw* doc, const std::vector<std::string>& outputs,
                                                 const std::vector<SensitivityInput>& inputs,
                                                 const SensitivityWatch* watch) {
  std::vector<SensitivityRow> rows;
  std::vector<double> nominal;
  std::vector<int> nominalCodes;
  {
    PerturbationContext context(doc, kAnalysisValueSensitivity);
    if (!context.Enter(0)) return rows;
    if (context.Run([] { return 0; }, [&] { EvaluateOutputs(context, outputs, nominal, nominalCodes); })) return rows;
  }
  bool nominalFailed = false;
  for (int code : nominalCodes) nominalFailed = nominalFailed || code != 0;
  for (const SensitivityInput& input : inputs) {
    if (watch && watch->stop && watch->stop()) break;
    if (watch && watch->computing) watch->computing(&input);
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
      // This row keeps nominal 0 and has no output texts, so a caller must test that before
      // indexing them.
      rows.push_back(row);
      continue;
    }
    const bool symbolic = (input.kind & kStepSymbolic) != 0;
    double x0 = 0.0, x1 = 0.0;
    if (symbolic) {
      x0 = SymbolValue(*context.Circuit(), AsciiUpperString(TrimmedCopy(input.target)));
    } else {
      ApplyStepParam(record, kStepBegin, true);
      x0 = record.savedNominal;
    }
    x1 = x0;
    row.nominal = x0;
    std::vector<double> perturbed;
    std::vector<int> codes;
    const auto measure = [&] { EvaluateOutputs(context, outputs, perturbed, codes); };
    if (x0 != 0.0 && symbolic) {
      // A symbol reaches the circuit through its build: the perturbed run
      // builds it anew with the symbol defined at the raised value.
      x1 = x0 * kStep;
      char text[40];
      // Seventeen significant digits carry a double without loss, so the build gets the same x1
      // that dx uses. The six digits of %g could swallow much of a 0.1 % step.
      FormatC(text, sizeof text, "%.17g", x1);
      RaisedSymbol raised{AsciiUpperString(TrimmedCopy(input.target)), text};
      context.Leave();
      // The callback is installed for this build alone and taken out straight after it, because it
      // points to the local raised.
      SetRunSymbolValues(&RaisedSymbolValue, &raised);
      const bool built = context.Enter(0);
      SetRunSymbolValues(nullptr, nullptr);
      row.error = built ? context.Run([] { return 0; }, measure) : kMsgReported;
    } else if (x0 != 0.0) {
      row.error = context.Run(
          [&] {
            record.current = x0 * kStep;
            const int code = ApplyStepParam(record, kStepReapply, true);
            // x1 is read back from the record, so dx follows the value held there after the step.
            x1 = record.current;
            return code;
          },
          measure);
    }
    if (!symbolic) ApplyStepParam(record, kStepRestore, true);
    const double dx = x0 - x1;
    for (size_t j = 0; j < outputs.size(); ++j) {
      std::string a, r;
      if (outputs[j].empty()) {
      } else if (x0 == 0.0) {
        a = r = "N/A";
      } else if (nominalCodes[j] || row.error || (j < codes.size() && codes[j])) {
        a = r = "error";
      } else {
        // Both differences are nominal minus perturbed, so the sign comes out right. With x0 =
        // 1000, x1 = 1001, nominal 5 and perturbed 4.995, s is 0.005 / -1 = -0.005 and the
        // relative value is 1000 / 5 * -0.005 = -1.
        const double s = dx == 0.0 ? 0.0 : (nominal[j] - perturbed[j]) / dx;
        a = dx == 0.0 ? "inf" : Number(s);
        r = dx != 0.0 && nominal[j] != 0.0 ? Number(x0 / nominal[j] * s) : "inf";
      }
      row.absolute.push_back(a);
      row.relative.push_back(r);
    }
    rows.push_back(row);
    if (nominalFailed) break;
  }
  if (watch && watch->computing) watch->computing(nullptr);
  return rows;
}

}  // namespace kv
