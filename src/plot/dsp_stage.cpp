// The spectrum of a run: after each run the curves of whole-waveform
// functions (FFT, HARM, THD ...) resample the operands they recorded onto an
// even grid of N points, reduce their expression from the innermost function
// outwards and store the N results as the run's samples of the curve.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "analysis/transient_run.h"
#include "circuit/analysis_records.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "expr/dsp_block_store.h"
#include "plot/analysis_plot_view.h"
#include "plot/dsp_dialog.h"
#include "plot/dsp_operations.h"
#include "ui/frame_view.h"

namespace kv {

namespace {

constexpr int kMsgNoMemory = 15002;
constexpr int kMsgReported = 15055;
constexpr const char* kDspCaption = "DSP Parameter";
constexpr int kReplayColumnRead = 518;  // a push that reads its store column

// Pushes that read a value of the run point (a node, a variable, a state
// cell) rather than a number fixed at compilation.
bool ReadsRunValue(const ExpressionToken& t) {
  return t.operand && t.opCode != 7 && t.opCode != 517 && t.opCode != 553 && t.opCode != 161 && t.opCode != 1;
}

// The blocks of every column are made to hold `points` entries.
bool SizeStore(DspBlockStore& store, int points) {
  const size_t blocks = size_t(points) / 64 + 1;
  try {
    for (auto& column : store.columns)
      while (column.size() < blocks) column.emplace_back(64, DspBlockStore::Value{0, 0});
  } catch (const std::bad_alloc&) {
    return false;
  }
  store.blockCount = int(blocks);
  return true;
}

// One setting as a number: its text, or the default text when it is empty.
int SettingValue(const std::string& text, const std::string& fallback, double* value) {
  int code = 0;
  *value = EvaluateValue((text.empty() ? fallback : text).c_str(), &code);
  return code;
}

}  // namespace

void DspDefaultTexts(const CircuitAnalysisState& state, int analysis, std::string* upper, std::string* lower,
                     std::string* points) {
  const AnalysisLimits& limits = analysis == 0 ? static_cast<const AnalysisLimits&>(state.transient) : state.ac;
  const std::string range = limits.fields.empty() ? std::string() : limits.fields[0];
  const size_t comma = range.find(',');
  *upper = range.substr(0, comma);
  *lower = analysis == 0 && comma != std::string::npos ? range.substr(comma + 1) : "0";
  for (std::string* t : {upper, lower}) {
    const size_t b = t->find_first_not_of(' '), e = t->find_last_not_of(' ');
    *t = b == std::string::npos ? std::string() : t->substr(b, e - b + 1);
    if (t->empty()) *t = "0";
  }
  *points = "1024";
}

int CG2DDraw::CheckFFTPointCount() {
  if (currentAnalysis != 0 && currentAnalysis != 1) return 0;
  const DspSettings& d = Analysis().dsp[currentAnalysis];
  if (!d.on) return 0;
  std::string upper, lower, points;
  DspDefaultTexts(Analysis(), currentAnalysis, &upper, &lower, &points);
  double n = 0.0;
  if (int code = SettingValue(d.points, points, &n)) {
    ReportMessage("BE", kDspCaption, code);
    return kMsgReported;
  }
  if (IsDspPointCount(n)) return 0;
  ReportMessage("BE", kDspCaption, kMsgDspPointCount);
  if (platform::CMDIFrameWnd* main = GetMainMDIFrame())
    main->PostMessage(platform::WM_COMMAND, kCmdDspParameters, 0);
  return kMsgReported;
}

void CG2DDraw::FreeFFTData(int flags) {
  for (auto& c : curves) {
    if (!c->dsp) continue;
    if (flags & 1) c->dsp.reset();
    else *c->dsp = DspBlockStore(c->waveState.count);
  }
}

bool CG2DDraw::DspGridOfRun(DspGrid* grid, double* lower, int largest) {
  const int analysis = currentAnalysis;
  const DspSettings& d = Analysis().dsp[analysis];
  double span = 0.0;
  int n = 0;
  *lower = 0.0;
  if (d.on) {
    std::string upperText, lowerText, pointsText;
    DspDefaultTexts(Analysis(), analysis, &upperText, &lowerText, &pointsText);
    double upper = 0.0, points = 0.0;
    int code = SettingValue(d.max, upperText, &upper);
    if (!code && analysis == 0) code = SettingValue(d.min, lowerText, lower);
    if (!code) code = SettingValue(d.points, pointsText, &points);
    if (code) {
      ReportMessage("BE", kDspCaption, code);
      return false;
    }
    span = upper - *lower;
    if (span == 0.0) {
      ReportMessage("BE", kDspCaption, kMsgDspZeroRange);
      return false;
    }
    n = int(std::clamp(points, 0.0, double(kDspMaxPoints)));
  } else {
    span = analysis == 0 ? GetTransientRun().tMax : (knownRangeSet ? knownHigh : 0.0);
    n = NearestPowerOfTwo(largest);
  }
  n = std::min(n, kDspMaxPoints);
  if (n <= kDspMinPoints) n = kDspMinPoints;
  grid->n = n;
  if (analysis == 0) grid->dt = span / n, grid->df = span != 0.0 ? 1.0 / span : 0.0;
  else grid->df = span / n, grid->dt = span != 0.0 ? 1.0 / span : 0.0;
  return span != 0.0;
}

int CG2DDraw::ComputeFFT() {
  if ((currentAnalysis != 0 && currentAnalysis != 1) || runCount < 1) return 1;
  const size_t run = size_t(runCount - 1);
  std::vector<PlotCurve*> whole;
  int largest = 0;
  for (auto& c : curves) {
    if (run >= c->runFirst.size()) continue;
    largest = std::max(largest, c->runLast[run] - c->runFirst[run] + 1);
    if (c->dsp && (c->expr[1].flags & kExprWholeWaveform)) whole.push_back(c.get());
  }
  if (whole.empty() || largest < 3) return 1;
  DspGrid grid;
  double lower = 0.0;
  if (!DspGridOfRun(&grid, &lower, largest)) {
    FreeFFTData(2);
    return 1;
  }
  // The input grid: time in a transient run, frequency in AC.
  const int n = grid.n;
  std::vector<double> timeGrid(static_cast<size_t>(n)), frequencyGrid(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    timeGrid[size_t(k)] = lower + k * grid.dt;
    frequencyGrid[size_t(k)] = k * grid.df;
  }
  const std::vector<double>& inputGrid = currentAnalysis == 0 ? timeGrid : frequencyGrid;
  int failure = 0;
  for (PlotCurve* c : whole) {
    failure = ReduceWholeWaveform(*c, run, grid, inputGrid, c->marker[0] == 'F' ? frequencyGrid : timeGrid);
    if (failure) break;
  }
  FreeFFTData(2);
  if (failure && failure != kMsgReported) ReportMessage("BE", kDspCaption, failure);
  return 1;
}

int CG2DDraw::ReduceWholeWaveform(PlotCurve& c, size_t run, const DspGrid& grid, const std::vector<double>& input,
                                  const std::vector<double>& resultX) {
  DspBlockStore& ops = *c.dsp;
  const int n = grid.n;
  const int first = c.runFirst[run], last = c.runLast[run];
  const int samples = last - first + 1;
  if (samples < 3) return 0;
  // The recorded points of the run are the curve's samples, counted from
  // the end (a run without an operating point records from point 1).
  const int offset = std::max(0, ops.pointIndex - samples);
  if (!SizeStore(ops, std::max(n, ops.pointIndex))) return kMsgNoMemory;
  std::vector<double> xs(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) xs[size_t(i)] = GetSample(c.column[0], first + i);

  // Every operand resampled onto the grid: linear between the recorded
  // points around each grid abscissa (the first or last pair beyond the ends).
  std::vector<DspBlockStore::Value> column(static_cast<size_t>(samples));
  for (size_t p = 0; p < ops.columns.size(); ++p) {
    for (int i = 0; i < samples; ++i) column[size_t(i)] = *ops.Cell(int(p), offset + i);
    int seg = 0;
    for (int k = 0; k < n; ++k) {
      const double x = input[size_t(k)];
      while (seg + 2 < samples && xs[size_t(seg) + 1] < x) ++seg;
      const double x0 = xs[size_t(seg)], x1 = xs[size_t(seg) + 1];
      const DspBlockStore::Value a = column[size_t(seg)], b = column[size_t(seg) + 1];
      DspBlockStore::Value v;
      if (x1 == x0) {
        v = {(a.re + b.re) / 2, (a.im + b.im) / 2};
      } else {
        const double t = (x - x0) / (x1 - x0);
        v = {a.re + (b.re - a.re) * t, a.im + (b.im - a.im) * t};
      }
      *ops.Cell(int(p), k) = v;
    }
  }

  // A working copy of the expression whose pushes read the store's columns:
  // column i belongs to push i of the list as it stands.
  CompiledExpression work;
  work.flags = c.expr[1].flags;
  work.subExpressions = c.expr[1].subExpressions;
  work.subExpressionCount = c.expr[1].subExpressionCount;
  struct SubExpressionsLent {
    CompiledExpression& e;
    ~SubExpressionsLent() { e.subExpressions = nullptr, e.subExpressionCount = 0; }
  } lent{work};
  int push = 0;
  for (const ExpressionToken* t = c.expr[1].First(); t; t = NextItem(t)) {
    ExpressionToken* copy = work.AppendToken();
    if (!copy) return kMsgNoMemory;
    copy->CopyFrom(*t);
    if (t->operand) {
      if (ReadsRunValue(*t) && t->opCode != 10) copy->opCode = kReplayColumnRead, copy->value.index = push;
      ++push;
    }
  }

  std::vector<double> re1(static_cast<size_t>(n)), im1(static_cast<size_t>(n)), re2(static_cast<size_t>(n)), im2(static_cast<size_t>(n));
  std::vector<double> resultRe(static_cast<size_t>(n)), resultIm(static_cast<size_t>(n));
  ops.replay = 1;
  for (;;) {
    int operation = 0, depth = 0, tokensRun = 0;
    for (int k = 0; k < n; ++k) {
      ops.replayPoint = k;
      double v[2] = {};
      if (int code = work.Evaluate(v, &ops)) {
        ops.replay = 0;
        return code == kMsgReported ? code : (ReportMessage("E", code), kMsgReported);
      }
      if (k == 0) operation = ops.wholeOperation, depth = ops.resultCount + 1, tokensRun = ops.tokenCounter;
      resultRe[size_t(k)] = v[0];
      resultIm[size_t(k)] = v[1];
    }
    if (operation == 0) break;
    // The function's operands are the top entries of the stack, now the
    // columns below `depth`; its result goes into the first of them.
    const int operands = std::min(DspOperandCount(operation), depth);
    const int target = depth - operands;
    for (int k = 0; k < n; ++k) {
      const DspBlockStore::Value a = *ops.Cell(target, k);
      re1[size_t(k)] = a.re, im1[size_t(k)] = a.im;
      if (operands >= 2) {
        const DspBlockStore::Value b = *ops.Cell(target + 1, k);
        re2[size_t(k)] = b.re, im2[size_t(k)] = b.im;
      }
    }
    if (int code = ApplyDspOperation(grid, operation, re1.data(), im1.data(), re2.data(), im2.data())) {
      ops.replay = 0;
      return code;
    }
    for (int k = 0; k < n; ++k) *ops.Cell(target, k) = {re1[size_t(k)], im1[size_t(k)]};
    // The tokens up to the function become pushes of the stack's columns;
    // the columns of the pushes after it move down behind them.
    const int kept = target + 1;
    int removedPushes = 0, position = 0;
    for (ExpressionToken* t = work.First(); t && position < tokensRun; ++position) {
      ExpressionToken* next = NextItem(t);
      if (t->operand) ++removedPushes;
      work.tokens.Delete(t);
      t = next;
    }
    for (int i = kept - 1; i >= 0; --i) {
      auto* t = static_cast<ExpressionToken*>(work.tokens.AllocItem(kTokenKind));
      if (!t) return kMsgNoMemory;
      work.tokens.PushFront(t);
      t->opCode = kReplayColumnRead;
      t->operand = 1;
      t->value.index = i;
    }
    const int columns = int(ops.columns.size());
    for (int p = removedPushes; p < columns; ++p) std::swap(ops.columns[size_t(p)], ops.columns[size_t(p - removedPushes + kept)]);
  }
  ops.replay = 0;

  // The results are the run's samples of the curve.
  c.runLast[run] = first + n - 1;
  c.currentSample = c.runLast[run];
  for (int k = 0; k < n; ++k) {
    const double im = resultIm[size_t(k)];
    double y = std::fabs(im) > 1e-12 ? std::hypot(resultRe[size_t(k)], im) : resultRe[size_t(k)];
    y = std::clamp(y, -1e50, 1e50);
    if (!c.linear[1] && y <= 0.0) y = 1e-50;
    const double x = resultX[size_t(k)];
    PutSample(c.column[0], first + k, x);
    PutSample(c.column[1], first + k, y);
    const double v[2] = {x, y};
    for (int axis = 0; axis < 2; ++axis) {
      c.maxSeen[axis] = std::max(c.maxSeen[axis], v[axis]);
      c.minSeen[axis] = std::min(c.minSeen[axis], v[axis]);
    }
  }
  return store.error() ? kMsgNoMemory : 0;
}

}  // namespace kv
