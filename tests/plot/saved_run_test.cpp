// Saved runs: a run with Run Options "Save" writes every stored point into
// the circuit's data file, and "Retrieve" draws the same curves from it to
// the last digit without solving (the circuit may have changed since); a
// file that does not fit the circuit, or was damaged, is refused with its
// message. The records are those of the file format, item for item: a file
// the test puts together from the format's field list draws the closed
// forms it holds, and one cut inside a record draws the records before the
// cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <locale>
#include <ostream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "../common/file_bytes.h"
#include "../common/saved_run_file.h"
#include "analysis/saved_run.h"
#include "engine/run_statistics.h"
#include "run_fixture.h"

namespace {

using kvtest::RunFile;
using kvtest::RunResult;

template <int Analysis, int Mode>
void RunOptions(kv::CircuitAnalysisState& state) {
  kv::AnalysisLimits& limits = state.Limits(Analysis);
  limits.option = (limits.option & ~0x300u) | uint32_t(Mode << 8);
}

template <int Analysis, int Mode>
void SteppedRunOptions(kv::CircuitAnalysisState& state) {
  RunOptions<Analysis, Mode>(state);
  kv::StepParam& s = state.steps[Analysis][0];
  s.name = "R1";
  s.param = "Value";
  s.from = "1k,2k,3k";
  s.flags = kv::kStepOn | kv::kStepList | kv::kStepComponent;
}

// Every curve of every run, sample for sample, bit for bit.
void ExpectSameCurves(const RunResult& a, const RunResult& b) {
  ASSERT_EQ(a.curves.size(), b.curves.size());
  for (size_t c = 0; c < a.curves.size(); ++c) {
    ASSERT_EQ(a.curves[c].runX.size(), b.curves[c].runX.size()) << c;
    for (size_t run = 0; run < a.curves[c].runX.size(); ++run) {
      EXPECT_EQ(a.curves[c].runX[run], b.curves[c].runX[run]) << "curve " << c << " run " << run;
      EXPECT_EQ(a.curves[c].runY[run], b.curves[c].runY[run]) << "curve " << c << " run " << run;
    }
  }
}

struct SaveCase {
  const char* name;
  const char* deck;
  const char* changed;  // the deck after an edit that would change a new run's curves
  int analysis;
  void (*save)(kv::CircuitAnalysisState&);
  void (*retrieve)(kv::CircuitAnalysisState&);
  const char* dataFile;
};

// A plain inductor, one whose inductance follows its current, and a
// coupled pair: their fluxes are no items of the records.
constexpr const char* kInductors =
    "rl\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 100\nL1 out mid 10m\nL2 mid 0 LM 20m\n"
    ".model LM IND(L=1 IL1=50 IL2=1e3)\nR2 in a 100\nL3 a 0 10m\nL4 b 0 10m\nR3 b 0 100\nK1 L3 L4 0.5\n"
    ".tran 10u 0.5m\n.plot tran v(out) i(L1) x(L1) l(L2) x(L2) x(L3) x(L4) ps(L1)\n.end\n";
constexpr const char* kInductorsChanged =
    "rl\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 100\nL1 out mid 5m\nL2 mid 0 LM 20m\n"
    ".model LM IND(L=1 IL1=50 IL2=1e3)\nR2 in a 100\nL3 a 0 10m\nL4 b 0 10m\nR3 b 0 100\nK1 L3 L4 0.5\n"
    ".tran 10u 0.5m\n.plot tran v(out) i(L1) x(L1) l(L2) x(L2) x(L3) x(L4) ps(L1)\n.end\n";

const SaveCase kCases[] = {
    {"transient",
     "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out) i(C1)\n.end\n",
     "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 3k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out) i(C1)\n.end\n",
     0, &RunOptions<0, kv::kRunSave>, &RunOptions<0, kv::kRunRetrieve>, "deck_ckt.TSA"},
    {"stepped transient",
     "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out)\n.end\n",
     "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 2u\n.tran 0.1m 5m\n.plot tran v(out)\n.end\n",
     0, &SteppedRunOptions<0, kv::kRunSave>, &SteppedRunOptions<0, kv::kRunRetrieve>, "deck_ckt.TSA"},
    {"AC", "lp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 20 10 100k\n.plot ac vm(out) vp(out)\n.end\n",
     "lp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 5u\n.ac dec 20 10 100k\n.plot ac vm(out) vp(out)\n.end\n", 1,
     &RunOptions<1, kv::kRunSave>, &RunOptions<1, kv::kRunRetrieve>, "deck_ckt.ASA"},
    {"AC part currents",
     "parts\nI1 0 a AC 1m\nR1 a 0 1k\nC1 a 0 1u\nG1 0 b a 0 1m\nR2 b 0 1k\nD1 b 0 DM\n.model DM D(CJO=1n)\n"
     ".ac dec 10 10 100k\n.plot ac im(C1) ip(C1) im(I1) im(G1) ip(G1) im(D1) ip(D1)\n.end\n",
     "parts\nI1 0 a AC 1m\nR1 a 0 1k\nC1 a 0 2u\nG1 0 b a 0 1m\nR2 b 0 1k\nD1 b 0 DM\n.model DM D(CJO=1n)\n"
     ".ac dec 10 10 100k\n.plot ac im(C1) ip(C1) im(I1) im(G1) ip(G1) im(D1) ip(D1)\n.end\n",
     1, &RunOptions<1, kv::kRunSave>, &RunOptions<1, kv::kRunRetrieve>, "deck_ckt.ASA"},
    {"AC noise", "lp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 10 10 100k\n.noise v(out) V1\n.plot ac onoise\n.end\n",
     "lp\nV1 in 0 AC 1\nR1 in out 4k\nC1 out 0 1u\n.ac dec 10 10 100k\n.noise v(out) V1\n.plot ac onoise\n.end\n", 1,
     &RunOptions<1, kv::kRunSave>, &RunOptions<1, kv::kRunRetrieve>, "deck_ckt.ASA"},
    {"inductors transient", kInductors, kInductorsChanged,
     0, &RunOptions<0, kv::kRunSave>, &RunOptions<0, kv::kRunRetrieve>, "deck_ckt.TSA"},
    {"inductor AC", "rl\nV1 in 0 AC 1\nR1 in out 100\nL1 out 0 10m\n.ac dec 10 10 100k\n.plot ac vm(out) im(L1) ip(L1)\n.end\n",
     "rl\nV1 in 0 AC 1\nR1 in out 100\nL1 out 0 5m\n.ac dec 10 10 100k\n.plot ac vm(out) im(L1) ip(L1)\n.end\n", 1,
     &RunOptions<1, kv::kRunSave>, &RunOptions<1, kv::kRunRetrieve>, "deck_ckt.ASA"},
    {"AC noise of a diode", "dn\nV1 in 0 DC 2 AC 1\nR1 in a 1k\nD1 a 0 DM\n.model DM D(IS=1e-14 RS=10 KF=1e-14 CJO=10p)\n.ac dec 10 10 100k\n.noise v(a) V1\n.plot ac onoise inoise\n.end\n",
     "dn\nV1 in 0 DC 2 AC 1\nR1 in a 3k\nD1 a 0 DM\n.model DM D(IS=1e-14 RS=10 KF=1e-14 CJO=10p)\n.ac dec 10 10 100k\n.noise v(a) V1\n.plot ac onoise inoise\n.end\n", 1,
     &RunOptions<1, kv::kRunSave>, &RunOptions<1, kv::kRunRetrieve>, "deck_ckt.ASA"},
    {"nested DC", "diode\nV1 a 0 0\nV2 b 0 0\nR1 a c 1k\nD1 c b DM\n.model DM D(IS=1e-14)\n.dc V1 0 2 0.1 V2 0 0.5 0.25\n"
                  ".plot dc i(D1) v(c)\n.end\n",
     "diode\nV1 a 0 0\nV2 b 0 0\nR1 a c 2k\nD1 c b DM\n.model DM D(IS=1e-14)\n.dc V1 0 2 0.1 V2 0 0.5 0.25\n"
     ".plot dc i(D1) v(c)\n.end\n",
     2, &RunOptions<2, kv::kRunSave>, &RunOptions<2, kv::kRunRetrieve>, "deck_ckt.DSA"},
};

class SavedRun : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SavedRun, RetrieveDrawsTheSavedCurvesWithoutSolving) {
  const SaveCase& k = GetParam();
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", k.deck);
  const RunResult saved = RunFile(folder.File("deck.ckt"), k.analysis, k.save);
  ASSERT_EQ(saved.code, 0) << saved.messages;
  ASSERT_FALSE(saved.curves.empty());
  ASSERT_TRUE(std::filesystem::exists(folder.File(k.dataFile))) << k.dataFile;
  // The circuit changes: a new run would draw other curves, the data file
  // still draws the saved ones.
  folder.Write("deck.ckt", k.changed);
  const RunResult fresh = RunFile(folder.File("deck.ckt"), k.analysis);
  ASSERT_EQ(fresh.code, 0) << fresh.messages;
  EXPECT_NE(fresh.curves[0].runY, saved.curves[0].runY);
  kv::ResetRunStatistics();
  const RunResult retrieved = RunFile(folder.File("deck.ckt"), k.analysis, k.retrieve);
  ASSERT_EQ(retrieved.code, 0) << retrieved.messages;
  EXPECT_EQ(kv::GetRunStatistics().totalSolutions, 0u);
  ExpectSameCurves(saved, retrieved);
}

INSTANTIATE_TEST_SUITE_P(Analyses, SavedRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SaveCase>& i) {
                           std::string n = i.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// The noise of transistors follows their operating point, which no record
// holds: Retrieve of a noise run computes it (the records' adjoint
// solutions are not solved again) and draws the saved noise.
TEST(SavedRunFile, TransistorNoiseFollowsTheOperatingPoint) {
  const char* const decks[] = {
      "qn\nV1 in 0 DC 5 AC 1\nRB in b 100k\nQ1 c b 0 QM\nRC in c 1k\n.model QM NPN(BF=100 RB=50 KF=1e-15)\n"
      ".ac dec 10 10 100k\n.noise v(c) V1\n.plot ac onoise inoise\n.end\n",
      "mn\nV1 in 0 DC 5 AC 1\nVG g 0 2\nM1 d g 0 0 MM L=2u W=20u\nRD in d 10k\n.model MM NMOS(LEVEL=1 VTO=1 KP=2e-5 KF=1e-25)\n"
      ".ac dec 10 10 100k\n.noise v(d) V1\n.plot ac onoise\n.end\n",
      "jn\nV1 in 0 DC 10 AC 1\nJ1 d 0 s JM\nRS s 0 1k\nRD in d 5k\n.model JM NJF(VTO=-2 BETA=1e-3 KF=1e-16)\n"
      ".ac dec 10 10 100k\n.noise v(d) V1\n.plot ac onoise\n.end\n",
  };
  for (const char* deck : decks) {
    SCOPED_TRACE(deck);
    kv::test::TempFolder folder;
    folder.Write("deck.ckt", deck);
    const RunResult saved = RunFile(folder.File("deck.ckt"), 1, &RunOptions<1, kv::kRunSave>);
    ASSERT_EQ(saved.code, 0) << saved.messages;
    ASSERT_FALSE(saved.curves.empty());
    const RunResult retrieved = RunFile(folder.File("deck.ckt"), 1, &RunOptions<1, kv::kRunRetrieve>);
    ASSERT_EQ(retrieved.code, 0) << retrieved.messages;
    ExpectSameCurves(saved, retrieved);
  }
}

const char kRc[] = "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out)\n.end\n";

using kvtest::DoubleAt;
using kvtest::LongAt;
using kvtest::PutDouble;
using kvtest::ReadBytes;
using kvtest::SavedRunFile;
using kvtest::WriteBytes;

constexpr size_t kHeader = kvtest::kSavedRunHeaderBytes;

// The record of a complete transient file, field by field: the abscissa,
// the point-kind word, the solution (two nodes and the source's branch),
// each integration state's current and charge (the capacitor's, the
// diode's), the three power totals, then the families in their order:
// the diode (current, capacitance, dissipated and stored power), the
// capacitor (capacitance, power), the resistor (resistance, power), the
// source (value, power). Each value is checked against the circuit's
// text or the curves of the same run.
TEST(SavedRunFile, RecordsHoldTheFamiliesInTheirOrder) {
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", "layout\nV1 in 0 PULSE(0 2 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\nD1 out 0 DM\n"
                           ".model DM D(IS=1e-14 CJO=2p)\n.tran 0.1m 2m\n.plot tran v(out) i(D1)\n.end\n");
  const RunResult r = RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunSave>);
  ASSERT_EQ(r.code, 0) << r.messages;
  const std::vector<char> b = ReadBytes(folder.File("deck_ckt.TSA"));
  ASSERT_GT(b.size(), kHeader);
  EXPECT_EQ(std::string(b.data(), 3), "TSA");
  EXPECT_EQ(LongAt(b, 4), 0x70000);
  EXPECT_EQ(LongAt(b, 24), 2);  // complete
  EXPECT_EQ(LongAt(b, 28), 3);  // equations
  EXPECT_EQ(LongAt(b, 32), 0);  // no noise
  constexpr size_t kLength = 2 + 3 + 2 * 2 + 3 + 4 + 2 + 2 + 2;
  const size_t points = r.X().size();
  ASSERT_EQ(b.size(), kHeader + 8 * kLength * points);
  for (size_t i = 0; i < points; ++i) {
    auto field = [&](size_t f) { return DoubleAt(b, kHeader + 8 * (kLength * i + f)); };
    SCOPED_TRACE(i);
    EXPECT_EQ(field(0), r.X()[i]);
    EXPECT_EQ(field(1), 0.0);
    EXPECT_EQ(field(3), r.Y(0)[i]);             // V(out), after V(in)
    EXPECT_EQ(field(12), r.Y(1)[i]);            // diode current
    if (i > 0) {
      EXPECT_GE(field(13), 2e-12 * (1 - 1e-12));  // its capacitance: CJO, more at forward bias
    }
    EXPECT_EQ(field(16), 1e-6);                 // C1
    EXPECT_EQ(field(18), 1e3);                  // R1
    EXPECT_NEAR(field(20), std::min(2.0, 2 * r.X()[i] / 1e-6), 1e-12);  // V1 rising over 1 us
  }
}

// Small circuits whose every saved value has a closed form, with the
// records of their complete files as the format lists them. The sources
// rise over 1 ns: a first-order circuit of time constant tau answers the
// ramp u(t) = min(t / 1 ns, 1) with y(t) = (t - tau (1 - exp(-t/tau))) / tr
// during the rise and 1 - (tau / tr) (exp(tr / tau) - 1) exp(-t/tau) after.
constexpr double kRise = 1e-9;
double Ramp(double t) { return std::min(t / kRise, 1.0); }
double Lag(double t, double tau) {
  if (t < kRise) return (t + tau * std::expm1(-t / tau)) / kRise;
  return 1 - tau / kRise * std::expm1(kRise / tau) * std::exp(-t / tau);
}
using Complex = std::complex<double>;
double Degrees(Complex z) { return std::arg(z) * 180 / M_PI; }
Complex Jw(double f) { return {0.0, 2 * M_PI * f}; }
constexpr double kFourKT = 4 * 1.3806226e-23 * 300.15;  // at 27 C

struct Layout {
  const char* name;
  const char* deck;  // its .plot lists the curves compared
  int analysis;
  const char* kind;
  int equations;  // doubled in AC
  int noise;
  std::vector<double> (*record)(double x);  // the record of the point at x
  std::vector<double> (*curves)(double x);  // the curves at x
  // How near a run comes to the closed forms, relative to each value's
  // largest size over the run: the time steps' error in a transient.
  double tolerance;
};

const Layout kLayouts[] = {
    // Solution: IN, OUT, V1's branch; C1's state current and charge; the
    // power totals; C1 (capacitance, power), R1 (resistance, power), V1
    // (value, power). No curve asks for a power: they are 0.
    {"RC transient",
     "rc\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out) i(C1) q(C1)\n.end\n",
     0, "TSA", 3, 0,
     [](double t) {
       const double u = Ramp(t), y = Lag(t, 1e-3), i = (u - y) / 1e3;
       return std::vector<double>{t, 0, u, y, -i, i, 1e-6 * y, 0, 0, 0, 1e-6, 0, 1e3, 0, u, 0};
     },
     [](double t) {
       const double y = Lag(t, 1e-3);
       return std::vector<double>{y, (Ramp(t) - y) / 1e3, 1e-6 * y};
     },
     2e-3},
    // Solution: IN, OUT, L1's branch, V1's branch; L1's state (its
    // voltage, its flux); the totals; L1 (inductance, power), R1, V1. The
    // flux curve is no item of the record: it is worked out again.
    {"RL transient",
     "rl\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 100\nL1 out 0 10m\n.tran 10u 0.5m\n.plot tran v(out) i(L1) x(L1)\n.end\n",
     0, "TSA", 4, 0,
     [](double t) {
       const double u = Ramp(t), y = Lag(t, 1e-4), i = y / 100;
       return std::vector<double>{t, 0, u, u - y, i, -i, u - y, 1e-2 * i, 0, 0, 0, 1e-2, 0, 100, 0, u, 0};
     },
     [](double t) {
       const double y = Lag(t, 1e-4);
       return std::vector<double>{Ramp(t) - y, y / 100, 1e-2 * y / 100};
     },
     2e-3},
    // The complex solution from its second double: the ground's imaginary
    // part, IN, OUT, V1's branch; C1's state and charge at the operating
    // point (0 V); the totals; C1, R1, V1 (its DC value). The capacitor's
    // current is no item of the record: it is worked out again.
    {"RC AC", "lp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 10 10 100k\n.plot ac vm(out) vp(out) im(C1) ip(C1)\n.end\n",
     1, "ASA", 6, 0,
     [](double f) {
       const Complex h = 1.0 / (1.0 + Jw(f) * 1e-3), i = -(1.0 - h) / 1e3;
       return std::vector<double>{f, 0, 0, 1, 0, h.real(), h.imag(), i.real(), i.imag(), 0, 0, 0, 0, 0, 1e-6, 0, 1e3, 0, 0, 0};
     },
     [](double f) {
       const Complex h = 1.0 / (1.0 + Jw(f) * 1e-3), i = Jw(f) * 1e-6 * h;
       return std::vector<double>{std::abs(h), Degrees(h), std::abs(i), Degrees(i)};
     },
     1e-9},
    // An inductor in AC has no items: the solution (IN, OUT, L1's branch,
    // V1's branch), L1's state at the operating point, the totals, R1, V1.
    {"RL AC", "rl\nV1 in 0 AC 1\nR1 in out 100\nL1 out 0 10m\n.ac dec 10 10 100k\n.plot ac vm(out) im(L1) ip(L1)\n.end\n",
     1, "ASA", 8, 0,
     [](double f) {
       const Complex i = 1.0 / (100.0 + Jw(f) * 1e-2), h = Jw(f) * 1e-2 * i;
       return std::vector<double>{f, 0, 0, 1, 0, h.real(), h.imag(), i.real(), i.imag(), -i.real(), -i.imag(), 0, 0, 0, 0, 0, 100, 0, 0, 0};
     },
     [](double f) {
       const Complex i = 1.0 / (100.0 + Jw(f) * 1e-2), h = Jw(f) * 1e-2 * i;
       return std::vector<double>{std::abs(h), std::abs(i), Degrees(i)};
     },
     1e-9},
    // A noise run solves the adjoint system: a unit current into OUT gives
    // OUT the impedance R / (1 + jwRC) there, IN none, and V1's branch the
    // part 1 / (1 + jwRC) that reaches the source. R1's thermal noise
    // sqrt(4kT/R) through that impedance is the output noise, and referred
    // to the input sqrt(4kTR). The noise is no item of the record.
    {"RC AC noise", "lp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 10 10 100k\n.noise v(out) V1\n.plot ac onoise inoise\n.end\n",
     1, "ASA", 6, 1,
     [](double f) {
       const Complex g = 1.0 / (1.0 + Jw(f) * 1e-3), z = 1e3 * g;
       return std::vector<double>{f, 0, 0, 0, 0, z.real(), z.imag(), g.real(), g.imag(), 0, 0, 0, 0, 0, 1e-6, 0, 1e3, 0, 0, 0};
     },
     [](double f) {
       const double g = std::abs(1.0 / (1.0 + Jw(f) * 1e-3));
       return std::vector<double>{std::sqrt(kFourKT * 1e3) * g, std::sqrt(kFourKT * 1e3)};
     },
     1e-9},
    // Solution: IN, OUT, MID, L1's branch, V1's branch; C1's state (no
    // current, its charge), L1's (no voltage, its flux); the totals; C1,
    // L1, R1, R2, V1 (the swept value).
    {"DC", "dc\nV1 in 0 0\nR1 in out 1k\nL1 out mid 1m\nR2 mid 0 1k\nC1 out 0 1u\n.dc V1 0 2 0.1\n.plot dc v(out) i(L1)\n.end\n",
     2, "DSA", 5, 0,
     [](double v) {
       const double i = v / 2e3;
       return std::vector<double>{v, 0, v, v / 2, v / 2, i, -i, 0, 1e-6 * v / 2, 0, 1e-3 * i, 0, 0, 0,
                                  1e-6, 0, 1e-3, 0, 1e3, 0, 1e3, 0, v, 0};
     },
     [](double v) { return std::vector<double>{v / 2, v / 2e3}; },
     1e-9},
};

void PrintTo(const Layout& k, std::ostream* out) { *out << k.name; }

template <int Analysis>
void Save(kv::CircuitAnalysisState& state) {
  RunOptions<Analysis, kv::kRunSave>(state);
}
template <int Analysis>
void Retrieve(kv::CircuitAnalysisState& state) {
  RunOptions<Analysis, kv::kRunRetrieve>(state);
}
constexpr kvtest::EditFn kSave[] = {&Save<0>, &Save<1>, &Save<2>};
constexpr kvtest::EditFn kRetrieve[] = {&Retrieve<0>, &Retrieve<1>, &Retrieve<2>};

// Rows of values (one row a point) against the expected ones: each column
// within `tolerance` of its largest expected size over the rows.
void ExpectRowsNear(const std::vector<std::vector<double>>& rows, const std::vector<std::vector<double>>& expected,
                    double tolerance, const char* what) {
  ASSERT_EQ(rows.size(), expected.size()) << what;
  if (rows.empty()) return;
  for (size_t c = 0; c < expected[0].size(); ++c) {
    double scale = 0;
    for (const auto& e : expected) scale = std::max(scale, std::fabs(e.at(c)));
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), expected[i].size()) << what << " row " << i;
      EXPECT_NEAR(rows[i][c], expected[i][c], tolerance * scale) << what << " column " << c << " row " << i;
    }
  }
}

// The curves of a run as rows: one row a point, one column a curve.
std::vector<std::vector<double>> CurveRows(const RunResult& r) {
  std::vector<std::vector<double>> rows;
  if (r.curves.empty() || r.curves[0].runX.empty()) return rows;
  for (size_t i = 0; i < r.X().size(); ++i) {
    rows.emplace_back();
    for (size_t c = 0; c < r.curves.size(); ++c) rows.back().push_back(r.Y(c).at(i));
  }
  return rows;
}

std::vector<std::vector<double>> Rows(const std::vector<double>& xs, std::vector<double> (*of)(double)) {
  std::vector<std::vector<double>> rows;
  for (double x : xs) rows.push_back(of(x));
  return rows;
}

SavedRunFile FileOf(const Layout& k, const std::vector<double>& xs) {
  SavedRunFile file;
  file.kind = k.kind;
  file.equations = k.equations;
  file.noise = k.noise;
  file.records = Rows(xs, k.record);
  return file;
}

// The layout's deck in a fresh folder, run by its analysis as the Run
// Options say.
class FileFormat : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override { folder_.Write("deck.ckt", GetParam().deck); }
  RunResult Run(kvtest::EditFn options = nullptr) { return RunFile(folder_.File("deck.ckt"), GetParam().analysis, options); }
  RunResult Retrieve() { return Run(kRetrieve[GetParam().analysis]); }
  std::string DataFile() { return folder_.File(std::string("deck_ckt.") + GetParam().kind); }

 private:
  kv::test::TempFolder folder_;
};

// A Save run writes the header and records of the format: version 0x70000,
// the complete kind, the equation count and the noise flag, then one record
// a point, each exactly the layout's length, every item in its place. The
// header's own word (the common header's last) holds the program's mark of
// the records' layout, never 0, which files written before it have.
TEST_P(FileFormat, SaveWritesTheRecordsOfTheFormat) {
  const Layout& k = GetParam();
  const RunResult r = Run(kSave[k.analysis]);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_TRUE(r.messages.empty()) << r.messages;
  std::vector<char> b = ReadBytes(DataFile());
  ASSERT_GE(b.size(), kHeader);
  EXPECT_NE(std::vector<char>(b.begin() + 20, b.begin() + 24), std::vector<char>(4, 0));
  std::fill(b.begin() + 20, b.begin() + 24, 0);
  const std::vector<char> header = FileOf(k, {}).Bytes();
  EXPECT_EQ(std::vector<char>(b.begin(), b.begin() + kHeader), header);
  const std::vector<double>& xs = r.X();
  const size_t length = k.record(0).size();
  ASSERT_EQ(b.size(), kHeader + 8 * length * xs.size()) << (double(b.size() - kHeader) / 8 / xs.size()) << " doubles a record";
  std::vector<std::vector<double>> records;
  for (size_t i = 0; i < xs.size(); ++i) {
    records.emplace_back();
    for (size_t f = 0; f < length; ++f) records.back().push_back(DoubleAt(b, kHeader + 8 * (length * i + f)));
    EXPECT_EQ(records.back()[0], xs[i]);
  }
  ExpectRowsNear(records, Rows(xs, k.record), k.tolerance, "records");
}

// A file put together by the test from the layout, at the points of a run,
// with the closed forms' values: Retrieve draws the closed forms from it
// (the curves that read what the records do not hold included), beside the
// run's own curves, and solves nothing. Cut inside a record (a run that
// ended while it was written) it replays the whole records before the cut
// and the run fails with a message that says where the data ended (the
// last record had stood for the rest of the run); without one whole record
// it has nothing to draw and is refused.
TEST_P(FileFormat, RetrieveDrawsAFileWrittenToTheFormat) {
  const Layout& k = GetParam();
  const RunResult live = Run();
  ASSERT_EQ(live.code, 0) << live.messages;
  const std::vector<double> xs = live.X();
  ASSERT_GT(xs.size(), 20u);
  ExpectRowsNear(CurveRows(live), Rows(xs, k.curves), k.tolerance, "live run");
  const std::vector<char> whole = FileOf(k, xs).Bytes();
  WriteBytes(DataFile(), whole);
  kv::ResetRunStatistics();
  const RunResult retrieved = Retrieve();
  ASSERT_EQ(retrieved.code, 0) << retrieved.messages;
  EXPECT_TRUE(retrieved.messages.empty()) << retrieved.messages;
  EXPECT_EQ(kv::GetRunStatistics().totalSolutions, 0u);
  ASSERT_FALSE(retrieved.curves.empty());
  EXPECT_EQ(retrieved.X(), xs);
  ExpectRowsNear(CurveRows(retrieved), Rows(xs, k.curves), 1e-12, "retrieved");
  ExpectRowsNear(CurveRows(retrieved), CurveRows(live), k.tolerance, "retrieved beside the live run");

  const size_t length = 8 * k.record(0).size();
  for (size_t kept : {size_t(7), size_t(1)}) {
    SCOPED_TRACE(kept);
    WriteBytes(DataFile(), std::vector<char>(whole.begin(), whole.begin() + kHeader + kept * length + length / 2));
    const RunResult r = Retrieve();
    EXPECT_EQ(r.code, 15055);
    std::ostringstream ended;  // "%g" in the "C" locale
    ended.imbue(std::locale::classic());
    ended << "The data file '" << DataFile() << "' ends at " << xs[kept - 1] << ", before the end of the run at ";
    EXPECT_NE(r.messages.find(ended.str()), std::string::npos) << ended.str() << "\n" << r.messages;
    ASSERT_FALSE(r.curves.empty());
    const std::vector<double> first(xs.begin(), xs.begin() + kept);
    EXPECT_EQ(r.X(), first);
    ExpectRowsNear(CurveRows(r), Rows(first, k.curves), 1e-12, "replayed");
  }
  WriteBytes(DataFile(), std::vector<char>(whole.begin(), whole.begin() + kHeader + length / 2));
  const RunResult r = Retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Bad format in loading file"), std::string::npos) << r.messages;
}

INSTANTIATE_TEST_SUITE_P(Circuits, FileFormat, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& i) {
                           std::string n = i.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// Damaged files: each Retrieve ends with the curves it
// could read or a message, never a crash. Named damages first, then bytes
// changed at random.
TEST(SavedRunFile, DamagedFilesGiveAMessage) {
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", kRc);
  ASSERT_EQ(RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunSave>).code, 0);
  const std::vector<char> saved = ReadBytes(folder.File("deck_ckt.TSA"));
  auto retrieve = [&](const std::vector<char>& bytes) {
    WriteBytes(folder.File("deck_ckt.TSA"), bytes);
    return RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunRetrieve>);
  };
  struct Damage {
    const char* name;
    const char* message;  // "" when the file still draws
    std::vector<char> (*damage)(std::vector<char>);
  };
  const Damage damages[] = {
      {"another version", "Obsolete data file", [](std::vector<char> b) { return b[4] = 2, b; }},
      {"no records", "Bad format in loading file", [](std::vector<char> b) { return b.resize(kHeader), b; }},
      {"half a header", "", [](std::vector<char> b) { return b.resize(30), b; }},
      {"empty", "", [](std::vector<char>) { return std::vector<char>(); }},
      {"point-kind words and values not numbers", "",
       [](std::vector<char> b) {
         for (size_t at = kHeader + 8; at + 8 <= b.size(); at += 40) PutDouble(b, at, at % 80 ? NAN : 1e300);
         return b;
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const RunResult r = retrieve(d.damage(saved));
    if (*d.message) {
      EXPECT_EQ(r.code, 15055);
      EXPECT_NE(r.messages.find(d.message), std::string::npos) << r.messages;
    } else {
      EXPECT_TRUE(r.code == 0 || !r.messages.empty()) << r.code;
    }
  }
  std::mt19937 random(64);
  for (int round = 0; round < 300; ++round) {
    std::vector<char> b = saved;
    const int changes = 1 + int(random() % 8);
    for (int c = 0; c < changes; ++c) b[random() % b.size()] = char(random());
    if (round % 5 == 0) b.resize(random() % b.size());
    SCOPED_TRACE(round);
    const RunResult r = retrieve(b);
    EXPECT_TRUE(r.code == 0 || !r.messages.empty()) << r.code;
  }
}

// Refusals: each with its message, nothing drawn.
TEST(SavedRunFile, FilesThatDoNotFitAreRefused) {
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", kRc);
  ASSERT_EQ(RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunSave>).code, 0);
  const std::string data = folder.File("deck_ckt.TSA");
  const std::vector<char> bytes = ReadBytes(data);
  ASSERT_GT(bytes.size(), 100u);
  auto write = [&](const std::vector<char>& b) { WriteBytes(data, b); };
  auto retrieve = [&] { return RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunRetrieve>); };

  // Another kind of file.
  std::vector<char> other = bytes;
  other[0] = 'X';
  write(other);
  RunResult r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("not a recognizable format"), std::string::npos) << r.messages;
  // The probe's voltages-and-currents kind: a transient needs the complete one.
  std::vector<char> voltagesAndCurrents = bytes;
  voltagesAndCurrents[24] = 1;
  write(voltagesAndCurrents);
  r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("The data file is a V and I only type saved from Probe."), std::string::npos) << r.messages;
  // Another circuit: one more node.
  write(bytes);
  folder.Write("deck.ckt", "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in mid 500\nR2 mid out 500\nC1 out 0 1u\n"
                           ".tran 0.1m 5m\n.plot tran v(out)\n.end\n");
  r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Obsolete data file, please rerun the simulation."), std::string::npos) << r.messages;
  // No file at all.
  std::filesystem::remove(data);
  r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_FALSE(r.messages.empty());
}

}  // namespace
