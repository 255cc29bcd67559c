#include "devices/opamp.h"

#include <cmath>
#include <numbers>

#include "devices/passive_common.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "generated/model_slots.h"

namespace kv {

OpampLevel OpampLevelOf(const ModelRecord* model) {
  return static_cast<OpampLevel>(static_cast<int>(model->values[OPAModel::LEVEL]));
}

namespace {

void SetValue(PassiveDevice* d, double v) { d->nominalValue = d->value = v; }

}  // namespace

int UpdateOpampDevice(OpampRecord* op) {
  const double* v = op->model->values.data();
  const double a = v[OPAModel::A], rt = v[OPAModel::ROUTAC] + v[OPAModel::ROUTDC];
  if (op->level == OpampLevel::Transconductance) {
    op->transconductance = a / rt;
    SetValue(op->rout, rt);
    return 0;
  }
  if (op->level != OpampLevel::TwoPole) return 0;
  // The dominant pole puts the unity-gain crossing at GBW; the second pole
  // is placed where the loop phase leaves the margin PM at GBW.
  constexpr double kPi = std::numbers::pi;
  const double gbw = v[OPAModel::GBW];
  const double f1 = gbw / a;
  const double f2 = gbw / std::tan(kPi - std::atan(gbw / f1) - v[OPAModel::PM] * kPi / 180.0);
  const double cap1 = 1.0 / (2.0 * kPi * f1 * rt), cap2 = 1.0 / (2.0 * kPi * f2 * rt);
  if (!(cap2 > 0.0)) return kMsgOpampC2;
  SetValue(op->c1, cap1);
  SetValue(op->c2, cap2);
  SetValue(op->r1, rt);
  SetValue(op->r2, rt);
  SetValue(op->rout, rt);
  op->transconductance = std::pow(a, 1.0 / 3.0) / rt;
  return 0;
}

namespace {

int SetupOpampMatrix() {
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    int e = 0;
    if (op->level == OpampLevel::Transconductance) {
      e = ReserveTransconductanceElements(op->inPos, op->inNeg, op->out, 0);
    } else if (op->level == OpampLevel::TwoPole) {
      if (!e) e = ReserveTransconductanceElements(op->inPos, op->inNeg, op->internal1, 0);
      if (!e) e = ReserveTransconductanceElements(op->internal1, 0, op->internal2, 0);
      if (!e) e = ReserveTransconductanceElements(op->internal2, 0, op->out, 0);
    }
    if (e) return e;
  }
  return 0;
}

// The current g (V(inPos) - V(inNeg)) into the stage's output node, in the
// cells ReserveTransconductanceElements reserved.
void StampStage(double g) {
  StampNextCell(-g);
  StampNextCell(g);
  StampNextCell(g);
  StampNextCell(-g);
}

int LoadOpamps() {
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    if (op->powerFlags) op->condition = OpampCondition::Linear;
    const double g = op->transconductance;
    if (op->level == OpampLevel::Transconductance) {
      StampStage(g);
    } else if (op->level == OpampLevel::TwoPole) {
      // Outside the operating point the first stage delivers at most the
      // current that moves the output at the slew rate (C1 / A^(2/3) is the
      // first-stage charge per volt of output).
      double g1 = g;
      if (!gEngine.OpPhaseActive) {
        const double* v = op->model->values.data();
        const double x = g * (gEngine.Solution[op->inPos] - gEngine.Solution[op->inNeg]);
        const double t = op->c1->nominalValue / std::pow(v[OPAModel::A], 2.0 / 3.0);
        const double upper = t * v[OPAModel::SRP], lower = -t * v[OPAModel::SRN];
        const double limit = x > upper ? upper : x < lower ? lower : 0.0;
        if (x > upper || x < lower) {
          g1 = 1e-50;
          gEngine.RightHandSide[op->internal1] += limit;
        }
      }
      StampStage(g1);
      StampStage(g);
      StampStage(g);
    }
  }
  return 0;
}

int LoadAcOpamps(int flag) {
  if (flag) return 0;
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    // The stage current flows into its output node.
    const double g = -op->transconductance;
    if (op->level == OpampLevel::Transconductance) {
      StampAcTransconductance(op->inPos, op->inNeg, op->out, 0, g);
    } else if (op->level == OpampLevel::TwoPole) {
      StampAcTransconductance(op->inPos, op->inNeg, op->internal1, 0, g);
      StampAcTransconductance(op->internal1, 0, op->internal2, 0, g);
      StampAcTransconductance(op->internal2, 0, op->out, 0, g);
    }
  }
  return 0;
}

int OpampTemperature(double) {
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    if (int id = UpdateOpampDevice(op)) {
      ReportTableMessage(id, op->partName);
      return 15055;
    }
  }
  return 0;
}

}  // namespace

extern const DeviceFamily kOpampFamily = {
    .name = "opamps",
    .slot = SlotOpamps,
    .list = OpampList,
    .setup = SetupOpampMatrix,
    .load = LoadOpamps,
    .acLoad = LoadAcOpamps,
    .acLoadPosition = AcOpamps,
    .deviceTemperature = OpampTemperature,
};

}  // namespace kv
