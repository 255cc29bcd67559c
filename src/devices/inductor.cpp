/*
 * Puts inductors and their couplings into the circuit equations for the operating point, transient
 * and AC analyses. Each inductor owns one branch unknown, its current, and a flux state that is
 * integrated to give the branch voltage. A transient load first computes each coreless inductor's
 * own flux, then adds mutual fluxes, then solves the cores, and then stamps the matrix. Cells are
 * stamped without indices, so the setup and load loops must visit the same devices and cells in
 * the same order. The temperature pass has to run before a load, because it decides which
 * inductances are fixed.
 */
#include "devices/inductor.h"

#include <cmath>

#include "devices/magnetic_core.h"
#include "engine/device_family.h"
#include "engine/engine_messages.h"
#include "engine/ac_solution.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"

namespace kv {

// Branch unknowns follow the node unknowns, and the offset is 1-based: with 10 nodes the first
// inductor has index 11.
int InductorRecord::Branch() const { return gCircuit.nodeCount + branchOffset; }
int InductorRecord::StateIndex() const {
  // Each inductor takes four consecutive entries, so offset 3 starts 8 entries after the family's
  // first state. Entry s is the present flux and s + 1 its history.
  return FirstStateOf(SlotInductors) + 4 * (branchOffset - 1);
}
double InductorRecord::PresentCurrent() const {
  return gEngine.LoadUicFirstPoint && hasInitialCurrent ? initialCurrent : gEngine.Solution[Branch()];
}

namespace {
// During the operating point of a transient or an AC analysis an inductor
// with an initial current does not short its nodes: its current is injected
// by the initial-condition table. Its branch equation keeps only the
// diagonal, so the branch unknown carries the initial current. The cells
// are the same in every phase (the matrix of one phase is loaded in
// others); the held inductor writes zeros into its incidence cells.
bool HeldByInitialCurrent(const InductorRecord* d) {
  return d->hasInitialCurrent && InitialConditionsHold();
}

// The IL1 and IL2 of an inductance that follows its current.
void CurrentCoefficients(const InductorRecord* d, double* il1, double* il2) {
  *il1 = d->fixedInductance ? 0.0 : d->model->values[INDModel::IL1];
  *il2 = d->fixedInductance ? 0.0 : d->model->values[INDModel::IL2];
}

// The flux of an inductor's own current I: L0 I, or for an inductance
// L0 (1 + IL1 I + IL2 I^2) its integral over the current.
double OwnFlux(const InductorRecord* d, double l0, double I) {
  // Because this is the integral, its derivative is the inductance that UpdateInductances stores.
  // With L0 = 1 mH, IL1 = 0.1, IL2 = 0 and I = 2 A, the flux is 1 mH * 2 * 1.1 = 2.2 mWb, while
  // the inductance is 1.2 mH.
  if (d->fixedInductance) return l0 * I;
  double il1, il2;
  CurrentCoefficients(d, &il1, &il2);
  return l0 * I * (1.0 + il1 * I / 2.0 + il2 * I * I / 3.0);
}
}  // namespace

InductorRecord* FindInductorByBranchOffset(DeviceList& list, int number) {
  for (auto* r = list.head; r; r = r->next)
    if (static_cast<InductorRecord*>(r)->branchOffset == number)
      return static_cast<InductorRecord*>(r);
  return nullptr;
}

int GetCouplingCoefficient(CouplingRecord* coupling, double& k) {
  k = coupling->value;
  // While the coupling's value is being stepped, the expression is left out so that it cannot
  // override the stepped value. An evaluated k goes to the caller and is not stored in the
  // coupling.
  if (coupling->valueExpr && !IsSteppingTarget(&coupling->value))
    if (int e = coupling->valueExpr->Evaluate(k)) return e;
  // The limits themselves are accepted. On the error return k already holds the rejected value, so
  // callers must test the result before using it.
  if (k < -1.0 || k > 1.0) {
    ReportTableMessage(kMsgKValue, coupling->partName);
    return 15055;
  }
  return 0;
}

// The order of these reservations is a contract with LoadInductors: diagonal, (A, branch),
// (branch, A), (branch, B), (B, branch), and after all inductors the two cells of each coupling.
// Changing one side alone would put values into the wrong cells.
int SetupInductorMatrix() {
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next) {
    auto* d = static_cast<InductorRecord*>(r);
    const int br = d->Branch();
    if (int e = ReserveMatrixElement(br, br)) return e;
    if (int e = ReserveMatrixElement(d->nodeA, br)) return e;
    if (int e = ReserveMatrixElement(br, d->nodeA)) return e;
    if (int e = ReserveMatrixElement(br, d->nodeB)) return e;
    if (int e = ReserveMatrixElement(d->nodeB, br)) return e;
  }
  for (auto* r = DeviceListTable[CouplingList].head; r; r = r->next) {
    auto* k = static_cast<CouplingRecord*>(r);
    // A coupling that lacks an inductor reserves nothing, and the load skips it by the same test,
    // which keeps the cell sequence aligned.
    if (!k->inductor1 || !k->inductor2) continue;
    if (int e = ReserveMatrixElement(k->inductor1->Branch(), k->inductor2->Branch())) return e;
    if (int e = ReserveMatrixElement(k->inductor2->Branch(), k->inductor1->Branch())) return e;
  }
  return 0;
}

// The first pass of a load. It overwrites the flux state with the inductor's own flux, so
// UpdateMutualFluxes can add to it without piling up contributions from earlier iterations.
static int UpdateInductances() {
  EngineState& E = gEngine;
  double* q = E.StateCharges.data();
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next) {
    auto* d = static_cast<InductorRecord*>(r);
    const int s = d->StateIndex();
    const double I = d->PresentCurrent();
    if (d->core) {
      // A winding: its inductance and flux come from its core.
      const double v = E.Solution[d->nodeA] - E.Solution[d->nodeB];
      if (CountVoltageNotConverged(v, d->lastVoltage)) RecordConvergenceFailure(d, FailureKind::InductorVoltage, v);
      d->lastVoltage = v;
      d->flux = q[s];
      continue;
    }
    if (d->valueExpr && !IsSteppingTarget(&d->value)) {
      double v = 0.0;
      if (int e = d->valueExpr->Evaluate(v)) return e;
      d->exprValue = d->value = v;
    }
    // With a model, the device value is a factor on the model's L; without one it is the
    // inductance itself, scaled by the multiplier.
    double l0 = d->multiplier * d->value;
    if (d->model) l0 *= d->model->values[INDModel::L];
    double il1, il2;
    CurrentCoefficients(d, &il1, &il2);
    d->inductance = d->fixedInductance ? l0 : l0 * (1.0 + il1 * I + il2 * I * I);
    d->flux = q[s] = OwnFlux(d, l0, I);
    // An inductance that follows an expression or the current must settle:
    // the first iteration of a time point is linearised at the previous
    // point's current, and accepting it would lag the inductance by a step.
    if ((d->valueExpr || !d->fixedInductance) && CheckConvergedTiny(d->prevInductance, d->inductance))
      RecordConvergenceFailure(d, FailureKind::InductorValue, d->inductance);
  }
  return 0;
}

// Adds the flux each coupled partner induces. It reads the partner's own flux from the record, not
// the state, so a contribution added by one coupling does not feed into the next.
static int UpdateMutualFluxes() {
  double* q = gEngine.StateCharges.data();
  for (auto* r = DeviceListTable[CouplingList].head; r; r = r->next) {
    auto* c = static_cast<CouplingRecord*>(r);
    InductorRecord* a = c->inductor1;
    InductorRecord* b = c->inductor2;
    if (!a || !b || a->core || b->core) continue;
    double la = a->inductance, lb = b->inductance;
    // Both inductances serve as divisors below, so a zero is replaced by a tiny value that keeps
    // its sign.
    if (std::fabs(la) < 1e-30) la = std::copysign(1e-30, la);
    if (std::fabs(lb) < 1e-30) lb = std::copysign(1e-30, lb);
    double k;
    if (int e = GetCouplingCoefficient(c, k)) return e;
    // Since flux is L I, the factor k sqrt(la / lb) turns the partner's flux into M I. With la = 4
    // mH, lb = 1 mH and k = 0.5 the factor is 1, which agrees with M = 0.5 * sqrt(4 * 1) = 1 mH.
    q[a->StateIndex()] += k * std::sqrt(la / lb) * b->flux;
    q[b->StateIndex()] += k * std::sqrt(lb / la) * a->flux;
  }
  return 0;
}

void RestoreInductorFluxes() {
  const EngineState& E = gEngine;
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next) {
    auto* d = static_cast<InductorRecord*>(r);
    if (d->core) {
      d->flux = E.StateCharges[size_t(d->StateIndex())];
      continue;
    }
    const double I = E.Solution[size_t(d->Branch())];
    double il1, il2;
    CurrentCoefficients(d, &il1, &il2);
    // Dividing the restored inductance by this factor recovers L0 without evaluating the value
    // expression again. An inductance of 1.2 mH at 2 A with IL1 = 0.1 and IL2 = 0 gives 1.2 / 1.2
    // = 1 mH. A zero factor yields zero flux instead of a division by zero.
    const double shape = 1.0 + il1 * I + il2 * I * I;
    d->flux = OwnFlux(d, shape != 0.0 ? d->inductance / shape : 0.0, I);
  }
}

int LoadInductors() {
  EngineState& E = gEngine;
  E.CoreStepRatio = 1e30;
  E.CoreFailed = 0;
  if (int e = UpdateInductances()) return e;
  if (int e = UpdateMutualFluxes()) return e;
  // The cores are solved before any stamping because the loop below reads the inductance and flux
  // state of their windings.
  if (int e = SolveCores()) return e;
  double* q = E.StateCharges.data();
  double* c = E.StateCurrents.data();
  const IterMode mode = E.IterationMode;
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next) {
    auto* d = static_cast<InductorRecord*>(r);
    const int br = d->Branch();
    if (HeldByInitialCurrent(d)) {
      // The row becomes I = initialCurrent. The other four cells still have to be passed over, or
      // the next device would stamp into them.
      StampNextCell(1.0);
      SkipCells(4);
      E.RightHandSide[br] += d->initialCurrent;
      continue;
    }
    const int s = d->StateIndex();
    // At the operating point both stay zero, so the row reads V(a) - V(b) = 0 and the inductor
    // acts as a short.
    double geq = 0.0, ceq = 0.0;
    if (E.RunPhase != RunPhase::OperatingPoint) {
      // A predicted point starts from the flux in the history entry. The first transient point
      // instead copies the present flux into the history, so no flux change appears across it.
      if (mode == IterMode::Predict) q[s] = q[s + 1];
      else if (mode == IterMode::FirstTranPoint) q[s + 1] = q[s];
      IntegrateCharge(s, d->inductance, geq, ceq);
      // Linearises around the present current: the Ag0 * q part is replaced by geq * I. For a
      // fixed inductance without coupling the two are equal, but a flux that is not proportional
      // to the current needs the exchange.
      if (!d->fixedInductance || d->core) ceq = ceq - geq * d->PresentCurrent() + E.Ag0 * q[s];
      if (mode == IterMode::FirstTranPoint) c[s + 1] = c[s];
    }
    StampNextCell(-geq);
    StampNextCell(1.0);
    StampNextCell(1.0);
    StampNextCell(-1.0);
    StampNextCell(-1.0);
    E.RightHandSide[br] += ceq;
    if (d->powerFlags) {
      d->power = (E.Solution[d->nodeA] - E.Solution[d->nodeB]) * E.Solution[br];
      E.PowerStoredTotal += d->power;
    }
  }
  for (auto* r = DeviceListTable[CouplingList].head; r; r = r->next) {
    auto* cp = static_cast<CouplingRecord*>(r);
    InductorRecord* a = cp->inductor1;
    InductorRecord* b = cp->inductor2;
    if (!a || !b) continue;
    double k;
    if (int e = GetCouplingCoefficient(cp, k)) return e;
    // This is Ag0 times the mutual inductance k sqrt(L1 L2), the counterpart of geq for the
    // partner's current.
    const double gM = std::sqrt(b->inductance * a->inductance) * E.Ag0 * k;
    auto term = [&](const InductorRecord* i) {
      if (i->fixedInductance && !i->core) return 0.0;
      return gM * i->PresentCurrent();
    };
    StampNextCell(-gM);
    StampNextCell(-gM);
    E.RightHandSide[a->Branch()] -= term(b);
    E.RightHandSide[b->Branch()] -= term(a);
  }
  return 0;
}

namespace {
// Each inductor's branch equation V(a) - V(b) = j omega L I at its
// operating-point inductance, then the mutual terms of the couplings.
int LoadAcInductors(int) {
  const double w = gAc.AcOmega;
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next) {
    auto* d = static_cast<InductorRecord*>(r);
    if (d->valueExpr && !IsSteppingTarget(&d->value)) {
      gAc.AcExpressionEvaluated = 1;
      double v = 0.0;
      if (int e = d->valueExpr->Evaluate(v)) return e;
      d->exprValue = d->value = std::fabs(v);
      const double l0 = d->multiplier * d->value * (d->model ? d->model->values[INDModel::L] : 1.0);
      d->inductance = d->fixedInductance ? l0 : d->inductance;
    }
    const int br = d->Branch();
    StampAcReal(d->nodeA, br, 1.0);
    StampAcReal(br, d->nodeA, 1.0);
    StampAcReal(br, d->nodeB, -1.0);
    StampAcReal(d->nodeB, br, -1.0);
    StampAcImag(br, br, -w * d->inductance);
  }
  for (auto* r = DeviceListTable[CouplingList].head; r; r = r->next) {
    auto* cp = static_cast<CouplingRecord*>(r);
    InductorRecord* a = cp->inductor1;
    InductorRecord* b = cp->inductor2;
    if (!a || !b) continue;
    double k;
    if (int e = GetCouplingCoefficient(cp, k)) return e;
    // The mutual reactance: at 1000 rad/s with 4 mH, 1 mH and k = 0.5, M is 1 mH and xm is 1 ohm.
    const double xm = w * k * std::sqrt(a->inductance * b->inductance);
    StampAcImag(a->Branch(), b->Branch(), -xm);
    StampAcImag(b->Branch(), a->Branch(), -xm);
  }
  return 0;
}

int InductorTemperature(double T) {
  for (auto* r = DeviceListTable[InductorList].head; r; r = r->next) {
    auto* d = static_cast<InductorRecord*>(r);
    if (d->model) {
      double* v = const_cast<ModelRecord*>(d->model)->values.data();
      // The defaults are written into the model record itself, so the inductors that share the
      // model see plain zeros afterwards.
      if (IsUnset(v[INDModel::IL1])) v[INDModel::IL1] = 0.0;
      if (IsUnset(v[INDModel::IL2])) v[INDModel::IL2] = 0.0;
      PassiveTemperatureFactor(d, INDModel::TC1, T, false);
      // Only coefficients of exactly zero select the fixed path, which skips the current-dependent
      // terms and the settling test.
      d->fixedInductance = v[INDModel::IL1] == 0.0 && v[INDModel::IL2] == 0.0;
    } else {
      d->multiplier = 1.0;
      d->tc1 = d->tc2 = 0.0;
      d->fixedInductance = 1;
    }
  }
  return 0;
}

// The family table gives the length of this list as a separate number, so adding a kind means
// changing both.
constexpr FailureKind kInductorFailures[] = {FailureKind::Inductor, FailureKind::InductorMutual,
                                             FailureKind::InductorVoltage, FailureKind::InductorValue};
}  // namespace

// Inductors with their mutual couplings (K), which stamp after them, and the
// magnetic cores their windings share.
extern const DeviceFamily kInductorFamily = {
    .name = "inductors",
    .slot = SlotInductors,
    .list = InductorList,
    .stateBlock = StateBlock::Inductors,
    .statesPerDevice = 1,  // the flux
    .truncationStateCount = 1,
    .setup = SetupInductorMatrix,
    .load = LoadInductors,
    .acLoad = LoadAcInductors,
    .acLoadPosition = AcInductors,
    .deviceTemperature = InductorTemperature,
    .failureKinds = kInductorFailures,
    .failureKindCount = 4,
    .acceptTimePoint = AcceptCoreStates,
    .rejectTimePoint = RestoreCoreStates,
    .limitStep = LimitStepByCores,
};

}  // namespace kv
