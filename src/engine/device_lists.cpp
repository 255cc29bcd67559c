/*
 * Owns the device records of a circuit and runs the operations that visit all of them: release,
 * request flags, run-state reset and branch numbering. Each list keeps its records both as links
 * and as an array in the same order, so Add and RemoveAll must change the two together. Flags
 * exist per record, per list and globally, and the flag routines update all three levels.
 */
#include "engine/device_lists.h"

#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"

namespace kv {

DeviceList DeviceListTable[kDeviceListCount];
uint8_t AnyDeviceFlags = 0;

void DeviceList::Add(DeviceRecord* record) {
  record->next = nullptr;
  record->prev = tail;
  if (tail) tail->next = record; else head = record;
  tail = record;
  ++count;
  records.push_back(record);
}

void DeviceList::RemoveAll() {
  DeviceRecord* r = head;
  while (r) {
    // The link is read before the delete, which frees the record holding it.
    DeviceRecord* following = r->next;
    r->kind = -1;
    delete r;
    r = following;
  }
  head = tail = nullptr;
  count = 0;
  records.clear();
}

void ResetDeviceLists() {
  for (auto& list : DeviceListTable) list.RemoveAll();
  ClearTimePointList();
}

void ClearDeviceListMarks() {
  for (auto& list : DeviceListTable) {
    list.listVariableFlags = list.listPowerFlags = 0;
    for (auto* r = list.head; r; r = r->next) r->variableFlags = r->powerFlags = 0;
  }
  AnyDeviceFlags = 0;
}

// The mask names the bits to keep: 0xF7 drops bit 8 and leaves the others.
void ClearDeviceListFlags(uint8_t mask) {
  for (auto& list : DeviceListTable) {
    list.listVariableFlags &= mask;
    list.listPowerFlags &= mask;
    for (auto* r = list.head; r; r = r->next) {
      r->variableFlags &= mask;
      r->powerFlags &= mask;
    }
  }
  AnyDeviceFlags &= mask;
}

void SetDeviceListFlags(uint8_t mask) {
  for (auto& list : DeviceListTable) {
    list.listVariableFlags |= mask;
    list.listPowerFlags |= mask;
    for (auto* r = list.head; r; r = r->next) {
      r->variableFlags |= mask;
      r->powerFlags |= mask;
    }
  }
  AnyDeviceFlags |= mask;
}

void ResetDeviceRunState() {
  for (auto& list : DeviceListTable)
    for (auto* r = list.head; r; r = r->next) r->ResetRunState();
}

int NumberSimulatorNodes() {
  // Branch equations follow the nodes and the inductor branches; the families
  // take their numbers in this fixed order.
  static const DeviceListId kOrder[] = {
      SineSourceList, PulseSourceList, UserSourceList, SpiceSourceList,
      DependentSourceList, PolySourceList, FunctionSourceList, SampleHoldList,
      TableSourceList, LaplaceSourceList, LaplaceTableList, IdealLineList,
      LossyLineList, DacList, MosfetList};
  // `last` is the highest number in use, while NumberBranches takes and returns the next free one.
  // With 5 nodes and 2 inductors the first record gets 8; if it takes one branch it returns 9 and
  // `last` becomes 8.
  int last = gCircuit.nodeCount + gCircuit.inductorCount;
  for (DeviceListId id : kOrder)
    for (auto* r = DeviceListTable[id].head; r; r = r->next)
      last = r->NumberBranches(last + 1) - 1;
  return last;
}

// Renumbers the branches on each call; an AC run has twice as many equations.
int SimulatorEquationCount() {
  int n = NumberSimulatorNodes();
  return gRunValues.currentAnalysis == kAnalysisAc ? 2 * n : n;
}

}  // namespace kv
