#include "engine/device_family.h"

#include <algorithm>

#include "engine/device_lists.h"
#include "engine/engine_state.h"

namespace kv {

namespace {
const DeviceFamily* gFamilies[kLoadSlotCount] = {};
}  // namespace

void ClearDeviceFamilies() { std::fill(std::begin(gFamilies), std::end(gFamilies), nullptr); }

bool AddDeviceFamily(const DeviceFamily* family) {
  if (!family || family->slot < 0 || family->slot >= kLoadSlotCount) return false;
  if (gFamilies[family->slot]) return false;
  gFamilies[family->slot] = family;
  return true;
}

const DeviceFamily* FamilyAt(LoadSlot slot) {
  return slot >= 0 && slot < kLoadSlotCount ? gFamilies[slot] : nullptr;
}

const DeviceFamily* FamilyRecording(FailureKind kind) {
  for (const DeviceFamily* f : gFamilies)
    if (f)
      for (int i = 0; i < f->failureKindCount; ++i)
        if (f->failureKinds[i] == kind) return f;
  return nullptr;
}

int LayOutStates() {
  EngineState& E = gEngine;
  E.FirstStateBySlot.assign(kLoadSlotCount, 0);
  const DeviceFamily* ordered[kLoadSlotCount];
  int n = 0;
  for (const DeviceFamily* f : gFamilies)
    if (f && f->statesPerDevice > 0) ordered[n++] = f;
  std::stable_sort(ordered, ordered + n, [](const DeviceFamily* a, const DeviceFamily* b) {
    return static_cast<int>(a->stateBlock) < static_cast<int>(b->stateBlock);
  });
  int states = 0;
  for (int i = 0; i < n; ++i) {
    E.FirstStateBySlot[ordered[i]->slot] = 4 * states;
    states += DeviceListTable[ordered[i]->list].count * ordered[i]->statesPerDevice;
  }
  return states;
}

int FirstStateOf(LoadSlot slot) {
  const auto& first = gEngine.FirstStateBySlot;
  return static_cast<size_t>(slot) < first.size() ? first[slot] : 0;
}

}  // namespace kv
