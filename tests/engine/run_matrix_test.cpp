// The operating point and the time points of a transient share one matrix,
// ordered once; giving up one pass's matrix leaves the other a matrix that
// chooses its own order.
#include <gtest/gtest.h>

#include <cmath>

#include "../common/analysis_runner.h"
#include "../common/text_circuit.h"
#include "engine/analysis_prep.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "engine/sparse_matrix.h"

namespace {

// 1 V ramped in 0.1 ms into R = 1k and C = 1 uF, from a computed operating
// point (0 V): during the ramp v = (t - RC (1 - exp(-t / RC))) / tr, after it
// v = 1 - RC / tr (1 - exp(-tr / RC)) exp(-(t - tr) / RC).
TEST(RunMatrix, OperatingPointAndTimePointsShareOneOrder) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("ramp into RC\n"
                    "V1 in 0 PWL(0 0 0.1m 1)\n"
                    "R1 in a 1k\n"
                    "C1 a 0 1u\n"
                    ".tran 10u 3m\n.end\n"),
            0)
      << t.Messages();
  const int a = t.Node("a");
  ASSERT_GT(a, 0);
  constexpr double rc = 1e-3, tr = 1e-4;
  auto exact = [&](double time) {
    if (time <= tr) return (time - rc * (1.0 - std::exp(-time / rc))) / tr;
    return 1.0 - rc / tr * (1.0 - std::exp(-tr / rc)) * std::exp(-(time - tr) / rc);
  };
  kvtest::TransientOptions o;
  o.tstop = 3e-3;
  o.printStep = 1e-5;
  o.maxStep = 1e-5;
  auto& E = kv::gEngine;
  int points = 0, shared = 0, orderedOnce = 0;
  double worst = 0.0;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    ++points;
    shared += E.OpSlot.matrix && E.OpSlot.matrix == E.RunSlot.matrix && E.CircuitMatrix == E.RunSlot.matrix;
    orderedOnce += E.CircuitMatrix && E.CircuitMatrix->OrderingCount() == 1;
    worst = std::max(worst, std::fabs(E.Solution[size_t(a)] - exact(time)));
  }), 0);
  EXPECT_GT(points, 100);
  EXPECT_EQ(shared, points);
  EXPECT_EQ(orderedOnce, points);
  EXPECT_LT(worst, 2e-3);
}

// An operating point given up (as a failed one is, to be tried anew) frees
// its slot's hold on the shared matrix: the time points keep it and order it
// anew at their next factorisation, and the operating point set up again gets
// a matrix of its own. Freeing the rest releases the shared one once.
TEST(RunMatrix, GivingUpOnePassKeepsTheOtherPassesMatrix) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("divider\nV1 a 0 3\nR1 a b 1k\nR2 b 0 2k\n.op\n.end\n"), 0) << t.Messages();
  auto& E = kv::gEngine;
  E.AnalysisKind = kv::AnalysisKind::Transient;
  E.RunPhase = kv::RunPhase::TimePoints;
  ASSERT_EQ(kv::InitAnalysisTolerances(true, E.RunSlot), 0);
  E.RunPhase = kv::RunPhase::OperatingPoint;
  ASSERT_EQ(kv::InitAnalysisTolerances(false, E.OpSlot), 0);
  ASSERT_NE(E.OpSlot.matrix, nullptr);
  ASSERT_EQ(E.OpSlot.matrix, E.RunSlot.matrix);
  kv::SparseMatrix* const shared = E.RunSlot.matrix;
  E.MatrixSetUp = 1;
  kv::UseMatrixSlot(E.OpSlot);
  E.IterationMode = kv::IterMode::Normal;
  ASSERT_EQ(kv::LoadCircuit(), 0);
  ASSERT_EQ(kv::SolveCircuitMatrix(E.Solution.data(), 0.0), 0);
  kv::StoreMatrixSlot(E.OpSlot);
  EXPECT_NEAR(t.Voltage("b"), 2.0, 1e-12);
  EXPECT_EQ(shared->OrderingCount(), 1);

  kv::FreeMatrix(E.OpSlot);
  EXPECT_EQ(E.OpSlot.matrix, nullptr);
  ASSERT_EQ(E.RunSlot.matrix, shared);
  EXPECT_TRUE(shared->OrderingNeeded());
  ASSERT_EQ(kv::InitAnalysisTolerances(false, E.OpSlot), 0);
  EXPECT_NE(E.OpSlot.matrix, nullptr);
  EXPECT_NE(E.OpSlot.matrix, shared);

  // The time points' matrix still solves, in a new order (loaded as at the
  // operating point, where the source has its value without a time point).
  E.MatrixSetUp = 1;
  E.IterationMode = kv::IterMode::Normal;
  kv::UseMatrixSlot(E.RunSlot);
  ASSERT_EQ(kv::LoadCircuit(), 0);
  ASSERT_EQ(kv::SolveCircuitMatrix(E.Solution.data(), 0.0), 0);
  kv::StoreMatrixSlot(E.RunSlot);
  EXPECT_NEAR(t.Voltage("b"), 2.0, 1e-12);
  EXPECT_EQ(shared->OrderingCount(), 2);
  kv::FreeRunMatrices();
  EXPECT_EQ(E.OpSlot.matrix, nullptr);
  EXPECT_EQ(E.RunSlot.matrix, nullptr);
}

}  // namespace
