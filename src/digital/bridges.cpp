/*
 * Carries signals between the analog solution in gEngine and the logic state in gDigital, working
 * on records that the Create functions build per part and the Prepare and Reset functions
 * initialise at run start. Towards the logic, the load pass compares trial voltages with the A/D
 * bands and may ask for a shorter step; node states change when CommitAtoDStates handles the
 * accepted point. Towards the circuit, a node change selects a D/A row or a DAC sum, the commit
 * step starts a ramp, and each load stamps the ramp's present value. At an operating point ramps
 * are skipped, and a moved output counts as non-convergence instead.
 */
#include "digital/bridges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/numbers.h"

#include "digital/digital_netlist.h"
#include "digital/digital_run.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"

namespace kv {

namespace {

enum BridgeMessage : int {
  kMsgIllegalDtoAState = 15032, kMsgNoAtoDStates = 15033, kMsgNoDtoAStates = 15034, kMsgIllegalStateChar = 15035,
};

// Parameter layout of the A/D (DOUTPUT) and D/A (DINPUT) interface models.
constexpr int kAtoDFirstRow = 3, kAtoDRowSize = 3, kAtoDXName = 63;
// Rows are addressed by their offset, not their number. The second D/A row has offset 4, so its
// name is at parameter 6 and its time, low and high resistance are at 7, 8 and 9.
constexpr int kDtoAFirstRow = 2, kDtoARowSize = 4;
// With at most 20 rows of 3 parameters the last A/D offset is 57, which keeps it distinct from
// kSxRow. Raising this limit means moving kSxRow too.
constexpr int kMaxRows = 20;
constexpr int kSxRow = 60;  // the row index that stands for SXNAME

// The DAC's output source: one branch equation, numbered with the others.
struct DacDevice : DeviceRecord {
  // An index into gDigital.dacs, which stays right while later DACs are appended.
  int dac = 0;
  // Stores the number in the DacRecord, because the set-up and load passes walk those records and
  // not the device list.
  int NumberBranches(int nextFree) override {
    gDigital.dacs[size_t(dac)].branch = nextFree;
    return nextFree + 1;
  }
};

// The analog equations the bridges sit on are in the engine's solution.
double Voltage(int node) {
  // Node 0 and an index outside the solution read as 0 V. The Create functions give a missing pin
  // node 0, so it behaves as ground here.
  const auto& x = gEngine.Solution;
  return node > 0 && node < int(x.size()) ? x[size_t(node)] : 0.0;
}
double AcceptedVoltage(int node) {
  // The same reading from the previous solution, which UpdateAtoDStates needs as the starting
  // point of the step.
  const auto& x = gEngine.PrevSolution;
  return node > 0 && node < int(x.size()) ? x[size_t(node)] : 0.0;
}

const DigitalModel& ModelOf(int index) { return gDigital.circuit.models[size_t(index)]; }

// Only the first character counts as a state name. A missing or empty text gives 0, which
// CountRows takes as the end of the table.
char NameAt(const DigitalModel& m, int index) {
  return index < int(m.texts.size()) && !m.texts[size_t(index)].empty() ? m.texts[size_t(index)][0] : 0;
}
double ValueAt(const std::vector<double>& v, int index) { return index < int(v.size()) ? v[size_t(index)] : 0.0; }

// ---- A/D bridges ----

char AtoDName(const AtoDBridge& b, int row) {
  return NameAt(ModelOf(b.model), row == kSxRow ? kAtoDXName : kAtoDFirstRow + row);
}
// For the row at offset 3 the name is parameter 6, the low edge 7 and the high edge 8. The edges
// come from the bridge's own values, the names from the shared model.
double AtoDLow(const AtoDBridge& b, int row) { return ValueAt(b.values, kAtoDFirstRow + row + 1); }
double AtoDHigh(const AtoDBridge& b, int row) { return ValueAt(b.values, kAtoDFirstRow + row + 2); }

// Stops at the first row without a name, so rows behind a gap are not used.
int CountRows(const DigitalModel& m, int first, int size) {
  int count = 0;
  while (count < kMaxRows && NameAt(m, first + count * size)) ++count;
  return count;
}

// The difference is limited to 100 V either way. Because a band excludes its upper edge, a band
// meant to catch a clamped input of, say, 250 V must end above 100.
double BridgeVoltage(const AtoDBridge& b, bool accepted) {
  const double v = accepted ? AcceptedVoltage(b.interfaceNode) - AcceptedVoltage(b.referenceNode)
                            : Voltage(b.interfaceNode) - Voltage(b.referenceNode);
  return std::clamp(v, -100.0, 100.0);
}

// With warnings disabled the hazard is not counted either. The caller limits this to one report
// until the input is back inside a band.
void ReportAtoDHazard(const AtoDBridge& b, double volts) {
  if (!DigitalWarningsEnabled()) return;
  ++gDigital.warningCount;
  const DigitalPart& part = gDigital.circuit.parts[size_t(b.part)];
  LogDigitalWarningHeader();
  WriteDigitalWarningText("Input voltage hazard on ATOD interface device " + part.name + ".\n");
  const std::string node = part.nodeNames.empty() ? std::string() : part.nodeNames[0];
  char text[256];
  char value[64], time[64];
  FormatDouble(value, sizeof value, "%3.*e", 3, volts);
  FormatDouble(time, sizeof time, "%3.*e", 3, gEngine.SimTime);
  std::snprintf(text, sizeof text, "Analog input node %s is at %s volts at T=%s\n", node.c_str(), value, time);
  WriteDigitalWarningText(text);
}

// Returns the row for the trial voltage and stores it in newRow; currentRow is left to the
// callers. The search begins at the current row, which gives overlapping bands hysteresis: with
// '0' up to 1.5 V and '1' from 1.0 V, an input of 1.2 V keeps whichever state it had. Needs
// lastRow from PrepareAtoDBridges.
int FindAtoDState(AtoDBridge& b, bool report) {
  const double v = BridgeVoltage(b, false);
  const int rows = b.lastRow / kAtoDRowSize + 1;
  const bool noX = AtoDName(b, kSxRow) == 0;
  int nearest = b.currentRow;
  double best = 1e300;
  int result = -1;
  // kSxRow is not a row of the table, so a bridge in that state starts its search at the first
  // row.
  const int start = b.currentRow < kSxRow ? b.currentRow / kAtoDRowSize : 0;
  for (int k = 0; k < rows; ++k) {
    // The search wraps round: three rows started at the last one are tried at offsets 6, 0 and 3.
    const int row = ((start + k) % rows) * kAtoDRowSize;
    const double lo = AtoDLow(b, row), hi = AtoDHigh(b, row);
    // The band is half open, so two bands that share an edge do not both claim a voltage on it.
    if (lo <= v && v < hi) {
      result = row;
      // Back in a band, the next excursion may be reported again. Calls on trial voltages pass
      // report as false and leave this flag alone.
      if (report) b.hazardReported = false;
      break;
    }
    if (noX) {
      // Without an SX name the nearest band midpoint decides, not the nearest edge. Between bands
      // 0 to 1 V and 2 to 5 V, an input of 1.9 V is 1.4 from 0.5 and 1.6 from 3.5, so it takes the
      // first band.
      const double distance = std::fabs((lo + hi) / 2 - v);
      if (distance < best) {
        best = distance;
        nearest = row;
      }
    }
  }
  if (result < 0) {
    if (report && !b.hazardReported) {
      b.hazardReported = true;
      ReportAtoDHazard(b, v);
    }
    result = noX ? nearest : kSxRow;
  }
  b.newRow = result;
  return result;
}

int IllegalAtoDCharacter(const AtoDBridge& b, char c) {
  const DigitalModel& m = ModelOf(b.model);
  // A missing name is shown as a blank, so the message still has a one-character text.
  const char text[2] = {c ? c : ' ', 0};
  return ReportDigitalPartError(b.part, kMsgIllegalStateChar, text, m.name.c_str(), m.file.c_str());
}

// ---- D/A bridges ----

char DtoAName(const DtoABridge& b, int row) { return NameAt(ModelOf(b.model), kDtoAFirstRow + row); }
// k is 1 for the switching time, 2 for the low and 3 for the high resistance.
double DtoAValue(const DtoABridge& b, int row, int k) {
  return ValueAt(ModelOf(b.model).values, kDtoAFirstRow + row + k);
}
// Returns the offset of the first row with this name, or -1. lastRow is itself a valid offset,
// hence the inclusive comparison.
int FindDtoARow(const DtoABridge& b, char name) {
  for (int row = 0; row <= b.lastRow; row += kDtoARowSize)
    if (DtoAName(b, row) == name) return row;
  return -1;
}
void TakeDtoARow(DtoABridge& b, int row) {
  b.switchingTime = DtoAValue(b, row, 1);
  // RampDtoAOutputs divides by this time, so zero, a negative value and NaN are all replaced; the
  // negated test is what catches NaN.
  if (!(b.switchingTime > 0)) b.switchingTime = 1e-11;
  b.lowTarget = DtoAValue(b, row, 2);
  b.highTarget = DtoAValue(b, row, 3);
}

// ---- DACs ----

int64_t DacInputSum(const DacRecord& d) {
  // The sum counts in half bits so that an unknown input can add half its weight and stay an
  // integer. The last input is the least significant: for inputs 1, 0, X the X adds 1 and the
  // leading 1 adds 8, giving 9, which stands for 4.5. Inputs without strength add nothing.
  int64_t sum = 0, weight = 2;
  for (auto it = d.inputNodes.rbegin(); it != d.inputNodes.rend(); ++it, weight *= 2) {
    const DigitalState s = gDigital.nodeState[size_t(*it)];
    if (!StrengthOf(s)) continue;
    const int level = LevelOf(s);
    if (level == kLevel1) sum += weight;
    else if (level == kLevelX) sum += weight / 2;
  }
  return sum;
}

// delaySelect counts from 1 and is capped at kDelayMax before it becomes an index. The ramp
// variant has a floor of 1e-12 s because LoadDigitalAnalog divides by it; the other variant places
// the time point at the ramp's end.
double DacSwitchingTime(const DacRecord& d, bool forRamp) {
  const uint32_t* w = PrimTiming(d.prim);
  const int index = std::min(d.delaySelect, int(kDelayMax)) - 1;
  if (gDigital.timingStart[size_t(d.prim) + 1] - gDigital.timingStart[size_t(d.prim)] < 3)
    return forRamp ? 1e-12 : 1e-8;
  const double t = double(w[index]) * gDigital.tickLength;
  return forRamp ? std::max(t, 1e-12) : t;
}

double DacLevel(const DacRecord& d, int64_t sum) {
  // The factor 0.5 undoes the doubled sum. With 3 bits and all inputs 1 the sum is 14, which gives
  // 7/8 of the span between reference and ground. The span is read from the trial solution, so the
  // output follows a moving reference.
  const double span = Voltage(d.referenceNode) - Voltage(d.groundNode);
  return span * double(sum) * 0.5 / std::ldexp(1.0, d.bits);
}

// ---- the engine's passes ----

int gDeferredError = 0;  // an error of an accepted-point step, returned by the next load

// The conductance stamps in LoadDigitalAnalog name no nodes, so they must come in the order
// reserved here: for each bridge the low element, then the high one.
int SetupDigitalAnalog() {
  for (const DtoABridge& b : gDigital.dtoaBridges) {
    if (int e = ReserveConductanceElements(b.lowNode, b.interfaceNode)) return e;
    if (int e = ReserveConductanceElements(b.highNode, b.interfaceNode)) return e;
  }
  for (const DacRecord& d : gDigital.dacs)
    if (int e = ReserveBranchPair(d.branch, d.outputNode, d.groundNode)) return e;
  return 0;
}

int LoadDigitalAnalog() {
  // Cleared before it is returned, so one failed accept step stops one load.
  if (int e = gDeferredError) {
    gDeferredError = 0;
    return e;
  }
  // Must come before the stamps, since it computes the lowValue and highValue they use.
  RampDtoAOutputs();
  for (const DtoABridge& b : gDigital.dtoaBridges) {
    // RMIN bounds the resistance from below, which keeps a zero entry in the model from becoming a
    // division by zero.
    StampConductance(1.0 / std::max(b.lowValue, gSimOptions.RMIN));
    StampConductance(1.0 / std::max(b.highValue, gSimOptions.RMIN));
  }
  if (gEngine.OpPhaseActive) UpdateDacInputs();
  for (DacRecord& d : gDigital.dacs) {
    // Remembers which word this load used, for the comparison in DigitalOutputsMovedSinceLoad.
    d.stampedSum = d.sum;
    double v = 0.0;
    if (gEngine.MatrixSetUp) {
      const double now = DacLevel(d, d.sum), before = DacLevel(d, d.oldSum);
      v = now;
      const double tsw = DacSwitchingTime(d, true);
      const double since = gEngine.SimTime - d.changeTime;
      // Linear ramp from the old to the new level: from 1 V to 3 V over 10 ns, the value after 2.5
      // ns is 1.5 V. A time before the change counts as zero elapsed and gives the old level.
      if (!gEngine.OpPhaseActive && since < tsw) v = before + (now - before) * std::max(0.0, since) / tsw;
    }
    StampBranchIncidence(d.branch, gEngine.SourceScale * v);
  }
  return 0;
}

// In the small-signal circuit a D/A bridge is its two resistors at their
// operating-point values and a DAC's output a source without excitation:
// the interface node is not left floating.
int LoadAcDigitalAnalog(int flag) {
  if (flag != 0) return 0;
  for (const DtoABridge& b : gDigital.dtoaBridges) {
    StampAcConductance(b.lowNode, b.interfaceNode, 1.0 / std::max(b.lowValue, gSimOptions.RMIN));
    StampAcConductance(b.highNode, b.interfaceNode, 1.0 / std::max(b.highValue, gSimOptions.RMIN));
  }
  for (const DacRecord& d : gDigital.dacs) StampAcBranchIncidence(d.branch, d.outputNode, d.groundNode);
  return 0;
}

int LoadAtoD() { return UpdateAtoDStates(); }
int LoadAdc() { return UpdateAdcConversions(); }

void AcceptDigital() {
  // The accept hook returns nothing, so the error is parked for the next load. A later error
  // replaces one still waiting.
  if (int e = AcceptDigitalTimePoint(gEngine.SimTime)) gDeferredError = e;
}

const DeviceFamily kDigitalAnalogFamily = {.name = "D/A bridges and DACs",
                                           .slot = SlotDtoARamp,
                                           .list = DtoAList,
                                           .setup = SetupDigitalAnalog,
                                           .load = LoadDigitalAnalog,
                                           .acLoad = LoadAcDigitalAnalog,
                                           .acLoadPosition = AcDigitalAnalog,
                                           .acceptTimePoint = AcceptDigital};
// The A/D bridges and the ADCs only read the solution and stamp nothing, so these two families
// need no set-up hook.
const DeviceFamily kAtoDFamily = {.name = "A/D bridges", .slot = SlotAtoDUpdate, .list = AtoDList, .load = LoadAtoD};
const DeviceFamily kAdcFamily = {.name = "ADCs", .slot = SlotAdcConversions, .list = AdcList, .load = LoadAdc};

}  // namespace

void InstallDigitalFamilies() {
  // An error left from an earlier run would otherwise fail the first load of the new one.
  gDeferredError = 0;
  AddDeviceFamily(&kDigitalAnalogFamily);
  AddDeviceFamily(&kAtoDFamily);
  AddDeviceFamily(&kAdcFamily);
}

// ---- set-up ----------------------------------------------------------------------

int CreateAtoDBridge(int partIndex, int prim) {
  DigitalNetlist& D = gDigital;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  AtoDBridge b;
  b.prim = prim;
  b.part = partIndex;
  // Pins are taken by position: interface, reference, digital node. A missing pin becomes node 0,
  // and code that writes digital nodes skips node 0.
  b.interfaceNode = part.nodes.size() > 0 ? part.nodes[0] : 0;
  b.referenceNode = part.nodes.size() > 1 ? part.nodes[1] : 0;
  b.digitalNode = part.nodes.size() > 2 ? part.nodes[2] : 0;
  b.model = part.timingModel;
  const int first = D.timingStart[size_t(prim)];
  // Copies the whole parameter block of this primitive, so timingValues must already hold a full
  // A/D model's worth of entries from this start.
  b.values.assign(D.timingValues.begin() + first, D.timingValues.begin() + first + DigitalClassModelSize(kClassAtoD));
  // Taken before the push, so it is the index of the new record; primData leads from a primitive
  // back to its bridge.
  D.primData[size_t(prim)] = int(D.atodBridges.size());
  D.atodBridges.push_back(std::move(b));
  return 0;
}

int CreateDtoABridge(int partIndex, int prim) {
  DigitalNetlist& D = gDigital;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  DtoABridge b;
  b.prim = prim;
  b.part = partIndex;
  b.interfaceNode = part.nodes.size() > 0 ? part.nodes[0] : 0;
  b.lowNode = part.nodes.size() > 1 ? part.nodes[1] : 0;
  b.highNode = part.nodes.size() > 2 ? part.nodes[2] : 0;
  b.digitalNode = part.nodes.size() > 3 ? part.nodes[3] : 0;
  b.model = part.timingModel;
  if (const std::string* f = part.Attribute("FILE"); f && !f->empty()) {
    const int level = StateCharLevel((*f)[0]);
    // A character that is no state leaves the record's default level in place.
    if (level >= 0) b.initialLevel = level;
  }
  D.primData[size_t(prim)] = int(D.dtoaBridges.size());
  D.dtoaBridges.push_back(b);
  return 0;
}

int CreateAdc(int partIndex, int prim, int delaySelect) {
  DigitalNetlist& D = gDigital;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  AdcRecord a;
  a.prim = prim;
  a.part = partIndex;
  auto pin = [&](size_t k) { return k < part.nodes.size() ? part.nodes[k] : 0; };
  a.inputNode = pin(0);
  a.referenceNode = pin(1);
  a.groundNode = pin(2);
  a.convertNode = pin(3);
  a.statusNode = pin(4);
  a.overRangeNode = pin(5);
  // The first six pins have fixed roles and the rest are data: 9 nodes make a 3-bit converter.
  a.bits = part.nodes.size() > 6 ? int(part.nodes.size()) - 6 : 0;
  // The pins list the most significant bit first and dataNodes is filled in reverse, so
  // dataNodes[k] carries bit k of the code. With 3 bits, bit 0 is pin 8.
  for (int k = 0; k < a.bits; ++k) a.dataNodes.push_back(pin(size_t(6 + a.bits - 1 - k)));
  a.delaySelect = delaySelect;
  D.primData[size_t(prim)] = int(D.adcs.size());
  D.adcs.push_back(std::move(a));
  return 0;
}

int CreateDac(int partIndex, int prim, int delaySelect) {
  DigitalNetlist& D = gDigital;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  DacRecord d;
  d.prim = prim;
  d.part = partIndex;
  auto pin = [&](size_t k) { return k < part.nodes.size() ? part.nodes[k] : 0; };
  d.outputNode = pin(0);
  d.referenceNode = pin(1);
  d.groundNode = pin(2);
  // Kept in pin order, most significant first, which is why DacInputSum walks the list backwards.
  for (size_t k = 3; k < part.nodes.size(); ++k) d.inputNodes.push_back(part.nodes[k]);
  d.bits = int(d.inputNodes.size());
  d.delaySelect = delaySelect;
  D.primData[size_t(prim)] = int(D.dacs.size());
  auto* device = new DacDevice;
  // Must equal the position the record gets in the push below, because NumberBranches writes the
  // branch number through it.
  device->dac = int(D.dacs.size());
  device->partName = part.name;
  DeviceListTable[DacList].Add(device);
  d.device = device;
  D.dacs.push_back(std::move(d));
  return 0;
}

void VisitDigitalAnalogBranches(bool voltageOnly,
                                const std::function<void(int, int, const DeviceRecord*)>& visit) {
  if (!voltageOnly)
    for (const DtoABridge& b : gDigital.dtoaBridges) {
      // D/A bridges have no device record to hand to the visitor.
      visit(b.lowNode, b.interfaceNode, nullptr);
      visit(b.highNode, b.interfaceNode, nullptr);
    }
  for (const DacRecord& d : gDigital.dacs) visit(d.outputNode, d.groundNode, d.device);
}

// ---- A/D bridges at run time -------------------------------------------------------

int PrepareAtoDBridges(bool start) {
  // With start false only the hazard flags are cleared, and each bridge carries its state into the
  // continued run.
  for (AtoDBridge& b : gDigital.atodBridges) {
    b.hazardReported = false;
    if (!start) continue;
    const int rows = CountRows(ModelOf(b.model), kAtoDFirstRow, kAtoDRowSize);
    // The offset of the last row, not a count: three rows give 6. An empty table gives 0 and then
    // fails below for want of a start row.
    b.lastRow = kAtoDRowSize * std::max(0, rows - 1);
    int row = -1;
    // 'X' is preferred as the initial state and '0' is the fallback; a model with neither cannot
    // start.
    for (int r = 0; r < rows && row < 0; ++r)
      if (AtoDName(b, r * kAtoDRowSize) == 'X') row = r * kAtoDRowSize;
    for (int r = 0; r < rows && row < 0; ++r)
      if (AtoDName(b, r * kAtoDRowSize) == '0') row = r * kAtoDRowSize;
    if (row < 0) return ReportDigitalPartError(b.part, kMsgNoAtoDStates);
    b.currentRow = b.newRow = row;
  }
  return 0;
}

// Judges the trial solution against the last committed state. In a transient it leaves currentRow
// alone, so repeated iterations and rejected steps all compare with the same starting state.
int UpdateAtoDStates() {
  DigitalNetlist& D = gDigital;
  D.atodChanged = D.atodStepCut = false;
  D.atodStepFraction = 1e30;
  const double reltol = gSimOptions.RELTOL;
  for (AtoDBridge& b : D.atodBridges) {
    const int row = FindAtoDState(b, false);
    const char name = AtoDName(b, row);
    const int level = StateCharLevel(name);
    if (level < 0) return IllegalAtoDCharacter(b, name);
    if (gEngine.OpPhaseActive) {
      b.currentRow = b.newRow = row;
      continue;
    }
    // Compares names, not rows: moving between two bands of the same state is no event.
    if (name == AtoDName(b, b.currentRow)) continue;
    D.atodChanged = true;
    // The fraction of the step at which the input crossed the band's edge.
    const double old = BridgeVoltage(b, true), v = BridgeVoltage(b, false), e = v - old;
    const double bound = e > 0 ? AtoDHigh(b, b.currentRow) : AtoDLow(b, b.currentRow);
    // An unchanged voltage would divide by zero below, and the SX state has no edge whose crossing
    // could be located.
    if (e == 0 || b.currentRow == kSxRow) continue;
    // Linear interpolation, aimed slightly past the edge so the shortened step ends in the new
    // band. With RELTOL 0.001, a step from 0 V to 2 V and an edge at 1 V, the fraction is 1.002 *
    // 1 / 2 = 0.501. It is not allowed below 0.01.
    const double f = std::max(0.01, (2 * reltol + 1) * (bound - old) / e);
    // Relative to the edge, but absolute for edges under 1 V. A step that ends just past the edge
    // is accepted as it is.
    const double overshoot = (e > 0 ? v - bound : bound - v) / std::max(std::fabs(bound), 1.0);
    if (f < 1 - reltol && overshoot > reltol) {
      D.atodStepCut = true;
      // The bridge that crossed earliest in the step decides for all.
      D.atodStepFraction = std::min(D.atodStepFraction, f);
    }
  }
  return 0;
}

// Runs on the accepted solution: reports hazards, writes the new states to the digital nodes and
// lets the logic react at the present tick.
int CommitAtoDStates() {
  DigitalNetlist& D = gDigital;
  D.changedNodes.clear();
  D.changedCursor = 0;
  for (AtoDBridge& b : D.atodBridges) {
    const int row = FindAtoDState(b, true);
    const char name = AtoDName(b, row);
    const int level = StateCharLevel(name);
    if (level < 0) return ReportDigitalPartError(b.part, kMsgIllegalStateChar);
    // At the first time point the state is written even without a change, so the logic starts from
    // the bridge's level.
    if ((D.firstTimePoint || name != AtoDName(b, b.currentRow)) && b.digitalNode > 0) {
      const DigitalState s = MakeState(level, kFullStrength);
      if (D.nodeState[size_t(b.digitalNode)] != s) D.changedOnAccept = true;
      AddChangedNode(b.digitalNode);
      D.nodeState[size_t(b.digitalNode)] = D.nodePending[size_t(b.digitalNode)] = s;
      InitOutput(b.prim, b.digitalNode, s);
    }
    // Also follows a move between bands of the same name, since the next search starts from this
    // row.
    b.currentRow = row;
  }
  if (D.changedNodes.empty()) return 0;
  if (int e = PropagateDigitalChanges(D.now)) return e;
  SyncPreviousStates();
  return 0;
}

// ---- D/A bridges at run time -------------------------------------------------------

int PrepareDtoABridges(bool start) {
  for (DtoABridge& b : gDigital.dtoaBridges) {
    const int rows = CountRows(ModelOf(b.model), kDtoAFirstRow, kDtoARowSize);
    b.lastRow = kDtoARowSize * std::max(0, rows - 1);
    // The row count is refreshed for a continued run too, but its row, resistances and ramp carry
    // on.
    if (!start) continue;
    int row = FindDtoARow(b, 'X');
    if (row < 0) row = FindDtoARow(b, '0');
    if (row < 0) return ReportDigitalPartError(b.part, kMsgNoDtoAStates);
    b.currentRow = b.previousRow = row;
    TakeDtoARow(b, row);
    // Start, present value and target agree, so no ramp is pending at run start.
    b.lowStart = b.lowValue = b.lowTarget;
    b.highStart = b.highValue = b.highTarget;
    b.changeTime = gRunValues.TMIN;
  }
  return 0;
}

// Selects the row for the node's new state. In a transient the ramp itself waits for
// CommitDtoAStates, which still finds previousRow different. The loop goes on after a match
// because several bridges may share one node.
int UpdateDtoAState(int node) {
  DigitalNetlist& D = gDigital;
  for (DtoABridge& b : D.dtoaBridges) {
    if (b.digitalNode != node) continue;
    const int row = FindDtoARow(b, DigitalStateToChar(D.nodeState[size_t(node)]));
    if (row < 0) return ReportDigitalPartError(b.part, kMsgIllegalDtoAState);
    b.currentRow = row;
    const bool op = gEngine.OpPhaseActive != 0;
    if (row != b.previousRow || op) D.dtoaChanged = true;
    if (op || D.firstTimePoint) {
      TakeDtoARow(b, row);
      // With start equal to target the ramp formula yields the target at any time, so the output
      // takes its level at once.
      b.lowStart = b.lowTarget;
      b.highStart = b.highTarget;
      b.changeTime = gRunValues.TMIN;
      if (op) b.previousRow = row;
    }
  }
  for (const DacRecord& d : D.dacs)
    if (std::find(d.inputNodes.begin(), d.inputNodes.end(), node) != d.inputNodes.end()) {
      // One call refreshes the sums of all DACs, so the search can end at the first match.
      UpdateDacInputs();
      break;
    }
  return 0;
}

int CommitDtoAStates() {
  DigitalNetlist& D = gDigital;
  D.dtoaRamping = false;
  D.dtoaMaxStep = 1e30;
  const double now = gEngine.SimTime;
  const bool op = gEngine.OpPhaseActive != 0;
  for (DtoABridge& b : D.dtoaBridges) {
    const int row = FindDtoARow(b, DigitalStateToChar(D.nodeState[size_t(b.digitalNode)]));
    if (row < 0) return ReportDigitalPartError(b.part, kMsgIllegalDtoAState);
    b.currentRow = row;
    if (row != b.previousRow || op || D.firstTimePoint) {
      // Has to be evaluated before previousRow is overwritten below.
      const bool switches = row != b.previousRow && !op && !D.firstTimePoint;
      // The ramp starts from the present resistance, not from the old target. A switch halfway
      // between 100 and 10 ohms starts at 55, so the output does not jump.
      b.lowStart = b.lowValue;
      b.highStart = b.highValue;
      b.changeTime = now;
      TakeDtoARow(b, row);
      b.previousRow = row;
      // The end of the ramp is a corner of the output: a time point there
      // restarts the integration at first order, where the trapezoidal rule
      // would ring about the new level on a stiff interface node.
      if (switches)
        if (int e = InsertTimePoint(DigitalTimeToTicks(now + b.switchingTime - D.tickOrigin), 0, 0, 0, 0, 0, 0))
          return e;
    }
    // While a ramp runs the step is limited to a fraction of its switching time, and the fastest
    // running bridge sets the limit.
    if (now - b.changeTime < b.switchingTime && !D.firstTimePoint) {
      D.dtoaRamping = true;
      D.dtoaMaxStep = std::min(D.dtoaMaxStep, D.dtoaRampFactor * b.switchingTime);
    }
  }
  return 0;
}

void RampDtoAOutputs() {
  const double now = gEngine.SimTime;
  const bool op = gEngine.OpPhaseActive != 0;
  for (DtoABridge& b : gDigital.dtoaBridges) {
    double a = 0.0;
    // The share of the old value still present: 1 at the change, 0 once the switching time has
    // passed. From 1000 to 100 ohms after a quarter of the time it is 0.75, giving 775 ohms. At an
    // operating point it stays 0 and the target applies directly.
    if (!op) a = std::clamp(1.0 - (now - b.changeTime) / b.switchingTime, 0.0, 1.0);
    const double low = b.lowTarget + a * (b.lowStart - b.lowTarget);
    const double high = b.highTarget + a * (b.highStart - b.highTarget);
    // At an operating point a bridge the logic has just switched changes the
    // circuit under the iteration: the solution in hand is not yet its own.
    if (op && (low != b.lowValue || high != b.highValue)) ++gEngine.NonConvergedCount;
    b.lowValue = low;
    b.highValue = high;
  }
}

// ---- ADCs ----------------------------------------------------------------------

void ResetAdcCodes(bool start) {
  // A continued run keeps its codes, so its first conversion is still compared with the last one.
  if (!start) return;
  for (AdcRecord& a : gDigital.adcs) a.code = a.previousCode = 0;
}

void DetectAdcConvertEdge(int prim) {
  DigitalNetlist& D = gDigital;
  AdcRecord& a = D.adcs[size_t(D.primData[size_t(prim)])];
  const int now = FinalDigitalLevel(D.nodeState[size_t(a.convertNode)]);
  const int before = FinalDigitalLevel(D.nodePrevious[size_t(a.convertNode)]);
  // Only a direct step from 0 to 1 requests a conversion; coming from an unknown level does not. A
  // later call without an edge withdraws a request not yet served.
  a.convertRequest = now == kLevel1 && before == kLevel0;
  if (a.convertRequest) D.adcConvertRequested = true;
}

namespace {

DigitalState AdcOutputState(const AdcRecord& a, int level) {
  const DigitalNetlist& D = gDigital;
  const int strength = FinalDigitalLevel(level) != kLevel0 ? D.nominalStrengthHigh[size_t(a.prim)]
                                                           : D.nominalStrengthLow[size_t(a.prim)];
  return MakeState(level, strength);
}

// An ADC converts nothing at the operating point: its status is 0, its
// over-range output unknown, and so are its data bits while a conversion
// would take time to settle them.
void SetAdcOperatingPointOutputs(const AdcRecord& a) {
  DigitalNetlist& D = gDigital;
  auto set = [&](int node, int level) {
    if (node > 0) D.nodeState[size_t(node)] = D.nodePending[size_t(node)] = AdcOutputState(a, level);
  };
  set(a.statusNode, kLevel0);
  set(a.overRangeNode, kLevelX);
  // This word is the delay ScheduleAdcOutputs calls tpsd. When it is zero the data nodes are left
  // untouched here.
  const uint32_t* w = PrimTiming(a.prim);
  if (w[3 + std::min(a.delaySelect, int(kDelayMax)) - 1] > 0)
    for (int n : a.dataNodes) set(n, kLevelX);
}

// Schedules one conversion relative to the present tick. With tpcs 10, tpsd 50 and tpds 5 at tick
// 100, the status rises and the data go unknown at 110, the code appears at 160 and the status
// falls at 165.
int ScheduleAdcOutputs(AdcRecord& a, bool changed, bool overRange) {
  DigitalNetlist& D = gDigital;
  const int sl = D.nominalStrengthLow[size_t(a.prim)], sh = D.nominalStrengthHigh[size_t(a.prim)];
  auto state = [&](int level) { return AdcOutputState(a, level); };
  const int index = std::min(a.delaySelect, int(kDelayMax)) - 1;
  const uint32_t* w = PrimTiming(a.prim);
  const uint32_t tpcs = w[index], tpsd = w[3 + index], tpds = w[6 + index];
  const uint32_t t = D.now;
  D.outputOrdinal = 0;
  auto at = [&](uint32_t tick, int node, int level) {
    return node > 0 ? ScheduleDigitalEvent(tick, sl, sh, node, a.prim, state(level)) : 0;
  };
  if (int e = at(t + tpcs, a.statusNode, kLevel1)) return e;
  bool forced = false;
  if (tpsd > 0) {
    for (int n : a.dataNodes)
      if (int e = at(t + tpcs, n, kLevelX)) return e;
    if (int e = at(t + tpcs, a.overRangeNode, kLevelX)) return e;
    // The data were just made unknown, so they must be written again even if the code is the same
    // as before.
    forced = true;
  }
  if (changed || forced) {
    for (int k = 0; k < a.bits; ++k)
      if (int e = at(t + tpcs + tpsd, a.dataNodes[size_t(k)], (a.code >> k) & 1 ? kLevel1 : kLevel0)) return e;
    if (int e = at(t + tpcs + tpsd, a.overRangeNode, overRange ? kLevel1 : kLevel0)) return e;
  }
  return at(t + tpcs + tpsd + tpds, a.statusNode, kLevel0);
}

}  // namespace

// Converts the ADCs with a pending request, or all of them at an operating point.
int UpdateAdcConversions() {
  DigitalNetlist& D = gDigital;
  const bool op = gEngine.OpPhaseActive != 0;
  for (AdcRecord& a : D.adcs) {
    if (!op && !a.convertRequest) continue;
    // Consumes the request, so one edge gives one conversion however many loads follow.
    a.convertRequest = false;
    const double low = Voltage(a.groundNode), span = Voltage(a.referenceNode) - low;
    const double full = std::ldexp(1.0, a.bits) - 1;
    bool over = false;
    double code = full;
    if (span != 0) {
      // Rounds to the nearest code. With 3 bits and a span of 8 V, 2.6 V gives 3, while 7.6 V
      // rounds to 8, which exceeds 7 and is reported as over range with code 7. A zero span skips
      // the division and yields the full code.
      code = std::floor((Voltage(a.inputNode) - low) * std::ldexp(1.0, a.bits) / span + 0.5);
      if (code < 0 || code > full) {
        over = true;
        code = std::clamp(code, 0.0, full);
      }
    }
    a.code = int(code);
    // The operating point keeps the code only; its outputs are set as the
    // logic settles.
    if (!op)
      if (int e = ScheduleAdcOutputs(a, a.code != a.previousCode, over)) return e;
    // Updated after scheduling, which needs the old code to see whether the data changed.
    a.previousCode = a.code;
  }
  if (!D.changedNodes.empty() && !op) {
    if (int e = PropagateDigitalChanges(D.now)) return e;
    SyncPreviousStates();
  }
  return 0;
}

// ---- the operating point's inputs of the logic -------------------------------------

void ApplyOperatingPointInputs() {
  // Relies on currentRow as set by UpdateAtoDStates in the same pass, so it must run after it.
  // State and pending state are set together, leaving no change outstanding on the node.
  DigitalNetlist& D = gDigital;
  for (const AtoDBridge& b : D.atodBridges) {
    const int level = StateCharLevel(AtoDName(b, b.currentRow));
    if (b.digitalNode > 0 && level >= 0)
      D.nodeState[size_t(b.digitalNode)] = D.nodePending[size_t(b.digitalNode)] = MakeState(level, kFullStrength);
  }
  for (const AdcRecord& a : D.adcs) SetAdcOperatingPointOutputs(a);
}

bool DigitalOutputsMovedSinceLoad() {
  // Exact comparison works because at an operating point the ramp share is 0 and the stamped value
  // equals the target it was computed from.
  for (const DtoABridge& b : gDigital.dtoaBridges)
    if (b.lowTarget != b.lowValue || b.highTarget != b.highValue) return true;
  for (const DacRecord& d : gDigital.dacs)
    if (d.sum != d.stampedSum) return true;
  return false;
}

// ---- DACs at run time ---------------------------------------------------------------

void ResetDacTimes(bool start, double previousFinalTime) {
  const double t0 = gRunValues.TMIN;
  for (DacRecord& d : gDigital.dacs) {
    if (start) {
      d.oldSum = d.sum = d.savedOldSum = d.savedSum = d.newSum = 0;
      d.changeTime = d.previousChangeTime = t0;
    } else {
      // Moves the times onto the new run's axis so an unfinished ramp continues: a change at 9 in
      // a run that ended at 10 becomes -1, one unit already elapsed at time 0. Times not after
      // TMIN are set to TMIN.
      for (double* t : {&d.changeTime, &d.previousChangeTime}) *t = *t > t0 ? *t - previousFinalTime : t0;
    }
  }
}

void UpdateDacInputs() {
  DigitalNetlist& D = gDigital;
  const bool op = gEngine.OpPhaseActive != 0;
  if (op && !D.dacs.empty()) D.dacInputChanged = true;
  for (DacRecord& d : D.dacs) {
    const int64_t sum = DacInputSum(d);
    // newSum holds the last word seen, so repeated calls with unchanged inputs do not add to the
    // non-convergence count.
    if (sum == d.newSum) continue;
    d.newSum = sum;
    if (op) {
      // Both sums are set, so the operating point has no ramp. In a transient sum waits for
      // ComputeDacOutputs.
      d.sum = d.oldSum = sum;
      ++gEngine.NonConvergedCount;
    }
    D.dacInputChanged = true;
  }
}

// Takes the new input words at a time point and starts their ramps, first saving the state that
// RestoreDacStates needs to undo this.
int ComputeDacOutputs() {
  DigitalNetlist& D = gDigital;
  const bool op = gEngine.OpPhaseActive != 0;
  const double now = gEngine.SimTime;
  for (DacRecord& d : D.dacs) {
    d.newSum = DacInputSum(d);
    if (!op && d.newSum == d.sum) continue;
    const double tsw = DacSwitchingTime(d, false);
    D.dacInputChanged = true;
    // The three saves must come before the assignments below. They hold one level of undo.
    d.previousChangeTime = d.changeTime;
    d.savedOldSum = d.oldSum;
    d.savedSum = d.sum;
    d.oldSum = d.sum;
    d.sum = d.newSum;
    d.changeTime = now;
    if (!op) {
      // Places a time point at the ramp's end, counted in ticks from tickOrigin, so the corner is
      // not stepped over.
      const uint32_t tick = DigitalTimeToTicks(now + tsw - D.tickOrigin);
      if (int e = InsertTimePoint(tick, 0, 0, 0, 0, 0, 0)) return e;
    }
  }
  return 0;
}

void RestoreDacStates(double time) {
  for (DacRecord& d : gDigital.dacs) {
    // The time is compared exactly, as changeTime is a copy of the simulation time of the change.
    // DACs that changed at another time keep their state.
    if (d.changeTime != time) continue;
    d.sum = d.savedSum;
    d.oldSum = d.savedOldSum;
    d.changeTime = d.previousChangeTime;
  }
}

}  // namespace kv
