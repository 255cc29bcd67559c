// Lines and inductors as a designer uses them: lossy lines cascaded through
// a node that only lines touch, against ngspice's LTRA; a ring of ideal
// lines against a Bergeron (method of characteristics) solution worked out
// here; stubs of ideal line in AC against the transmission-line impedance;
// coupled windings (three on one K, a flyback converter) against ngspice;
// an inductance that follows its current under a current ramp against
// V = L(I) dI/dt; inductors and core windings released from their initial
// currents.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "devices/inductor.h"
#include "engine/device_lists.h"
#include "engine/sim_options.h"

namespace {

struct Trace {
  std::vector<double> t;
  std::vector<std::vector<double>> v;  // per probe
};

// Runs the deck's transient and records the probes: node names, or "I:"
// and an inductor's name for its branch current.
Trace RunProbes(kvtest::TextCircuit& c, const kvtest::TransientOptions& o, const std::vector<std::string>& probes) {
  Trace r;
  r.v.resize(probes.size());
  std::vector<int> rows;
  for (const std::string& p : probes) {
    if (p.rfind("I:", 0) == 0) {
      auto* l = c.Part<kv::InductorRecord>(kv::InductorList, p.substr(2));
      rows.push_back(l ? l->Branch() : -1);
    } else {
      rows.push_back(c.Node(p));
    }
    EXPECT_GE(rows.back(), 0) << p;
  }
  EXPECT_EQ(kvtest::RunTransient(o, [&](double time) {
    r.t.push_back(time);
    for (size_t i = 0; i < rows.size(); ++i) r.v[i].push_back(rows[i] > 0 ? kv::gEngine.Solution[size_t(rows[i])] : 0.0);
  }), 0) << c.Messages();
  return r;
}

// Two RLC lines fan out from node b, which only lines touch; at the
// operating point each line is its series resistance, so b has a DC path
// through the far lines and their loads (the build refused the circuit
// with "Node B has no DC path to ground.").
TEST(LineReview, LossyLinesMeetingAtANodeMatchNgspice) {
  kv::ResetSimOptions();
  const std::string head =
      "lossy fan-out\nV1 src 0 PULSE(0 1 0 5n 5n 30n 200n)\nRS src a 50\n"
      "RC c 0 50\nRD d 0 1k\n";
  const std::string models = "(R=2 L=300n C=120p LEN=1.5)\n.MODEL LM2 ";
  const std::string ours = head + "T1 a 0 b 0 LM\nT2 b 0 c 0 LM2\nT3 b 0 d 0 LM\n.MODEL LM TRN" + models +
                           "TRN(R=1 L=250n C=100p LEN=2)\n.end\n";
  kvtest::TextCircuit c;
  ASSERT_EQ(c.Build(ours), 0) << c.Messages();
  kvtest::TransientOptions o;
  o.tstop = 150e-9;
  o.printStep = 0.2e-9;
  o.maxStep = 0.2e-9;
  const Trace run = RunProbes(c, o, {"a", "b", "c", "d"});
  ASSERT_GT(run.t.size(), 100u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const std::string peerDeck = head + "O1 a 0 b 0 LM\nO2 b 0 c 0 LM2\nO3 b 0 d 0 LM\n.MODEL LM LTRA" + models +
                               "LTRA(R=1 L=250n C=100p LEN=2)\n.tran 0.2n 150n 0 0.2n\n.end\n";
  const auto peer = kvtest::RunNgspice(peerDeck, {"v(a)", "v(b)", "v(c)", "v(d)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  for (size_t k = 0; k < 4; ++k) {
    double worst = 0.0;
    for (size_t i = 0; i < run.t.size(); ++i)
      worst = std::max(worst, std::fabs(run.v[k][i] - kvtest::Interpolate(peer.columns[0], peer.columns[k + 1], run.t[i])));
    EXPECT_LT(worst, 2e-3) << "node " << "abcd"[k];
  }
}

// With TRYTOCOMPACT the history keeps only the points off the straight line
// through their neighbours, so the kept points of a step's flat top lie far
// apart. A parabola through three of them overshot between them: the far
// end of a mismatched LC line climbed past 2 V on a 1 V step. Against
// ngspice's LTRA with the same option.
TEST(LineReview, CompactedHistoryMatchesNgspice) {
  kv::ResetSimOptions();
  const std::string head =
      "compacted\nV1 src 0 PULSE(0 1 0 0.5n 0.5n 20n 200n)\nRS src in 20\nRL out 0 200\n.OPTIONS TRYTOCOMPACT\n";
  kvtest::TextCircuit c;
  ASSERT_EQ(c.Build(head + "T1 in 0 out 0 LM\n.MODEL LM TRN(L=250n C=100p LEN=1)\n.end\n"), 0) << c.Messages();
  kvtest::TransientOptions o;
  o.tstop = 80e-9;
  o.printStep = 0.1e-9;
  o.maxStep = 0.1e-9;
  const Trace run = RunProbes(c, o, {"in", "out"});
  ASSERT_GT(run.t.size(), 100u);
  double peak = 0.0;
  for (double v : run.v[1]) peak = std::max(peak, std::fabs(v));
  EXPECT_LT(peak, 1.2) << "the far end of a 1 V step through 20 ohm into 200 ohm";
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const auto peer = kvtest::RunNgspice(
      head + "O1 in 0 out 0 LM\n.MODEL LM LTRA(L=250n C=100p LEN=1)\n.tran 0.1n 80n 0 0.1n\n.end\n", {"v(in)", "v(out)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  for (size_t k = 0; k < 2; ++k) {
    double worst = 0.0;
    for (size_t i = 0; i < run.t.size(); ++i)
      worst = std::max(worst, std::fabs(run.v[k][i] - kvtest::Interpolate(peer.columns[0], peer.columns[k + 1], run.t[i])));
    EXPECT_LT(worst, 1e-3) << (k ? "out" : "in");
  }
}

// A ring: T1 (50 ohm, 4 ns) from a to b, T2 (100 ohm, 7 ns) from b to c,
// and 10 ohm closing c back to a; the source drives a through 50 ohm, b is
// loaded by 75 ohm. The reference steps the method of characteristics on a
// grid that divides both delays, which is exact at the grid points for
// resistive terminations: each port is Z0 in series with the wave that left
// the far port one delay ago.
TEST(LineReview, RingOfIdealLinesFollowsTheMethodOfCharacteristics) {
  kv::ResetSimOptions();
  kvtest::TextCircuit c;
  ASSERT_EQ(c.Build("ring\nV1 src 0 PULSE(0 1 0 0.5n 0.5n 3n 200n)\nRS src a 50\nT1 a 0 b 0 Z0=50 TD=4n\n"
                    "T2 b 0 c 0 Z0=100 TD=7n\nRR c a 10\nRB b 0 75\n.end\n"),
            0)
      << c.Messages();
  kvtest::TransientOptions o;
  o.tstop = 80e-9;
  o.printStep = 0.05e-9;
  o.maxStep = 0.2e-9;
  const Trace run = RunProbes(c, o, {"a", "b"});

  const double dt = 0.05e-9;
  const int d1 = 80, d2 = 140, steps = 1600;
  auto source = [](double t) {
    if (t <= 0) return 0.0;
    if (t < 0.5e-9) return t / 0.5e-9;
    if (t <= 3.5e-9) return 1.0;
    return t < 4e-9 ? 1.0 - (t - 3.5e-9) / 0.5e-9 : 0.0;
  };
  // Per grid point: Va, Vb, Vc and the currents into T1 at a and b, into
  // T2 at b and c.
  struct Point {
    double va, vb, vc, i1a, i1b, i2b, i2c;
  };
  std::vector<Point> ref;
  for (int n = 0; n <= steps; ++n) {
    const Point z{};
    const Point& p1 = n >= d1 ? ref[size_t(n - d1)] : z;
    const Point& p2 = n >= d2 ? ref[size_t(n - d2)] : z;
    const double e1a = p1.vb + 50 * p1.i1b, e1b = p1.va + 50 * p1.i1a;
    const double e2b = p2.vc + 100 * p2.i2c, e2c = p2.vb + 100 * p2.i2b;
    // b stands alone; a and c are joined by RR: two equations by Cramer.
    const double vb = (e1b / 50 + e2b / 100) / (1.0 / 75 + 1.0 / 50 + 1.0 / 100);
    const double g11 = 1.0 / 50 + 1.0 / 50 + 1.0 / 10, g22 = 1.0 / 100 + 1.0 / 10, g12 = -1.0 / 10;
    const double b1 = source(n * dt) / 50 + e1a / 50, b2 = e2c / 100;
    const double det = g11 * g22 - g12 * g12;
    const double va = (b1 * g22 - g12 * b2) / det, vc = (g11 * b2 - g12 * b1) / det;
    ref.push_back({va, vb, vc, (va - e1a) / 50, (vb - e1b) / 50, (vb - e2b) / 100, (vc - e2c) / 100});
  }
  // Every corner of the waves lies on the grid (the delays and the source's
  // corners are multiples of 0.5 ns), so between grid points the reference
  // is a straight line: it is read at the run's own points.
  std::vector<double> times, va, vb;
  for (int n = 0; n <= steps; ++n) {
    times.push_back(n * dt);
    va.push_back(ref[size_t(n)].va);
    vb.push_back(ref[size_t(n)].vb);
  }
  double worst = 0.0;
  for (size_t i = 0; i < run.t.size(); ++i) {
    worst = std::max(worst, std::fabs(run.v[0][i] - kvtest::Interpolate(times, va, run.t[i])));
    worst = std::max(worst, std::fabs(run.v[1][i] - kvtest::Interpolate(times, vb, run.t[i])));
  }
  // Waves of 0.4 V and their echoes, within a millivolt (the later echoes
  // carry the history's linear interpolation between stored points).
  EXPECT_LT(worst, 1e-3);
}

// The input impedance of a line of Z0 and delay TD ending in ZL, driven by
// a 1 A AC current: Z0 (ZL + j Z0 tan wTD) / (Z0 + j ZL tan wTD). At a
// quarter wave (100 MHz for 2.5 ns) 12.5 ohm becomes 200 ohm, a short an
// open and an open a short; F and NL give the same delay.
struct StubCase {
  const char* line;
  const char* load;  // the far end's part, or empty for an open end
  double z0, zl;     // zl < 0: open
};

const StubCase kStubs[] = {
    {"T1 in 0 out 0 Z0=50 TD=2.5n", "RL out 0 12.5", 50, 12.5},
    {"T1 in 0 out 0 Z0=75 F=100MEG NL=0.25", "RL out 0 300", 75, 300},
    {"T1 in 0 out 0 Z0=50 TD=2.5n", "RL out 0 1m", 50, 1e-3},
    {"T1 in 0 out 0 Z0=50 TD=2.5n", "", 50, -1},
};

class Stub : public ::testing::TestWithParam<StubCase> {};

TEST_P(Stub, InputImpedanceFollowsTheLineEquation) {
  const StubCase& k = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit c;
  ASSERT_EQ(c.Build(std::string("stub\nI1 0 in DC 0 AC 1\n") + k.line + "\n" + k.load + "\n.end\n"), 0)
      << c.Messages();
  const std::vector<double> freqs = {10e6, 37e6, 64e6, 91e6, 118e6, 145e6, 172e6, 199e6};
  std::vector<std::complex<double>> seen;
  ASSERT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(c.Node("in"))); }), 0)
      << c.Messages();
  for (size_t i = 0; i < freqs.size(); ++i) {
    const double t = std::tan(2 * M_PI * freqs[i] * 2.5e-9);
    const std::complex<double> j(0.0, 1.0);
    const std::complex<double> z =
        k.zl < 0 ? -j * k.z0 / t : k.z0 * (k.zl + j * k.z0 * t) / (k.z0 + j * k.zl * t);
    EXPECT_NEAR(std::abs(seen[i] - z), 0.0, 1e-6 * std::abs(z) + 1e-9) << k.line << " " << freqs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Stub, ::testing::ValuesIn(kStubs));

// Coupled windings in the time domain against ngspice on the same circuit
// (ngspice takes one K line per pair): three windings named on one K line,
// loosely and fully coupled, and a flyback converter whose MOSFET switches
// the primary at 100 kHz.
struct CoupledCase {
  const char* name;
  std::string circuit, ourCoupling, peerCoupling;
  double tstop, step;
  std::vector<std::string> probes;
};

std::vector<CoupledCase> CoupledCases() {
  const std::string windings =
      "V1 in 0 SIN(0 10 10k)\nRS in a 1\nL1 a 0 1m\nL2 b 0 4m\nL3 c 0 0.25m\nR2 b 0 200\nR3 c 0 5\n";
  const std::string flyback =
      "VIN in 0 DC 12\nVG g 0 PULSE(0 10 0 20n 20n 3.98u 10u)\nL1 in d 100u\nL2 0 sec 100u\n"
      "M1 d g 0 0 NM L=2u W=2000u\nD1 sec out DM\nCO out 0 10u\nRO out 0 20\nRSN d snub 100\nCSN snub 0 1n\n"
      ".MODEL NM NMOS(LEVEL=1 VTO=2 KP=50u)\n.MODEL DM D(IS=1e-12 N=1.2 RS=0.05)\n";
  return {
      {"three windings", windings, "K1 L1 L2 L3 0.98\n", "K1 L1 L2 0.98\nK2 L1 L3 0.98\nK3 L2 L3 0.98\n", 300e-6,
       0.5e-6, {"a", "b", "c"}},
      {"three windings fully coupled", windings, "K1 L1 L2 L3 1\n", "K1 L1 L2 1\nK2 L1 L3 1\nK3 L2 L3 1\n", 300e-6,
       0.5e-6, {"a", "b", "c"}},
      // The switched nodes jump by 20 V within a step: the two runs' points
      // fall differently on those edges, so the smooth output is compared.
      {"flyback", flyback, "K1 L1 L2 0.99\n", "K1 L1 L2 0.99\n", 300e-6, 50e-9, {"out"}},
  };
}

class Coupled : public ::testing::TestWithParam<CoupledCase> {};

TEST_P(Coupled, MatchesNgspice) {
  const CoupledCase& k = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit c;
  ASSERT_EQ(c.Build("coupled\n" + k.circuit + k.ourCoupling + ".end\n"), 0) << c.Messages();
  kvtest::TransientOptions o;
  o.tstop = k.tstop;
  o.printStep = k.step;
  o.maxStep = k.step;
  const Trace run = RunProbes(c, o, k.probes);
  ASSERT_GT(run.t.size(), 100u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  std::vector<std::string> vectors;
  for (const std::string& p : k.probes) vectors.push_back("v(" + p + ")");
  const auto peer = kvtest::RunNgspice("coupled\n" + k.circuit + k.peerCoupling + ".tran " + kvtest::Text(k.step) +
                                           " " + kvtest::Text(k.tstop) + " 0 " + kvtest::Text(k.step) + "\n.end\n",
                                       vectors);
  ASSERT_TRUE(peer.ok) << peer.log;
  for (size_t p = 0; p < k.probes.size(); ++p) {
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < run.t.size(); ++i) {
      worst = std::max(worst, std::fabs(run.v[p][i] - kvtest::Interpolate(peer.columns[0], peer.columns[p + 1], run.t[i])));
      peak = std::max(peak, std::fabs(run.v[p][i]));
    }
    EXPECT_LT(worst, 1e-3 * peak) << k.name << " v(" << k.probes[p] << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Coupled, ::testing::ValuesIn(CoupledCases()));

// A current ramp through an inductor of inductance L0 (1 + IL1 I + IL2 I^2):
// its voltage is L(I) dI/dt at every point. (The first iteration of each
// point is linearised at the previous point's current; taking it as the
// answer lagged the voltage by one step, 0.5 % here.)
TEST(LineReview, CurrentDependentInductanceUnderARamp) {
  kv::ResetSimOptions();
  kvtest::TextCircuit c;
  ASSERT_EQ(c.Build("ramp\nI1 0 a PWL(0 0 1m 2)\nL1 a 0 LM 10m\n.MODEL LM IND(L=1 IL1=0.2 IL2=0.05)\n.end\n"), 0)
      << c.Messages();
  kvtest::TransientOptions o;
  o.tstop = 1e-3;
  o.printStep = 10e-6;
  o.maxStep = 10e-6;
  const Trace run = RunProbes(c, o, {"a", "I:L1"});
  ASSERT_GT(run.t.size(), 50u);
  for (size_t i = 0; i < run.t.size(); ++i) {
    if (run.t[i] < 20e-6 || run.t[i] > 0.999e-3) continue;
    const double current = 2000.0 * run.t[i];
    EXPECT_NEAR(run.v[1][i], current, 1e-9);
    const double expected = 10e-3 * (1 + 0.2 * current + 0.05 * current * current) * 2000.0;
    EXPECT_NEAR(run.v[0][i], expected, 2e-4 * expected) << run.t[i];
  }
}

// Inductors released from their initial currents (IC=, the run started
// from initial conditions) into a resistor. The current-dependent inductor
// and the core's winding started at zero current: their fluxes were taken
// from the solution's current, which does not hold the initial current yet.
struct ReleaseCase {
  const char* name;
  const char* parts;
  double ic, r;
  // The current at time t, or null where only the start is known.
  std::function<double(double)> current;
};

// L0 (1 + 0.2 I) dI/dt = -R I: ln(I / I0) + 0.2 (I - I0) = -R t / L0, solved
// for I by bisection.
double ReleasedCurrent(double t) {
  double lo = 0.0, hi = 2.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (std::log(mid / 2.0) + 0.2 * (mid - 2.0) > -1e4 * t ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

const ReleaseCase kReleases[] = {
    {"fixed", "L1 a 0 10m IC=2\n", 2.0, 100.0, [](double t) { return 2.0 * std::exp(-t * 1e4); }},
    {"current-dependent", "L1 a 0 LM 10m IC=2\n.MODEL LM IND(L=1 IL1=0.2)\n", 2.0, 100.0, ReleasedCurrent},
    {"core winding", "L1 a 0 100 IC=1\nK1 L1 1 KCORE\n.MODEL KCORE CORE(AREA=1 PATH=10 MS=1.6e6 A=1000 K=500 C=0.2)\n",
     1.0, 10.0, nullptr},
};

class Release : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(Release, StartsAtTheInitialCurrent) {
  const ReleaseCase& k = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit c;
  ASSERT_EQ(c.Build(std::string("release\n") + k.parts + "R1 a 0 " + kvtest::Text(k.r) + "\n.end\n"), 0)
      << c.Messages();
  kvtest::TransientOptions o;
  o.tstop = 300e-6;
  o.printStep = 1e-6;
  o.maxStep = 1e-6;
  o.uic = true;
  const Trace run = RunProbes(c, o, {"a", "I:L1"});
  ASSERT_GT(run.t.size(), 100u);
  EXPECT_NEAR(run.v[1][0], k.ic, 1e-6 * k.ic) << k.name;
  EXPECT_NEAR(run.v[0][0], -k.r * k.ic, 1e-6 * k.r * k.ic) << k.name;
  for (size_t i = 1; i < run.t.size(); ++i) {
    EXPECT_LE(run.v[1][i], run.v[1][i - 1]) << k.name << " at " << run.t[i];
    if (k.current) {
      EXPECT_NEAR(run.v[1][i], k.current(run.t[i]), 2e-4 * k.ic) << k.name << " at " << run.t[i];
    }
  }
  EXPECT_LT(run.v[1].back(), 0.5 * k.ic) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Release, ::testing::ValuesIn(kReleases));

}  // namespace
