// One case of a comparison with ngspice run on the same SPICE text: the
// deck, the analysis our side runs, the probed nodes and the tolerance; and
// the runner that builds the deck, runs it here at every temperature of the
// case, runs the peer and compares the curves on the peer's points.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../engine/ac_driver.h"
#include "analysis_runner.h"
#include "core/c_locale.h"
#include "engine/sim_options.h"
#include "netlist/solver_vectors.h"
#include "ngspice_runner.h"
#include "text_circuit.h"

namespace kvtest {

enum class PeerRun { DcSweep, Transient, Ac };

struct PeerCase {
  const char* name;
  const char* deck;  // our text; its analysis statement is what ngspice runs
  // ngspice's text when a card must be spelt the peer's way, else null.
  const char* peerDeck;
  PeerRun run;
  std::vector<const char*> probes;
  std::vector<double> temperatures;
  // DC sweep: the source and its from, to, step. Transient: stop, print
  // step and maximum step. AC: from, to and points per decade.
  const char* source;
  double a, b, c;
  // DC and transient: the largest difference allowed, as a fraction of each
  // probe's range (log scale: of log10 |y|, where |y| is floored at 1e-6).
  // AC: the largest difference of the gain in dB.
  double tolerance;
  double phaseTolerance = 0.0;  // AC: of the phase in degrees
  bool logScale = false;
  // Transient: the run starts from the initial conditions (the peer's
  // analysis statement says UIC too).
  bool uic = false;
};

// gtest's name of a case: its name with every other character an underscore.
inline std::string PeerCaseName(const ::testing::TestParamInfo<PeerCase>& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

inline std::string LowerAscii(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

inline double GainDb(std::complex<double> v) { return 20.0 * std::log10(std::abs(v)); }
inline double PhaseDeg(std::complex<double> v) { return std::arg(v) * 180.0 / M_PI; }

// A phase difference folded into (-180, 180], so that a step across
// +-180 degrees does not count.
inline double PhaseDifference(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return d;
}

// Runs one case: at every temperature ours and the peer's curves, each
// probe's worst difference against the case's tolerance (plus
// `absoluteFloor` on the linear scale, for probes whose range is tiny).
inline void CompareWithPeer(const PeerCase& t, double absoluteFloor = 0.0) {
  if (!NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  for (double temperature : t.temperatures) {
    SCOPED_TRACE("temperature " + std::to_string(temperature));
    kv::ResetSimOptions();
    TextCircuit circuit;
    ASSERT_EQ(circuit.Build(t.deck), 0) << circuit.Messages();
    ASSERT_EQ(kv::SetBuildTemperature(temperature), 0);
    std::vector<int> nodes;
    for (const char* p : t.probes) {
      nodes.push_back(circuit.Node(p));
      ASSERT_GT(nodes.back(), 0) << p;
    }
    std::vector<double> xs;
    std::vector<std::vector<double>> ys(t.run == PeerRun::Ac ? 2 * nodes.size() : nodes.size());
    auto record = [&](double x) {
      xs.push_back(x);
      for (size_t i = 0; i < nodes.size(); ++i) {
        if (t.run == PeerRun::Ac) {
          const auto v = AcNodeVoltage(nodes[i]);
          ys[2 * i].push_back(GainDb(v));
          ys[2 * i + 1].push_back(PhaseDeg(v));
        } else {
          ys[i].push_back(kv::gEngine.Solution[size_t(nodes[i])]);
        }
      }
    };
    switch (t.run) {
      case PeerRun::DcSweep:
        ASSERT_EQ(RunDcSweep(circuit.circuit(), t.source, t.a, t.b, t.c, record), 0)
            << circuit.Messages();
        break;
      case PeerRun::Transient: {
        TransientOptions o;
        o.tstop = t.a, o.printStep = t.b, o.maxStep = t.c, o.uic = t.uic;
        ASSERT_EQ(RunTransient(o, record), 0) << circuit.Messages();
        break;
      }
      case PeerRun::Ac:
        ASSERT_EQ(RunAc(DecadeFrequencies(t.a, t.b, int(t.c)), record), 0) << circuit.Messages();
        break;
    }
    std::vector<std::string> vectors;
    for (const char* p : t.probes) vectors.push_back("v(" + LowerAscii(p) + ")");
    char option[64];
    kv::FormatC(option, sizeof option, "option temp=%g\n", temperature);
    const auto ng = RunNgspice(t.peerDeck ? t.peerDeck : t.deck, vectors, option);
    ASSERT_TRUE(ng.ok) << ng.log;
    const std::vector<double>& nx = ng.columns[0];
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (t.run == PeerRun::Ac) {
        // ngspice writes the real and imaginary parts of each probe.
        const auto& re = ng.columns[1 + 2 * i];
        const auto& im = ng.columns[2 + 2 * i];
        ASSERT_EQ(nx.size(), xs.size());
        double worstGain = 0.0, worstPhase = 0.0, atGain = 0.0, atPhase = 0.0;
        for (size_t k = 0; k < nx.size(); ++k) {
          const std::complex<double> theirs(re[k], im[k]);
          const double dg = std::fabs(ys[2 * i][k] - GainDb(theirs));
          const double dp = std::fabs(PhaseDifference(ys[2 * i + 1][k], PhaseDeg(theirs)));
          if (dg > worstGain) worstGain = dg, atGain = nx[k];
          if (dp > worstPhase) worstPhase = dp, atPhase = nx[k];
        }
        EXPECT_LE(worstGain, t.tolerance) << t.probes[i] << " gain at f=" << atGain;
        EXPECT_LE(worstPhase, t.phaseTolerance) << t.probes[i] << " phase at f=" << atPhase;
        continue;
      }
      const auto& ny = ng.columns[1 + i];
      const double range =
          *std::max_element(ny.begin(), ny.end()) - *std::min_element(ny.begin(), ny.end());
      auto logOf = [](double y) { return std::log10(std::max(std::fabs(y), 1e-6)); };
      double worst = 0.0, at = 0.0;
      for (size_t k = 0; k < nx.size(); ++k) {
        const double ours = Interpolate(xs, ys[i], nx[k]);
        const double d = t.logScale ? std::fabs(logOf(ours) - logOf(ny[k])) : std::fabs(ours - ny[k]);
        if (d > worst) worst = d, at = nx[k];
      }
      const double allowed = t.logScale ? t.tolerance : t.tolerance * range + absoluteFloor;
      EXPECT_LE(worst, allowed) << t.probes[i] << ": worst difference at " << at << " (range "
                                << range << ")";
    }
  }
}

}  // namespace kvtest
