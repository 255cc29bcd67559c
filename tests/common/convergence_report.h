// The convergence report of an operating point cut off by its iteration
// limit. After the first (initial-junction) iteration every junction still
// counts as limited: the tests of each family's report line start from it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/analysis_prep.h"
#include "engine/engine_messages.h"
#include "engine/engine_modes.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kvtest {

// Runs the built circuit's operating point for at most `iterations`
// iterations and gives the convergence report the numeric output would
// receive; returns what the operating point returned.
inline int ConvergenceReportAfter(int iterations, std::string* report) {
  auto& E = kv::gEngine;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  E.AnalysisKind = kv::AnalysisKind::OperatingPointOrAc;
  kv::gRunValues.currentAnalysis = kv::kAnalysisDc;
  const int prepared = kv::InitAnalysisTolerances(true, E.OpSlot);
  EXPECT_EQ(prepared, 0);
  if (prepared) return prepared;
  E.MatrixSetUp = 1;
  kv::UseMatrixSlot(E.OpSlot);
  E.IterationMode = kv::IterMode::InitJunction;
  const int result = kv::SolveOperatingPoint(nullptr, iterations, kv::gSimOptions.GMIN);
  kv::StoreMatrixSlot(E.OpSlot);
  kv::gRunValues.numericOutput = [report](const std::string& text) { *report += text; };
  kv::ReportConvergenceFailures();
  kv::ResetRunValues();
  return result;
}

// The same cut off after the first (initial-junction) iteration.
inline void ConvergenceReportAfterOneIteration(std::string* report) {
  EXPECT_EQ(ConvergenceReportAfter(1, report), kv::kMsgNoConvergence);
}

}  // namespace kvtest
