// The parts of the MOSFET channel the load of every LEVEL 1 device runs,
// inline where the load is compiled: the operands of the normal and inverse
// modes, the LEVEL 1 (Shichman-Hodges) drain current and Meyer's gate
// capacitances. Levels 2 and 3 are in mosfet_channel.cpp. Every routine works
// in the n-channel frame (see there).
#pragma once

#include <algorithm>
#include <cmath>

#include "devices/mosfet.h"
#include "engine/model_record.h"

namespace kv {

namespace mos_channel {

// The operands of the present mode.
struct ModeOperands {
  double vgs, vbs, vds;
};
inline ModeOperands Operands(const MosfetRecord* m, double vgs, double vgd, double vds, double vbd,
                      double vbs) {
  if (m->mode > 0) return {vgs, vbs, vds};
  return {vgd, vbd, -vds};
}

// The square root of a temperature-adjusted potential, guarded (a potential
// that is not positive takes the warning's path).
inline double PotentialRoot(const MosfetRecord* m, double x) {
  if (x > 0.0) return std::sqrt(x);
  return SqrtWithTempWarning(m->model, x, m->model->values[MosTemperature] + kZeroCelsius);
}

// Writes the results every level shares and returns the drain current.
inline double Finish(MosfetRecord* m, double type, double cdrain, double von, double vdsat,
              Condition condition) {
  m->von = type * von;
  m->vdsat = type * vdsat;
  m->condition = condition;
  return cdrain;
}

}  // namespace mos_channel

// The drain current of LEVEL 1 at the limited voltages, in the frame of the
// device's type (n-channel signs); the record's `mode` picks the normal or
// the inverse operands. Writes gm, gds, gmbs, von, vdsat (with the type
// sign) and the condition into the record and returns the drain current.
inline double MosfetDrainCurrentLevel1(MosfetRecord* m, double vgs, double vgd, double vds,
                                       double vbd, double vbs) {
  const double* v = m->model->values.data();
  const MosfetSizeParams& p = m->sizeParams;
  const double type = v[MosType], gamma = v[MOSModel::GAMMA], lambda = v[MOSModel::LAMBDA];
  const mos_channel::ModeOperands o = mos_channel::Operands(m, vgs, vgd, vds, vbd, vbs);
  double sarg;
  if (o.vbs <= 0.0) {
    sarg = mos_channel::PotentialRoot(m, p.tPhi - o.vbs);
  } else {
    sarg = mos_channel::PotentialRoot(m, p.tPhi);
    sarg = std::max(0.0, sarg - o.vbs / (sarg + sarg));
  }
  const double von = type * p.tVbi + gamma * sarg;
  const double vgst = o.vgs - von;
  const double vdsat = std::max(vgst, 0.0);
  const double arg = sarg > 0.0 ? gamma / (sarg + sarg) : 0.0;
  if (vgst <= 0.0) {
    m->gm = m->gds = m->gmbs = 0.0;
    return mos_channel::Finish(m, type, 0.0, von, vdsat, Condition::Off);
  }
  const double betap = p.beta * (1.0 + lambda * o.vds);
  double cdrain;
  Condition condition;
  if (vgst <= o.vds) {
    cdrain = betap * vgst * vgst * 0.5;
    m->gm = betap * vgst;
    m->gds = lambda * p.beta * vgst * vgst * 0.5;
    condition = Condition::Saturated;
  } else {
    cdrain = betap * o.vds * (vgst - 0.5 * o.vds);
    m->gm = betap * o.vds;
    m->gds = betap * (vgst - o.vds) + lambda * p.beta * o.vds * (vgst - 0.5 * o.vds);
    condition = Condition::Linear;
  }
  m->gmbs = m->gm * arg;
  return mos_channel::Finish(m, type, cdrain, von, vdsat, condition);
}

// Meyer's gate capacitances as halves (the load adds the halves of two
// points), for the gate voltages against source and drain, the threshold
// and saturation voltages, the surface potential and the oxide capacitance.
inline void MeyerCapacitances(double& gsHalf, double& gdHalf, double& gbHalf, double vgs,
                              double vgd, double von, double vdsat, double phi, double cox) {
  const double vgst = vgs - von;
  if (vgst <= -phi) {
    gbHalf = cox / 2.0;
    gsHalf = gdHalf = 0.0;
  } else if (vgst <= -phi / 2.0) {
    gbHalf = -vgst * cox / (2.0 * phi);
    gsHalf = gdHalf = 0.0;
  } else if (vgst <= 0.0) {
    gbHalf = -vgst * cox / (2.0 * phi);
    gsHalf = vgst * cox / (1.5 * phi) + cox / 3.0;
    gdHalf = 0.0;
  } else {
    const double vds = vgs - vgd;
    if (vdsat > vds) {
      const double d = 2.0 * vdsat - vds;
      const double d2 = d * d;
      gdHalf = cox * (1.0 - vdsat * vdsat / d2) / 3.0;
      gsHalf = cox * (1.0 - (vdsat - vds) * (vdsat - vds) / d2) / 3.0;
    } else {
      gsHalf = cox / 3.0;
      gdHalf = 0.0;
    }
    gbHalf = 0.0;
  }
}

}  // namespace kv
