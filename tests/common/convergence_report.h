// The convergence report of an operating point cut off after its first
// (initial-junction) iteration, where every junction still counts as limited:
// the tests of each family's report line start from it.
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

// Runs the built circuit's operating point for one iteration and gives the
// convergence report the numeric output would receive.
inline void ConvergenceReportAfterOneIteration(std::string* report) {
  auto& E = kv::gEngine;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  E.AnalysisKind = kv::AnalysisKind::OperatingPointOrAc;
  kv::gRunValues.currentAnalysis = kv::kAnalysisDc;
  ASSERT_EQ(kv::InitAnalysisTolerances(true, E.OpSlot), 0);
  E.MatrixSetUp = 1;
  kv::UseMatrixSlot(E.OpSlot);
  E.IterationMode = kv::IterMode::InitJunction;
  EXPECT_EQ(kv::SolveOperatingPoint(nullptr, 1, kv::gSimOptions.GMIN), kv::kMsgNoConvergence);
  kv::StoreMatrixSlot(E.OpSlot);
  kv::gRunValues.numericOutput = [report](const std::string& text) { *report += text; };
  kv::ReportConvergenceFailures();
  kv::ResetRunValues();
}

}  // namespace kvtest
