// A device family as the engine sees it: one descriptor per family,
// registered once, holds everything the engine's passes ask of the family
// (matrix set-up and load, AC load, temperature steps, storage states, the
// states whose truncation error bounds the time step, convergence-failure
// kinds and the values printed beside them, the accepted-point hook).
//
// Adding a family:
//   1. Write its record, set-up and load in its own files under src/devices
//      (the shared semiconductor load steps are in devices/junction_load.h).
//   2. Define its descriptor there:
//        const DeviceFamily kBjtFamily = {
//            .name = "BJTs", .slot = SlotBjts, .list = BjtList,
//            .stateBlock = StateBlock::Bjts, .statesPerDevice = 5,
//            .truncationStateCount = 3,
//            .setup = SetupBjtMatrix, .load = LoadBjts, ...};
//   3. Add one line to src/devices/device_family_list.inc.
// Nothing else in the engine changes: the passes, the state layout, the step
// estimate, the convergence report and the temperature passes walk the
// registered descriptors.
#pragma once

#include "engine/engine_modes.h"

namespace kv {

struct DeviceRecord;
enum DeviceListId : int;

// The families' places in the set-up and load passes, in pass order. Each
// load consumes exactly the cells its set-up reserved, in the same order.
enum LoadSlot : int {
  SlotDiodes, SlotLossyLines, SlotDependentSources, SlotPolySources, SlotLaplace,
  SlotLaplaceTable, SlotFunctionSources, SlotSampleHold, SlotTableSources, SlotBjts,
  SlotOpamps, SlotMosfets, SlotBsimLevel45, SlotBsimLevel8, SlotJfets, SlotGaasfets,
  SlotIdealLines, SlotSources, SlotDtoARamp, SlotResistors, SlotVSwitches,
  SlotISwitches, SlotSwitches, SlotInductors, SlotCapacitors, SlotAtoDUpdate,
  SlotAdcConversions, kLoadSlotCount
};

// The blocks of the state vector, in their fixed order: a family's states
// follow those of every family with a lower block number.
enum class StateBlock : int {
  None = 0,  // the family keeps no states
  Capacitors = 1,
  Inductors = 2,
  Diodes = 3,
  Jfets = 4,
  Gaasfets = 5,
  Bjts = 6,
  Mosfets = 7,
};

// Places in the AC load walk (the complex matrix is stamped in this order,
// which differs from the DC load order).
enum AcLoadPosition : int {
  AcNoLoad = -1,
  AcCapacitors, AcInductors, AcResistors, AcSwitches, AcVSwitches, AcISwitches, AcDiodes,
  AcBjts, AcJfets, AcGaasfets, AcMosfets, AcBsimLevel45, AcBsimLevel8, AcDependentSources,
  AcSources, AcPolySources, AcOpamps, AcIdealLines, AcLossyLines, AcLaplace, AcLaplaceTable,
  AcFunctionSources, AcTableSources, AcDigitalAnalog, kAcLoadPositionCount
};

// Places in the walk that turns a solved AC vector into device currents.
enum AcCurrentPosition : int {
  AcNoCurrents = -1,
  AcCurCapacitors, AcCurDiodes, AcCurBjts, AcCurJfets, AcCurGaasfets, AcCurMosfets,
  AcCurBsimLevel45, AcCurBsimLevel8, AcCurDependentSources, AcCurPolySources, AcCurLaplace,
  AcCurSources, AcCurFunctionSources, AcCurLaplaceTable, AcCurTableSources,
  kAcCurrentPositionCount
};

struct DeviceFamily {
  const char* name = "";  // in plural, for diagnostics ("diodes")
  LoadSlot slot = kLoadSlotCount;
  DeviceListId list{};    // the list whose records own the family's states

  // Storage states (charges, fluxes): each device of `list` owns
  // `statesPerDevice` consecutive states inside the family's block; a load
  // finds its first one with FirstStateOf(slot).
  StateBlock stateBlock = StateBlock::None;
  int statesPerDevice = 0;
  // The states of each device whose truncation error the time-step estimate
  // examines: `truncationStateCount` states from the device's state
  // `truncationFirstState` on (count 0: none).
  int truncationFirstState = 0;
  int truncationStateCount = 0;

  // Set-up pass: reserves one matrix cell per future stamp. Load pass: one
  // Newton load; must write exactly the reserved cells in every iteration
  // mode and run phase (the engine checks and fails the run otherwise).
  // Both return 0 or a message id.
  int (*setup)() = nullptr;
  int (*load)() = nullptr;

  // AC small-signal load: flag 0 stamps the complex matrix (the same stamps
  // in the same order on every load), flag 1 computes the devices' complex
  // currents from the AC solution. Null until the family has AC stamps.
  int (*acLoad)(int flag) = nullptr;
  AcLoadPosition acLoadPosition = AcNoLoad;
  AcCurrentPosition acCurrentPosition = AcNoCurrents;

  // Temperature steps: the model pass (defaults, clamps, derived model
  // values) and the device pass (temperature laws), at T degrees C. 0 or a
  // message id.
  int (*modelTemperature)(double T) = nullptr;
  int (*deviceTemperature)(double T) = nullptr;

  // The convergence-failure kinds the family records. For kinds whose report
  // line prints the device's present value(s), `presentValues` writes them
  // (up to four) into `out` and returns how many.
  const FailureKind* failureKinds = nullptr;
  int failureKindCount = 0;
  int (*presentValues)(const DeviceRecord* device, FailureKind kind, double* out) = nullptr;

  // After every accepted time point.
  void (*acceptTimePoint)() = nullptr;
  // After every point a DC sweep stores: the values of the point that the
  // family's predictor reads at the next one (no charges, no time).
  void (*acceptSweepPoint)() = nullptr;
  // After a rejected try of a time point, before the point is tried again
  // with a shorter step: state the device keeps outside the state vector
  // goes back to the last accepted point.
  void (*rejectTimePoint)() = nullptr;

  // The next time step as the family allows it, from the step the
  // truncation errors of the storage states propose (devices whose error
  // lies outside the state vector, such as convolutions, cut it here).
  double (*limitStep)(double step) = nullptr;
};

// ---- the registry ----

// Forgets every registered family.
void ClearDeviceFamilies();
// Registers a family at its slot; false (and nothing registered) when the
// slot already has a family or the descriptor has no slot.
bool AddDeviceFamily(const DeviceFamily* family);
// The family at a slot, or null. (Inline: the passes ask for every slot in
// every load and at every time point.)
extern const DeviceFamily* gDeviceFamilies[kLoadSlotCount];
inline const DeviceFamily* FamilyAt(LoadSlot slot) {
  return slot >= 0 && slot < kLoadSlotCount ? gDeviceFamilies[slot] : nullptr;
}
// The family that records a failure kind, or null.
const DeviceFamily* FamilyRecording(FailureKind kind);

// Lays the state vector out from the registered families and the present
// device counts; returns the number of states. Run once the device lists are
// filled (AllocateRunVectors does).
int LayOutStates();
// Index (in doubles) of the first state of a slot's family.
int FirstStateOf(LoadSlot slot);

}  // namespace kv
