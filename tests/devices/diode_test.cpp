// The diode against closed forms: a diode in series with a resistor solves
// exactly through the Lambert W function.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/text_circuit.h"
#include "../engine/circuit_builder.h"
#include "../common/analysis_runner.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "core/c_locale.h"
#include "devices/diode.h"
#include "devices/semiconductor.h"
#include "engine/engine_messages.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"

namespace {

// The model of the circuit's diode D1.
kv::ModelRecord* DiodeModelOf(kvtest::TextCircuit& t) {
  auto* d = t.Part<kv::DiodeRecord>(kv::DiodeList, "D1");
  return d ? d->model : nullptr;
}

// W(x) for x = exp(lnX): solves w + ln w = lnX by Newton (lnX may be huge).
double LambertWOfExp(double lnX) {
  double w = lnX > 1.0 ? lnX - std::log(lnX) : std::exp(lnX);
  for (int i = 0; i < 100; ++i) {
    const double f = w + std::log(w) - lnX;
    const double step = f / (1.0 + 1.0 / w);
    w -= step;
    if (w <= 0) w = 1e-300;
    if (std::fabs(step) <= 1e-15 * w) break;
  }
  return w;
}

// Each row: source voltage, series resistance, IS, N, RS of the model.
struct DiodeCase {
  double vs, r, is, n, rs;
};

const DiodeCase kCases[] = {
    {5.0, 1e3, 1e-14, 1.0, 0.0},   {1.0, 100.0, 1e-12, 1.5, 0.0},
    {0.3, 10.0, 1e-14, 1.0, 0.0},  {20.0, 10e3, 1e-9, 2.0, 0.0},
    {3.0, 50.0, 1e-14, 1.0, 10.0}, {-5.0, 1e3, 1e-14, 1.0, 0.0},
};

class DiodeLambertW : public ::testing::TestWithParam<DiodeCase> {};

TEST_P(DiodeLambertW, SeriesResistorMatchesClosedForm) {
  const DiodeCase& c = GetParam();
  char deck[400];
  kv::FormatC(deck, sizeof deck,
                "diode and resistor\n"
                ".model DM D(IS=%.17g N=%.17g RS=%.17g)\n"
                "V1 in 0 %.17g\n"
                "R1 in a %.17g\n"
                "D1 a 0 DM\n"
                ".op\n.end\n",
                c.is, c.n, c.rs, c.vs, c.r);
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build(deck), 0) << b.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);

  // I = (n Vt / R) W((Is R / n Vt) exp((Vs + Is R) / n Vt)) - Is, R the total
  // series resistance; Vt at 27 degrees.
  const double nvt = c.n * kv::ThermalVoltageAt(27.0);
  const double rt = c.r + c.rs;
  const double lnX = std::log(c.is * rt / nvt) + (c.vs + c.is * rt) / nvt;
  const double current = nvt / rt * LambertWOfExp(lnX) - c.is;
  const double expected = c.vs - current * c.r;
  EXPECT_NEAR(b.Voltage("a"), expected, 1e-6 * std::fabs(expected) + 1e-8)
      << "vs=" << c.vs << " current=" << current;
}

INSTANTIATE_TEST_SUITE_P(Table, DiodeLambertW, ::testing::ValuesIn(kCases));

// Every family stamps in every iteration mode: a Newton solve right after
// the load that prepares the operating-point values reproduces the operating
// point instead of solving a matrix with the diodes missing.
TEST(DiodeLoad, ModeFourPassLeavesACompleteMatrix) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("diode load\n"
                    ".model DM D(IS=1e-14 CJO=1p)\n"
                    "V1 in 0 2\n"
                    "R1 in a 1k\n"
                    "D1 a 0 DM\n"
                    ".op\n.end\n"),
            0)
      << b.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);  // ends with a mode-4 load
  const double va = b.Voltage("a");
  auto& E = kv::gEngine;
  kv::UseMatrixSlot(E.OpSlot);
  E.IterationMode = kv::IterMode::SmallSignal;
  ASSERT_EQ(kv::LoadCircuit(), 0);
  ASSERT_EQ(kv::SolveCircuitMatrix(E.Solution.data(), kv::gSimOptions.GMIN), 0);
  kv::StoreMatrixSlot(E.OpSlot);
  EXPECT_NEAR(b.Voltage("a"), va, 1e-6);
}

TEST(DiodeModel, GradingOfOneIsKeptOffTheSingularity) {
  for (const char* m : {"1", "1.0005"}) {
    kv::ResetSimOptions();
    kvtest::TextCircuit b;
    ASSERT_EQ(b.Build(std::string("grading\n.model DM D(M=") + m +
                      " CJO=1p)\nV1 a 0 0.1\nD1 a 0 DM\n.op\n.end\n"),
              0)
        << b.Messages();
    auto* model = DiodeModelOf(b);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->values[kv::DModel::M], 0.999);
    EXPECT_TRUE(std::isfinite(model->values[kv::DF3]));
  }
}

// Made directly: a text circuit gets a temperature other than the nominal
// one from the run preparation of its analysis, which the thin driver does
// not do; here the parts are brought to 80 degrees and the model keeps 50.
TEST(DiodeModel, OperatingTemperatureFromTAbs) {
  kvtest::CircuitBuilder b;
  auto* model = b.DiodeModel("DM", {{kv::DModel::T_ABS, 50.0}});
  b.V("V1", "a", "0", 0.1);
  b.D("D1", "a", "0", model);
  ASSERT_EQ(b.Finish(80.0), 0);
  EXPECT_EQ(model->values[kv::DTemperature], 50.0);
  EXPECT_NEAR(model->values[kv::DVt], kv::ThermalVoltageAt(50.0), 1e-15);
}

TEST(DiodeModel, SameTemperatureKeepsIs) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("same temperature\n.model DM D(IS=3e-15)\nV1 a 0 0.1\nD1 a 0 DM\n.op\n.end\n"), 0)
      << b.Messages();
  EXPECT_EQ(kv::gSimOptions.TNOM, 27.0);
  auto* model = DiodeModelOf(b);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->values[kv::DModel::IS], 3e-15);
}

}  // namespace

namespace {

// A diode fed by a current source settles where its current equation gives
// that current. The expected voltage is found by bisection on the diode
// equations as written for each level (GMIN 1e-12 in parallel), at 27
// degrees, so LEVEL 2's high-injection and recombination terms are covered.
struct DrivenCase {
  const char* name;
  double current;  // forced from cathode to anode through the source
  const char* params;  // of the .MODEL statement
  double (*equation)(double vd);
};

constexpr double kGmin = 1e-12;
double Vt() { return kv::ThermalVoltageAt(27.0); }

const DrivenCase kDriven[] = {
    {"level 1 forward", 1e-3, "IS=1e-14 N=1.2",
     [](double vd) { return 1e-14 * (std::exp(vd / (1.2 * Vt())) - 1) + kGmin * vd; }},
    // BV kept as given: IS x BV / Vt is above IBV, so the knee is not moved.
    {"level 1 breakdown", -1e-3, "IS=1e-14 BV=5.6 IBV=1e-15",
     [](double vd) { return -1e-14 * std::exp(-(5.6 + vd) / Vt()) + kGmin * vd; }},
    {"level 2 high injection", 10e-3,
     "LEVEL=2 IS=1e-14 IKF=1e-3",
     [](double vd) {
       const double inrm = 1e-14 * (std::exp(vd / Vt()) - 1);
       return inrm * std::sqrt(1e-3 / (1e-3 + std::fabs(inrm))) + kGmin * vd;
     }},
    {"level 2 recombination", 1e-9,
     "LEVEL=2 IS=1e-16 ISR=1e-12 NR=2",
     [](double vd) {
       const double a = 1 - vd / 1.0;  // VJ 1, M 0.5
       const double kgen = std::pow(a * a + 0.005, 0.25);
       return 1e-16 * (std::exp(vd / Vt()) - 1) +
              1e-12 * (std::exp(vd / (2 * Vt())) - 1) * kgen + kGmin * vd;
     }},
};

class DiodeDriven : public ::testing::TestWithParam<DrivenCase> {};

TEST_P(DiodeDriven, SettlesOnItsEquation) {
  const DrivenCase& c = GetParam();
  double lo = -20.0, hi = 2.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (c.equation(mid) < c.current ? lo : hi) = mid;
  }
  const double expected = 0.5 * (lo + hi);
  char deck[300];
  kv::FormatC(deck, sizeof deck,
                "driven diode\n.model DM D(%s)\nI1 0 a %.17g\nD1 a 0 DM\n.op\n.end\n", c.params,
                c.current);
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build(deck), 0) << b.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_NEAR(b.Voltage("a"), expected, 1e-6) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Levels, DiodeDriven, ::testing::ValuesIn(kDriven),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace

namespace {

// A LEVEL 2 breakdown with an emission coefficient of zero would divide by
// zero; such a model stops the run before it starts, naming the value.
struct ZeroSlopeCase {
  const char* card;
  const char* text;
};
class DiodeZeroBreakdownSlope : public ::testing::TestWithParam<ZeroSlopeCase> {};

TEST_P(DiodeZeroBreakdownSlope, IsRejectedBeforeTheRun) {
  std::vector<kv::EngineMessage> messages;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { messages.push_back(m); });
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  const std::string deck = std::string("zener\n") + GetParam().card +
                           "\nV1 a 0 -10\nR1 a k 1k\nD1 0 k DZ\n.op\n.end\n";
  const int rc = t.Build(deck);
  kv::SetEngineMessageHook(nullptr);
  EXPECT_NE(rc, 0) << t.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 14070);
  EXPECT_EQ(messages[0].text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, DiodeZeroBreakdownSlope,
    ::testing::Values(
        ZeroSlopeCase{".model DZ D(LEVEL=2 BV=5 NBV=0)", "NBV=0 Value must be greater than zero."},
        ZeroSlopeCase{".model DZ D(LEVEL=2 BV=5 IBVL=1e-6 NBVL=0)",
                      "NBVL=0 Value must be greater than zero."}));

// Without BV the slopes are not used, and a LEVEL 1 card ignores them.
TEST(DiodeModel, ZeroBreakdownSlopeWithoutBreakdownRuns) {
  for (const char* card : {".model DZ D(LEVEL=2 NBV=0 NBVL=0)", ".model DZ D(BV=5 NBV=0)"}) {
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(std::string("ok\n") + card + "\nV1 a 0 1\nR1 a k 1k\nD1 k 0 DZ\n.op\n.end\n"),
              0)
        << card << t.Messages();
    EXPECT_EQ(kvtest::RunOperatingPoint(), 0) << card;
    EXPECT_TRUE(std::isfinite(t.Voltage("k"))) << card;
  }
}

}  // namespace

namespace {

// A bandgap-style loop with an area-8 junction: each junction starts and is
// limited at the critical voltage of its own saturation current (area
// included), so the operating point converges in about as many iterations
// as in SPICE (ngspice takes 10; with the model's critical voltage it cycled
// and failed after 13,878), whether the area is the part's or its model's.
// V(5) as an independent Newton iteration (Python, the SPICE3 constants of
// our thermal voltage) solves the circuit: 1.12644112347 V.
TEST(DiodeStart, AreaScaledJunctionConvergesLikeSpice) {
  const std::string loop =
      "loop\nVCC 10 0 DC 5\nROUT 6 5 100\nR1 5 1 10K\nR2 5 2 10K\nR3 2 3 1K\nRSTART 10 1 2MEG\n"
      "GOP 0 6 1 2 1\nRG 6 0 1E4\nD1 1 0 DBG\n.MODEL DBG D(IS=1E-14)\n";
  for (const char* d2 : {"D2 3 0 DBG 8\n", "D2 3 0 DBG8\n.MODEL DBG8 D(IS=8E-14)\n"}) {
    SCOPED_TRACE(d2);
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(loop + d2 + ".OP\n.end\n"), 0) << t.Messages();
    ASSERT_EQ(kvtest::RunOperatingPoint(), 0) << t.Messages();
    EXPECT_LE(kv::gEngine.TotalIterations, 20);
    EXPECT_NEAR(t.Voltage("5"), 1.12644112347, 1e-5);
  }
}

}  // namespace
