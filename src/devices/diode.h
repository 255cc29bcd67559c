// The junction diode: LEVEL 1 (SPICE2G6 equations) and LEVEL 2 (recombination
// current ISR/NR, high-injection roll-off IKF, two-slope breakdown).
#pragma once

#include "engine/device_lists.h"
#include "generated/model_slots.h"

namespace kv {

struct ModelRecord;

// D model slots: the named parameters are DModel's (generated from the
// model-type table); the temperature passes derive these after them.
enum DiodeDerivedSlot : int {
  DTemperature = DModel::kNamedCount, DVt, DF1, DF2, DF3, DVcrit,
};
static_assert(DVcrit < DModel::kSlotCount);

struct DiodeRecord : DeviceRecord {
  int anodeNode = 0;
  int cathodeNode = 0;
  int anodePrimeNode = 0;  // behind RS; equals anodeNode without RS
  ModelRecord* model = nullptr;
  int off = 0;
  double area = 1.0;
  // The critical voltage (start value and limiting) of this diode's own
  // saturation current, its area included.
  double vcrit = 0.0;
  double icVoltage = 0.0;
  double vd = 0.0;
  double cd = 0.0;
  double cdOut = 0.0;
  double gd = 0.0;
  double capd = 0.0;
  int condition = 0;
  double powerDissipated = 0.0;
  double powerStored = 0.0;
  double acCurrent[2] = {0.0, 0.0};

  void ResetRunState() override { acCurrent[0] = acCurrent[1] = 0.0; }
};

}  // namespace kv
