// The DC sweep: variable 1 (inner) swept for every value of variable 2
// (outer); each point is the operating point of the circuit with the swept
// values in place. A variable is the DC value of a source, the temperature,
// a model parameter or a symbolic parameter.
#pragma once

#include <string>
#include <vector>

namespace kv {

class AnalysisRunHost;
struct ModelRecord;

enum DcVariableKind : int { kSweepNone = 0, kSweepParam = 1, kSweepTemperature = 2, kSweepModelParam = 3, kSweepSource = 4 };
enum DcMethod : int { kDcAuto = 0, kDcLinear = 0x1000, kDcLog = 0x2000, kDcList = 0x3000 };

struct DcSweepVariable {
  int kind = kSweepNone;
  int method = kDcLinear;
  std::string name;        // the name text as typed
  std::string paramName;   // kind 1
  double* target = nullptr;
  double end = 0.0, start = 0.0, step = 0.0, nominalStep = 0.0;
  std::vector<double> values;  // List
  int valueCount = 0;
  int valueIndex = 0;
  std::string modelName;   // kind 3
  int paramIndex = -1;
  int modelType = -1;
  double value = 0.0;      // the present value
};

struct DcSweepState {
  DcSweepVariable var[2];
  bool temperatureSwept = false;
  bool rebuildPerPoint = false;
  bool running = false;  // a DC sweep is running: a circuit built now takes its values
};
DcSweepState& GetDcSweep();

// Resolves the name text of variable `v` (0 or 1); the target, or null after
// a reported error (13582, 13583, 13584, 13530).
double* ParseDCSweepVariable(AnalysisRunHost& host, int v, bool report);

// The X text a DC curve whose X is DCINPUT1 shows: the first variable as
// "V(source)" or "I(source)", else its name as written ("TEMP", "PARAM
// name", "NPN QN(BF)").
std::string DcSweepXName(AnalysisRunHost& host);

// While a sweep runs, what a circuit built again during it takes: a model
// made for the build gets the present value of each model parameter variable
// of its type and name (also through a model derived from it that does not
// give the parameter itself), and a symbol swept by a variable is defined
// with the present value ("%g"), found by its qualified name. False when no
// variable sweeps the symbol.
void StoreDCSweptValues(ModelRecord& model);
bool SweptSymbolValue(const std::string& qualifiedName, std::string* value);

// The driver; returns the result of the run's finish.
int RunDCSweep(AnalysisRunHost& host);

}  // namespace kv
