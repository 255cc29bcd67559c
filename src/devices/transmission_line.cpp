#include "devices/transmission_line.h"

#include <algorithm>
#include <cmath>

#include "devices/independent_source.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"

namespace kv {

void IdealLineRecord::ResetRunState() {
  history.clear();
  for (int p = 0; p < 2; ++p) lastWave[p] = lastSlope[p] = lastBend[p] = 0.0;
  lastTime = 0.0;
}

namespace {

template <class F>
void ForEachLine(F f) {
  for (auto* r = DeviceListTable[IdealLineList].head; r; r = r->next) f(static_cast<IdealLineRecord*>(r));
}

// The waves V + Z0 I of both ports in the present solution (the current into
// a port flows through its Z0 towards the internal node).
void PresentWaves(const IdealLineRecord* l, double* w1, double* w2) {
  const double* x = gEngine.Solution.data();
  *w1 = (x[l->port1Pos] - x[l->port1Neg]) + (x[l->port1Pos] - x[l->port1Internal]);
  *w2 = (x[l->port2Pos] - x[l->port2Neg]) + (x[l->port2Pos] - x[l->port2Internal]);
}

// Outside a transient's time points (operating points, DC sweeps, the AC
// operating point) the line is two ideal connections.
bool WireForm() { return gEngine.RunPhase != RunPhase::TimePoints; }

int SetupIdealLineMatrix() {
  int e = 0;
  ForEachLine([&](IdealLineRecord* l) {
    if (e) return;
    if (!e) e = ReserveConductanceElements(l->port1Pos, l->port1Internal);
    if (!e) e = ReserveConductanceElements(l->port2Pos, l->port2Internal);
    if (!e) e = ReserveConductanceElements(l->port1Pos, l->port1Neg);
    if (!e) e = ReserveConductanceElements(l->port2Pos, l->port2Neg);
    if (WireForm()) {
      // Each branch equation reads the far port's wave of the same solution.
      auto cross = [&](int br, int farPos, int farNeg, int farInternal) {
        for (int col : {farPos, farNeg, farPos, farInternal})
          if (!e) e = ReserveMatrixElement(br, col);
      };
      cross(l->branch1, l->port2Pos, l->port2Neg, l->port2Internal);
      if (!e) e = ReserveBranchElements(l->branch1, l->port1Internal, l->port1Neg);
      cross(l->branch2, l->port1Pos, l->port1Neg, l->port1Internal);
      if (!e) e = ReserveBranchElements(l->branch2, l->port2Internal, l->port2Neg);
    } else {
      if (!e) e = ReserveBranchElements(l->branch1, l->port1Internal, l->port1Neg);
      if (!e) e = ReserveBranchElements(l->branch2, l->port2Internal, l->port2Neg);
    }
  });
  return e;
}

int LoadIdealLines() {
  EngineState& E = gEngine;
  const double gmin = gSimOptions.GMIN;
  ForEachLine([&](IdealLineRecord* l) {
    const double g = 1.0 / l->z0;
    StampConductance(g);
    StampConductance(g);
    StampConductance(gmin);
    StampConductance(gmin);
    if (WireForm()) {
      for (int k = 0; k < 2; ++k) {
        StampNextCell(-1.0);
        StampNextCell(1.0);
        StampNextCell(-1.0);
        StampNextCell(1.0);
        const int branch = k == 0 ? l->branch1 : l->branch2;
        StampBranchIncidence(branch, 0.0);
      }
      return;
    }
    // The run starts from the waves of its initial solution.
    if (E.SimTime == gRunValues.TMIN) PresentWaves(l, &l->delayedWave1, &l->delayedWave2);
    StampBranchIncidence(l->branch1, E.SourceScale * l->delayedWave2);
    StampBranchIncidence(l->branch2, E.SourceScale * l->delayedWave1);
  });
  return 0;
}

// Appends the present waves as arriving at `arrival`; inserts a breakpoint
// where a sharp corner of a wave reaches the far port.
int RecordIdealLineHistory(IdealLineRecord* l, double arrival) {
  const double tmin = gRunValues.TMIN;
  if (arrival != tmin && (arrival <= tmin || (!l->history.empty() && l->history.back().arrivalTime >= arrival)))
    return 0;
  double w[2];
  PresentWaves(l, &w[0], &w[1]);
  l->history.push_back({arrival, ClampAwayFromZero(w[0]), ClampAwayFromZero(w[1])});
  const double h = gEngine.SimTime - l->lastTime;
  double slope[2] = {}, bend[2] = {};
  if (h > 0.0) {
    const double limit = gSimOptions.RELTOL * 100000.0 / gRunValues.TMAX;
    bool corner = false, moved = false;
    for (int p = 0; p < 2; ++p) {
      const double dw = w[p] - l->lastWave[p];
      slope[p] = dw / h;
      const double b = (slope[p] - l->lastSlope[p]) / h;
      bend[p] = std::copysign(std::max(std::fabs(b), 0.001), b < 0.0 ? -1.0 : 1.0);
      const double r = std::fabs(slope[p] - l->lastSlope[p]) /
                       std::max(1e-20, std::min(std::fabs(slope[p]), std::fabs(l->lastSlope[p])));
      moved = moved || std::fabs(dw) > gSimOptions.VNTOL;
      corner = corner || (r > limit && std::fabs(bend[p]) > limit);
    }
    // The corner began at the previous point; it reaches the far port one
    // delay later.
    if (moved && corner)
      if (int e = InsertBreakpoint(gEngine.SimTime - h + l->delay)) return e;
  }
  for (int p = 0; p < 2; ++p) {
    l->lastWave[p] = w[p];
    l->lastSlope[p] = slope[p];
    l->lastBend[p] = bend[p];
  }
  l->lastTime = gEngine.SimTime;
  return 0;
}

// After every accepted time point: the waves leave their ports now and
// arrive one delay later; entries the run has passed are dropped (three are
// kept behind the present time for the interpolation).
void AdvanceIdealLines() {
  const double now = gEngine.SimTime;
  ForEachLine([&](IdealLineRecord* l) {
    if (l->history.empty()) {
      // The initial solution: its waves have always been on the line.
      l->lastTime = now;
      PresentWaves(l, &l->lastWave[0], &l->lastWave[1]);
      RecordIdealLineHistory(l, gRunValues.TMIN);
    }
    size_t passed = 0;
    while (passed < l->history.size() && now > l->history[passed].arrivalTime) ++passed;
    if (passed >= 3) l->history.pop_front();
    RecordIdealLineHistory(l, now + l->delay);
  });
}

int LoadAcIdealLines(int flag) {
  if (flag) return 0;
  const double x = gAc.AcOmega;
  ForEachLine([&](IdealLineRecord* l) {
    const double g = 1.0 / l->z0;
    StampAcConductance(l->port1Pos, l->port1Internal, g);
    StampAcConductance(l->port2Pos, l->port2Internal, g);
    const double re = std::cos(-x * l->delay), im = std::sin(-x * l->delay);
    // Each port's source is the far port's wave delayed: H (V + Z0 I).
    StampAcDependentSource(true, true, 2, l->branch1, 0, l->port2Pos, l->port2Neg, l->port1Internal,
                           l->port1Neg, re, im);
    StampAcDependentSource(true, false, 2, l->branch1, 0, l->port2Pos, l->port2Internal, l->port1Internal,
                           l->port1Neg, re, im);
    StampAcDependentSource(true, true, 2, l->branch2, 0, l->port1Pos, l->port1Neg, l->port2Internal,
                           l->port2Neg, re, im);
    StampAcDependentSource(true, false, 2, l->branch2, 0, l->port1Pos, l->port1Internal, l->port2Internal,
                           l->port2Neg, re, im);
  });
  return 0;
}

}  // namespace

void UpdateIdealLineWaves() {
  const double t = gEngine.SimTime;
  ForEachLine([&](IdealLineRecord* l) {
    const auto& h = l->history;
    const auto at = std::lower_bound(h.begin(), h.end(), t,
                                     [](const LineHistoryEntry& e, double v) { return e.arrivalTime < v; });
    // Before the first entry or past the last one the waves stay.
    if (at == h.end() || at == h.begin()) return;
    const LineHistoryEntry& a = *(at - 1);
    const LineHistoryEntry& b = *at;
    if (a.arrivalTime == b.arrivalTime) {
      l->delayedWave1 = 0.5 * (a.wave1 + b.wave1);
      l->delayedWave2 = 0.5 * (a.wave2 + b.wave2);
      return;
    }
    const double f = (t - a.arrivalTime) / ClampAwayFromZero(b.arrivalTime - a.arrivalTime);
    l->delayedWave1 = a.wave1 + f * (b.wave1 - a.wave1);
    l->delayedWave2 = a.wave2 + f * (b.wave2 - a.wave2);
  });
}

double IdealLineMaxStep() {
  double step = 1e30;
  ForEachLine([&](IdealLineRecord* l) { step = std::min(step, 0.5 * l->delay); });
  return step;
}

extern const DeviceFamily kIdealLineFamily = {
    .name = "ideal transmission lines",
    .slot = SlotIdealLines,
    .list = IdealLineList,
    .setup = SetupIdealLineMatrix,
    .load = LoadIdealLines,
    .acLoad = LoadAcIdealLines,
    .acLoadPosition = AcIdealLines,
    .acceptTimePoint = AdvanceIdealLines,
};

}  // namespace kv
