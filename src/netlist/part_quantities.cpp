#include "netlist/part_quantities.h"

#include <string>
#include <string_view>
#include <utility>

#include "circuit/component_kind_table.h"
#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/device_quantities.h"
#include "devices/diode.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/resistor.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "expr/expression_context.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"

namespace kv {

namespace {

// Operation codes of the device-quantity rows of the expression language.
enum QuantityOp : int {
  kOpVoltage = 11, kOpCurrent = 12, kOpCharge = 15, kOpCapacitance = 16, kOpFlux = 17,
  kOpInductance = 18, kOpResistance = 19, kOpPower = 20, kOpEnergy = 21
};
constexpr int kMsgNoSuchPart = 10412, kMsgNoDevice = 10413, kMsgSeveralDevices = 10414, kMsgWrongPart = 10416;

// The two terminals of a part whose voltage V(part) is the difference.
bool TwoTerminals(const DeviceRecord* d, int* a, int* b) {
  if (auto* p = dynamic_cast<const PassiveDevice*>(d)) {
    *a = p->nodeA;
    *b = p->nodeB;
  } else if (auto* s = dynamic_cast<const SpiceSourceRecord*>(d)) {
    *a = s->plusNode;
    *b = s->minusNode;
  } else if (auto* s1 = dynamic_cast<const SineSourceRecord*>(d)) {
    *a = s1->plusNode;
    *b = s1->minusNode;
  } else if (auto* s2 = dynamic_cast<const PulseSourceRecord*>(d)) {
    *a = s2->plusNode;
    *b = s2->minusNode;
  } else if (auto* dd = dynamic_cast<const DiodeRecord*>(d)) {
    *a = dd->anodeNode;
    *b = dd->cathodeNode;
  } else if (auto* ds = dynamic_cast<const DependentSourceRecord*>(d)) {
    *a = ds->outPos;
    *b = ds->outNeg;
  } else {
    return false;
  }
  return true;
}


// A quantity the solution holds (a node voltage or a branch current) reads
// as a node item, so an AC run sees its complex value.
bool SolutionQuantity(int equation, PartQuantity& out) {
  if (equation <= 0) return false;
  out.kind = PartQuantity::kNodeDifference;
  out.nodeA = equation;
  out.nodeB = -1;
  return true;
}

// A value the device record stores; in an AC run the imaginary part
// follows it.
bool StoredQuantity(double* address, bool complex, PartQuantity& out) {
  if (!address) return false;
  out.kind = complex ? PartQuantity::kComplexAddress : PartQuantity::kAddress;
  out.address = address;
  return true;
}

// The list a record belongs to.
DeviceList* ListOf(const DeviceRecord* d) {
  for (auto& list : DeviceListTable)
    for (auto* r = list.head; r; r = r->next)
      if (r == d) return &list;
  return nullptr;
}

// An expression that reads a device's currents asks the whole family to
// store them; one that reads its power asks that device.
void MarkDevice(DeviceRecord* d, int mark, bool power) {
  if (!mark) return;
  const auto bits = uint8_t(mark);
  DeviceList* list = ListOf(d);
  if (power) {
    d->powerFlags |= bits;
    if (list) list->listPowerFlags |= bits;
  } else if (list) {
    list->listVariableFlags |= bits;
    for (auto* r = list->head; r; r = r->next) r->variableFlags |= bits;
  } else {
    d->variableFlags |= bits;
  }
  AnyDeviceFlags |= bits;
}

// The current through a part, from its first terminal to its second.
bool PartCurrent(DeviceRecord* d, bool ac, PartQuantity& out) {
  if (auto* r = dynamic_cast<ResistorRecord*>(d)) {
    out.kind = PartQuantity::kResistorCurrent;
    out.nodeA = r->nodeA;
    out.nodeB = r->nodeB;
    out.address = &r->resistance;
    return true;
  }
  if (auto* c = dynamic_cast<CapacitorRecord*>(d)) {
    if (ac) return StoredQuantity(c->acCurrent, true, out);
    const size_t s = size_t(4 * c->index);
    return s < gEngine.StateCurrents.size() && StoredQuantity(&gEngine.StateCurrents[s], false, out);
  }
  if (auto* dd = dynamic_cast<DiodeRecord*>(d)) return StoredQuantity(ac ? dd->acCurrent : &dd->cd, ac, out);
  if (auto* s = dynamic_cast<SpiceSourceRecord*>(d); s && !s->IsVoltage()) {
    // A current source's own value: its AC value in an AC run.
    return StoredQuantity(ac ? s->acValue : &s->value, ac, out);
  }
  if (auto* ds = dynamic_cast<DependentSourceRecord*>(d);
      ds && ds->sourceKind != KindVofV && ds->sourceKind != KindVofI)
    return StoredQuantity(&ds->output, ac, out);
  return SolutionQuantity(BranchCurrentEquation(d), out);
}

// Pin positions by letter, in the pin order of each family's parts.
int PinIndex(uint32_t classes, std::string_view pin) {
  struct Pin {
    uint32_t classes;
    const char* name;
    int index;
  };
  static constexpr Pin kPins[] = {
      {kClsBipolar, "C", 0}, {kClsBipolar, "B", 1}, {kClsBipolar, "E", 2}, {kClsBipolar, "S", 3},
      {kClsMosfet, "D", 0}, {kClsMosfet, "G", 1}, {kClsMosfet, "S", 2}, {kClsMosfet, "B", 3},
      {kClsJfet | kClsGaasfet, "D", 0}, {kClsJfet | kClsGaasfet, "G", 1}, {kClsJfet | kClsGaasfet, "S", 2},
      {kClsOpamp, "P", 0}, {kClsOpamp, "M", 1}, {kClsOpamp, "EE", 2}, {kClsOpamp, "OUT", 3},
      {kClsOpamp, "CC", 4}, {kClsTline, "AP", 0}, {kClsTline, "AM", 1}, {kClsTline, "BP", 2},
      {kClsTline, "BM", 3},
  };
  for (const Pin& p : kPins)
    if ((p.classes & classes) && pin == p.name) return p.index;
  return -1;
}

// The node a pin of a part is wired to; a bipolar part drawn without its
// substrate pin has it at ground.
int PinNode(const SpicePart& part, uint32_t classes, std::string_view pin) {
  const int index = PinIndex(classes, pin);
  if (index < 0) return -1;
  if (size_t(index) >= part.nodes.size()) return (classes & kClsBipolar) && pin == "S" ? 0 : -1;
  const BuildState& st = GetBuildState();
  const int entry = part.nodes[size_t(index)];
  return entry >= 0 && size_t(entry) < st.nodeNumber.size() ? st.nodeNumber[size_t(entry)] : -1;
}

// VBE(Q1), VPM(X1), VA(T1): one pin's node, or the difference of two.
bool PinVoltage(const SpicePart& part, uint32_t classes, std::string_view pins, PartQuantity& out) {
  std::string_view first = pins, second;
  if (classes & kClsOpamp) {
    if (pins == "PM") first = "P", second = "M";
  } else if (classes & kClsTline) {
    if (pins == "A" || pins == "B") {
      out.nodeA = PinNode(part, classes, std::string(pins) + "P");
      out.nodeB = PinNode(part, classes, std::string(pins) + "M");
      out.kind = PartQuantity::kNodeDifference;
      return out.nodeA >= 0 && out.nodeB >= 0;
    }
  } else if (pins.size() == 2) {
    first = pins.substr(0, 1);
    second = pins.substr(1, 1);
  }
  out.kind = PartQuantity::kNodeDifference;
  out.nodeA = PinNode(part, classes, first);
  out.nodeB = second.empty() ? -1 : PinNode(part, classes, second);
  return out.nodeA >= 0 && (second.empty() || out.nodeB >= 0);
}

// Q and C name one pair of pins whichever way round: a second letter G or
// B, or S before C, is put first (CSG is CGS, CDB is CBD, CSC is CCS).
void OrderPinPair(char& a, char& b) {
  if (b == 'G' || (b == 'B' && a != 'G') || (a == 'S' && b == 'C')) std::swap(a, b);
}

}  // namespace

uint32_t PartClasses(const SpicePart& part) {
  return part.kind >= 0 && part.kind < kComponentKindCount ? ComponentKindTable[part.kind].classMask : 0;
}

int ResolveBuiltPartQuantity(const NetlistCircuit& circuit, const SpicePart& part, const PredefinedName& row,
                             int mark, bool ac, PartQuantity& out) {
  const SpicePart* p = &part;
  const uint32_t classes = PartClasses(part);
  if (!(classes & row.componentClasses)) return kMsgWrongPart;
  const BuildState& st = GetBuildState();
  const size_t index = size_t(p - circuit.parts.data());
  if (index >= st.partDevice.size() || !st.partDevice[index]) return kMsgWrongPart;
  auto* device = static_cast<DeviceRecord*>(st.partDevice[index]);
  const std::string_view pins = row.name + 1;
  bool found = false;
  switch (row.opCode) {
    case kOpVoltage:
      if (pins.empty()) {
        int a = 0, b = 0;
        if (!TwoTerminals(device, &a, &b)) return kMsgWrongPart;
        out.kind = PartQuantity::kNodeDifference;
        out.nodeA = a;
        out.nodeB = b;
        return 0;
      }
      return PinVoltage(*p, classes, pins, out) ? 0 : kMsgWrongPart;
    case kOpCurrent:
      if (pins.empty()) {
        found = PartCurrent(device, ac, out);
      } else if (classes & kClsTline) {
        found = pins.size() == 1 && SolutionQuantity(BranchCurrentEquation(device) + (pins == "B"), out);
      } else {
        found = pins.size() == 1 && StoredQuantity(TerminalCurrent(device, pins[0]), ac, out);
      }
      if (found) MarkDevice(device, mark, false);
      break;
    case kOpCapacitance:
      if (pins.empty()) {
        found = StoredQuantity(PinCapacitance(device, 0, 0), false, out);
      } else if (pins.size() == 2 || pins == "SCX") {
        char a = pins[0], b = pins[1];
        OrderPinPair(a, b);
        found = StoredQuantity(PinCapacitance(device, a, b), false, out);
      }
      break;
    case kOpCharge:
      if (auto* c = dynamic_cast<CapacitorRecord*>(device); c && pins.empty()) {
        const size_t s = size_t(4 * c->index);
        found = s < gEngine.StateCharges.size() && StoredQuantity(&gEngine.StateCharges[s], false, out);
      }
      break;
    case kOpFlux:
    case kOpInductance:
      if (auto* l = dynamic_cast<InductorRecord*>(device))
        found = StoredQuantity(row.opCode == kOpFlux ? &l->flux : &l->inductance, false, out);
      break;
    case kOpResistance:
      if (auto* r = dynamic_cast<ResistorRecord*>(device)) found = StoredQuantity(&r->resistance, false, out);
      break;
    case kOpPower:
    case kOpEnergy:
      found = pins.size() == 1 && StoredQuantity(DevicePower(device, pins[0]), false, out);
      if (found) MarkDevice(device, mark, true);
      break;
  }
  return found ? 0 : kMsgWrongPart;
}

int ResolveBuiltDeviceBetweenNodes(const PredefinedName& row, int a, int b, int mark, bool ac, PartQuantity& out) {
  if (row.opCode != kOpCurrent || row.name[1] != 0) return kMsgNoDevice;
  static constexpr DeviceListId kLists[] = {ResistorList,   CapacitorList,   InductorList,
                                            DiodeList,      SpiceSourceList, SineSourceList,
                                            PulseSourceList, UserSourceList, DependentSourceList};
  DeviceRecord* found = nullptr;
  bool reversed = false;
  for (DeviceListId list : kLists)
    for (auto* d = DeviceListTable[list].head; d; d = d->next) {
      int p = 0, n = 0;
      if (!TwoTerminals(d, &p, &n)) continue;
      if (!((p == a && n == b) || (p == b && n == a))) continue;
      if (found) return kMsgSeveralDevices;
      found = d;
      reversed = p != a;
    }
  if (!found || !PartCurrent(found, ac, out)) return kMsgNoDevice;
  out.negative = reversed;
  MarkDevice(found, mark, false);
  return 0;
}

void MarkBuiltPowerTotals(int mark) {
  if (!mark) return;
  for (auto& list : DeviceListTable) {
    list.listPowerFlags |= uint8_t(mark);
    for (auto* r = list.head; r; r = r->next) r->powerFlags |= uint8_t(mark);
  }
  AnyDeviceFlags |= uint8_t(mark);
}

}  // namespace kv
