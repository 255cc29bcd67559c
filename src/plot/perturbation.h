// The operating points the transfer function and the sensitivity analysis
// compare: the document in a quiet analysis mode (transient in Dynamic DC:
// the circuit built, stepping, Monte Carlo and saved runs off, no window),
// one operating point at a time, a hook at the start of a run that changes
// the circuit a little and a hook at its end that measures the outputs at
// the solution.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kv {

class CCTDraw;
class CG2DDraw;
class NetlistCircuit;
class QuietAnalysis;

// The value ANALYSIS has while each tool computes.
constexpr int kAnalysisValueTransferFunction = 4, kAnalysisValueSensitivity = 5;

class PerturbationContext {
 public:
  PerturbationContext(CCTDraw* doc, int analysisValue);
  ~PerturbationContext();
  PerturbationContext(const PerturbationContext&) = delete;
  PerturbationContext& operator=(const PerturbationContext&) = delete;

  // Builds the document's circuit in the quiet mode (mode 1: to look at it,
  // 0: to run it; a build is a build here). True when the document is in the
  // mode; a failed build was reported (unless a tool asked for quiet).
  bool Enter(int mode);
  // Leaves the mode: the circuit is released and the switches come back.
  void Leave();
  bool InAnalysis() const;

  // One operating point of the built circuit. `start` runs at the start of
  // the run (its code ends the run), `end` at its end with the solution.
  // 0, or 15055 after a reported failure.
  int Run(const std::function<int()>& start, const std::function<void()>& end);
  // An expression at the present solution (inside `end`): 0 and the value,
  // or the compiler's or evaluator's code (reported where the compiler
  // reports; 0.0 stays in value).
  int EvaluateExpression(const std::string& text, double* value);

  CCTDraw* Document() const { return doc_; }
  NetlistCircuit* Circuit();
  CG2DDraw* View();
  int mode = 0;  // the mode Enter runs in

 private:
  CCTDraw* doc_;
  int analysisValue_;
  std::unique_ptr<QuietAnalysis> quiet_;
};

// The input sources a transfer function takes, by component kind: SPICE
// voltage and current sources, pulse, sine and user sources, and the
// function sources NFV and NFI. 0 when the kind is none of them.
bool IsTransferSourceKind(int kind);
// Of those, the ones that drive a current (ISpice, NFI).
bool IsCurrentSourceKind(int kind);
// Raises what drives an accepted source of the built circuit by 1e-6 (its
// DC value or waveform's first level, a pulse or sine model's base level, a
// user or function source's value); false when the part is not one.
bool PerturbSource(NetlistCircuit& c, const std::string& name, int kind);
// The kind of a top-level part of the built circuit that is an accepted
// source, 0 when there is no such part or it is not one.
int FindSourceKind(NetlistCircuit& c, const std::string& name);

}  // namespace kv
