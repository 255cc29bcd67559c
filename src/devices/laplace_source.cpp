#include "devices/laplace_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/fft.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

constexpr double kLowestFrequency = 1e-9;  // Hz: "DC" of the sampled transfer
constexpr int kMinSamples = 128, kMaxSamples = 262144;
constexpr double kDecibelToNeper = 0.1151292546497023;  // ln 10 / 20
constexpr double kDegree = std::numbers::pi / 180.0;

// The run's impulse-response window: N samples DT apart cover 0 .. 2 TMAX;
// the convolution uses the first half.
struct LaplaceWindow {
  int samples = 0;
  double step = 0.0;
  double sigma = 0.0;  // the shift of the formula sources' sampling line
  bool ready[2] = {false, false};  // formula, table responses built
};
LaplaceWindow gWindow;

template <class F>
void ForEachSource(DeviceListId list, F f) {
  for (auto* r = DeviceListTable[list].head; r; r = r->next) f(static_cast<LaplaceSourceRecord*>(r));
}

int FormIndex(const LaplaceSourceRecord* s) { return static_cast<int>(s->form); }

double InputValue(const LaplaceSourceRecord* s) {
  const double* x = gEngine.Solution.data();
  return CurrentInput(s->form) ? x[s->branch] : x[s->inPos] - x[s->inNeg];
}

int OutputBranch(const LaplaceSourceRecord* s) { return OutputBranch(s->form, s->branch); }

int Transfer(LaplaceSourceRecord* s, double sigma, double frequency, double* re, double* im) {
  if (s->IsTable()) {
    EvalLaplaceTable(*s, frequency, re, im);
    return 0;
  }
  return s->transfer->Evaluate(sigma, frequency, re, im);
}

// The impulse response of one source: H sampled at 1e-9 + k df (k = 0 .. N/2)
// on the line Re s = sigma, extended conjugate-symmetrically, inverse
// transformed, and shifted back by exp(sigma t).
int ComputeImpulseResponse(LaplaceSourceRecord* s, double tmax) {
  const int n = gWindow.samples, half = n / 2;
  const double df = 0.5 / tmax, sigma = s->IsTable() ? 0.0 : gWindow.sigma;
  std::vector<double> re(size_t(n) + 2, 0.0), im(size_t(n) + 2, 0.0);
  for (int k = 0; k <= half; ++k) {
    double hr = 0.0, hi = 0.0;
    if (int e = Transfer(s, sigma, kLowestFrequency + k * df, &hr, &hi)) return e;
    re[size_t(k)] = hr * half;
    im[size_t(k)] = hi * half;
  }
  im[size_t(half)] = 0.0;
  for (int k = half + 1; k < n; ++k) {
    re[size_t(k)] = re[size_t(n - k)];
    im[size_t(k)] = -im[size_t(n - k)];
  }
  Fft(n, re.data(), im.data(), true);
  s->impulse.assign(size_t(n) + 2, 0.0);
  for (int j = 0; j < n; ++j) {
    double h = 2.0 * df * re[size_t(j)];
    if (sigma != 0.0) h *= std::exp(std::clamp(sigma * j * gWindow.step, -350.0, 350.0));
    s->impulse[size_t(j)] = h;
  }
  return 0;
}

int SetupList(DeviceListId list) {
  int e = 0;
  ForEachSource(list, [&](LaplaceSourceRecord* s) {
    if (!e) e = ReserveDependentSourceElements(FormIndex(s), s->branch, s->inPos, s->inNeg, s->outPos, s->outNeg);
  });
  return e;
}
int SetupLaplaceMatrix() { return SetupList(LaplaceSourceList); }
int SetupLaplaceTableMatrix() { return SetupList(LaplaceTableList); }

int LoadList(DeviceListId list) {
  EngineState& E = gEngine;
  const int family = list == LaplaceSourceList ? 0 : 1;
  const bool transient = gRunValues.currentAnalysis == kAnalysisTransient && gWindow.samples > 0;
  const bool operatingPoint = E.RunPhase != RunPhase::TimePoints;
  const double tmax = gRunValues.TMAX, dt = gWindow.step;
  if (transient && !gWindow.ready[family]) {
    int e = 0;
    ForEachSource(list, [&](LaplaceSourceRecord* s) {
      if (!e) e = ComputeImpulseResponse(s, tmax);
      s->history.assign(size_t(gWindow.samples) + 2, 0.0);
    });
    if (e) return e;
    gWindow.ready[family] = true;
  }
  const double t = E.SimTime;
  const double position = transient ? t / dt : 0.0;
  // The input goes to the sample at or after the present time, so that a
  // sample holds the input at its instant (or the last one before it) and
  // a change of the input reaches no sample before it happened.
  const int m = int(std::floor(position)), k = int(std::ceil(position));
  const double a = position - m;
  const int window = gWindow.samples / 2;
  int error = 0;
  ForEachSource(list, [&](LaplaceSourceRecord* s) {
    if (error) return;
    double u = InputValue(s);
    if (u == 0.0) u = 1e-9;
    double y = 0.0, g = 1e-20;
    if (operatingPoint) {
      // Near DC the source is a plain controlled source of gain Re H.
      double hr = 0.0, hi = 0.0;
      if ((error = Transfer(s, 0.0, s->IsTable() ? 1e-20 : kLowestFrequency, &hr, &hi))) return;
      s->baseInput = dt * u;
      s->baseOutput = u * hr;
      g = hr;
    } else {
      const double* x = E.Solution.data();
      if (t == gRunValues.TMIN) {
        // The samples before the run hold its initial input; a run from
        // initial conditions starts from the output it finds.
        std::fill(s->history.begin(), s->history.end(), s->baseInput);
        if (E.UseInitialConditions)
          s->baseOutput = CurrentOutput(s->form) ? 0.0 : x[s->outPos] - x[s->outNeg];
      }
      y = s->baseOutput;
      if (transient && m <= window && k < int(s->history.size())) {
        s->history[size_t(k)] = dt * u;
        // The convolution integral as a plain sum over the sample instants
        // and the present time (t lies a samples past sample m); h between
        // its samples is interpolated linearly. The transform gives h[0] as
        // the mean of h(0+) and the window's damped end, half of h(0+), so
        // its full weight is the trapezoidal rule's half weight of h(0+);
        // a direct feed-through (a Dirac impulse at 0, h[0] = H(inf) / DT)
        // counts in full.
        const double* h = s->impulse.data();
        const double* in = s->history.data();
        double sum = 0.0;
        for (int j = 0; j <= m; ++j) sum += (a * h[m - j + 1] + (1.0 - a) * h[m - j]) * (in[j] - s->baseInput);
        y += sum + a * h[0] * (dt * u - s->baseInput);
      }
    }
    const bool current = CurrentOutput(s->form);
    const bool outputOk = CheckSourceOutputConverged(current, s->lastOutput, y);
    const bool inputOk = CheckSourceOutputConverged(current, s->lastInput, u);
    if (!outputOk || !inputOk)
      RecordConvergenceFailure(s, family == 0 ? FailureKind::LaplaceSource : FailureKind::Table3, 0.0);
    if (current) {
      E.RightHandSide[s->outPos] -= y;
      E.RightHandSide[s->outNeg] += y;
    } else {
      E.RightHandSide[OutputBranch(s)] = y;
    }
    StampDependentSource(FormIndex(s), g);
    if (s->powerFlags) {
      const double v = E.Solution[s->outPos] - E.Solution[s->outNeg];
      const double i = current ? s->lastOutput : E.Solution[OutputBranch(s)];
      s->power = -i * v;
      E.PowerGeneratedTotal += s->power;
    }
  });
  return error;
}
int LoadLaplaceSources() { return LoadList(LaplaceSourceList); }
int LoadLaplaceTableSources() { return LoadList(LaplaceTableList); }

// AC: the complex gain H(j w) in the controlled source of the record's form;
// flag 1 keeps the output current of the current-output forms.
int LoadAcList(DeviceListId list, int flag) {
  const double frequency = gAc.AcOmega / (2.0 * std::numbers::pi);
  int error = 0;
  ForEachSource(list, [&](LaplaceSourceRecord* s) {
    if (error) return;
    double hr = 0.0, hi = 0.0;
    if ((error = Transfer(s, 0.0, frequency, &hr, &hi))) return;
    if (flag) {
      if (!CurrentOutput(s->form)) return;
      const Complex in = CurrentInput(s->form) ? AcVoltage(s->branch) : Complex{AcVoltage(s->inPos).re - AcVoltage(s->inNeg).re,
                                                                               AcVoltage(s->inPos).im - AcVoltage(s->inNeg).im};
      s->acOutput[0] = hr * in.re - hi * in.im;
      s->acOutput[1] = hr * in.im + hi * in.re;
      return;
    }
    StampAcDependentSource(true, true, FormIndex(s), s->branch, s->branch + 1, s->inPos, s->inNeg, s->outPos,
                           s->outNeg, hr, hi);
  });
  return error;
}
int LoadAcLaplaceSources(int flag) { return LoadAcList(LaplaceSourceList, flag); }
int LoadAcLaplaceTables(int flag) { return LoadAcList(LaplaceTableList, flag); }

// Interpolates a table column linearly in log frequency within segment i
// (points i-1 and i). A phase in degrees jumping by more than half a turn
// between the points is taken the short way round.
double InterpolateColumn(const LaplaceSourceRecord& s, size_t i, int column, double f) {
  const LaplacePoint& p0 = s.points[i - 1];
  const LaplacePoint& p1 = s.points[i];
  const double y0 = column == 1 ? p0.value1 : p0.value2;
  double y1 = column == 1 ? p1.value1 : p1.value2;
  if (column == 2 && s.magnitudeFormat != LaplaceMagnitude::RealImaginary &&
      s.phaseFormat == LaplacePhase::Degrees && std::fabs(y1 - y0) > 180.0) {
    double best = 0.0;
    for (int turns = 1; turns <= 160; ++turns)
      for (double shift : {360.0 * turns, -360.0 * turns})
        if (best == 0.0 || std::fabs(y1 - y0 + shift) < std::fabs(y1 - y0 + best)) best = shift;
    y1 += best;
  }
  const double f0 = std::max(p0.frequency, 1e-20), f1 = std::max(p1.frequency, 1e-20);
  const double d = std::max(std::log10(f1 / f0), 1e-20);
  return y1 + (y1 - y0) / d * (std::log10(std::max(f, 1e-20)) - std::log10(f1));
}

}  // namespace

int NumberSourceBranches(SourceForm form, int nextFree, int* first) {
  *first = nextFree;
  switch (form) {
    case SourceForm::CurrentOfVoltage: return nextFree;
    case SourceForm::VoltageOfCurrent: return nextFree + 2;
    default: return nextFree + 1;
  }
}

int LaplaceSourceRecord::NumberBranches(int nextFree) { return NumberSourceBranches(form, nextFree, &branch); }

bool CheckSourceOutputConverged(bool current, double& last, double value) {
  const double tol = current ? gSimOptions.ABSTOL : gSimOptions.VNTOL;
  const bool ok = std::fabs(value - last) <= gSimOptions.RELTOL * std::max(std::fabs(value), std::fabs(last)) + tol;
  last = value;
  if (!ok) ++gEngine.NonConvergedCount;
  return ok;
}

void EvalLaplaceTable(const LaplaceSourceRecord& s, double f, double* re, double* im) {
  size_t i = 1;
  while (i + 2 <= s.points.size() && f > s.points[i].frequency) ++i;
  const double c1 = InterpolateColumn(s, i, 1, f), c2 = InterpolateColumn(s, i, 2, f);
  if (s.magnitudeFormat == LaplaceMagnitude::RealImaginary) {
    *re = c1;
    *im = c2;
    return;
  }
  const double magnitude =
      s.magnitudeFormat == LaplaceMagnitude::Decibel ? std::exp(std::clamp(c1 * kDecibelToNeper, -350.0, 350.0)) : c1;
  const double angle = s.phaseFormat == LaplacePhase::Degrees ? c2 * kDegree : c2;
  *re = magnitude * std::cos(angle);
  *im = magnitude * std::sin(angle);
}

double PrepareLaplaceWindow(double tmin, double tmax, double maxStep) {
  gWindow = LaplaceWindow{};
  if (DeviceListTable[LaplaceSourceList].empty() && DeviceListTable[LaplaceTableList].empty()) return maxStep;
  // Finer tolerances ask for more samples: 512 at RELTOL 1e-3.
  const int base = int(std::pow(2.0, std::log10(1.0 / gSimOptions.RELTOL) + 6.0) + 0.01);
  const double steps = maxStep > 0.0 ? (tmax - tmin) / maxStep : double(kMaxSamples);
  const int wanted = std::max(base, int(std::min(steps, double(kMaxSamples))));
  int n = kMinSamples;
  while (n < wanted && n < kMaxSamples) n *= 2;
  gWindow.samples = n;
  gWindow.step = 2.0 * tmax / n;
  // The sampling line's shift e^(sigma t) grows to e^13 at the window's end:
  // enough to damp the wrapped tail, small enough to keep the response exact.
  gWindow.sigma = 6.5 / tmax;
  return std::min(maxStep, gWindow.step);
}

extern const DeviceFamily kLaplaceSourceFamily = {
    .name = "Laplace sources",
    .slot = SlotLaplace,
    .list = LaplaceSourceList,
    .setup = SetupLaplaceMatrix,
    .load = LoadLaplaceSources,
    .acLoad = LoadAcLaplaceSources,
    .acLoadPosition = AcLaplace,
    .acCurrentPosition = AcCurLaplace,
};

extern const DeviceFamily kLaplaceTableFamily = {
    .name = "Laplace table sources",
    .slot = SlotLaplaceTable,
    .list = LaplaceTableList,
    .setup = SetupLaplaceTableMatrix,
    .load = LoadLaplaceTableSources,
    .acLoad = LoadAcLaplaceTables,
    .acLoadPosition = AcLaplaceTable,
    .acCurrentPosition = AcCurLaplaceTable,
};

}  // namespace kv
