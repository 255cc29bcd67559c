// The run drivers of the program (the transient driver with its time-step
// loop, the DC sweep) for engine, device and netlist tests: the limits come
// from the options below, and every stored point is handed to the test (the
// time or swept value; the solution is in kv::gEngine.Solution). The plot
// view's part of a run is replaced by a host that only passes points on.
#pragma once

#include <functional>
#include <string>

#include "analysis/ac_run.h"
#include "analysis/dc_sweep.h"
#include "analysis/limits_fields.h"
#include "analysis/run_control.h"
#include "analysis/run_host.h"
#include "analysis/transient_run.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "netlist/netlist_circuit.h"

namespace kvtest {

struct TransientOptions {
  double tstart = 0.0;
  double tstop = 1e-3;
  double printStep = 1e-5;
  double maxStep = 1e-5;
  bool uic = false;
};

struct TransientStats {
  int accepted = 0;
  int rejected = 0;
  int iterations = 0;
};

class PointHost : public kv::AnalysisRunHost {
 public:
  PointHost(kv::NetlistCircuit* circuit, std::function<void(double)> onPoint)
      : circuit_(circuit ? circuit : &own_), onPoint_(std::move(onPoint)) {}

  kv::NetlistCircuit& Circuit() override { return *circuit_; }
  kv::CircuitAnalysisState& Analysis() override { return *circuit_->analysis; }
  kv::SymbolTable* Symbols() override { return &circuit_->symbols; }
  int PrepareRun(int analysis) override {
    kv::ClearRunFlags();
    kv::GetRunControl().runActive = true;
    analysis_ = analysis;
    kv::gRunValues.currentAnalysis = analysis;
    kv::gEngine.FailureCount = 0;
    return 0;
  }
  bool BuildRunCurves(int) override { return !kv::GetRunControl().runErrorReported; }
  int BeginRunSeries() override {
    kv::StartTemperatureSweep(temperatures_);
    runs_ = 0;
    return 0;
  }
  // The circuit stays at the temperature its build (or the test) gave it.
  int BeginRun() override {
    ++runs_;
    return 0;
  }
  void RecordRunInfo() override {}
  int StorePoint(int) override {
    if (onPoint_) onPoint_(analysis_ == 2 ? kv::gRunValues.dcSweepValue : kv::gEngine.SimTime);
    return 0;
  }
  void WriteNumericOutput(bool) override {}
  void WriteNumericRow(int) override {}
  int FinishAnalysis(int code) override {
    kv::RunControlState& rc = kv::GetRunControl();
    if (rc.runErrorReported || code == 15055) code = 15055;
    else if (code != 0 && code != 15056) code = kv::ReportEngineFailure(code) == code ? code : 15055;
    rc.runActive = false;
    return code;
  }
  int RunCounter() const override { return runs_; }
  kv::TemperatureSweep& Temperatures() override { return temperatures_; }

 private:
  kv::NetlistCircuit own_;
  kv::NetlistCircuit* circuit_;
  std::function<void(double)> onPoint_;
  kv::TemperatureSweep temperatures_;
  int analysis_ = 0;
  int runs_ = 0;
};

// A limits text as the user types it ("C" locale, full precision).
inline std::string Text(double v) {
  char b[64];
  kv::FormatC(b, sizeof b, "%.17g", v);
  return b;
}

// Sets the transient limits from the options: "tstop,tstart", the maximum
// step, the points at the print step, the operating point on unless UIC.
inline void SetTransientLimits(kv::CircuitAnalysisState& s, const TransientOptions& o, bool opOnly) {
  auto& t = s.transient;
  t.fields[kv::kTranTimeRange] = o.tstart > 0 ? Text(o.tstop) + "," + Text(o.tstart) : Text(o.tstop);
  t.fields[kv::kTranMaxTimeStep] = Text(o.maxStep);
  t.fields[kv::kTranNumberOfPoints] = Text((o.tstop - o.tstart) / o.printStep + 1);
  t.option = (t.option & ~0xC0u) | (o.uic ? 0u : 0x40u) | (opOnly ? 0x80u : 0u);
  kv::SetDefaultAnalysisLimits(s, 0, {});
}

// The transient run of the built circuit (a text circuit's own, or the
// device lists a test made when `circuit` is null); `onPoint` sees every
// stored point. Returns 0 or the run's code (15055 once reported).
inline int RunTransient(const TransientOptions& o, const std::function<void(double)>& onPoint,
                        TransientStats* stats = nullptr, kv::NetlistCircuit* circuit = nullptr) {
  PointHost host(circuit, onPoint);
  SetTransientLimits(host.Analysis(), o, false);
  const int rc = kv::RunTransientAnalysis(host);
  if (stats) {
    const auto& loop = kv::GetTimeStepLoop();
    stats->accepted = loop.stepCount;
    stats->rejected = loop.rejectCount;
    stats->iterations = loop.iterationCount;
  }
  return rc;
}

// The DC operating point (sources at their DC values), as an AC run
// computes it.
inline int RunOperatingPoint(kv::NetlistCircuit* circuit = nullptr) {
  PointHost host(circuit, nullptr);
  kv::GetTransientRun().retryCount = 0;
  int rc = host.PrepareRun(1);
  if (rc == 0) rc = kv::ACOperatingPoint(host);
  return host.FinishAnalysis(rc);
}

// A linear DC sweep of the source `source` of a built text circuit.
inline int RunDcSweep(kv::NetlistCircuit& circuit, const std::string& source, double from, double to, double step,
                      const std::function<void(double)>& onPoint) {
  PointHost host(&circuit, onPoint);
  auto& dc = host.Analysis().dc;
  dc.fields[kv::kDcVariable1Name] = source;
  dc.fields[kv::kDcVariable1Range] = Text(to) + "," + Text(from) + "," + Text(step);
  dc.fields[kv::kDcVariable2Name].clear();
  dc.fields[kv::kDcVariable2Range].clear();
  dc.sweep1Mode = kv::kDcLinear;
  dc.sweep2Mode = 0;
  kv::SetDefaultAnalysisLimits(host.Analysis(), 2, {});
  return kv::RunDCSweep(host);
}

}  // namespace kvtest
