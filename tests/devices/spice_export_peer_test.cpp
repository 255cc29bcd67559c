// SPICE decks exported from schematics, run by ngspice: for a circuit of
// every analog family the program's own run of the schematic and ngspice's
// run of the deck written for it (in the SPICE3 and the PSpice dialect,
// ngspice in its PSpice compatibility mode) agree within 1 % RMS of the
// probe's range. The table below is the record: each row names its family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/analysis_runner.h"
#include "../common/collected_messages.h"
#include "../common/export_curves.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "core/c_locale.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"
#include "netlist/spice_export.h"
#include "schematic_drawing.h"

namespace kv::test {
namespace {

using kvtest::Run;

struct ExportCase {
  const char* family;
  std::function<void(Drawing&)> draw;
  const char* models;  // the text area
  Run run;
  std::vector<const char*> probes;
  // Transient: stop, print step, maximum step. AC: from, to, points per
  // decade. DC: from, to, step of the source.
  double a, b, c;
  const char* source = nullptr;  // DC: the swept source
  // ngspice reads the deck in its PSpice compatibility mode: for the
  // PSpice-only cards the SPICE3 dialect keeps (the switches' model types).
  bool pspiceMode = false;
  double tolerance = 0.01;  // RMS over the probe's range
};

void PrintTo(const ExportCase& k, std::ostream* os) { *os << k.family; }

std::string N(double v) {
  char b[64];
  FormatC(b, sizeof b, "%.12g", v);
  return b;
}

// The limits that make the deck's analysis statement the run we make here.
std::string Limits(const ExportCase& k) {
  switch (k.run) {
    case Run::Transient:
      return "[Limits]\nAnalysis=TRANSIENT\nTRange=" + N(k.a) + "\nTStep=" + N(k.c) + "\nNPts=" +
             N(std::round(k.a / k.b) + 1) + "\nTemp=27\nOPT=120\n\n";
    case Run::Ac: {
      const double decades = std::log10(k.b / k.a);
      return "[Limits]\nAnalysis=AC\nFRange=" + N(k.b) + "," + N(k.a) + "\nNPts=" + N(std::round(decades * k.c) + 1) +
             "\nTemp=27\nOPT=120\n\n";
    }
    case Run::Dc:
      return "[Limits]\nAnalysis=DC\nI1Range=" + N(k.b) + "," + N(k.a) + "," + N(k.c) + "\nI1=" + k.source +
             "\nNPts=" + N(std::round((k.b - k.a) / k.c) + 1) + "\nTemp=27\nOPT=24\nSweep1 type=Linear\n\n";
  }
  return {};
}

class ExportPeer : public LibraryFixture, public ::testing::WithParamInterface<ExportCase> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    ResetSimOptions();
    NetlistMessages().Reset();
    SetLibraryFolders({folder.string()});
  }
  // The deck with its line ends as LF (it is written with CR LF).
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::erase(text, '\r');
    return text;
  }
};

std::string ExportCaseName(const ::testing::TestParamInfo<ExportCase>& info) {
  std::string n = info.param.family;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

using kvtest::Curves;

kvtest::RunLimits LimitsOf(const ExportCase& k) { return {k.run, k.a, k.b, k.c, k.source}; }

int RunCase(const ExportCase& k, NetlistCircuit& c, Curves& out, const std::function<int(const char*)>& node) {
  return kvtest::RunCurves(LimitsOf(k), c, {k.probes.begin(), k.probes.end()}, out,
                           [&](const std::string& p) { return node(p.c_str()); });
}

double RelativeRms(const ExportCase& k, const Curves& ours, size_t probe, const std::vector<double>& xs,
                   const std::vector<std::complex<double>>& theirs) {
  return kvtest::RelativeRms(LimitsOf(k), ours, probe, xs, theirs);
}

TEST_P(ExportPeer, DeckRunsToTheSameResult) {
  const ExportCase& k = GetParam();
  Drawing d;
  k.draw(d);
  std::ofstream(Path("circuit.cir"), std::ios::binary) << d.File(k.models) + "\n" + Limits(k);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("circuit.cir"), kLoadSilent), 0);
  // The decks first, from the limits as the file has them.
  SpiceExportOptions o;
  o.analysisMask = k.run == Run::Transient ? kExportTransient : k.run == Run::Ac ? kExportAc : kExportDc;
  std::string decks[2];
  for (int i = 0; i < 2; ++i) {
    o.dialect = i == 0 ? kDialectSpice3 : kDialectPSpice;
    ASSERT_EQ(ExportSchematicToSpice(doc, o, Path("deck.ckt"), "circuit.cir"), 0) << kvtest::Messages();
    decks[i] = Read(Path("deck.ckt"));
  }
  // Ours: the schematic built and run.
  Curves ours;
  {
    NetlistCircuit c;
    ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << kvtest::Messages();
    ASSERT_EQ(RunCase(k, c, ours, [&](const char* p) { return FindBuiltNode(c, p); }), 0) << kvtest::Messages();
    ReleaseSchematicBuild(c, doc);
  }
  // The SPICE3 deck run by ngspice.
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  std::vector<std::string> vectors;
  for (const char* p : k.probes) vectors.push_back(std::string("v(") + p + ")");
  const auto ng = kvtest::RunNgspice(decks[0], vectors, {}, k.pspiceMode ? "set ngbehavior=psa\n" : "");
  ASSERT_TRUE(ng.ok) << ng.log << "\n" << decks[0];
  for (size_t i = 0; i < k.probes.size(); ++i) {
    std::vector<std::complex<double>> theirs;
    for (size_t p = 0; p < ng.columns[0].size(); ++p)
      theirs.push_back(k.run == Run::Ac ? std::complex<double>(ng.columns[1 + 2 * i][p], ng.columns[2 + 2 * i][p])
                                        : std::complex<double>(ng.columns[1 + i][p], 0));
    const double rms = RelativeRms(k, ours, i, ng.columns[0], theirs);
    RecordProperty(std::string("rms_") + k.probes[i], N(rms));  // the record's table (--gtest_output=xml)
    EXPECT_LE(rms, k.tolerance) << k.probes[i] << "\n" << decks[0];
  }
}

// The PSpice deck read back by the program's own SPICE reader runs to the
// same result as the schematic.
TEST_P(ExportPeer, PSpiceDeckReadsBackToTheSameResult) {
  const ExportCase& k = GetParam();
  Drawing d;
  k.draw(d);
  std::ofstream(Path("circuit.cir"), std::ios::binary) << d.File(k.models) + "\n" + Limits(k);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("circuit.cir"), kLoadSilent), 0);
  SpiceExportOptions o;
  o.dialect = kDialectPSpice;
  o.analysisMask = k.run == Run::Transient ? kExportTransient : k.run == Run::Ac ? kExportAc : kExportDc;
  ASSERT_EQ(ExportSchematicToSpice(doc, o, Path("deck.ckt"), "circuit.cir"), 0) << kvtest::Messages();
  const std::string deck = Read(Path("deck.ckt"));
  Curves ours, back;
  {
    NetlistCircuit c;
    ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << kvtest::Messages();
    ASSERT_EQ(RunCase(k, c, ours, [&](const char* p) { return FindBuiltNode(c, p); }), 0) << kvtest::Messages();
    ReleaseSchematicBuild(c, doc);
  }
  kvtest::TextCircuit text;
  ASSERT_EQ(text.Build(deck), 0) << text.Messages() << "\n" << deck;
  ASSERT_EQ(RunCase(k, text.circuit(), back, [&](const char* p) { return text.Node(p); }), 0) << text.Messages();
  for (size_t i = 0; i < k.probes.size(); ++i)
    EXPECT_LE(RelativeRms(k, ours, i, back.xs, back.ys[i]), 1e-3) << k.probes[i] << "\n" << deck;
}

// Pins by the library's shapes: NPN and PNP collector (3,-3), base (0,0),
// emitter (3,3); MOSFET drain (3,-2), gate (0,1), source (3,4), body (5,1);
// junction FET drain (3,-3), gate (0,0), source (3,3); the four-pin parts
// (E, F, G, H, S, Transformer, Tline) A+ (0,0), A- (0,4), B+ (6,0), B- (6,4).
void Cmos(Drawing& d) {
  d.TwoPin("V", "VDD", "5", "SUPPLY", "0");
  d.TwoPin("V", "VIN", "0", "IN", "0");
  d.Part("PMOS", "MP", {{"MODEL", "PM"}, {"VALUE", "L=1u W=20u"}}, {{3, -2, "OUT"}, {0, 1, "IN"}, {3, 4, "SUPPLY"}, {5, 1, "SUPPLY"}});
  d.Part("NMOS", "MN", {{"MODEL", "NM"}, {"VALUE", "L=1u W=10u"}}, {{3, -2, "OUT"}, {0, 1, "IN"}, {3, 4, "0"}, {5, 1, "0"}});
}
void LoadedNmos(Drawing& d) {
  d.TwoPin("V", "VDD", "5", "SUPPLY", "0");
  d.TwoPin("V", "VIN", "0", "IN", "0");
  d.TwoPin("Resistor", "RD", "10k", "SUPPLY", "OUT");
  d.Part("NMOS", "M1", {{"MODEL", "NM"}, {"VALUE", "L=2u W=20u"}}, {{3, -2, "OUT"}, {0, 1, "IN"}, {3, 4, "0"}, {5, 1, "0"}});
}
void Inverting(Drawing& d, const char* model) {
  d.TwoPin("V", "VCC", "15", "VCC", "0");
  d.TwoPin("V", "VEE", "-15", "VEE", "0");
  d.TwoPin("V", "VIN", "DC 0 AC 1", "IN", "0");
  d.TwoPin("Resistor", "RIN", "1k", "IN", "INN");
  d.TwoPin("Resistor", "RF", "10k", "INN", "OUT");
  d.TwoPin("Resistor", "RL", "2k", "OUT", "0");
  d.Opamp("X1", model, "0", "INN", "OUT");
}

const ExportCase kCases[] = {
    {"resistor and capacitor, pulse source",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "PULSE(0 1 0 1u 1u 1 2)", "IN", "0");
       d.TwoPin("Resistor", "R1", "1k", "IN", "OUT");
       d.TwoPin("Capacitor", "C1", "1u", "OUT", "0");
     },
     "", Run::Transient, {"OUT"}, 5e-3, 10e-6, 10e-6},
    {"inductor",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "PULSE(0 1 0 1u 1u 1 2)", "IN", "0");
       d.TwoPin("Resistor", "R1", "100", "IN", "OUT");
       d.TwoPin("Inductor", "L1", "10m", "OUT", "0");
     },
     "", Run::Transient, {"OUT"}, 0.5e-3, 1e-6, 1e-6},
    {"diode rectifier, sine source",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "SIN(0 10 50)", "IN", "0");
       d.Part("Diode", "D1", {{"MODEL", "DR"}}, {{0, 0, "IN"}, {6, 0, "OUT"}});
       d.TwoPin("Resistor", "R1", "1k", "OUT", "0");
       d.TwoPin("Capacitor", "C1", "10u", "OUT", "0");
     },
     ".MODEL DR D (IS=1e-14 N=1 RS=0.1)", Run::Transient, {"OUT"}, 60e-3, 50e-6, 50e-6},
    {"npn common-emitter amplifier",
     [](Drawing& d) {
       d.TwoPin("V", "VCC", "12", "SUPPLY", "0");
       d.TwoPin("V", "VIN", "DC 0 AC 1", "IN", "0");
       d.TwoPin("Capacitor", "CIN", "10u", "IN", "B");
       d.TwoPin("Resistor", "R1", "47k", "SUPPLY", "B");
       d.TwoPin("Resistor", "R2", "10k", "B", "0");
       d.TwoPin("Resistor", "RC", "4.7k", "SUPPLY", "C");
       d.TwoPin("Resistor", "RE", "1k", "E", "0");
       d.TwoPin("Capacitor", "CE", "100u", "E", "0");
       d.TwoPin("Capacitor", "COUT", "10u", "C", "OUT");
       d.TwoPin("Resistor", "RL", "10k", "OUT", "0");
       d.Part("NPN", "Q1", {{"MODEL", "QN"}}, {{3, -3, "C"}, {0, 0, "B"}, {3, 3, "E"}});
     },
     ".MODEL QN NPN (IS=1e-14 BF=100 VAF=100 CJE=10p CJC=5p TF=0.3n)", Run::Ac, {"OUT"}, 10, 1e8, 10},
    {"pnp emitter follower, battery",
     [](Drawing& d) {
       d.TwoPin("Battery", "B1", "10", "SUPPLY", "0");
       d.TwoPin("V", "VIN", "0", "IN", "0");
       d.TwoPin("Resistor", "RE", "1k", "SUPPLY", "OUT");
       d.Part("PNP", "Q1", {{"MODEL", "QP"}, {"VALUE", "2"}}, {{3, -3, "0"}, {0, 0, "IN"}, {3, 3, "OUT"}});
     },
     ".MODEL QP PNP (IS=2e-15 BF=80 VAF=50)", Run::Dc, {"OUT"}, 0, 8, 0.1, "VIN"},
    {"n-channel junction FET",
     [](Drawing& d) {
       d.TwoPin("V", "VDD", "0", "SUPPLY", "0");
       d.TwoPin("V", "VG", "-1", "G", "0");
       d.TwoPin("Resistor", "RD", "500", "SUPPLY", "D");
       d.Part("NJFET", "J1", {{"MODEL", "JN"}}, {{3, -3, "D"}, {0, 0, "G"}, {3, 3, "0"}});
     },
     ".MODEL JN NJF (VTO=-2.5 BETA=1.2m LAMBDA=0.02 IS=1e-14)", Run::Dc, {"D"}, 0, 15, 0.1, "VDD"},
    {"mosfet level 1, cmos inverter", Cmos,
     ".MODEL NM NMOS (LEVEL=1 VTO=0.8 KP=100u LAMBDA=0.02)\n.MODEL PM PMOS (LEVEL=1 VTO=-0.8 KP=50u LAMBDA=0.02)",
     Run::Dc, {"OUT"}, 0, 5, 0.02, "VIN"},
    {"mosfet level 2", LoadedNmos,
     ".MODEL NM NMOS (LEVEL=2 VTO=0.7 KP=60u GAMMA=0.5 PHI=0.65 LAMBDA=0.03 TOX=20n UCRIT=1e4 UEXP=0.15 VMAX=5e4 NEFF=1)",
     Run::Dc, {"OUT"}, 0, 5, 0.02, "VIN"},
    {"mosfet level 3", LoadedNmos,
     ".MODEL NM NMOS (LEVEL=3 VTO=0.7 KP=60u GAMMA=0.5 PHI=0.65 TOX=20n THETA=0.1 ETA=0.05 KAPPA=0.2 VMAX=1e5)",
     Run::Dc, {"OUT"}, 0, 5, 0.02, "VIN"},
    {"controlled sources e, f, g, h",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "DC 1", "IN", "0");
       d.TwoPin("Resistor", "R1", "1k", "IN", "A");
       d.TwoPin("Resistor", "R0", "1k", "A", "0");
       d.FourPin("E", "E1", {{"VALUE", "-4"}}, "A", "0", "E", "0");
       d.TwoPin("Resistor", "RE", "2k", "E", "F");
       d.TwoPin("Resistor", "RF", "1k", "F", "0");
       d.FourPin("G", "G1", {{"VALUE", "2m"}}, "F", "0", "0", "G");
       d.TwoPin("Resistor", "RG", "1k", "G", "H");
       d.FourPin("F", "F1", {{"VALUE", "3"}}, "H", "0", "0", "K");
       d.TwoPin("Resistor", "RK", "1k", "K", "0");
       d.FourPin("H", "H1", {{"VALUE", "250"}}, "K", "0", "M", "0");
       d.TwoPin("Resistor", "RM", "1k", "M", "0");
     },
     "", Run::Dc, {"A", "E", "G", "K", "M"}, -5, 5, 0.5, "V1"},
    // The switch is evaluated at the control of the point being solved: a
    // step late, its two edges alone would come to 0.3 %.
    {"voltage-controlled switch",
     [](Drawing& d) {
       d.TwoPin("V", "VC", "PULSE(0 2 10u 2u 2u 30u 100u)", "C", "0");
       d.TwoPin("V", "VS", "5", "S", "0");
       d.TwoPin("Resistor", "RS", "1k", "S", "OUTV");
       d.FourPin("S", "S1", {{"MODEL", "SW"}}, "C", "0", "OUTV", "0");
     },
     ".MODEL SW VSWITCH(RON=10 ROFF=1MEG VON=1 VOFF=0)", Run::Transient, {"OUTV"}, 100e-6, 0.02e-6, 0.02e-6, nullptr,
     true, 1e-3},
    // ngspice's current switch turns earlier and more softly than the
    // smooth law of its current (0.07 V against 0.05 V at 21.35 us, 4.43 V
    // against 4.61 V at 21.59 us); ours follows the law, which the
    // reference circuits of the plot tests hold to its closed form.
    {"current-controlled switch",
     [](Drawing& d) {
       d.TwoPin("V", "VS", "5", "S", "0");
       // The current through VI falls from 5 mA to 0.5 mA while it pulses.
       d.TwoPin("V", "VI", "PULSE(0 4.5 20u 2u 2u 30u 100u)", "S", "SENSE");
       d.TwoPin("Resistor", "RI", "1k", "SENSE", "0");
       d.TwoPin("Resistor", "RW", "1k", "S", "OUTW");
       d.Part("W", "W1", {{"REF", "VI"}, {"MODEL", "CW"}}, {{6, 0, "OUTW"}, {6, 4, "0"}});
     },
     ".MODEL CW ISWITCH(RON=10 ROFF=1MEG ION=2m IOFF=1m)", Run::Transient, {"OUTW"}, 100e-6, 0.02e-6, 0.02e-6,
     nullptr, true},
    {"transformer",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "DC 0 AC 1", "IN", "0");
       d.TwoPin("Resistor", "R1", "50", "IN", "P");
       d.FourPin("Transformer", "K1", {{"VALUE", "10m,1m,0.98"}}, "S", "0", "P", "0");
       d.TwoPin("Resistor", "RL", "100", "S", "0");
     },
     "", Run::Ac, {"S", "P"}, 10, 1e6, 10},
    {"coupled inductors",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "DC 0 AC 1", "IN", "0");
       d.TwoPin("Resistor", "R1", "50", "IN", "P");
       d.TwoPin("Inductor", "L1", "10m", "P", "0");
       d.TwoPin("Inductor", "L2", "2.5m", "S", "0");
       d.TwoPin("Resistor", "RL", "100", "S", "0");
       d.Part("K", "K1", {{"INDUCTORS", "L1 L2"}, {"COUPLING", "0.9"}}, {});
     },
     "", Run::Ac, {"S"}, 10, 1e6, 10},
    {"ideal transmission line",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "PULSE(0 1 0 1n 1n 20n 100n)", "IN", "0");
       d.TwoPin("Resistor", "RS", "50", "IN", "A");
       d.FourPin("Tline", "T1", {{"VALUE", "Z0=50 TD=10n"}}, "A", "0", "B", "0");
       d.TwoPin("Resistor", "RL", "150", "B", "0");
     },
     "", Run::Transient, {"A", "B"}, 100e-9, 0.1e-9, 0.1e-9},
    {"function source",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "0", "IN", "0");
       d.TwoPin("NFV", "E1", "V(IN)*V(IN)/2+1", "OUT", "0");
       d.TwoPin("Resistor", "RL", "1k", "OUT", "0");
     },
     "", Run::Dc, {"OUT"}, -3, 3, 0.1, "V1"},
    {"current source",
     [](Drawing& d) {
       d.TwoPin("I", "I1", "1m", "0", "OUT");
       d.TwoPin("Resistor", "R1", "2k", "OUT", "0");
       d.TwoPin("Resistor", "R2", "1k", "OUT", "X");
       d.TwoPin("Resistor", "R3", "3k", "X", "0");
     },
     "", Run::Dc, {"OUT", "X"}, -2e-3, 2e-3, 0.1e-3, "I1"},
    {"pulse source model",
     [](Drawing& d) {
       d.Part("Pulse Source", "V1", {{"MODEL", "PM"}}, {{0, 0, "IN"}, {6, 0, "0"}});
       d.TwoPin("Resistor", "R1", "1k", "IN", "OUT");
       d.TwoPin("Capacitor", "C1", "1n", "OUT", "0");
     },
     ".MODEL PM PUL (VZERO=0 VONE=5 P1=1u P2=1.5u P3=5u P4=6u P5=10u)", Run::Transient, {"OUT"}, 30e-6, 20e-9,
     20e-9},
    {"sine source model",
     [](Drawing& d) {
       d.Part("Sine Source", "V1", {{"MODEL", "SM"}}, {{0, 0, "IN"}, {6, 0, "0"}});
       d.TwoPin("Resistor", "R1", "1k", "IN", "0");
     },
     ".MODEL SM SIN (F=1k A=2 DC=0.5 RS=50 PH=0.5)", Run::Transient, {"IN"}, 3e-3, 2e-6, 2e-6},
    {"bsim3 (level 8)", LoadedNmos,
     ".MODEL NM NMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 K2=-0.012 K3=22 "
     "K3B=-2.5 W0=2.5e-6 NLX=1.5e-7 DVT0=2.8 DVT1=0.52 DVT2=-0.03 U0=420 UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 "
     "VSAT=1.2e5 A0=1.1 AGS=0.2 RDSW=1100 VOFF=-0.08 NFACTOR=1.1 ETA0=0.05 ETAB=-0.07 DSUB=0.56 PCLM=1.3 "
     "PDIBLC1=0.3 PDIBLC2=0.004 DROUT=0.56 PSCBE1=4e8 PSCBE2=1e-5 DELTA=0.01)",
     Run::Dc, {"OUT"}, 0, 3, 0.02, "VIN"},
    {"four-terminal npn",
     [](Drawing& d) {
       d.TwoPin("V", "VCC", "5", "SUPPLY", "0");
       d.TwoPin("V", "VIN", "0", "IN", "0");
       d.TwoPin("V", "VSUB", "-2", "SUB", "0");
       d.TwoPin("Resistor", "RB", "10k", "IN", "B");
       d.TwoPin("Resistor", "RC", "1k", "SUPPLY", "C");
       d.Part("NPN4", "Q1", {{"MODEL", "QS"}}, {{3, -3, "C"}, {0, 0, "B"}, {3, 3, "0"}, {4, 0, "SUB"}});
     },
     ".MODEL QS NPN (IS=1e-15 BF=150 VAF=80 CJS=2p ISS=1e-16)", Run::Dc, {"C"}, 0, 2, 0.02, "VIN"},
    {"table source",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "0", "IN", "0");
       d.FourPin("NTVofV", "E1", {{"TABLE", "(-1,-2) (0,0) (1,3) (2,3.5)"}}, "IN", "0", "OUT", "0");
       d.TwoPin("Resistor", "RL", "1k", "OUT", "0");
     },
     "", Run::Dc, {"OUT"}, -1, 2, 0.05, "V1"},
    {"function current source",
     [](Drawing& d) {
       d.TwoPin("V", "V1", "0", "IN", "0");
       d.TwoPin("NFI", "G1", "1m*V(IN)*V(IN)", "0", "OUT");
       d.TwoPin("Resistor", "RL", "1k", "OUT", "0");
     },
     "", Run::Dc, {"OUT"}, -3, 3, 0.1, "V1"},
    {"bsim1 (level 4)", LoadedNmos,
     ".MODEL NM NMOS (LEVEL=4 VFB=-0.85 PHI=0.78 K1=1.05 K2=0.06 ETA=0.004 LETA=0.01 X2E=-0.003 X3E=0.0008 "
     "MUZ=580 X2MZ=8 MUS=620 LMUS=-20 WMUS=10 X2MS=-4 X3MS=6 U0=0.055 X2U0=-0.006 U1=0.03 LU1=0.08 X2U1=0.006 "
     "X3U1=0.002 N0=1.3 NB=0.25 ND=0.04 TOX=0.025 VDD=5 DL=0 DW=0)",
     Run::Dc, {"OUT"}, 0, 5, 0.02, "VIN"},
    {"opamp level 1", [](Drawing& d) { Inverting(d, "OA"); }, ".MODEL OA OPA (LEVEL=1 A=2e5)", Run::Ac, {"OUT"}, 10,
     1e7, 10},
    {"opamp level 2", [](Drawing& d) { Inverting(d, "OA"); },
     ".MODEL OA OPA (LEVEL=2 A=2e5 GBW=1e6 PM=60 SRP=5e5 SRN=5e5)", Run::Ac, {"OUT"}, 10, 1e7, 10},
    {"opamp level 3", [](Drawing& d) { Inverting(d, "OA"); }, ".MODEL OA OPA (LEVEL=3 TYPE=1)", Run::Dc, {"OUT"},
     -2, 2, 0.05, "VIN"},
};

INSTANTIATE_TEST_SUITE_P(Families, ExportPeer, ::testing::ValuesIn(kCases), ExportCaseName);

// The families whose deck the peer cannot run, with their reason; their
// lines are checked by the dialect tables of the netlist tests:
//   GaAsFET          ngspice names its MESFET model NMF/PMF, not GASFET;
//   Laplace, FREQ    ngspice has no LAPLACE or FREQ controlled sources;
//   lossy line       ngspice models it as LTRA, not with a TRN model;
//   magnetic core    ngspice has no CORE model;
//   digital parts    ngspice has no PSpice U devices (checked by reading
//                    the deck back, DigitalDeck below).

// The example circuits (text decks) exported and run by ngspice against
// the program's run of the example itself.
struct ExampleCase {
  const char* file;
  ExportCase run;  // the analysis of the example and its probes
};

class ExportExample : public LibraryFixture, public ::testing::WithParamInterface<ExampleCase> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    ResetSimOptions();
    NetlistMessages().Reset();
    SetLibraryFolders({folder.string()});
  }
};

void PrintTo(const ExampleCase& k, std::ostream* os) { *os << k.file; }

TEST_P(ExportExample, NgspiceRunsTheExportedExample) {
  const ExampleCase& e = GetParam();
  const ExportCase& k = e.run;
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/examples/" + e.file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  SpiceExportOptions o;
  o.dialect = kDialectSpice3;
  o.analysisMask = k.run == Run::Transient ? kExportTransient : k.run == Run::Ac ? kExportAc : kExportDc;
  ASSERT_EQ(ExportTextToSpice(text, e.file, o, Path("deck.ckt")), 0) << kvtest::Messages();
  std::ifstream deckIn(Path("deck.ckt"), std::ios::binary);
  const std::string deck((std::istreambuf_iterator<char>(deckIn)), {});
  Curves ours;
  {
    kvtest::TextCircuit circuit;
    ASSERT_EQ(circuit.Build(text), 0) << circuit.Messages();
    ASSERT_EQ(RunCase(k, circuit.circuit(), ours, [&](const char* p) { return circuit.Node(p); }), 0)
        << circuit.Messages();
  }
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  std::vector<std::string> vectors;
  for (const char* p : k.probes) vectors.push_back(std::string("v(") + p + ")");
  const auto ng = kvtest::RunNgspice(deck, vectors);
  ASSERT_TRUE(ng.ok) << ng.log << "\n" << deck;
  for (size_t i = 0; i < k.probes.size(); ++i) {
    std::vector<std::complex<double>> theirs;
    for (size_t p = 0; p < ng.columns[0].size(); ++p)
      theirs.push_back(k.run == Run::Ac ? std::complex<double>(ng.columns[1 + 2 * i][p], ng.columns[2 + 2 * i][p])
                                        : std::complex<double>(ng.columns[1 + i][p], 0));
    const double rms = RelativeRms(k, ours, i, ng.columns[0], theirs);
    RecordProperty(std::string("rms_") + k.probes[i], N(rms));
    EXPECT_LE(rms, 0.01) << k.probes[i] << "\n" << deck;
  }
}

ExportCase ExampleRun(Run run, std::vector<const char*> probes, double a, double b, double c,
                      const char* source = nullptr) {
  return {"", [](Drawing&) {}, "", run, std::move(probes), a, b, c, source};
}

const ExampleCase kExamples[] = {
    {"rc_filter.cir", ExampleRun(Run::Transient, {"out"}, 5e-3, 10e-6, 10e-6)},
    {"rc_filter.cir", ExampleRun(Run::Ac, {"out"}, 10, 1e4, 10)},
    {"half_wave_rectifier.cir", ExampleRun(Run::Transient, {"in", "out"}, 60e-3, 50e-6, 50e-6)},
    {"bjt_amplifier.cir", ExampleRun(Run::Ac, {"out"}, 10, 1e8, 10)},
    {"cmos_inverter.cir", ExampleRun(Run::Dc, {"out"}, 0, 5, 0.05, "VIN")},
    {"diode_iv.cir", ExampleRun(Run::Dc, {"d"}, 0, 1, 0.01, "V1")},
};

std::string ExampleName(const ::testing::TestParamInfo<ExampleCase>& info) {
  std::string n = std::string(info.param.file) + "_" + std::to_string(info.index);
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExportExample, ::testing::ValuesIn(kExamples), ExampleName);

// The schematic example through the schematic export.
TEST_F(ExportPeer, SchematicExampleRunsInNgspice) {
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, std::string(KV_SOURCE_DIR) + "/examples/schematic_rc.cir", kLoadSilent), 0);
  SpiceExportOptions o;
  o.dialect = kDialectSpice3;
  ASSERT_EQ(ExportSchematicToSpice(doc, o, Path("deck.ckt"), "schematic_rc.cir"), 0) << kvtest::Messages();
  const std::string deck = Read(Path("deck.ckt"));
  const ExportCase k = ExampleRun(Run::Transient, {"OUT"}, 5e-3, 10e-6, 10e-6);
  Curves ours;
  {
    NetlistCircuit c;
    ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << kvtest::Messages();
    ASSERT_EQ(RunCase(k, c, ours, [&](const char* p) { return FindBuiltNode(c, p); }), 0) << kvtest::Messages();
    ReleaseSchematicBuild(c, doc);
  }
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto ng = kvtest::RunNgspice(deck, {"v(OUT)"});
  ASSERT_TRUE(ng.ok) << ng.log << "\n" << deck;
  std::vector<std::complex<double>> theirs;
  for (double v : ng.columns[1]) theirs.push_back(v);
  const double rms = RelativeRms(k, ours, 0, ng.columns[0], theirs);
  RecordProperty("rms_OUT", N(rms));
  EXPECT_LE(rms, 0.01) << deck;
}

// Digital parts: a stimulus and an analog pulse into an AND gate and an
// inverter driving a resistor. ngspice runs no PSpice U devices, so the
// PSpice deck (the interfaces' subcircuits copied from the library) is read
// back by the program's own SPICE reader and must run to the schematic's
// output; the deck's digital lines are those of the dialect.
TEST_F(ExportPeer, DigitalPartsExportAndRun) {
#define SUPPLIES {"POWER NODE", "$G_DPWR"}, {"GROUND NODE", "$G_DGND"}
  std::ifstream lib(std::string(KV_SOURCE_DIR) + "/lib/NOM.LIB", std::ios::binary);
  std::ofstream(Path("NOM.LIB"), std::ios::binary) << lib.rdbuf();
  Drawing d;
  d.TwoPin("V", "V1", "PULSE(0 5 1u 10n 10n 2u 4u)", "A", "0");
  d.Part("STIM1", "U1", {{"FORMAT", "1"}, {"COMMAND", "0NS 0 3US 1 6US 0"}, {"I/O MODEL", "IO_STD"}, SUPPLIES}, {{6, 0, "B"}});
  d.Part("AND", "U2", {{"TIMING MODEL", "D_74_GATE"}, {"I/O MODEL", "IO_STD"}, SUPPLIES}, {{0, 0, "A"}, {0, 2, "B"}, {6, 1, "Y"}});
  d.Part("Inverter", "U3", {{"TIMING MODEL", "D_74_GATE"}, {"I/O MODEL", "IO_STD"}, SUPPLIES}, {{0, 0, "Y"}, {6, 0, "YN"}});
  d.TwoPin("Resistor", "R1", "10k", "Y", "0");
  d.TwoPin("Resistor", "R2", "10k", "YN", "0");
  ExportCase k = {"digital", [](Drawing&) {}, "", Run::Transient, {"Y", "YN"}, 8e-6, 5e-9, 5e-9};
  std::ofstream(Path("circuit.cir"), std::ios::binary) << d.File("") + "\n" + Limits(k);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("circuit.cir"), kLoadSilent), 0);
  Curves ours;
  {
    NetlistCircuit c;
    ASSERT_EQ(BuildSchematicCircuit(c, doc), 0) << kvtest::Messages();
    ASSERT_EQ(RunCase(k, c, ours, [&](const char* p) { return FindBuiltNode(c, p); }), 0) << kvtest::Messages();
    ReleaseSchematicBuild(c, doc);
  }
  for (bool expand : {true, false}) {
    SCOPED_TRACE(expand ? "subcircuits expanded" : "subcircuits from the library");
    SpiceExportOptions o;
    o.dialect = kDialectPSpice;
    o.expandSubcircuits = expand;
    ASSERT_EQ(ExportSchematicToSpice(doc, o, Path("deck.ckt"), "circuit.cir"), 0) << kvtest::Messages();
    const std::string deck = Read(Path("deck.ckt"));
    // The gates as PSpice U devices with their supplies and models. With
    // the subcircuits expanded, the interfaces between analog and digital
    // pins are in the deck and the nodes between keep their interface
    // names; without, the target puts its own interfaces there.
    const std::string gates = expand ? "U2 AND(2) $G_DPWR $G_DGND 1$ATOD B 3$DTOA\n+ D_74_GATE IO_STD\n"
                                       "U3 INV $G_DPWR $G_DGND 3$DTOA 4$DTOA\n+ D_74_GATE IO_STD\n"
                                     : "U2 AND(2) $G_DPWR $G_DGND A B Y\n+ D_74_GATE IO_STD\n"
                                       "U3 INV $G_DPWR $G_DGND Y YN\n+ D_74_GATE IO_STD\n";
    EXPECT_NE(deck.find(gates), std::string::npos) << deck;
    EXPECT_NE(deck.find("U1 STIM(1,1) $G_DPWR $G_DGND B\n+ IO_STD\n+ 0NS 0 3US 1 6US 0"), std::string::npos) << deck;
    EXPECT_EQ(deck.find("X$1$ATOD A 1$ATOD $G_DPWR $G_DGND ATODDEFAULT\n+PARAMS: CAPACITANCE=0 DRVH=96 DRVL=104\n") !=
                  std::string::npos,
              expand)
        << deck;
    EXPECT_EQ(deck.find(".SUBCKT ATODDEFAULT") != std::string::npos || deck.find(".SUBCKT AtoDDefault") != std::string::npos,
              expand)
        << deck;
    Curves back;
    kvtest::TextCircuit text;
    ASSERT_EQ(text.Build(deck), 0) << text.Messages() << "\n" << deck;
    ASSERT_EQ(RunCase(k, text.circuit(), back, [&](const char* p) { return text.Node(p); }), 0) << text.Messages();
    for (size_t i = 0; i < k.probes.size(); ++i)
      EXPECT_LE(RelativeRms(k, ours, i, back.xs, back.ys[i]), 1e-3) << k.probes[i] << "\n" << deck;
  }
  // SPICE 2G has no digital devices: each is a comment block.
  SpiceExportOptions o;
  o.dialect = kDialectSpice2G;
  ASSERT_EQ(ExportSchematicToSpice(doc, o, Path("deck.ckt"), "circuit.cir"), 0) << kvtest::Messages();
  const std::string deck2g = Read(Path("deck.ckt"));
  EXPECT_NE(deck2g.find("* ERROR: AND U2 NOT SUPPORTED BY SPICE\n"), std::string::npos) << deck2g;
  EXPECT_EQ(deck2g.find("\nU2 "), std::string::npos) << deck2g;
}

}  // namespace
}  // namespace kv::test
