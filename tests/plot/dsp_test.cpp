// The whole-waveform functions of curve expressions (FFT, HARM, THD ...):
// the array operations against numpy on the same numbers, and runs whose
// spectra are checked against numpy on the samples the run resampled onto
// the DSP grid and against the closed forms of a sine, a square wave and a
// two-tone signal.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../common/ngspice_runner.h"
#include "../common/numpy_runner.h"
#include "core/numbers.h"
#include "plot/dsp_operations.h"
#include "run_fixture.h"

namespace {

using kv::DspGrid;
using kvtest::RunNumpy;

constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------------------
// The operations on arrays

struct Operands {
  std::vector<double> re1, im1, re2, im2;
};

// Two complex operands of 16 points with no symmetry to hide an error behind.
Operands TestOperands() {
  Operands o;
  for (int k = 0; k < 16; ++k) {
    o.re1.push_back(std::sin(0.7 * k) + 0.3 * k - 1.1);
    o.im1.push_back(0.5 * std::cos(1.3 * k) - 0.05 * k * k);
    o.re2.push_back(std::cos(0.45 * k + 0.2) * (1 + 0.1 * k));
    o.im2.push_back(0.25 * std::sin(2.1 * k) + 0.1);
  }
  o.re2[1] = 1250.0;  // THD and IHD read the fundamental here: bin 2 of df = 625
  return o;
}

struct OperationCase {
  int operation;
  const char* numpy;  // the result as a numpy expression of x, y (complex), dt, n
};

// Each row: the operation, and the same computation written with numpy.
const OperationCase kOperationCases[] = {
    {kv::kDspFft, "np.fft.fft(x)"},
    {kv::kDspIft, "np.fft.ifft(x)"},
    {kv::kDspHarm, "np.concatenate(([abs(np.fft.fft(x))[0] / n], abs(np.fft.fft(x))[1:] / (n / 2)))"},
    {kv::kDspConj, "np.conj(x)"},
    {kv::kDspCmul, "x * y"},
    {kv::kDspCs, "np.fft.fft(x) * np.conj(np.fft.fft(y)) * dt**2"},
    {kv::kDspAs, "abs(np.fft.fft(x))**2 * dt**2"},
    {kv::kDspCc, "np.fft.ifft(np.fft.fft(x) * np.conj(np.fft.fft(y))) * dt"},
    {kv::kDspAc, "np.fft.ifft(abs(np.fft.fft(x))**2) * dt"},
    {kv::kDspCoh, "np.real(np.fft.ifft(np.fft.fft(x) * np.conj(np.fft.fft(y)))) / "
                  "np.sqrt(np.sum(abs(x)**2) * np.sum(abs(y)**2))"},
    {kv::kDspPsd, "abs(np.fft.fft(x))**2 * dt / n"},
    {kv::kDspReal, "np.real(x)"},
    {kv::kDspImag, "np.imag(x)"},
    {kv::kDspMag, "abs(x)"},
    {kv::kDspPhase, "np.angle(x, deg=True)"},
    {kv::kDspCumulative, "np.where(np.arange(n) < n // 2, np.sqrt(np.cumsum(abs(x)**2)), 0)"},
    {kv::kDspThd, "np.where((np.arange(n) > 2) & (np.arange(n) <= n // 2), "
                  "np.sqrt(np.cumsum(np.where(np.arange(n) > 2, abs(x)**2, 0))) / (abs(x[2]) / 100), 0)"},
    {kv::kDspIhd, "np.where((np.arange(n) > 2) & (np.arange(n) <= n // 2), abs(x) / (abs(x[2]) / 100), 0)"},
};

TEST(DspOperations, MatchNumpyOnTheSameArrays) {
  if (!kvtest::NumpyAvailable()) GTEST_SKIP() << "numpy is not installed";
  const Operands in = TestOperands();
  DspGrid grid;
  grid.n = 16;
  grid.dt = 1e-4;
  grid.df = 1.0 / (grid.n * grid.dt);
  for (const OperationCase& c : kOperationCases) {
    SCOPED_TRACE(c.numpy);
    std::vector<double> re = in.re1, im = in.im1;
    ASSERT_EQ(kv::ApplyDspOperation(grid, c.operation, re.data(), im.data(), in.re2.data(), in.im2.data()), 0);
    const std::vector<double> expected = RunNumpy(
        "x = a0 + 1j * a1\ny = a2 + 1j * a3\nn = 16\ndt = 1e-4\nr = np.asarray(" + std::string(c.numpy) +
            ", dtype=complex)\nfor v in r: print(repr(v.real)); print(repr(v.imag))",
        {in.re1, in.im1, in.re2, in.im2});
    ASSERT_EQ(expected.size(), 32u);
    for (int k = 0; k < 16; ++k) {
      const double scale = 1e-12 * (1 + std::fabs(expected[2 * k]) + std::fabs(expected[2 * k + 1]));
      EXPECT_NEAR(re[k], expected[2 * k], scale) << "re " << k;
      EXPECT_NEAR(im[k], expected[2 * k + 1], scale) << "im " << k;
    }
  }
}

// The fundamental of THD: the bin within 0.01 % of F, else the first.
TEST(DspOperations, ThdFindsItsFundamentalBin) {
  struct Case {
    double fundamental;
    int bin;
  };
  const Case cases[] = {{1250.0, 2}, {1250.1, 2}, {1251.0, 1}, {3125.0, 5}, {-1.0, 1}, {0.0, 1}};
  DspGrid grid;
  grid.n = 16;
  grid.df = 625.0;
  for (const Case& c : cases) {
    // Each bin's magnitude is its number, so the first result after the
    // fundamental is (bin + 1) / (bin / 100).
    std::vector<double> re(16), im(16), re2(16, 0.0), im2(16, 0.0);
    for (int k = 0; k < 16; ++k) re[size_t(k)] = k;
    re2[1] = c.fundamental;
    ASSERT_EQ(kv::ApplyDspOperation(grid, kv::kDspIhd, re.data(), im.data(), re2.data(), im2.data()), 0);
    EXPECT_DOUBLE_EQ(re[size_t(c.bin) + 1], (c.bin + 1) * 100.0 / c.bin) << c.fundamental;
    EXPECT_EQ(re[size_t(c.bin)], 0.0) << c.fundamental;
  }
}

TEST(DspOperations, PointCountsArePowersOfTwoFrom8To262144) {
  struct Case {
    double value;
    bool allowed;
  };
  const Case cases[] = {{8, true},     {16, true},      {1024, true}, {262144, true}, {4, false},
                        {1000, false}, {524288, false}, {0, false},   {8.5, false},   {-8, false}};
  for (const Case& c : cases) EXPECT_EQ(kv::IsDspPointCount(c.value), c.allowed) << c.value;
  // Without DSP settings the grid follows the run's sample count.
  const int counts[][2] = {{300, 256}, {400, 512}, {384, 256}, {3, 2}, {6, 4}, {7, 8}, {1, 1}, {1000000, 262144}};
  for (const auto& c : counts) EXPECT_EQ(kv::NearestPowerOfTwo(c[0]), c[1]) << c[0];
}

// ---------------------------------------------------------------------------
// Runs

// The DSP settings of the transient analysis, and the whole-waveform rows
// plotted against F in a graph of their own (the edits a designer makes in
// the DSP Parameters and Analysis Limits dialogs).
struct DspSetUp {
  bool on = true;
  const char* upper = "4m";
  const char* lower = "0";
  const char* points = "1024";
};
DspSetUp gSetUp;

void ApplySetUp(kv::CircuitAnalysisState& s) {
  s.dsp[0].on = gSetUp.on;
  s.dsp[0].max = gSetUp.upper;
  s.dsp[0].min = gSetUp.lower;
  s.dsp[0].points = gSetUp.points;
  for (auto& row : s.rows[0])
    if (row.yExpr.find('(') != std::string::npos && row.yExpr.rfind("V(", 0) != 0) {
      row.xExpr = "F";
      row.plotGroup = '3';
    }
}

kvtest::RunResult RunWithDsp(const std::string& deck, DspSetUp setUp = {}) {
  gSetUp = setUp;
  return kvtest::RunDeck(deck, 0, "dsp.cir", &ApplySetUp);
}

const kvtest::CurveData* FindCurve(const kvtest::RunResult& r, const std::string& y) {
  for (const auto& c : r.curves)
    if (c.y == y) return &c;
  return nullptr;
}

// The samples the run resamples a curve onto: its stored points read
// linearly at t = lower + k span / n.
std::vector<double> GridSamples(const kvtest::CurveData& c, double lower, double span, int n) {
  std::vector<double> out;
  for (int k = 0; k < n; ++k) out.push_back(kvtest::Interpolate(c.runX[0], c.runY[0], lower + k * span / n));
  return out;
}

// numpy's HARM of samples: |X0| / N, then |Xk| / (N / 2).
std::vector<double> NumpyHarm(const std::vector<double>& samples) {
  return RunNumpy(
      "x = a0\nn = len(x)\nm = abs(np.fft.fft(x)) / (n / 2)\nm[0] /= 2\nfor v in m: print(repr(v))", {samples});
}

void ExpectArraysNear(const std::vector<double>& ours, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(ours.size(), expected.size());
  for (size_t k = 0; k < ours.size(); ++k) EXPECT_NEAR(ours[k], expected[k], tolerance) << "bin " << k;
}

// A sine of amplitude 2 on a grid frequency: HARM gives 2 in its bin and
// (within the resampling error) nothing elsewhere; the whole spectrum is
// numpy's of the same samples, and the grid is the settings' (1024 points
// over 4 ms: the last time 4 ms - dt, bins 250 Hz apart).
TEST(DspRuns, HarmonicOfAGridAlignedSineIsItsAmplitude) {
  if (!kvtest::NumpyAvailable()) GTEST_SKIP() << "numpy is not installed";
  const auto r = RunWithDsp("sine\nV1 a 0 SIN(0 2 1k)\nR1 a 0 1k\n.tran 4u 4m 0 4u\n.plot tran V(A) HARM(V(A))\n.end\n");
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto* harm = FindCurve(r, "HARM(V(A))");
  const auto* wave = FindCurve(r, "V(A)");
  ASSERT_TRUE(harm && wave);
  ASSERT_EQ(harm->runY[0].size(), 1024u);
  EXPECT_DOUBLE_EQ(harm->runX[0][1], 250.0);
  EXPECT_DOUBLE_EQ(harm->runX[0][1023], 1023 * 250.0);
  EXPECT_NEAR(harm->runY[0][4], 2.0, 2e-4);
  for (int k : {0, 1, 2, 3, 5, 8, 12, 100}) EXPECT_LT(harm->runY[0][size_t(k)], 1e-3) << k;
  ExpectArraysNear(harm->runY[0], NumpyHarm(GridSamples(*wave, 0, 4e-3, 1024)), 1e-9);
  // The plain waveform beside it keeps the run's own samples.
  EXPECT_LT(wave->runX[0][1], 1e-6);  // the run's first step, far inside the grid's first
  for (size_t i = 0; i < wave->runX[0].size(); i += 50)
    EXPECT_NEAR(wave->runY[0][i], 2 * std::sin(2 * kPi * 1e3 * wave->runX[0][i]), 1e-3) << wave->runX[0][i];
}

// A square wave of +-1 V: its odd harmonics are 4 / (pi n), the even ones 0.
TEST(DspRuns, SquareWaveHasOddHarmonicsFourOverPiN) {
  if (!kvtest::NumpyAvailable()) GTEST_SKIP() << "numpy is not installed";
  const auto r = RunWithDsp(
      "square\nV1 a 0 PULSE(-1 1 0 1n 1n 0.5m 1m)\nR1 a 0 1k\n.tran 1u 4m 0 1u\n.plot tran V(A) HARM(V(A))\n.end\n",
      {true, "4m", "0", "4096"});
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto* harm = FindCurve(r, "HARM(V(A))");
  const auto* wave = FindCurve(r, "V(A)");
  ASSERT_TRUE(harm && wave);
  ASSERT_EQ(harm->runY[0].size(), 4096u);
  ExpectArraysNear(harm->runY[0], NumpyHarm(GridSamples(*wave, 0, 4e-3, 4096)), 1e-9);
  for (int n = 1; n <= 9; ++n) {
    const double h = harm->runY[0][size_t(4 * n)];  // n kHz: bin 4n
    if (n % 2) EXPECT_NEAR(h, 4 / (kPi * n), 0.01 * 4 / (kPi * n)) << n;
    else EXPECT_LT(h, 0.01) << n;
  }
}

// Two tones, 1 V at 1 kHz and 0.2 V at 3 kHz: from the third harmonic on
// THD reads 20 %, and the whole curve is the formula worked by numpy on
// numpy's HARM of the same samples; IHD is the 3 kHz line alone.
TEST(DspRuns, ThdOfATwoToneSignal) {
  if (!kvtest::NumpyAvailable()) GTEST_SKIP() << "numpy is not installed";
  const auto r = RunWithDsp(
      "two tones\nV1 a 0 SIN(0 1 1k)\nV2 b a SIN(0 0.2 3k)\nR1 b 0 1k\n.tran 2u 4m 0 2u\n"
      ".plot tran V(B) THD(HARM(V(B)),1K) IHD(HARM(V(B)),1K)\n.end\n");
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto* thd = FindCurve(r, "THD(HARM(V(B)),1K)");
  const auto* ihd = FindCurve(r, "IHD(HARM(V(B)),1K)");
  const auto* wave = FindCurve(r, "V(B)");
  ASSERT_TRUE(thd && ihd && wave);
  ASSERT_EQ(thd->runY[0].size(), 1024u);
  EXPECT_NEAR(thd->runY[0][12], 20.0, 0.02);   // 3 kHz
  EXPECT_NEAR(thd->runY[0][200], 20.0, 0.02);  // and on
  EXPECT_NEAR(ihd->runY[0][12], 20.0, 0.02);
  EXPECT_LT(ihd->runY[0][13], 0.01);
  EXPECT_EQ(thd->runY[0][4], 0.0);  // the fundamental and below
  const std::vector<double> expected = RunNumpy(
      "x = a0\nn = len(x)\nh = abs(np.fft.fft(x)) / (n / 2)\nc = 4\nk = np.arange(n)\n"
      "t = np.where((k > c) & (k <= n // 2), np.sqrt(np.cumsum(np.where(k > c, h**2, 0))) / (h[c] / 100), 0)\n"
      "for v in t: print(repr(v))",
      {GridSamples(*wave, 0, 4e-3, 1024)});
  ExpectArraysNear(thd->runY[0], expected, 1e-7);
}

// The issue that started this: MAG(FFT(V(A))) is the magnitude of the
// transform, and an expression around and inside the functions is worked
// point by point on the grid (a product of two transforms, a scaled operand,
// decibels of a spectrum).
TEST(DspRuns, ExpressionsAroundAndInsideTheFunctions) {
  if (!kvtest::NumpyAvailable()) GTEST_SKIP() << "numpy is not installed";
  const auto r = RunWithDsp(
      "sine\nV1 a 0 SIN(0.5 2 1k)\nR1 a 0 1k\n.tran 4u 4m 0 4u\n"
      ".plot tran V(A) MAG(FFT(V(A))) CMUL(FFT(V(A)),CONJ(FFT(V(A)))) HARM(3*V(A)+1) DB(HARM(V(A)))\n.end\n",
      {true, "4m", "0", "256"});
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto* wave = FindCurve(r, "V(A)");
  ASSERT_TRUE(wave);
  const std::vector<double> x = GridSamples(*wave, 0, 4e-3, 256);
  struct Case {
    const char* curve;
    const char* numpy;  // of the samples x
  };
  const Case cases[] = {
      {"MAG(FFT(V(A)))", "abs(np.fft.fft(x))"},
      {"CMUL(FFT(V(A)),CONJ(FFT(V(A))))", "abs(np.fft.fft(x))**2"},
      {"HARM(3*V(A)+1)", "np.concatenate(([abs(np.fft.fft(3*x+1))[0] / n], abs(np.fft.fft(3*x+1))[1:] / (n / 2)))"},
      {"DB(HARM(V(A)))", "20*np.log10(np.concatenate(([abs(np.fft.fft(x))[0] / n], abs(np.fft.fft(x))[1:] / (n / 2))))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curve);
    const auto* curve = FindCurve(r, c.curve);
    ASSERT_TRUE(curve);
    const std::vector<double> expected =
        RunNumpy("x = a0\nn = len(x)\nfor v in " + std::string(c.numpy) + ": print(repr(float(v)))", {x});
    ASSERT_EQ(curve->runY[0].size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
      EXPECT_NEAR(curve->runY[0][k], expected[k], 1e-9 * (1 + std::fabs(expected[k]))) << k;
  }
}

// The number of points must be one of 8, 16 ... 262144: another stops the
// run before it starts with its message; a text that is no number is
// reported as such.
TEST(DspRuns, PointCountRules) {
  const char* deck = "sine\nV1 a 0 SIN(0 2 1k)\nR1 a 0 1k\n.tran 20u 4m 0 20u\n.plot tran V(A) HARM(V(A))\n.end\n";
  struct Case {
    const char* points;
    bool runs;
    const char* message;
  };
  const Case cases[] = {
      {"8", true, ""},
      {"2048", true, ""},
      {"262144", true, ""},
      {"1000", false, "The number of data points must be a power of 2"},
      {"4", false, "The number of data points must be a power of 2"},
      {"524288", false, "The number of data points must be a power of 2"},
      {"many", false, "MANY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    const auto r = RunWithDsp(deck, {true, "4m", "0", c.points});
    if (c.runs) {
      EXPECT_EQ(r.code, 0) << r.messages;
      const auto* harm = FindCurve(r, "HARM(V(A))");
      ASSERT_TRUE(harm && !harm->runY.empty());
      EXPECT_EQ(double(harm->runY[0].size()), kv::ParseValue(c.points));
    } else {
      EXPECT_EQ(r.code, 15055);
      EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
      // Nothing ran.
      for (const auto& curve : r.curves) EXPECT_TRUE(curve.runY.empty() || curve.runY[0].empty());
    }
  }
  // A range of no width is refused after the run, which keeps its samples.
  const auto empty = RunWithDsp(deck, {true, "1m", "1m", "64"});
  EXPECT_NE(empty.messages.find("The frequency range must not be zero."), std::string::npos) << empty.messages;
}

// With DSP off the grid spans the run (0 to the end time) and has the power
// of two nearest to the run's sample count.
TEST(DspRuns, WithoutSettingsTheGridFollowsTheRun) {
  const auto r = RunWithDsp("sine\nV1 a 0 SIN(0 2 1k)\nR1 a 0 1k\n.tran 4u 4m 0 4u\n.plot tran V(A) HARM(V(A))\n.end\n",
                            {false, "", "", ""});
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto* harm = FindCurve(r, "HARM(V(A))");
  const auto* wave = FindCurve(r, "V(A)");
  ASSERT_TRUE(harm && wave);
  const size_t n = harm->runY[0].size();
  EXPECT_EQ(int(n), kv::NearestPowerOfTwo(int(wave->runY[0].size())));
  EXPECT_DOUBLE_EQ(harm->runX[0][1], 250.0);  // 1 / 4 ms
  EXPECT_NEAR(harm->runY[0][4], 2.0, 2e-3);
}

// The numeric output writes the spectrum's own table after the run's: one
// row per grid point (as many as the rows asked for), X and Y as stored.
TEST(DspRuns, NumericOutputHasTheTransformTable) {
  const auto r = RunWithDsp(
      "sine\nV1 a 0 SIN(0 2 1k)\nR1 a 0 1k\n.tran 4u 4m 0 4u\n.print tran V(A) HARM(V(A))\n.end\n",
      {true, "4m", "0", "64"});
  ASSERT_EQ(r.code, 0) << r.messages;
  const std::string& out = r.numericOutput;
  const size_t table = out.find("HARM(V(A))");
  ASSERT_NE(table, std::string::npos) << out;
  EXPECT_LT(out.find("V(A)"), table);  // the run's table comes first
  const std::string spectrum = out.substr(table);
  // 64 rows, the fifth at 1 kHz with the amplitude.
  int rows = 0;
  for (size_t at = spectrum.find('\n'); at != std::string::npos; at = spectrum.find('\n', at + 1)) ++rows;
  EXPECT_EQ(rows, 64 + 2);
  // (The frequencies in kHz, as the column's unit line says.)
  EXPECT_NE(spectrum.find("\n      (K)"), std::string::npos) << spectrum.substr(0, 600);
  bool found = false;
  std::istringstream lines(spectrum);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string f, a;
    if (cells >> f >> a && f == "1.000" && a == "2.000") found = true;
  }
  EXPECT_TRUE(found) << spectrum.substr(0, 600);
}

}  // namespace

namespace {

void AcDspOn(kv::CircuitAnalysisState& s) {
  s.dsp[1].on = true;
  s.dsp[1].max = "1k";
  s.dsp[1].points = "64";
  for (auto& row : s.rows[1])
    if (row.yExpr.rfind("HARM", 0) == 0) row.xExpr = "T", row.plotGroup = '3';
}

// In AC the grid is one of frequency from 0 Hz: a flat 1 V response is a
// line of 1 in bin 0 and nothing else, plotted against t = k / 1 kHz.
TEST(DspRuns, AcGridRunsFromZeroHertz) {
  const auto r = kvtest::RunDeck("flat\nV1 a 0 AC 1\nR1 a 0 1k\n.ac lin 101 10 1k\n.plot ac V(A) HARM(V(A))\n.end\n", 1,
                                 "ac.cir", &AcDspOn);
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto* harm = FindCurve(r, "HARM(V(A))");
  ASSERT_TRUE(harm);
  ASSERT_EQ(harm->runY[0].size(), 64u);
  EXPECT_NEAR(harm->runY[0][0], 1.0, 1e-12);
  for (size_t k = 1; k < 64; ++k) {
    EXPECT_NEAR(harm->runY[0][k], 0.0, 1e-12) << k;
    EXPECT_NEAR(harm->runX[0][k], k * 1e-3, 1e-15) << k;
  }
}

}  // namespace
