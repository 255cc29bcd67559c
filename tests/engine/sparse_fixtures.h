// Fixtures of the circuit-matrix tests: matrices given as stamps (random
// sparse matrices, nodal equations of resistor and RC networks with voltage
// sources, square meshes), a dense Gaussian elimination to check against, and
// the matrix loaded the way the engine loads it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "engine/sparse_matrix.h"

namespace kv::sparsetest {

using Cx = std::complex<double>;

// One stamp: external row and column (0 = ground) and a complex value.
struct Stamp {
  int row, col;
  Cx value;
};

// Dense reference: LU with partial pivoting on a copy, ground row and column
// dropped. Solves A x = b or A^T x = b; equations are 1 .. n.
inline std::vector<Cx> DenseSolve(int n, const std::vector<Stamp>& stamps, const std::vector<Cx>& b,
                           bool transposed) {
  std::vector<std::vector<Cx>> a(n + 1, std::vector<Cx>(n + 1));
  for (const Stamp& s : stamps) {
    if (s.row == 0 || s.col == 0) continue;
    if (transposed) {
      a[s.col][s.row] += s.value;
    } else {
      a[s.row][s.col] += s.value;
    }
  }
  std::vector<Cx> x(b);
  for (int k = 1; k <= n; ++k) {
    int p = k;
    for (int i = k + 1; i <= n; ++i) {
      if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
    }
    std::swap(a[k], a[p]);
    std::swap(x[k], x[p]);
    for (int i = k + 1; i <= n; ++i) {
      const Cx m = a[i][k] / a[k][k];
      for (int j = k; j <= n; ++j) a[i][j] -= m * a[k][j];
      x[i] -= m * x[k];
    }
  }
  for (int k = n; k >= 1; --k) {
    Cx s = x[k];
    for (int j = k + 1; j <= n; ++j) s -= a[k][j] * x[j];
    x[k] = s / a[k][k];
  }
  return x;
}

// The circuit matrix loaded the way the engine does it: one element per
// stamp reserved once, values added through the reserved elements. With
// `slots` the matrix loads as the engine's transient matrices do: the values
// go to the addresses LoadCell hands out, asked again whenever the layout
// changes (real values only).
struct Loaded {
  SparseMatrix* m = nullptr;
  std::vector<SparseElement*> cells;
  bool slots = false;
  std::vector<double*> addresses;
  int layout = 0;
  explicit Loaded(const std::vector<Stamp>& stamps, bool slotLoading = false,
                  SparseMatrix::RefactorSweep sweep = SparseMatrix::RefactorSweep::kAutomatic)
      : slots(slotLoading) {
    EXPECT_EQ(SparseMatrix::Create(&m), 0);
    m->SetRefactorSweep(sweep);
    if (slots) m->EnableSlotLoading();
    for (const Stamp& s : stamps) cells.push_back(m->GetElement(s.row, s.col));
  }
  ~Loaded() { m->Destroy(); }
  void Load(const std::vector<Stamp>& stamps) {
    if (slots) {
      if (addresses.size() != cells.size() || layout != m->LayoutVersion()) {
        addresses.clear();
        for (SparseElement* e : cells) addresses.push_back(m->LoadCell(e));
        layout = m->LayoutVersion();
      }
      m->Clear();
      for (size_t i = 0; i < stamps.size(); ++i) *addresses[i] += stamps[i].value.real();
      return;
    }
    m->Clear();
    for (size_t i = 0; i < stamps.size(); ++i) {
      cells[i]->real += stamps[i].value.real();
      cells[i]->imag += stamps[i].value.imag();
    }
  }
};
inline constexpr bool kLoadModes[] = {false, true};  // into the elements, into the slots

inline std::vector<double> Pack(const std::vector<Cx>& v, bool complex) {
  std::vector<double> out(complex ? 2 * v.size() : v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (complex) {
      out[2 * i] = v[i].real();
      out[2 * i + 1] = v[i].imag();
    } else {
      out[i] = v[i].real();
    }
  }
  return out;
}

inline Cx Entry(const std::vector<double>& v, int i, bool complex) {
  return complex ? Cx(v[2 * i], v[2 * i + 1]) : Cx(v[i], 0.0);
}

// ---------------------------------------------------------------------------
// Fixtures

// Conductance g between nodes a and b.
inline void AddConductance(std::vector<Stamp>& s, int a, int b, Cx g) {
  s.push_back({a, a, g});
  s.push_back({b, b, g});
  s.push_back({a, b, -g});
  s.push_back({b, a, -g});
}

// Voltage source from p to n with branch equation br: the +-1 incidence pairs
// and nothing at (br, br).
inline void AddVoltageSource(std::vector<Stamp>& s, int br, int p, int n) {
  s.push_back({br, p, 1.0});
  s.push_back({br, n, -1.0});
  s.push_back({p, br, 1.0});
  s.push_back({n, br, -1.0});
}

// A random sparse matrix: a diagonal with every `holes`-th entry left out and
// random couplings. With `complex` the values get imaginary parts.
inline std::vector<Stamp> RandomSparse(int n, int perRow, int holes, unsigned seed, bool complex) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(1, n);
  std::vector<Stamp> s;
  // Every value is drawn in its own statement: the order in which a call's
  // arguments are evaluated differs between compilers, and the matrices must
  // not. (Imaginary part first, as the matrices have always been.)
  auto value = [&] {
    const double im = complex ? u(rng) : 0.0;
    return Cx(u(rng), im);
  };
  for (int i = 1; i <= n; ++i) {
    if (i % holes != 0) {
      const double sign = u(rng) > 0 ? 1 : -1;
      s.push_back({i, i, value() + Cx(2.0 * sign, 0.0)});
    }
    for (int k = 0; k < perRow; ++k) s.push_back({i, pick(rng), value()});
    // Keep every row and column occupied so the matrix is not structurally singular.
    s.push_back({i, i % n + 1, value() + 1.0});
  }
  return s;
}

// A connected random resistor network of `nodes` nodes (a chain plus random
// links, some to ground) with `sources` voltage sources whose branch
// equations follow the nodes. With omega > 0 every resistor gets a parallel
// capacitor (admittance G + j omega C).
inline std::vector<Stamp> RandomNetwork(int nodes, int sources, unsigned seed, double omega) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(0.5, 2.0);
  std::uniform_int_distribution<int> node(0, nodes);
  std::vector<Stamp> s;
  auto admittance = [&] {
    const double c = omega * 1e-6 * value(rng);
    return Cx(1.0 / (1e3 * value(rng)), c);
  };
  for (int i = 1; i <= nodes; ++i) AddConductance(s, i, i - 1, admittance());
  for (int k = 0; k < nodes; ++k) {
    const int a = node(rng), b = node(rng);
    if (a != b) AddConductance(s, a, b, admittance());
  }
  // Sources between distinct nodes chosen so that no loop of sources forms:
  // source k drives node k + 1 against node 0 or node k.
  for (int k = 0; k < sources; ++k) AddVoltageSource(s, nodes + 1 + k, k + 1, k % 2 ? k : 0);
  return s;
}

// A square RC mesh of side x side nodes: random admittances between
// neighbours and to ground, a voltage source at the first node whose branch
// equation comes last. Eliminating a mesh node couples all its neighbours, so
// the factors hold many times the mesh's own elements.
inline std::vector<Stamp> Mesh(int side, unsigned seed, double omega) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(0.5, 2.0);
  auto admittance = [&] {
    const double c = omega * 1e-9 * value(rng);
    return Cx(1.0 / (1e3 * value(rng)), c);
  };
  auto node = [side](int i, int j) { return 1 + i * side + j; };
  std::vector<Stamp> s;
  AddVoltageSource(s, side * side + 1, 1, 0);
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      if (j + 1 < side) AddConductance(s, node(i, j), node(i, j + 1), admittance());
      if (i + 1 < side) AddConductance(s, node(i, j), node(i + 1, j), admittance());
      AddConductance(s, node(i, j), 0, admittance() * 0.1);
    }
  }
  return s;
}

// Random entries in every `every`-th equation, 0 in the others.
inline std::vector<Cx> RandomRhs(int n, unsigned seed, bool complex, int every = 1) {
  std::mt19937 rng(seed * 7919u + 1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Cx> b(n + 1);
  for (int i = 1; i <= n; ++i)
    if (i % every == 0) {
      const double im = complex ? u(rng) : 0.0;
      b[i] = Cx(u(rng), im);
    }
  return b;
}

}  // namespace kv::sparsetest
