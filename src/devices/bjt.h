// The bipolar junction transistor (NPN, PNP and the lateral LPNP): the
// Gummel-Poon model with base charge, high injection (exponent NK), base
// resistance falling with current (IRB), transit time modulated by
// XTF/VTF/ITF, excess phase, the BE, BC, BX and CS charges, and a substrate
// diode (ISS, NS). A lateral PNP has its substrate junction at the internal
// base instead of the internal collector.
#pragma once

#include "devices/semiconductor.h"
#include "engine/device_lists.h"
#include "generated/model_slots.h"

namespace kv {

struct ModelRecord;

// NPN, PNP and LPNP model slots: the named parameters are BJTModel's
// (generated from the model-type table); the temperature passes derive these
// after them.
enum BjtDerivedSlot : int {
  BjtTemperature = BJTModel::kNamedCount, BjtVt,
  // The quadratics that continue the depletion charges beyond FC x VJ (the
  // BE corner voltage replaces FC in its own slot).
  BjtBELinear = BjtVt + 2, BjtBEQuadratic, BjtBEConstant,
  BjtBCCorner, BjtBCLinear, BjtBCQuadratic, BjtBCConstant,
  BjtVcritBE, BjtVcritBC,
};
static_assert(BjtVcritBC < BJTModel::kSlotCount);

struct BjtRecord : DeviceRecord {
  int modelRow = 0;  // NPN, PNP or LPNP row of the model-type table
  int emitPrimeNode = 0, colPrimeNode = 0, basePrimeNode = 0, substNode = 0;
  int emitNode = 0, colNode = 0, baseNode = 0;
  double type = 1.0;  // +1 NPN, -1 PNP and LPNP
  ModelRecord* model = nullptr;
  int off = 0;
  double area = 1.0;
  double icVbe = 0.0, icVce = 0.0;
  double cb = 0.0, cc = 0.0;  // base and collector current of the last load
  // Terminal currents; each is followed by the imaginary part an AC
  // solution gives it.
  double ibOut = 0.0, ibOutImag = 0.0;
  double ieOut = 0.0, ieOutImag = 0.0;
  double icOut = 0.0, icOutImag = 0.0;
  double isOut = 0.0, isOutImag = 0.0;
  double vbe = 0.0, vbc = 0.0;
  double gpi = 0.0, gmu = 0.0, gm = 0.0, go = 0.0, gx = 0.0;
  double geqcb = 0.0, gccs = 0.0, geqbx = 0.0;
  double capbe = 0.0, capbc = 0.0, capcs = 0.0, capbx = 0.0;
  // Per-instance constants of the device temperature pass.
  double vtn = 0.0, vtr = 0.0;
  double vbcOffLimit = 0.0, vbeOffLimit = 0.0;
  double vts = 0.0, vsubOffLimit = 0.0, vsubCrit = 0.0;
  // The junctions' critical voltages (start values and limiting) of this
  // device's own saturation currents, its area included.
  double vcritBE = 0.0, vcritBC = 0.0;
  double vsub = 0.0, csub = 0.0, gsub = 0.0;
  double iss = 0.0, baseKnee = 0.0, vte = 0.0, vtc = 0.0, csat = 0.0, c2 = 0.0, c4 = 0.0;
  double oik = 0.0, oikr = 0.0;
  double gepr = 0.0, gcpr = 0.0;
  Condition condition = Condition::None;
  double powerDissipated = 0.0, powerStored = 0.0;

  bool Lateral() const;
  void ResetRunState() override {
    ibOut = ibOutImag = ieOut = ieOutImag = icOut = icOutImag = isOut = isOutImag = 0.0;
  }
};

}  // namespace kv
