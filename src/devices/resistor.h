// Resistors: a conductance between two nodes, optionally from a model, a
// temperature factor or a value expression.
#pragma once

#include "devices/passive_common.h"

namespace kv {

struct ResistorRecord : PassiveDevice {
  double resistance = 0.0;
  double conductance = 0.0;  // 1 / resistance, kept while the resistance holds
  double prevResistance = 0.0;
  double current = 0.0;
  double power = 0.0;
};

int SetupResistorMatrix();
int LoadResistors();

}  // namespace kv
