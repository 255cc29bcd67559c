// Laplace sources: a controlled source whose transfer is H(s), given as a
// formula of S or as a table of frequency, magnitude and phase. In AC the
// source is the complex gain H(j w); at an operating point the gain Re H(0);
// in a transient run the output is the convolution of the input with the
// impulse response of H, found once per run by an inverse FFT of H sampled
// along a line parallel to the imaginary axis (s = sigma + j w, sigma > 0
// keeps the sampled response from wrapping around the window).
#pragma once

#include <memory>
#include <vector>

#include "engine/device_lists.h"

namespace kv {

// H(s) of a formula source at s = sigma + j 2 pi f: 0, or the evaluation's
// message id.
class TransferFunction {
 public:
  virtual ~TransferFunction() = default;
  virtual int Evaluate(double sigma, double frequencyHz, double* re, double* im) = 0;
};

// The four controlled-source forms (the part kind minus the family's first),
// of the Laplace and the table sources.
enum class SourceForm : int { CurrentOfVoltage = 0, CurrentOfCurrent = 1, VoltageOfVoltage = 2, VoltageOfCurrent = 3 };
inline bool CurrentOutput(SourceForm f) { return f == SourceForm::CurrentOfVoltage || f == SourceForm::CurrentOfCurrent; }
inline bool CurrentInput(SourceForm f) { return f == SourceForm::CurrentOfCurrent || f == SourceForm::VoltageOfCurrent; }
// The branch equations of a form, numbered from nextFree: the sense branch of
// the current inputs, then the output branch of the voltage outputs. *first
// receives the first; returns the next free number.
int NumberSourceBranches(SourceForm form, int nextFree, int* first);
// The output branch of a voltage output whose first branch is `first`.
inline int OutputBranch(SourceForm f, int first) { return f == SourceForm::VoltageOfCurrent ? first + 1 : first; }

// The convergence test of a behavioural source's output (or input): fails
// when the value moved by more than RELTOL of its size plus ABSTOL (current)
// or VNTOL (voltage) since `last`; stores the value in `last` and counts a
// failure in the engine's non-converged count.
bool CheckSourceOutputConverged(bool current, double& last, double value);

// The value columns of a frequency table.
enum class LaplaceMagnitude : int { Linear = 0, Decibel = 1, RealImaginary = 4 };
enum class LaplacePhase : int { Degrees = 2, Radians = 3 };

struct LaplacePoint {
  double frequency = 0.0;  // Hz, ascending
  double value1 = 0.0;     // magnitude (or real part)
  double value2 = 0.0;     // phase (or imaginary part)
};

struct LaplaceSourceRecord : DeviceRecord {
  int inPos = 0, inNeg = 0, outPos = 0, outNeg = 0;
  SourceForm form = SourceForm::VoltageOfVoltage;
  // The sense branch of the current-controlled forms, the output branch of
  // form 2; form 3 has its output branch one further.
  int branch = 0;
  std::unique_ptr<TransferFunction> transfer;  // formula sources
  std::vector<LaplacePoint> points;            // table sources (at least 2)
  LaplaceMagnitude magnitudeFormat = LaplaceMagnitude::Linear;
  LaplacePhase phaseFormat = LaplacePhase::Degrees;

  double lastOutput = 0.0, lastInput = 0.0;
  double baseInput = 0.0;   // sample step times the input at the operating point
  double baseOutput = 0.0;  // output at the operating point
  double acOutput[2] = {};  // complex output current of forms 0 and 1
  double power = 0.0;
  std::vector<double> impulse;  // impulse response samples of the run
  std::vector<double> history;  // sample step times the input, per sample instant

  bool IsTable() const { return !points.empty(); }
  int NumberBranches(int nextFree) override;
  void ResetRunState() override { baseInput = baseOutput = 0.0; }
};

// H of a table source at a frequency (interpolated linearly in log frequency
// within the segment that holds it, extrapolated beyond the ends).
void EvalLaplaceTable(const LaplaceSourceRecord& source, double frequencyHz, double* re, double* im);

// Sizes the run's impulse-response window for a transient run from tmin to
// tmax and returns the run's maximum step, held to the sample step when the
// circuit has Laplace sources.
double PrepareLaplaceWindow(double tmin, double tmax, double maxStep);

}  // namespace kv
