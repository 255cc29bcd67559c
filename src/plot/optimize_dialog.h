// The optimiser: Analysis > Optimize (Ctrl+F11) in analysis mode varies up
// to twenty parameters of the circuit (part values, model parameters,
// symbols) by Powell's method, each trial one run of the present analysis,
// until the criteria measured on the run are minimised, maximised or met;
// Apply writes the values found into the circuit as one undo step.
#pragma once

#include <string>

namespace kv {

class CKeyFile;
struct OptParamRow;
struct StepParam;

constexpr unsigned kCmdOptimize = 18899;

// The optimiser's two tolerances (settings file "Optimizer Settings"): the
// relative decrease below which an iteration has converged, and the mean
// error of the Equates criteria (x 100) that ends a search.
struct OptimizerSettings {
  std::string tol = "1e-4", percentTol = ".1";
  double tolValue = 1e-4, percentTolValue = 0.1;
  // The texts evaluated again (0 for a text that is no value).
  void Evaluate();
};
OptimizerSettings& GetOptimizerSettings();
// The "Optimizer Settings" section, both directions.
int SerializeOptimizerSettings(CKeyFile& file);

// A parameter row's text as a stepped record: its kind, target and
// parameter, log or linear, and Step It unless the row begins with "*".
// False for an empty row.
bool ParseOptParamText(const std::string& text, StepParam& record);

// Command 18899: the dialog on the set-up of the current analysis (the
// Limits dialog closes first); whether it is offered.
void RunOptimizeDialog();
bool OptimizeEnabled();

}  // namespace kv
