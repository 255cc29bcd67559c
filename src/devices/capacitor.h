// Capacitors: one charge state each, integrated by the engine's formulas;
// a CAP model may make the capacitance depend on the voltage (VC1, VC2).
#pragma once

#include "devices/passive_common.h"

namespace kv {

struct CapacitorRecord : PassiveDevice {
  double capacitance = 0.0;
  double prevCapacitance = 0.0;
  double initialVoltage = 0.0;
  int hasInitialVoltage = 0;  // the part's own IC; else the nodes' start voltages
  int index = 0;  // position in the list; the state index is 4 x index
  double acCurrent[2] = {0.0, 0.0};
  double power = 0.0;
  int fixedCapacitance = 1;
  // The companion model of the last load (current geq x v + ceq), against
  // which a voltage-dependent capacitor tests its current.
  double lastGeq = 0.0, lastCeq = 0.0;

  void ResetRunState() override { acCurrent[0] = acCurrent[1] = 0.0; }
};

int SetupCapacitorMatrix();
int LoadCapacitors();
// A CAP model's VC1 or VC2 makes the capacitance follow the voltage.
bool CapacitanceFollowsVoltage(const CapacitorRecord& d);
// A replayed saved-run record without the capacitances (voltages and
// currents only): each capacitor's from its value, as a fixed capacitor
// has it at any voltage.
void RestoreCapacitances();

}  // namespace kv
