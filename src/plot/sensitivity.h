// The sensitivity analysis: how much each output expression changes at the
// operating point when one input (a part value, a model parameter) is
// raised by 0.1 %, by finite differences of operating points solved in the
// quiet analysis mode.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "circuit/analysis_records.h"

namespace kv {

class CCTDraw;

// An input: its target ("R1", "NPN QN"), parameter ("Value", "BF") and
// its kind (kStepComponent, kStepModel or kStepSymbolic).
struct SensitivityInput {
  std::string target, param;
  uint32_t kind = 0;
};

// What a document keeps of the analysis while it is open: its inputs, and
// the settings of a SPICE text (a schematic keeps them in its file).
struct SensitivityState {
  SensitivitySettings text;
  std::vector<SensitivityInput> inputs;
};

// The results of one input: its nominal value, and for each output the
// texts of its sensitivity and its relative sensitivity (%/%): "N/A" for
// an input at 0, "error" for an output whose nominal evaluation failed,
// "inf" for no change of the input (or a nominal output of 0, relative).
struct SensitivityRow {
  double nominal = 0.0;
  int error = 0;  // the input did not resolve or its run failed (reported)
  std::vector<std::string> absolute, relative;
};

// What a caller sees of a calculation as it goes.
struct SensitivityWatch {
  // Asked before each input: true skips it and the rest (Esc).
  std::function<bool()> stop;
  // The input whose runs follow (null once the inputs are done): messages
  // reported meanwhile belong to it.
  std::function<void(const SensitivityInput*)> computing;
};

// The nominal operating point once, then one perturbed run per input; the
// outputs that are empty get empty texts. The circuit is built anew for
// each run, so every input starts from the nominal circuit (a symbol is
// defined at its raised value by the perturbed run's build). An output
// whose nominal evaluation fails ends the inputs after the first one.
std::vector<SensitivityRow> CalculateSensitivity(CCTDraw* doc, const std::vector<std::string>& outputs,
                                                 const std::vector<SensitivityInput>& inputs,
                                                 const SensitivityWatch* watch = nullptr);

}  // namespace kv

namespace kv {

constexpr unsigned kCmdSensitivity = 17250;

// Analysis > Sensitivity: the dialog on the topmost circuit or SPICE text;
// whether the command is offered.
void RunSensitivity();
bool SensitivityEnabled();

}  // namespace kv
