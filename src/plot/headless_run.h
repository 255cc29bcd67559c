// The headless road of one request: open a circuit file, build it, run one
// analysis through the circuit's analysis plot view and write its numeric
// output. Batch runs and tests call it; no window is needed.
#pragma once

#include <string>

#include "engine/engine_modes.h"

namespace kv {

class CG2DDraw;
class NetlistCircuit;
struct CircuitAnalysisState;

struct HeadlessRunOptions {
  AnalysisType analysis = kAnalysisTransient;
  // Called after the build, before the run: edits the limits and curve rows
  // as the Analysis Limits dialog would.
  void (*edit)(CircuitAnalysisState& state, void* context) = nullptr;
  // Called with the view and circuit after the run, before the build is
  // released (tests read the curves there).
  void (*inspect)(CG2DDraw& view, NetlistCircuit& circuit, void* context) = nullptr;
  void* context = nullptr;
};

// Runs the circuit file at `path`: a schematic or a SPICE text. Returns 0, 15055 when a failure was
// reported (a build or run error), or 15056 when the run was stopped.
// `numericOutput` receives the path of the numeric output file.
int RunCircuitFile(const std::string& path, const HeadlessRunOptions& options,
                   std::string* numericOutput = nullptr);

}  // namespace kv
