/*
 * Expands one descriptor list twice, first into extern declarations and then into a table of
 * addresses, so registration follows the order of that list. It also puts the nominal values of
 * the passive parts back.
 */
#include "devices/device_families.h"

#include "devices/passive_common.h"
#include "engine/device_family.h"
#include "engine/device_lists.h"

namespace kv {

#define KV_DEVICE_FAMILY(descriptor) extern const DeviceFamily descriptor;
#include "devices/device_family_list.inc"
#undef KV_DEVICE_FAMILY

namespace {
const DeviceFamily* const kDeviceFamilies[] = {
#define KV_DEVICE_FAMILY(descriptor) &descriptor,
#include "devices/device_family_list.inc"
#undef KV_DEVICE_FAMILY
};
}  // namespace

void InstallDeviceFamilies() {
  ClearDeviceFamilies();
  for (const DeviceFamily* family : kDeviceFamilies) AddDeviceFamily(family);
}

const DeviceFamily* const* InstalledDeviceFamilies(int& count) {
  count = static_cast<int>(sizeof kDeviceFamilies / sizeof kDeviceFamilies[0]);
  return kDeviceFamilies;
}

// Overwrites value from nominalValue in all three passive lists, discarding whatever was stored in
// value since.
void RestoreNominalValues() {
  for (DeviceListId id : {CapacitorList, InductorList, ResistorList})
    for (auto* r = DeviceListTable[id].head; r; r = r->next) {
      auto* d = static_cast<PassiveDevice*>(r);
      d->value = d->nominalValue;
    }
}

}  // namespace kv
