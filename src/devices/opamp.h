// Opamps of OPA model levels 1 and 2: level 1 one transconductance into the
// output resistance; level 2 three equal stages through two internal nodes
// whose capacitors set the dominant and the second pole, the first stage
// slew-limited. The resistors and capacitors are ordinary records of their
// own lists; the opamp record stamps the transconductances.
#pragma once

#include "engine/device_lists.h"

namespace kv {

struct ModelRecord;
struct PassiveDevice;

enum class OpampLevel : int { Transconductance = 1, TwoPole = 2, Macromodel = 3 };

// Condition codes the numeric output shows for an opamp.
enum class OpampCondition : int { Saturated = 1, Linear = 6 };

struct OpampRecord : DeviceRecord {
  const ModelRecord* model = nullptr;  // OPA
  OpampLevel level = OpampLevel::Transconductance;
  int inPos = 0, inNeg = 0;
  int internal1 = 0, internal2 = 0;  // level 2
  int out = 0;
  double transconductance = 0.0;  // per stage
  // Level 2: the pole capacitors at internal1 and internal2, and the
  // resistors to ground of internal1, internal2 and the output (level 1:
  // the output resistor only).
  PassiveDevice* c1 = nullptr;
  PassiveDevice* c2 = nullptr;
  PassiveDevice* r1 = nullptr;
  PassiveDevice* r2 = nullptr;
  PassiveDevice* rout = nullptr;
  OpampCondition condition = OpampCondition::Linear;
};

// The opamp's level from its model's LEVEL (its integer part).
OpampLevel OpampLevelOf(const ModelRecord* model);

// Derives the transconductance and the internal element values of an opamp
// from its model: 0, or the message id of an unrealisable model.
int UpdateOpampDevice(OpampRecord* opamp);

}  // namespace kv
