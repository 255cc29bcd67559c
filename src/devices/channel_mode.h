// What every MOSFET load does alike around its channel evaluation, whatever
// the model: which end of the channel acts as the source (the mode), the
// voltages the evaluation sees in that mode, the limiting of a new iterate,
// the bypass test's voltages, and the linearised channel current on the
// right-hand side. A MOSFET is symmetric: while vds < 0 the drain and the
// source exchange roles, so the models only ever see a non-negative vds.
#pragma once

#include <algorithm>
#include <cmath>

#include "devices/mosfet.h"
#include "engine/newton.h"

namespace kv {

// +1 while the drain is the channel's higher end (normal mode), -1 while
// drain and source exchange roles (inverse mode).
inline double ChannelMode(double vds) { return vds >= 0.0 ? 1.0 : -1.0; }

// The gate, bulk and drain voltages against the terminal acting as the
// source: (vgs, vbs, vds) in normal mode, (vgd, vbd, -vds) in inverse mode.
struct ChannelOperands {
  double vgs, vbs, vds;
};
inline ChannelOperands OperandsOf(double mode, double vgs, double vgd, double vds, double vbd,
                                  double vbs) {
  if (mode > 0.0) return {vgs, vbs, vds};
  return {vgd, vbd, -vds};
}

// a and b agree within rel x the larger magnitude plus abs.
inline bool Within(double a, double b, double rel, double abs) {
  return std::fabs(a - b) < rel * std::max(std::fabs(a), std::fabs(b)) + abs;
}

// The bypass test's voltages: all four terminal voltages of the new iterate
// within `rel` (plus VNTOL) of the ones the last load evaluated.
inline bool ChannelVoltagesHeld(const MosfetRecord& m, double vbs, double vbd, double vgs,
                                double vds, double rel, double vntol) {
  return Within(vbs, m.vbs, rel, vntol) && Within(vbd, m.vbd, rel, vntol) &&
         Within(vgs, m.vgs, rel, vntol) && Within(vds, m.vds, rel, vntol);
}

// The drain current the last load's linearisation predicts at the new
// iterate (changes dv.. against the last load), for a model whose stored
// drain current `m.cd` is mode x channel current - bulk-drain junction
// current.
inline double PredictedDrainCurrent(const MosfetRecord& m, double dvbs, double dvbd, double dvgs,
                                    double dvds, double dvgd) {
  if (m.mode >= 0.0) return m.cd - m.gbd * dvbd + m.gmbs * dvbs + m.gm * dvgs + m.gds * dvds;
  return m.cd - (m.gbd - m.gmbs) * dvbd - m.gm * dvgd + m.gds * dvds;
}

// Limits a new iterate against the last load's voltages (in `m`): the gate
// against the threshold `von` (with the type sign the caller's frame uses),
// taken from whichever terminal acted as the source at the last load; vds by
// its own step rule; then the bulk junction on the side the new vds makes
// the source. Returns the junction's limited flag (1: limited).
inline int LimitChannelVoltages(const MosfetRecord& m, double von, double& vgs, double& vds,
                                double& vbs) {
  double vgd = vgs - vds, vbd = vbs - vds;
  if (m.vds >= 0.0) {
    vgs = LimitFetVoltage(vgs, m.vgs, von);
    vds = LimitVds(vgs - vgd, m.vds);
  } else {
    vgd = LimitFetVoltage(vgd, m.vgs - m.vds, von);
    vds = -LimitVds(-(vgs - vgd), -m.vds);
    vgs = vgd + vds;
  }
  int limited = 1;
  if (vds >= 0.0) {
    vbs = LimitPnJunction(limited, vbs, m.vbs, m.vt, m.sourceVcrit);
  } else {
    vbd = LimitPnJunction(limited, vbd, m.vbd, m.vt, m.drainVcrit);
    vbs = vbd + vds;
  }
  return limited;
}

// The channel's current source on the right-hand side: the evaluated
// current `cdrain` less its linearisation in the mode's operands, with the
// type sign `p`, as it flows into the drain node.
inline double ChannelEquivalentCurrent(double mode, double p, double cdrain, double gds, double gm,
                                       double gmbs, double vds, double vgs, double vbs, double vgd,
                                       double vbd) {
  if (mode >= 0.0) return p * (cdrain - gds * vds - gm * vgs - gmbs * vbs);
  return -p * (cdrain + gds * vds - gm * vgd - gmbs * vbd);
}

}  // namespace kv
