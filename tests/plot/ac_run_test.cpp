// AC and noise runs through the analysis plot view: the small-signal
// response and the noise of every device against closed forms and ngspice.
#include <gtest/gtest.h>

#include <cmath>

#include "../common/ngspice_runner.h"
#include "analysis/transient_run.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "plot/analysis_plot_view.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

constexpr double kPi = 3.14159265358979323846;
constexpr double kBoltzmann = 1.380649e-23;

// An RC low-pass: |H| = 1 / sqrt(1 + (f/fc)^2), phase -atan(f/fc), with
// fc = 1 / (2 pi R C) = 159.15 Hz; -3 dB and -45 degrees at fc. The node
// voltage itself, a complex value, plots as its magnitude (its real part
// would be 1 / (1 + (f/fc)^2)).
TEST(AcRun, RcLowPassFollowsItsTransferFunction) {
  const auto r = RunDeck(
      "rc lowpass\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 20 1 100k\n.plot ac vdb(out) vp(out) v(out)\n.end\n",
      1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 3u);
  EXPECT_EQ(r.curves[2].y, "V(OUT)");
  const double fc = 1.0 / (2 * kPi * 1e3 * 1e-6);
  ASSERT_EQ(r.X().size(), 101u);
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double f = r.X()[i];
    EXPECT_NEAR(r.Y(0)[i], -10 * std::log10(1 + (f / fc) * (f / fc)), 1e-6) << f;
    if (i > 0) { EXPECT_NEAR(r.Y(1)[i], -std::atan(f / fc) * 180 / kPi, 1e-6) << f; }
    EXPECT_NEAR(r.Y(2)[i], 1 / std::sqrt(1 + (f / fc) * (f / fc)), 1e-9) << f;
  }
  // The magnitude crosses -3 dB (10 log10 2) at fc between two points.
  size_t k = 0;
  while (k + 1 < r.X().size() && r.Y(0)[k + 1] > -10 * std::log10(2.0)) ++k;
  EXPECT_LE(r.X()[k], fc);
  EXPECT_GE(r.X()[k + 1], fc);
}

// The Auto method adapts the step to the first curve: it starts at
// FMIN with a tenth of FMIN, doubles it for the first two points, ends on
// FMAX, and every point lies on the low-pass response; a single frequency
// is one point.
TEST(AcRun, AutoMethodFollowsTheFirstCurve) {
  const auto r = RunDeck("rc lowpass\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac lin 10 10 10k\n.plot ac vdb(out)\n.end\n", 1,
                         "deck.cir", [](kv::CircuitAnalysisState& s) { s.ac.option &= ~kv::kOptionAcStepMethod; });
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto& f = r.X();
  ASSERT_GT(f.size(), 5u);
  EXPECT_DOUBLE_EQ(f[0], 10.0);
  EXPECT_DOUBLE_EQ(f[1], 11.0);
  EXPECT_DOUBLE_EQ(f[2], 13.0);
  EXPECT_DOUBLE_EQ(f.back(), 10e3);
  const double fc = 1.0 / (2 * kPi * 1e3 * 1e-6);
  for (size_t i = 0; i < f.size(); ++i) {
    if (i > 0) { EXPECT_GT(f[i], f[i - 1]); }
    EXPECT_NEAR(r.Y()[i], -10 * std::log10(1 + (f[i] / fc) * (f[i] / fc)), 1e-6) << f[i];
  }
  const auto one = RunDeck("rc lowpass\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac lin 10 10 10k\n.plot ac vdb(out)\n.end\n", 1,
                           "deck.cir", [](kv::CircuitAnalysisState& s) { s.ac.fields[kv::kAcFrequencyRange] = "159.15"; });
  ASSERT_EQ(one.code, 0) << one.messages;
  ASSERT_EQ(one.X().size(), 1u);
  EXPECT_NEAR(one.Y()[0], -10 * std::log10(2.0), 1e-3);
}

// Linear and list sweeps visit their frequencies.
TEST(AcRun, LinearSweepVisitsEvenlySpacedFrequencies) {
  const auto r = RunDeck("lin\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac lin 4 100 400\n.plot ac vm(out)\n.end\n", 1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(r.X()[i], 100 + 75.0 * double(i), 1e-9);
    EXPECT_NEAR(r.Y()[i], 0.5, 1e-12);
  }
}

// A deck's sweep keyword sets the run's frequency step, and the numeric
// output names that step (it read "Auto" for every deck while the run
// swept by the keyword).
TEST(AcRun, DeckSweepKeywordIsTheFrequencyStep) {
  struct Case {
    const char* sweep;
    const char* word;
    double second;  // the second frequency of the run
  };
  const Case cases[] = {{".ac lin 4 100 400", "Linear", 175.0},
                        {".ac dec 5 100 1k", "Log", 100.0 * std::pow(10.0, 0.2)},
                        {".ac oct 6 100 400", "Log", 100.0 * std::pow(2.0, 1.0 / 6.0)}};
  for (const Case& c : cases) {
    const auto r = RunDeck(std::string("step\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n") + c.sweep +
                               "\n.print ac vm(out)\n.end\n",
                           1);
    ASSERT_EQ(r.code, 0) << c.sweep << r.messages;
    ASSERT_GE(r.X().size(), 2u) << c.sweep;
    EXPECT_NEAR(r.X()[1], c.second, 1e-9 * c.second) << c.sweep;
    const size_t at = r.numericOutput.find("Frequency Step");
    ASSERT_NE(at, std::string::npos) << r.numericOutput;
    const std::string line = r.numericOutput.substr(at, r.numericOutput.find_first_of("\r\n", at) - at);
    EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), c.word) << c.sweep << ": " << line;
  }
}

// A sweep keyword the reader does not know is reported at its statement:
// ".AC LIST 10 100 1K 10K" ran as a five-point sweep from 10 to 100 Hz.
TEST(AcRun, UnknownSweepKeywordIsReported) {
  for (const char* sweep : {".ac list 10 100 1k 10k", ".ac dec"}) {
    const auto r = RunDeck(std::string("list\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n") + sweep +
                               "\n.print ac vdb(out)\n.end\n",
                           1);
    EXPECT_EQ(r.code, 15055) << sweep;
    EXPECT_NE(r.messages.find("Bad value following .AC."), std::string::npos) << sweep << ": " << r.messages;
    EXPECT_TRUE(r.curves.empty() || r.X().empty()) << sweep;
  }
}

// The thermal noise of R1 || R2 at the divider's output: sqrt(4 k T R/2);
// referred to the input through the divider's gain of 1/2.
TEST(AcRun, ResistorNoiseIsThermal) {
  const auto r = RunDeck("noise\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac dec 1 1k 10k\n.noise v(out) V1\n"
                         ".plot noise onoise inoise\n.end\n",
                         1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 2u);
  const double out = std::sqrt(4 * kBoltzmann * 300.15 * 500.0);
  for (double v : r.Y(0)) EXPECT_NEAR(v, out, out * 1e-4);
  for (double v : r.Y(1)) EXPECT_NEAR(v, 2 * out, out * 2e-4);
}

// A switch is as noisy as a resistor of its present resistance: the lower
// leg of a 1k divider, on (RON = 100) and off (ROFF = 1meg), gives the
// thermal noise of 1k in parallel with it.
TEST(AcRun, SwitchNoiseIsThatOfItsResistance) {
  struct Case {
    const char* control;
    double resistance;
  };
  for (const Case& c : {Case{"5", 100.0}, Case{"0", 1e6}}) {
    SCOPED_TRACE(c.control);
    const auto r = RunDeck(std::string("switch noise\nV1 in 0 AC 1\nVC ctrl 0 DC ") + c.control +
                               "\nR1 in out 1k\nS1 out 0 ctrl 0 SMOD\n"
                               ".model SMOD VSWITCH(RON=100 ROFF=1meg VON=1 VOFF=0)\n"
                               ".ac dec 1 1k 10k\n.noise v(out) V1\n.plot noise onoise\n.end\n",
                           1);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_FALSE(r.X().empty());
    const double out = std::sqrt(4 * kBoltzmann * 300.15 * 1e3 * c.resistance / (1e3 + c.resistance));
    for (double v : r.Y()) EXPECT_NEAR(v, out, out * 1e-4);
  }
}

TEST(AcRun, NoiseCannotBePlottedWithOtherCurves) {
  const auto r = RunDeck("mixed\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac dec 1 1k 10k\n.noise v(out) V1\n"
                         ".plot ac vdb(out) onoise\n.end\n",
                         1);
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Can't plot noise with other expressions."), std::string::npos) << r.messages;
}

// A common-emitter stage: its output and input noise over frequency, and
// its gain, against ngspice on the same circuit.
constexpr const char* kAmplifier =
    "ce amplifier\nVCC vcc 0 12\nVIN in 0 DC 0 AC 1\nRS in b1 1k\nC1 b1 b 10u\nRB1 vcc b 100k\nRB2 b 0 20k\n"
    "RC vcc c 4.7k\nRE e 0 1k\nCE e 0 100u\nQ1 c b e qn\n"
    ".model qn npn(is=1e-15 bf=200 vaf=80 rb=100 re=1 rc=10 cje=10p cjc=5p tf=0.3n kf=1e-15)\n";

// Amplifiers of every transistor family with noise: their output and input
// noise over frequency against ngspice's .noise on the same circuit. The
// JFET and the GaAsFET carry flicker noise, so the low end is flicker and
// the high end the channel's thermal noise. (ngspice's MOSFET flicker noise
// has another form than any NLEV; MosfetFlickerNoiseByNlev checks ours.)
struct NoiseCase {
  const char* name;
  std::string deck;
  const char* output;  // the node of ".noise v(...)"
  double tolerance;    // relative
  // ngspice's name of the model line, where its model type is named apart.
  std::string ngspiceModel = {};
};

TEST(AcRun, AmplifierNoiseMatchesNgspice) {
  const NoiseCase kCases[] = {
      {"bjt", kAmplifier, "c", 5e-3},
      {"jfet",
       "jfet amp\nVDD vdd 0 15\nVIN in 0 DC 0 AC 1\nRG in g 1meg\nRD vdd d 4.7k\nRS s 0 1k\nCS s 0 100u\n"
       "J1 d g s jn\n.model jn njf(vto=-2 beta=1m lambda=0.01 rd=20 rs=30 kf=1e-16 af=1.2 cgs=2p cgd=1p)\n",
       "d", 5e-3},
      {"mosfet",
       "mos amp\nVDD vdd 0 5\nVG g1 0 DC 1.5 AC 1\nRG g1 g 10k\nRD vdd d 10k\nM1 d g 0 0 nm l=2u w=20u\n"
       ".model nm nmos(level=1 vto=0.8 kp=50u lambda=0.02 tox=20n rd=15 rs=15 cgso=1n cgdo=1n)\n",
       "d", 5e-3},
      {"gaasfet",
       "mesfet amp\nVDD vdd 0 6\nVIN in 0 DC -0.5 AC 1\nRG in g 1k\nRD vdd d 1k\nZ1 d g 0 zm\n"
       ".model zm gasfet(level=2 vto=-1.5 beta=10m b=0.3 alpha=2 lambda=0.05 rd=5 rs=4 kf=1e-14 af=1.1)\n",
       "d", 5e-3, ".model zm nmf(level=1 vto=-1.5 beta=10m b=0.3 alpha=2 lambda=0.05 rd=5 rs=4 kf=1e-14 af=1.1)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string source = c.deck.find("VIN") != std::string::npos ? "VIN" : "VG";
    const std::string noise = std::string(".noise v(") + c.output + ") " + source;
    const auto r = RunDeck(c.deck + ".ac dec 10 10 100meg\n" + noise + "\n.plot noise onoise inoise\n.end\n", 1,
                           "amp.cir");
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_EQ(r.X().size(), 71u);
    if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
    std::string deck = c.deck;
    if (!c.ngspiceModel.empty()) deck = deck.substr(0, deck.find(".model")) + c.ngspiceModel;
    const auto ng = kvtest::RunNgspice(deck + noise + " dec 10 10 100meg\n.end\n",
                                       {"noise1.onoise_spectrum", "noise1.inoise_spectrum"});
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(ng.columns.size(), 3u);
    for (size_t i = 0; i < r.X().size(); ++i) {
      const double f = r.X()[i];
      EXPECT_NEAR(r.Y(0)[i], kvtest::Interpolate(ng.columns[0], ng.columns[1], f), c.tolerance * r.Y(0)[i]) << f;
      EXPECT_NEAR(r.Y(1)[i], kvtest::Interpolate(ng.columns[0], ng.columns[2], f), c.tolerance * r.Y(1)[i]) << f;
    }
  }
}

// A square-law MOSFET in saturation driving 10k: Id = KP/2 W/L (Vgs-Vto)^2
// = 122.5 uA and gm = KP W/L (Vgs-Vto) = 350 uS. The output noise is
// (flicker + 8kT/3 gm + 4kT/RD) RD^2, the flicker term by the model's NLEV.
// A multiplier M is M such devices in parallel, each with its own flicker
// noise (M = 2 with NLEV 1 had half of it, with AF 1.3 and NLEV 0 a fifth
// more).
TEST(AcRun, MosfetFlickerNoiseByNlev) {
  const double T = 300.15, kf = 1e-25, id = 122.5e-6, gm = 350e-6, rd = 10e3;
  const double cox = 3.9 * 8.854214871e-12 / 20e-9, L = 2e-6, W = 20e-6;
  struct Case {
    const char* nlev;
    const char* m;  // the multiplier, as written and as a count
    double count;
    const char* afText;
    double af;
  };
  const Case kCases[] = {
      {"0", "1", 1, "1", 1.0}, {"1", "1", 1, "1", 1.0}, {"2", "1", 1, "1", 1.0},   {"0", "2", 2, "1.3", 1.3},
      {"1", "2", 2, "1", 1.0}, {"1", "3", 3, "1.3", 1.3}, {"2", "2", 2, "1.3", 1.3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("NLEV ") + c.nlev + ", M " + c.m + ", AF " + c.afText);
    // Each of the M devices carries Id and gm on the width W.
    const double one[] = {kf * std::pow(id, c.af) / (cox * L * L), kf * std::pow(id, c.af) / (cox * W * L),
                          kf * gm * gm / (cox * W * L)};
    const int nlev = c.nlev[0] - '0';
    const auto r = RunDeck(std::string("mos noise\nVDD vdd 0 5\nVG g 0 DC 1.5 AC 1\nRD vdd d 10k\n"
                                       "M1 d g 0 0 nm l=2u w=20u m=") +
                               c.m + "\n.model nm nmos(level=1 vto=0.8 kp=50u tox=20n kf=1e-25 af=" + c.afText +
                               " nlev=" + c.nlev + ")\n.ac dec 1 10 1k\n.noise v(d) VG\n.plot noise onoise\n.end\n",
                           1);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_FALSE(r.X().empty());
    for (size_t i = 0; i < r.X().size(); ++i) {
      const double f = r.X()[i];
      const double perHz = nlev == 2 ? std::pow(f, c.af) : f;
      const double density = c.count * one[nlev] / perHz + 8 * kBoltzmann * T / 3 * gm * c.count +
                             4 * kBoltzmann * T / rd;
      const double expected = std::sqrt(density) * rd;
      EXPECT_NEAR(r.Y()[i], expected, 1e-3 * expected) << f;
    }
  }
}

// Runs of one circuit share its AC operating point while nothing that decides
// it changed: the second run at the same temperature sweeps without a Newton
// iteration and gives the same curve; 0.0015 degrees away it is computed
// anew; a transient run in between moves the devices, so the next AC run
// computes it again.
TEST(AcRun, RunsReuseTheOperatingPointWhileItHolds) {
  kv::test::TempFolder folder;
  kv::ResetSimOptions();
  kv::NetlistCircuit circuit;
  circuit.currentAnalysis = 1;
  ASSERT_EQ(kv::BuildCircuit(circuit, std::string(kAmplifier) + ".ac dec 5 10 1meg\n.plot ac vdb(c)\n.tran 1u 10u\n.end\n",
                             "amp.cir"),
            0);
  // The transient's curve, as typed into its Analysis Limits.
  kv::AnalysisCurveRow row;
  row.xExpr = "T";
  row.yExpr = "v(c)";
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  circuit.analysis->rows[0] = {row};
  kv::CG2DDraw view;
  view.AttachCircuit(&circuit, folder.File("amp.cir"));
  struct Step {
    const char* what;
    int analysis;
    const char* temperature;
    bool operatingPoint;  // computed by this run
  };
  const Step kSteps[] = {
      {"first run", 1, "27", true},         {"same temperature", 1, "27", false},
      {"0.0015 degrees away", 1, "27.0015", true}, {"within 0.001", 1, "27.0020", false},
      {"transient between", 0, "27.002", true},    {"after the transient", 1, "27.002", true},
  };
  std::vector<double> previous;
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.what);
    circuit.analysis->ac.fields[kv::kAcTemperature] = step.temperature;
    circuit.analysis->transient.fields[kv::kTranTemperature] = step.temperature;
    kv::GetTimeStepLoop().iterationCount = 0;  // the loop's own count of Newton iterations
    std::string messages;
    kv::platform::SetMessageCollector(&kvtest::detail::CollectMessage, &messages);
    const int code = view.RunAnalysis(step.analysis);
    kv::platform::SetMessageCollector(nullptr, nullptr);
    ASSERT_EQ(code, 0) << messages;
    EXPECT_EQ(kv::GetTimeStepLoop().iterationCount > 0, step.operatingPoint);
    if (step.analysis != 1) continue;
    const auto& c = *view.curves.at(0);
    std::vector<double> y;
    for (int i = c.runFirst.at(0); i <= c.runLast.at(0); ++i) y.push_back(view.GetSample(c.column[1], i));
    // A reused operating point gives the curve of the run before it.
    if (!step.operatingPoint) { EXPECT_EQ(y, previous); }
    previous = y;
  }
  kv::ReleaseBuild(circuit);
}

TEST(AcRun, AmplifierGainMatchesNgspice) {
  const auto r = RunDeck(std::string(kAmplifier) + ".ac dec 10 10 100meg\n.plot ac vdb(c) vp(c)\n.end\n", 1);
  ASSERT_EQ(r.code, 0) << r.messages;
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(std::string(kAmplifier) + ".ac dec 10 10 100meg\n.end\n", {"vdb(c)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  for (size_t i = 0; i < r.X().size(); ++i)
    EXPECT_NEAR(r.Y(0)[i], kvtest::Interpolate(ng.columns[0], ng.columns[1], r.X()[i]), 0.02) << r.X()[i];
}

// At 1 Hz an amplifier without coupling capacitors gains what its DC
// transfer slopes: the AC stamps are the derivatives of the DC loads.
// ngspice's DC slope (a central difference of 1 mV at RELTOL 1e-9) is the
// reference; its own AC answer is not, where it leaves a conductance out:
// the forward-biased substrate diode of a lateral PNP (gain 6.5 against
// its DC slope of 0.925) and a LEVEL 2 MOSFET conducting from source to
// drain in its linear region (0.0722 against 0.0736).
struct SlopeCase {
  const char* name;
  std::string circuit;  // with the source VIN, without analyses
  const char* below;    // VIN 1 mV below and above its bias
  const char* above;
  const char* probe;
  std::string peerCircuit = {};  // where ngspice spells a card its way
};

TEST(AcRun, LowFrequencyGainIsTheDcSlope) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const std::string lateral =
      "VEE vee 0 -10\nVIN in 0 DC -1.4 AC 1\nRB in b 20k\nQ1 c b 0 5 QL\nVS 5 0 DC 0\nRL vee c 5k\n"
      ".model QL %(IS=3e-16 BF=30 BR=2 VAF=40 RB=200 RE=2 RC=30 CJE=1p CJC=0.8p TF=2n CJS=2p VJS=0.6 MJS=0.4 "
      "ISS=1e-15 NS=1.1%)\n";
  const auto spell = [&](const char* type, const char* extra) {
    std::string s = lateral;
    s.replace(s.find('%'), 1, type);
    s.replace(s.find('%'), 1, extra);
    return s;
  };
  const std::string pass =
      "VIN x 0 DC 1 AC 1\nRL x d 20k\nVS s 0 DC 2\nVG g 0 DC %\nM1 d g s 0 nm L=2u W=20u AD=60p AS=60p PD=26u PS=26u\n"
      ".model nm nmos(level=2 vto=0.75 kp=60u gamma=0.5 phi=0.65 tox=25n nsub=1e16 uo=600 ucrit=1e4 uexp=0.1 "
      "vmax=5e4 neff=1 xj=0.3u ld=0.2u delta=0.5 nfs=1e11 cj=0.35m cjsw=0.4n mjsw=0.33 pb=0.85 cgso=0.4n "
      "cgdo=0.4n)\n";
  const auto gate = [&](const char* v) {
    std::string s = pass;
    s.replace(s.find('%'), 1, v);
    return s;
  };
  const SlopeCase kCases[] = {
      {"lateral PNP with a forward substrate diode", spell("LPNP", ""), "-1.401", "-1.399", "c",
       spell("PNP", " SUBS=-1")},
      {"LEVEL 2 MOSFET in inverse mode, linear", gate("4"), "0.999", "1.001", "d"},
      {"LEVEL 2 MOSFET in inverse mode, saturated", gate("2.2"), "0.999", "1.001", "d"},
      {"JFET in inverse mode",
       "VIN b 0 DC -3 AC 1\nR1 b d 10k\nVG g 0 DC -0.6\nJ1 d g 0 jn 2\nRL d 0 100k\n"
       ".model jn njf(vto=-2.5 beta=0.8m lambda=0.02 is=2e-14 rd=40 rs=25 cgs=4p cgd=2p)\n",
       "-3.001", "-2.999", "d"},
  };
  const std::string tight = ".options reltol=1e-9 abstol=1e-18 vntol=1e-12\n";
  for (const SlopeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto r = RunDeck("slope\n" + tight + c.circuit + ".ac dec 1 1 10\n.plot ac vm(" + c.probe + ")\n.end\n", 1);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_FALSE(r.X().empty());
    const std::string peer = c.peerCircuit.empty() ? c.circuit : c.peerCircuit;
    const auto ng = kvtest::RunNgspice("slope\n" + tight + peer + ".dc VIN " + c.below + " " + c.above +
                                           " 1m\n.end\n",
                                       {std::string("v(") + c.probe + ")"});
    ASSERT_TRUE(ng.ok && ng.columns.size() == 2u && ng.columns[1].size() == 3u) << ng.log;
    const double slope = std::fabs(ng.columns[1][2] - ng.columns[1][0]) / 2e-3;
    EXPECT_NEAR(r.Y()[0], slope, 1e-4 * slope);
  }
}

}  // namespace
