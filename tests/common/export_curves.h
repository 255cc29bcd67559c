// The program's own run of a circuit beside ngspice's run of the SPICE deck
// exported for it: the run (transient, AC or DC sweep) made headless on a
// built circuit, each probe's curve, and the RMS difference of two curves
// over the peer's range.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "../engine/ac_driver.h"
#include "analysis_runner.h"
#include "ngspice_runner.h"

namespace kvtest {

enum class Run { Transient, Ac, Dc };

// Transient: stop, print step, maximum step. AC: from, to, points per
// decade. DC: from, to, step of the swept source.
struct RunLimits {
  Run run = Run::Transient;
  double a = 0, b = 0, c = 0;
  const char* source = nullptr;  // DC: the swept source
};

// x values and each probe's voltages (complex in AC).
struct Curves {
  std::vector<double> xs;
  std::vector<std::vector<std::complex<double>>> ys;
};

// Runs the analysis on a built circuit; node(name) gives a probe's node
// number. 0, -1 for a probe without a node, or the run's code.
inline int RunCurves(const RunLimits& k, kv::NetlistCircuit& c, const std::vector<std::string>& probes,
                     Curves& out, const std::function<int(const std::string&)>& node) {
  std::vector<int> nodes;
  for (const std::string& p : probes) {
    nodes.push_back(node(p));
    if (nodes.back() <= 0) return -1;
  }
  out.ys.assign(probes.size(), {});
  auto record = [&](double x) {
    out.xs.push_back(x);
    for (size_t i = 0; i < nodes.size(); ++i)
      out.ys[i].push_back(k.run == Run::Ac ? AcNodeVoltage(nodes[i])
                                           : std::complex<double>(kv::gEngine.Solution[size_t(nodes[i])], 0));
  };
  if (k.run == Run::Transient) {
    TransientOptions o;
    o.tstop = k.a, o.printStep = k.b, o.maxStep = k.c;
    return RunTransient(o, record, nullptr, &c);
  }
  if (k.run == Run::Ac) return RunAc(DecadeFrequencies(k.a, k.b, int(k.c) * 4), record);
  return RunDcSweep(c, k.source, k.a, k.b, k.c, record);
}

// The RMS of the difference between two curves of one probe, over the
// range of the second (AC: its largest magnitude). Both are interpolated
// onto the second's points in DC and AC (x on a log scale), and onto 1001
// even steps in a transient, so that the time points each simulator
// crowds around an edge do not weigh that edge more than the rest.
inline double RelativeRms(const RunLimits& k, const Curves& ours, size_t probe, const std::vector<double>& xs,
                          const std::vector<std::complex<double>>& theirs) {
  auto split = [&](const std::vector<double>& x, const std::vector<std::complex<double>>& y, std::vector<double>& lx,
                   std::vector<double>& re, std::vector<double>& im) {
    for (size_t q = 0; q < x.size(); ++q) {
      lx.push_back(k.run == Run::Ac ? std::log10(x[q]) : x[q]);
      re.push_back(y[q].real());
      im.push_back(y[q].imag());
    }
  };
  std::vector<double> ox, ore, oim, tx, tre, tim;
  split(ours.xs, ours.ys[probe], ox, ore, oim);
  split(xs, theirs, tx, tre, tim);
  std::vector<double> grid = tx;
  if (k.run == Run::Transient) {
    grid.clear();
    for (int i = 0; i <= 1000; ++i) grid.push_back(k.a * i / 1000.0);
  }
  double sum = 0, lo = 1e300, hi = -1e300;
  for (double at : grid) {
    const std::complex<double> mine(Interpolate(ox, ore, at), Interpolate(ox, oim, at));
    const std::complex<double> peer(Interpolate(tx, tre, at), Interpolate(tx, tim, at));
    sum += std::norm(mine - peer);
    if (k.run == Run::Ac) {
      lo = 0;
      hi = std::max(hi, std::abs(peer));
    } else {
      lo = std::min(lo, peer.real());
      hi = std::max(hi, peer.real());
    }
  }
  return std::sqrt(sum / double(grid.size())) / std::max(hi - lo, 1e-12);
}

// ngspice's columns of a run (scale first, then each vector; AC vectors
// as real and imaginary columns) as the curve of vector i.
inline std::vector<std::complex<double>> PeerCurve(const RunLimits& k, const NgspiceResult& ng, size_t i) {
  std::vector<std::complex<double>> out;
  for (size_t p = 0; p < ng.columns[0].size(); ++p)
    out.push_back(k.run == Run::Ac ? std::complex<double>(ng.columns[1 + 2 * i][p], ng.columns[2 + 2 * i][p])
                                   : std::complex<double>(ng.columns[1 + i][p], 0));
  return out;
}

}  // namespace kvtest
