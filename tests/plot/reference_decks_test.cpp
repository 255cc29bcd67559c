// Circuits whose answers come from outside our code, run as a user runs them
// (the circuit file through its analysis plot view): the first curve at
// every stored point against its closed form, or against ngspice run on the
// same text. Each row is a case a designer writes that once came out wrong
// while the run said OK: a switch one sweep point late, a narrow pulse
// dropped, an integral taken as a product, a drawn source refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/ngspice_runner.h"
#include "../devices/schematic_drawing.h"
#include "circuit/analysis_records.h"
#include "netlist/netlist_circuit.h"
#include "run_fixture.h"

namespace kv::test {
namespace {

constexpr int kTransient = 0, kDc = 2;

struct ReferenceCircuit {
  const char* name;
  // A SPICE deck with its analysis and a .PLOT of the probe; or, when
  // `drawing` is set, the text area of the schematic it draws.
  std::string deck;
  int analysis;
  // The probe's value at the swept value or time; null: ngspice on the
  // deck, its vector `peerProbe`.
  std::function<double(double)> closedForm;
  double tolerance;  // absolute
  const char* peerProbe = nullptr;
  void (*drawing)(Drawing&) = nullptr;
  // The schematic's analysis limits and curve row, as the user types them.
  kvtest::EditFn limits = nullptr;
};

// The smooth switch law (RON at VON, ROFF at VOFF, a cubic in the
// logarithm of the resistance between).
double SwitchResistance(double x, double ron, double roff, double von, double voff) {
  if ((von > voff && x >= von) || (von < voff && x <= von)) return ron;
  if ((von > voff && x <= voff) || (von < voff && x >= voff)) return roff;
  const double xm = 0.5 * (von + voff), xd = von - voff;
  const double lm = std::log(std::sqrt(ron * roff)), lr = std::log(ron / roff);
  const double d = x - xm;
  return std::exp(lm + 3.0 * lr * d / (2.0 * xd) - 2.0 * lr * d * d * d / (xd * xd * xd));
}

// V(b) of 1 V through the switch into 1 ohm.
double SwitchDivider(double vc) { return 1.0 / (1.0 + SwitchResistance(vc, 1.0, 1e6, 1.0, 0.0)); }

const std::string kSwitchDivider =
    "switch\nS1 a b c 0 SMOD\nR1 b 0 1\nV1 a 0 1\n.model SMOD VSWITCH(RON=1 ROFF=1e6 VON=1 VOFF=0)\n";

std::string SwitchSweep(const char* range) {
  return kSwitchDivider + "VC c 0 0\n.dc VC " + range + "\n.plot dc v(b)\n.end\n";
}

// The same law switched by the current through VI, which IC drives.
const std::string kCurrentSwitchDivider =
    "current switch\nW1 a b VI WMOD\nR1 b 0 1\nV1 a 0 1\nVI c 0 0\n"
    ".model WMOD ISWITCH(RON=1 ROFF=1e6 ION=1 IOFF=0)\n";

// 1 mA pulses (1 ns edges, `width` wide, from 10 ms every `period`) into
// 1 nF beside 1e12 ohms: each adds its charge 1 mA x (width + 1 ns), which
// then leaks away with the time constant of 1000 s. (The first step after a
// corner is an Euler step, as in every SPICE: 5 uV a pulse, 0.1 % of it.)
double PulsedCharge(double t, double width, double period) {
  const double tr = 1e-9, i = 1e-3, c = 1e-9, tau = 1000.0;
  double v = 0.0;
  for (double start = 10e-3; start <= t; start += period) {
    const double s = t - start;  // into this pulse
    double q;                    // the charge delivered so far
    if (s <= tr) q = 0.5 * i * s * s / tr;
    else if (s <= tr + width) q = i * (0.5 * tr + (s - tr));
    else if (s <= 2 * tr + width) q = i * (tr + width) - 0.5 * i * (2 * tr + width - s) * (2 * tr + width - s) / tr;
    else q = i * (tr + width);
    v += q / c * std::exp(-(t - std::min(t, start + tr + 0.5 * width)) / tau);
  }
  return v;
}

ReferenceCircuit NarrowPulse(const char* name, double width, const char* widthText, double period,
                             const char* periodText, const char* tran) {
  return {name,
          std::string("narrow pulse\nI1 0 a PULSE(0 1m 10m 1n 1n ") + widthText + " " + periodText +
              ")\nC1 a 0 1n\nR1 a 0 1e12\n.tran " + tran + "\n.plot tran v(a)\n.end\n",
          kTransient, [width, period](double t) { return PulsedCharge(t, width, period); }, 1e-4};
}

// A triangle of 1 V at 0.5 ms, back to 0 at 1 ms, and its integral (in
// V x ms) and slope (in V/ms).
const char* const kTriangle = "VIN in 0 PWL(0 0 0.5m 1 1m 0 2m 0)\nRIN in 0 1k\n";
double TriangleIntegral(double t) {
  const double u = std::min(t, 1e-3) * 1e3;
  return u <= 0.5 ? u * u : 0.5 - (1.0 - u) * (1.0 - u);
}

std::string TriangleDeck(const char* parts, const char* tran = "10u 2m 0 10u") {
  return std::string("history\n") + kTriangle + parts + ".tran " + tran + "\n.plot tran v(out)\n.end\n";
}

// The transient limits a user types for a drawn circuit: `range` with
// steps of at most 10 us, and the curve of node P (or OUT).
template <const char* const* kRange, const char* const* kProbe>
void TransientLimits(CircuitAnalysisState& s) {
  s.transient.fields[kTranTimeRange] = *kRange;
  s.transient.fields[kTranMaxTimeStep] = "10u";
  s.transient.fields[kTranNumberOfPoints] = "101";
  AnalysisCurveRow row;
  row.xExpr = "T";
  row.yExpr = *kProbe;
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  s.rows[0] = {row};
}
const char* const k5ms = "5m";
const char* const k6ms = "6m";
const char* const kNodeP = "v(P)";
const char* const kNodeOut = "v(OUT)";

// A sample-and-hold taking SUM(V(IN), T) of 1 V (a ramp of 1 V/ms) every
// 1 ms: k V from k ms on.
void SampledIntegral(Drawing& d) {
  d.TwoPin("V", "VIN", "1", "IN", "0");
  d.TwoPinWith("Sample and Hold", "SH1", {{"INPUT EXPR", "SUM(V(IN),T)*1000"}, {"PERIOD", "1m"}}, "P", "0");
  d.TwoPin("Resistor", "RP", "1k", "P", "0");
}

// A drawn pulse source into an RC (its one rising edge at 0, 1 ns long).
void PulseSourceRc(Drawing& d) {
  d.Part("Pulse Source", "V1", {{"MODEL", "PM"}}, {{0, 0, "IN"}, {6, 0, "0"}});
  d.TwoPin("Resistor", "R1", "1k", "IN", "OUT");
  d.TwoPin("Capacitor", "C1", "1u", "OUT", "0");
}

// A bandgap loop: a transconductor holds the two branches' tops equal, the
// area-8 junction below 1k beside the single one, swept from -40 to 125 C.
// (Both simulators solve it to RELTOL 1e-6: at 1e-3 each may leave a point
// a millivolt off, as ngspice does at -35 C. Our thermal voltage takes the
// SPICE3 constants, ngspice's the CODATA 2014 ones: 3e-5 apart, 16 uV a
// junction.)
std::string BandgapDeck(const char* junctions) {
  return std::string("bandgap\n.options reltol=1e-6\nVCC 10 0 DC 5\nROUT 6 5 100\nR1 5 1 10K\nR2 5 2 10K\nR3 2 3 1K\n"
                     "RSTART 10 1 2MEG\nGOP 0 6 1 2 1\nRG 6 0 1E4\n") +
         junctions + ".dc TEMP -40 125 5\n.plot dc v(5)\n.end\n";
}

const ReferenceCircuit kCircuits[] = {
    // A switch in its transition band is evaluated at the control of the
    // point being solved, not at the one of the point before.
    {"switch swept up by 0.25", SwitchSweep("-0.5 1.5 0.25"), kDc, SwitchDivider, 1e-6},
    {"switch swept down by 0.25", SwitchSweep("1.5 -0.5 -0.25"), kDc, SwitchDivider, 1e-6},
    {"switch swept up by 0.1", SwitchSweep("-0.5 1.5 0.1"), kDc, SwitchDivider, 1e-6},
    {"switch swept down by 0.1", SwitchSweep("1.5 -0.5 -0.1"), kDc, SwitchDivider, 1e-6},
    {"switch on a 1 ms ramp", kSwitchDivider + "VC c 0 PWL(0 0 1m 1)\n.tran 10u 1m 0 10u\n.plot tran v(b)\n.end\n",
     kTransient, [](double t) { return SwitchDivider(t / 1e-3); }, 1e-6},
    {"current-controlled switch swept by 0.25",
     kCurrentSwitchDivider + "IC 0 c 0\n.dc IC -0.5 1.5 0.25\n.plot dc v(b)\n.end\n", kDc, SwitchDivider, 1e-6},
    {"current-controlled switch on a 1 ms ramp",
     kCurrentSwitchDivider + "IC 0 c PWL(0 0 1m 1)\n.tran 10u 1m 0 10u\n.plot tran v(b)\n.end\n", kTransient,
     [](double t) { return SwitchDivider(t / 1e-3); }, 1e-6},
    // Source corners a few ticks of the run's time base apart (a tick is a
    // billionth of the run) are landed on at their own times.
    NarrowPulse("5 ns pulses in 1 s", 5e-9, "5n", 100e-3, "100m", "1m 1"),
    NarrowPulse("12 ns pulses in 1 s", 12e-9, "12n", 100e-3, "100m", "1m 1"),
    NarrowPulse("50 ns pulses in 1 s", 50e-9, "50n", 100e-3, "100m", "1m 1"),
    NarrowPulse("5 ns pulses in 0.1 s", 5e-9, "5n", 20e-3, "20m", "0.1m 0.1"),
    NarrowPulse("12 ns pulses in 0.1 s", 12e-9, "12n", 20e-3, "20m", "0.1m 0.1"),
    NarrowPulse("50 ns pulses in 0.1 s", 50e-9, "50n", 20e-3, "20m", "0.1m 0.1"),
    // The histories of the run-time functions in device formulas advance
    // once per accepted point: the integral of the triangle (0.5 V x ms)
    // stays when the input falls back to 0, and its slope is +-2 V/ms.
    {"SUM in an E VALUE source", TriangleDeck("E1 out 0 VALUE={SUM(V(in),T)*1000}\n"), kTransient, TriangleIntegral,
     2e-4},
    {"SDT in a G VALUE source", TriangleDeck("G1 0 out VALUE={SDT(V(in))*1000}\nRL out 0 1\n"), kTransient,
     TriangleIntegral, 2e-4},
    {"DDT (a DEL over DEL(T)) in an E VALUE source", TriangleDeck("E1 out 0 VALUE={DDT(V(in))*1e-3}\n"), kTransient,
     [](double t) { return t <= 0.0 ? 0.0 : t <= 0.5e-3 ? 2.0 : t <= 1e-3 ? -2.0 : 0.0; }, 1e-6},
    // The convolution sums the input's samples (one each maximum step):
    // half a sample early or late at most.
    {"Laplace integrator", TriangleDeck("E1 out 0 LAPLACE {V(in)} = {1000/S}\n", "10u 2m 0 1u"), kTransient,
     TriangleIntegral, 5e-4},
    // A Laplace source's control expression is a function source's value
    // (and H = 1 passes it as it is, up to a sample of 1 us late: 1 mV at
    // the steepest).
    {"SUM through a Laplace source",
     TriangleDeck("E1 out 0 LAPLACE {SUM(V(in),T)*1000} = {(S+1e5)/(S+1e5)}\n", "10u 2m 0 1u"), kTransient,
     TriangleIntegral, 1.1e-3},
    // Each junction starts and is limited at the critical voltage of its own
    // saturation current, its area included: the bandgap loops converge at
    // every temperature (every point failed when the area-8 junction took
    // its model's).
    {"diode bandgap loop over temperature", BandgapDeck("D1 1 0 DBG\nD2 3 0 DBG 8\n.MODEL DBG D(IS=1E-14)\n"),
     kDc, nullptr, 5e-5, "v(5)"},
    {"transistor bandgap over temperature",
     BandgapDeck("Q1 1 1 0 QBG\nQ2 3 3 0 QBG 8\n.MODEL QBG NPN(IS=1E-16 BF=100 VAF=50 XTI=3 EG=1.11)\n"), kDc,
     nullptr, 5e-5, "v(5)"},
    {"sample-and-hold of an integral", "", kTransient,
     [](double t) { return std::floor((t + 1e-9) / 1e-3); }, 1e-6, nullptr, SampledIntegral,
     TransientLimits<&k6ms, &kNodeP>},
    // A drawn pulse source is a voltage source to the DC-path check.
    {"drawn pulse source into an RC", ".MODEL PM PUL (VZERO=0 VONE=1 P1=0 P2=1n P3=10m P4=10.001m P5=20m)",
     kTransient, [](double t) { return 1.0 - std::exp(-t / 1e-3); }, 2e-4, nullptr, PulseSourceRc,
     TransientLimits<&k5ms, &kNodeOut>},
};

std::string Name(const ::testing::TestParamInfo<ReferenceCircuit>& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class Reference : public LibraryFixture, public ::testing::WithParamInterface<ReferenceCircuit> {};

TEST_P(Reference, Agrees) {
  const ReferenceCircuit& d = GetParam();
  if (!d.closedForm && !kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  SetLibraryFolders({folder.string()});
  std::string file = d.deck;
  if (d.drawing) {
    Drawing drawing;
    d.drawing(drawing);
    file = drawing.File(d.deck);
  }
  WriteBytes(Path("circuit.cir"), file);
  const auto r = kvtest::RunFile(Path("circuit.cir"), d.analysis, d.limits);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_FALSE(r.curves.empty());
  const std::vector<double>& xs = r.X();
  const std::vector<double>& ys = r.Y();
  ASSERT_GE(xs.size(), 2u);
  if (d.closedForm) {
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(ys[i], d.closedForm(xs[i]), d.tolerance) << "at " << xs[i];
    return;
  }
  const auto ng = kvtest::RunNgspice(d.deck, {d.peerProbe});
  ASSERT_TRUE(ng.ok) << ng.log;
  for (size_t k = 0; k < ng.columns[0].size(); ++k) {
    const double x = ng.columns[0][k];
    EXPECT_NEAR(kvtest::Interpolate(xs, ys, x), ng.columns[1][k], d.tolerance) << "at " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Circuits, Reference, ::testing::ValuesIn(kCircuits), Name);

// Edges shorter than the run resolves cannot be landed on: the run goes on
// with them as jumps and says so in the numeric output, once for every
// corner; edges it resolves pass without a word, and so does a corner that
// is another entry's instant reached through another sum (k periods, k
// print steps).
TEST(Corners, NotLandedOnAreReported) {
  struct Case {
    std::string deck;
    bool warned;
  };
  auto edges = [](const char* rise) {
    return std::string("edges\nI1 0 a PULSE(0 1m 10m ") + rise +
           " 5n 100m)\nC1 a 0 1n\nR1 a 0 1e12\n.tran 1m 1\n.plot tran v(a)\n.end\n";
  };
  const Case cases[] = {
      {edges("1n 1n"), false},
      {edges("1e-20 1e-20"), true},
      {"clock\nV1 a 0 PULSE(0 5 0 1n 1n 1u 2u)\nR1 a b 1k\nR2 b 0 1k\n.tran 10n 4u\n.plot tran v(b)\n.end\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    const auto r = kvtest::RunDeck(c.deck, kTransient);
    ASSERT_EQ(r.code, 0) << r.messages;
    const bool warned = r.numericOutput.find("source corners lie closer together than the run resolves") !=
                        std::string::npos;
    EXPECT_EQ(warned, c.warned) << r.numericOutput;
    if (c.warned) { EXPECT_NE(r.numericOutput.find("Warning: 20 source corners"), std::string::npos); }
  }
}

}  // namespace
}  // namespace kv::test
