#include "devices/independent_source.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "devices/lossy_line.h"
#include "devices/sample_hold.h"
#include "devices/temperature.h"
#include "devices/transmission_line.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"

namespace kv {

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;

double GuardedExp(double x) { return std::exp(std::clamp(x, -350.0, 350.0)); }

// sin(2 pi x cycles + phase) with the whole cycles removed first, so the
// phase stays exact however large frequency x time becomes.
double SinOfCycles(double cycles, double phase) {
  const double frac = cycles - std::floor(cycles);
  return std::sin(kTwoPi * frac + phase);
}

// The base level of a SPICE-form source: its first waveform value during a
// transient analysis, its DC value during any other analysis.
double BaseLevel(const SpiceSourceRecord* s) {
  return gRunValues.currentAnalysis == kAnalysisTransient ? s->params[0] : s->dcValue;
}
}  // namespace

double ClampAwayFromZero(double x) {
  if (x != 0.0 && std::fabs(x) < 1e-50) return std::copysign(1e-50, x);
  return x;
}

double SineWaveValue(double t, int mode, double offset, double frequency, double amplitude,
                     double tau, double period, double delay, double phase, double modIndex,
                     double modFrequency) {
  double envelope = 1.0;
  if (tau != 0.0 && period != 0.0)
    envelope = GuardedExp(-((t - delay) - period * std::floor(t / period)) / tau);
  if (t < delay) return offset;
  const double s = t - delay;
  double phaseTerm = phase;
  if (mode == 5) {
    const double cycles = modFrequency * s;
    phaseTerm = modIndex * std::sin(kTwoPi * (cycles - std::floor(cycles)));
  }
  return offset + amplitude * envelope * SinOfCycles(frequency * s, phaseTerm);
}

double PulseWaveValue(double t, double level0, double level1, double p1, double p2, double p3,
                      double p4, double p5) {
  if (p5 == 0.0) return level0;
  const double x = p1 < 0 ? t - p1 : t;
  const double tl = t - p5 * std::floor(x / p5);
  if (tl <= p1) return level0;
  if (t <= 0.0) return level0;
  if (tl <= p2) return level0 + (tl - p1) * (level1 - level0) / (p2 - p1);
  if (tl <= p3) return level1;
  if (tl <= p4) return level1 + (level0 - level1) * (tl - p3) / (p4 - p3);
  return level0;
}

double ExpWaveValue(double t, double v1, double v2, double td1, double tc1, double td2,
                    double tc2) {
  if (t <= td1) return v1;
  const double r = tc1 > 0 ? v1 + (v2 - v1) * (1.0 - GuardedExp((td1 - t) / tc1)) : v2;
  if (t <= td2) return r;
  return tc2 > 0 ? r + (v1 - v2) * (1.0 - GuardedExp((td2 - t) / tc2)) : r + (v1 - v2);
}

namespace {
// More points than this (two doubles each) is a statement that would fill
// the memory, typically a long REPEAT of short steps; the run reports it.
constexpr size_t kMaxPwlPoints = 10000000;

// One walk over the PWL items; `emit` receives every point and returns false
// to stop the walk.
template <class Emit>
void WalkPwlItems(const SpiceSourceRecord* s, bool preview, Emit emit) {
  const double tmax = gRunValues.TMAX;
  struct Level {
    size_t item;
    int count;
    double base;
  };
  std::vector<Level> levels;
  double base = 0.0, lastAbs = 0.0;
  int foreverRepeats = 0;
  size_t points = 0;
  size_t i = 0;
  while (i < s->items.size()) {
    const PwlItem& item = s->items[i];
    if (item.kind == PwlItem::Repeat) {
      levels.push_back({i, item.repeatCount, 0.0});
      ++i;
    } else if (item.kind == PwlItem::Point) {
      const double abs = base + item.time;
      const double t = abs * s->timeScale;
      if (!emit(t, item)) return;
      ++points;
      lastAbs = abs;
      if (t > tmax) return;
      if (preview && points > 2000) return;
      ++i;
    } else {  // ENDREPEAT
      if (levels.empty()) {
        ++i;
        continue;
      }
      Level& L = levels.back();
      if (L.count > 0) --L.count;
      if (L.count > 0 || L.count == -1) {
        if (L.count == -1) {
          // A FOREVER loop whose body does not advance time would never
          // pass TMAX.
          if (lastAbs <= L.base && foreverRepeats > 0) return;
          if (preview && ++foreverRepeats > 3) return;
          if (!preview) ++foreverRepeats;
        }
        L.base = base = lastAbs;
        i = L.item + 1;
      } else {
        levels.pop_back();
        base = levels.empty() ? 0.0 : levels.back().base;
        ++i;
      }
    }
  }
}
}  // namespace

int ExpandPwlSource(SpiceSourceRecord* s, bool preview) {
  s->pointTimes.clear();
  s->pointValues.clear();
  // Count first, so that a statement too large for the memory is reported
  // before anything is allocated.
  size_t count = 0;
  WalkPwlItems(s, preview, [&](double, const PwlItem&) { return ++count <= kMaxPwlPoints; });
  if (count > kMaxPwlPoints) {
    ReportTableMessage(kMsgMemory, s->partName);
    return kMsgAlreadyReported;
  }
  s->pointTimes.reserve(count);
  s->pointValues.reserve(count);
  WalkPwlItems(s, preview, [&](double t, const PwlItem& item) {
    const double v =
        (item.valueText.empty() ? 0.0 : ParseValue(item.valueText.c_str())) * s->valueScale;
    s->pointTimes.push_back(t);
    s->pointValues.push_back(v);
    return true;
  });
  return 0;
}

int ExpandPwlSources() {
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    if (s->waveKind == WavePwl)
      if (int e = ExpandPwlSource(s, false)) return e;
  }
  return 0;
}

int PwlWaveValue(SpiceSourceRecord* s, double& value, double t) {
  const auto& T = s->pointTimes;
  const auto& V = s->pointValues;
  const size_t n = T.size();
  if (n == 0) {
    value = 0.0;
    return 0;
  }
  if (t <= T[0]) {
    value = V[0];
    return 0;
  }
  for (size_t i = 1; i < n; ++i) {
    if (T[i] < T[i - 1]) {
      ReportTableMessage(kMsgPwlOrder, s->partName);
      value = 0.0;
      return 15055;
    }
    if (T[i] >= t) {
      // Two points at the same time (a jump) give their mean there.
      if (T[i] == t && i + 1 < n && T[i + 1] == t) value = 0.5 * (V[i] + V[i + 1]);
      else if (T[i] == T[i - 1]) value = 0.5 * (V[i] + V[i - 1]);
      else value = V[i - 1] + (V[i] - V[i - 1]) * (t - T[i - 1]) / (T[i] - T[i - 1]);
      return 0;
    }
  }
  value = V[n - 1];
  return 0;
}

namespace {
int SpiceWaveValue(SpiceSourceRecord* s) {
  const double t = gEngine.SimTime;
  const double* p = s->params;
  switch (s->waveKind) {
    case WavePulse:
      s->value = PulseWaveValue(t - p[2], BaseLevel(s), p[1], 0.0, p[3], p[3] + p[5],
                                p[3] + p[5] + p[4], p[6]);
      break;
    case WaveSin: {
      const double tau = p[4] != 0.0 ? 1.0 / p[4] : 0.0;
      s->value = SineWaveValue(t, 2, BaseLevel(s), p[2], p[1], tau, 1e30, p[3],
                               p[5] * 0.017453292519943295, 0.0, 0.0);
      break;
    }
    case WaveExp:
      s->value = ExpWaveValue(t, BaseLevel(s), p[1], p[2], p[3], p[4], p[5]);
      break;
    case WavePwl:
      if (gRunValues.currentAnalysis == kAnalysisTransient) return PwlWaveValue(s, s->value, t);
      // Outside a transient a given DC value applies, else the waveform's
      // value at time 0 (its first points suffice, so the bounded preview
      // expansion serves when the run has not expanded the source).
      if (s->dcGiven) {
        s->value = s->dcValue;
        break;
      }
      if (s->pointTimes.empty())
        if (int e = ExpandPwlSource(s, true)) return e;
      return PwlWaveValue(s, s->value, 0.0);
    case WaveSffm:
      s->value = SineWaveValue(t, 5, BaseLevel(s), p[2], p[1], 0.0, 1e30, 0.0, 0.0, p[3], p[4]);
      break;
    default:
      s->value = s->dcValue;
      break;
  }
  return 0;
}
}  // namespace

int UpdateSpiceSourceValue(SpiceSourceRecord* s) {
  const int e = SpiceWaveValue(s);
  s->value += s->perturbation;
  return e;
}

std::pair<double, double> EvalUserSourceValue(UserSourceRecord* s) {
  const int n = static_cast<int>(s->sampleX.size());
  if (n == 0) return {0.0, 0.0};
  const int analysis = gRunValues.currentAnalysis;
  const double x = analysis == kAnalysisAc   ? gRunValues.acFrequency
                   : analysis == kAnalysisDc ? gRunValues.dcSweepValue
                                             : gEngine.SimTime;
  const int c = s->committedIndex;
  if (c >= n - 1 || x > s->sampleX[n - 1]) {
    s->foundIndex = n - 1;
    return s->sampleY[n - 1];
  }
  if (x <= s->sampleX[c]) {
    s->foundIndex = c;
    return s->sampleY[0];
  }
  int i = c + 1;
  while (i < n && s->sampleX[i] < x) ++i;
  const int lo = i - 1;
  s->foundIndex = lo;
  const double x0 = s->sampleX[lo], x1 = s->sampleX[i];
  if (x1 == x0) return s->sampleY[lo];
  const double f = (x - x0) / (x1 - x0);
  return {s->sampleY[lo].first + f * (s->sampleY[i].first - s->sampleY[lo].first),
          s->sampleY[lo].second + f * (s->sampleY[i].second - s->sampleY[lo].second)};
}

void ResetUserSourcePositions() {
  for (auto* r = DeviceListTable[UserSourceList].head; r; r = r->next) {
    auto* s = static_cast<UserSourceRecord*>(r);
    s->committedIndex = s->foundIndex = 0;
  }
}

void CommitUserSourcePositions() {
  for (auto* r = DeviceListTable[UserSourceList].head; r; r = r->next) {
    auto* s = static_cast<UserSourceRecord*>(r);
    s->committedIndex = s->foundIndex;
  }
}

void SetupPulseTimes(SpiceSourceRecord* target, const double* c) {
  double* p = target->params;
  p[0] = c[0];
  p[1] = c[1];
  p[2] = c[2];
  p[3] = c[3] - c[2];
  p[5] = c[4] - c[3];
  p[4] = c[5] - c[4];
  p[6] = c[6];
}

int UpdateSourceValues() {
  const double t = gEngine.SimTime;
  for (auto* r = DeviceListTable[SineSourceList].head; r; r = r->next) {
    auto* s = static_cast<SineSourceRecord*>(r);
    const double* m = s->model->values.data();
    using namespace SINModel;
    s->value = SineWaveValue(t, 2, m[DC], m[F], m[A], m[TAU], m[RP], 0.0, m[PH], 0.0, 0.0);
  }
  for (auto* r = DeviceListTable[PulseSourceList].head; r; r = r->next) {
    auto* s = static_cast<PulseSourceRecord*>(r);
    const double* m = s->model->values.data();
    using namespace PULModel;
    s->value = PulseWaveValue(t, m[VZERO], m[VONE], m[P1], m[P2], m[P3], m[P4], m[P5]);
  }
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next)
    if (int e = UpdateSpiceSourceValue(static_cast<SpiceSourceRecord*>(r))) return e;
  for (auto* r = DeviceListTable[UserSourceList].head; r; r = r->next) {
    auto* s = static_cast<UserSourceRecord*>(r);
    s->value = EvalUserSourceValue(s).first + s->perturbation;
  }
  UpdateIdealLineWaves();
  return 0;
}

int SetupSourceMatrix() {
  for (auto* r = DeviceListTable[SineSourceList].head; r; r = r->next) {
    auto* s = static_cast<SineSourceRecord*>(r);
    if (int e = ReserveBranchPair(s->branch, s->sourceNode, s->minusNode)) return e;
  }
  for (auto* r = DeviceListTable[PulseSourceList].head; r; r = r->next) {
    auto* s = static_cast<PulseSourceRecord*>(r);
    if (int e = ReserveBranchPair(s->branch, s->plusNode, s->minusNode)) return e;
  }
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    if (s->IsVoltage())
      if (int e = ReserveBranchPair(s->branch, s->plusNode, s->minusNode)) return e;
  }
  for (auto* r = DeviceListTable[UserSourceList].head; r; r = r->next) {
    auto* s = static_cast<UserSourceRecord*>(r);
    if (int e = ReserveBranchPair(s->branch, s->plusNode, s->minusNode)) return e;
  }
  return 0;
}

int LoadSources() {
  EngineState& E = gEngine;
  const double scale = E.SourceScale;
  const double* x = E.Solution.data();
  for (auto* r = DeviceListTable[SineSourceList].head; r; r = r->next) {
    auto* s = static_cast<SineSourceRecord*>(r);
    StampBranchIncidence(s->branch, scale * s->value);
    if (s->powerFlags) {
      s->power = -(x[s->branch] * s->value);
      E.PowerGeneratedTotal += s->power;
    }
  }
  for (auto* r = DeviceListTable[PulseSourceList].head; r; r = r->next) {
    auto* s = static_cast<PulseSourceRecord*>(r);
    StampBranchIncidence(s->branch, scale * s->value);
    if (s->powerFlags) {
      s->power = -(x[s->branch] * s->value);
      E.PowerGeneratedTotal += s->power;
    }
  }
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    const double v = x[s->plusNode] - x[s->minusNode];
    if (s->IsVoltage()) {
      StampBranchIncidence(s->branch, scale * s->value);
      if (s->powerFlags) s->power = -(x[s->branch] * v);
    } else {
      E.RightHandSide[s->plusNode] -= scale * s->value;
      E.RightHandSide[s->minusNode] += scale * s->value;
      if (s->powerFlags) s->power = -(s->value * v);
    }
    if (s->powerFlags) E.PowerGeneratedTotal += s->power;
  }
  for (auto* r = DeviceListTable[UserSourceList].head; r; r = r->next) {
    auto* s = static_cast<UserSourceRecord*>(r);
    StampBranchIncidence(s->branch, scale * s->value);
    if (s->powerFlags) {
      s->power = -((x[s->plusNode] - x[s->minusNode]) * x[s->branch]);
      E.PowerGeneratedTotal += s->power;
    }
  }
  return 0;
}

double MaxStepFromSources() {
  double step = std::min(IdealLineMaxStep(), LossyLineMaxStep());
  // A tenth of a period; a negative frequency (a sine turned round) has the
  // period of its magnitude.
  auto limit = [&step](double f) {
    if (f != 0.0) step = std::min(step, 0.1 / std::fabs(f));
  };
  for (auto* r = DeviceListTable[SineSourceList].head; r; r = r->next)
    limit(static_cast<SineSourceRecord*>(r)->model->values[SINModel::F]);
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    if (s->waveKind == WaveSin) limit(s->params[2]);
    if (s->waveKind == WaveSffm) {
      limit(s->params[2]);
      limit(s->params[4]);
    }
  }
  return step;
}

double PeriodicSourceCornerCount(double tmin, double tmax) {
  const double range = tmax - tmin;
  double corners = 0.0;
  // Four corners a period; a period shorter than the run's time base is
  // landed on in its first period only.
  auto add = [&](double period) {
    if (period > 0.0 && period >= range * 1e-9) corners += 4.0 * (range / period + 1.0);
  };
  for (auto* r = DeviceListTable[PulseSourceList].head; r; r = r->next)
    add(static_cast<PulseSourceRecord*>(r)->model->values[PULModel::P5]);
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    if (s->waveKind == WavePulse && s->paramCount > 6) add(s->params[6]);
  }
  return corners;
}

namespace {
// The corners of a periodic pulse: marked one period ahead of the run, not
// all at its start (a fast clock over a long run has millions).
struct PeriodicCorners {
  double next = 0.0;  // the start of the next period to mark
  double period = 0.0;
  double offsets[5] = {};
  int count = 0;
  int unresolved = 0;  // corners of a period closer to the one before than the run resolves
};
struct SourceCorners {
  std::vector<PeriodicCorners> periodic;
  double tmin = 0.0, tmax = 0.0;
};
SourceCorners gSourceCorners;

int MarkPeriod(PeriodicCorners& p) {
  const SourceCorners& c = gSourceCorners;
  if (p.next + p.period >= c.tmin && p.next <= c.tmax) CountUnresolvedCorners(p.unresolved);
  for (int i = 0; i < p.count; ++i) {
    // (A corner within the resolution of the one before is that one.)
    if (i > 0 && p.offsets[i] - p.offsets[i - 1] <= TimePointList.resolution) continue;
    const double t = p.next + p.offsets[i];
    if (t >= c.tmin && t <= c.tmax)
      if (int e = InsertBreakpoint(t)) return e;
  }
  p.next += p.period;
  return 0;
}

// A pulse from `start` with corners at the offsets in every period: its
// first period (the one that holds the run's start) is marked now.
int AddPeriodicCorners(double start, double period, std::initializer_list<double> offsets) {
  SourceCorners& c = gSourceCorners;
  PeriodicCorners p;
  p.period = period;
  for (double o : offsets)
    if (p.count < 5) p.offsets[p.count++] = o;
  // Corners closer together than the run resolves are landed on as one: an
  // edge shorter than that is taken as a jump, which the run says.
  for (int i = 1; i < p.count; ++i) {
    const double d = p.offsets[i] - p.offsets[i - 1];
    if (d > 0.0 && d <= TimePointList.resolution) ++p.unresolved;
  }
  p.next = start;
  if (c.tmin > start) p.next += std::floor((c.tmin - start) / period) * period;
  if (int e = MarkPeriod(p)) return e;
  // A pulse whose period is shorter than a tick of the run's time base is
  // marked in its first period only (walking 1e14 periods of a 1e-19 s pulse
  // over microseconds never ends): its later corners are not landed on.
  const double periods = std::floor((c.tmax - p.next) / period);
  if (period < TimePointList.tickLength && periods > 0.0) {
    CountUnresolvedCorners(periods * (p.count - p.unresolved));
    return 0;
  }
  c.periodic.push_back(p);
  return 0;
}
}  // namespace

int MarkSourceCorners(double t) {
  SourceCorners& c = gSourceCorners;
  for (PeriodicCorners& p : c.periodic)
    while (p.next <= t + p.period && p.next <= c.tmax)
      if (int e = MarkPeriod(p)) return e;
  return 0;
}

int InsertSourceTimePoints(double tmin, double tmax, double printInterval) {
  gSourceCorners = SourceCorners{{}, tmin, tmax};
  auto add = [&](double t) -> int {
    if (t < tmin || t > tmax) return 0;
    return InsertBreakpoint(t);
  };
  for (auto* r = DeviceListTable[PulseSourceList].head; r; r = r->next) {
    const double* m = static_cast<PulseSourceRecord*>(r)->model->values.data();
    const double period = m[PULModel::P5];
    if (period <= 0) continue;
    if (int e = AddPeriodicCorners(0.0, period, {m[PULModel::P1], m[PULModel::P2], m[PULModel::P3], m[PULModel::P4]}))
      return e;
  }
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    double* p = s->params;
    auto fill = [&](int index, double v) {
      if (s->paramCount <= index) p[index] = v;
    };
    switch (s->waveKind) {
      case WavePulse: {
        // TD defaults to 0 (its slot already holds it).
        fill(3, printInterval);
        fill(4, printInterval);
        fill(5, tmax);
        // One pulse over the run: a missing period outlasts it, so that the
        // wave does not start again on the run's last point.
        fill(6, std::max(tmax, p[3] + p[5] + p[4]));
        s->paramCount = std::max(s->paramCount, 7);
        // Without a period the source holds its first level. A period
        // shorter than the pulse cuts it off: the wave starts again at V1,
        // so the period's end is a corner and the later ones are not.
        const double period = p[6];
        if (period <= 0.0) break;
        const double tr = p[3], tf = p[4], pw = p[5];
        const double offsets[] = {0.0, tr, tr + pw, tr + pw + tf};
        // Corners after the period's end are cut off by the next period.
        int n = 0;
        while (n < 4 && offsets[n] < period) ++n;
        if (int e = AddPeriodicCorners(p[2], period,
                                       {offsets[0], n > 1 ? offsets[1] : period, n > 2 ? offsets[2] : period,
                                        n > 3 ? offsets[3] : period, period}))
          return e;
        break;
      }
      case WaveSin:
        fill(2, 1.0 / tmax);
        s->paramCount = std::max(s->paramCount, 3);
        if (int e = add(tmin + p[3])) return e;
        break;
      case WaveExp:
        fill(2, 0.0);
        fill(3, printInterval);
        fill(4, printInterval + p[2]);
        fill(5, printInterval);
        s->paramCount = std::max(s->paramCount, 6);
        if (int e = add(tmin + p[2])) return e;
        if (int e = add(tmin + p[4])) return e;
        break;
      case WavePwl:
        for (double t : s->pointTimes)
          if (int e = add(t)) return e;
        break;
      case WaveSffm:
        fill(2, 1.0 / tmax);
        fill(3, 1.0 / tmax);
        s->paramCount = std::max(s->paramCount, 5);
        break;
      default:
        break;
    }
  }
  return AddSampleHoldTimePoints(tmin, tmax);
}

namespace {
// The AC excitation. The schematic's sine and pulse sources are AC sources
// of 1 V at 0 degrees; user sources replay the AC value of their data at the
// present frequency; SPICE-form sources have their AC magnitude and phase.
int LoadAcSources(int flag) {
  if (flag == 0) {
    for (auto* r = DeviceListTable[SineSourceList].head; r; r = r->next) {
      auto* s = static_cast<SineSourceRecord*>(r);
      AddAcBranchSource(s->branch, s->sourceNode, s->minusNode, 1.0, 0.0);
    }
    for (auto* r = DeviceListTable[PulseSourceList].head; r; r = r->next) {
      auto* s = static_cast<PulseSourceRecord*>(r);
      AddAcBranchSource(s->branch, s->plusNode, s->minusNode, 1.0, 0.0);
    }
    for (auto* r = DeviceListTable[UserSourceList].head; r; r = r->next) {
      auto* s = static_cast<UserSourceRecord*>(r);
      const auto [re, im] = EvalUserSourceValue(s);
      s->value = re;
      AddAcBranchSource(s->branch, s->plusNode, s->minusNode, re, im);
    }
  }
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    const double phase = s->acPhase * 0.017453292519943295;
    const double re = s->acMagnitude * std::cos(phase), im = s->acMagnitude * std::sin(phase);
    if (flag == 1) {
      if (!s->IsVoltage()) s->acValue[0] = re, s->acValue[1] = im;
      continue;
    }
    if (gAc.NoiseAdjoint && gAc.NoiseInputPos >= 0 &&
        ((s->plusNode == gAc.NoiseInputPos && s->minusNode == gAc.NoiseInputNeg) ||
         (s->plusNode == gAc.NoiseInputNeg && s->minusNode == gAc.NoiseInputPos)))
      gAc.NoiseInputMagnitude = std::hypot(re, im);
    if (s->IsVoltage())
      AddAcBranchSource(s->branch, s->plusNode, s->minusNode, re, im);
    else
      AddAcCurrentSource(s->plusNode, s->minusNode, re, im);
  }
  return 0;
}
}  // namespace

// Sine, pulse, SPICE-waveform and user sources, the ideal-line ports and the
// DAC outputs: one slot of the passes.
extern const DeviceFamily kSourceFamily = {
    .name = "independent sources",
    .slot = SlotSources,
    .list = SpiceSourceList,
    .setup = SetupSourceMatrix,
    .load = LoadSources,
    .acLoad = LoadAcSources,
    .acLoadPosition = AcSources,
    .acCurrentPosition = AcCurSources,
    .modelTemperature = SourceModelTemperature,
};

}  // namespace kv
