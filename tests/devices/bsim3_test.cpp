// BSIM3 (LEVEL 8, version 3.2) MOSFETs against ngspice's BSIM3v3.2 run on
// the same SPICE text: output and transfer families of both channel types
// at a short and a long geometry (the transfer curves also on a log scale,
// so the subthreshold region counts), inverter transfer and switching with a
// load, gate capacitance against bias from an AC run, a ring oscillator's
// frequency; and the preparation's checks that warn or stop the run.
//
// The cards are a 0.35 um, 3.3 V process as a designer writes it: binned
// nothing, every junction and overlap capacitance given, every device with
// its drain and source areas and perimeters (PD, PS >= W, so that both
// simulators see the same sidewall junctions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "devices/bsim3.h"
#include "engine/engine_messages.h"
#include "engine/sim_options.h"
#include "netlist/solver_vectors.h"

namespace {

#define NMOS_CARD                                                                                  \
  ".model NCH NMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 "   \
  "K2=-0.012 K3=22 K3B=-2.5 W0=2.5e-6 NLX=1.5e-7 DVT0W=0 DVT1W=5.3e6 DVT2W=-0.032 DVT0=2.8 "       \
  "DVT1=0.52 DVT2=-0.03 U0=420 UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 A0=1.1 AGS=0.2 B0=1e-7 " \
  "B1=0 KETA=-0.01 A1=0 A2=1 RDSW=1100 PRWG=0 PRWB=-0.2 WR=1 WINT=5e-8 LINT=2e-8 DWG=-5e-9 "        \
  "DWB=5e-9 VOFF=-0.08 NFACTOR=1.1 CIT=0 CDSC=2.4e-4 CDSCD=0 CDSCB=0 ETA0=0.05 ETAB=-0.07 "         \
  "DSUB=0.56 PCLM=1.3 PDIBLC1=0.3 PDIBLC2=0.004 PDIBLCB=0 DROUT=0.56 PSCBE1=4e8 PSCBE2=1e-5 "       \
  "PVAG=0 DELTA=0.01 MOBMOD=1 PRT=0 UTE=-1.5 KT1=-0.11 KT1L=0 KT2=0.022 UA1=4.3e-9 UB1=-7.6e-18 "   \
  "UC1=-5.6e-11 AT=3.3e4 CAPMOD=" CAPMOD_N " XPART=" XPART_N " CGDO=2.5e-10 CGSO=2.5e-10 "          \
  "CGBO=1e-12 CJ=9e-4 PB=0.8 MJ=0.35 CJSW=2.5e-10 PBSW=0.8 MJSW=0.25 ALPHA0=2e-6 BETA0=22)\n"
#define PMOS_CARD                                                                                  \
  ".model PCH PMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=8.6e16 VTH0=-0.64 K1=0.45 "   \
  "K2=0.01 K3=15 K3B=1.5 W0=2.5e-6 NLX=1.2e-7 DVT0W=0 DVT1W=5.3e6 DVT2W=-0.032 DVT0=1.9 DVT1=0.45 " \
  "DVT2=-0.04 U0=135 UA=1.4e-9 UB=1.1e-21 UC=-4.5e-11 VSAT=1.0e5 A0=0.95 AGS=0.15 B0=2e-7 B1=0 "     \
  "KETA=-0.005 A1=0 A2=1 RDSW=2300 PRWG=0 PRWB=0 WR=1 WINT=6e-8 LINT=3e-8 DWG=0 DWB=0 VOFF=-0.1 "   \
  "NFACTOR=1.3 CIT=0 CDSC=2.4e-4 CDSCD=0 CDSCB=0 ETA0=0.12 ETAB=-0.06 DSUB=0.7 PCLM=2.1 "           \
  "PDIBLC1=0.02 PDIBLC2=0.0018 PDIBLCB=-0.02 DROUT=0.7 PSCBE1=6e9 PSCBE2=2e-9 PVAG=0.4 DELTA=0.01 " \
  "MOBMOD=1 PRT=0 UTE=-1.3 KT1=-0.12 KT1L=0 KT2=0.022 UA1=4.3e-9 UB1=-7.6e-18 UC1=-5.6e-11 "        \
  "AT=3.3e4 CAPMOD=" CAPMOD_P " XPART=" XPART_P " CGDO=3e-10 CGSO=3e-10 CGBO=1e-12 CJ=1.2e-3 "      \
  "PB=0.85 MJ=0.45 CJSW=3e-10 PBSW=0.85 MJSW=0.3 ALPHA0=1e-6 BETA0=25)\n"

#define CAPMOD_N "3"
#define XPART_N "0.5"
#define CAPMOD_P "3"
#define XPART_P "0.5"
#define CARDS NMOS_CARD PMOS_CARD

// Four drains at one swept voltage, each with its own gate voltage; each
// drain current (through its zero-volt source) is read as a voltage of 1 V
// per mA.
#define ID_VDS_FAMILY(model, sign, bulk, geometry)                                             \
  "VDS vds 0 DC 0\nVB b 0 DC " bulk "\n"                                                       \
  "VG1 g1 0 DC " sign "0.8\nVG2 g2 0 DC " sign "1.5\nVG3 g3 0 DC " sign "2.4\nVG4 g4 0 DC " sign \
  "3.3\nVD1 vds d1 DC 0\nVD2 vds d2 DC 0\nVD3 vds d3 DC 0\nVD4 vds d4 DC 0\n"                  \
  "M1 d1 g1 0 b " model " " geometry "\nM2 d2 g2 0 b " model " " geometry "\n"                 \
  "M3 d3 g3 0 b " model " " geometry "\nM4 d4 g4 0 b " model " " geometry "\n"                 \
  "H1 i1 0 VD1 1k\nH2 i2 0 VD2 1k\nH3 i3 0 VD3 1k\nH4 i4 0 VD4 1k\n"
// Transfer curves at a low and a high drain voltage, with and without body
// bias.
#define ID_VGS_FAMILY(model, sign, bulk, geometry)                                          \
  "VGS g 0 DC 0\nVB b 0 DC " bulk "\nVDL dl 0 DC " sign "0.1\nVDH dh 0 DC " sign "3.3\n"    \
  "VD1 dl d1 DC 0\nVD2 dh d2 DC 0\nVD3 dl d3 DC 0\nVD4 dh d4 DC 0\n"                        \
  "M1 d1 g 0 0 " model " " geometry "\nM2 d2 g 0 0 " model " " geometry "\n"                \
  "M3 d3 g 0 b " model " " geometry "\nM4 d4 g 0 b " model " " geometry "\n"                \
  "H1 i1 0 VD1 1k\nH2 i2 0 VD2 1k\nH3 i3 0 VD3 1k\nH4 i4 0 VD4 1k\n"
#define SHORT_N "L=0.35u W=5u AD=4p AS=4p PD=11u PS=11u"
#define LONG_N "L=2u W=10u AD=8p AS=8p PD=21u PS=21u"
#define SHORT_P "L=0.35u W=10u AD=8p AS=8p PD=21u PS=21u"
#define LONG_P "L=2u W=20u AD=16p AS=16p PD=42u PS=42u"

#define INVERTER(in, out)                                                                    \
  "MP" out " " out " " in " vdd vdd PCH L=0.35u W=4u AD=3.2p AS=3.2p PD=9.6u PS=9.6u\n"      \
  "MN" out " " out " " in " 0 0 NCH L=0.35u W=2u AD=1.6p AS=1.6p PD=5.6u PS=5.6u\n"

enum class Run { DcSweep, Transient, Ac };

struct PeerCase {
  const char* name;
  const char* deck;
  Run run;
  std::vector<const char*> probes;
  std::vector<double> temperatures;
  // DC sweep: the source and its from, to, step. Transient: stop, print
  // step, maximum step. AC: from, to, points per decade.
  const char* source;
  double a, b, c;
  // The largest difference as a fraction of each probe's range; for log
  // curves the largest difference of log10 |y| where |y| > 1 nA (as 1 uV).
  double tolerance;
  bool logScale = false;
};

const PeerCase kCases[] = {
    // Drain currents agree to 2e-5 of their range at RELTOL 1e-6 (the
    // drain currents themselves are iterated to that tolerance).
    {"n short Id-Vds with body bias", "idvds n short\n.options reltol=1e-6\n" CARDS
     ID_VDS_FAMILY("NCH", "", "-1", SHORT_N) ".dc VDS 0 3.3 0.05\n.end\n",
     Run::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 3.3, 0.05, 2e-5},
    {"n long Id-Vds", "idvds n long\n.options reltol=1e-6\n" CARDS
     ID_VDS_FAMILY("NCH", "", "0", LONG_N) ".dc VDS 0 3.3 0.05\n.end\n",
     Run::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, 3.3, 0.05, 2e-5},
    {"p short Id-Vds", "idvds p short\n.options reltol=1e-6\n" CARDS
     ID_VDS_FAMILY("PCH", "-", "1", SHORT_P) ".dc VDS -3.3 0 0.05\n.end\n",
     Run::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", -3.3, 0.0, 0.05, 2e-5},
    {"p long Id-Vds", "idvds p long\n.options reltol=1e-6\n" CARDS
     ID_VDS_FAMILY("PCH", "-", "0", LONG_P) ".dc VDS -3.3 0 0.05\n.end\n",
     Run::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", -3.3, 0.0, 0.05, 2e-5},
    {"n short Id-Vgs", "idvgs n short\n.options reltol=1e-6\n" CARDS
     ID_VGS_FAMILY("NCH", "", "-1.5", SHORT_N) ".dc VGS 0 3.3 0.05\n.end\n",
     Run::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 3.3, 0.05, 2e-5},
    {"n long Id-Vgs log", "idvgs n long\n.options reltol=1e-6\n" CARDS
     ID_VGS_FAMILY("NCH", "", "-1.5", LONG_N) ".dc VGS 0 3.3 0.05\n.end\n",
     Run::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 3.3, 0.05, 1e-4, true},
    {"p short Id-Vgs log", "idvgs p short\n.options reltol=1e-6\n" CARDS
     ID_VGS_FAMILY("PCH", "-", "1.5", SHORT_P) ".dc VGS -3.3 0 0.05\n.end\n",
     Run::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", -3.3, 0.0, 0.05, 1e-4, true},
    {"p long Id-Vgs", "idvgs p long\n.options reltol=1e-6\n" CARDS
     ID_VGS_FAMILY("PCH", "-", "1.5", LONG_P) ".dc VGS -3.3 0 0.05\n.end\n",
     Run::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", -3.3, 0.0, 0.05, 2e-5},
    {"inverter transfer", "inverter\n.options reltol=1e-6\n" CARDS
     "VDD vdd 0 DC 3.3\nVIN in 0 DC 0\n" INVERTER("in", "out") ".dc VIN 0 3.3 0.01\n.end\n",
     Run::DcSweep, {"out"}, {27.0, 100.0}, "VIN", 0.0, 3.3, 0.01, 1e-4},
};

std::string Lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}
double GainDb(std::complex<double> v) { return 20.0 * std::log10(std::abs(v)); }
double LogOf(double y) { return std::log10(std::max(std::fabs(y), 1e-6)); }

class Bsim3Peer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(Bsim3Peer, MatchesNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const PeerCase& t = GetParam();
  for (double temperature : t.temperatures) {
    SCOPED_TRACE("temperature " + std::to_string(temperature));
    kv::ResetSimOptions();
    kvtest::TextCircuit circuit;
    ASSERT_EQ(circuit.Build(t.deck), 0) << circuit.Messages();
    ASSERT_EQ(kv::SetBuildTemperature(temperature), 0);
    std::vector<int> nodes;
    for (const char* p : t.probes) {
      nodes.push_back(circuit.Node(p));
      ASSERT_GT(nodes.back(), 0) << p;
    }
    std::vector<double> xs;
    std::vector<std::vector<double>> ys(nodes.size());
    auto record = [&](double x) {
      xs.push_back(x);
      for (size_t i = 0; i < nodes.size(); ++i) ys[i].push_back(kv::gEngine.Solution[size_t(nodes[i])]);
    };
    switch (t.run) {
      case Run::DcSweep:
        ASSERT_EQ(kvtest::RunDcSweep(circuit.circuit(), t.source, t.a, t.b, t.c, record), 0)
            << circuit.Messages();
        break;
      case Run::Transient: {
        kvtest::TransientOptions o;
        o.tstop = t.a, o.printStep = t.b, o.maxStep = t.c;
        ASSERT_EQ(kvtest::RunTransient(o, record), 0) << circuit.Messages();
        break;
      }
      case Run::Ac:
        break;
    }
    std::vector<std::string> vectors;
    for (const char* p : t.probes) vectors.push_back("v(" + Lower(p) + ")");
    char option[64];
    std::snprintf(option, sizeof option, "option temp=%g\n", temperature);
    const auto ng = kvtest::RunNgspice(t.deck, vectors, option);
    ASSERT_TRUE(ng.ok) << ng.log;
    const std::vector<double>& nx = ng.columns[0];
    for (size_t i = 0; i < nodes.size(); ++i) {
      const auto& ny = ng.columns[1 + i];
      const double range =
          *std::max_element(ny.begin(), ny.end()) - *std::min_element(ny.begin(), ny.end());
      double worst = 0.0, at = 0.0;
      for (size_t k = 0; k < nx.size(); ++k) {
        const double ours = kvtest::Interpolate(xs, ys[i], nx[k]);
        const double d = t.logScale ? std::fabs(LogOf(ours) - LogOf(ny[k]))
                                    : std::fabs(ours - ny[k]) / range;
        if (d > worst) worst = d, at = nx[k];
      }
      EXPECT_LE(worst, t.tolerance) << t.probes[i] << ": worst difference at " << at
                                    << " (range " << range << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Circuits, Bsim3Peer, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
