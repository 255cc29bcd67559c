#include "devices/magnetic_core.h"

#include <algorithm>
#include <cmath>

#include "devices/inductor.h"
#include "engine/engine_state.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "generated/model_slots.h"

namespace kv {

namespace {

constexpr double kMu0 = 1.2566370614359173e-6;

double Sign(double x) { return x < 0.0 ? -1.0 : 1.0; }

template <class F>
void ForEachCoupling(F f) {
  for (auto* r = DeviceListTable[CouplingList].head; r; r = r->next) f(static_cast<CouplingRecord*>(r));
}

bool IsWinding(const InductorRecord* l) { return l && l->core; }

// Jiles-Atherton at the core's applied field: the anhysteretic curve at the
// effective field, then the reversible and irreversible parts of the change
// from the last accepted point; with an air gap the core field is iterated
// until the core's and the gap's share of the ampere-turns agree.
void SolveCore(CoreRecord* core) {
  EngineState& E = gEngine;
  if (!E.MatrixSetUp) return;
  const double* v = core->model->values.data();
  const double ms = v[COREModel::MS], a = v[COREModel::A], k = v[COREModel::K], c = v[COREModel::C];
  const double alpha = v[COREModel::ALPHA], path = v[COREModel::PATH], gap = v[COREModel::GAP];
  const double tol = gSimOptions.RELTOL * 0.01, abstol = gSimOptions.ABSTOL;
  const int limit = gSimOptions.ITL4;
  const bool gapped = gap > 0.0;
  const double gapRatio = gapped ? path / gap : 0.0;
  double h = core->appliedField, hPrevious = 0.0;
  double w = 1.0, m = core->magnetisation, man = core->anhysteretic;
  int count = 1;
  bool failed = false;
  while (w > tol && count < limit && !failed) {
    double dLangevin = 1e-50;
    for (int step = 0;; ++step) {
      const double x = (h + Sign(h) * std::fabs(alpha * man)) / a;
      double lv, ld;
      LangevinTerms(x, &lv, &ld);
      dLangevin = ld;
      const double r = man - ms * lv, d = 1.0 - ms * ld * alpha / a;
      if (d == 0.0 || step >= 50) {
        failed = true;
        break;
      }
      man -= r / d;
      if (std::fabs(r / d) / std::max(std::fabs(man), abstol) < tol) break;
    }
    if (failed) break;
    const double dManDh = 1.0 / (a / (ms * dLangevin) - alpha);
    const double dh = h - core->coreFieldOld;
    const double p = Sign(dh) * k * (1.0 + c);
    const double q = dManDh * c / (1.0 + c);
    m = ((q * p + man) * dh + p * core->magnetisationOld) / (p + dh);
    double u = (man - m) / p;
    if (u < 0.0) {
      // Pinning only resists: no irreversible motion against the field, so
      // on this branch M moves by the reversible slope alone. (The pinning
      // term (Man - M) / p taken again here is negative, and with it the
      // slope the gap iteration steps by: near a turning point of the field
      // that iteration swung about the root and never converged.)
      m = core->magnetisationOld + q * dh;
      u = 0.0;
    }
    core->slope = q + u;
    w = 0.0;
    if (gapped) {
      const double g = m - (core->appliedField - h) * gapRatio, gd = q + u + gapRatio;
      if (gd != 0.0 && h - g / gd != 0.0) {
        h -= g / gd;
        w = std::fabs(hPrevious - h) / std::max({std::fabs(hPrevious), std::fabs(h), abstol});
        hPrevious = h;
        ++count;
      }
    }
  }
  core->anhysteretic = man;
  if (!failed && count < limit && w <= tol) {
    core->magnetisation = m;
    if (E.OpIterations > 0 || E.OpPhaseActive) {
      if (E.IterationMode != IterMode::InitFix && CountVoltageNotConverged(m, core->prevMagnetisation))
        RecordConvergenceFailure(core, FailureKind::InductorMutual, m);
      const double change = std::fabs((m - core->magnetisationOld) / ms);
      if (E.NonConvergedCount == 0 && change != 0.0)
        E.CoreStepRatio = std::min(E.CoreStepRatio, std::max(E.RelTolScaled / change, 0.2));
    }
    core->prevMagnetisation = m;
    core->coreField = h;
    return;
  }
  ++E.NonConvergedCount;
  RecordConvergenceFailure(core, FailureKind::Inductor, m);
  E.CoreFailed = 1;
}

// A winding's inductance and flux from its core: N^2 dM/dH Ae mu0 / path,
// and the flux k N Ae mu0 M.
void UpdateWinding(InductorRecord* l, double k) {
  EngineState& E = gEngine;
  CoreRecord* core = l->core;
  const double* v = core->model->values.data();
  const double n = l->nominalValue, ae = v[COREModel::AREA] * 1e-4, path = v[COREModel::PATH] * 0.01;
  const double dApplied = core->appliedField - core->appliedFieldOld;
  const double g = dApplied != 0.0 ? (core->magnetisation - core->magnetisationOld) / dApplied : core->slope;
  l->inductance = l->value = n * n * g * ae * kMu0 / path;
  E.StateCharges[size_t(l->StateIndex())] = k * n * ae * core->magnetisation * kMu0;
  l->windingUpdated = 1;
}

}  // namespace

void CoreRecord::ResetRunState() {
  anhysteretic = anhystereticOld = magnetisation = magnetisationOld = 0.0;
  coreField = coreFieldOld = appliedField = appliedFieldOld = 0.0;
  slope = prevMagnetisation = savedSlope = 0.0;
  solved = 0;
  acceptedPoints = 0;
}

void LangevinTerms(double x, double* value, double* derivative) {
  if (std::fabs(x) < 0.01) {
    *value = x / 3.0;
    *derivative = 0.333333333;
    return;
  }
  const double xc = std::clamp(x, -100.0, 100.0);
  const double m = std::exp(xc);
  auto nonZero = [](double d) { return d == 0.0 ? 1e-50 : d; };
  const double sinh = (m - 1.0 / m) / 2.0;
  *value = (m + 1.0 / m) / nonZero(m - 1.0 / m) - 1.0 / x;
  *derivative = 1.0 / (xc * xc) - 1.0 / nonZero(sinh * sinh);
  if (*derivative == 0.0) *derivative = 1e-50;
}

int SolveCores() {
  ForEachCoupling([](CouplingRecord* cp) {
    for (InductorRecord* l : {cp->inductor1, cp->inductor2})
      if (IsWinding(l)) l->fieldAdded = l->windingUpdated = 0;
    if (IsWinding(cp->inductor1)) {
      cp->inductor1->core->appliedField = 0.0;
      cp->inductor1->core->solved = 0;
    }
    if (IsWinding(cp->inductor2)) cp->inductor2->core->solved = 0;
  });
  ForEachCoupling([&](CouplingRecord* cp) {
    for (InductorRecord* l : {cp->inductor1, cp->inductor2}) {
      if (!IsWinding(l) || l->fieldAdded) continue;
      const double path = l->core->model->values[COREModel::PATH];
      l->core->appliedField += l->nominalValue * 100.0 / path * l->PresentCurrent();
      l->fieldAdded = 1;
    }
  });
  int e = 0;
  ForEachCoupling([&](CouplingRecord* cp) {
    if (e || !IsWinding(cp->inductor1)) return;
    CoreRecord* core = cp->inductor1->core;
    if (!core->solved) {
      SolveCore(core);
      core->solved = 1;
    }
    double k = 0.0;
    if ((e = GetCouplingCoefficient(cp, k))) return;
    for (InductorRecord* l : {cp->inductor1, cp->inductor2})
      if (IsWinding(l) && !l->windingUpdated) UpdateWinding(l, k);
  });
  return e;
}

void AcceptCoreStates() {
  for (auto* r = DeviceListTable[CoreList].head; r; r = r->next) {
    auto* core = static_cast<CoreRecord*>(r);
    core->coreFieldOld = core->coreField;
    core->appliedFieldOld = core->appliedField;
    core->magnetisationOld = core->prevMagnetisation = core->magnetisation;
    core->anhystereticOld = core->anhysteretic;
    // The mean slope of the accepted points, which a rejected point falls
    // back to.
    const double n = ++core->acceptedPoints;
    core->savedSlope = (core->slope + core->savedSlope * (n - 1)) / n;
  }
}

void RestoreCoreStates() {
  for (auto* r = DeviceListTable[CoreList].head; r; r = r->next) {
    auto* core = static_cast<CoreRecord*>(r);
    core->coreField = core->coreFieldOld;
    core->appliedField = core->appliedFieldOld;
    core->magnetisation = core->prevMagnetisation = core->magnetisationOld;
    core->anhysteretic = core->anhystereticOld;
    core->slope = core->savedSlope;
  }
}

double LimitStepByCores(double step) {
  const EngineState& E = gEngine;
  if (DeviceListTable[CoreList].empty() || E.CoreStepRatio >= 1e30) return step;
  return std::min(step, E.CoreStepRatio * E.TimeStep);
}

}  // namespace kv
