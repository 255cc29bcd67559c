// The device-instance lists: one list per device family, walked in a fixed
// order by every routine that visits all devices.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// The part shared by every device record. Families derive from it; a record
// is owned by its list and released (with everything it owns) when the list
// is emptied.
struct DeviceRecord {
  DeviceRecord* next = nullptr;
  DeviceRecord* prev = nullptr;
  int32_t kind = 0;
  const void* part = nullptr;  // the netlist part, null for devices without one
  std::string partName;        // the part's qualified name, used in reports
  uint8_t variableFlags = 0;
  uint8_t powerFlags = 0;

  virtual ~DeviceRecord() = default;
  // Extra equation numbering: takes the record's branch numbers from `next`
  // (the next free number) and returns the next free number afterwards.
  virtual int NumberBranches(int nextFree) { return nextFree; }
  // Zeroes the current and output values the loads store for output.
  virtual void ResetRunState() {}
};

// The 39 lists, in walk order.
enum DeviceListId : int {
  ResistorList, CapacitorList, InductorList, DiodeList, SineSourceList,
  CouplingList, BjtList, MosfetList, JfetList, OpampList, DataFilePartList,
  PulseSourceList, DependentSourceList, LaplaceSourceList, FunctionSourceList,
  TableSourceList, LaplaceTableList, SwitchList, IdealLineList, UserSourceList,
  CoreList, GaasfetList, VSwitchList, ISwitchList, PolySourceList,
  SpiceSourceList, AtoDList, DtoAList, LogicExpList, PinDelayList,
  LossyLineList, DigitalSourceList, ConstraintList, SevenSegmentList,
  IndicatorList, SampleHoldList, PldDataList, AdcList, DacList,
  kDeviceListCount
};

struct DeviceList {
  DeviceRecord* head = nullptr;
  DeviceRecord* tail = nullptr;
  int count = 0;
  uint8_t listVariableFlags = 0;
  uint8_t listPowerFlags = 0;

  // Links a record at the tail; the list owns it from now on.
  void Add(DeviceRecord* record);
  // Frees every record (its destructor releases what it owns).
  void RemoveAll();
  bool empty() const { return head == nullptr; }
};

extern DeviceList DeviceListTable[kDeviceListCount];
extern uint8_t AnyDeviceFlags;

void ResetDeviceLists();
void ClearDeviceListMarks();
void ClearDeviceListFlags(uint8_t mask);
void SetDeviceListFlags(uint8_t mask);
void ResetDeviceRunState();
int NumberSimulatorNodes();
int SimulatorEquationCount();

}  // namespace kv
