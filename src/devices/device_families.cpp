#include "devices/device_families.h"

#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/diode.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/poly_source.h"
#include "devices/resistor.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"

namespace kv {

void InstallDeviceFamilies() {
  gFamilyRoutines[SlotDiodes] = {SetupDiodeMatrix, LoadDiodes};
  gFamilyRoutines[SlotDependentSources] = {SetupDependentSourceMatrix, LoadDependentSources};
  gFamilyRoutines[SlotPolySources] = {SetupPolySourceMatrix, LoadPolySources};
  gFamilyRoutines[SlotSources] = {SetupSourceMatrix, LoadSources};
  gFamilyRoutines[SlotResistors] = {SetupResistorMatrix, LoadResistors};
  gFamilyRoutines[SlotInductors] = {SetupInductorMatrix, LoadInductors};
  gFamilyRoutines[SlotCapacitors] = {SetupCapacitorMatrix, LoadCapacitors};
  gFailurePresentValueHook = [](const DeviceRecord* device, int kind) -> double {
    if (kind == 7 && device) return static_cast<const DiodeRecord*>(device)->cd;
    return 0.0;
  };
}

void RestoreNominalValues() {
  for (DeviceListId id : {CapacitorList, InductorList, ResistorList})
    for (auto* r = DeviceListTable[id].head; r; r = r->next) {
      auto* d = static_cast<PassiveDevice*>(r);
      d->value = d->nominalValue;
    }
}

}  // namespace kv
