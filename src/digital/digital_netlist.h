// The digital simulator's tables: nodes with their states, drivers and
// loads, primitives with their pin lists, timing words and output slots, the
// records of the kinds that keep state, and the event bookkeeping of a run.
// All of it is module state (gDigital), built by SetUpDigitalSimulation from
// the digital parts the circuit build hands over, and freed with the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "digital/digital_state.h"

namespace kv {

// ---- what the circuit build hands over -------------------------------------

// One model as the build resolved it: its named values in the model type's
// table order, and the text of every text or state parameter ("" else).
struct DigitalModel {
  std::string name;
  std::string file;  // where the model statement was read
  std::vector<double> values;
  std::vector<std::string> texts;
};

// One digital part of the expanded circuit.
struct DigitalPart {
  int kind = 0;           // row of the component-kind table
  std::string name;       // qualified part name, used in messages
  std::vector<int> nodes; // per pin: digital node numbers, analog equation numbers for analog pins
  std::vector<std::string> nodeNames;  // per pin: the name of its node (stimulus files bind by name)
  std::vector<std::string> pinNames;   // per pin: the name LOGICEXP, PINDLY and CONSTRAINT texts use
  // Definition counts: LOGICEXP and PINDLY input pins (a PINDLY's paths,
  // enables and references) and output pins; PLD outputs; AO/OA inputs per
  // gate and gate count; PINDLY enable pins.
  int inputs = 0;
  int outputs = 0;
  int gates = 0;
  int enables = 0;
  std::vector<std::pair<std::string, std::string>> attributes;
  int timingModel = -1;   // MODEL for N and O parts, TIMING MODEL else; -1 none (already reported)
  int ioModel = -1;
  bool switchOn = false;  // DIGITAL SWITCH
  int source = -1;        // the caller's index of the part, handed back with errors

  // The attribute's text, or null when the part has none.
  const std::string* Attribute(const char* name) const;
};

struct DigitalCircuitInput {
  int nodeCount = 0;                  // digital nodes 1..nodeCount
  int constantNodes[3] = {-1, -1, -1};  // $D_HI, $D_LO, $D_X
  std::vector<DigitalPart> parts;
  std::vector<DigitalModel> models;
  bool inertialCancellation = false;  // options word bit 0x4000 at circuit build
  // Reads a named text file (stimulus files, JEDEC fuse maps): 0 with its
  // text and resolved path, else a message id (already reported or not).
  std::function<int(const std::string& name, std::string& text, std::string& path)> readFile;
};

// ---- component kinds and classes --------------------------------------------

enum DigitalKind : int {
  kDigN = 54, kDigO = 55, kDigAdc = 56, kDigDac = 57, kDigBuf = 58, kDigInv = 59, kDigAnd = 60,
  kDigNand = 61, kDigOr = 62, kDigNor = 63, kDigXor = 64, kDigNxor = 65, kDigAo = 74, kDigOa = 75,
  kDigAoi = 76, kDigOai = 77, kDigBuf3 = 78, kDigInv3 = 79, kDigAnd3 = 80, kDigNand3 = 81,
  kDigOr3 = 82, kDigNor3 = 83, kDigXor3 = 84, kDigNxor3 = 85, kDigJkff = 94, kDigDff = 95,
  kDigSrff = 96, kDigDltch = 97, kDigPullup = 98, kDigPulldn = 99, kDigDlyline = 100,
  kDigPland = 101, kDigPlor = 102, kDigPlxor = 103, kDigPlnand = 104, kDigPlnor = 105,
  kDigPlnxor = 106, kDigPlandc = 107, kDigPlorc = 108, kDigPlxorc = 109, kDigPlnandc = 110,
  kDigPlnorc = 111, kDigPlnxorc = 112, kDigRom = 113, kDigRam = 114, kDigStim = 117,
  kDigNbtg = 118, kDigPbtg = 119, kDigLogicExp = 120, kDigPinDly = 121, kDigConstraint = 122,
  kDigFstim = 124, kDigSwitch = 128, kDigState = 130,
};

enum DigitalClass : int {
  kClassNone = -1, kClassAtoD = 18, kClassDtoA = 19, kClassAdc = 20, kClassDac = 21,
  kClassGate = 22, kClassTristate = 23, kClassEdgeFF = 24, kClassGatedFF = 25, kClassDelay = 26,
  kClassPld = 27, kClassRom = 28, kClassRam = 29, kClassBtg = 30,
};

// The class of a digital kind (array gates are their base kind); -2 when
// the kind is not a digital primitive.
int DigitalKindClass(int kind);
// Number of named parameters of the model type a class reads.
int DigitalClassModelSize(int cls);
// 1 for the inverting kinds, read by the path tracing.
int KindInverts(int kind);

// Delay selections.
enum DelaySelect : int { kDelayMin = 1, kDelayTyp = 2, kDelayMax = 3, kDelayWorst = 4 };

// ---- records of the kinds that keep state -----------------------------------

struct FlipFlopRecord {
  int prim = 0;
  // preset change, preset release, clear change, clear release, clock (or
  // gate) falling, clock (or gate) rising, first data change, second data change
  uint32_t ticks[8] = {};
  bool dataChangedOutput = false;
  // The outputs an evaluation computed for the second output to read.
  DigitalState q = 0, qb = 0;
  int family = 0;
  // The clock edge last evaluated: its tick and the Q level it found. An
  // edge is looked at again when another input changes at the same instant
  // and in each zero-delay pass of that instant; every look starts from the
  // Q before the edge, so a toggle toggles once per edge (-1: none yet).
  uint32_t edgeTick = 0;
  int edgeOldQ = -1;
  // The known level the clock had when it last became unknown (-1: it has
  // had none since the run began).
  int clockBeforeUnknown = -1;
};

struct AtoDBridge {
  int prim = 0, part = 0;
  int digitalNode = 0, interfaceNode = 0, referenceNode = 0;
  int currentRow = 0, newRow = 0, lastRow = 0;
  bool hazardReported = false;
  int model = -1;  // interface model (index into the input's models)
  std::vector<double> values;  // its values (RLOAD raised from GMIN)
};

struct DtoABridge {
  int prim = 0, part = 0;
  int digitalNode = 0, interfaceNode = 0, highNode = 0, lowNode = 0;
  int initialLevel = kLevelX;
  int model = -1;
  int currentRow = 0, previousRow = -1, lastRow = 0;
  double switchingTime = 1e-11, changeTime = 0.0;
  double lowTarget = 0, lowStart = 0, highTarget = 0, highStart = 0;
  double lowValue = 1, highValue = 1;  // resistances in use
};

struct AdcRecord {
  int prim = 0, part = 0;
  int inputNode = 0, referenceNode = 0, groundNode = 0;
  int convertNode = 0, statusNode = 0, overRangeNode = 0;
  int bits = 0;
  std::vector<int> dataNodes;  // entry k has weight 2^k
  int code = 0, previousCode = 0;
  bool convertRequest = false;
  int delaySelect = kDelayTyp;
};

struct DacRecord {
  int prim = 0, part = 0;
  int outputNode = 0, referenceNode = 0, groundNode = 0;
  int bits = 0;
  std::vector<int> inputNodes;  // pin order: the last one least significant
  int branch = 0;               // the output source's branch equation
  const struct DeviceRecord* device = nullptr;  // that source's record
  double changeTime = 0, previousChangeTime = 0;
  int64_t oldSum = 0, sum = 0, savedOldSum = 0, savedSum = 0;
  int64_t newSum = 0;  // the input word as the bits stand now
  int64_t stampedSum = 0;  // the word the last load pass stamped
  int delaySelect = kDelayTyp;
};

struct StimulusProgram;
struct LogicPrimitive;
struct PldDataRecord;

// One digital event as the undo log keeps it.
struct EventUndoRecord {
  uint32_t tick = 0;
  int32_t node = 0, prim = 0;
  // 0 stored in the list, 1 taken from it and applied, 2 applied at once,
  // 3 a later event of the same output taken out (superseded by this step)
  int action = 0;
  DigitalState state = 0, pending = 0, previous = 0;
  uint8_t strengthLow = 0, strengthHigh = 0;
};

struct NodeChangeRecord {
  int32_t node = 0, prim = 0;
  DigitalState newState = 0, oldState = 0, oldPending = 0;
  uint32_t tick = 0;
};

// ---- the module state ---------------------------------------------------------

struct DigitalNetlist {
  bool exists = false;
  DigitalCircuitInput circuit;  // the parts and models, kept for the run
  int nodeCount = 0;            // digital nodes including the CONSTRAINT nodes

  // Node tables, 1-based, two spare entries.
  std::vector<DigitalState> nodeState, nodePending, nodePrevious;
  std::vector<uint8_t> nodeFeedsAnalog;
  std::vector<int32_t> driverCount, driverStart, driverPrim, driverKind;
  std::vector<int32_t> loadCount, loadStart, loadPrim;

  // Primitive tables, 1-based.
  int primCount = 0;
  std::vector<int32_t> primKind, primClass, pinStart, pinList, primPart, primDelaySelect;
  std::vector<int32_t> primIoModel, primTimingModel, primData;
  std::vector<int32_t> timingStart;  // primTiming of p: timingWords[timingStart[p] ..]
  std::vector<uint32_t> timingWords;
  std::vector<double> timingValues;  // the timing model's values behind the words
  std::vector<uint8_t> strengthLow, strengthHigh, nominalStrengthLow, nominalStrengthHigh;
  std::vector<int32_t> outputEnd;

  // Output slots (0-based; primitive p owns outputEnd[p-1] .. outputEnd[p]-1).
  std::vector<DigitalState> outDrive, outPending;
  std::vector<uint32_t> outEventTick, outLoadDelayLow, outLoadDelayHigh;

  std::vector<int32_t> changedNodes;
  size_t changedCursor = 0;
  std::vector<size_t> listedAt;  // per node: where it was last appended to changedNodes

  // Records of the kinds that keep state.
  std::vector<FlipFlopRecord> flipFlops;
  std::vector<AtoDBridge> atodBridges;
  std::vector<DtoABridge> dtoaBridges;
  std::vector<AdcRecord> adcs;
  std::vector<DacRecord> dacs;
  std::vector<std::unique_ptr<LogicPrimitive>> logicPrimitives;
  std::vector<std::unique_ptr<PldDataRecord>> pldData;
  std::vector<std::unique_ptr<StimulusProgram>> stimuli;
  std::vector<int32_t> stimulusPrims;  // the primitive of each program

  // Time base.
  double tickLength = 1e-9;
  double tickOrigin = 0.0;
  uint32_t eventHorizon = 1000000000u;
  double dtoaRampFactor = 0.05;

  // Event processing of a run.
  uint32_t now = 0;
  bool stable = true;
  bool recording = true;
  bool pathAnalysis = false;
  int outputOrdinal = 0;
  bool outputChanged = false;
  bool firstTimePoint = true;   // no time point of the run accepted yet
  bool fromInitialStates = false;  // the run has no operating point: its first point evaluates every primitive
  bool changedOnAccept = false;  // the last accepted point changed node states (A/D bridges, ADCs)
  std::vector<EventUndoRecord> eventLog;
  std::vector<NodeChangeRecord> nodeLog;

  // The logic's state as an operating point began: every Newton pass of
  // that operating point settles from it with the A/D levels of its own
  // iterate, so a level seen only on the way (the 0 V every node reads in
  // the first pass) leaves nothing behind in a flip-flop or a latch.
  struct OperatingPointStart {
    bool kept = false;
    std::vector<DigitalState> nodeState, nodePending, nodePrevious, outDrive, outPending;
    std::vector<uint8_t> strengthLow, strengthHigh;
  } opStart;
  // Per node: the index in nodeLog of its latest record (stale once the log
  // is emptied: a record of another node stands there then, or none).
  std::vector<int32_t> lastNodeLog;
  std::vector<uint32_t> walkMark;  // per node: the walk that evaluated its loads last
  uint32_t walkId = 0;

  // Analog coupling flags (read by the engine after a digital time point).
  bool atodChanged = false, atodStepCut = false, dtoaChanged = false, dtoaRamping = false;
  bool dacInputChanged = false, adcConvertRequested = false;
  double atodStepFraction = 1e30, dtoaMaxStep = 1e30;

  int warningCount = 0;
  bool inertialCancellation = false;
};

extern DigitalNetlist gDigital;

// ---- set-up and run start -------------------------------------------------------

// Reports a message of the digital side on a part (the id's text with up to
// three texts inserted); returns 15055.
int ReportDigitalPartError(int partIndex, int id, const char* a = nullptr, const char* b = nullptr,
                           const char* c = nullptr);

// Builds every table from the digital parts; 0, 15055 (reported; `failedPart`
// names the part's source index, -1 when none) or 15002.
int SetUpDigitalSimulation(DigitalCircuitInput input, int* failedPart = nullptr);
// Appends a primitive for a part with its kind data and timing values; its
// pin list follows in pinList, closed by the output count. Its number.
int AppendPrimitive(int partIndex, int kind, int cls, int delaySelect);
// Frees every table and record.
void FreeDigitalSimulation();

void ComputeDriveStrengths();
void ComputeLoadDelays();
int GetPartDelaySelect(const DigitalPart& part);
int GetPartIoLevel(const DigitalPart& part);
// Sets the tick length (final time x 1e-9) and origin, shared with the
// time-point list.
void SetDigitalTimebase(double startTime, double finalTime);
void ConvertDigitalTimingToTicks();
// A duration in ticks, truncated; a time on the run's axis is
// DigitalTimeToTicks(t - tick origin).
uint32_t DigitalTimeToTicks(double seconds);
uint32_t TruncateTicks(double ticks);
// Resolution of a delay triple and of a time triple (negative = not given).
void ResolveMinTypMax(double min, double typ, double max, uint32_t out[3]);
void ResolveTimingTriple(double min, double typ, double max, uint32_t out[3]);

void InitDigitalOutputs();
void InitFlipFlopStates();
// A node that several outputs drive (two stimuli on one bus, a stimulus
// beside a gate) starts from what their first values resolve to, as a run
// resolves them: a driven 0 beside a stimulus that starts at Z is a 0.
void StartWiredNode(int prim, int node, DigitalState state, int strengthLow, int strengthHigh);
void ApplyInitialDigitalEvents();

// ---- nodes and output slots -------------------------------------------------------

inline int OutputCount(int prim) { return gDigital.pinList[size_t(gDigital.pinStart[size_t(prim) + 1] - 1)]; }
// The first output entry of the primitive's pin list.
inline int OutputsBegin(int prim) { return gDigital.pinStart[size_t(prim) + 1] - 1 - OutputCount(prim); }
// The output slot of (prim, node), -1 when the primitive does not drive it.
int FindOutputSlot(int prim, int node);
DigitalState GetOutDrive(int prim, int node);
void SetOutDrive(int prim, int node, DigitalState state);
DigitalState GetOutPending(int prim, int node);
void SetOutPending(int prim, int node, DigitalState state);
uint32_t GetOutEventTick(int prim, int node);
void SetOutEventTick(int prim, int node, uint32_t tick);
void InitOutput(int prim, int node, DigitalState state);
inline const uint32_t* PrimTiming(int prim) { return gDigital.timingWords.data() + gDigital.timingStart[size_t(prim)]; }

int DriverStrength(int slot, int node, int state, int prim);
int ResolveNodeDrivers(int strengthLow, int strengthHigh, int node, int prim, DigitalState& state);
int AddChangedNode(int node);

// ---- events (digital_events.cpp) ------------------------------------------------

int ScheduleDigitalEvent(uint32_t tick, int strengthLow, int strengthHigh, int node, int prim, DigitalState state);
int ProcessDigitalTimePoint(uint32_t tick);
int PropagateDigitalChanges(uint32_t tick);
void SyncPreviousStates();
int SettleDigital();
int EvaluateInitialStates();
void ProcessEventRecords();
int ClearDigitalEventHistory();
int LogNodeChange(int node, int prim, uint32_t tick, DigitalState newState);
void CancelPendingOutput(int node, int prim);
void CancelOutputEvents(int node, int prim);
void TrimOutputEvents(int node, int prim);
void MarkPendingEventUnknown(int node, int prim);
uint32_t FindPendingEventTick(int node, int prim);

// ---- evaluation (digital_gates.cpp, flip_flops.cpp) -------------------------------

int EvaluatePrimitive(int node, int prim, uint32_t tick);
int AndState(int kind, int first, int last);
int OrState(int kind, int first, int last);
uint32_t ScheduleGateOutput(uint32_t tick, int strengthLow, int strengthHigh, int node, int prim,
                            DigitalState state, const uint32_t* timing, int* error);
uint32_t SelectTransitionDelay(int presentState, int newLevel, int strengthLow, int strengthHigh, int delayIndex,
                               const uint32_t* timing);
// The delay chooser of a scheduled output: `delay(from, to, index)` gives
// the ticks of a transition. It refers to the caller's lambda, which
// outlives the call, and copies nothing: a std::function of the same
// lambda allocated for every event a clock edge schedules.
class DelayChooser {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, DelayChooser>)
  DelayChooser(const F& f)  // NOLINT(google-explicit-constructor): lambdas pass as they are
      : object_(&f), call_([](const void* o, int from, int to, int index) -> uint32_t {
          return (*static_cast<const F*>(o))(from, to, index);
        }) {}
  uint32_t operator()(int from, int to, int index) const { return call_(object_, from, to, index); }

 private:
  const void* object_;
  uint32_t (*call_)(const void*, int, int, int);
};

// Worst-case and plain scheduling with a delay chooser; used by gates,
// flip-flops and PINDLY outputs alike.
uint32_t ScheduleWithDelays(uint32_t tick, int strengthLow, int strengthHigh, int node, int prim, DigitalState state,
                            DelayChooser delay, int* error);

enum FlipFlopFamily : int {
  kFamilyOperatingPoint = 1, kFamilyPreset = 2, kFamilyClear = 3, kFamilyClock = 4, kFamilyData = 5,
  kFamilyNoChange = 6,
};
int EvaluateFlipFlop(int node, int prim, int ordinal, int* family, int* strengthLow, int* strengthHigh);
uint32_t ScheduleFlipFlopOutput(uint32_t tick, int strengthLow, int strengthHigh, int node, int prim,
                                DigitalState state, int family, int* error);

// ---- warnings (timing_checks.cpp) ---------------------------------------------------

bool DigitalWarningsEnabled();
// Writes one line of a digital warning to the run's numeric output.
void WriteDigitalWarningText(const std::string& text);
// One warning line: its %s takes the text, its %g the value (seconds).
void WriteWarningLine(const char* format, const char* text, double value);
void LogDigitalWarningHeader();
void LogDeviceName(int prim);
int CheckEdgeFlipFlopTiming(int prim, int check, uint32_t now, uint32_t earlier, const uint32_t* timing, int pin);
int CheckGatedFlipFlopTiming(int prim, int check, uint32_t now, uint32_t earlier, const uint32_t* timing, int pin);
// The text 13260 with the count, or "" when no note is to be shown.
std::string DigitalWarningCountText();

}  // namespace kv
