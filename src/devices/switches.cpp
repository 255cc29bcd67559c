#include "devices/switches.h"

#include <algorithm>
#include <cmath>

#include "devices/inductor.h"
#include "devices/passive_common.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "generated/model_slots.h"

namespace kv {

// VSWITCH and ISWITCH share one slot layout: RON, ROFF, then the on and off
// thresholds.
static_assert(VSWITCHModel::RON == ISWITCHModel::RON && VSWITCHModel::ROFF == ISWITCHModel::ROFF &&
              VSWITCHModel::VON == ISWITCHModel::ION && VSWITCHModel::VOFF == ISWITCHModel::IOFF);

double SmoothSwitchResistance(double x, double ron, double roff, double xOn, double xOff,
                              SwitchState* state) {
  if ((xOn < xOff && x <= xOn) || (xOn > xOff && x >= xOn)) {
    *state = SwitchState::On;
    return ron;
  }
  if ((xOn < xOff && x >= xOff) || (xOn > xOff && x <= xOff)) {
    *state = SwitchState::Off;
    return roff;
  }
  // ln R runs along a cubic through ln RON at xOn and ln ROFF at xOff, flat at
  // both ends, so the resistance and its slope are continuous.
  *state = SwitchState::Transition;
  const double xm = 0.5 * (xOn + xOff), xd = xOn - xOff, u = x - xm;
  const double lm = std::log(std::sqrt(ron * roff)), lr = std::log(ron / roff);
  const double e = lm + 3.0 * lr * u / (2.0 * xd) - 2.0 * lr * u * u * u / (xd * xd * xd);
  return std::exp(std::clamp(e, -350.0, 350.0));
}

namespace {

int SetupList(DeviceListId list) {
  for (auto* r = DeviceListTable[list].head; r; r = r->next) {
    auto* s = static_cast<SwitchBase*>(r);
    if (int e = ReserveConductanceElements(s->nodeA, s->nodeB)) return e;
  }
  return 0;
}
int SetupVSwitchMatrix() { return SetupList(VSwitchList); }
int SetupISwitchMatrix() { return SetupList(ISwitchList); }
int SetupSwitchMatrix() { return SetupList(SwitchList); }

// The common end of every switch load: a state change keeps the Newton
// iteration going, then the conductance is stamped.
void FinishSwitchLoad(SwitchBase* s, double g) {
  if (s->switchState != s->lastState) {
    ++gEngine.NonConvergedCount;
    RecordConvergenceFailure(s, FailureKind::Switch, 0.0);
    s->lastState = s->switchState;
  }
  s->resistance = 1.0 / g;
  StampConductance(g);
  if (s->powerFlags || s->variableFlags) {
    const double v = BranchVoltage(s->nodeA, s->nodeB);
    s->current = g * v;
    s->power = s->current * v;
  }
}

void LoadSmooth(SwitchBase* s, const ModelRecord* m, double x) {
  const auto& v = m->values;
  const double r = SmoothSwitchResistance(x, v[VSWITCHModel::RON], v[VSWITCHModel::ROFF],
                                          v[VSWITCHModel::VON], v[VSWITCHModel::VOFF], &s->switchState);
  FinishSwitchLoad(s, 1.0 / r);
}

int LoadVSwitches() {
  for (auto* r = DeviceListTable[VSwitchList].head; r; r = r->next) {
    auto* s = static_cast<VSwitchRecord*>(r);
    LoadSmooth(s, s->model, gEngine.Solution[s->ctrlPos] - gEngine.Solution[s->ctrlNeg]);
  }
  return 0;
}

int LoadISwitches() {
  for (auto* r = DeviceListTable[ISwitchList].head; r; r = r->next) {
    auto* s = static_cast<ISwitchRecord*>(r);
    LoadSmooth(s, s->model, gEngine.Solution[*s->ctrlBranch]);
  }
  return 0;
}

int LoadSwitches() {
  for (auto* r = DeviceListTable[SwitchList].head; r; r = r->next) {
    auto* s = static_cast<SwitchRecord*>(r);
    double c = 0.0;
    switch (s->switchMode) {
      case SwitchMode::Time: c = gEngine.SimTime; break;
      case SwitchMode::Voltage: c = gEngine.Solution[s->ctrlPos] - gEngine.Solution[s->ctrlNeg]; break;
      case SwitchMode::Current:
        c = gEngine.Solution[static_cast<const InductorRecord*>(s->ctrlInductor)->Branch()];
        break;
    }
    const double t1 = s->threshold1, t2 = s->threshold2;
    // Limits in reverse order make the window the outside of [t2, t1].
    const bool on = (t1 < t2 && t1 <= c && c <= t2) || (t1 > t2 && (c <= t2 || c >= t1));
    s->switchState = on ? SwitchState::On : SwitchState::Off;
    FinishSwitchLoad(s, on ? s->onConductance : s->offConductance);
  }
  return 0;
}

// In AC a switch is the resistance of its operating point.
int LoadAcList(DeviceListId list) {
  for (auto* r = DeviceListTable[list].head; r; r = r->next) {
    auto* s = static_cast<SwitchBase*>(r);
    StampAcConductance(s->nodeA, s->nodeB, 1.0 / s->resistance);
  }
  return 0;
}
int LoadAcVSwitches(int flag) { return flag ? 0 : LoadAcList(VSwitchList); }
int LoadAcISwitches(int flag) { return flag ? 0 : LoadAcList(ISwitchList); }
int LoadAcSwitches(int flag) { return flag ? 0 : LoadAcList(SwitchList); }

// All three switch loads record FailureKind::Switch; the report finds its
// line through one descriptor, the voltage switches'.
constexpr FailureKind kSwitchFailures[] = {FailureKind::Switch};

}  // namespace

extern const DeviceFamily kVSwitchFamily = {
    .name = "voltage-controlled switches",
    .slot = SlotVSwitches,
    .list = VSwitchList,
    .setup = SetupVSwitchMatrix,
    .load = LoadVSwitches,
    .acLoad = LoadAcVSwitches,
    .acLoadPosition = AcVSwitches,
    .failureKinds = kSwitchFailures,
    .failureKindCount = 1,
};

extern const DeviceFamily kISwitchFamily = {
    .name = "current-controlled switches",
    .slot = SlotISwitches,
    .list = ISwitchList,
    .setup = SetupISwitchMatrix,
    .load = LoadISwitches,
    .acLoad = LoadAcISwitches,
    .acLoadPosition = AcISwitches,
};

extern const DeviceFamily kSwitchFamily = {
    .name = "switches",
    .slot = SlotSwitches,
    .list = SwitchList,
    .setup = SetupSwitchMatrix,
    .load = LoadSwitches,
    .acLoad = LoadAcSwitches,
    .acLoadPosition = AcSwitches,
};

}  // namespace kv
