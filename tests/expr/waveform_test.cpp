// Stateful operators over a small sampled run, with the run drivers'
// protocol: reset before the first point, advance after each accepted point.
#include <cmath>

#include "expr/dsp_block_store.h"
#include "expr_test_support.h"

namespace kv {
namespace {

constexpr double kPi = 3.141592653589793;

struct SampledRun {
  test::FakeCircuit circuit;
  test::ContextScope scope{&circuit};
  CompiledExpression expr;
  double* t;
  double* f;

  SampledRun(const char* text, int analysis) {
    circuit.analysis = analysis;
    t = circuit.RunVariableAddress(RunVar::Time);
    f = circuit.RunVariableAddress(RunVar::Freq);
    *circuit.RunVariableAddress(RunVar::TMin) = 0;
    *circuit.RunVariableAddress(RunVar::TMax) = 1;
    *circuit.RunVariableAddress(RunVar::FMin) = 0;
    *circuit.RunVariableAddress(RunVar::FMax) = 2000;
    ExpressionCompiler c;
    c.Init(text, &expr, (1u << analysis) | 0x10, 0x7C840);
    EXPECT_EQ(c.Compile(), 0) << text;
    EXPECT_EQ(expr.UpdateState(1), 0);
  }
  double Point() {
    double v[2] = {0, 0};
    EXPECT_EQ(expr.Evaluate(v, nullptr), 0);
    EXPECT_EQ(expr.UpdateState(0), 0);
    return v[0];
  }
};

// Transient samples of V(1) = sin(2 pi T), T from 0 to 1 in n steps; returns
// the value at point `at` (the last point when negative).
double TransientSine(const char* text, int n, int at = -1) {
  SampledRun run(text, 0);
  double result = 0;
  for (int k = 0; k <= n; ++k) {
    *run.t = double(k) / n;
    run.circuit.voltages[1] = std::sin(2 * kPi * *run.t);
    run.circuit.dataPoint = k;
    double v = run.Point();
    if (k == at || (at < 0 && k == n)) result = v;
  }
  return result;
}

TEST(WaveformOperators, RunningValuesOfASinePeriod) {
  const int n = 1000;
  const double h = 1.0 / n;
  struct Case { const char* text; int at; double expected; double tolerance; };
  const Case cases[] = {
      {"RMS(V(1))", -1, std::sqrt(0.5), 1e-9},  // sum of sin^2 over a period of equal steps is n/2
      {"AVG(V(1))", -1, 0.0, 1e-9},
      {"SUM(1,T)", -1, 1.0, 1e-12},
      {"SUM(V(1),T)", n / 2, 1 / kPi, 1e-5},    // trapezoids over half a period
      {"SDT(2)", -1, 2.0, 1e-12},
      {"DEL(V(1))", 5, std::sin(2 * kPi * 5 * h) - std::sin(2 * kPi * 4 * h), 1e-12},
      {"DDT(T*T)", n / 2, 1 - h, 1e-9},          // backward difference of T^2 at 0.5
      {"RMS(V(1),0.5)", -1, std::sqrt(0.5), 1e-9},  // from T = 0.5 on
  };
  for (const Case& c : cases) EXPECT_NEAR(TransientSine(c.text, n, c.at), c.expected, c.tolerance) << c.text;
}

TEST(WaveformOperators, SumBelowItsStartIsZero) {
  EXPECT_EQ(TransientSine("SUM(1,T,0.5)", 1000, 400), 0.0);
  EXPECT_NEAR(TransientSine("SUM(1,T,0.5)", 1000, -1), 0.5, 1e-12);
}

TEST(WaveformOperators, PhaseUnwrapsAndGroupDelayIsTheDelay) {
  // A pure delay of 1 ms: phase -360 F tau degrees, group delay tau.
  SampledRun ph("PH(EXP(-J*2*PI*F*1E-3))", 1);
  SampledRun gd("GD(EXP(-J*2*PI*F*1E-3))", 1);
  double previous = 1;
  double lastPhase = 0, delay = 0;
  for (int k = 0; k <= 100; ++k) {
    double freq = 20.0 * k;
    for (SampledRun* r : {&ph, &gd}) {
      *r->f = freq;
      r->circuit.dataPoint = k;
      r->circuit.previousF = k ? freq - 20 : 0;
      r->circuit.previousF2 = k > 1 ? freq - 40 : 0;
    }
    lastPhase = ph.Point();
    delay = gd.Point();
    if (k > 0) {
      EXPECT_LT(lastPhase, previous) << k;
    }
    previous = lastPhase;
    if (k > 1) {
      EXPECT_NEAR(delay, 1e-3, 1e-12) << k;
    }
  }
  EXPECT_NEAR(lastPhase, -720, 1e-9);
}

TEST(WaveformOperators, UpdateStateOnAnExpressionWithoutState) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  CompiledExpression e;
  ExpressionCompiler c;
  c.Init("V(1)*2", &e, 1, 0x840);
  ASSERT_EQ(c.Compile(), 0);
  EXPECT_EQ(e.flags & kExprRunState, 0u);
  EXPECT_EQ(e.UpdateState(1), 0);
}

TEST(WaveformOperators, WholeWaveformRecordingStoresTheOperands) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  CompiledExpression e;
  WaveformStateRecord record;
  ExpressionCompiler c;
  c.Init("FFT(V(1))", &e, 0x11, 0x7C840);
  c.waveformState = &record;
  ASSERT_EQ(c.Compile(), 0);
  EXPECT_TRUE(e.flags & kExprWholeWaveform);
  EXPECT_EQ(record.count, 1);
  DspBlockStore store(record.count);
  for (int k = 0; k < 100; ++k) {
    circuit.voltages[1] = k * 0.5;
    double v[2];
    ASSERT_EQ(e.Evaluate(v, &store), 0);
  }
  EXPECT_EQ(store.pointIndex, 100);
  EXPECT_EQ(store.Cell(0, 70)->re, 35.0);
  // Replaying a point stops at the whole-waveform operator and names it.
  store.replay = 1;
  store.replayPoint = 70;
  double v[2];
  ASSERT_EQ(e.Evaluate(v, &store), 0);
  EXPECT_EQ(store.wholeOperation, 48);
  EXPECT_EQ(store.pointIndex, 100);  // a replay records nothing new
  // Without a whole-waveform function the flag is dropped.
  CompiledExpression plain;
  ExpressionCompiler p;
  p.Init("V(1)", &plain, 0x11, 0x7C840);
  p.waveformState = &record;
  ASSERT_EQ(p.Compile(), 0);
  EXPECT_EQ(plain.flags & kExprWholeWaveform, 0u);
}

// A transient run as its time-step loop drives the recording: it may skip
// the operating point, and it holds a point while the loop has not accepted it.
struct TransientLoop : test::FakeCircuit {
  bool skipsOperatingPoint = false;
  bool hold = false;
  bool SkipsOperatingPoint() override { return skipsOperatingPoint; }
  bool PointHold() override { return hold; }
};

TEST(WaveformOperators, WholeWaveformRecordingFollowsTheTransientLoop) {
  TransientLoop circuit;
  test::ContextScope scope(&circuit);
  CompiledExpression e;
  WaveformStateRecord record;
  ExpressionCompiler c;
  c.Init("FFT(V(1))", &e, 0x11, 0x7C840);
  c.waveformState = &record;
  ASSERT_EQ(c.Compile(), 0);
  double v[2];

  // Without an operating point the first recorded point is point 1.
  circuit.skipsOperatingPoint = true;
  DspBlockStore store(record.count);
  circuit.voltages[1] = 5;
  ASSERT_EQ(e.Evaluate(v, &store), 0);
  EXPECT_EQ(store.Cell(0, 1)->re, 5.0);
  EXPECT_EQ(store.pointIndex, 2);

  // A held point is recorded again in place; once released the next point follows.
  circuit.hold = true;
  circuit.voltages[1] = 6;
  ASSERT_EQ(e.Evaluate(v, &store), 0);
  circuit.voltages[1] = 7;
  ASSERT_EQ(e.Evaluate(v, &store), 0);
  EXPECT_EQ(store.pointIndex, 2);
  EXPECT_EQ(store.Cell(0, 2)->re, 7.0);
  circuit.hold = false;
  ASSERT_EQ(e.Evaluate(v, &store), 0);
  EXPECT_EQ(store.pointIndex, 3);

  // A run with its operating point, or another analysis, starts at point 0.
  for (int analysis : {0, 1}) {
    circuit.analysis = analysis;
    circuit.skipsOperatingPoint = analysis == 1;
    DspBlockStore fresh(record.count);
    circuit.voltages[1] = 9;
    ASSERT_EQ(e.Evaluate(v, &fresh), 0);
    EXPECT_EQ(fresh.Cell(0, 0)->re, 9.0) << analysis;
    EXPECT_EQ(fresh.pointIndex, 1) << analysis;
  }
}

TEST(WaveformOperators, AcNodeVoltagesAreComplex) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  circuit.analysis = 1;
  circuit.real = false;
  circuit.voltages[3] = 3;
  circuit.imaginary[3] = 4;
  test::Result r = test::CompileAndEvaluate("MAG(V(OUT))", 0x12, 0x7C840);
  ASSERT_EQ(r.compile, 0);
  EXPECT_DOUBLE_EQ(r.re, 5);
  test::Result db = test::CompileAndEvaluate("DB(V(OUT)/5)", 0x12, 0x7C840);
  EXPECT_NEAR(db.re, 0, 1e-12);
}

TEST(SpecialFunctions, ImpulseAndStep) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  double* t = circuit.RunVariableAddress(RunVar::Time);
  struct Case { const char* text; double time; double value; };
  // IMPULSE(1000): width 1 ms, ramps of 0.1 us.
  const Case cases[] = {{"IMPULSE(1000)", -1, 0},    {"IMPULSE(1000)", 0.05e-6, 500},
                        {"IMPULSE(1000)", 0.5e-3, 1000}, {"IMPULSE(1000)", 2e-3, 0},
                        {"STP(1)", 0.5, 0},          {"STP(1)", 1, 1},
                        {"IMPULSE(0)", 0.5e-9, 0}};
  for (const Case& c : cases) {
    *t = c.time;
    test::Result r = test::CompileAndEvaluate(c.text, 1, 0x840);
    ASSERT_EQ(r.compile, 0) << c.text;
    EXPECT_NEAR(r.re, c.value, 1e-9) << c.text << " at " << c.time;
  }
}

struct TimePoints : test::FakeCircuit {
  std::vector<double> points;
  int InsertTimePoint(double instant) override {
    points.push_back(instant);
    return 0;
  }
};

TEST(SpecialFunctions, StepAndImpulseCornersBecomeTimePoints) {
  TimePoints circuit;
  test::ContextScope scope(&circuit);
  CompiledExpression e;
  ExpressionCompiler c;
  c.Init("STP(2M)+IMPULSE(1000)+IMPULSE(2*V(1))", &e, 1, 0x840);
  ASSERT_EQ(c.Compile(), 0);
  ASSERT_EQ(e.AddStepBreakpoints(), 0);
  ASSERT_EQ(circuit.points.size(), 4u);  // a height that is not a constant adds none
  EXPECT_DOUBLE_EQ(circuit.points[0], 2e-3);
  EXPECT_NEAR(circuit.points[1], 1e-7, 1e-18);
  EXPECT_NEAR(circuit.points[2], 1e-3 + 1e-7, 1e-15);
  EXPECT_NEAR(circuit.points[3], 1e-3 + 2e-7, 1e-15);
}

}  // namespace
}  // namespace kv
