// The junction field-effect transistor (NJF, PJF): the Shichman-Hodges
// square law with channel-length modulation in normal and inverse mode, two
// gate diodes, and depletion gate charges graded by M.
#pragma once

#include "devices/semiconductor.h"
#include "engine/device_lists.h"
#include "generated/model_slots.h"

namespace kv {

struct ModelRecord;

// NJF and PJF model slots: the named parameters are JFETModel's (generated
// from the model-type table); the temperature passes derive these after them.
enum JfetDerivedSlot : int {
  JfetTemperature = JFETModel::kNamedCount, JfetVt,
  // The quadratic that continues the gate depletion charges beyond FC x PB
  // (the corner voltage replaces FC in its own slot).
  JfetLinear, JfetQuadratic, JfetConstant,
  JfetVcrit,
};
static_assert(JfetVcrit < JFETModel::kSlotCount);

struct JfetRecord : DeviceRecord {
  ModelRecord* model = nullptr;
  int gateNode = 0, drainNode = 0, sourceNode = 0;
  int drainPrimeNode = 0, sourcePrimeNode = 0;  // behind RD and RS
  double type = 1.0;  // +1 NJF, -1 PJF
  int off = 0;
  double area = 1.0;
  double icVgs = 0.0, icVds = 0.0;
  double vgd = 0.0, vgs = 0.0;
  double cd = 0.0;  // drain current less the gate-drain current
  double cg = 0.0;  // total gate current
  double cgs = 0.0, cgd = 0.0;
  // Terminal currents; each is followed by the imaginary part an AC
  // solution gives it.
  double idOut = 0.0, idOutImag = 0.0;
  double igOut = 0.0, igOutImag = 0.0;
  double isOut = 0.0, isOutImag = 0.0;
  double idOut2 = 0.0;
  double ggd = 0.0, ggs = 0.0, gds = 0.0, gm = 0.0;
  Condition condition = Condition::None;
  double powerDissipated = 0.0, powerStored = 0.0;
  double capgs = 0.0, capgd = 0.0;

  void ResetRunState() override {
    idOut = idOutImag = igOut = igOutImag = isOut = isOutImag = idOut2 = 0.0;
  }
};

}  // namespace kv
