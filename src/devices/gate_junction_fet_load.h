// The matrix set-up, Newton load, AC load and temperature steps of the
// gate-junction FETs (JFET, GaAs MESFET), written once over a family
// description. Included by the two families' sources only.
//
// A family describes itself with a struct F of static members:
//   using Record = ...;                 // derived from GateJunctionFetRecord
//   kList, kSlot, kStates               // device list, load slot, states per device
//   kSlots                              // where its model keeps the shared parameters;
//                                       // with RG the record has a gatePrimeNode, with
//                                       // CDS a capds and a third state
//   kJunctionFailure, kGateFailure, kDrainFailure
//   EmissionVoltage(m)                  // of the gate diodes
//   Channel(m, beta, vgs, vgd)          // the drain current (FetChannelCurrent)
//   GateCharges(plan, record, m, s, vgs, vgd, capgs, capgd)
//                                       // writes the states qgs, qgd and their capacitances
//   kCurrentsFromTotals                 // how it sums its gate and drain currents (below)
// Everything is resolved at compile time: the inner loop makes no indirect
// call and allocates nothing.
#pragma once

#include <cmath>

#include "devices/gate_junction_fet.h"
#include "devices/junction_load.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

// Where a model keeps the parameters both families have (the potential is
// PB of a JFET, VBI of a MESFET) and the values its temperature passes
// derive after the named ones.
struct GateJunctionSlots {
  int vto, beta, is, rd, rs, cgd, cgs, grading, potential, fc;
  int vtotc, betatce, xti, af, tMeasured;
  int rg = -1, cds = -1;  // -1: the model has none
  int temperature = 0, vt = 0, linear = 0, quadratic = 0, constant = 0, vcrit = 0;
};
// The slots of a model table whose derived values start at `named` (its
// kNamedCount).
constexpr GateJunctionSlots GateJunctionSlotsOf(GateJunctionSlots s, int named) {
  s.temperature = named + DerivedTemperature;
  s.vt = named + DerivedVt;
  s.linear = named + DerivedLinear;
  s.quadratic = named + DerivedQuadratic;
  s.constant = named + DerivedConstant;
  s.vcrit = named + DerivedVcrit;
  return s;
}

template <class F>
constexpr bool kHasGateResistance = F::kSlots.rg >= 0;
template <class F>
constexpr bool kHasDrainSourceCharge = F::kSlots.cds >= 0;

// The states of a gate-junction FET, relative to its first.
enum GateJunctionState : int { StateQgs = 0, StateQgd = 4, StateQds = 8 };

template <class F>
int GatePrimeNode(const typename F::Record* r) {
  if constexpr (kHasGateResistance<F>) return r->gatePrimeNode;
  else return r->gateNode;
}

// The series resistances are present exactly when the builder put the
// terminal behind an internal node. Gate conductance 1/RG does not scale
// with the area; RD and RS do.
template <class F>
int SetupGateJunctionFets() {
  for (auto* r = DeviceListTable[F::kList].head; r; r = r->next) {
    auto* z = static_cast<typename F::Record*>(r);
    const int gp = GatePrimeNode<F>(z), dp = z->drainPrimeNode, sp = z->sourcePrimeNode;
    if (gp != z->gateNode)
      if (int e = ReserveSeriesResistance(z->gateNode, gp)) return e;
    if (dp != z->drainNode)
      if (int e = ReserveSeriesResistance(z->drainNode, dp)) return e;
    if (sp != z->sourceNode)
      if (int e = ReserveSeriesResistance(z->sourceNode, sp)) return e;
    if (int e = ReserveMatrixCells({{gp, dp}, {gp, sp}, {dp, gp}, {dp, sp}, {sp, gp}, {sp, dp},
                                    {gp, gp}, {dp, dp}, {sp, sp}}))
      return e;
  }
  return 0;
}

// The gate-source and gate-drain depletion charges of the JFET (and the
// Curtice MESFET): graded by M up to FC x potential, continued by the
// quadratic beyond.
template <class F>
void DepletionGateCharges(const typename F::Record& z, const double* m, int s, double vgs,
                          double vgd, double& capgs, double& capgd) {
  constexpr GateJunctionSlots k = F::kSlots;
  ComputeJunctionCharge(m, k.fc, k.linear, s + StateQgs, vgs, m[k.potential], m[k.grading], 0.0,
                        0.0, m[k.cgs] * z.area, 0.0, capgs, false);
  ComputeJunctionCharge(m, k.fc, k.linear, s + StateQgd, vgd, m[k.potential], m[k.grading], 0.0,
                        0.0, m[k.cgd] * z.area, 0.0, capgd, false);
}

template <class F>
int LoadGateJunctionFets() {
  constexpr GateJunctionSlots k = F::kSlots;
  EngineState& E = gEngine;
  const double* cs = E.StateCurrents.data();
  int s = FirstStateOf(F::kSlot);
  for (auto* r = DeviceListTable[F::kList].head; r; r = r->next, s += 4 * F::kStates) {
    auto* z = static_cast<typename F::Record*>(r);
    const double* m = z->model->values.data();
    const double type = z->type, area = z->area, vto = m[k.vto];
    // The critical voltage of this device's own saturation current.
    const double nvt = F::EmissionVoltage(m);
    const double vcrit = area == 1.0 ? m[k.vcrit] : CriticalVoltage(m[k.vt], m[k.is] * area);
    const double csat = m[k.is] * area, beta = m[k.beta] * area;
    const double gdpr = m[k.rd] * area, gspr = m[k.rs] * area;
    const int gp = GatePrimeNode<F>(z), dp = z->drainPrimeNode, sp = z->sourcePrimeNode;
    const JunctionLoadPlan plan = PlanJunctionLoad(z->off != 0);

    // Gate junction voltages by iteration mode; both start at -1 V.
    double vgs = JunctionVoltage(plan, gp, sp, type, type * z->icVgs, -1.0, z->vgs);
    double vgd = plan.mode == IterMode::InitJunction && plan.tranIcLoad
                     ? vgs - type * z->icVds
                     : JunctionVoltage(plan, gp, dp, type, 0.0, -1.0, z->vgd);

    bool bypassed = false;
    int limited = kStartsLimited;
    double cg = 0, cd = 0, cgs = 0, cgd = 0, gm = 0, gds = 0, ggs = 0, ggd = 0, cdrain = 0;
    double cghat = 0, cdhat = 0;
    if (plan.bypassAndLimit) {
      const double dvgs = vgs - z->vgs, dvgd = vgd - z->vgd;
      cghat = z->cg + z->ggd * dvgd + z->ggs * dvgs;
      cdhat = z->cd + z->gm * dvgs + z->gds * (dvgs - dvgd) - z->ggd * dvgd;
      // Tried in Newton iterations only, not on a predicted voltage.
      if (plan.mode != IterMode::Predict && BypassTest()
                                                .Voltage(vgs, z->vgs)
                                                .Voltage(vgd, z->vgd)
                                                .Current(cghat, z->cg)
                                                .Current(cdhat, z->cd)
                                                .Holds()) {
        bypassed = true;
        vgs = z->vgs, vgd = z->vgd, cg = z->cg, cd = z->cd, cgs = z->cgs, cgd = z->cgd;
        gm = z->gm, gds = z->gds, ggs = z->ggs, ggd = z->ggd;
      } else {
        limited = LimitJunction(vgs, z->vgs, nvt, vcrit);
        limited |= LimitJunction(vgd, z->vgd, nvt, vcrit);
        LimitFetVoltageInPlace(vgs, z->vgs, vto);
        LimitFetVoltageInPlace(vgd, z->vgd, vto);
      }
    }
    const double vds = vgs - vgd;

    if (!bypassed) {
      const double gmin = gSimOptions.GMIN;
      JunctionCurrent(vgs, csat, nvt, gmin, cgs, ggs);
      JunctionCurrent(vgd, csat, nvt, gmin, cgd, ggd);
      cg = cgs + cgd;
      const FetChannelCurrent ch = F::Channel(m, beta, vgs, vgd);
      cdrain = ch.cdrain, gm = ch.gm, gds = ch.gds;
      z->condition = ch.condition;
      cd = cdrain - cgd;

      if (plan.charges) {
        double capgs = 0.0, capgd = 0.0;
        F::GateCharges(plan, *z, m, s, vgs, vgd, capgs, capgd);
        [[maybe_unused]] double capds = 0.0;
        if constexpr (kHasDrainSourceCharge<F>) {
          capds = m[k.cds] * area;
          E.StateCharges[s + StateQds] = capds * vds;
        }
        if (!plan.tranIcLoad) {
          z->capgs = capgs, z->capgd = capgd;
          if constexpr (kHasDrainSourceCharge<F>) z->capds = capds;
          if (plan.integrate) {
            double cqgs = 0.0, cqgd = 0.0;
            ggs += IntegrateJunctionState(plan, s + StateQgs, capgs, cqgs);
            ggd += IntegrateJunctionState(plan, s + StateQgd, capgd, cqgd);
            if constexpr (kHasDrainSourceCharge<F>)
              gds += IntegrateJunctionState(plan, s + StateQds, capds, cd);
            cg += cqgs + cqgd;
            cgs += cqgs;
            cd -= cqgd;
            cgd += cqgd;
          }
        }
      }

      ConvergenceCheck check(plan, z, limited, F::kJunctionFailure);
      check.Current(cg, cghat, F::kGateFailure);
      check.Current(cd, cdhat, F::kDrainFailure);

      z->vgs = vgs, z->vgd = vgd, z->cg = cg, z->cd = cd, z->cgs = cgs, z->cgd = cgd;
      z->gm = gm, z->gds = gds, z->ggs = ggs, z->ggd = ggd;
      // Asking for one device's current marks every device of the family;
      // asking for its power needs them too, for the power the series
      // resistances take. The MESFET forms its gate and drain currents from
      // the totals cg and cd, the JFET from the branches: the same currents,
      // summed (and so rounded) in each family's own order.
      if (plan.storeOutputs && (z->variableFlags || z->powerFlags)) {
        z->igOut = type * (F::kCurrentsFromTotals ? cg : cgd + cgs);
        z->idOut = z->idOut2 = type * (F::kCurrentsFromTotals ? cd : cdrain - cgd);
        z->isOut = type * (-cdrain - cgs);
        if constexpr (kHasDrainSourceCharge<F>) z->isOut -= cs[s + StateQds];
      }
    }

    const double gateSource = F::kCurrentsFromTotals ? cg - cgd : cgs;
    const double ceqgs = type * (gateSource - ggs * vgs);
    const double ceqgd = type * (cgd - ggd * vgd);
    const double cdreq = type * (cgd + cd - gds * vds - gm * vgs);
    double* rhs = E.RightHandSide.data();
    rhs[gp] -= ceqgs + ceqgd;
    rhs[dp] += ceqgd - cdreq;
    rhs[sp] += cdreq + ceqgs;

    double gg = 0.0;
    if constexpr (kHasGateResistance<F>) {
      gg = m[k.rg];
      if (gp != z->gateNode) StampSeriesResistance(gg);
    }
    if (dp != z->drainNode) StampSeriesResistance(gdpr);
    if (sp != z->sourceNode) StampSeriesResistance(gspr);
    StampNextCell(-ggd);
    StampNextCell(-ggs);
    StampNextCell(gm - ggd);
    StampNextCell(-(gds + gm));
    StampNextCell(-(ggs + gm));
    StampNextCell(-gds);
    if constexpr (kHasGateResistance<F>) StampNextCell(ggd + ggs + gg);
    else StampNextCell(ggd + ggs);
    StampNextCell(ggd + gds + gdpr);
    StampNextCell(ggs + gds + gm + gspr);

    if (z->powerFlags) {
      if (!bypassed) {
        const double cqgs = cs[s + StateQgs], cqgd = cs[s + StateQgd];
        double pd = std::fabs((cgs - cqgs) * vgs) + std::fabs((cgd - cqgd) * vgd) +
                    std::fabs(cdrain * vds);
        if (gdpr != 0.0) pd += z->idOut * z->idOut / gdpr;
        if (gspr != 0.0) pd += z->isOut * z->isOut / gspr;
        if (gg != 0.0) pd += cg * cg / gg;
        z->powerDissipated = pd;
        z->powerStored = vgs * cqgs + vgd * cqgd;
        if constexpr (kHasDrainSourceCharge<F>) z->powerStored += vds * cs[s + StateQds];
      }
      E.PowerDissipatedTotal += std::fabs(z->powerDissipated);
      E.PowerStoredTotal += z->powerStored;
      if (z->powerDissipated > 0.1) z->condition = Condition::Hot;
    }
  }
  return 0;
}

template <class F>
int LoadAcGateJunctionFets(int flag) {
  constexpr GateJunctionSlots k = F::kSlots;
  const double omega = gAc.AcOmega;
  for (auto* r = DeviceListTable[F::kList].head; r; r = r->next) {
    auto* z = static_cast<typename F::Record*>(r);
    const double* m = z->model->values.data();
    FetAcValues v;
    v.g = z->gateNode, v.gp = GatePrimeNode<F>(z);
    v.d = z->drainNode, v.dp = z->drainPrimeNode;
    v.s = z->sourceNode, v.sp = z->sourcePrimeNode;
    if constexpr (kHasGateResistance<F>) v.grg = m[k.rg];
    v.gdpr = m[k.rd] * z->area, v.gspr = m[k.rs] * z->area;
    v.gm = z->gm, v.gds = z->gds, v.ggs = z->ggs, v.ggd = z->ggd;
    v.xgs = omega * z->capgs, v.xgd = omega * z->capgd;
    if constexpr (kHasDrainSourceCharge<F>) v.xds = omega * z->capds;
    if (flag == 0) {
      StampAcFet(v);
      continue;
    }
    Complex id, ig, is;
    FetAcCurrents(v, id, ig, is);
    z->idOut = id.re, z->idOutImag = id.im;
    z->igOut = ig.re, z->igOutImag = ig.im;
    z->isOut = is.re, z->isOutImag = is.im;
  }
  return 0;
}

// The present values the convergence report prints beside a gate or drain
// current failure.
template <class F>
int GateJunctionFetPresentValues(const DeviceRecord* device, FailureKind kind, double* out) {
  const auto* z = static_cast<const GateJunctionFetRecord*>(device);
  if (kind == F::kGateFailure) return out[0] = z->cg, 1;
  if (kind == F::kDrainFailure) return out[0] = z->cd, 1;
  return 0;
}

// The model pass both families share: TNOM for an unset measurement
// temperature, AF and FC held inside their ranges, RD, RS (and RG) turned
// into conductances, and the depletion charges' continuation.
void GateJunctionModelConstants(double* v, const GateJunctionSlots& k);

// The device pass both families share, at T degrees C: the model's
// operating temperature, both gate capacitances and the potential by the
// junction law (the potential adjusted once), BETA and VTO by their
// temperature coefficients, IS by the band gap `eg` and emission
// coefficient `n`, Vt and Vcrit. Returns the temperature step's values; the
// family then adjusts its own parameters and clamps its conductances with
// ClampConductances.
JunctionTemperature GateJunctionDeviceTemperature(ModelRecord* model, double T,
                                                 const GateJunctionSlots& k, double eg, double n);

// Each non-zero series conductance at most the engine's maximum.
void ClampConductances(double* v, std::initializer_list<int> slots);

}  // namespace kv
