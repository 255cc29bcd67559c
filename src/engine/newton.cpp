#include "engine/newton.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/c_locale.h"
#include "engine/device_lists.h"
#include "engine/matrix_load.h"

namespace kv {

namespace {
// The key poll looks at the queue on every sixth call only.
bool PollStop() {
  if (gRunValues.stopRequested) return true;
  if (++gEngine.KeyPollCalls % 6 != 0) return false;
  if (gRunValues.pollRunKeys && gRunValues.pollRunKeys()) gRunValues.stopRequested = true;
  return gRunValues.stopRequested;
}

void ShowStatus(const char* format, double value) {
  if (!gRunValues.hasStatusBar || !gRunValues.statusText) return;
  char text[96];
  FormatC(text, sizeof text, format, value);
  gRunValues.statusText(text);
}

void DefaultResetStateVariables() {
  EngineState& E = gEngine;
  for (auto* v : {&E.Solution, &E.LastGoodSolution, &E.PrevSolution, &E.PrevSolution2})
    std::fill(v->begin(), v->end(), 0.0);
  std::fill(E.StateCharges.begin(), E.StateCharges.end(), 0.0);
  std::fill(E.StateCurrents.begin(), E.StateCurrents.end(), 0.0);
}
}  // namespace

void (*gResetStateVariablesHook)() = DefaultResetStateVariables;

int SolveOperatingPoint(void* /*owner*/, int iterationLimit, double gmin) {
  EngineState& E = gEngine;
  E.BypassEnabled = E.IterationMode != 6 && (E.OpPhaseActive || E.OpIterations >= 2);
  int result = 0;
  if (gCircuit.noAnalogNodes) {
    if (PollStop()) return 15056;
    return CheckMathFaults();
  }
  if (gRunValues.digitalTimePointState == 1 && !E.OpPhaseActive) return CheckMathFaults();

  E.OpIterations = 0;
  E.IterationLimitHit = 0;
  E.NonConvergedCount = 0;
  E.FailureCount = 0;
  bool release = false;
  const int nodeCount = gCircuit.nodeCount;
  for (;;) {
    if (PollStop()) return 15056;
    if (int e = LoadCircuit()) return e;
    if (E.OpPhaseActive && !E.SourceSteppingActive && gRunValues.currentAnalysis != 2)
      ShowStatus("Calculating operating point, iteration %g", E.OpIterations);
    // A transient that starts from initial conditions needs this single load.
    if (E.RunPhase == 1 && E.AnalysisKind == 2 && E.UseInitialConditions) break;
    ++E.OpIterations;
    switch (E.IterationMode) {
      case 1:
        if (E.RunPhase == 1 && E.HasNodesets && release) {
          E.NonConvergedCount = 1;
          release = false;
        }
        if (E.NonConvergedCount == 0 &&
            (E.RunPhase == 2 || E.AnalysisKind == 3 || E.OpIterations > 2))
          return CheckMathFaults();
        break;
      case 2:
        E.IterationMode = E.NonConvergedCount ? 3 : 1;
        release = true;
        break;
      case 3:
        if (E.NonConvergedCount == 0) E.IterationMode = 1;
        release = true;
        break;
      default:
        E.IterationMode = 1;
        break;
    }
    if (gRunValues.currentAnalysis == 1 && !gRunValues.acOperatingPoint) break;
    if (E.OpIterations >= iterationLimit) {
      E.IterationLimitHit = 1;
      result = E.RunPhase == 1 ? 14190 : 0;
      break;
    }
    if (int e = SolveCircuitMatrix(E.Solution.data(), gmin)) return e;
    const int c = E.NonConvergedCount;
    E.NonConvergedCount = 0;
    if (c == 0 && E.OpIterations > 1) {
      const double* x = E.Solution.data();
      const double* y = E.LastGoodSolution.data();
      for (int i = 1; i <= nodeCount; ++i)
        if (CountVoltageNotConverged(x[i], y[i])) {
          RecordNodeFailure(i, y[i]);
          break;
        }
    }
    std::copy(E.Solution.begin(), E.Solution.end(), E.LastGoodSolution.begin());
  }
  if (result) return result;
  return CheckMathFaults();
}

int SolveBySourceStepping(void* owner, int limit) {
  EngineState& E = gEngine;
  const double gmin = gSimOptions.GMIN;
  const int itl1 = gSimOptions.ITL1;
  E.IterationMode = 2;
  E.SourceSteppingActive = 1;
  E.SourceScale = 0.0625;
  double m = 0.0625;
  int result = 0;
  bool giveUp = false;

  if (E.IterationLimitHit) {
    int count = 0;
    for (;;) {
      E.SourceScale *= 0.5;
      if (E.SourceScale <= 0.001953125 || E.SourceScale > 1.0) {
        giveUp = true;
        break;
      }
      E.IterationMode = 2;
      ShowStatus("   Lowering sources to %g%%.", E.SourceScale * 100.0);
      result = SolveOperatingPoint(owner, limit, gmin);
      if (result != 14190) break;
      E.TotalIterations += E.OpIterations;
      if (++count > itl1 || !E.IterationLimitHit) break;
    }
  }

  if (!giveUp) {
    double k = 2.0;
    int attempts = 0;
    bool backOff = E.IterationLimitHit != 0;
    bool full = false;
    while (!giveUp && !full) {
      if (backOff) {
        k = std::sqrt(k);
        E.Solution = E.PrevSolution;
        E.LastGoodSolution = E.PrevSolution;
        E.SourceScale = m;
        if (k <= 1.0001) {
          giveUp = true;
          break;
        }
        E.IterationLimitHit = 0;
        attempts = 0;
        backOff = false;
      }
      m = E.SourceScale;
      E.PrevSolution = E.Solution;
      E.SourceScale *= k;
      if (E.SourceScale >= 1.0) E.SourceScale = 1.0;
      E.IterationMode = 3;
      ShowStatus("Raising sources to %g%%.", E.SourceScale * 100.0);
      result = SolveOperatingPoint(owner, limit, gmin);
      if (result == 15002) {
        E.IterationMode = 2;
        E.SourceScale = 1.0;
        return result;
      }
      E.TotalIterations += E.OpIterations;
      ++attempts;
      if (attempts > itl1 || E.IterationLimitHit)
        backOff = true;
      else if (std::fabs(E.SourceScale - 1.0) < 0.001)
        full = true;
    }
    if (full) {
      E.SourceScale = 1.0;
      for (int i = 0; i < itl1; ++i) {
        result = SolveOperatingPoint(owner, limit, gmin);
        if (!E.IterationLimitHit) break;
      }
    }
  }
  if (giveUp) {
    result = 14190;
    E.IterationLimitHit = 1;
  }
  E.IterationMode = 2;
  E.SourceScale = 1.0;
  return result;
}

int SolveOperatingPointWithStepping(void* owner, int limit, bool dcSweep) {
  EngineState& E = gEngine;
  auto failed = [](int rc) { return rc == 14190 || rc == 15051; };
  E.IterationMode = 2;
  int rc = SolveOperatingPoint(owner, limit, gSimOptions.GMIN);
  E.TotalIterations += E.OpIterations;
  if (failed(rc)) {
    gResetStateVariablesHook();
    E.IterationMode = 2;
    rc = SolveBySourceStepping(owner, limit);
  }
  if (failed(rc) && gSimOptions.gminSteppingPreference && !dcSweep) {
    gResetStateVariablesHook();
    E.IterationMode = 2;
    E.GminStepping = 1;
    int iterations = 0;
    for (int n = 5; n <= 10; n *= 2) {
      const double r = std::pow(1e10, 1.0 / n);
      gResetStateVariablesHook();
      double g = gSimOptions.GMIN * std::pow(r, n);
      bool stepFailed = false;
      for (int i = 0; i <= n; ++i) {
        E.NonConvergedCount = 1;
        rc = SolveOperatingPoint(owner, gSimOptions.ITL1, g);
        iterations += E.OpIterations;
        if (rc) {
          stepFailed = true;
          break;
        }
        g /= r;
      }
      if (!stepFailed) {
        rc = SolveOperatingPoint(owner, gSimOptions.ITL1, 0.0);
        iterations += E.OpIterations;
        if (rc != 14190) break;
      }
    }
    E.GminStepping = 0;
    E.TotalIterations += iterations;
  }
  return rc;
}

int CheckConvergedTiny(double& stored, double x) {
  int failed = 0;
  if (std::fabs(x - stored) > gSimOptions.RELTOL * MaxAbs(x, stored) + 1e-20) {
    ++gEngine.NonConvergedCount;
    failed = 1;
  }
  stored = x;
  return failed;
}

double LimitPnJunction(int& flag, double vnew, double vold, double vt, double vcrit) {
  if (vnew > vcrit && std::fabs(vnew - vold) > vt + vt) {
    if (vold > 0) {
      const double arg = 1.0 + (vnew - vold) / vt;
      vnew = arg > 0 ? vold + vt * std::log(arg) : vcrit;
    } else {
      vnew = vt * std::log(vnew / vt);
    }
    flag = 1;
  } else {
    flag = 0;
  }
  return vnew;
}

void LimitPnJunctionInPlace(double& value, int& flag, double vold, double vt, double vcrit) {
  int limited = 0;
  value = LimitPnJunction(limited, value, vold, vt, vcrit);
  if (!limited) flag = 0;
}

double LimitVds(double vnew, double vold) {
  if (vold >= 3.5) {
    if (vnew > vold) return std::min(vnew, 3.0 * vold + 2.0);
    if (vnew < 3.5) return std::max(vnew, 2.0);
    return vnew;
  }
  if (vnew > vold) return std::min(vnew, 4.0);
  return std::max(vnew, -0.5);
}

static double LimitFet(double vnew, double vold, double vto, bool floorAfterCut) {
  const double vtsthi = std::fabs(2.0 * (vold - vto)) + 2.0;
  const double vtstlo = vtsthi / 2.0 + 2.0;
  const double vtox = vto + 3.5;
  const double delv = vnew - vold;
  if (vold >= vtox) {
    if (delv <= 0) {
      if (vnew >= vtox) {
        if (-delv > vtstlo) vnew = vold - vtstlo;
        if (floorAfterCut) vnew = std::max(vnew, vto + 2.0);
      } else {
        vnew = std::max(vnew, vto + 2.0);
      }
    } else if (delv >= vtsthi) {
      vnew = vold + vtsthi;
    }
  } else if (vold >= vto) {
    vnew = delv <= 0 ? std::max(vnew, vto - 0.5) : std::min(vnew, vto + 4.0);
  } else {
    if (delv <= 0) {
      if (-delv > vtsthi) vnew = vold - vtsthi;
    } else if (vnew <= vto + 0.5) {
      if (delv > vtstlo) vnew = vold + vtstlo;
    } else {
      vnew = vto + 0.5;
    }
  }
  return vnew;
}

double LimitFetVoltage(double vnew, double vold, double vto) {
  return LimitFet(vnew, vold, vto, false);
}
void LimitFetVoltageInPlace(double& value, double vold, double vto) {
  value = LimitFet(value, vold, vto, true);
}

void RecordConvergenceFailure(const DeviceRecord* device, int kind, double value) {
  EngineState& E = gEngine;
  if (E.FailureCount >= 20) return;
  E.FailureList[E.FailureCount++] = {device, 0, kind, value};
  E.FailureTime = E.SimTime;
}

void RecordNodeFailure(int node, double value) {
  EngineState& E = gEngine;
  if (E.FailureCount >= 20) return;
  E.FailureList[E.FailureCount++] = {nullptr, node, 25, value};
  E.FailureTime = E.SimTime;
}

namespace {
struct FailureLine {
  int kind;
  const char* text;
};
// The report line of each failure kind; the device's present value is printed
// where the line has a second number.
constexpr FailureLine kFailureLines[] = {
    {6, "Diode %s failed pn junction test.\n"},
    {7, "Diode %s failed cdhat=%3.6e id=%3.6e\n"},
    {19, "Inductor %s\n"},
    {20, "Inductor %s M=%3.6e\n"},
    {21, "Inductor %s V=%3.6e\n"},
    {22, "Inductor %s Value=%3.6e\n"},
    {25, "Failed On node %s %3.6e\n"},
    {26, "Resistor %s Value=%3.6e\n"},
    {27, "Capacitor %s Value=%3.6e\n"},
};
}  // namespace

// The present value of the quantity a failure kind names; the families that
// record a second number install it (the diode's current for kind 7).
double (*gFailurePresentValueHook)(const DeviceRecord* device, int kind) = nullptr;

void ReportConvergenceFailures() {
  EngineState& E = gEngine;
  // The report goes to the batch log while it is open, else to the numeric
  // output file, where a line with the time comes first.
  const auto& sink = gRunValues.batchLog ? gRunValues.batchLog : gRunValues.numericOutput;
  if (E.FailureCount == 0 || !sink) return;
  std::string out;
  char line[512];
  if (!gRunValues.batchLog) {
    FormatC(line, sizeof line, "At Time= %g the following devices failed to converge.\n",
                  E.FailureTime);
    out += line;
  }
  for (int i = 0; i < E.FailureCount; ++i) {
    const auto& f = E.FailureList[i];
    const char* text = nullptr;
    for (const auto& l : kFailureLines)
      if (l.kind == f.kind) text = l.text;
    if (!text) continue;
    if (f.kind == 25) {
      const std::string name = f.node < static_cast<int>(gCircuit.nodeNames.size())
                                   ? gCircuit.nodeNames[f.node]
                                   : std::to_string(f.node);
      const double v = f.node < static_cast<int>(E.LastGoodSolution.size())
                           ? E.LastGoodSolution[f.node] : 0.0;
      FormatC(line, sizeof line, text, name.c_str(), v);
    } else {
      const char* name = f.device ? f.device->partName.c_str() : "";
      const double present = gFailurePresentValueHook ? gFailurePresentValueHook(f.device, f.kind)
                                                      : 0.0;
      FormatC(line, sizeof line, text, name, f.value, present);
    }
    out += line;
  }
  sink(out);
}

}  // namespace kv
