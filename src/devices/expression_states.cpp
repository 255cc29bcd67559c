/*
 * Advances the histories of the device formulas in one walk over the passive devices, function
 * sources and sample-and-hold sources, passing the same step to each formula. A device without a
 * formula is skipped.
 */
#include "devices/expression_states.h"

#include "devices/function_source.h"
#include "devices/inductor.h"
#include "devices/passive_common.h"
#include "devices/sample_hold.h"
#include "engine/device_expression.h"
#include "engine/device_lists.h"

namespace kv {

int UpdateDeviceExpressionStates(int step) {
  int first = 0;
  // Only the first nonzero code is kept; the walk continues after it, so the remaining formulas
  // are still updated.
  auto keep = [&first](int code) {
    if (!first) first = code;
  };
  for (DeviceListId list : {ResistorList, CapacitorList, InductorList})
    for (DeviceRecord* d = DeviceListTable[list].head; d; d = d->next)
      if (auto* p = static_cast<PassiveDevice*>(d); p->valueExpr) keep(p->valueExpr->UpdateState(step));
  for (DeviceRecord* d = DeviceListTable[FunctionSourceList].head; d; d = d->next)
    if (auto* s = static_cast<FunctionSourceRecord*>(d); s->value) keep(s->value->UpdateState(step));
  for (DeviceRecord* d = DeviceListTable[SampleHoldList].head; d; d = d->next) {
    auto* s = static_cast<SampleHoldRecord*>(d);
    for (DeviceExpression* e : {s->input.get(), s->trigger.get()})
      if (e) keep(e->UpdateState(step));
  }
  return first;
}

}  // namespace kv
