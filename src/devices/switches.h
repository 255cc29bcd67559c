// Switches: a conductance between two nodes that a control quantity sets.
// The S and W elements follow the smooth VSWITCH / ISWITCH law (the log of
// the resistance a cubic between the thresholds); the window switch part is
// hard ON or OFF by a time, voltage or current window.
#pragma once

#include "engine/device_lists.h"

namespace kv {

struct ModelRecord;

// A switch's state as loads, the numeric output and the failure report see it.
enum class SwitchState : int { On = 2, Off = 3, Transition = 8 };

// What a window switch compares with its two limits.
enum class SwitchMode : int { Time = 1, Voltage = 2, Current = 3 };

struct SwitchBase : DeviceRecord {
  int nodeA = 0, nodeB = 0;
  SwitchState lastState = SwitchState::Off;
  SwitchState switchState = SwitchState::Off;
  double resistance = 0.0;  // of the last load; the AC load stamps it
  double power = 0.0;
  double current = 0.0;
};

struct VSwitchRecord : SwitchBase {
  const ModelRecord* model = nullptr;  // VSWITCH
  int ctrlPos = 0, ctrlNeg = 0;
};

struct ISwitchRecord : SwitchBase {
  const ModelRecord* model = nullptr;  // ISWITCH
  const int* ctrlBranch = nullptr;     // the controlling voltage source's branch
};

struct SwitchRecord : SwitchBase {
  int ctrlPos = 0, ctrlNeg = 0;
  const DeviceRecord* ctrlInductor = nullptr;  // current mode: the inductor across ctrlPos, ctrlNeg
  SwitchMode switchMode = SwitchMode::Time;
  double threshold1 = 0.0, threshold2 = 0.0;
  double onConductance = 0.0, offConductance = 0.0;
};

// The smooth switch law: the resistance at control value x between RON (at
// xOn) and ROFF (at xOff); xOn and xOff must differ.
double SmoothSwitchResistance(double x, double ron, double roff, double xOn, double xOff,
                              SwitchState* state);

}  // namespace kv
