// Opamps of OPA model levels 1 and 2: level 1 one transconductance into the
// output resistance; level 2 three equal stages through two internal nodes
// whose capacitors set the dominant and the second pole, the first stage
// slew-limited. The resistors and capacitors are ordinary records of their
// own lists; the opamp record stamps the transconductances.
#pragma once

#include <string>

#include "engine/device_lists.h"

namespace kv {

struct DiodeRecord;
struct ModelRecord;
struct PassiveDevice;
struct PolySourceRecord;
struct SpiceSourceRecord;

enum class OpampLevel : int { Transconductance = 1, TwoPole = 2, Macromodel = 3 };

// The ordinary elements of a level-3 opamp (the circuit build makes them;
// their values come from the model through ApplyOpampMacromodel).
struct OpampMacroElements {
  SpiceSourceRecord* tail = nullptr;  // IEE (ISS for junction-FET inputs)
  SpiceSourceRecord *vc = nullptr, *ve = nullptr, *vlp = nullptr, *vln = nullptr;
  PolySourceRecord *f1 = nullptr, *gcm = nullptr, *ga = nullptr;
  PassiveDevice *c1 = nullptr, *ce = nullptr, *c2 = nullptr;
  PassiveDevice *rc1 = nullptr, *rc2 = nullptr, *re1 = nullptr, *re2 = nullptr, *re = nullptr;
  PassiveDevice *rp = nullptr, *r2 = nullptr, *ro2 = nullptr, *routac = nullptr;
  DiodeRecord *clampHigh = nullptr, *clampLow = nullptr;  // D3 and D4 at the output
  ModelRecord* diodeModel = nullptr;
  ModelRecord *input1Model = nullptr, *input2Model = nullptr;
};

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
  OpampMacroElements macro;  // level 3
  OpampCondition condition = OpampCondition::Linear;
};

// The opamp's level from its model's LEVEL (its integer part).
OpampLevel OpampLevelOf(const ModelRecord* model);

// The input pair of a level-3 opamp, by the model's TYPE (its integer part).
enum class OpampInputType : int { Npn = 1, Pnp = 2, Jfet = 3 };

// The element values of the level-3 macromodel (the Boyle-Cohn-Pederson-
// Solomon opamp) derived from the model's datasheet parameters.
struct OpampMacroValues {
  double ro2 = 0.0;          // output resistance that only DC sees
  double isInput2 = 0.0;     // saturation current of the second input device
  double tailCurrent = 0.0;  // IEE or ISS, negative when it flows from VCC
  double vc = 0.0, ve = 0.0;    // output clamp sources
  double vlp = 0.0, vln = 0.0;  // current-limit sources
  double f1[5] = {};  // gains of F1 on the currents of VS1, VC, VE, VLP, VLN
  double gcm = 0.0, ga = 0.0;
  double c1 = 0.0, c2 = 0.0, ce = 0.0;
  double rc1 = 0.0, rc2 = 0.0, re1 = 0.0, re2 = 0.0, ree = 0.0, rp = 0.0, r2 = 0.0, ro1 = 0.0;
  double beta1 = 0.0, beta2 = 0.0;  // of the input devices
};

// Fills the macromodel values of an OPA model at a temperature in degrees
// Celsius. inputIs is the saturation current of the first input device's
// model; gmin the conductance that stands in for RP when the model's PD
// leaves no room for it. Returns 0 or the message id of the first
// unrealisable combination; when PD is below the quiescent power the result
// is 15050 with every value filled and that power, in "%g" form, in
// quiescentText.
int ComputeOpampModel(const ModelRecord* model, OpampMacroValues* values, double celsius, double inputIs,
                      double gmin, std::string* quiescentText);

// Level 3: computes the macromodel values at a temperature in degrees
// Celsius and stores them into the opamp's elements and their models (the
// models' working values; with intoOwnValues also their values as entered,
// which every run starts from). 0 or the message id; quiescentText as for
// ComputeOpampModel.
int ApplyOpampMacromodel(OpampRecord* opamp, double celsius, double gmin, bool intoOwnValues,
                         std::string* quiescentText);

// Derives the transconductance and the internal element values of an opamp
// from its model: 0, or the message id of an unrealisable model.
int UpdateOpampDevice(OpampRecord* opamp);

}  // namespace kv
