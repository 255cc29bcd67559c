// Stepped parameters: a transient, AC or DC run repeated for a series of
// values of up to twenty circuit parameters (a part's value or parameter, a
// model parameter, a .DEFINE or .PARAM symbol), changed together or nested
// like the wheels of an odometer (the highest slot turns fastest). The
// records are the circuit's "Stepping" records; this is what a run does
// with them: find each target in the built circuit, count the cases, write
// each case's values and take them back.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

class NetlistCircuit;
struct CircuitAnalysisState;
struct DeviceRecord;
struct ModelRecord;
struct StepParam;

// The actions a record performs on its target.
enum StepAction : int {
  kStepBegin = 1,        // save the nominal, write From
  kStepNext = 2,         // the next value (or the current one again)
  kStepRestore = 3,      // write the saved nominal
  kStepReapply = 4,      // write the current value again (after a rebuild)
  kStepSaveNominal = 5,  // read the target's value as the nominal
};

// Run state shared by the drivers and the plot view.
struct SteppingState {
  bool active = false;       // at least one record resolved
  int totalCases = 1;        // runs per temperature
  int stepError = 0;         // left by the last action, 0 when none
  bool symbolStepping = false;  // a symbolic record resolved: rebuild at the next case
  bool simultaneous = false;
  StepParam* records = nullptr;  // the twenty records of the running analysis
  NetlistCircuit* circuit = nullptr;
  // The record whose tab the Stepping dialog shows first (a record that
  // failed its checks).
  int currentTab = 0;
  // While the optimiser runs its analyses, a failed record opens no dialog.
  bool optimising = false;
};
SteppingState& GetStepping();

// What the transfer function, the sensitivity analysis, Dynamic DC and the
// optimiser switch off for their single operating points and give back
// afterwards: the twenty stepped records' settings, Monte Carlo's options
// word and the Run Options mode (Normal) of an analysis.
struct SteppingBackup {
  uint32_t settings[20] = {};
  uint32_t monteCarlo = 0;
  uint32_t runOptions = 0;
  bool saved = false;
  void Clear() { *this = SteppingBackup{}; }
  void SaveAndDisable(CircuitAnalysisState& state, int analysis);
  void Restore(CircuitAnalysisState& state, int analysis);
};

// A part of the built circuit's top level by its upper-case name: false when
// there is none; else its model (when it names one) and its device, either
// null when it has none.
bool FindStepPart(NetlistCircuit& c, const std::string& upperName, ModelRecord** model, DeviceRecord** device);

// Finds the record's target in the built circuit and reads its values. 0
// when the record is usable or not stepped; 15055 after a reported failure
// (with `report`), or another code.
int ResolveStepParam(StepParam& s, NetlistCircuit& c, bool report);
// One action on a resolved record; returns the stepping error (0 none).
int ApplyStepParam(StepParam& s, int action, bool advance);
// The number of values a resolved record produces (1001 when too many).
int CountStepValues(const StepParam& s);

// Resolves and counts the records of the analysis in the built circuit and
// checks them together (duplicates, simultaneous counts, 1000 cases). Sets
// `active` and `totalCases`. 0, or 15055 after the first failure was
// reported (with `report`).
int PrepareStepping(CircuitAnalysisState& state, int analysis, NetlistCircuit& c, bool report);
// At the start of the cases of a temperature: every record takes From and
// keeps it for the first case.
int StartStepping();
// Before every run: each record's value for this case. `rebuild` is set when
// the new values reach the circuit only through a rebuild. 0 or the error.
int StepNextValues(bool* rebuild);
// After the cases of a temperature: every target gets its nominal back.
void RestoreAllSteps();
// After a rebuild: the present values into the new targets.
void ReapplyAllSteps();
// Forgets every resolution (stepping is off for the rest of the run).
void UnresolveAllSteps();
// Ends stepping for the run: no more records, no run values.
void EndStepping();
// While on, a circuit built during the run defines its stepped symbols and
// makes its stepped models with the run's present values, and with those a
// running DC sweep gives its symbols and model parameters.
void InstallStepRunValues(bool on);

// "target.parameter", or the target alone when the parameter is empty, or
// is "Value" and `force` is false.
std::string FormatStepTargetName(const StepParam& s, bool force);
// A record's present value as run labels show it: its list text for a
// symbolic list, else the number (FormatValueText).
// A run's value as captions and run labels write it: general form with 15
// significant digits, as many as a decimal value keeps through a double (17
// would show its rounding: 9.9999999999999995E-007 for 1u).
std::string FormatValueText(double value);
std::string FormatStepValue(const StepParam& s);
// The same of a value the record had (and its list position then).
std::string FormatStepValue(const StepParam& s, double value, int listPosition);
// True when a part's value is the target of a resolved record (the device
// loads then leave it alone).
bool FindStepSlotByTarget(const double* target);

}  // namespace kv
