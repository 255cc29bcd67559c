/*
 * Gives the controlled sources their branch unknowns, reserves their matrix cells and loads them
 * for the real and the AC solve. Branch numbering must come first, since the set-up and both loads
 * use the stored number. The real load's stamp receives only the form and the gain, so the load
 * walks the list in the same order as the set-up.
 */
#include "devices/dependent_source.h"

#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"

namespace kv {

// Returns the next free number after taking what the kind needs: from 7, KindIofV returns 7,
// KindIofI and KindVofV take 7 and return 8, KindVofI takes 7 and 8 and returns 9.
int DependentSourceRecord::NumberBranches(int nextFree) {
  switch (sourceKind) {
    case KindIofV: branch = 0; return nextFree;
    case KindIofI:
    case KindVofV: branch = nextFree; return nextFree + 1;
    case KindVofI: branch = nextFree; return nextFree + 2;  // sensing, then output
    default: return nextFree;
  }
}

int SetupDependentSourceMatrix() {
  for (auto* r = DeviceListTable[DependentSourceList].head; r; r = r->next) {
    auto* d = static_cast<DependentSourceRecord*>(r);
    if (int e = ReserveDependentSourceElements(d->Form(), d->branch, d->ctrlPos, d->ctrlNeg,
                                               d->outPos, d->outNeg))
      return e;
  }
  return 0;
}

int LoadDependentSources() {
  const double* x = gEngine.Solution.data();
  for (auto* r = DeviceListTable[DependentSourceList].head; r; r = r->next) {
    auto* d = static_cast<DependentSourceRecord*>(r);
    StampDependentSource(d->Form(), d->gain);
    double current = 0.0;
    switch (d->sourceKind) {
      case KindIofV: current = d->output = d->gain * (x[d->ctrlPos] - x[d->ctrlNeg]); break;
      case KindIofI: current = d->output = d->gain * x[d->branch]; break;
      case KindVofV: current = x[d->branch]; break;
      // The first branch carries the sensed current, so the delivered current is the second.
      case KindVofI: current = x[d->branch + 1]; break;
      default: break;
    }
    // Current counts from outPos through the source to outNeg: 2 mA with outPos 5 V higher gives
    // -10 mW, power absorbed.
    d->powerGenerated = -current * (x[d->outPos] - x[d->outNeg]);
    gEngine.PowerGeneratedTotal += d->powerGenerated;
  }
  return 0;
}

namespace {
// The controlled source with its gain; with flag 1 the current or voltage
// it delivers (G, F: the current; E, H: the output voltage's branch).
int LoadAcDependentSources(int flag) {
  for (auto* r = DeviceListTable[DependentSourceList].head; r; r = r->next) {
    auto* d = static_cast<DependentSourceRecord*>(r);
    if (flag == 0) {
      StampAcDependentSource(true, true, d->Form(), d->branch, d->branch + 1, d->ctrlPos, d->ctrlNeg,
                             d->outPos, d->outNeg, d->gain, 0.0);
      continue;
    }
    Complex in;
    // Node voltages and branch currents share one numbering, so AcVoltage also reads the
    // controlling current.
    if (d->sourceKind == KindIofV) {
      const Complex p = AcVoltage(d->ctrlPos), n = AcVoltage(d->ctrlNeg);
      in = {p.re - n.re, p.im - n.im};
    } else if (d->sourceKind == KindIofI) {
      in = AcVoltage(d->branch);
    } else {
      continue;
    }
    // The gain is real, so it scales both parts alike.
    d->output = d->gain * in.re;
    d->outputImag = d->gain * in.im;
  }
  return 0;
}
}  // namespace

extern const DeviceFamily kDependentSourceFamily = {
    .name = "dependent sources",
    .slot = SlotDependentSources,
    .list = DependentSourceList,
    .setup = SetupDependentSourceMatrix,
    .load = LoadDependentSources,
    .acLoad = LoadAcDependentSources,
    .acLoadPosition = AcDependentSources,
    .acCurrentPosition = AcCurDependentSources,
};

}  // namespace kv
