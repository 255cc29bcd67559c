#include "devices/dependent_source.h"

#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"

namespace kv {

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
      case KindVofI: current = x[d->branch + 1]; break;
      default: break;
    }
    d->powerGenerated = -current * (x[d->outPos] - x[d->outNeg]);
    gEngine.PowerGeneratedTotal += d->powerGenerated;
  }
  return 0;
}

extern const DeviceFamily kDependentSourceFamily = {
    .name = "dependent sources",
    .slot = SlotDependentSources,
    .list = DependentSourceList,
    .setup = SetupDependentSourceMatrix,
    .load = LoadDependentSources,
};

}  // namespace kv
