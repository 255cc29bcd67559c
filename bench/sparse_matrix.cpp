// Circuit-matrix speed on the nodal equations of an RC ladder: a 1 V source
// drives N sections of 1k in series with 1 nF to ground, each capacitor
// replaced by its backward-Euler companion conductance C/h at h = 1 us.
// Prints, for N = 100, 1000 and 10000: the time of the first factorisation
// (ordering included) and the time per refactorisation + solve in the kept
// order, the way a transient run uses the matrix at every Newton iteration.
// Check value: each section is 1k in series and 1k (C/h = 1 mS) to ground, so
// a long ladder has the input resistance 500 (1 + sqrt 5) ohm and the first
// node sits at 1 - 1000 / 1618.03 = 0.381966 V.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/sparse_matrix.h"

using kv::SparseElement;
using kv::SparseMatrix;

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

struct Stamp {
  int row, col;
  double value;
};

// Equations: 1 the input node, 2 .. N + 1 the ladder nodes, N + 2 the
// source branch. Stamps in the order the engine's set-up pass reserves them:
// the source, then the resistors, then the capacitors.
std::vector<Stamp> Ladder(int sections) {
  const double g = 1e-3, gc = 1e-9 / 1e-6;
  const int branch = sections + 2;
  std::vector<Stamp> s;
  s.push_back({branch, 1, 1.0});
  s.push_back({branch, 0, -1.0});
  s.push_back({1, branch, 1.0});
  s.push_back({0, branch, -1.0});
  auto conductance = [&s](int a, int b, double v) {
    s.push_back({a, b, -v});
    s.push_back({b, a, -v});
    s.push_back({a, a, v});
    s.push_back({b, b, v});
  };
  for (int k = 1; k <= sections; ++k) conductance(k, k + 1, g);
  for (int k = 1; k <= sections; ++k) conductance(k + 1, 0, gc);
  return s;
}

struct Matrix {
  SparseMatrix* m = nullptr;
  std::vector<SparseElement*> cells;
  explicit Matrix(const std::vector<Stamp>& stamps) {
    SparseMatrix::Create(&m);
    cells.reserve(stamps.size());
    for (const Stamp& s : stamps) cells.push_back(m->GetElement(s.row, s.col));
  }
  ~Matrix() { m->Destroy(); }
  void Load(const std::vector<Stamp>& stamps) {
    m->Clear();
    for (size_t i = 0; i < stamps.size(); ++i) cells[i]->real += stamps[i].value;
  }
};

void Run(int sections) {
  const std::vector<Stamp> stamps = Ladder(sections);
  const int equations = sections + 2;
  std::vector<double> rhs(equations + 1, 0.0), x(equations + 1, 0.0);
  rhs[equations] = 1.0;  // the 1 V source

  // First factorisation: ordering and fill-ins, best of a few fresh matrices.
  double orderFactor = 1e30;
  for (int rep = 0, reps = std::max(5, 200000 / sections); rep < reps; ++rep) {
    Matrix mat(stamps);
    mat.Load(stamps);
    mat.m->PreorderMNA();
    const auto t0 = Clock::now();
    const int err = mat.m->OrderAndFactor(0.0, false);
    const auto t1 = Clock::now();
    if (err) {
      std::printf("N=%d: order and factor failed with %d\n", sections, err);
      return;
    }
    orderFactor = std::min(orderFactor, Microseconds(t0, t1));
  }

  Matrix mat(stamps);
  mat.Load(stamps);
  mat.m->PreorderMNA();
  mat.m->OrderAndFactor(0.0, false);
  const int rounds = std::max(20, 2000000 / sections);
  double load = 0.0, factor = 0.0, solve = 0.0;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    mat.Load(stamps);
    const auto t1 = Clock::now();
    const int err = mat.m->OrderAndFactor(0.0, false);
    const auto t2 = Clock::now();
    mat.m->Solve(rhs.data(), x.data());
    const auto t3 = Clock::now();
    if (err) {
      std::printf("N=%d: refactor failed with %d\n", sections, err);
      return;
    }
    load += Microseconds(t0, t1);
    factor += Microseconds(t1, t2);
    solve += Microseconds(t2, t3);
  }
  std::printf(
      "RC ladder N=%5d (%5d equations, %6d elements, %5d fill-ins, %d orderings): "
      "order+factor %9.1f us | per step: refactor+solve %8.2f us (refactor %8.2f, solve %8.2f), "
      "load %8.2f us | V(first node) = %.6f\n",
      sections, equations, mat.m->ElementCount(), mat.m->FillinCount(), mat.m->OrderingCount(),
      orderFactor, (factor + solve) / rounds, factor / rounds, solve / rounds, load / rounds,
      x[2]);
}

}  // namespace

int main() {
  for (int n : {100, 1000, 10000}) Run(n);
  return 0;
}
