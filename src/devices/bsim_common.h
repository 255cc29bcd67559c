// What the BSIM levels (4, 5 and 8) share: the effective-geometry check,
// and the matrix cells every instance owns and what its loads write into
// them: 32 cells in one fixed order, the channel,
// junction and series conductances, and the capacitive conductances of the
// intrinsic charges with the overlap and junction capacitances (times Ag0
// in a transient, times omega in the AC load).
#pragma once

#include <algorithm>
#include <cmath>

#include "devices/channel_mode.h"
#include "devices/mosfet.h"

namespace kv {
namespace bsim {

constexpr int kCells = 32;

// The effective channel width, then length, must be positive: otherwise
// the instance's part is told why and the run does not start (15055).
int CheckEffectiveGeometry(const MosfetRecord& m, double weff, double leff);

// The nine derivatives of the gate, bulk and drain charges against the
// gate, drain and source voltages (the bulk column follows from them).
struct Capacitances {
  double cggb = 0, cgdb = 0, cgsb = 0, cbgb = 0, cbdb = 0, cbsb = 0, cdgb = 0, cddb = 0, cdsb = 0;
};

// The terminal each cell's row belongs to (the outer node or the one behind
// its series resistance): the rows of one terminal sum to its current. The
// rows of the channel-charge equation belong to none (TQ).
enum Terminal : int { TG, TD, TS, TB, TQ };

struct Cell {
  int row, col;
  Terminal terminal;
};

// The 32 cells of an instance in their fixed order: (row, column) and the
// terminal of the row.
inline void CellsOf(const MosfetRecord& m, Cell out[kCells]) {
  const int g = m.gateNode, d = m.drainNode, s = m.sourceNode, b = m.bulkNode;
  const int gp = m.gatePrimeNode, dp = m.drainPrimeNode, sp = m.sourcePrimeNode,
            bp = m.bulkPrimeNode;
  const Cell cells[kCells] = {
      {dp, sp, TD}, {sp, dp, TS}, {dp, dp, TD}, {sp, sp, TS}, {d, d, TD},   {gp, gp, TG},
      {gp, g, TG},  {g, gp, TG},  {g, g, TG},   {s, s, TS},   {bp, bp, TB}, {bp, b, TB},
      {b, bp, TB},  {b, b, TB},   {dp, dp, TD}, {sp, sp, TS}, {d, dp, TD},  {gp, bp, TG},
      {gp, dp, TG}, {gp, sp, TG}, {s, sp, TS},  {bp, gp, TB}, {bp, dp, TB}, {bp, sp, TB},
      {dp, d, TD},  {dp, gp, TD}, {dp, bp, TD}, {dp, sp, TD}, {sp, gp, TS}, {sp, s, TS},
      {sp, bp, TS}, {sp, dp, TS}};
  std::copy(std::begin(cells), std::end(cells), out);
}

// What the cells carry: the linear conductances, the channel, substrate
// and junction conductances, and the capacitive conductances.
struct StampTerms {
  double gRds = 0, gD = 0, gS = 0, gG = 0, gB = 0;
  double mode = 1.0;
  double gm = 0, gmbs = 0, gds = 0, gbd = 0, gbs = 0, gbgs = 0, gbds = 0, gbbs = 0;
  double gcggb = 0, gcgdb = 0, gcgsb = 0, gcdgb = 0, gcddb = 0, gcdsb = 0;
  double gcsgb = 0, gcsdb = 0, gcssb = 0, gcbgb = 0, gcbdb = 0, gcbsb = 0;
  // The non-quasi-static channel charge (BSIM3 with its charge equation):
  // the relaxation terms ggt.., the channel charge's split between drain and
  // source with its derivatives, T1 = qdef x gtau, and the charge
  // equation's own terms. All 0 (and the split 40/60) without it.
  double ggtg = 0, ggtd = 0, ggts = 0, ggtb = 0;
  double dxpart = 0.4, sxpart = 0.6, t1 = 0;
  double ddxpartDg = 0, ddxpartDd = 0, ddxpartDs = 0, ddxpartDb = 0;
  double dsxpartDg = 0, dsxpartDd = 0, dsxpartDs = 0, dsxpartDb = 0;
  double gqdef = 0, gtau = 0, gcqgb = 0, gcqdb = 0, gcqsb = 0, gcqbb = 0;
};

inline void CellValues(const StampTerms& t, double v[kCells]) {
  double Gm, Gmbs, FwdSum, RevSum;
  double gbbdp, gbbsp, gbdpg, gbdpdp, gbdpb, gbdpsp, gbspg, gbspdp, gbspb, gbspsp;
  if (t.mode >= 0.0) {
    Gm = t.gm, Gmbs = t.gmbs, FwdSum = Gm + Gmbs, RevSum = 0.0;
    gbbdp = -t.gbds, gbbsp = t.gbds + t.gbgs + t.gbbs;
    gbdpg = t.gbgs, gbdpdp = t.gbds, gbdpb = t.gbbs, gbdpsp = -(gbdpg + gbdpdp + gbdpb);
    gbspg = gbspdp = gbspb = gbspsp = 0.0;
  } else {
    Gm = -t.gm, Gmbs = -t.gmbs, FwdSum = 0.0, RevSum = -(Gm + Gmbs);
    gbbsp = -t.gbds, gbbdp = t.gbds + t.gbgs + t.gbbs;
    gbdpg = gbdpsp = gbdpb = gbdpdp = 0.0;
    gbspg = t.gbgs, gbspsp = t.gbds, gbspb = t.gbbs, gbspdp = -(gbspg + gbspsp + gbspb);
  }
  const double gbd = t.gbd, gbs = t.gbs, gds = t.gds;
  v[0] = -t.gRds, v[1] = -t.gRds, v[2] = t.gRds, v[3] = t.gRds;
  v[4] = t.gD;
  v[5] = t.gcggb - t.ggtg + t.gG;
  v[6] = -t.gG, v[7] = -t.gG, v[8] = t.gG;
  v[9] = t.gS;
  v[10] = gbd + gbs - t.gcbgb - t.gcbdb - t.gcbsb - t.gbbs + t.gB;
  v[11] = -t.gB, v[12] = -t.gB, v[13] = t.gB;
  v[14] = t.gD + gds + gbd + RevSum + t.gcddb + t.dxpart * t.ggtd + t.t1 * t.ddxpartDd + gbdpdp;
  v[15] = t.gS + gds + gbs + FwdSum + t.gcssb + t.sxpart * t.ggts + t.t1 * t.dsxpartDs + gbspsp;
  v[16] = -t.gD;
  v[17] = -(t.gcggb + t.gcgdb + t.gcgsb + t.ggtb);
  v[18] = t.gcgdb - t.ggtd;
  v[19] = t.gcgsb - t.ggts;
  v[20] = -t.gS;
  v[21] = t.gcbgb - t.gbgs;
  v[22] = t.gcbdb - gbd + gbbdp;
  v[23] = t.gcbsb - gbs + gbbsp;
  v[24] = -t.gD;
  v[25] = Gm + t.gcdgb + t.dxpart * t.ggtg + t.t1 * t.ddxpartDg + gbdpg;
  v[26] = -(gbd - Gmbs + t.gcdgb + t.gcddb + t.gcdsb - t.dxpart * t.ggtb - t.t1 * t.ddxpartDb -
            gbdpb);
  v[27] = -(gds + FwdSum - t.gcdsb - t.dxpart * t.ggts - t.t1 * t.ddxpartDs - gbdpsp);
  v[28] = t.gcsgb - Gm + t.sxpart * t.ggtg + t.t1 * t.dsxpartDg + gbspg;
  v[29] = -t.gS;
  v[30] = -(gbs + Gmbs + t.gcsgb + t.gcsdb + t.gcssb - t.sxpart * t.ggtb - t.t1 * t.dsxpartDb -
            gbspb);
  v[31] = -(gds + RevSum - t.gcsdb - t.sxpart * t.ggtd - t.t1 * t.dsxpartDd - gbspdp);
}

// The eight cells of the channel-charge equation (row and column q) that
// follow the 32 when the instance has one, and what they carry.
constexpr int kChargeCells = 8;
inline void ChargeCellsOf(const MosfetRecord& m, int q, Cell out[kChargeCells]) {
  const int gp = m.gatePrimeNode, dp = m.drainPrimeNode, sp = m.sourcePrimeNode,
            bp = m.bulkPrimeNode;
  const Cell cells[kChargeCells] = {{q, q, TQ},  {dp, q, TD}, {sp, q, TS}, {gp, q, TG},
                                    {q, gp, TQ}, {q, dp, TQ}, {q, sp, TQ}, {q, bp, TQ}};
  std::copy(std::begin(cells), std::end(cells), out);
}
inline void ChargeCellValues(const StampTerms& t, double v[kChargeCells]) {
  v[0] = t.gqdef + t.gtau;
  v[1] = t.dxpart * t.gtau;
  v[2] = t.sxpart * t.gtau;
  v[3] = -t.gtau;
  v[4] = t.ggtg - t.gcqgb;
  v[5] = t.ggtd - t.gcqdb;
  v[6] = t.ggts - t.gcqsb;
  v[7] = t.ggtb - t.gcqbb;
}

// How an instance's stamps reach the matrix. Several stamps can name one
// cell (a terminal without series resistance is its own inner node, so in a
// plain inverter five of them name the drain's diagonal), and a cell in the
// ground's row or column is read by nothing. The set-up reserves each
// distinct cell once and no ground cell; the load adds the stamps of a cell
// to its value in their fixed order and writes it back once, the same sum,
// bit for bit, as adding them one by one, without every stamp waiting for
// the one before it to pass through memory.
struct StampPlan {
  static constexpr int kMost = kCells + kChargeCells;
  unsigned char cells = 0;          // the distinct cells, in the order reserved
  unsigned char end[kMost] = {};    // cell j's stamps are order[end[j - 1]] .. order[end[j] - 1]
  unsigned char order[kMost] = {};  // the stamps' indices, cell by cell
};

// Reserves the distinct cells among `n` (in the order each first appears)
// and makes the plan; 0 or the reservation's error.
int ReserveStampPlan(const Cell* cells, int n, StampPlan& plan);

// Adds the stamp values v (in the order of the cells the plan was made
// from) to the planned cells c.
inline void AddStamps(const StampPlan& plan, double* const* c, const double* v) {
  int k = 0;
  for (int j = 0; j < plan.cells; ++j) {
    double sum = *c[j];
    for (const int end = plan.end[j]; k < end; ++k) sum += v[plan.order[k]];
    *c[j] = sum;
  }
}

// The multiplier M scales the instance's width, areas and perimeters; each
// terminal's series conductance is the model's (times M) or, without one,
// the sheet conductance over the terminal's squares (times M); the fixed
// drain-source conductance is each device's own (times M).
inline void ScaleAndSeriesConductances(MosfetRecord& m, double gd, double gs, double gg, double gb, double gsh,
                                       double gds) {
  const double k = m.multiplier;
  if (k != 1.0) m.W *= k, m.AD *= k, m.AS *= k, m.PD *= k, m.PS *= k;
  auto terminal = [&](double g, double squares) {
    if (g > 0.0) return k * g;
    if (gsh > 0.0 && squares > 0.0) return k * gsh / squares;
    return 0.0;
  };
  m.drainConductance = terminal(gd, m.NRD);
  m.sourceConductance = terminal(gs, m.NRS);
  m.gateConductance = terminal(gg, m.NRG);
  m.bulkConductance = terminal(gb, m.NRB);
  m.rdsConductance = k * gds;
}

// The AC load of one instance from the real (conductance) and imaginary
// (capacitive) terms: with flag 0 the cells go into the complex matrix,
// otherwise the complex current into each terminal is stored in the record.
// `chargeNode` is the channel-charge equation's (0 without one).
void LoadAcCells(MosfetRecord& m, const StampTerms& re, const StampTerms& im, int flag,
                 int chargeNode = 0);

// The capacitive conductances from the intrinsic capacitances, the overlap
// and junction capacitances, times w (Ag0 or omega). `mode` tells the frame
// of `c`: +1 the device's own, -1 an evaluation with drain and source
// exchanged, whose drain row is the device's source row (the device's drain
// row then follows from charge conservation).
inline void CapacitiveTerms(const Capacitances& c, double mode, double cgdo, double cgso,
                            double cgbo, double capbd, double capbs, double w, StampTerms& t) {
  if (mode > 0.0) {
    t.gcggb = (c.cggb + cgdo + cgso + cgbo) * w;
    t.gcgdb = (c.cgdb - cgdo) * w;
    t.gcgsb = (c.cgsb - cgso) * w;
    t.gcdgb = (c.cdgb - cgdo) * w;
    t.gcddb = (c.cddb + capbd + cgdo) * w;
    t.gcdsb = c.cdsb * w;
    t.gcsgb = -(c.cggb + c.cbgb + c.cdgb + cgso) * w;
    t.gcsdb = -(c.cgdb + c.cbdb + c.cddb) * w;
    t.gcssb = (capbs + cgso - (c.cgsb + c.cbsb + c.cdsb)) * w;
    t.gcbgb = (c.cbgb - cgbo) * w;
    t.gcbdb = (c.cbdb - capbd) * w;
    t.gcbsb = (c.cbsb - capbs) * w;
  } else {
    t.gcggb = (c.cggb + cgdo + cgso + cgbo) * w;
    t.gcgdb = (c.cgsb - cgdo) * w;
    t.gcgsb = (c.cgdb - cgso) * w;
    t.gcdgb = -(c.cggb + c.cbgb + c.cdgb + cgdo) * w;
    t.gcddb = (capbd + cgdo - (c.cgsb + c.cbsb + c.cdsb)) * w;
    t.gcdsb = -(c.cgdb + c.cbdb + c.cddb) * w;
    t.gcsgb = (c.cdgb - cgso) * w;
    t.gcsdb = c.cdsb * w;
    t.gcssb = (c.cddb + capbs + cgso) * w;
    t.gcbgb = (c.cbgb - cgbo) * w;
    t.gcbdb = (c.cbsb - capbd) * w;
    t.gcbsb = (c.cbdb - capbs) * w;
  }
}

// The bypass test of a BSIM load: the terminal voltages held, the predicted
// drain current within rel of the stored one plus ABSTOL, and the predicted
// bulk current within rel x (the larger plus ABSTOL), as the published BSIM
// loads test it (tighter than the MOSFET levels 1-3).
inline bool BypassHolds(const MosfetRecord& m, double vbs, double vbd, double vgs, double vds,
                        double cdhat, double cdStored, double cbhat, double cbStored, double rel,
                        double vntol, double abstol) {
  return ChannelVoltagesHeld(m, vbs, vbd, vgs, vds, rel, vntol) &&
         Within(cdhat, cdStored, rel, abstol) &&
         std::fabs(cbhat - cbStored) <
             rel * (std::max(std::fabs(cbhat), std::fabs(cbStored)) + abstol);
}

}  // namespace bsim
}  // namespace kv
