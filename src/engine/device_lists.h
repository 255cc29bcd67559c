// The device-instance lists: one list per device family, walked in a fixed
// order by every routine that visits all devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Request bit of the operating point whose tables go into the numeric
// output: they show every device's power terms, so the loads compute them
// during that solve whatever the output expressions ask for.
inline constexpr uint8_t kReportedOperatingPointFlag = 8;
// Request bit of the circuit's own expressions (a function source reading
// IC(Q1)): the loads store what they read for the whole run.
inline constexpr uint8_t kDeviceExpressionMark = 1;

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

  // The records in list order. A load pass walks this array rather than the
  // links: the records lie wherever the circuit build allocated them, and a
  // walk along the links waits for each record's memory before it can ask
  // for the next one; from the array the walk fetches records ahead.
  std::vector<DeviceRecord*> records;
};

// Visits the records of a list in list order as `Record`s, asking for the
// memory of the record a few places ahead before each visit (its first few
// cache lines). The visitor returns 0 to go on, or an error that ends the
// walk and is returned.
template <class Record, class Visit>
inline int ForEachRecord(const DeviceList& list, Visit visit) {
  constexpr size_t kAhead = 8, kLine = 64, kLines = 4 * kLine;
  DeviceRecord* const* r = list.records.data();
  const size_t n = list.records.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const char* ahead = reinterpret_cast<const char*>(r[i + kAhead]);
      for (size_t at = 0; at < sizeof(Record) && at < kLines; at += kLine)
        __builtin_prefetch(ahead + at);
    }
    if (int e = visit(static_cast<Record*>(r[i]))) return e;
  }
  return 0;
}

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
