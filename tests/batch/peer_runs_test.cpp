// Circuits run by the batch from their circuit files beside ngspice on the
// same text: rings of high-gain inverters whose operating point needs the
// fallback chain, tolerances near what the arithmetic can reach, runs that
// end early and sweeps too long to run, BSIM3 transistors with the
// non-quasi-static channel charge, and BSIM2 transistors at deep substrate
// bias. Each row says how the run ends (exit status, texts in the log) and
// how close its table comes to the peer's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "batch_files.h"
#include "common/ngspice_runner.h"
#include "common/ring_decks.h"

namespace {

// Rings of level-1 and of BSIM3 inverters, printing their first node.
std::string LevelOneRing(int stages, double stop) {
  return kvtest::RingOscillatorDeck(kvtest::RingProcess::kLevelOne, stages, stop, 50e-12, {.print = true});
}

std::string Bsim3Ring(int stages, double stop) {
  return kvtest::RingOscillatorDeck(kvtest::RingProcess::kBsim3, stages, stop, 20e-12, {.print = true});
}

// An RC ladder of 150 sections of 20 ohm and 10 pF with a diode to ground
// at every tenth node, driven by pulses into a 1 kohm load, at `options`.
std::string DiodeLadder(const char* options) {
  std::string deck = "diode ladder\nV1 n0 0 PULSE(0 2 1u 10n 10n 3u 8u)\n";
  char line[120];
  for (int k = 0; k < 150; ++k) {
    std::snprintf(line, sizeof line, "R%d n%d n%d 20\nC%d n%d 0 10p\n", k, k, k + 1, k, k + 1);
    deck += line;
    if (k % 10 == 9) {
      std::snprintf(line, sizeof line, "D%d n%d 0 DM\n", k, k + 1);
      deck += line;
    }
  }
  return deck + "RL n150 0 1k\n.model DM D(IS=1e-14 CJO=1p)\n.tran 10n 12u\n.options " + options +
         "\n.print tran v(n150)\n.end\n";
}

struct PeerRow {
  const char* name;
  std::string deck;
  const char* switches;              // the analysis the batch line runs
  int status;                        // the batch's exit status
  std::vector<std::string> logged;   // texts the log holds
  const char* output;                // the numeric output file ("" for none)
  const char* column;                // the table's column compared with the peer's
  double tolerance;                  // RMS difference allowed, as a fraction of the peer's range
};

void PrintTo(const PeerRow& row, std::ostream* os) { *os << row.name; }

using PeerRuns = BatchLine<PeerRow>;

TEST_P(PeerRuns, EndsAsThePeerDoes) {
  const PeerRow& row = GetParam();
  EXPECT_EQ(Run(row.deck, row.switches), row.status);
  const std::string log = ReadText(folder_ / "runs.DOC");
  for (const std::string& text : row.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  // No temporary file of the run is left behind.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find("$$"), std::string::npos) << entry.path();
  if (!*row.column) return;
  const auto ours = ReadValueTable(ReadText(folder_ / row.output), row.column).rows;
  ASSERT_GT(ours.size(), 2u) << log;
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  std::string probe = row.column;
  for (char& c : probe) c = char(std::tolower(static_cast<unsigned char>(c)));
  const auto peer = kvtest::RunNgspice(row.deck, {probe});
  ASSERT_FALSE(peer.columns.empty() || peer.columns.size() < 2) << peer.log;
  const auto& px = peer.columns[0];
  const auto& py = peer.columns[1];
  const double range = *std::max_element(py.begin(), py.end()) - *std::min_element(py.begin(), py.end());
  ASSERT_GT(range, 0.0);
  double sum = 0.0;
  for (const auto& r : ours) {
    const double d = r[1] - kvtest::Interpolate(px, py, r[0]);
    sum += d * d;
  }
  const double rms = std::sqrt(sum / double(ours.size())) / range;
  EXPECT_LE(rms, row.tolerance) << "RMS difference as a fraction of the range";
}

const std::string kRc = "rc\nV1 in 0 DC 1 AC 1\nR1 in out 1k\nC1 out 0 1n\n";
const std::vector<std::string> kTooLong = {"will require more than 10,000,000", "Answered: No", " Failed\n"};

// The level-1 rings ran up to 197 stages and stopped at 199 with a
// floating-point fault in their first Newton steps (the linearised ring
// amplifies by some 35 per stage, and the elimination around the loop
// overflows). The fault is a failed attempt: the chain goes on to source and
// GMIN stepping.
const PeerRow kRows[] = {
    {"level1 ring 197", LevelOneRing(197, 30e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    {"level1 ring 199", LevelOneRing(199, 30e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    {"level1 ring 201", LevelOneRing(201, 30e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    {"level1 ring 251", LevelOneRing(251, 30e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    {"bsim3 ring 201", Bsim3Ring(201, 20e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    // Tolerances near what the arithmetic resolves: the junction charge of
    // a diode near 0 V lost its digits to cancellation, and a current test
    // asked for less than the rounding of its voltage times C / h.
    {"diode ladder reltol 1e-6", DiodeLadder("reltol=1e-6 abstol=1e-15"), "/T", 0, {" OK\n"}, "deck.TNO",
     "V(N150)", 0.002},
    {"diode ladder reltol 1e-60", DiodeLadder("reltol=1e-60"), "/T", 0, {" OK\n"}, "deck.TNO", "V(N150)", 0.002},
    // Sweeps of 1.2e10, 1e12 and 1e18 points ask, as a transient of ten
    // million steps does, whether to go on; the batch answers No.
    {"ac decades", kRc + ".ac dec 1e9 1 1e12\n.print ac vdb(out)\n.end\n", "/A", 2, kTooLong, "", "", 0},
    {"ac linear", kRc + ".ac lin 1e12 1 10\n.print ac vdb(out)\n.end\n", "/A", 2, kTooLong, "", "", 0},
    {"dc linear", kRc + ".dc V1 0 1e9 1e-9\n.print dc v(out)\n.end\n", "/D", 2, kTooLong, "", "", 0},
    // A capacitor charged through a negative resistance grows as e^(t/1us)
    // and passes 1e50 within some 0.12 ms, where the capacitor holds its
    // current. A run whose solution reaches that far has overflowed: it
    // fails there (it went on to its end with the held values and said OK).
    {"runaway", "runaway\nR1 a 0 -1k\nC1 a 0 1n IC=1m\n.tran 1u 2m 0 1u UIC\n.print tran v(a)\n.end\n", "/T", 2,
     {"Floating point fault during the simulation.", " Failed\n"}, "", "", 0},
};

// gtest's name of a row: its name with every other character an underscore.
INSTANTIATE_TEST_SUITE_P(Decks, PeerRuns, ::testing::ValuesIn(kRows), RowName<PeerRow>);

// BSIM3 with the non-quasi-static channel charge (NQSMOD=1) beside ngspice's
// BSIM3v3.2, at L = 0.35, 2, 5 and 10 um under TRAP and GEAR:
// - held: a transistor at constant bias, whose current must stay what the
//   operating point gives (it swung in sign from about 2 ns on and ended at
//   1e50, or in a floating-point fault, while the log said OK);
// - moving: a loaded stage whose gate, held for 3 ns, steps or swings at
//   the rate the channel relaxes at; its drain and the transistor's own
//   drain current (which lacked the relaxing channel's current) follow the
//   peer's;
// - gain: the stage's small-signal response, real and imaginary parts, up
//   to 100 GHz, in the subthreshold, saturation and linear regions.
// The relaxation rate has a diffusion part and a drift part that grows with
// the channel charge (ELM). ngspice's drift part comes out smaller than the
// model's by the square of the channel length in metres (1e-10 at 10 um),
// so the moving and gain rows give ELM=0, where the two agree on the model
// (the drift part is checked against its closed form in
// tests/devices/bsim3_test.cpp). The held rows run the cards as reported.
enum class Measure {
  kHeld,      // transient: largest difference, as a fraction of the peer's largest value
  kWaveform,  // transient: largest difference, as a fraction of the peer's range
  kResponse,  // AC: largest |ours - peer| / |peer| of the complex response
};

struct NqsRow {
  std::string name;
  std::string deck;
  const char* switches;
  const char* header;  // a column of our table (AC: its real part)
  std::vector<std::string> peerVectors;  // the peer's, in the order of our columns
  Measure measure;
  double tolerance;
};

void PrintTo(const NqsRow& row, std::ostream* os) { *os << row.name; }

const std::string kNqsNmos =
    ".model NCH NMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 "
    "K2=-0.012 K3=22 K3B=-2.5 W0=2.5e-6 NLX=1.5e-7 DVT0=2.8 DVT1=0.52 DVT2=-0.03 U0=420 UA=2.2e-10 "
    "UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 A0=1.1 AGS=0.2 B0=1e-7 KETA=-0.01 RDSW=1100 PRWB=-0.2 "
    "WINT=5e-8 LINT=2e-8 VOFF=-0.08 NFACTOR=1.1 CDSC=2.4e-4 ETA0=0.05 ETAB=-0.07 DSUB=0.56 PCLM=1.3 "
    "PDIBLC1=0.3 PDIBLC2=0.004 DROUT=0.56 PSCBE1=4e8 PSCBE2=1e-5 DELTA=0.01 CAPMOD=3 NQSMOD=1 "
    "XPART=0.5 CGDO=2.5e-10 CGSO=2.5e-10 CGBO=1e-12 CJ=9e-4 PB=0.8 MJ=0.35 CJSW=2.5e-10 PBSW=0.8 "
    "MJSW=0.25";
const std::string kNqsPmos =
    ".model PCH PMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=8.6e16 VTH0=-0.64 K1=0.45 "
    "K2=0.01 K3=15 K3B=1.5 W0=2.5e-6 NLX=1.2e-7 DVT0=1.9 DVT1=0.45 DVT2=-0.04 U0=135 UA=1.4e-9 "
    "UB=1.1e-21 UC=-4.5e-11 VSAT=1.0e5 A0=0.95 AGS=0.15 B0=2e-7 KETA=-0.005 RDSW=2300 WINT=6e-8 "
    "LINT=3e-8 VOFF=-0.1 NFACTOR=1.3 CDSC=2.4e-4 ETA0=0.12 ETAB=-0.06 DSUB=0.7 PCLM=2.1 "
    "PDIBLC1=0.02 PDIBLC2=0.0018 DROUT=0.7 PSCBE1=6e9 PSCBE2=2e-9 PVAG=0.4 DELTA=0.01 CAPMOD=3 "
    "NQSMOD=1 XPART=0.5 CGDO=3e-10 CGSO=3e-10 CGBO=1e-12 CJ=1.2e-3 PB=0.85 MJ=0.45 CJSW=3e-10 "
    "PBSW=0.85 MJSW=0.3";

// Both cards, closed with `extra` (" ELM=0" or nothing).
std::string NqsCards(const char* extra) { return kNqsNmos + extra + ")\n" + kNqsPmos + extra + ")\n"; }

// A number as a deck spells it, whatever the locale the suite runs under.
std::string Num(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

// A transistor of the card `model`, L um long and 10 L wide, between the
// nodes `drain` and `gate`, source and bulk grounded.
std::string NqsTransistor(const std::string& drain, const std::string& gate, const std::string& model,
                          double length) {
  const std::string w = Num(10.0 * length), area = w + "p", perimeter = Num(10.0 * length + 20.0) + "u";
  return "MN " + drain + " " + gate + " 0 0 " + model + " L=" + Num(length) + "u W=" + w + "u AD=" + area +
         " AS=" + area + " PD=" + perimeter + " PS=" + perimeter + "\n";
}

std::vector<NqsRow> NqsRows() {
  std::vector<NqsRow> rows;
  const double lengths[] = {0.35, 2.0, 5.0, 10.0};
  for (const double length : lengths)
    for (const std::string method : {"trap", "gear"}) {
      const std::string size = Num(length) + "um " + method;
      // Held, in saturation, in the linear region and below the threshold,
      // with steps shorter than the channel's relaxation at 0.35 um (some 6
      // ps); the report's deck is the NMOS in saturation at 10 um under TRAP.
      const std::string step = length < 1.0 ? "2p" : "10p";
      struct Bias { const char* region; const char* model; double vg, vd; };
      std::vector<Bias> biases = {{"n saturation", "NCH", 1.0, 3.3},
                                  {"n linear", "NCH", 2.0, 0.2},
                                  {"n subthreshold", "NCH", 0.5, 3.3}};
      if (length == 0.35 || length == 10.0) biases.push_back({"p saturation", "PCH", -1.0, -3.3});
      for (const Bias& b : biases)
        rows.push_back({std::string("held ") + b.region + " " + size,
                        "nqs held\nVD d 0 " + Num(b.vd) + "\nVG g 0 " + Num(b.vg) + "\n" +
                            NqsTransistor("d", "g", b.model, length) + NqsCards("") + ".options method=" + method +
                            " numdgt=8\n.tran 10p 10n 0 " + step + "\n.print tran i(VD)\n.end\n",
                        "/T", "I(VD)", {"i(vd)"}, Measure::kHeld, 1e-4});
      // Moving: the channel relaxes by diffusion in some 5.7 ns x (L / 10
      // um)^2. The step comes after a hold of 3 ns, and the run follows it
      // for three relaxation times; the sine swings at about the channel's
      // rate and dies away over as long, and the gate holds for 3 ns after.
      const double relaxation = 5.7e-9 * (length / 10.0) * (length / 10.0);
      const double window = std::max(2e-9, 3.0 * relaxation);
      const std::string stage = "VDD vdd 0 3.3\nRL vdd d 2k\nCL d 0 10f\nVM d dm 0\n" +
                                NqsTransistor("dm", "g", "NCH", length) + NqsCards(" ELM=0") + ".options method=" +
                                method + " numdgt=8 reltol=1e-4\n.tran 10p " + Num(3e-9 + window) +
                                " 0 10p\n.print tran v(d) id(MN)\n.end\n";
      rows.push_back({"moving step " + size, "nqs step\nVG g 0 PULSE(0.5 2.5 3n 0.1n 0.1n 1u 2u)\n" + stage, "/T",
                      "V(D)", {"v(d)", "i(vm)"}, Measure::kWaveform, 2e-3});
      rows.push_back({"moving sine " + size,
                      "nqs sine\nVG g 0 SIN(1.2 0.8 " + Num(2.0 / window) + " 0 " + Num(18.0 / window) + ")\n" + stage,
                      "/T", "V(D)", {"v(d)", "i(vm)"}, Measure::kWaveform, 2e-3});
    }
  for (const double length : lengths)
    for (const double vg : {0.6, 1.2, 2.0})
      rows.push_back({"gain " + Num(length) + "um " + Num(vg) + "V",
                      "nqs gain\nVDD vdd 0 3.3\nRL vdd d 20k\nCL d 0 20f\nVG g 0 DC " + Num(vg) + " AC 1\n" +
                          NqsTransistor("d", "g", "NCH", length) + NqsCards(" ELM=0") +
                          ".options numdgt=8\n.ac dec 5 1meg 100g\n.print ac vr(d) vi(d)\n.end\n",
                      "/A", "RE(V(D))", {"v(d)"}, Measure::kResponse, 1e-4});
  return rows;
}

using NqsPeerRuns = BatchLine<NqsRow>;

TEST_P(NqsPeerRuns, HoldsAndFollowsThePeer) {
  const NqsRow& row = GetParam();
  EXPECT_EQ(Run(row.deck, row.switches), 0);
  const std::string log = ReadText(folder_ / "runs.DOC");
  EXPECT_NE(log.find(" OK\n"), std::string::npos) << log;
  const char* output = row.measure == Measure::kResponse ? "deck.ANO" : "deck.TNO";
  const auto ours = ReadValueTable(ReadText(folder_ / output), row.header).rows;
  ASSERT_GT(ours.size(), 2u) << log;
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const auto peer = kvtest::RunNgspice(row.deck, row.peerVectors, {}, "set num_threads=1\n");
  ASSERT_TRUE(peer.ok) << peer.log;
  const std::vector<double>& px = peer.columns[0];
  if (row.measure == Measure::kResponse) {
    // Magnitude and phase at once: the peer writes the real and imaginary parts.
    ASSERT_EQ(px.size(), ours.size());
    double worst = 0.0, at = 0.0;
    for (size_t k = 0; k < ours.size(); ++k) {
      const std::complex<double> theirs(peer.columns[1][k], peer.columns[2][k]);
      const double d = std::abs(std::complex<double>(ours[k][1], ours[k][2]) - theirs) / std::abs(theirs);
      if (d > worst) worst = d, at = px[k];
    }
    EXPECT_LE(worst, row.tolerance) << "at f=" << at;
    return;
  }
  for (size_t c = 0; c < row.peerVectors.size(); ++c) {
    const std::vector<double>& py = peer.columns[1 + c];
    const auto [low, high] = std::minmax_element(py.begin(), py.end());
    const double scale = row.measure == Measure::kHeld ? std::max(std::fabs(*low), std::fabs(*high)) : *high - *low;
    ASSERT_GT(scale, 0.0);
    double worst = 0.0, at = 0.0;
    for (const auto& r : ours) {
      const double d = std::fabs(r[1 + c] - kvtest::Interpolate(px, py, r[0])) / scale;
      if (d > worst) worst = d, at = r[0];
    }
    EXPECT_LE(worst, row.tolerance) << row.peerVectors[c] << " at t=" << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Bsim3ChargeEquation, NqsPeerRuns, ::testing::ValuesIn(NqsRows()), RowName<NqsRow>);

// BSIM2 (LEVEL 5) transistors at body biases of 0, -1, -2, -3 and -4 V
// beside ngspice's level 5: drain current against gate voltage in the
// linear region (VDS = 50 mV) and in saturation (VDS = 3 V). With U1B > 0
// the velocity-saturation term U1 = U10 + U1B vbs turns negative below
// -1.7 V, and with it Vc = U1 Vgeff / (Aa Uvert): K = (1 + Vc + sqrt(1 + 2
// Vc)) / 2 falls below 1 and the saturation voltage Vgeff / (Aa sqrt(K))
// rises (a Vc held at 0 put the current off by up to 0.7 % in the linear
// region and 26 % in saturation at -4 V). A card whose U1 is negative at
// every bias takes 1 + 2 Vc below 0 at a high gate voltage, where the root
// has no value: ngspice stops the sweep there ("Timestep too small"), ours
// holds K at 1/4 and sweeps on, its current rising with the gate.
// Only currents above 1 uA count: below VGLOW ngspice's weak-inversion
// current is 0.5 beta Vgeff^2 / Aa, without the mobility and velocity-
// saturation factors Uvert and K that ours keeps there (they make our
// current continuous at VGLOW; the two differ there by a few tenths of a
// percent, see tests/devices/bsim12_test.cpp). The peer's card carries
// TEMP=27.15 so that both work at 300.15 K.
struct Bsim2Row {
  const char* name;
  std::string deck;
  std::string peerDeck;  // the same deck, the card in the peer's spelling
};

void PrintTo(const Bsim2Row& row, std::ostream* os) { *os << row.name; }

std::vector<Bsim2Row> Bsim2Rows() {
  const std::string card =
      ".model N2 NMOS (LEVEL=5 VFB=-0.9 PHI=0.8 K1=0.9 K2=0.05 ETA0=0.005 ETAB=-0.002 MU0=500 MU0B=2 "
      "MUS0=600 LMUS0=-50 MUSB=5 MU20=2.2 MU2B=0.05 MU2G=0.2 MU30=8 MU3B=-0.5 MU3G=-1 MU40=-1 MU4B=0 "
      "MU4G=0.1 UA0=0.15 UAB=0.01 UB0=0.02 UBB=0 U1D=0.3 N0=1.3 NB=0.2 ND=0.02 VOF0=1.5 VOFB=-0.1 "
      "VOFD=-0.05 AI0=2 AIB=0 BI0=30 BIB=0 VGHIGH=0.15 VGLOW=-0.12 TOX=0.02 VDD=5 VGG=5 VBB=-5 XPART=0 "
      "JS=1e-4 PB=0.8 MJ=0.5 CJ=4e-4 DL=0 DW=0 ";
  auto deck = [&](const char* vds, const char* u1, const char* temperature) {
    std::string text = "bsim2 body bias\nVDS d 0 " + std::string(vds) + "\nVGS g 0 0\n";
    for (int k = 1; k <= 5; ++k) {
      const std::string n = std::to_string(k);
      text += "V" + n + " d d" + n + " 0\nVB" + n + " b" + n + " 0 " + std::to_string(1 - k) + "\nM" + n +
              " d" + n + " g 0 b" + n + " N2 L=2u W=20u AD=60p AS=60p PD=46u PS=46u\n";
    }
    return text + card + u1 + temperature +
           ")\n.options numdgt=8\n.dc VGS 0 5 0.01\n.print dc I(V1) I(V2) I(V3) I(V4) I(V5)\n.end\n";
  };
  auto row = [&](const char* name, const char* vds, const char* u1) {
    return Bsim2Row{name, deck(vds, u1, ""), deck(vds, u1, " TEMP=27.15")};
  };
  return {row("linear U1 negative below -1.7 V", "0.05", "U10=0.1 U1B=0.06"),
          row("saturation U1 negative below -1.7 V", "3", "U10=0.1 U1B=0.06"),
          row("linear U1 negative at every bias", "0.05", "U10=-0.3 U1B=0")};
}

using Bsim2PeerRuns = BatchLine<Bsim2Row>;

TEST_P(Bsim2PeerRuns, DrainCurrentsFollowThePeerAtEveryBodyBias) {
  const Bsim2Row& row = GetParam();
  EXPECT_EQ(Run(row.deck, "/D"), 0);
  const std::string log = ReadText(folder_ / "runs.DOC");
  EXPECT_NE(log.find(" OK\n"), std::string::npos) << log;
  const auto ours = ReadValueTable(ReadText(folder_ / "deck.DNO"), "I(V1)").rows;
  ASSERT_EQ(ours.size(), 501u) << log;
  for (const auto& r : ours) ASSERT_EQ(r.size(), 6u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const auto peer = kvtest::RunNgspice(row.peerDeck, {"i(v1)", "i(v2)", "i(v3)", "i(v4)", "i(v5)"});
  ASSERT_TRUE(peer.ok && peer.columns.size() == 6) << peer.log;
  const std::vector<double>& px = peer.columns[0];
  for (size_t c = 1; c <= 5; ++c) {
    SCOPED_TRACE("I(V" + std::to_string(c) + ")");
    double worst = 0.0, at = 0.0;
    for (size_t k = 0; k < ours.size(); ++k) {
      const std::vector<double>& r = ours[k];
      if (r[0] > px.back() + 1e-9) {
        // Past the peer's last point: the current still rises with the gate.
        EXPECT_GT(r[c], ours[k - 1][c]) << "at VGS=" << r[0];
        continue;
      }
      const double theirs = kvtest::Interpolate(px, peer.columns[c], r[0]);
      if (std::fabs(theirs) < 1e-6) continue;
      const double d = std::fabs(r[c] - theirs) / std::fabs(theirs);
      if (d > worst) worst = d, at = r[0];
    }
    EXPECT_LE(worst, 1e-5) << "at VGS=" << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Bsim2BodyBias, Bsim2PeerRuns, ::testing::ValuesIn(Bsim2Rows()), RowName<Bsim2Row>);

}  // namespace
