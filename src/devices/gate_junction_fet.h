// What the two field-effect transistors whose gate is a junction share: the
// JFET (a pn gate) and the GaAs MESFET (a Schottky gate). Both are a channel
// current between drain and source under two gate diodes, with a depletion
// charge on each; their records, model layouts and loads differ only in the
// channel equations, the gate charge and a few extras of the MESFET.
#pragma once

#include "devices/semiconductor.h"
#include "engine/device_lists.h"

namespace kv {

struct ModelRecord;

// The values the temperature passes derive after a model's named
// parameters, at these offsets from the model table's kNamedCount.
enum GateJunctionDerivedSlot : int {
  DerivedTemperature,
  DerivedVt,
  // The quadratic that continues the gate depletion charges beyond
  // FC x potential (the corner voltage replaces FC in its own slot).
  DerivedLinear, DerivedQuadratic, DerivedConstant,
  DerivedVcrit,
  kGateJunctionDerivedCount
};

struct GateJunctionFetRecord : DeviceRecord {
  ModelRecord* model = nullptr;
  int gateNode = 0, drainNode = 0, sourceNode = 0;
  int drainPrimeNode = 0, sourcePrimeNode = 0;  // behind RD and RS
  double type = 1.0;  // +1 n-channel, -1 p-channel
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

// The channel's drain current at (vgs, vgd): the current, its derivatives
// by vgs (gm) and by vds (gds), and the region.
struct FetChannelCurrent {
  double cdrain = 0.0, gm = 0.0, gds = 0.0;
  Condition condition = Condition::Off;
};

}  // namespace kv
