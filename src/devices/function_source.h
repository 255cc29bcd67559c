// Function sources (B elements, E and G with VALUE, the NFV and NFI parts): a
// current or voltage output whose value is an expression of node voltages and
// time. Each load evaluates the expression and its partial derivatives by the
// voltages it reads, and stamps the Newton linearisation
// y = y0 + sum dy/dx_i (x_i - x_i0).
#pragma once

#include <memory>
#include <vector>

#include "engine/device_lists.h"

namespace kv {

// A current a device stores (not a solution variable) that a function source
// reads, with the source's slope by it at the last load: in the AC analysis
// the current's small-signal value times the slope drives the output.
struct StoredCurrentSlope {
  const double* acCurrent = nullptr;  // real and imaginary part
  double derivative = 0.0;
};

// The value expression of a function source, with its symbolic derivatives
// by the solution variables it reads (dependency i: the source's
// dependencies[i].equation).
class FunctionExpression {
 public:
  virtual ~FunctionExpression() = default;
  // 0, or the evaluation's message id.
  virtual int Evaluate(double* value) = 0;
  // The symbolic derivative by dependency i: 0 with *d, -1 when there is
  // none (the load then perturbs the variable), or a message id.
  virtual int Derivative(size_t i, double* d) = 0;
  // The complex value in the AC analysis, its node operands read from the
  // AC solution; 0 or the evaluation's message id.
  virtual int EvaluateAc(double* re, double* im) = 0;
  // The slopes of the value by the currents it reads that devices store
  // (IC(Q1), I(D1)): one entry per such current, with the address of its
  // complex AC value; 0 or the evaluation's message id.
  virtual int StoredCurrentSlopes(std::vector<StoredCurrentSlope>* slopes) {
    slopes->clear();
    return 0;
  }
  // Advances the histories of the run-time functions the value holds (DEL,
  // SUM, SDT ...): step 1 starts a run afresh, 0 follows an accepted point.
  virtual int UpdateState(int step) { (void)step; return 0; }
};

// The part kinds of the two outputs.
enum class FunctionOutput : int { Current = 35, Voltage = 37 };

struct FunctionDependency {
  int equation = 0;  // node number (or branch equation) the expression reads
  double derivative = 0.0, lastDerivative = 0.0;
};

// The random number RND reads while a function source evaluates its value:
// one draw per load, so that the perturbed evaluations of the numeric
// derivatives see the same number as the value.
struct FunctionSourceRandom {
  bool active = false;
  int value = 0;
};
extern FunctionSourceRandom gFunctionSourceRandom;

struct FunctionSourceRecord : DeviceRecord {
  int outPos = 0, outNeg = 0;
  FunctionOutput kind = FunctionOutput::Voltage;
  int branch = 0;  // the voltage output's branch
  std::unique_ptr<FunctionExpression> value;
  std::vector<FunctionDependency> dependencies;
  std::vector<StoredCurrentSlope> storedCurrents;
  // The value reads RND: its output changes from point to point by design,
  // so it takes no part in the convergence test. The number RND gives is
  // drawn at the first load of every solve and kept through its iterations,
  // so that the solution it drives can settle.
  bool usesRandom = false;
  int randomValue = 0;
  // AC runs only: the part's FREQ formula, which replaces the linearised
  // value in the AC analysis, with the solution entries it reads; and the
  // noise current density of its NOISE_EXPRESSION (current outputs).
  std::unique_ptr<FunctionExpression> acValue;
  std::vector<int> acDependencies;
  std::unique_ptr<FunctionExpression> noise;
  double lastValue = 0.0, predictedValue = 0.0, power = 0.0;
  double perturbation = 0.0;  // added to the value (a transfer function's input step)
  double acOutput[2] = {};  // the current output's complex current in AC

  int NumberBranches(int nextFree) override {
    if (kind != FunctionOutput::Voltage) return nextFree;
    branch = nextFree;
    return nextFree + 1;
  }
  void ResetRunState() override { lastValue = predictedValue = 0.0; }
};

// The noise run's sources of the function sources with a noise formula:
// `add` receives each one's density (A/sqrt(Hz)) between its output nodes.
// 0, or 15055 after an evaluation fault was reported on the source.
int AddFunctionSourceNoise(void (*add)(int a, int b, double density));

}  // namespace kv
