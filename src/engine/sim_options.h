// Simulator option values (the rows of the Global Settings table that the
// engine reads) and the run values of the run drivers that the engine reads.
// Plain data: the settings and run-control subsystems own and edit them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine_modes.h"

namespace kv {

struct SimOption;

// The value types of the option rows.
enum SimOptionType : int { kOptionInteger = 1, kOptionReal = 2, kOptionFlag = 3 };
// The bits of the SPICE dialects whose ".OPTIONS" lines carry a row.
enum SpiceDialectBits : int { kOptionForPSpice = 0x01, kOptionForSpice2G = 0x02, kOptionForSpice3 = 0x40 };

// One row of the simulator-option table (the Global Settings): its dialog
// control, its name (also the settings key and the ".OPTIONS" keyword), the
// value it sets (a double for real rows, an int otherwise), the standard and
// the high-power default texts, the range a value is clamped to, its type,
// its dialects, and whether it may change while an analysis is current.
struct SimOptionRow {
  int controlId;
  const char* name;
  double SimOption::*real;
  int SimOption::*integer;
  const char* defaultText;
  const char* highPowerDefault;
  double minimum;
  double maximum;
  SimOptionType type;
  int dialects;
  bool editableDuringAnalysis;
};
constexpr int kSimOptionRowCount = 36;
extern const SimOptionRow kSimOptionRows[kSimOptionRowCount];
// The row of a name (compared without case), or null.
const SimOptionRow* FindSimOptionRow(const char* name);
// A value within the row's range: out of it the nearest end, no number at
// all (NaN) the lower end.
double ClampToOptionRange(const SimOptionRow& row, double value);

// The integration method (METHOD), beside the rows.
enum IntegrationChoice : int { kMethodGear = 0, kMethodTrapezoidal = 1 };

// The option values as the engine reads them; their defaults come from the
// table above (ResetSimOptions).
struct SimOption {
  double ABSTOL = 0, VNTOL = 0, RELTOL = 0, CHGTOL = 0, GMIN = 0, PIVREL = 0, PIVTOL = 0,
         TRTOL = 0;
  int ITL1 = 0, ITL2 = 0, ITL4 = 0;
  double RMIN = 0, TNOM = 0, DEFW = 0, DEFL = 0, DEFAD = 0, DEFAS = 0;
  int NUMERIC_DERIVATIVE = 0;
  int TRYTOCOMPACT = 0;
  int METHOD = kMethodTrapezoidal;  // an IntegrationChoice
  // The digital simulator's options.
  double DIGDRVF = 0, DIGDRVZ = 0, DIGFREQ = 0, DIGMNTYSCALE = 0, DIGOVRDRV = 0, DIGTYMXSCALE = 0;
  int DIGERRDEFAULT = 0, DIGERRLIMIT = 0, DIGINITSTATE = 0, DIGIOLVL = 0, DIGMNTYMX = 0, NOOUTMSG = 0;
  // Read by the output, Monte Carlo and model subsystems.
  double SD = 0;
  int WIDTH = 0, PERFORM_M = 0, PRIVATEDIGITAL = 0, PRIVATEANALOG = 0;
};

// The live option values.
extern SimOption gSimOptions;
// The values the program's settings give (the Global Settings). A circuit's
// build starts the live values from them and puts its .OPTIONS over them,
// so a circuit's options hold for its own runs, never for circuits built
// after it.
extern SimOption gSettingsSimOptions;
// Both to the defaults.
void ResetSimOptions();
// Sets one option from its text as the user gives it ("1pA", "TRAP");
// returns false for an unknown name or an unreadable value.
bool SetSimOption(SimOption& options, const char* name, const char* text);

// Run values of the run drivers that the engine and the device loads read.
struct RunValues {
  int currentAnalysis = -1;  // kAnalysisTransient, kAnalysisAc, kAnalysisDc; -1 none (SetCurrentAnalysis)
  double analysisNumber = -1.0;  // the same as the double ANALYSIS reads
  double TMIN = 0.0;         // transient start time, s
  double TMAX = 0.0;         // transient end time, s
  double timeRangeStart = 0.0;  // the circuit's transient time range, as TMIN and TMAX read it
  double timeRangeEnd = 0.0;
  double FMIN = 0.0;         // the circuit's AC start and end frequency, Hz
  double FMAX = 0.0;
  double dcSweepStart = 0.0;  // first and last value of the first DC sweep variable
  double dcSweepEnd = 0.0;
  double maxStep = 0.0;      // the run's maximum time step, s
  double lastAcceptedTime = 0.0;
  double acFrequency = 0.0;   // the present AC frequency, Hz
  double dcSweepValue = 0.0;  // the present DC sweep value
  int pointsSinceRestart = 0;
  int digitalTimePointState = kNoDigitalEvents;  // a DigitalTimePointState
  uint32_t digitalTick = 0;       // the tick of the point being solved
  bool stopRequested = false;
  int runMode = 0;                // 0 Normal, 1 Save, 2 Retrieve
  bool digitalSettlingRequest = false;
  // Temperature sweep of the current analysis.
  double runTemperature = 27.0;
  double temperatureStep = 0.0;
  double temperatureEnd = 27.0;
  bool temperatureIsList = false;
  double temperatureList[16] = {};
  int temperatureListCount = 0;
  int temperatureListIndex = 0;
  int monteCarloCase = 0;
  int keepRawParameters = 0;
  int keepOperatingPoint = 0;
  int runFailed = 0;
  // Hooks filled in by the run drivers and the UI; null means "not present".
  std::function<bool(const double* field)> isSteppingTarget;  // FindStepSlotByTarget
  std::function<bool()> pollRunKeys;                          // true = Esc pressed
  std::function<void(const std::string&)> numericOutput;      // numeric output file
};
extern RunValues gRunValues;
void ResetRunValues();
// The analysis now running (an AnalysisType), as the engine and the
// expression language's ANALYSIS read it.
void SetCurrentAnalysis(int analysis);

}  // namespace kv
