// A thin AC run for engine and device tests: the operating point (which
// leaves every device's small-signal values), then the AC solution at each
// frequency through the calls a run driver makes. Tests read the complex
// node voltages from AcSolution in `onPoint`.
#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "engine/ac_solution.h"
#include "engine/sim_options.h"
#include "../common/analysis_runner.h"

namespace kvtest {

// Frequencies per decade from `from` to `to` (both included), as .AC DEC.
inline std::vector<double> DecadeFrequencies(double from, double to, int perDecade) {
  std::vector<double> f;
  const int n = static_cast<int>(std::floor(std::log10(to / from) * perDecade + 0.5));
  for (int i = 0; i <= n; ++i) f.push_back(from * std::pow(10.0, double(i) / perDecade));
  return f;
}

// Solves the operating point and then every frequency; 0 or the reported
// code (the AC failures reported as such).
inline int RunAc(const std::vector<double>& frequencies,
                 const std::function<void(double)>& onPoint) {
  if (int e = RunOperatingPoint()) return e;
  kv::gRunValues.currentAnalysis = 1;
  int rc = kv::PrepareAcMatrix();
  for (size_t i = 0; rc == 0 && i < frequencies.size(); ++i) {
    kv::gRunValues.acFrequency = frequencies[i];
    rc = kv::SolveAcFrequency(frequencies[i], true);
    if (rc) {
      rc = kv::ReportAcFailure(rc, frequencies[i]);
      break;
    }
    onPoint(frequencies[i]);
  }
  kv::FreeAcMatrix();
  return rc;
}

// The complex voltage of a node in the AC solution.
inline std::complex<double> AcNodeVoltage(int node) {
  const kv::Complex v = kv::AcVoltage(node);
  return {v.re, v.im};
}

}  // namespace kvtest
