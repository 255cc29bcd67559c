// Circuit-matrix speed where fill-in matters: the nodal equations of square
// RC meshes of 50 x 50, 100 x 100 and 200 x 200 nodes (1k between
// neighbours, 1 pF from every node to ground as its backward-Euler companion
// conductance C/h at h = 10 ns, a 1 V source at one corner), the 2-D grid
// Laplacian a transient sees at every Newton iteration.
//
// For each size it prints
// - ours: the first factorisation (pivot order chosen, fill-ins made), then
//   per Newton iteration the refactorisation in the kept order and the solve;
// - a plain compressed-array sweep: an independent left-looking LU of the
//   same matrix in the same pivot order with the same fill, in column arrays,
//   written here as the yardstick of what a straight numeric sweep costs;
// - ngspice on the same mesh written as a deck (run with `ngspice -b` and
//   `.options acct`): its own timers give the first ordering ("Matrix reorder
//   time") and, divided by its transient iterations, the refactorisation and
//   the solve per iteration ("Transient factor time", "Transient solve time").
//   Those are elapsed times of the same three jobs inside one process, as
//   ours are, so they compare like with like on a quiet machine; ngspice's
//   load and its time-step control are left out on both sides.
// and then the growth exponents (time ~ nodes^k, least squares over the three
// sizes) beside that of the operation count of the factorisation. With
// --write-decks it writes the meshes as decks for whole runs of both
// programs instead (see main).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <queue>
#include <string>
#include <vector>

#include "engine/sparse_matrix.h"

using kv::SparseElement;
using kv::SparseMatrix;

namespace {

using Clock = std::chrono::steady_clock;

// Our jobs and the sweep are timed in elapsed seconds, as ngspice's timers
// are, or with --processor in the thread's processor time, which a busy
// machine's waits do not enter (the ngspice columns then compare unlike
// clocks; the growth and the sweep ratio stay like with like).
bool gProcessorTime = false;

double Now() {
  if (gProcessorTime) {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
  }
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

constexpr double kG = 1e-3;          // 1k between neighbours
constexpr double kGc = 1e-12 / 10e-9;  // 1 pF at h = 10 ns

struct Stamp {
  int row, col;
  double value;
};

// Node (i, j) is equation 1 + i N + j; the source branch is N^2 + 1. Stamps in
// the order of the engine's set-up pass: the source, the resistors, the
// capacitors.
std::vector<Stamp> Mesh(int n) {
  auto node = [n](int i, int j) { return 1 + i * n + j; };
  const int branch = n * n + 1;
  std::vector<Stamp> s = {{branch, 1, 1.0}, {branch, 0, -1.0}, {1, branch, 1.0}, {0, branch, -1.0}};
  auto conductance = [&s](int a, int b, double g) {
    s.push_back({a, b, -g});
    s.push_back({b, a, -g});
    s.push_back({a, a, g});
    s.push_back({b, b, g});
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (j + 1 < n) conductance(node(i, j), node(i, j + 1), kG);
      if (i + 1 < n) conductance(node(i, j), node(i + 1, j), kG);
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) conductance(node(i, j), 0, kGc);
  }
  return s;
}

// The mesh as a SPICE deck: node g_i_j, 1k between neighbours, 1 pF to
// ground, the source at g_0_0 and the given analysis lines.
std::string MeshDeck(int n, const char* source, const std::string& analysis) {
  std::string deck = "RC mesh\n.options acct\nV1 g_0_0 0 " + std::string(source) + "\n";
  char line[160];
  int r = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (j + 1 < n) {
        std::snprintf(line, sizeof line, "R%d g_%d_%d g_%d_%d 1k\n", ++r, i, j, i, j + 1);
        deck += line;
      }
      if (i + 1 < n) {
        std::snprintf(line, sizeof line, "R%d g_%d_%d g_%d_%d 1k\n", ++r, i, j, i + 1, j);
        deck += line;
      }
      std::snprintf(line, sizeof line, "C%d_%d g_%d_%d 0 1p\n", i, j, i, j);
      deck += line;
    }
  }
  return deck + analysis + ".end\n";
}

// For ngspice's timers: the operating point orders the matrix, then a
// transient of one 10 ns step (which ngspice starts with a few smaller ones)
// refactors it at every iteration.
std::string TimerDeck(int n) {
  char line[160];
  std::snprintf(line, sizeof line, ".save v(g_%d_%d)\n.print tran v(g_%d_%d)\n.tran 10n 10n 0 10n\n", n - 1, n - 1,
                n - 1, n - 1);
  return MeshDeck(n, "DC 1", line);
}

// For whole runs of both programs on the same text: a pulse into the corner,
// two periods of 100 ns in steps of at most 1 ns, the far corner printed.
std::string WholeRunDeck(int n) {
  char line[160];
  std::snprintf(line, sizeof line, ".tran 1n 200n\n.print tran v(g_%d_%d)\n", n - 1, n - 1);
  return MeshDeck(n, "PULSE(0 1 0 1n 1n 50n 100n)", line);
}

SparseMatrix::RefactorSweep gSweep = SparseMatrix::RefactorSweep::kAutomatic;

struct Loaded {
  SparseMatrix* m = nullptr;
  std::vector<SparseElement*> cells;
  explicit Loaded(const std::vector<Stamp>& stamps) {
    SparseMatrix::Create(&m);
    m->SetRefactorSweep(gSweep);
    cells.reserve(stamps.size());
    for (const Stamp& s : stamps) cells.push_back(m->GetElement(s.row, s.col));
  }
  ~Loaded() { m->Destroy(); }
  void Load(const std::vector<Stamp>& stamps) {
    m->Clear();
    for (size_t i = 0; i < stamps.size(); ++i) cells[i]->real += stamps[i].value;
  }
};

// ---------------------------------------------------------------------------
// The yardstick: the matrix permuted into our pivot order, its LU pattern
// found symbolically, and a left-looking numeric sweep over column arrays.

struct Reference {
  int n = 0;
  // A in the pivot order, by columns.
  std::vector<int> ap, ai;
  std::vector<double> ax;
  // U strictly above the diagonal and L strictly below it, by columns.
  std::vector<int> up, ui, lp, li;
  std::vector<double> ux, lx, d;
  std::vector<double> work;
  double operations = 0.0;  // multiply-adds and divisions of one factorisation
};

Reference BuildReference(const SparseMatrix& m, const std::vector<Stamp>& stamps) {
  Reference r;
  const int n = r.n = m.Size();
  std::vector<std::vector<std::pair<int, double>>> cols(n + 1);
  for (const Stamp& s : stamps) {
    if (s.row == 0 || s.col == 0) continue;
    cols[m.ExternalToInternalCol(s.col)].push_back({m.ExternalToInternalRow(s.row), s.value});
  }
  r.ap.assign(n + 2, 0);
  for (int j = 1; j <= n; ++j) {
    auto& c = cols[j];
    std::sort(c.begin(), c.end());
    r.ap[j] = int(r.ai.size());
    for (size_t k = 0; k < c.size(); ++k) {
      if (!r.ai.empty() && int(r.ai.size()) > r.ap[j] && r.ai.back() == c[k].first) {
        r.ax.back() += c[k].second;
      } else {
        r.ai.push_back(c[k].first);
        r.ax.push_back(c[k].second);
      }
    }
  }
  r.ap[n + 1] = int(r.ai.size());
  // Symbolic left-looking factorisation: column j of LU holds A's column and
  // the lower part of every column i < j whose row i it holds.
  std::vector<int> mark(n + 1, 0);
  r.up.assign(n + 2, 0);
  r.lp.assign(n + 2, 0);
  std::priority_queue<int, std::vector<int>, std::greater<int>> above;
  std::vector<int> below;
  for (int j = 1; j <= n; ++j) {
    below.clear();
    auto add = [&](int row) {
      if (mark[row] == j || row == j) return;
      mark[row] = j;
      if (row < j) {
        above.push(row);
      } else {
        below.push_back(row);
      }
    };
    for (int p = r.ap[j]; p < r.ap[j + 1]; ++p) add(r.ai[p]);
    r.up[j] = int(r.ui.size());
    while (!above.empty()) {
      const int i = above.top();
      above.pop();
      r.ui.push_back(i);
      for (int p = r.lp[i]; p < r.lp[i + 1]; ++p) add(r.li[p]);
      r.operations += r.lp[i + 1] - r.lp[i] + 1;
    }
    std::sort(below.begin(), below.end());
    r.lp[j] = int(r.li.size());
    r.li.insert(r.li.end(), below.begin(), below.end());
    r.lp[j + 1] = int(r.li.size());
    r.operations += 1;
  }
  r.up[n + 1] = int(r.ui.size());
  r.ux.assign(r.ui.size(), 0.0);
  r.lx.assign(r.li.size(), 0.0);
  r.d.assign(n + 1, 0.0);
  r.work.assign(n + 1, 0.0);
  return r;
}

void ReferenceFactor(Reference& r) {
  double* x = r.work.data();
  for (int j = 1; j <= r.n; ++j) {
    for (int p = r.up[j]; p < r.up[j + 1]; ++p) x[r.ui[p]] = 0.0;
    x[j] = 0.0;
    for (int p = r.lp[j]; p < r.lp[j + 1]; ++p) x[r.li[p]] = 0.0;
    for (int p = r.ap[j]; p < r.ap[j + 1]; ++p) x[r.ai[p]] = r.ax[p];
    for (int p = r.up[j]; p < r.up[j + 1]; ++p) {
      const int i = r.ui[p];
      const double mult = x[i] * r.d[i];
      r.ux[p] = mult;
      for (int q = r.lp[i]; q < r.lp[i + 1]; ++q) x[r.li[q]] -= mult * r.lx[q];
    }
    for (int p = r.lp[j]; p < r.lp[j + 1]; ++p) r.lx[p] = x[r.li[p]];
    r.d[j] = 1.0 / x[j];
  }
}

// In internal numbering: forward through L (pivots on its diagonal), then
// back through the unit upper U.
void ReferenceSolve(Reference& r, std::vector<double>& s) {
  for (int k = 1; k <= r.n; ++k) {
    const double x = s[k] * r.d[k];
    s[k] = x;
    for (int p = r.lp[k]; p < r.lp[k + 1]; ++p) s[r.li[p]] -= x * r.lx[p];
  }
  for (int k = r.n; k >= 1; --k) {
    const double x = s[k];
    for (int p = r.up[k]; p < r.up[k + 1]; ++p) s[r.ui[p]] -= r.ux[p] * x;
  }
}

// ---------------------------------------------------------------------------
// ngspice

struct NgFigures {
  bool ok = false;
  double reorder = 0.0, factor = 0.0, solve = 0.0;  // seconds per iteration (reorder: once)
  int iterations = 0;
  long fillins = 0;
};

NgFigures RunNgspice(int n) {
  NgFigures f;
  char dir[] = "/tmp/kv_bench_grid_XXXXXX";
  if (!mkdtemp(dir)) return f;
  const std::string base = dir;
  std::ofstream(base + "/deck.cir") << TimerDeck(n);
  const std::string cmd = "cd " + base + " && ngspice -b deck.cir > log.txt 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream log(base + "/log.txt");
  std::string line;
  double iterations = 0, factor = -1, solve = -1, reorder = -1, fill = 0;
  while (std::getline(log, line)) {
    auto value = [&](const char* key, double& out) {
      if (line.rfind(key, 0) != 0) return;
      const auto eq = line.find('=');
      if (eq != std::string::npos) out = std::atof(line.c_str() + eq + 1);
    };
    value("Transient iterations =", iterations);
    value("Transient factor time", factor);
    value("Transient solve time", solve);
    value("Matrix reorder time", reorder);
    value("Circuit fill-in non-zeroes", fill);
  }
  std::system(("rm -rf " + base).c_str());
  if (status != 0 || iterations <= 0 || factor < 0 || solve < 0) return f;
  f.ok = true;
  f.iterations = int(iterations);
  f.factor = factor / iterations;
  f.solve = solve / iterations;
  f.reorder = reorder;
  f.fillins = long(fill);
  return f;
}

// ---------------------------------------------------------------------------

struct Row {
  int n = 0;
  double order = 0, refactor = 0, solve = 0, sweep = 0, sweepSolve = 0, operations = 0;
  int fillins = 0;
  NgFigures ng;
};

// Repeats `job` until at least `budget` seconds have passed (at least
// `minimum` times) and returns the best single time.
template <class Job>
double Best(Job job, double budget, int minimum) {
  double best = 1e30, total = 0.0;
  for (int k = 0; k < minimum || total < budget; ++k) {
    const double t = job();
    best = std::min(best, t);
    total += t;
  }
  return best;
}

Row Measure(int n, bool withNgspice) {
  Row row;
  row.n = n;
  const std::vector<Stamp> stamps = Mesh(n);
  const int equations = n * n + 1;

  auto order = [&stamps](Loaded& mat) {
    mat.Load(stamps);
    mat.m->PreorderMNA();
    const double t0 = Now();
    const int err = mat.m->OrderAndFactor(0.0, false);
    const double t1 = Now();
    if (err) std::printf("ordering failed with %d\n", err);
    return t1 - t0;
  };
  Loaded mat(stamps);
  // The best of at least three orderings at every size: a single one of the
  // largest mesh (seconds) moved the growth with whatever else ran then.
  row.order = order(mat);
  row.order = std::min(row.order, Best(
                                      [&] {
                                        Loaded fresh(stamps);
                                        return order(fresh);
                                      },
                                      1.0, 2));
  row.fillins = mat.m->FillinCount();
  std::vector<double> rhs(equations + 1, 0.0), x(equations + 1, 0.0);
  rhs[equations] = 1.0;  // the 1 V source
  int err = 0;
  row.refactor = Best(
      [&] {
        mat.Load(stamps);
        const double t0 = Now();
        err |= mat.m->OrderAndFactor(0.0, false);
        return Now() - t0;
      },
      2.0, 3);
  row.solve = Best(
      [&] {
        const double t0 = Now();
        mat.m->Solve(rhs.data(), x.data());
        return Now() - t0;
      },
      1.0, 3);
  if (err || mat.m->OrderingCount() != 1) std::printf("%dx%d: refactorisation failed or reordered\n", n, n);

  Reference ref = BuildReference(*mat.m, stamps);
  row.operations = ref.operations;
  row.sweep = Best(
      [&] {
        const double t0 = Now();
        ReferenceFactor(ref);
        return Now() - t0;
      },
      2.0, 3);
  std::vector<double> s(ref.n + 1);
  row.sweepSolve = Best(
      [&] {
        for (int e = 1; e <= equations; ++e) s[mat.m->ExternalToInternalRow(e)] = rhs[e];
        const double t0 = Now();
        ReferenceSolve(ref, s);
        return Now() - t0;
      },
      1.0, 3);
  // Both must give the same node voltages.
  for (int e = 1; e <= equations; ++e) s[mat.m->ExternalToInternalRow(e)] = rhs[e];
  ReferenceSolve(ref, s);
  double worst = 0.0;
  for (int e = 1; e <= equations; ++e) {
    worst = std::max(worst, std::fabs(s[mat.m->ExternalToInternalCol(e)] - x[e]));
  }
  if (worst > 1e-9) std::printf("%dx%d: the sweep and the matrix disagree by %g\n", n, n, worst);

  if (withNgspice) row.ng = RunNgspice(n);
  return row;
}

double Exponent(const std::vector<Row>& rows, double Row::*field) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double k = double(rows.size());
  for (const Row& r : rows) {
    const double lx = std::log(double(r.n) * r.n), ly = std::log(r.*field);
    sx += lx;
    sy += ly;
    sxx += lx * lx;
    sxy += lx * ly;
  }
  return (k * sxy - sx * sy) / (k * sxx - sx * sx);
}

double NgExponent(const std::vector<Row>& rows, double NgFigures::*field) {
  std::vector<Row> copy;
  for (const Row& r : rows) {
    if (!r.ng.ok || r.ng.*field <= 0) return 0.0;
    Row c = r;
    c.order = r.ng.*field;
    copy.push_back(c);
  }
  return Exponent(copy, &Row::order);
}

}  // namespace

// Arguments: "--no-ngspice" leaves the peer out; "--processor" times ours
// and the sweep in processor time; "--steps" or "--columns"
// make our refactorisation run that way at every size (it chooses by the
// operation count otherwise); numbers replace the mesh sizes; "--write-decks
// DIR" only writes the decks of whole runs (30 x 30, 100 x 100 and 200 x 200
// unless sizes are given) into DIR.
int main(int argc, char** argv) {
  const bool haveNgspice = std::system("ngspice --version > /dev/null 2>&1") == 0;
  bool skipNgspice = false;
  std::string decks;
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a) {
    if (std::string(argv[a]) == "--no-ngspice") {
      skipNgspice = true;
    } else if (std::string(argv[a]) == "--write-decks" && a + 1 < argc) {
      decks = argv[++a];
    } else if (std::string(argv[a]) == "--processor") {
      gProcessorTime = true;
    } else if (std::string(argv[a]) == "--steps") {
      gSweep = SparseMatrix::RefactorSweep::kSteps;
    } else if (std::string(argv[a]) == "--columns") {
      gSweep = SparseMatrix::RefactorSweep::kColumns;
    } else if (std::atoi(argv[a]) > 1) {
      sizes.push_back(std::atoi(argv[a]));
    }
  }
  if (!decks.empty()) {
    std::filesystem::create_directories(decks);
    // Whole runs, timed from outside: `kirvane @meshN.lst` (QT_QPA_PLATFORM=offscreen) against `ngspice -b
    // meshN.cir` in the same folder, whose .spiceinit keeps ngspice on one thread.
    for (int n : sizes.empty() ? std::vector<int>{30, 100, 200} : sizes) {
      const std::string name = "mesh" + std::to_string(n);
      std::ofstream(decks + "/" + name + ".cir") << WholeRunDeck(n);
      std::ofstream(decks + "/" + name + ".lst") << name << ".cir /T\n";
    }
    std::ofstream(decks + "/.spiceinit") << "set num_threads=1\n";
    return 0;
  }
  if (sizes.empty()) sizes = {50, 100, 200};
  std::printf(
      "RC mesh N x N (1k between neighbours, 1 pF to ground as C/h at h = 10 ns, 1 V source at a corner).\n"
      "Ours: first order+factor, then per Newton iteration refactor (kept order) and solve, best of repeats.\n"
      "Sweep: a plain left-looking LU over column arrays, same order and fill, no clamping (the yardstick).\n"
      "ngspice: its .options acct timers on the same mesh deck (operating point, then a transient):\n"
      "  order = Matrix reorder time, refactor and solve = Transient factor / solve time per transient iteration\n"
      "  (elapsed times of the same jobs inside one process, as ours; the 200 x 200 run takes minutes).\n\n");
  std::printf("%9s %8s %9s | %10s %11s %10s | %11s %10s | %10s %11s %10s %8s | %9s %9s\n", "mesh", "fill-ins",
              "Mflop", "our order", "our refact", "our solve", "sweep refac", "sweep solv", "ng order", "ng refact",
              "ng solve", "ng fill", "ref/sweep", "ng/ours");
  std::vector<Row> rows;
  for (int n : sizes) {
    Row r = Measure(n, haveNgspice && !skipNgspice);
    rows.push_back(r);
    char ng[200] = "";
    if (r.ng.ok) {
      std::snprintf(ng, sizeof ng, "%8.1f ms %8.2f ms %7.2f ms %8ld | %9.2f %9.1f", 1e3 * r.ng.reorder,
                    1e3 * r.ng.factor, 1e3 * r.ng.solve, r.ng.fillins, r.refactor / r.sweep,
                    r.ng.factor / r.refactor);
    } else {
      std::snprintf(ng, sizeof ng, "%10s %11s %10s %8s | %9.2f %9s", "-", "-", "-", "-", r.refactor / r.sweep, "-");
    }
    std::printf("%4dx%-4d %8d %9.1f | %7.1f ms %8.3f ms %7.3f ms | %8.3f ms %7.3f ms | %s\n", n, n, r.fillins,
                r.operations / 1e6, 1e3 * r.order, 1e3 * r.refactor, 1e3 * r.solve, 1e3 * r.sweep,
                1e3 * r.sweepSolve, ng);
    std::fflush(stdout);
  }
  if (rows.size() < 2) return 0;
  std::printf("\nGrowth with the node count (time ~ nodes^k, least squares over the meshes):\n");
  std::printf("  operation count k = %.2f\n", Exponent(rows, &Row::operations));
  std::printf("  ours: order k = %.2f, refactor k = %.2f, solve k = %.2f\n", Exponent(rows, &Row::order),
              Exponent(rows, &Row::refactor), Exponent(rows, &Row::solve));
  std::printf("  sweep: refactor k = %.2f, solve k = %.2f\n", Exponent(rows, &Row::sweep),
              Exponent(rows, &Row::sweepSolve));
  if (rows[0].ng.ok) {
    std::printf("  ngspice: order k = %.2f, refactor k = %.2f, solve k = %.2f\n", NgExponent(rows, &NgFigures::reorder),
                NgExponent(rows, &NgFigures::factor), NgExponent(rows, &NgFigures::solve));
  } else {
    std::printf("ngspice %s: no comparison figures\n", haveNgspice ? "skipped" : "is not installed");
  }
  return 0;
}
