/*
 * Turns a list of digital parts into flat tables of primitives, pins, output slots, drivers and
 * loads, and keeps the node and output states the event code works on, all in one global netlist.
 * Set-up appends primitives and pins first, sizes the node and slot tables from them, and then
 * builds the driver and load indexes in a counting and a filling walk. The time base must be set
 * before delays are converted, because conversion divides by the tick length. During a run a new
 * output state enters through ResolveNodeDrivers, which stores it in the output's slot, weighs it
 * against the node's other drivers and, on a change, queues the node so that its loads are
 * evaluated.
 */
#include "digital/digital_netlist.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/numbers.h"
#include "digital/bridges.h"
#include "digital/digital_run.h"
#include "digital/logic_primitives.h"
#include "digital/pld_arrays.h"
#include "digital/stimulus.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"

namespace kv {

// The single instance shared by the digital code. FreeDigitalSimulation assigns a fresh object to
// it, so pointers into its tables must not be kept across a set-up.
DigitalNetlist gDigital;

namespace {

// Indexes of the I/O model (UIO) parameters.
enum IoParam : int { kIoInld = 0, kIoOutld = 1, kIoDrvh = 2, kIoDrvl = 3, kIoTswlh1 = 12, kIoTswhl1 = 16 };

// Ties a base kind to its class; DigitalKindClass searches these rows in sequence.
struct KindRow {
  int kind;
  int cls;
};
// The digital primitives and their classes; the array gates are read as
// their base kinds.
constexpr KindRow kKindClasses[] = {
    {kDigN, kClassDtoA},       {kDigO, kClassAtoD},       {kDigAdc, kClassAdc},      {kDigDac, kClassDac},
    {kDigBuf, kClassGate},     {kDigInv, kClassGate},     {kDigAnd, kClassGate},     {kDigNand, kClassGate},
    {kDigOr, kClassGate},      {kDigNor, kClassGate},     {kDigXor, kClassGate},     {kDigNxor, kClassGate},
    {kDigAo, kClassGate},      {kDigOa, kClassGate},      {kDigAoi, kClassGate},     {kDigOai, kClassGate},
    {kDigBuf3, kClassTristate}, {kDigInv3, kClassTristate}, {kDigAnd3, kClassTristate}, {kDigNand3, kClassTristate},
    {kDigOr3, kClassTristate}, {kDigNor3, kClassTristate}, {kDigXor3, kClassTristate}, {kDigNxor3, kClassTristate},
    {kDigJkff, kClassEdgeFF},  {kDigDff, kClassEdgeFF},   {kDigSrff, kClassGatedFF}, {kDigDltch, kClassGatedFF},
    {kDigPullup, kClassNone},  {kDigPulldn, kClassNone},  {kDigDlyline, kClassDelay},
    {kDigPland, kClassPld},    {kDigPlor, kClassPld},     {kDigPlxor, kClassPld},    {kDigPlnand, kClassPld},
    {kDigPlnor, kClassPld},    {kDigPlnxor, kClassPld},   {kDigPlandc, kClassPld},   {kDigPlorc, kClassPld},
    {kDigPlxorc, kClassPld},   {kDigPlnandc, kClassPld},  {kDigPlnorc, kClassPld},   {kDigPlnxorc, kClassPld},
    {kDigRom, kClassRom},      {kDigRam, kClassRam},      {kDigStim, kClassNone},    {kDigNbtg, kClassBtg},
    {kDigPbtg, kClassBtg},     {kDigLogicExp, kClassGate}, {kDigPinDly, kClassNone}, {kDigConstraint, kClassNone},
    {kDigFstim, kClassNone},   {kDigSwitch, kClassNone},  {kDigState, kClassNone},
};

// Named parameters of the model type of each class 18..31 (DOUTPUT, DINPUT,
// UADC, UDAC, UGATE, UTGATE, UEFF, UGFF, UDLY, UPLD, UROM, URAM, UBGT, UIO).
constexpr int kClassModelSize[] = {67, 82, 9, 3, 6, 18, 30, 33, 3, 10, 18, 36, 0, 21};

constexpr int kInvertingKinds[] = {59, 61, 63, 65, 67, 69, 71, 73, 76, 77, 79, 81, 83, 85};

// Array gates (BUFA .. NXORA, BUF3A .. NXOR3A) are their base gates.
int BaseKind(int kind) {
  // Both array ranges lie eight above their base kinds: 66 becomes 58 and 93 becomes 85, while 74
  // to 85 pass unchanged.
  if (kind >= 66 && kind <= 73) return kind - 8;
  if (kind >= 86 && kind <= 93) return kind - 8;
  return kind;
}


// Returns null for an index outside the list, including the -1 used for no model. The pointer goes
// into the circuit's own vector.
const DigitalModel* ModelOf(int index) {
  const auto& models = gDigital.circuit.models;
  return index >= 0 && index < int(models.size()) ? &models[size_t(index)] : nullptr;
}

// Accepts a null model and an index past the values given, returning the fallback for both.
// AppendPrimitive passes -1 so that a missing delay can be told from a delay of zero.
double ModelValue(const DigitalModel* m, int index, double fallback = 0.0) {
  return m && index >= 0 && index < int(m->values.size()) ? m->values[size_t(index)] : fallback;
}

// Maps a resistance to a drive strength on a logarithmic scale, where DIGDRVZ gives 0 and lower
// resistances give more. The logarithm is cut to a whole number before scaling. With limits of 2
// and 20000, 200 ohms gives -4.6, cut to -4, and -4 / -9.21 * 63 is 27.4, so the strength is 27.
uint8_t StrengthOfResistance(double r) {
  const double f = gSimOptions.DIGDRVF, z = gSimOptions.DIGDRVZ;
  // Clamping to the limits keeps the logarithm finite for a resistance of zero. If the two limits
  // are equal or reversed, the result is strength 0 throughout.
  if (std::max(r, f) >= z) r = z;
  else if (r <= f) r = f;
  const double inner = std::trunc(std::log(r) - std::log(z));
  const double s = std::trunc(inner / (std::log(f) - std::log(z)) * 63.0);
  // Written as a negation so that the 0 / 0 of equal limits also ends as 0.
  if (!(s > 0)) return 0;
  return static_cast<uint8_t>(std::min(63.0, s));
}

}  // namespace

// Returns the first attribute of exactly this name, or null. The string stays owned by the part.
const std::string* DigitalPart::Attribute(const char* attributeName) const {
  for (const auto& a : attributes)
    if (a.first == attributeName) return &a.second;
  return nullptr;
}

// Array kinds are reduced to their base first. The value -2 stands for a kind that is not in the
// table, and set-up passes over such parts without an error.
int DigitalKindClass(int kind) {
  kind = BaseKind(kind);
  for (const KindRow& r : kKindClasses)
    if (r.kind == kind) return r.cls;
  return -2;
}

// The size is also the number of timing words a primitive gets, so classes outside the table get
// none.
int DigitalClassModelSize(int cls) {
  if (cls < kClassAtoD || cls > 31) return 0;
  return kClassModelSize[cls - kClassAtoD];
}

// Compares the kind as given, without reducing array kinds, so the list has to name those itself.
int KindInverts(int kind) {
  for (int k : kInvertingKinds)
    if (k == kind) return 1;
  return 0;
}

// ---- set-up -------------------------------------------------------------------

int GetPartDelaySelect(const DigitalPart& part) {
  // Corrects the option itself and not just a local copy, so later readers see the raised value
  // too.
  if (gSimOptions.DIGMNTYMX < 1) gSimOptions.DIGMNTYMX = 1;
  int select = 0;
  if (const std::string* a = part.Attribute("MNTYMXDLY"); a && !a->empty())
    select = static_cast<int>(ParseValue(a->c_str()));
  // An attribute that is missing, empty or 0 falls back to the global option. The clamp then
  // limits what the user wrote: 7 becomes 4 and -2 becomes 1.
  if (select == 0) select = gSimOptions.DIGMNTYMX;
  return std::clamp(select, 1, 4);
}

// Follows the same fallback and clamp as GetPartDelaySelect. The level selects which TSWLH and
// TSWHL value CompensateInterfaceDelays subtracts.
int GetPartIoLevel(const DigitalPart& part) {
  if (gSimOptions.DIGIOLVL < 1) gSimOptions.DIGIOLVL = 1;
  int level = 0;
  if (const std::string* a = part.Attribute("IO_LEVEL"); a && !a->empty())
    level = static_cast<int>(ParseValue(a->c_str()));
  if (level == 0) level = gSimOptions.DIGIOLVL;
  return std::clamp(level, 1, 4);
}

// The stimuli and the coupling are released while the netlist is still in place; the assignment
// then drops its tables in one go.
void FreeDigitalSimulation() {
  FreeStimuli();
  RemoveDigitalCoupling();
  gDigital = DigitalNetlist{};
}

// Adds one row to each per-primitive table so that they stay aligned, and returns the new index.
// The start offsets are taken here, so the caller must push this primitive's pins before appending
// another one: a range ends where the next begins.
int AppendPrimitive(int partIndex, int kind, int cls, int delaySelect) {
  DigitalNetlist& D = gDigital;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  const int p = ++D.primCount;
  D.primKind.push_back(kind);
  D.primClass.push_back(cls);
  D.primPart.push_back(partIndex);
  D.primDelaySelect.push_back(delaySelect);
  D.primData.push_back(-1);
  D.primIoModel.push_back(part.ioModel);
  D.primTimingModel.push_back(cls != kClassNone ? part.timingModel : -1);
  D.pinStart.push_back(int32_t(D.pinList.size()));
  D.timingStart.push_back(int32_t(D.timingValues.size()));
  const DigitalModel* m = cls != kClassNone ? ModelOf(part.timingModel) : nullptr;
  // Values the model lacks are stored as -1, which the tick conversion reads as not given.
  for (int k = 0; k < DigitalClassModelSize(cls); ++k) D.timingValues.push_back(ModelValue(m, k, -1.0));
  return p;
}

// Rebuilds the netlist from scratch and returns 0 or an error code. On failure failedPart receives
// the source of the offending part, the tables stay partly filled, and neither the exists flag nor
// the coupling is set here.
int SetUpDigitalSimulation(DigitalCircuitInput input, int* failedPart) {
  FreeDigitalSimulation();
  if (failedPart) *failedPart = -1;
  DigitalNetlist& D = gDigital;
  D.circuit = std::move(input);
  D.inertialCancellation = D.circuit.inertialCancellation;
  // A tighter RELTOL gives a smaller factor, with 1/20 as the upper limit: 1e-3 gives 6 * 3 + 2 =
  // 20 and so 0.05, while 1e-6 gives 1/38.
  D.dtoaRampFactor = 1.0 / std::max(20.0, 6.0 * std::fabs(std::log10(gSimOptions.RELTOL)) + 2.0);
  const auto& parts = D.circuit.parts;

  // Every CONSTRAINT gets a private node above the circuit's nodes.
  int constraints = 0;
  for (const DigitalPart& part : parts)
    if (BaseKind(part.kind) == kDigConstraint) ++constraints;
  // The private nodes are counted ahead because the range checks and table sizes below use the
  // total. With 40 circuit nodes and 2 constraints they become nodes 41 and 42.
  D.nodeCount = D.circuit.nodeCount + constraints;
  int nextPrivateNode = D.circuit.nodeCount;

  // Primitive 0 is unused; its table entries are placeholders.
  D.primCount = 0;
  // Reserving index 0 lets a 0 in the driver and load tables mean an empty entry.
  D.primKind.assign(1, 0);
  D.primClass.assign(1, kClassNone);
  D.primPart.assign(1, -1);
  D.primDelaySelect.assign(1, kDelayTyp);
  D.primData.assign(1, -1);
  D.primIoModel.assign(1, -1);
  D.primTimingModel.assign(1, -1);
  D.pinStart.assign(1, 0);
  D.pinList.clear();
  D.timingStart.assign(1, 0);
  D.timingValues.clear();

  auto nodeOk = [&](int n) { return n >= 0 && n <= D.nodeCount; };

  for (int pi = 0; pi < int(parts.size()); ++pi) {
    const DigitalPart& part = parts[size_t(pi)];
    const int kind = BaseKind(part.kind);
    const int cls = DigitalKindClass(kind);
    if (cls == -2) continue;

    // Models: the interface model of a bridge, no model for the classless
    // kinds, the timing model for the others; and every part's I/O model.
    const bool needsTiming = cls != kClassNone;
    if (needsTiming && !ModelOf(part.timingModel)) {
      if (failedPart) *failedPart = part.source;
      return 15055;
    }
    if (!ModelOf(part.ioModel)) {
      if (failedPart) *failedPart = part.source;
      return 15055;
    }
    const int delaySelect = GetPartDelaySelect(part);

    // PLD arrays become one primitive per output.
    if (cls == kClassPld) {
      if (int r = BuildPldPrimitives(pi, delaySelect, failedPart)) return r;
      continue;
    }
    const int p = AppendPrimitive(pi, kind, cls, delaySelect);
    // An A/D bridge's load resistance follows GMIN when not given.
    if (cls == kClassAtoD && gSimOptions.GMIN != 0 && D.timingValues[size_t(D.timingStart[size_t(p)])] == 0)
      D.timingValues[size_t(D.timingStart[size_t(p)])] = 1.0 / gSimOptions.GMIN;

    const std::vector<int>& n = part.nodes;
    // A pin the part does not have reads as node 0, which ResolveNodeDrivers ignores.
    auto pin = [&](size_t k) { return k < n.size() ? n[k] : 0; };
    // Checks the range on the absolute value but stores the entry with its sign, so readers of the
    // list must take the absolute value themselves.
    auto pushDigital = [&](int node) -> bool {
      if (!nodeOk(std::abs(node))) return false;
      D.pinList.push_back(node);
      return true;
    };
    bool ok = true;
    int outputs = 0;
    // Each case lays down the inputs first and the outputs after them, and sets how many trailing
    // entries are outputs. That count is pushed behind the pins below.
    switch (kind) {
      case kDigN: ok = pushDigital(pin(3)); outputs = 0; break;
      case kDigO: ok = pushDigital(pin(2)); outputs = 1; break;
      case kDigAdc:
      case kDigDac:
        for (size_t k = 3; k < n.size() && ok; ++k) ok = pushDigital(n[k]);
        outputs = kind == kDigAdc ? 1 : 0;
        break;
      // For 2 inputs and 3 gates the entries are six input nodes, then 2, then 3, then the output
      // node. The two numbers are not nodes, so a walk over the inputs has to leave them out.
      case kDigAo: case kDigOa: case kDigAoi: case kDigOai: {
        const int count = part.inputs * part.gates;
        for (int k = 0; k < count && ok; ++k) ok = pushDigital(pin(size_t(k)));
        D.pinList.push_back(part.inputs);
        D.pinList.push_back(part.gates);
        ok = ok && pushDigital(pin(size_t(count)));
        outputs = 1;
        break;
      }
      case kDigJkff: case kDigDff: case kDigSrff: case kDigDltch:
        // Adding 2 on the left avoids the unsigned wrap that n.size() - 2 would give for a short
        // list.
        for (size_t k = 0; k + 2 < n.size() && ok; ++k) ok = pushDigital(n[k]);
        // The last two nodes are stored in swapped order, so nodes 1 2 3 4 become 1 2 4 3.
        // InitFlipFlopStates relies on this when it takes the first output as the inverted one.
        ok = ok && pushDigital(pin(n.size() - 1)) && pushDigital(pin(n.size() - 2));
        outputs = 2;
        break;
      case kDigPullup: case kDigPulldn: case kDigSwitch: case kDigState:
        ok = pushDigital(pin(0));
        outputs = 1;
        break;
      case kDigStim: case kDigFstim:
        for (size_t k = 0; k < n.size() && ok; ++k) ok = pushDigital(n[k]);
        outputs = int(n.size());
        break;
      case kDigLogicExp: case kDigPinDly:
        for (size_t k = 0; k < n.size() && ok; ++k) ok = pushDigital(n[k]);
        outputs = part.outputs;
        break;
      case kDigConstraint:
        for (size_t k = 0; k < n.size() && ok; ++k) ok = pushDigital(n[k]);
        // The private node is the constraint's output, which gives it an output slot like the
        // other primitives; the part's own nodes are all inputs.
        D.pinList.push_back(++nextPrivateNode);
        outputs = 1;
        break;
      default:  // gates, tristate gates, delay lines, ROM, RAM, switches: the last pin is the output
        for (size_t k = 0; k < n.size() && ok; ++k) ok = pushDigital(n[k]);
        outputs = 1;
        break;
    }
    if (!ok) {
      if (failedPart) *failedPart = part.source;
      return 15055;
    }
    D.pinList.push_back(outputs);

    // The kinds that keep a record or a program.
    int r = 0;
    switch (kind) {
      case kDigJkff: case kDigDff: case kDigSrff: case kDigDltch: {
        FlipFlopRecord f;
        f.prim = p;
        // primData leads from the primitive to its record, and the record's prim leads back.
        D.primData[size_t(p)] = int(D.flipFlops.size());
        D.flipFlops.push_back(f);
        break;
      }
      case kDigStim: {
        const std::string* command = part.Attribute("COMMAND");
        const std::string* format = part.Attribute("FORMAT");
        r = CompileStimulus(pi, command ? command->c_str() : "", format ? format->c_str() : nullptr);
        break;
      }
      case kDigFstim: {
        const std::string* file = part.Attribute("FILE");
        const std::string* names = part.Attribute("SIGNAMES");
        std::string path = file ? *file : std::string();
        // Quotes around the file name are removed, since they are not part of the path.
        path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
        r = ReadStimulusFile(pi, path, names ? *names : std::string());
        break;
      }
      case kDigSwitch:
        // A switch is run as a stimulus with a fixed command, so it needs no evaluation code of
        // its own.
        r = CompileStimulus(pi, "0 1", "1");
        break;
      case kDigState: {
        const std::string* value = part.Attribute("VALUE");
        // The joined string is a temporary that lives until the call returns, so the pointer must
        // not be kept beyond it.
        r = CompileStimulus(pi, ("0 " + (value ? *value : std::string())).c_str(), "1");
        break;
      }
      case kDigLogicExp: {
        const std::string* text = part.Attribute("LOGIC");
        r = ParseLogicExp(pi, text ? *text : std::string(), p);
        break;
      }
      case kDigPinDly: {
        const std::string* text = part.Attribute("PINDELAY");
        r = ParsePinDelay(pi, text ? *text : std::string(), p);
        break;
      }
      case kDigConstraint: {
        const std::string* text = part.Attribute("CONSTRAINT");
        r = ParseConstraint(pi, text ? *text : std::string(), p);
        break;
      }
      case kDigO: r = CreateAtoDBridge(pi, p); break;
      case kDigN: r = CreateDtoABridge(pi, p); break;
      case kDigAdc: r = CreateAdc(pi, p, delaySelect); break;
      case kDigDac: r = CreateDac(pi, p, delaySelect); break;
      default: break;
    }
    // Only a stimulus that compiled without error is listed.
    if (kind == kDigStim || kind == kDigFstim || kind == kDigSwitch || kind == kDigState)
      if (r == 0) D.stimulusPrims.push_back(p);
    if (r) {
      if (failedPart) *failedPart = part.source;
      return r;
    }
  }
  // Closing entries, so that the range from p to p + 1 is also valid for the last primitive.
  D.pinStart.push_back(int32_t(D.pinList.size()));
  D.timingStart.push_back(int32_t(D.timingValues.size()));
  D.timingWords.assign(D.timingValues.size(), 0);

  // Index 0 is in use as well, so the tables need one entry more than the count; the second extra
  // entry is a spare.
  const size_t nodes = size_t(D.nodeCount) + 2, prims = size_t(D.primCount) + 2;
  D.nodeState.assign(nodes, kStateX);
  D.nodePending.assign(nodes, kStateX);
  D.nodePrevious.assign(nodes, kStateX);
  D.walkMark.assign(nodes, 0);
  // -1 means that no change of the node is logged yet, which LogNodeChange tests before it looks
  // at the log.
  D.lastNodeLog.assign(nodes, -1);
  D.listedAt.assign(nodes, 0);
  D.nodeFeedsAnalog.assign(nodes, 0);
  // This has to follow the part loop, which creates the bridges and converters. EvaluateLoads
  // reads the flag to decide whether the analog side needs an update.
  for (const DtoABridge& b : D.dtoaBridges) D.nodeFeedsAnalog[size_t(b.digitalNode)] = 1;
  for (const DacRecord& d : D.dacs)
    for (int bit : d.inputNodes) D.nodeFeedsAnalog[size_t(bit)] = 1;

  D.strengthLow.assign(prims, 0);
  D.strengthHigh.assign(prims, 0);
  D.nominalStrengthLow.assign(prims, 0);
  D.nominalStrengthHigh.assign(prims, 0);
  ComputeDriveStrengths();

  // Drivers: one slot per output pin, every node at least one slot.
  D.outputEnd.assign(prims, 0);
  D.driverCount.assign(nodes, 0);
  // Builds a running total of outputs: primitives with 1, 2 and 1 outputs give 0, 1, 3, 4, so
  // primitive 2 owns slots 1 and 2. The driver counts are collected in the same walk.
  for (int p = 1; p <= D.primCount; ++p) {
    const int count = OutputCount(p);
    D.outputEnd[size_t(p)] = D.outputEnd[size_t(p) - 1] + count;
    for (int k = 0; k < count; ++k) ++D.driverCount[size_t(std::abs(D.pinList[size_t(OutputsBegin(p) + k)]))];
  }
  const size_t slots = size_t(D.outputEnd[size_t(D.primCount)]);
  D.outDrive.assign(slots, kStateX);
  D.outPending.assign(slots, kStateX);
  D.outEventTick.assign(slots, 0);
  D.outLoadDelayLow.assign(slots, 0);
  D.outLoadDelayHigh.assign(slots, 0);
  D.driverStart.assign(nodes + 1, 0);
  for (size_t n = 0; n < nodes; ++n) {
    // A node without a driver still gets one entry, left at primitive 0. Counts 0, 2, 0 become 1,
    // 2, 1 and give the starts 0, 1, 3, 4.
    D.driverCount[n] = std::max(1, D.driverCount[n]);
    D.driverStart[n + 1] = D.driverStart[n] + D.driverCount[n];
  }
  D.driverPrim.assign(size_t(D.driverStart[nodes]), 0);
  D.driverKind.assign(size_t(D.driverStart[nodes]), 0);
  // A moving copy of the starts that marks each node's next free entry, so driverStart itself
  // stays intact.
  std::vector<int32_t> fill(D.driverStart.begin(), D.driverStart.end() - 1);
  for (int p = 1; p <= D.primCount; ++p)
    for (int k = 0; k < OutputCount(p); ++k) {
      const int node = std::abs(D.pinList[size_t(OutputsBegin(p) + k)]);
      D.driverPrim[size_t(fill[size_t(node)])] = p;
      D.driverKind[size_t(fill[size_t(node)]++)] = D.primKind[size_t(p)];
    }

  // Loads: every input entry (the gate counts of AO/OA are not inputs);
  // a primitive is listed once per node.
  auto forEachInput = [&](int p, auto&& visit) {
    const int begin = D.pinStart[size_t(p)];
    int end = OutputsBegin(p);
    const int kind = D.primKind[size_t(p)];
    if (kind == kDigAo || kind == kDigOa || kind == kDigAoi || kind == kDigOai) end -= 2;
    for (int e = begin; e < end; ++e) visit(std::abs(D.pinList[size_t(e)]));
  };
  D.loadCount.assign(nodes, 0);
  for (int p = 1; p <= D.primCount; ++p) {
    bool bad = false;
    forEachInput(p, [&](int node) {
      // The node is checked before it is used as an index into the counts.
      if (node > D.nodeCount) bad = true;
      else ++D.loadCount[size_t(node)];
    });
    if (bad) {
      const int part = D.primPart[size_t(p)];
      if (failedPart && part >= 0) *failedPart = parts[size_t(part)].source;
      return 15055;
    }
  }
  D.loadStart.assign(nodes + 1, 0);
  for (size_t n = 0; n < nodes; ++n) {
    // As with the drivers, a node without loads keeps one empty entry, which EvaluateLoads skips.
    D.loadCount[n] = std::max(1, D.loadCount[n]);
    D.loadStart[n + 1] = D.loadStart[n] + D.loadCount[n];
  }
  D.loadPrim.assign(size_t(D.loadStart[nodes]), 0);
  std::vector<int32_t> loadFill(D.loadStart.begin(), D.loadStart.end() - 1);
  // Primitives fill the slots in their order, so a primitive already listed
  // on a node is the node's last one (a wide fan-out is not searched).
  std::vector<int32_t> lastLoad(nodes, 0);
  for (int p = 1; p <= D.primCount; ++p)
    forEachInput(p, [&](int node) {
      // A repeated input still uses up its entry, because the count above included it, but the
      // entry is written as 0. A gate with both inputs on node 7 is therefore listed as the gate
      // and then 0, and is evaluated once per change of the node.
      const bool listed = lastLoad[size_t(node)] == p;
      lastLoad[size_t(node)] = p;
      D.loadPrim[size_t(loadFill[size_t(node)]++)] = listed ? 0 : p;
    });

  D.changedNodes.clear();
  D.changedNodes.reserve(5000);
  D.eventLog.reserve(5000);
  D.nodeLog.reserve(5000);
  D.exists = true;
  // A circuit without digital primitives counts as set up but leaves the analog side uncoupled.
  if (D.primCount > 0) InstallDigitalCoupling();
  return 0;
}

// Derives both drive strengths of each primitive from its I/O model. The nominal copy stays as the
// reference for gate evaluation, while the other one is overwritten by ResolveNodeDrivers with the
// strengths of the latest event.
void ComputeDriveStrengths() {
  DigitalNetlist& D = gDigital;
  // The floor keeps the logarithms in StrengthOfResistance defined; the negated test also catches
  // a value that is not a number.
  if (!(gSimOptions.DIGDRVF > 0.001)) gSimOptions.DIGDRVF = 0.001;
  if (!(gSimOptions.DIGDRVZ > 0.001)) gSimOptions.DIGDRVZ = 0.001;
  for (int p = 1; p <= D.primCount; ++p) {
    const DigitalModel* io = ModelOf(D.primIoModel[size_t(p)]);
    D.strengthHigh[size_t(p)] = D.nominalStrengthHigh[size_t(p)] = StrengthOfResistance(ModelValue(io, kIoDrvh));
    D.strengthLow[size_t(p)] = D.nominalStrengthLow[size_t(p)] = StrengthOfResistance(ModelValue(io, kIoDrvl));
  }
}

// ---- time base and timing words ----------------------------------------------

void SetDigitalTimebase(double startTime, double finalTime) {
  DigitalNetlist& D = gDigital;
  // The run is divided into 1e9 ticks, which fits a 32-bit tick with room to spare: a final time
  // of 1 ms gives a tick of 1 ps.
  D.tickLength = finalTime * 1e-9;
  if (!(D.tickLength > 0)) D.tickLength = 1e-9;
  D.tickOrigin = startTime;
  D.eventHorizon = 1000000000u;
  // The time-point list keeps its own copy of the time base, and the two must agree or events
  // would land at the wrong time.
  TimePointList.tickLength = D.tickLength;
  TimePointList.tickOrigin = D.tickOrigin;
  TimePointList.eventHorizon = D.eventHorizon;
}

// Cuts to whole ticks, so 2.7 gives 2. Negative input and a value that is not a number give 0, and
// input too large for 32 bits stops at the highest tick instead of wrapping.
uint32_t TruncateTicks(double ticks) {
  // A time that is a whole number of ticks must not lose one to the
  // rounding of the division (1 ns / 1 ps giving 999.99999999999989).
  ticks *= 1.0 + 8.0 * std::numeric_limits<double>::epsilon();
  if (!(ticks > 0)) return 0;
  if (ticks >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ticks);
}

// The tick length must have been set by SetDigitalTimebase before this is called.
uint32_t DigitalTimeToTicks(double seconds) { return TruncateTicks(seconds / gDigital.tickLength); }

// Completes a delay triple in which a negative value means not given, using the two scale options.
// With scales 0.4 and 1.6 a typical value of 10 gives 4 and 16, and a maximum of 16 alone gives
// back 10 and 4. If nothing is given, the results stay negative and convert to 0 ticks.
void ResolveMinTypMax(double min, double typ, double max, uint32_t out[3]) {
  const double mnty = gSimOptions.DIGMNTYSCALE, tymx = gSimOptions.DIGTYMXSCALE;
  if (typ >= 0) {
    if (min < 0) min = typ * mnty;
    if (max < 0) max = typ * tymx;
  } else if (min < 0) {
    typ = max / tymx;
    min = typ * mnty;
  } else if (max >= 0) {
    // With both ends known the typical value is their midpoint and the scales are not used.
    typ = (min + max) / 2;
  } else {
    typ = min / mnty;
    max = typ * tymx;
  }
  out[0] = DigitalTimeToTicks(min);
  out[1] = DigitalTimeToTicks(typ);
  out[2] = DigitalTimeToTicks(max);
}

// Completes a triple without the scale options: a missing minimum is 0, and a missing maximum
// takes the typical value, or the minimum if there is none. A typical value of 5 alone gives 0, 5,
// 5, and a minimum of 2 alone gives 2, 2, 2.
void ResolveTimingTriple(double min, double typ, double max, uint32_t out[3]) {
  if (min < 0) min = 0;
  // The maximum must be filled in before the typical value, whose midpoint is computed from it.
  if (max < 0) max = typ > 0 ? typ : min;
  if (typ < 0) typ = (min + max) / 2;
  out[0] = DigitalTimeToTicks(min);
  out[1] = DigitalTimeToTicks(typ);
  out[2] = DigitalTimeToTicks(max);
}

namespace {

// The D/A side of an interface works against the interface's own switching
// time: the gate's delays lose the I/O model's TSWLH and TSWHL.
void CompensateInterfaceDelays(int p) {
  DigitalNetlist& D = gDigital;
  const int cls = D.primClass[size_t(p)];
  if (cls != kClassGate && cls != kClassTristate) return;
  const int partIndex = D.primPart[size_t(p)];
  if (partIndex < 0) return;
  const DigitalPart& part = D.circuit.parts[size_t(partIndex)];
  // The blanks belong to the attribute's name, since Attribute compares names exactly.
  const std::string* flag = part.Attribute(" ISDTOA ");
  if (!flag || flag->empty() || (*flag)[0] != 'T') return;
  const int level = GetPartIoLevel(part);
  const DigitalModel* io = ModelOf(D.primIoModel[size_t(p)]);
  uint32_t* w = D.timingWords.data() + D.timingStart[size_t(p)];
  const uint32_t lh = DigitalTimeToTicks(ModelValue(io, kIoTswlh1 + level - 1));
  const uint32_t hl = DigitalTimeToTicks(ModelValue(io, kIoTswhl1 + level - 1));
  const int words = level == 1 ? 3 : 1;
  for (int k = 0; k < words; ++k) {
    // The low-to-high words start at 0 and the high-to-low words at 3. Ticks are unsigned, so a
    // delay shorter than the switching time is set to 0; 5 - 8 would otherwise wrap to a huge
    // delay.
    w[k] = w[k] > lh ? w[k] - lh : 0;
    w[3 + k] = w[3 + k] > hl ? w[3 + k] - hl : 0;
  }
}

}  // namespace

// Fills the timing words of each primitive from the model values in seconds. The values themselves
// are not changed, so the conversion can be repeated after a new time base;
// CompensateInterfaceDelays then works on fresh words and does not subtract twice.
void ConvertDigitalTimingToTicks() {
  DigitalNetlist& D = gDigital;
  for (int p = 1; p <= D.primCount; ++p) {
    const int cls = D.primClass[size_t(p)];
    const int begin = D.timingStart[size_t(p)];
    const int size = D.timingStart[size_t(p) + 1] - begin;
    const double* v = D.timingValues.data() + begin;
    uint32_t* w = D.timingWords.data() + begin;
    // The bridges and the classless primitives are passed over, and their words keep what they
    // held.
    if (cls < kClassAdc || size <= 0) continue;
    // Tells which triples are completed by ResolveTimingTriple and which by the scaling rule. The
    // index is the offset of a triple's first word, so the listed numbers are multiples of 3 and
    // must follow the layout of the model's parameters.
    auto isTimeTriple = [&](int index) {
      static constexpr int kEdge[] = {6, 15, 18, 21, 24, 27};
      static constexpr int kGated[] = {6, 21, 24, 27, 30};
      if (cls == kClassDac) return true;
      if (cls == kClassEdgeFF) return std::find(std::begin(kEdge), std::end(kEdge), index) != std::end(kEdge);
      if (cls == kClassGatedFF) return std::find(std::begin(kGated), std::end(kGated), index) != std::end(kGated);
      return false;
    };
    // The RAM words are single times without a minimum, typical and maximum; a missing one becomes
    // 0.
    if (cls == kClassRam) {
      for (int k = 0; k < size; ++k) w[k] = DigitalTimeToTicks(v[k]);
      continue;
    }
    // Only the first six PLD words are delays. The words after them are converted separately below
    // because they are counts, which must not be divided by the tick length.
    const int triples = cls == kClassPld ? 6 : size;
    for (int k = 0; k + 2 < triples; k += 3) {
      if (isTimeTriple(k)) ResolveTimingTriple(v[k], v[k + 1], v[k + 2], w + k);
      else ResolveMinTypMax(v[k], v[k + 1], v[k + 2], w + k);
      if (cls == kClassDac)
        for (int j = 0; j < 3; ++j) w[k + j] = std::max<uint32_t>(w[k + j], 10);
    }
    if (cls == kClassPld)  // OFFSET, COMPOFFSET, INSCALE, OUTSCALE are counts
      for (int k = 6; k < size; ++k) w[k] = v[k] > 0 ? static_cast<uint32_t>(v[k]) : 0;
    CompensateInterfaceDelays(p);
  }
  ConvertLogicPrimitiveTimes();
  ComputeLoadDelays();
}

// Computes for each output slot the extra delay its load causes, once for each final level.
// ScheduleDigitalEvent adds it to events that lie in the future. It needs the load table and the
// tick length.
void ComputeLoadDelays() {
  DigitalNetlist& D = gDigital;
  auto f = [&](double r) {
    const double v = std::log(2.0) * r / D.tickLength;
    return v >= 1000 ? 100.0 : v;
  };
  for (int p = 1; p <= D.primCount; ++p) {
    const DigitalModel* io = ModelOf(D.primIoModel[size_t(p)]);
    for (int k = 0; k < OutputCount(p); ++k) {
      const int node = std::abs(D.pinList[size_t(OutputsBegin(p) + k)]);
      // The load starts with the output's own value and grows by the input load of each primitive
      // on the node. Empty and repeated entries are 0 and add nothing.
      double c = ModelValue(io, kIoOutld);
      for (int s = D.loadStart[size_t(node)]; s < D.loadStart[size_t(node) + 1]; ++s) {
        const int q = D.loadPrim[size_t(s)];
        if (q == 0) continue;
        const int kind = D.primKind[size_t(q)];
        if (kind == kDigLogicExp || kind == kDigPinDly || kind == kDigConstraint) continue;
        c += ModelValue(ModelOf(D.primIoModel[size_t(q)]), kIoInld);
      }
      // The slot is numbered as in FindOutputSlot, so both lead to the same output.
      const size_t slot = size_t(D.outputEnd[size_t(p)] - OutputCount(p) + k);
      D.outLoadDelayLow[slot] = static_cast<uint32_t>(std::max(0.0, std::trunc(c * f(ModelValue(io, kIoDrvl)))));
      D.outLoadDelayHigh[slot] = static_cast<uint32_t>(std::max(0.0, std::trunc(c * f(ModelValue(io, kIoDrvh)))));
    }
  }
}

// ---- output slots ----------------------------------------------------------------

int FindOutputSlot(int prim, int node) {
  // Returns the output slot of a primitive on a node, or -1 if the primitive is out of range or
  // has no output there. The search runs from the last output, so if two outputs share a node the
  // later one is found.
  const DigitalNetlist& D = gDigital;
  if (prim <= 0 || prim > D.primCount) return -1;
  const int count = OutputCount(prim);
  const int first = OutputsBegin(prim);
  for (int k = count - 1; k >= 0; --k)
    if (std::abs(D.pinList[size_t(first + k)]) == node) return D.outputEnd[size_t(prim)] - count + k;
  return -1;
}

// A primitive without an output on the node reads as X, so callers need no test of their own.
DigitalState GetOutDrive(int prim, int node) {
  const int s = FindOutputSlot(prim, node);
  return s < 0 ? kStateX : gDigital.outDrive[size_t(s)];
}

// Records what the output drives now. InitOutput writes the slot directly and so is not held back
// by the exception for pull resistors.
void SetOutDrive(int prim, int node, DigitalState state) {
  const int kind = gDigital.primKind[size_t(prim)];
  if (kind == kDigPullup || kind == kDigPulldn) return;  // a pull resistor keeps its value
  const int s = FindOutputSlot(prim, node);
  if (s >= 0) gDigital.outDrive[size_t(s)] = state;
}

// The state the output is heading for, which differs from its drive while an event waits.
DigitalState GetOutPending(int prim, int node) {
  const int s = FindOutputSlot(prim, node);
  return s < 0 ? kStateX : gDigital.outPending[size_t(s)];
}

void SetOutPending(int prim, int node, DigitalState state) {
  const int s = FindOutputSlot(prim, node);
  if (s >= 0) gDigital.outPending[size_t(s)] = state;
}

// 0 stands both for no waiting event and for no such output.
uint32_t GetOutEventTick(int prim, int node) {
  const int s = FindOutputSlot(prim, node);
  return s < 0 ? 0 : gDigital.outEventTick[size_t(s)];
}

void SetOutEventTick(int prim, int node, uint32_t tick) {
  const int s = FindOutputSlot(prim, node);
  if (s >= 0) gDigital.outEventTick[size_t(s)] = tick;
}

// Sets drive and pending state together, so that the output starts with no transition under way.
void InitOutput(int prim, int node, DigitalState state) {
  const int s = FindOutputSlot(prim, node);
  if (s >= 0) gDigital.outDrive[size_t(s)] = gDigital.outPending[size_t(s)] = state;
}

// ---- node resolution ----------------------------------------------------------------

int DriverStrength(int slot, int node, int state, int prim) {
  // Here slot is an index into the driver tables, whereas s below is an output slot. The level
  // comes from the state stored for the output where there is one, and the given state is only the
  // fallback.
  const DigitalNetlist& D = gDigital;
  if (slot >= 0 && D.driverKind[size_t(slot)] == kDigPinDly)
    return PinDelayOutputStrength(prim, node, FinalDigitalLevel(state) != kLevel0);
  const int s = FindOutputSlot(prim, node);
  const int level = FinalDigitalLevel(s >= 0 ? D.outDrive[size_t(s)] : state);
  return level != kLevel0 ? D.strengthHigh[size_t(prim)] : D.strengthLow[size_t(prim)];
}

// Queues a node for load evaluation unless an entry at or beyond the cursor already covers it.
// With the cursor at 3, a node listed at 5 is not added again, while one listed at 2 is, because
// its loads have been evaluated with the older state.
int AddChangedNode(int node) {
  DigitalNetlist& D = gDigital;
  const size_t at = D.listedAt[size_t(node)];
  // listedAt is not reset when the list is cleared, so the entry itself must be compared before
  // the stored position is believed.
  if (at >= D.changedCursor && at < D.changedNodes.size() && D.changedNodes[at] == node) return 0;
  D.listedAt[size_t(node)] = D.changedNodes.size();
  D.changedNodes.push_back(node);
  return 0;
}

// Gives a primitive's output a new state and works out what the node becomes. The state parameter
// is also a result: it returns the resolved state, not what the primitive drives. Node 0 is
// ignored and leaves state as it was.
int ResolveNodeDrivers(int strengthLow, int strengthHigh, int node, int prim, DigitalState& state) {
  DigitalNetlist& D = gDigital;
  if (node == 0) return 0;
  D.strengthLow[size_t(prim)] = static_cast<uint8_t>(strengthLow);
  D.strengthHigh[size_t(prim)] = static_cast<uint8_t>(strengthHigh);
  SetOutDrive(prim, node, state);
  const int first = D.driverStart[size_t(node)];
  const int count = D.driverCount[size_t(node)];
  int level, strength;
  if (count > 1) {
    int best = 0, second = 0;
    // Starting from the incoming state matters when no driver has any strength: both levels then
    // agree and the node does not turn to X by mistake.
    int bestState = state, secondState = state;
    for (int s = first; s < first + count; ++s) {
      const int q = D.driverPrim[size_t(s)];
      if (q == 0) continue;
      const int candidate = q == prim ? state : GetOutDrive(q, node);
      const int c = DriverStrength(s, node, candidate, q);
      if (c > best) {
        second = best;
        secondState = bestState;
        best = c;
        bestState = candidate;
      } else if (c > second) {
        second = c;
        secondState = candidate;
      }
    }
    level = LevelOf(bestState);
    // The strongest driver wins only if it beats the runner-up by more than DIGOVRDRV, or if both
    // agree. With a margin of 3, a 1 at strength 40 against a 0 at 38 gives X, but against a 0 at
    // 30 it gives 1.
    if (second >= best - gSimOptions.DIGOVRDRV && LevelOf(secondState) != level) level = kLevelX;
    strength = best;
  } else {
    level = LevelOf(state);
    int slot = first;
    strength = DriverStrength(slot, node, state, prim);
  }
  const DigitalState resolved = MakeState(level, strength);
  state = resolved;
  // An unchanged node is neither queued nor logged, which is what lets the repeated passes come to
  // an end.
  if (resolved == D.nodeState[size_t(node)]) return 0;
  // Tells the settling loop and the zero-delay loop that another pass is needed.
  D.stable = false;
  // The settling pass follows changes through the changed-node list too;
  // only a time point logs them for a rejected step.
  if (int e = AddChangedNode(node)) return e;
  // Logging must come before the assignment below, because the record takes the old state from the
  // node table.
  if (!gEngine.OpPhaseActive)
    if (int e = LogNodeChange(node, prim, D.now, resolved)) return e;
  D.nodeState[size_t(node)] = resolved;
  return 0;
}

// ---- run start ----------------------------------------------------------------------

void InitDigitalOutputs() {
  // Gives each output and its node a starting state: pulls and PLD outputs begin at a level, the
  // others at X. On a shared node the last primitive in order decides the node's state for now.
  DigitalNetlist& D = gDigital;
  for (int p = 1; p <= D.primCount; ++p) {
    const int kind = D.primKind[size_t(p)];
    DigitalState s = kStateX;
    switch (kind) {
      case kDigPullup: case kDigPland: case kDigPlnor: case kDigPlnxor:
      case kDigPlandc: case kDigPlnorc: case kDigPlnxorc:
        s = MakeState(kLevel1, D.strengthHigh[size_t(p)]);
        break;
      case kDigPulldn: case kDigPlor: case kDigPlxor: case kDigPlnand:
      case kDigPlorc: case kDigPlxorc: case kDigPlnandc:
        s = MakeState(kLevel0, D.strengthLow[size_t(p)]);
        break;
      default:
        break;
    }
    for (int k = 0; k < OutputCount(p); ++k) {
      const size_t slot = size_t(D.outputEnd[size_t(p)] - OutputCount(p) + k);
      const int node = std::abs(D.pinList[size_t(OutputsBegin(p) + k)]);
      // Written directly because SetOutDrive refuses pull resistors, which get their lasting value
      // here.
      D.outDrive[slot] = D.outPending[slot] = s;
      D.nodeState[size_t(node)] = D.nodePending[size_t(node)] = D.nodePrevious[size_t(node)] = s;
    }
  }
  // The constant nodes come last so that they override whatever the outputs set. The order is 1,
  // 0, X.
  static constexpr DigitalState kConstant[3] = {kState1, kState0, kStateX};
  for (int k = 0; k < 3; ++k) {
    const int node = D.circuit.constantNodes[k];
    if (node > 0 && node <= D.nodeCount)
      D.nodeState[size_t(node)] = D.nodePending[size_t(node)] = D.nodePrevious[size_t(node)] = kConstant[k];
  }
  D.warningCount = 0;
}

void InitFlipFlopStates() {
  DigitalNetlist& D = gDigital;
  const int init = gSimOptions.DIGINITSTATE;
  // Any setting other than 0 or 1 starts the flip-flops at X.
  const int level = init == 0 ? kLevel0 : init == 1 ? kLevel1 : kLevelX;
  for (FlipFlopRecord& f : D.flipFlops) {
    std::fill(std::begin(f.ticks), std::end(f.ticks), 0u);
    const int p = f.prim;
    const int first = OutputsBegin(p);
    // Set-up stored the inverted output first, so the two entries must be read in this order.
    const int qb = std::abs(D.pinList[size_t(first)]), q = std::abs(D.pinList[size_t(first) + 1]);
    const int high = D.strengthHigh[size_t(p)], low = D.strengthLow[size_t(p)];
    const DigitalState qs = MakeState(level, level != kLevel0 ? high : low);
    const DigitalState qbs = MakeState(GateNot(level), level != kLevel0 ? low : high);
    D.nodeState[size_t(q)] = D.nodePending[size_t(q)] = D.nodePrevious[size_t(q)] = qs;
    D.nodeState[size_t(qb)] = D.nodePending[size_t(qb)] = D.nodePrevious[size_t(qb)] = qbs;
    // The output slots must match the nodes, or the first evaluation would see a transition that
    // never took place.
    InitOutput(p, q, qs);
    InitOutput(p, qb, qbs);
  }
}

// Resolves one driver of a shared node at the start of a run. The operating-point flag is raised
// meanwhile so that ResolveNodeDrivers does not log the change for a rejected step, and is then
// put back to its former value.
void StartWiredNode(int prim, int node, DigitalState state, int strengthLow, int strengthHigh) {
  DigitalNetlist& D = gDigital;
  const int op = gEngine.OpPhaseActive;
  gEngine.OpPhaseActive = 1;
  ResolveNodeDrivers(strengthLow, strengthHigh, node, prim, state);
  gEngine.OpPhaseActive = op;
  // All three node states take the wired result, so the start does not look like a transition.
  D.nodePending[size_t(node)] = D.nodePrevious[size_t(node)] = D.nodeState[size_t(node)];
}

// Turns the events at tick 0 into starting states. They are read but not taken out of the list,
// and the walk ends at the first entry with a later tick.
void ApplyInitialDigitalEvents() {
  DigitalNetlist& D = gDigital;
  for (TimePoint* e = TimePointList.head; e && e->tick == 0; e = e->next) {
    if (!e->isDigital || e->node <= 0 || e->node > D.nodeCount) continue;
    const size_t node = size_t(e->node);
    if (D.driverCount[node] > 1) {
      StartWiredNode(e->primitive, e->node, static_cast<DigitalState>(e->state), e->strengthLow, e->strengthHigh);
      // StartWiredNode only sets what the output drives, so its pending state has to follow here.
      SetOutPending(e->primitive, e->node, static_cast<DigitalState>(e->state));
      continue;
    }
    // With a single driver there is nothing to weigh, so the level is taken at full strength.
    const DigitalState s = MakeState(LevelOf(e->state), kFullStrength);
    D.nodeState[node] = D.nodePending[node] = D.nodePrevious[node] = s;
    InitOutput(e->primitive, e->node, s);
  }
  // Resolving shared nodes has queued them as changed; the list is emptied so that the first
  // evaluation does not take them for activity.
  D.changedNodes.clear();
  D.changedCursor = 0;
}

}  // namespace kv
