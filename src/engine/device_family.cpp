/*
 * Keeps one descriptor pointer per load slot and derives the state vector's layout from the
 * registered families. Families must be registered and the device lists filled before LayOutStates
 * runs, since it multiplies list counts by states per device; FirstStateOf then reads the stored
 * offsets. Descriptors are not copied, so they must outlive their registration.
 */
#include "engine/device_family.h"

#include <algorithm>

#include "engine/device_lists.h"
#include "engine/engine_state.h"

namespace kv {

const DeviceFamily* gDeviceFamilies[kLoadSlotCount] = {};

void ClearDeviceFamilies() {
  std::fill(std::begin(gDeviceFamilies), std::end(gDeviceFamilies), nullptr);
}

bool AddDeviceFamily(const DeviceFamily* family) {
  if (!family || family->slot < 0 || family->slot >= kLoadSlotCount) return false;
  if (gDeviceFamilies[family->slot]) return false;
  gDeviceFamilies[family->slot] = family;
  return true;
}

const DeviceFamily* FamilyRecording(FailureKind kind) {
  for (const DeviceFamily* f : gDeviceFamilies)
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
  for (const DeviceFamily* f : gDeviceFamilies)
    if (f && f->statesPerDevice > 0) ordered[n++] = f;
  // Families that share a block number keep their slot order, because the sort is stable.
  std::stable_sort(ordered, ordered + n, [](const DeviceFamily* a, const DeviceFamily* b) {
    return static_cast<int>(a->stateBlock) < static_cast<int>(b->stateBlock);
  });
  int states = 0;
  for (int i = 0; i < n; ++i) {
    // Four doubles hold a state's present and three past values: after ten one-state devices the
    // next family starts at 40.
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
