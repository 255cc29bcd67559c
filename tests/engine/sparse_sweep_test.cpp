// The two ways a refactorisation runs in a kept order, the program of steps
// and the column sweep, give the same bits: on meshes (whose fill makes most
// columns clamp), networks and random matrices, with couplings and pivots
// far outside the clamping range, real (loaded into the elements and into the
// slots) and complex, solved both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/sparse_matrix.h"
#include "sparse_fixtures.h"

namespace kv {
namespace {

using namespace sparsetest;

using Sweep = SparseMatrix::RefactorSweep;

struct SweepCase {
  const char* name;
  std::vector<Stamp> stamps;
  int n;
  bool complex;
};

// A mesh with a fifth of its couplings scaled by 1e-150 or 1e90, so that
// multipliers and updated entries leave the clamping range.
std::vector<Stamp> ScaledMesh(int side, unsigned seed) {
  std::vector<Stamp> stamps = Mesh(side, seed, 0.0);
  std::mt19937 rng(seed);
  for (Stamp& st : stamps)
    if (st.row != st.col && rng() % 5 == 0) st.value *= rng() % 2 ? 1e-150 : 1e90;
  return stamps;
}

// A mesh whose first node has 1e120 to ground: its reciprocal pivot lies
// below the range, and the columns after it clamp the reciprocals they use.
std::vector<Stamp> MeshWithHugePivot(int side) {
  std::vector<Stamp> stamps = Mesh(side, 5, 0.0);
  AddConductance(stamps, 2, 0, 1e120);
  return stamps;
}

std::vector<SweepCase> SweepCases() {
  return {
      {"mesh 6", Mesh(6, 1, 0.0), 37, false},
      {"mesh 20", Mesh(20, 2, 0.0), 401, false},
      {"mesh 8, couplings outside the range", ScaledMesh(8, 21), 65, false},
      {"mesh 10, couplings outside the range", ScaledMesh(10, 22), 101, false},
      {"mesh 12, couplings outside the range", ScaledMesh(12, 23), 145, false},
      {"mesh 9, a huge pivot", MeshWithHugePivot(9), 82, false},
      {"network 200 nodes 10 sources", RandomNetwork(200, 10, 8, 0.0), 210, false},
      {"random 150, a fifth of the diagonal missing", RandomSparse(150, 3, 5, 3, false), 150, false},
      {"AC mesh 12", Mesh(12, 15, 2e3 * M_PI), 145, true},
      {"AC network 150 nodes 8 sources", RandomNetwork(150, 8, 11, 2e3 * M_PI), 158, true},
  };
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RefactorSweeps, StepsAndColumnsGiveTheSameBits) {
  for (const SweepCase& c : SweepCases()) {
    for (const bool slots : kLoadModes) {
      if (slots && c.complex) continue;
      SCOPED_TRACE(std::string(c.name) + (slots ? ", slots" : ", elements"));
      const std::vector<double> rhs = Pack(RandomRhs(c.n, 7, c.complex, 3), c.complex);
      std::vector<double> solutions[2][2];  // [sweep][transposed]
      int errors[2] = {};
      for (const Sweep sweep : {Sweep::kSteps, Sweep::kColumns}) {
        const int k = sweep == Sweep::kColumns;
        Loaded mat(c.stamps, slots, sweep);
        mat.Load(c.stamps);
        mat.m->PreorderMNA();
        // The first factorisation orders; the next two run in the kept order.
        for (int factorisation = 1; factorisation <= 3; ++factorisation) {
          if (factorisation > 1) mat.Load(c.stamps);
          errors[k] = c.complex ? mat.m->Factor() : mat.m->OrderAndFactor(0.0, false);
          if (errors[k]) break;
        }
        EXPECT_EQ(mat.m->OrderingCount(), 1);
        EXPECT_EQ(mat.m->SweepsColumns(), sweep == Sweep::kColumns);
        if (errors[k]) continue;
        for (const bool transposed : {false, true}) {
          std::vector<double>& x = solutions[k][transposed];
          x.assign(rhs.size(), 0.0);
          if (transposed) {
            mat.m->SolveTransposed(rhs.data(), x.data());
          } else {
            mat.m->Solve(rhs.data(), x.data());
          }
        }
      }
      // Every case is solvable: one that fails to factor fails alone, and
      // the others still run.
      EXPECT_EQ(errors[0], 0) << "steps";
      EXPECT_EQ(errors[1], 0) << "columns";
      if (errors[0] || errors[1]) continue;
      for (const bool transposed : {false, true})
        for (size_t i = 0; i < rhs.size(); ++i)
          EXPECT_TRUE(SameBits(solutions[0][transposed][i], solutions[1][transposed][i]))
              << (transposed ? "transposed " : "") << "entry " << i << ": " << solutions[0][transposed][i]
              << " " << solutions[1][transposed][i];
    }
  }
}

// Left to choose, the matrix runs a small mesh's refactorisation through the
// program of steps and a large one's (millions of multiply-adds) column by
// column; the large one still solves its equations.
TEST(RefactorSweeps, AutomaticChoiceFollowsTheOperationCount) {
  for (const int side : {6, 60}) {
    const std::vector<Stamp> stamps = Mesh(side, 3, 0.0);
    const int n = side * side + 1;
    Loaded mat(stamps, true);
    mat.Load(stamps);
    mat.m->PreorderMNA();
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
    EXPECT_EQ(mat.m->SweepsColumns(), side == 60) << side;
    mat.Load(stamps);
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
    // The residual of the solution, row by row.
    const std::vector<Cx> b = RandomRhs(n, 9, false);
    const std::vector<double> rhs = Pack(b, false);
    std::vector<double> x(rhs.size());
    mat.m->Solve(rhs.data(), x.data());
    std::vector<double> residual(rhs);
    double scale = 0.0;
    for (const Stamp& s : stamps) {
      if (s.row == 0 || s.col == 0) continue;
      residual[size_t(s.row)] -= s.value.real() * x[size_t(s.col)];
      scale = std::max(scale, std::abs(s.value.real() * x[size_t(s.col)]));
    }
    for (int i = 1; i <= n; ++i) EXPECT_LT(std::abs(residual[size_t(i)]), 1e-12 * scale) << side << " row " << i;
  }
}

}  // namespace
}  // namespace kv
