/*
 * Linearises each piecewise-linear source about the present input at every load. Setup reserves
 * the matrix cells, and the load then picks a segment, stamps its slope and puts the remaining
 * offset on the right-hand side. The slope stays in the record as the AC gain, so an
 * operating-point load has to come before the AC load.
 */
#include "devices/table_source.h"

#include <cmath>

#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

template <class F>
void ForEachSource(F f) {
  for (auto* r = DeviceListTable[TableSourceList].head; r; r = r->next) f(static_cast<TableSourceRecord*>(r));
}

// The walk cannot stop early, so after the first error the remaining records are skipped and that
// error is returned.
int SetupTableSourceMatrix() {
  int e = 0;
  ForEachSource([&](TableSourceRecord* s) {
    if (!e) e = ReserveDependentSourceElements(int(s->form), s->branch, s->inPos, s->inNeg, s->outPos, s->outNeg);
  });
  return e;
}

int LoadTableSources() {
  EngineState& E = gEngine;
  const double gmin = gSimOptions.GMIN;
  ForEachSource([&](TableSourceRecord* s) {
    const double* x = E.Solution.data();
    const double u = CurrentInput(s->form) ? x[s->branch] : x[s->inPos] - x[s->inNeg];
    // The search stops at the last segment at the latest, so points[i] stays valid for a table of
    // two or more points.
    size_t i = 1;
    while (i + 2 <= s->points.size() && u > s->points[i].x) ++i;
    s->segment = i;
    s->input = u;
    const TablePoint& p0 = s->points[i - 1];
    const TablePoint& p1 = s->points[i];
    // An input beyond the table holds the value of its end point, as every
    // SPICE does: a flat piece.
    const TablePoint* end = u < s->points.front().x ? &s->points.front()
                            : u > s->points.back().x ? &s->points.back()
                                                     : nullptr;
    double slope = end || p1.x == p0.x ? 0.0 : (p1.y - p0.y) / (p1.x - p0.x);
    // A flat segment keeps a gain entry of GMIN in the matrix.
    if (slope >= 0.0 && slope < gmin) slope = gmin;
    if (slope < 0.0 && slope > -gmin) slope = -gmin;
    s->slope = slope;
    const double y = end ? end->y : slope * (u - p0.x) + p0.y;
    // The offset makes slope * u + c equal y at the present input. With points (0,0), (1,5), (2,6)
    // and u = 1.5, the second segment gives slope 1, y = 5.5 and c = 4.
    const double c = y - u * slope;
    const bool current = CurrentOutput(s->form);
    if (current) {
      E.RightHandSide[s->outPos] -= c;
      E.RightHandSide[s->outNeg] += c;
    } else {
      // The branch equation is assigned, not accumulated as the node rows are, because the row
      // belongs to this source alone.
      E.RightHandSide[OutputBranch(s->form, s->branch)] = c;
    }
    if (!CheckSourceOutputConverged(current, s->lastOutput, y))
      RecordConvergenceFailure(s, FailureKind::Table, 0.0);
    // No nodes are passed here, so the stamps rely on the cells setup reserved by walking the same
    // list.
    StampDependentSource(int(s->form), slope);
    if (s->powerFlags) {
      const double i = current ? s->lastOutput : x[OutputBranch(s->form, s->branch)];
      // Delivered power counts as positive, hence the minus sign.
      s->power = -i * (x[s->outPos] - x[s->outNeg]);
      E.PowerGeneratedTotal += s->power;
    }
  });
  return 0;
}

// AC: the slope of the operating point's segment as the gain.
int LoadAcTableSources(int flag) {
  ForEachSource([&](TableSourceRecord* s) {
    if (!flag) {
      StampAcDependentSource(true, true, int(s->form), s->branch, s->branch + 1, s->inPos, s->inNeg, s->outPos,
                             s->outNeg, s->slope, 0.0);
      return;
    }
    // With the flag set, the AC solution is read back instead of stamped. A voltage output already
    // has its own branch unknown, so just current outputs are computed.
    if (!CurrentOutput(s->form)) return;
    const Complex in = CurrentInput(s->form) ? AcVoltage(s->branch) : AcVoltage(s->inPos);
    const Complex ref = CurrentInput(s->form) ? Complex{} : AcVoltage(s->inNeg);
    s->acOutput[0] = s->slope * (in.re - ref.re);
    s->acOutput[1] = s->slope * (in.im - ref.im);
  });
  return 0;
}

}  // namespace

extern const DeviceFamily kTableSourceFamily = {
    .name = "table sources",
    .slot = SlotTableSources,
    .list = TableSourceList,
    .setup = SetupTableSourceMatrix,
    .load = LoadTableSources,
    .acLoad = LoadAcTableSources,
    .acLoadPosition = AcTableSources,
    .acCurrentPosition = AcCurTableSources,
};

}  // namespace kv
