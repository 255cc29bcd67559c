// The DSP Parameters dialog (17142): per analysis (transient, AC) whether
// the whole-waveform functions use a grid of their own, and its range and
// number of points.
#pragma once

#include <string>

namespace kv {

struct CircuitAnalysisState;

constexpr unsigned kCmdDspParameters = 17142;

// What an empty field stands for: the upper limit is the part of the
// analysis's range before its first comma, the lower the part after it
// (transient; "0" otherwise or when there is none), the points "1024".
void DspDefaultTexts(const CircuitAnalysisState& state, int analysis, std::string* upper, std::string* lower,
                     std::string* points);

// Runs the dialog on the current analysis; IDOK or IDCANCEL (nothing
// without an analysis that has DSP settings).
int RunDspParametersDialog();
// The command is offered for the transient analysis, and for AC outside
// Dynamic DC.
bool DspParametersEnabled();

}  // namespace kv
