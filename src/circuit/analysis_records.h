// The analysis state a circuit file carries: the limits of the three
// analyses, their curve rows, stepped parameters, Monte Carlo options and the
// DSP and transfer-function settings. The analyses and plot windows own these
// records; they live here because the circuit file below them reads and
// writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

constexpr int kAnalysisCount = 3;  // 0 transient, 1 AC, 2 DC
constexpr int kStepParamsPerAnalysis = 20;

// Limits texts of one analysis with the settings stored beside them. The
// field order is the order of the limits dialog.
struct AnalysisLimits {
  std::vector<std::string> fields;
  uint32_t option = 0;          // "OPT" option word
  bool plusMark = false;
  bool horizontalCursor = false;
  bool listTemperature = false;  // "Temperature Type" List (else Linear)
  uint16_t sweep1Mode = 0, sweep2Mode = 0;  // DC: 0x1000 linear, 0x2000 log, 0x3000 list, 0 auto/none
};
// Transient: 0 Time Range, 1 Maximum Time Step, 2 Number of Points, 3 Temperature.
struct CTransientLimits : AnalysisLimits {
  CTransientLimits() { fields.resize(4); option = 0x78; }
  // A SPICE deck's TSTART: the run still starts at TMIN (0), as the circuit
  // it describes was switched on then; only its value tables begin here.
  double printStart = 0.0;
};
// AC: 0 Frequency Range, 1 Number of Points, 2 Temperature, 3 Maximum Change,
// 4 Noise Input, 5 Noise Output.
struct CACLimits : AnalysisLimits {
  CACLimits() { fields.resize(6); option = 0x78; }
};
// DC: 0 V2 Range, 1 V2 Name, 2 V1 Range, 3 V1 Name, 4 Points, 5 Temperature,
// 6 Maximum Change.
struct CDCLimits : AnalysisLimits {
  CDCLimits() { fields.resize(7); option = 0x18; }
};

// Default X expression of a new or empty curve row: "T" (transient), "F"
// (AC), "DCINPUT1" (DC).
constexpr const char* DefaultXExpression(int analysis) {
  return analysis == 1 ? "F" : analysis == 2 ? "DCINPUT1" : "T";
}

// Curve-row option bits.
constexpr uint32_t kRowOutput = 0x20, kRowLinearX = 0x40, kRowLinearY = 0x80;

struct AnalysisCurveRow {
  uint32_t options = 0;
  int aliasId = 0;
  char plotGroup = 0;
  std::string xExpr, yExpr, xRange, yRange;
  std::string rangeGridX, rangeBoldX, rangeGridY, rangeBoldY;
  std::string vfmtX, vfmtY, sfmtX, sfmtY;
  int lineWidth = 1;
  int chartType = 0;  // 0 rectangular, 1 polar, 2 Smith
  bool showDataPoints = false;
  std::string dataPoints;
  std::string pattern;  // line-pattern name
  bool rainbow = false;
  // Palette colours (0 Black); -1: none chosen, the plot takes a default.
  int lineColour = -1, textColour = -1;
  std::string slopeCalculation;
};

// The line (and text) colour of the preferences' default curve style
// `index` (taken modulo ten).
int DefaultCurveColour(int index);
// A new row's look: the preferences' default curve style `index` (modulo
// ten: colours, line width, pattern, rainbow) and default slope calculation.
void SetDefaultStyle(AnalysisCurveRow& row, int index);
// Empty value and scale formats take the preferences' defaults of their
// axis; true when any was empty.
bool FillDefaultFormats(AnalysisCurveRow& row);
// The smallest curve number from 1 up that no row uses.
int NextCurveNumber(const std::vector<AnalysisCurveRow>& rows);

// Stepped-parameter flag bits.
constexpr uint32_t kStepLog = 0x01, kStepLinear = 0x02, kStepModel = 0x04, kStepComponent = 0x08,
                   kStepOn = 0x10, kStepSymbolic = 0x20, kStepList = 0x40;

struct StepParam {
  std::string name, param, from, to, value;
  uint32_t flags = kStepLinear | kStepComponent;
  int device = 0;

  // What a run makes of the record (never stored): its target in the built
  // circuit, its values and its place in the cases. The target pointers
  // live as long as the build they were resolved in.
  uint32_t mode = 0;               // flags & (kStepLog | kStepLinear | kStepList)
  int modelType = -1;              // the type a model target names
  int targetModelType = -1;        // the type of the resolved model
  int paramIndex = -1;             // in the model type's parameter table
  double fromValue = 0.0, toValue = 0.0, stepValue = 0.0;
  bool rebuildNeeded = false;      // a new value reaches the circuit only by a rebuild
  bool structureChanged = false;   // the last change alters the circuit's equations
  std::vector<double> listValues;
  std::vector<std::string> listTexts;  // a symbolic list keeps its texts
  std::string upperTarget, modelName;
  double* target = nullptr;        // direct: the number in the part's values
  double* nominalTarget = nullptr; // direct: the nominal value beside it, when the part keeps one
  int* givenTarget = nullptr;      // direct: the part's "given" mark of the number (MOSFET W, L)
  int savedGiven = 0;
  const char* partKeyword = nullptr;  // a line's constant the build takes from the run ("TD")
  double lastApplied = 0.0;
  int lastListPosition = 0;
  double savedNominal = 0.0;
  double current = 0.0;
  int listPosition = 0;
  bool direct = false;
  bool resolved = false;
  int stepCount = 0;
  int caseCounter = 0;
  bool hold = false;
};

// Monte Carlo options word: the distribution in the low two bits, the On bit.
constexpr uint32_t kMonteCarloOn = 0x1000, kMonteCarloDistribution = 3;
enum MonteCarloDistribution : int { kDistributionGauss = 1, kDistributionUniform = 2, kDistributionWorstCase = 3 };

struct MonteCarloOptions {
  uint32_t word = 1;  // kMonteCarloOn; low two bits the distribution (1 Gauss, 2 uniform, 3 worst case)
  std::string runs;
  std::string performance;  // "Report When": the condition that writes a failure report
};

struct DspSettings {
  bool on = false;
  std::string max, min, points;
};

struct TransferFunctionSettings {
  std::vector<std::string> outputs;
  std::string inputSource;
  bool placeText = false;
};

// The Watch window's expressions and the breakpoints of each analysis
// ("Watch" and "Breakpoint" sections of the circuit file).
struct WatchSettings {
  std::string format;  // the watch number format's text (empty: the preference's)
  std::vector<std::string> expressions[kAnalysisCount];
  int widthPercent[kAnalysisCount] = {80, 80, 80};  // the expression column, of the window's width
  std::vector<std::string> breakpoints[kAnalysisCount];
  std::vector<uint8_t> checks[kAnalysisCount];  // 1: the breakpoint is tested (as long as breakpoints)
};

// The sensitivity analysis's settings kept with the circuit: up to ten
// output expressions, the kind of input offered (kStepComponent,
// kStepModel or kStepSymbolic) and One (one input, results in the dialog)
// or Multiple (every selected input, results in a file).
constexpr int kSensitivityOutputs = 10;
struct SensitivitySettings {
  std::string outputs[kSensitivityOutputs];
  uint32_t paramType = kStepComponent;
  bool multiple = false;
};

// The optimiser's set-up of one analysis: the parameters it varies, the
// goals it measures after each run and the constraints a trial point must
// keep. Each block always holds at least four rows.
constexpr int kOptimizerMinimumRows = 4;
constexpr int kOptimizerConstraints = 4;
enum OptimizerMethod : int { kStandardPowell = 18937, kSteppingPowell = 18938 };
enum OptCriterionKind : int { kOptMinimizes = 0, kOptMaximizes = 1, kOptEquates = 2, kOptNone = 3 };

struct OptParamRow {
  // What it varies: "[*][DEC|OCT|LIN] part[(param)]", "type model(param)" or
  // "PARAM name"; a leading "*" keeps the row out of a run.
  std::string text, low, high, step;
  double stepPosition = 0.0;  // Stepping Powell: the start of the present grid point
  double optimized = 0.0;     // the best point found
  double current = 0.0;       // the point last tried (Apply writes it)
  bool active = false;        // takes part in the present run
  double lowValue = 0.0, highValue = 0.0, stepValue = 0.0;
};

struct OptCriterion {
  int kind = kOptNone;
  std::string expression;  // a performance function (or any expression) measured after a run
  double optimized = 0.0, current = 0.0, error = 0.0, toValue = 0.0;
  bool active = false;     // its expression was not empty in the present run
  std::string to;          // the target of an Equates criterion
};

struct OptimizerSetup {
  std::vector<OptParamRow> params = std::vector<OptParamRow>(kOptimizerMinimumRows);
  std::vector<OptCriterion> criteria = std::vector<OptCriterion>(kOptimizerMinimumRows);
  std::string constraints[kOptimizerConstraints];
  int method = kStandardPowell;
};

struct CircuitAnalysisState {
  CTransientLimits transient;
  CACLimits ac;
  CDCLimits dc;
  std::vector<AnalysisCurveRow> rows[kAnalysisCount];
  StepParam steps[kAnalysisCount][kStepParamsPerAnalysis];
  bool simultaneous[kAnalysisCount] = {false, false, false};
  MonteCarloOptions monteCarlo[kAnalysisCount];
  DspSettings dsp[2];  // transient, AC
  TransferFunctionSettings tf;
  WatchSettings watch;
  SensitivitySettings sens;
  OptimizerSetup optimizer[kAnalysisCount];
  std::string optimizerFormat;  // the number format of the optimiser's values ("" the default)

  AnalysisLimits& Limits(int analysis) {
    return analysis == 0 ? static_cast<AnalysisLimits&>(transient)
                         : analysis == 1 ? static_cast<AnalysisLimits&>(ac) : static_cast<AnalysisLimits&>(dc);
  }
};

// The analyses of a circuit window when it is first shown (a file read
// afterwards brings its own): three curve rows per analysis, plotted
// (transient: the first two in one plot; AC: the first two in plots 1 and
// 2; DC: the first), with linear axes but the AC frequency axis, each row
// in the default style of its index and a curve number of its own; the
// rows' expressions and the limits
// are left empty, to be filled from the circuit's nodes and the defaults
// when an analysis is entered.
void SetFirstShowAnalyses(CircuitAnalysisState& state);

}  // namespace kv
