// The circuit matrix against a dense Gaussian elimination with partial
// pivoting, on random sparse matrices and on the nodal equations of resistor
// and RC networks with voltage sources (whose branch rows have no diagonal),
// among them square meshes, whose factors fill in heavily.
#include "engine/sparse_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "sparse_fixtures.h"

namespace kv {
namespace {

using namespace sparsetest;

// ---------------------------------------------------------------------------
// Solutions against the dense reference

enum class Kind { kRandom, kNetwork, kMesh };

struct SolveCase {
  const char* name;
  Kind kind;
  int size;      // random: order; network: nodes; mesh: side
  int param;     // random: extra entries per row; network: voltage sources
  int holes;     // random: every holes-th diagonal entry is missing
  unsigned seed;
  bool complex;
  bool preorder;
};

constexpr SolveCase kSolveCases[] = {
    {"random 6", Kind::kRandom, 6, 1, 5, 1, false, false},
    {"random 40", Kind::kRandom, 40, 2, 5, 2, false, false},
    {"random 150", Kind::kRandom, 150, 3, 5, 3, false, false},
    {"random 60, half the diagonal missing", Kind::kRandom, 60, 1, 2, 12, false, false},
    {"random complex 30", Kind::kRandom, 30, 2, 5, 4, true, false},
    {"random complex 120", Kind::kRandom, 120, 3, 5, 5, true, false},
    {"random complex 60, half the diagonal missing", Kind::kRandom, 60, 1, 2, 13, true, false},
    {"network 5 nodes 1 source", Kind::kNetwork, 5, 1, 0, 6, false, true},
    {"network 30 nodes 4 sources", Kind::kNetwork, 30, 4, 0, 7, false, true},
    {"network 200 nodes 10 sources", Kind::kNetwork, 200, 10, 0, 8, false, true},
    {"network without preorder", Kind::kNetwork, 30, 4, 0, 9, false, false},
    {"AC network 20 nodes 3 sources", Kind::kNetwork, 20, 3, 0, 10, true, true},
    {"AC network 150 nodes 8 sources", Kind::kNetwork, 150, 8, 0, 11, true, true},
    {"mesh 16 x 16", Kind::kMesh, 16, 0, 0, 14, false, true},
    {"AC mesh 12 x 12", Kind::kMesh, 12, 0, 0, 15, true, true},
};

std::vector<Stamp> CaseStamps(const SolveCase& c) {
  const double omega = c.complex ? 2e3 * M_PI : 0.0;
  switch (c.kind) {
    case Kind::kRandom:
      return RandomSparse(c.size, c.param, c.holes, c.seed, c.complex);
    case Kind::kNetwork:
      return RandomNetwork(c.size, c.param, c.seed, omega);
    case Kind::kMesh:
      return Mesh(c.size, c.seed, omega);
  }
  return {};
}

int CaseOrder(const SolveCase& c) {
  return c.kind == Kind::kRandom ? c.size : c.kind == Kind::kNetwork ? c.size + c.param : c.size * c.size + 1;
}

class SparseSolve : public ::testing::TestWithParam<SolveCase> {};

// The first factorisation chooses the order; the second reuses it and solves
// a right-hand side that is 0 in most equations, so that many rows are
// exactly 0 through the forward substitution.
TEST_P(SparseSolve, MatchesDenseEliminationNormalAndTransposed) {
  const SolveCase& c = GetParam();
  const std::vector<Stamp> stamps = CaseStamps(c);
  const int n = CaseOrder(c);

  Loaded mat(stamps);
  mat.Load(stamps);
  if (c.preorder) {
    EXPECT_EQ(mat.m->PreorderMNA(), 0);
  }
  for (int factorisation = 1; factorisation <= 2; ++factorisation) {
    if (factorisation == 2) mat.Load(stamps);
    const int err = c.complex ? mat.m->Factor() : mat.m->OrderAndFactor(0.0, false);
    ASSERT_EQ(err, 0) << c.name;
    ASSERT_EQ(mat.m->Size(), n);
    ASSERT_EQ(mat.m->OrderingCount(), 1);
    for (bool transposed : {false, true}) {
      const std::vector<Cx> b = RandomRhs(n, c.seed + factorisation, c.complex, factorisation == 2 ? 5 : 1);
      const std::vector<Cx> expected = DenseSolve(n, stamps, b, transposed);
      const std::vector<double> rhs = Pack(b, c.complex);
      std::vector<double> x(rhs.size(), 0.0);
      if (transposed) {
        mat.m->SolveTransposed(rhs.data(), x.data());
      } else {
        mat.m->Solve(rhs.data(), x.data());
      }
      double scale = 0.0;
      for (int i = 1; i <= n; ++i) scale = std::max(scale, std::abs(expected[i]));
      for (int i = 1; i <= n; ++i) {
        EXPECT_LT(std::abs(Entry(x, i, c.complex) - expected[i]), 1e-9 * scale)
            << c.name << " factorisation " << factorisation << (transposed ? " transposed" : "")
            << " equation " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SparseSolve, ::testing::ValuesIn(kSolveCases));

// The same matrix refactored with new values reuses the order and the
// structure: the second answer matches the dense answer for the new values.
// On a network and on a mesh (whose refactorisations mostly run through the
// fill-in), real and complex.
TEST(SparseMatrix, RefactorWithNewValuesKeepsOrderAndStructure) {
  for (const bool mesh : {false, true}) {
  for (const bool complex : {false, true}) {
  for (const bool slots : kLoadModes) {
    if (complex && slots) continue;
    SCOPED_TRACE(std::string(mesh ? "mesh" : "network") + (complex ? " complex" : " real") +
                 (slots ? " slots" : ""));
    const double omega = complex ? 1e4 : 0.0;
    auto fixture = [&] { return mesh ? Mesh(10, 21, omega * 1e3) : RandomNetwork(40, 5, 21, omega); };
    const std::vector<Stamp> first = fixture();
    std::vector<Stamp> second = fixture();
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> scale(0.5, 3.0);
    for (Stamp& s : second) {
      // Incidence entries of the sources stay +-1, conductances change.
      if (std::abs(s.value) != 1.0) s.value *= scale(rng);
    }
    const int n = mesh ? 101 : 45;
    Loaded mat(first, slots);
    mat.Load(first);
    ASSERT_EQ(mat.m->PreorderMNA(), 0);
    ASSERT_EQ(complex ? mat.m->Factor() : mat.m->OrderAndFactor(0.0, false), 0);
    const int elements = mat.m->ElementCount();
    const int fillins = mat.m->FillinCount();
    mat.m->ClearReordered();

    for (int round = 0; round < 3; ++round) {
      const std::vector<Stamp>& stamps = round % 2 ? first : second;
      mat.Load(stamps);
      ASSERT_EQ(complex ? mat.m->Factor() : mat.m->OrderAndFactor(0.0, false), 0);
      const std::vector<Cx> b = RandomRhs(n, 5 + round, complex);
      const std::vector<Cx> expected = DenseSolve(n, stamps, b, false);
      const std::vector<double> rhs = Pack(b, complex);
      std::vector<double> x(rhs.size());
      mat.m->Solve(rhs.data(), x.data());
      for (int i = 1; i <= n; ++i) {
        EXPECT_LT(std::abs(Entry(x, i, complex) - expected[i]), 1e-9 * (1.0 + std::abs(expected[i])))
            << "round " << round << " equation " << i;
      }
    }
    EXPECT_FALSE(mat.m->Reordered());
    EXPECT_EQ(mat.m->OrderingCount(), 1);
    EXPECT_EQ(mat.m->ElementCount(), elements);
    EXPECT_EQ(mat.m->FillinCount(), fillins);
    if (mesh) {
      EXPECT_GT(fillins, elements);
    }
  }
  }
  }
}

// A load repeated bit for bit (a linear circuit at an unchanged step) keeps
// its factors; any change, a GMIN step among them, factors again. Each solve
// must give the bits of a twin matrix that factors every load afresh (a
// decoy load between its factorisations), and without GMIN the answers of
// a dense solve.
TEST(SparseMatrix, RepeatedLoadSolvesAsAFreshFactorisation) {
  const int n = 101;
  const std::vector<Stamp> a = Mesh(10, 21, 0.0);
  std::vector<Stamp> changed = a, oneUlp = a, decoy = a;
  for (Stamp& s : decoy) s.value *= 1.5;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].row == a[k].col && a[k].row == 37) {
      changed[k].value *= 2.0;
      oneUlp[k].value = std::nextafter(a[k].value.real(), 1e300);
      break;
    }
  }
  struct Step { const std::vector<Stamp>* load; double gmin; };
  const Step steps[] = {{&a, 0.0},      {&a, 0.0},       {&changed, 0.0}, {&changed, 0.0},
                        {&oneUlp, 0.0}, {&a, 0.0},       {&a, 1e-3},      {&a, 1e-3},
                        {&a, 1e-2},     {&a, 0.0},       {&a, 0.0}};
  Loaded reused(a, true), twin(a, true);
  for (Loaded* m : {&reused, &twin}) {
    m->Load(a);
    ASSERT_EQ(m->m->PreorderMNA(), 0);
    ASSERT_EQ(m->m->OrderAndFactor(0.0, false), 0);
  }
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    twin.Load(decoy);
    ASSERT_EQ(twin.m->OrderAndFactor(0.0, false), 0);
    for (Loaded* m : {&reused, &twin}) {
      m->Load(*step.load);
      ASSERT_EQ(m->m->OrderAndFactor(step.gmin, step.gmin != 0.0), 0);
    }
    const std::vector<Cx> b = RandomRhs(n, 7, false);
    const std::vector<Cx> expected = DenseSolve(n, *step.load, b, false);
    const std::vector<double> rhs = Pack(b, false);
    std::vector<double> x(rhs.size()), y(rhs.size());
    reused.m->Solve(rhs.data(), x.data());
    twin.m->Solve(rhs.data(), y.data());
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(x[size_t(i)], y[size_t(i)]) << "equation " << i;
      // GMIN lies on the pivots' diagonals, which the dense solve does not know.
      if (step.gmin == 0.0) {
        EXPECT_LT(std::abs(x[size_t(i)] - expected[size_t(i)].real()), 1e-9 * (1.0 + std::abs(expected[size_t(i)])))
            << "equation " << i;
      }
    }
  }
  EXPECT_EQ(reused.m->OrderingCount(), 1);
  EXPECT_EQ(twin.m->OrderingCount(), 1);
}

// One order serves both modes: a matrix ordered in real mode is factored in
// complex mode (AC after the operating point) and in real mode again, each
// time in the kept order, and solves both ways.
TEST(SparseMatrix, KeptOrderServesRealAndComplexFactorisations) {
  const std::vector<Stamp> dc = Mesh(8, 41, 0.0);
  const std::vector<Stamp> ac = Mesh(8, 41, 2e6);
  const int n = 65;
  Loaded mat(dc);
  mat.Load(dc);
  ASSERT_EQ(mat.m->PreorderMNA(), 0);
  ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
  for (const bool complex : {true, false, true}) {
    const std::vector<Stamp>& stamps = complex ? ac : dc;
    mat.Load(stamps);
    ASSERT_EQ(complex ? mat.m->Factor() : mat.m->OrderAndFactor(0.0, false), 0);
    EXPECT_EQ(mat.m->IsComplex(), complex);
    for (const bool transposed : {false, true}) {
      const std::vector<Cx> b = RandomRhs(n, 3, complex);
      const std::vector<Cx> expected = DenseSolve(n, stamps, b, transposed);
      const std::vector<double> rhs = Pack(b, complex);
      std::vector<double> x(rhs.size());
      if (transposed) {
        mat.m->SolveTransposed(rhs.data(), x.data());
      } else {
        mat.m->Solve(rhs.data(), x.data());
      }
      for (int i = 1; i <= n; ++i) {
        EXPECT_LT(std::abs(Entry(x, i, complex) - expected[i]), 1e-9 * (1.0 + std::abs(expected[i])))
            << (complex ? "complex" : "real") << (transposed ? " transposed" : "") << " equation " << i;
      }
    }
  }
  EXPECT_EQ(mat.m->OrderingCount(), 1);
}

// A position the first factorisation filled in, handed out to a load
// afterwards: it is no new element (the order stays), and the values the load
// writes there take part in every later factorisation.
TEST(SparseMatrix, FillInPositionHandedOutAfterOrderingIsLoaded) {
  // A ring of four nodes, each also tied to ground: every node is alike, and
  // eliminating the first pivot couples its two neighbours.
  std::vector<Stamp> stamps;
  for (int k = 1; k <= 4; ++k) AddConductance(stamps, k, k % 4 + 1, 1e-3);
  for (int k = 1; k <= 4; ++k) AddConductance(stamps, k, 0, 1e-4);
  for (const bool slots : kLoadModes) {
  SCOPED_TRACE(slots ? "slots" : "elements");
  Loaded mat(stamps, slots);
  mat.Load(stamps);
  ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
  ASSERT_EQ(mat.m->FillinCount(), 2);
  int first = 0;
  for (int k = 1; k <= 4; ++k) {
    if (mat.m->ExternalToInternalRow(k) == 1) first = k;
  }
  ASSERT_NE(first, 0);
  const int a = first % 4 + 1, b = (first + 2) % 4 + 1;  // its two neighbours

  // A coupling between the neighbours, as a controlled source would stamp it.
  std::vector<Stamp> all = stamps;
  all.push_back({a, b, 5e-4});
  const int elements = mat.m->ElementCount();
  mat.cells.push_back(mat.m->GetElement(a, b));
  EXPECT_EQ(mat.m->ElementCount(), elements);
  EXPECT_FALSE(mat.m->OrderingNeeded());
  for (const bool transposed : {false, true}) {
    mat.Load(all);
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
    const std::vector<Cx> bv = RandomRhs(4, 8, false);
    const std::vector<Cx> expected = DenseSolve(4, all, bv, transposed);
    const std::vector<double> rhs = Pack(bv, false);
    std::vector<double> x(rhs.size());
    if (transposed) {
      mat.m->SolveTransposed(rhs.data(), x.data());
    } else {
      mat.m->Solve(rhs.data(), x.data());
    }
    for (int i = 1; i <= 4; ++i) {
      EXPECT_NEAR(x[i], expected[i].real(), 1e-9 * std::abs(expected[i])) << "equation " << i;
    }
  }
  EXPECT_EQ(mat.m->OrderingCount(), 1);
  }
}

// ---------------------------------------------------------------------------
// Reordering

// Each row: a matrix, and a stamp at a position it did not have, added after
// the first factorisation.
struct AddCase {
  const char* name;
  std::vector<Stamp> stamps;
  Stamp added;
};

std::vector<AddCase> AddCases() {
  std::vector<AddCase> cases;
  std::vector<Stamp> divider;
  AddConductance(divider, 1, 2, 1e-3);
  AddConductance(divider, 2, 0, 2e-3);
  AddVoltageSource(divider, 3, 1, 0);
  cases.push_back({"new equation tied to ground", divider, {4, 4, 1.0}});
  cases.push_back({"new branch current into node 2", divider, {2, 3, 0.5}});
  // Off-diagonal pivots: afterwards the row and the column maps differ.
  cases.push_back({"position the order left off the diagonal", {{1, 2, 1.0}, {2, 1, 2.0}}, {2, 2, 0.7}});
  // Many exchanges and fill-ins; the new ordering starts from the lists the
  // first one left.
  cases.push_back({"random 60 with fill-ins, new equation", RandomSparse(60, 2, 5, 31, false), {61, 61, 1.0}});
  return cases;
}

TEST(SparseMatrix, NewElementAfterFactorisationMakesTheNextOneReorder) {
  for (const bool slots : kLoadModes)
  for (const AddCase& c : AddCases()) {
    SCOPED_TRACE(slots ? "slots" : "elements");
    Loaded mat(c.stamps, slots);
    mat.Load(c.stamps);
    mat.m->PreorderMNA();
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0) << c.name;
    EXPECT_EQ(mat.m->OrderingCount(), 1) << c.name;

    // Values only: no new order.
    mat.Load(c.stamps);
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0) << c.name;
    EXPECT_EQ(mat.m->OrderingCount(), 1) << c.name;

    // A position the matrix has: no new element.
    const int before = mat.m->ElementCount();
    EXPECT_EQ(mat.m->GetElement(c.stamps[0].row, c.stamps[0].col), mat.cells[0]) << c.name;
    EXPECT_EQ(mat.m->ElementCount(), before) << c.name;
    EXPECT_FALSE(mat.m->OrderingNeeded()) << c.name;

    std::vector<Stamp> all = c.stamps;
    all.push_back(c.added);
    mat.cells.push_back(mat.m->GetElement(c.added.row, c.added.col));
    EXPECT_EQ(mat.m->ElementCount(), before + 1) << c.name;
    EXPECT_TRUE(mat.m->OrderingNeeded()) << c.name;
    mat.Load(all);
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0) << c.name;
    EXPECT_EQ(mat.m->OrderingCount(), 2) << c.name;

    const int n = mat.m->Size();
    const std::vector<Cx> b = RandomRhs(n, 17, false);
    const std::vector<Cx> expected = DenseSolve(n, all, b, false);
    const std::vector<double> rhs = Pack(b, false);
    std::vector<double> x(rhs.size());
    mat.m->Solve(rhs.data(), x.data());
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(x[i], expected[i].real(), 1e-9 * (1 + std::abs(expected[i]))) << c.name << " equation " << i;
    }
  }
}

// The divider of the first row above, solved by hand: 1 V on node 1, 1k over
// 500 ohm to ground.
TEST(SparseMatrix, SolvesAVoltageDividerByHand) {
  std::vector<Stamp> stamps;
  AddConductance(stamps, 1, 2, 1e-3);
  AddConductance(stamps, 2, 0, 2e-3);
  AddVoltageSource(stamps, 3, 1, 0);
  Loaded mat(stamps);
  mat.Load(stamps);
  mat.m->PreorderMNA();
  ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
  std::vector<double> rhs = {0, 0, 0, 1.0}, x(4);
  mat.m->Solve(rhs.data(), x.data());
  EXPECT_NEAR(x[1], 1.0, 1e-12);
  EXPECT_NEAR(x[2], 500.0 / 1500.0, 1e-12);
  EXPECT_NEAR(x[3], -1.0 / 1500.0, 1e-15);  // branch current, into the + terminal
}

// Pivot choice. After ordering, internal position k holds the k-th pivot, so
// the translation of an external row and column tells when it was taken.
// Each row: matrix, then the (row, col) of the first pivots, traced by hand
// through the searches (singletons, quick diagonal, diagonal, whole matrix).
struct OrderCase {
  const char* name;
  std::vector<Stamp> stamps;
  std::vector<std::pair<int, int>> pivots;
};

std::vector<OrderCase> OrderCases() {
  std::vector<OrderCase> cases;
  // (1,1) is a product-1 diagonal with mirrored neighbours but smaller than
  // them, and its ratio 1e6 fails the threshold; (2,2) passes at once.
  cases.push_back({"mirror rule passes over a small pivot",
                   {{1, 1, 1e-6}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 1.0}},
                   {{2, 2}, {1, 1}}});
  // Dense 3 x 3: all products 4; ratios 0.5, 0.125, 0.25 -> (2,2). Then a
  // 2 x 2 whose present step (external 1) passes the mirror rule.
  cases.push_back({"smallest ratio among tied diagonals",
                   {{1, 1, 1.0}, {1, 2, 0.5}, {1, 3, 0.5}, {2, 1, 0.5}, {2, 2, 4.0}, {2, 3, 0.5},
                    {3, 1, 0.5}, {3, 2, 0.5}, {3, 3, 2.0}},
                   {{2, 2}, {1, 1}, {3, 3}}});
  {
    // Cyclic bidiagonal of order 8: every product is 1 without mirrors. The
    // scan visits 1, 8, 7, 6, 5, 4 and stops at 5 ties; the best ratio among
    // those is at 5 (diagonal 10), although 3 (diagonal 100) would be better.
    std::vector<Stamp> s;
    for (int i = 1; i <= 8; ++i) {
      s.push_back({i, i, i == 5 ? 10.0 : i == 3 ? 100.0 : 2.0});
      s.push_back({i, i % 8 + 1, 1.0});
    }
    cases.push_back({"quick search stops after five times the product in ties", s, {{5, 5}}});
  }
  // (1,1) = 1e-4 has the smallest product but fails the threshold against
  // (2,1) = 1, so the quick search yields nothing; the diagonal search ties
  // (4,4) = 2 and (3,3) = 5 at product 4 and takes the smaller ratio.
  cases.push_back({"diagonal search after a poor quick candidate",
                   {{1, 1, 1e-4}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 3.0}, {2, 3, 1.0}, {2, 4, 1.0},
                    {3, 2, 1.0}, {3, 3, 5.0}, {3, 4, 1.0}, {4, 2, 1.0}, {4, 3, 1.0}, {4, 4, 2.0}},
                   {{3, 3}}});
  // No diagonal at all and no +-1 twins: the whole-matrix search takes
  // (2,1) first (product 0, the first met), then (1,2).
  cases.push_back({"whole-matrix search without diagonals", {{1, 2, 1.0}, {2, 1, 2.0}}, {{2, 1}, {1, 2}}});
  return cases;
}

TEST(SparseMatrix, PivotOrderFollowsTheSearches) {
  for (const OrderCase& c : OrderCases()) {
    Loaded mat(c.stamps);
    mat.Load(c.stamps);
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0) << c.name;
    for (size_t k = 0; k < c.pivots.size(); ++k) {
      EXPECT_EQ(mat.m->ExternalToInternalRow(c.pivots[k].first), int(k) + 1) << c.name << " pivot " << k + 1;
      EXPECT_EQ(mat.m->ExternalToInternalCol(c.pivots[k].second), int(k) + 1) << c.name << " pivot " << k + 1;
    }
    // Whatever the order, the answer is the dense one.
    const int n = mat.m->Size();
    const std::vector<Cx> b = RandomRhs(n, 3, false);
    const std::vector<Cx> expected = DenseSolve(n, c.stamps, b, false);
    const std::vector<double> rhs = Pack(b, false);
    std::vector<double> x(rhs.size());
    mat.m->Solve(rhs.data(), x.data());
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(x[i], expected[i].real(), 1e-9 * (1 + std::abs(expected[i]))) << c.name;
  }
}

// A pivot that has become zero, or fallen to the absolute threshold PIVTOL =
// 1e-13, under the reused order: the factorisation reports the singular step
// as a failure of the kept order, and the next one computes a new order,
// which solves the (non-singular) matrix. A pivot above the threshold keeps
// the order.
struct KeptOrderCase {
  const char* name;
  double pivot, coupling;  // the second load: [pivot c; c 3]
  bool fails;
};

constexpr KeptOrderCase kKeptOrderCases[] = {
    {"exactly zero", 0.0, 1.0, true},
    {"below the threshold", 1e-14, 1.0, true},
    {"below the threshold, its column as small", 1e-14, 1e-16, true},
    {"above the threshold", 1e-2, 1.0, false},
};

// The new order may follow a reload, or (as the engine does it, so that no
// device load runs twice for one Newton step) come straight after the
// failure, from the values of the failed load.
TEST(SparseMatrix, PivotFailingUnderReusedOrderReportsThenReorders) {
  for (const bool slots : kLoadModes)
  for (const bool reload : {true, false})
  for (const KeptOrderCase& c : kKeptOrderCases) {
    SCOPED_TRACE(std::string(c.name) + (slots ? ", slots" : ", elements") +
                 (reload ? ", reloaded" : ", not reloaded"));
    // 2 x 2: first loaded with a dominant diagonal, then with the case's values.
    std::vector<Stamp> first = {{1, 1, 4.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 3.0}};
    std::vector<Stamp> second = {{1, 1, c.pivot}, {1, 2, c.coupling}, {2, 1, c.coupling}, {2, 2, 3.0}};
    Loaded mat(first, slots);
    mat.Load(first);
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
    // Orders: both diagonals tie (product 1, mirror), so the present step (1,1) comes first.
    mat.Load(second);
    const int err = mat.m->OrderAndFactor(0.0, false);
    if (c.fails) {
      EXPECT_EQ(err, SparseMatrix::kSingular);
      EXPECT_TRUE(mat.m->FailedInKeptOrder());
      EXPECT_EQ(mat.m->SingularRow(), 1);
      EXPECT_EQ(mat.m->SingularCol(), 1);
      EXPECT_TRUE(mat.m->OrderingNeeded());
      if (reload) mat.Load(second);
      ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
      EXPECT_FALSE(mat.m->FailedInKeptOrder());
      EXPECT_EQ(mat.m->OrderingCount(), 2);
    } else {
      ASSERT_EQ(err, 0);
      EXPECT_EQ(mat.m->OrderingCount(), 1);
    }
    // [p c; c 3] x = [1; 5]  ->  x1 = (3 - 5c) / det, x2 = (5p - c) / det, det = 3p - c^2.
    std::vector<double> rhs = {0, 1.0, 5.0}, x(3);
    mat.m->Solve(rhs.data(), x.data());
    const double det = 3.0 * c.pivot - c.coupling * c.coupling;
    const double x1 = (3.0 - 5.0 * c.coupling) / det, x2 = (5.0 * c.pivot - c.coupling) / det;
    EXPECT_NEAR(x[1], x1, 1e-14 * std::fabs(x1));
    EXPECT_NEAR(x[2], x2, 1e-14 * std::fabs(x2));
  }
}

// An ordering that fails (a node whose every coupling is 0 at this load)
// after an earlier order was compiled: the next load, whole again, is ordered
// and solved, whether the loads go into the elements or into the slots. The
// failed ordering has numbered the elements anew, so the places the earlier
// order gave the loads hold no longer.
TEST(SparseMatrix, LoadsAfterAFailedOrderingAreOrderedAndSolved) {
  const std::vector<Stamp> good = Mesh(6, 31, 0.0);
  std::vector<Stamp> broken = good;
  for (Stamp& s : broken)
    if (s.row == 20 || s.col == 20) s.value = 0.0;
  const int n = 37;
  for (const bool slots : kLoadModes) {
    SCOPED_TRACE(slots ? "slots" : "elements");
    Loaded mat(good, slots);
    mat.Load(good);
    mat.m->PreorderMNA();
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
    mat.Load(broken);
    EXPECT_EQ(mat.m->OrderAndFactor(0.0, false), SparseMatrix::kSingular);
    // As the engine does after a failure in the kept order: a new order at once.
    mat.m->SetOrderingNeeded();
    EXPECT_EQ(mat.m->OrderAndFactor(0.0, false), SparseMatrix::kSingular);
    for (int round = 0; round < 2; ++round) {
      mat.Load(good);
      ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0) << "round " << round;
      const std::vector<Cx> b = RandomRhs(n, 4, false);
      const std::vector<Cx> expected = DenseSolve(n, good, b, false);
      const std::vector<double> rhs = Pack(b, false);
      std::vector<double> x(rhs.size());
      mat.m->Solve(rhs.data(), x.data());
      for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(x[size_t(i)], expected[size_t(i)].real(), 1e-9 * (1.0 + std::abs(expected[size_t(i)])))
            << "round " << round << " equation " << i;
    }
  }
}

// When nothing better than a tiny pivot exists, the ordering takes it, and
// refactorisations in that order accept it again instead of reordering at
// every Newton iteration: a node tied to ground by 1e-20 S only.
TEST(SparseMatrix, TinyPivotTheOrderHadToTakeIsAcceptedAgain) {
  const std::vector<Stamp> stamps = {{1, 1, 1e-20}, {2, 2, 1.0}, {1, 2, 1e-20}};
  Loaded mat(stamps);
  for (int factorisation = 1; factorisation <= 3; ++factorisation) {
    mat.Load(stamps);
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0) << factorisation;
    EXPECT_FALSE(mat.m->FailedInKeptOrder());
    std::vector<double> rhs = {0, 1e-20, 2.0}, x(3);
    mat.m->Solve(rhs.data(), x.data());
    // x2 = 2, 1e-20 x1 + 1e-20 x2 = 1e-20  ->  x1 = -1.
    EXPECT_NEAR(x[1], -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(x[2], 2.0);
  }
  EXPECT_EQ(mat.m->OrderingCount(), 1);
}

// ---------------------------------------------------------------------------
// Singular matrices

struct SingularCase {
  const char* name;
  std::vector<Stamp> stamps;
  int row, col;  // external position of the singular step
};

std::vector<SingularCase> SingularCases() {
  std::vector<SingularCase> cases;
  {
    // 1 V source at node 1 (branch 4), 1k from 1 to 3, a capacitor from 3
    // to 2 that is open at DC (its cells present, value 0): node 2 floats.
    std::vector<Stamp> s;
    AddVoltageSource(s, 4, 1, 0);
    AddConductance(s, 1, 3, 1e-3);
    AddConductance(s, 3, 2, 0.0);
    cases.push_back({"floating node", s, 2, 2});
  }
  {
    // Two voltage sources in parallel on node 1 (branches 2 and 3) with a
    // resistor to ground: the branch currents are not determined.
    std::vector<Stamp> s = {{1, 1, 1e-3}, {1, 2, 1.0}, {2, 1, 1.0}, {1, 3, 1.0}, {3, 1, 1.0}};
    cases.push_back({"parallel voltage sources", s, 3, 3});
  }
  return cases;
}

TEST(SparseMatrix, SingularMatrixReportsItsRowAndColumn) {
  for (const SingularCase& c : SingularCases()) {
    Loaded mat(c.stamps);
    mat.Load(c.stamps);
    mat.m->PreorderMNA();
    EXPECT_EQ(mat.m->OrderAndFactor(0.0, false), SparseMatrix::kSingular) << c.name;
    EXPECT_EQ(mat.m->Error(), SparseMatrix::kSingular) << c.name;
    EXPECT_FALSE(mat.m->FailedInKeptOrder()) << c.name;
    EXPECT_EQ(mat.m->SingularRow(), c.row) << c.name;
    EXPECT_EQ(mat.m->SingularCol(), c.col) << c.name;
    EXPECT_FALSE(mat.m->IsFactored()) << c.name;
    // Clearing forgets the report.
    mat.m->Clear();
    EXPECT_EQ(mat.m->Error(), 0);
    EXPECT_EQ(mat.m->SingularRow(), 0);
    EXPECT_EQ(mat.m->SingularCol(), 0);
  }
}

// A column that was fine when the order was chosen and is zero now (the
// capacitor of the floating-node circuit in a transient step, then at DC).
TEST(SparseMatrix, ZeroColumnUnderReusedOrderIsSingularAtItsNode) {
  std::vector<Stamp> transient;
  AddVoltageSource(transient, 4, 1, 0);
  AddConductance(transient, 1, 3, 1e-3);
  AddConductance(transient, 3, 2, 1e-6);
  std::vector<Stamp> dc = transient;
  for (Stamp& s : dc) {
    if (std::abs(s.value) == 1e-6) s.value = 0.0;
  }
  Loaded mat(transient);
  mat.Load(transient);
  mat.m->PreorderMNA();
  ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
  mat.Load(dc);
  EXPECT_EQ(mat.m->OrderAndFactor(0.0, false), SparseMatrix::kSingular);
  EXPECT_TRUE(mat.m->FailedInKeptOrder());
  EXPECT_EQ(mat.m->SingularRow(), 2);
  EXPECT_EQ(mat.m->SingularCol(), 2);
  // A new order cannot help a floating node: this time the matrix itself is
  // singular.
  mat.Load(dc);
  EXPECT_EQ(mat.m->OrderAndFactor(0.0, false), SparseMatrix::kSingular);
  EXPECT_FALSE(mat.m->FailedInKeptOrder());
  EXPECT_EQ(mat.m->SingularRow(), 2);
}

// GMIN stepping adds gmin to every diagonal element, which ties a floating
// node to ground; without the flag gmin is not added.
// Also in a kept order: the node floats only in the second load.
TEST(SparseMatrix, GminSteppingAddsGminToTheDiagonal) {
  const std::vector<Stamp> stamps = {{1, 1, 2.0}, {2, 2, 0.0}};
  const std::vector<Stamp> tied = {{1, 1, 2.0}, {2, 2, 1.0}};
  for (const bool slots : kLoadModes)
  for (const bool keptOrder : {false, true}) {
    SCOPED_TRACE(std::string(slots ? "slots" : "elements") + (keptOrder ? ", kept order" : ""));
    Loaded mat(stamps, slots);
    if (keptOrder) {
      mat.Load(tied);
      ASSERT_EQ(mat.m->OrderAndFactor(0.5, false), 0);
    } else {
      mat.Load(stamps);
      EXPECT_EQ(mat.m->OrderAndFactor(0.5, false), SparseMatrix::kSingular);
    }
    mat.Load(stamps);
    ASSERT_EQ(mat.m->OrderAndFactor(0.5, true), 0);
    EXPECT_EQ(mat.m->OrderingCount(), 1);
    std::vector<double> rhs = {0, 5.0, 1.0}, x(3);
    mat.m->Solve(rhs.data(), x.data());
    EXPECT_DOUBLE_EQ(x[1], 5.0 / 2.5);
    EXPECT_DOUBLE_EQ(x[2], 1.0 / 0.5);
  }
}

// ---------------------------------------------------------------------------
// Clamping into [1e-100, 1e100]

struct ClampCase {
  const char* name;
  double a, b, x;  // 1 x 1 system a x = b and the clamped answer
};

constexpr ClampCase kClampCases[] = {
    {"tiny pivot: reciprocal 1e120 held at 1e100", 1e-120, 1.0, 1e100},
    {"tiny negative pivot", -1e-120, 1.0, -1e100},
    {"huge pivot: reciprocal 1e-120 held at 1e-100", 1e120, 1.0, 1e-100},
    {"tiny right-hand side held at 1e-100", 1.0, 1e-300, 1e-100},
    {"tiny negative right-hand side", 1.0, -1e-300, -1e-100},
    {"zero stays zero", 2.0, 0.0, 0.0},
    {"ordinary values untouched", 4.0, 2.0, 0.5},
};

TEST(SparseMatrix, SolveClampsValueAndPivotMagnitudes) {
  for (const ClampCase& c : kClampCases) {
    const std::vector<Stamp> stamps = {{1, 1, c.a}};
    Loaded mat(stamps);
    mat.Load(stamps);
    ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0) << c.name;
    std::vector<double> rhs = {0.0, c.b}, x = {0.0, -7.0};
    mat.m->Solve(rhs.data(), x.data());
    EXPECT_DOUBLE_EQ(x[1], c.x) << c.name;
  }
}

// A refactorisation with direct addressing clamps each multiplier: in a dense
// 4 x 4 with unit diagonal, the upper entry 1e-150 at (1,4) becomes 1e-100,
// so with x4 = 1e90 the first unknown is -1e-100 x 1e90 = -1e-10. The first
// (ordering) factorisation does not clamp and gives the exact -1e-60. Loaded
// into the elements and into the slots, and refactored twice.
TEST(SparseMatrix, RefactorClampsTheMultipliersOfADenseColumn) {
  std::vector<Stamp> stamps;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) stamps.push_back({i, j, i == j ? 1.0 : 0.0});
  }
  stamps.push_back({1, 4, 1e-150});
  for (const bool slots : kLoadModes) {
    Loaded mat(stamps, slots);
    const std::vector<double> rhs = {0, 0, 0, 0, 1e90};
    std::vector<double> x(5);
    for (const double expected : {-1e-60, -1e-10, -1e-10}) {
      mat.Load(stamps);
      ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
      mat.m->Solve(rhs.data(), x.data());
      EXPECT_DOUBLE_EQ(x[1], expected) << (slots ? "slots" : "elements");
      EXPECT_DOUBLE_EQ(x[4], 1e90);
    }
  }
}

// Once a refactorisation meets a reciprocal pivot outside the range, the
// direct-addressing columns after it clamp each reciprocal they use: in the
// dense 4 x 4 with a pivot of 1e120 first, the upper entry 1e30 at (1,4)
// becomes 1e30 x 1e-100 = 1e-70 (and not 1e30 x 1e-120 = 1e-90), so with
// x4 = 1e90 the first unknown is -1e20. The ordering factorisation does not
// clamp: -1e-90 x 1e90 = -1.
TEST(SparseMatrix, RefactorClampsAReciprocalPivotOutsideTheRangeWhereADenseColumnUsesIt) {
  std::vector<Stamp> stamps;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) stamps.push_back({i, j, i == j ? 1.0 : 0.0});
  }
  stamps.push_back({1, 1, 1e120 - 1.0});
  stamps.push_back({1, 4, 1e30});
  for (const bool slots : kLoadModes) {
    Loaded mat(stamps, slots);
    const std::vector<double> rhs = {0, 0, 0, 0, 1e90};
    std::vector<double> x(5);
    for (const double expected : {-1.0, -1e20}) {
      mat.Load(stamps);
      ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
      mat.m->Solve(rhs.data(), x.data());
      EXPECT_DOUBLE_EQ(x[1], expected) << (slots ? "slots" : "elements");
      EXPECT_DOUBLE_EQ(x[4], 1e90);
    }
    EXPECT_EQ(mat.m->OrderingCount(), 1);
  }
}

// A refactorisation whose direct-addressing columns meet values outside the
// clamping range computes those columns again clamping each value: from the
// loaded values when the loads went into the slots, from the elements (every
// column again) otherwise. Both give the same bits, on meshes (whose fill-in
// makes columns direct) with a fifth of the couplings scaled far below or
// above the range.
TEST(SparseMatrix, ClampedRefactorisationGivesTheSameBitsInBothLoadModes) {
  for (const unsigned seed : {21u, 22u, 23u, 24u}) {
    std::vector<Stamp> stamps = Mesh(6, seed, 0.0);
    std::mt19937 rng(seed);
    for (Stamp& st : stamps)
      if (st.row != st.col && rng() % 5 == 0) st.value *= rng() % 2 ? 1e-150 : 1e90;
    const int n = 6 * 6 + 1;
    const std::vector<double> rhs = Pack(RandomRhs(n, seed, false), false);
    std::vector<double> solutions[2];
    int errors[2] = {};
    for (const bool slots : kLoadModes) {
      Loaded mat(stamps, slots);
      std::vector<double> x(rhs.size(), 0.0);
      for (int factorisation = 1; factorisation <= 3; ++factorisation) {
        mat.Load(stamps);
        errors[slots] = mat.m->OrderAndFactor(0.0, false);
        if (errors[slots] == 0) mat.m->Solve(rhs.data(), x.data());
      }
      solutions[slots] = x;
    }
    EXPECT_EQ(errors[0], errors[1]) << "seed " << seed;
    for (int i = 1; i <= n; ++i)
      EXPECT_EQ(std::memcmp(&solutions[0][i], &solutions[1][i], sizeof(double)), 0)
          << "seed " << seed << " equation " << i << ": " << solutions[0][i] << " " << solutions[1][i];
  }
}

// ---------------------------------------------------------------------------
// Numbering, ground, preorder

TEST(SparseMatrix, ExternalNumbersAreTranslatedInOrderOfFirstUse) {
  SparseMatrix* m = nullptr;
  ASSERT_EQ(SparseMatrix::Create(&m), 0);
  EXPECT_EQ(m->Size(), 0);
  EXPECT_EQ(m->ExternalCapacity(), 6);
  ASSERT_NE(m->GetElement(1000, 3), nullptr);
  EXPECT_EQ(m->ExternalCapacity(), 1000);
  EXPECT_EQ(m->ExternalToInternalRow(1000), 1);
  EXPECT_EQ(m->ExternalToInternalCol(1000), 1);
  EXPECT_EQ(m->ExternalToInternalRow(3), 2);
  EXPECT_EQ(m->ExternalToInternalCol(3), 2);
  EXPECT_EQ(m->ExternalToInternalRow(5), -1);
  ASSERT_NE(m->GetElement(1001, 1001), nullptr);
  EXPECT_EQ(m->ExternalCapacity(), 1500);
  EXPECT_EQ(m->LargestExternal(), 1001);
  EXPECT_EQ(m->Size(), 3);
  EXPECT_EQ(m->ElementCount(), 2);
  m->Destroy();

  int error = 0;
  EXPECT_EQ(SparseMatrix::Allocate(-1, false, &error), nullptr);
  EXPECT_EQ(error, SparseMatrix::kBadSize);
}

TEST(SparseMatrix, GroundStampsHaveNoEffect) {
  // 1k from node 1 to ground, 1 mA into node 1; every ground stamp is junk.
  std::vector<Stamp> stamps;
  AddConductance(stamps, 1, 0, 1e-3);
  Loaded mat(stamps);
  for (size_t i = 0; i < stamps.size(); ++i) {
    if (stamps[i].row == 0 || stamps[i].col == 0) {
      EXPECT_EQ(mat.cells[i], mat.m->GroundElement());
    }
  }
  mat.Load(stamps);
  mat.m->GetElement(0, 1)->real = 1e30;
  mat.m->GetElement(1, 0)->real = -5.0;
  EXPECT_EQ(mat.m->Size(), 1);
  ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
  std::vector<double> rhs = {123.0, 1e-3}, x = {0.0, 0.0};
  mat.m->Solve(rhs.data(), x.data());
  EXPECT_DOUBLE_EQ(x[1], 1.0);
  EXPECT_EQ(x[0], 0.0);
}

// Only the incidence pair of a voltage source: (n, b) = (b, n) = 1 and no
// diagonal at all. The preorder swaps the columns so both diagonals exist and
// the diagonal search finds its pivots.
TEST(SparseMatrix, PreorderGivesVoltageSourceBranchesTheirDiagonal) {
  const std::vector<Stamp> stamps = {{1, 2, 1.0}, {2, 1, 1.0}};
  Loaded mat(stamps);
  mat.Load(stamps);
  EXPECT_EQ(mat.m->PreorderMNA(), 0);
  EXPECT_TRUE(mat.m->Reordered());
  ASSERT_EQ(mat.m->OrderAndFactor(0.0, false), 0);
  EXPECT_NE(mat.m->PivotRule(), 'e');
  // x2 = b1, x1 = b2.
  std::vector<double> rhs = {0, 3.0, 7.0}, x(3);
  mat.m->Solve(rhs.data(), x.data());
  EXPECT_DOUBLE_EQ(x[1], 7.0);
  EXPECT_DOUBLE_EQ(x[2], 3.0);
}

TEST(SparseMatrix, ComplexModeSolvesAnRcDivider) {
  // 1 V source on node 1 (branch 3), R = 1k from 1 to 2, C = 1 uF from 2 to
  // ground at omega = 1000 rad/s: V(2) = 1 / (1 + j omega R C) = 1 / (1 + j).
  std::vector<Stamp> stamps;
  AddVoltageSource(stamps, 3, 1, 0);
  AddConductance(stamps, 1, 2, 1e-3);
  AddConductance(stamps, 2, 0, Cx(0.0, 1e3 * 1e-6));
  Loaded mat(stamps);
  mat.Load(stamps);
  mat.m->PreorderMNA();
  ASSERT_EQ(mat.m->Factor(), 0);
  EXPECT_TRUE(mat.m->IsComplex());
  std::vector<double> rhs = {0, 0, 0, 0, 0, 0, 1.0, 0.0}, x(8);
  mat.m->Solve(rhs.data(), x.data());
  EXPECT_NEAR(x[2], 1.0, 1e-12);
  EXPECT_NEAR(x[3], 0.0, 1e-12);
  EXPECT_NEAR(x[4], 0.5, 1e-12);
  EXPECT_NEAR(x[5], -0.5, 1e-12);
}

}  // namespace
}  // namespace kv
