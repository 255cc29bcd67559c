// BSIM3 (LEVEL 8, version 3.2) as a designer meets it: the cards of a
// 0.18 um, 1.8 V process with the length, width and area terms of its
// binning, poly depletion, junction temperature coefficients and every
// charge parameter given, through the circuits a designer runs (output and
// transfer families at 0, 27 and 100 degrees, an inverter chain, a ring, a
// common-source stage), against ngspice's BSIM3v3.2 on the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../common/peer_compare.h"
#include "mos_families.h"

namespace {

using kvtest::PeerCase;
using kvtest::PeerRun;

#define NFET_CARD(jssw)                                                                          \
  ".model NFET NMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=4.1n XJ=1e-7 NCH=2.35e17 VTH0=0.37 "        \
  "K1=0.58 K2=0.0018 K3=1e-3 K3B=3.3 W0=1e-7 NLX=1.8e-7 DVT0W=0.2 DVT1W=5.3e6 DVT2W=-0.032 "     \
  "DVT0=1.4 DVT1=0.44 DVT2=0.05 U0=265 UA=-1.4e-9 UB=2.3e-18 UC=5e-11 VSAT=1e5 A0=1.9 "          \
  "AGS=0.42 B0=-1e-8 B1=-1e-7 KETA=-0.011 A1=3e-4 A2=0.9 RDSW=105 PRWG=0.4 PRWB=-0.2 WR=0.95 "     \
  "WINT=5e-9 LINT=1.5e-8 DWG=-4e-9 DWB=7e-9 VOFF=-0.09 NFACTOR=2.2 CIT=1e-5 CDSC=2.4e-4 "        \
  "CDSCD=1e-4 CDSCB=-1e-5 ETA0=2.6e-3 ETAB=1e-5 DSUB=0.016 PCLM=0.75 PDIBLC1=0.2 "               \
  "PDIBLC2=2.5e-3 PDIBLCB=-0.1 DROUT=0.8 PSCBE1=8e10 PSCBE2=5e-10 PVAG=0.1 DELTA=0.01 "          \
  "MOBMOD=" MOBMOD_N " PRT=10 UTE=-1.5 KT1=-0.11 KT1L=1e-9 KT2=0.022 UA1=4.3e-9 UB1=-7.6e-18 "  \
  "UC1=-5.6e-11 AT=3.3e4 NGATE=5e20 ALPHA0=1e-6 ALPHA1=0.5 BETA0=18 LVTH0=-2e-3 WVTH0=-3e-3 "   \
  "PVTH0=1.2e-3 LK2=1e-3 WU0=-5 LU0=3 PU0=2 LUA=-2e-11 WUB=1e-20 LVSAT=-5e3 PVSAT=2e3 "          \
  "LPCLM=0.05 LETA0=1e-4 WETA0=2e-4 LRDSW=-3 WRDSW=5 LNFACTOR=0.1 WKETA=-0.002 LKETA=0.005 "    \
  "CGDO=3.6e-10 CGSO=3.6e-10 CGBO=1e-12 CGDL=1e-10 CGSL=1e-10 CKAPPA=0.8 CF=1e-10 CLC=1e-7 "    \
  "CLE=0.6 DLC=2e-8 DWC=1e-8 NOFF=1.2 VOFFCV=-0.05 ACDE=0.8 MOIN=12 CJ=9.6e-4 PB=0.8 MJ=0.38 "  \
  "CJSW=2.5e-10 PBSW=0.8 MJSW=0.12 CJSWG=3.3e-10 PBSWG=0.8 MJSWG=0.12 TCJ=1e-3 TCJSW=5e-4 "     \
  "TCJSWG=5e-4 TPB=1.5e-3 TPBSW=1e-3 TPBSWG=1e-3 JS=1e-6 " jssw "=1e-11 NJ=1.05 XTI=3 "        \
  "CAPMOD=" CAPMOD_N " XPART=" XPART_N ")\n"
#define PFET_CARD                                                                                \
  ".model PFET PMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=4.1n XJ=1e-7 NCH=4.1e17 VTH0=-0.39 "        \
  "K1=0.55 K2=0.03 K3=0.1 K3B=6 W0=1e-6 NLX=1.2e-7 DVT0W=0.1 DVT1W=4e6 DVT2W=-0.02 DVT0=0.6 "    \
  "DVT1=0.27 DVT2=0.1 U0=110 UA=1.3e-9 UB=1e-21 UC=-1e-10 VSAT=1.1e5 A0=1.6 AGS=0.37 B0=5e-7 "  \
  "B1=1.3e-6 KETA=0.02 A1=0.5 A2=0.4 RDSW=310 PRWG=0.5 PRWB=0 WR=1 WINT=0 LINT=2.5e-8 "         \
  "DWG=-2e-8 DWB=-1e-9 VOFF=-0.1 NFACTOR=2 CIT=0 CDSC=2.4e-4 CDSCD=0 CDSCB=0 ETA0=0.05 "         \
  "ETAB=-0.06 DSUB=0.9 PCLM=1.1 PDIBLC1=0.001 PDIBLC2=0.01 PDIBLCB=-1e-3 DROUT=0 PSCBE1=3.6e9 "  \
  "PSCBE2=5e-10 PVAG=0.6 DELTA=0.01 MOBMOD=1 PRT=0 UTE=-1.5 KT1=-0.11 KT1L=0 KT2=0.022 "         \
  "UA1=4.3e-9 UB1=-7.6e-18 UC1=-5.6e-11 AT=3.3e4 LVTH0=3e-3 WVTH0=1e-3 LU0=-2 WU0=1 "           \
  "CGDO=2.7e-10 CGSO=2.7e-10 CGBO=1e-12 CJ=1.15e-3 PB=0.85 MJ=0.41 CJSW=2.4e-10 PBSW=0.8 "       \
  "MJSW=0.34 CJSWG=4.2e-10 PBSWG=0.8 MJSWG=0.34 CAPMOD=" CAPMOD_P " XPART=" XPART_P ")\n"

#define MOBMOD_N "1"
#define CAPMOD_N "3"
#define XPART_N "0"
#define CAPMOD_P "3"
#define XPART_P "0"
// The sidewall saturation current density is JSSW here and JSW in the
// peer's BSIM3 (which ignores JSSW with a warning).
#define CARDS NFET_CARD("JSSW") PFET_CARD
#define PEER_CARDS NFET_CARD("JSW") PFET_CARD
// A case's deck, ours and the peer's.
#define DECKS(title, body) title "\n" RELTOL CARDS body, title "\n" RELTOL PEER_CARDS body
#define RELTOL ".options reltol=1e-6\n"

#define ID_VDS_FAMILY(model, sign, bulk, geometry) \
  MOS_ID_VDS_FAMILY(model, sign, bulk, geometry, "0.5", "0.8", "1.2", "1.8")
#define ID_VGS_FAMILY(model, sign, bulk, geometry) MOS_ID_VGS_FAMILY(model, sign, bulk, geometry, "0.05", "1.8")
#define SHORT_N "L=0.18u W=2u AD=1p AS=1p PD=5u PS=5u"
#define NARROW_JUNCTIONS "AD=0.2p AS=0.2p PD=1.8u PS=1.8u"
#define NARROW_N "L=0.25u W=0.4u " NARROW_JUNCTIONS
#define LONG_N "L=2u W=10u AD=5p AS=5p PD=21u PS=21u"
#define SHORT_P "L=0.18u W=4u AD=2p AS=2p PD=9u PS=9u"
#define NARROW_P "L=0.3u W=0.6u AD=0.3p AS=0.3p PD=2.2u PS=2.2u"

#define INVERTER(in, out)                                                                 \
  "MP" out " " out " " in " vdd vdd PFET L=0.18u W=2u AD=1p AS=1p PD=5u PS=5u\n"          \
  "MN" out " " out " " in " 0 0 NFET L=0.18u W=1u AD=0.5p AS=0.5p PD=3u PS=3u\n"

const PeerCase kCases[] = {
    {"n short Id-Vds", DECKS("idvds", ID_VDS_FAMILY("NFET", "", "-0.5", SHORT_N)
     ".dc VDS 0 1.8 0.02\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {0.0, 27.0, 100.0}, "VDS", 0.0, 1.8, 0.02, 2e-5},
    // Four fingers of one width: each finger's binning, series resistance
    // (WR) and junctions are those of one device of that width.
    {"n four fingers Id-Vds", DECKS("idvds", ID_VDS_FAMILY("NFET", "", "-0.5", "L=0.18u W=1u M=4 " NARROW_JUNCTIONS)
     ".dc VDS -0.6 1.8 0.02\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", -0.6, 1.8, 0.02, 2e-5},
    {"n narrow Id-Vgs log", DECKS("idvgs", ID_VGS_FAMILY("NFET", "", "-0.9", NARROW_N)
     ".dc VGS 0 1.8 0.02\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {0.0, 27.0, 100.0}, "VGS", 0.0, 1.8, 0.02, 2e-5, 0.0, true},
    {"n long Id-Vgs log", DECKS("idvgs", ID_VGS_FAMILY("NFET", "", "-0.9", LONG_N)
     ".dc VGS 0 1.8 0.02\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {0.0, 27.0, 100.0}, "VGS", 0.0, 1.8, 0.02, 2e-5, 0.0, true},
    {"p short Id-Vds", DECKS("idvds", ID_VDS_FAMILY("PFET", "-", "0.5", SHORT_P)
     ".dc VDS 0 -1.8 -0.02\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {0.0, 27.0, 100.0}, "VDS", 0.0, -1.8, -0.02, 2e-5},
    {"p narrow Id-Vgs log", DECKS("idvgs", ID_VGS_FAMILY("PFET", "-", "0.9", NARROW_P)
     ".dc VGS 0 -1.8 -0.02\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {0.0, 27.0, 100.0}, "VGS", 0.0, -1.8, -0.02, 2e-5, 0.0, true},
    {"inverter transfer", DECKS("inverter", "VDD vdd 0 DC 1.8\nVIN in 0 DC 0\n" INVERTER("in", "out")
     ".dc VIN 0 1.8 0.01\n.end\n"),
     PeerRun::DcSweep, {"out"}, {0.0, 27.0, 100.0}, "VIN", 0.0, 1.8, 0.01, 2e-5},
    {"inverter chain", DECKS("chain",
     "VDD vdd 0 DC 1.8\nVIN in 0 PULSE(0 1.8 0.2n 0.05n 0.05n 1n 2.5n)\n" INVERTER("in", "n1")
     INVERTER("n1", "n2") INVERTER("n2", "n3") "C3 n3 0 10f\n"
     ".tran 0.005n 3n 0 0.005n\n.end\n"),
     PeerRun::Transient, {"n1", "n2", "n3"}, {27.0, 100.0}, nullptr, 3e-9, 0.005e-9, 0.005e-9, 2e-3},
    // The stage's Miller capacitance holds the gate-drain overlap at its
    // bias (CGDL, CKAPPA): the gain and phase up to 10 GHz.
    {"common source gain", DECKS("cs amp",
     "VDD vdd 0 DC 1.8\nVIN g 0 DC 0.675 AC 1\n"
     "MN out g 0 0 NFET L=0.5u W=4u AD=2p AS=2p PD=9u PS=9u\n"
     "MP out pb vdd vdd PFET L=0.5u W=8u AD=4p AS=4p PD=17u PS=17u\nVPB pb 0 DC 1.05\nCL out 0 50f\n"
     ".ac dec 10 1k 10g\n.end\n"),
     PeerRun::Ac, {"out"}, {27.0}, nullptr, 1e3, 1e10, 10, 1e-3, 0.01},
    // A transmission gate passing a signal between two biased nodes: both
    // devices in their linear region, the n-channel one's source 0.77 V
    // above its bulk, where the charges' bulk factor (CLC, CLE over the
    // length the charges see, DLC) sets the drain and source capacitances.
    {"transmission gate gain", DECKS("tgate",
     "VDD vdd 0 DC 1.8\nVIN in 0 DC 0.9 AC 1\nRS in a 2k\n"
     "MN b vdd a 0 NFET L=0.18u W=2u AD=1p AS=1p PD=5u PS=5u\n"
     "MP b 0 a vdd PFET L=0.18u W=4u AD=2p AS=2p PD=9u PS=9u\n"
     "RL b bias 5k\nVB bias 0 DC 0.4\nCL b 0 30f\n.ac dec 10 1meg 10g\n.end\n"),
     PeerRun::Ac, {"b", "a"}, {27.0}, nullptr, 1e6, 1e10, 10, 1e-4, 1e-3},
};

class Bsim3Review : public ::testing::TestWithParam<PeerCase> {};
TEST_P(Bsim3Review, MatchesNgspice) { kvtest::CompareWithPeer(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Circuits, Bsim3Review, ::testing::ValuesIn(kCases), kvtest::PeerCaseName);

}  // namespace

// BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) cards of a 1.2 um, 5 V process as
// extractions of these models write them: every binned parameter with its
// length and width terms, and the channel's shortening DL and narrowing DW
// (um, the whole of each). Output families of both channel types at a short
// geometry against ngspice's levels 4 and 5.
namespace {

#define B1_CARDS                                                                                   \
  ".model N1 NMOS (LEVEL=4 VFB=-0.92 VFBL=0.04 VFBW=0.02 PHI=0.82 PHIL=0.01 PHIW=-0.01 K1=1.12 "   \
  "K1L=-0.1 K1W=0.05 K2=0.09 K2L=0.02 K2W=-0.01 ETA=0.006 LETA=0.012 WETA=-0.004 X2E=-0.002 "      \
  "LX2E=0.001 WX2E=-0.0005 X3E=0.0005 LX3E=-0.0002 WX3E=0.0003 MUZ=560 X2MZ=7 LX2MZ=3 WX2MZ=-2 "    \
  "MUS=600 LMUS=-25 WMUS=12 X2MS=-3 LX2MS=1 WX2MS=0.5 X3MS=5 LX3MS=2 WX3MS=-1 U0=0.06 LU0=0.02 "   \
  "WU0=-0.01 X2U0=-0.005 LX2U0=0.001 WX2U0=0.0005 U1=0.02 LU1=0.09 WU1=-0.01 X2U1=0.004 "          \
  "LX2U1=0.002 WX2U1=-0.001 X3U1=0.003 LX3U1=0.001 WX3U1=-0.0005 N0=1.2 LN0=0.1 WN0=-0.05 NB=0.2 " \
  "LNB=0.05 WNB=0.02 ND=0.03 LND=0.01 WND=-0.005 TOX=0.022 VDD=5 XPART=1 CGDO=3.2e-10 "            \
  "CGSO=3.2e-10 CGBO=4.5e-10 JS=1e-4 PB=0.8 MJ=0.48 PBSW=0.8 MJSW=0.3 CJ=3.8e-4 CJSW=3.2e-10 "     \
  "DL=0.15 DW=0.25)\n"                                                                             \
  ".model P1 PMOS (LEVEL=4 VFB=-0.3 VFBL=-0.03 VFBW=0.01 PHI=0.78 K1=0.6 K1L=0.04 K1W=-0.02 "      \
  "K2=0.03 K2L=0.01 ETA=0.008 LETA=0.01 X2E=0.001 X3E=-0.0006 MUZ=190 X2MZ=4 LX2MZ=1 MUS=215 "     \
  "LMUS=-8 WMUS=4 X2MS=2 X3MS=-1 LX3MS=0.5 U0=0.13 LU0=0.03 X2U0=-0.01 U1=0.012 LU1=0.05 "         \
  "X2U1=0.001 X3U1=-0.001 N0=1.35 LN0=0.1 NB=0.12 ND=0.02 TOX=0.022 VDD=5 XPART=1 CGDO=3e-10 "     \
  "CGSO=3e-10 CGBO=4.5e-10 JS=1e-4 PB=0.8 MJ=0.5 PBSW=0.8 MJSW=0.33 CJ=5e-4 CJSW=3.5e-10 "         \
  "DL=0.2 DW=0.3)\n"
#define B2_CARDS(temp)                                                                             \
  ".model N2 NMOS (LEVEL=5 VFB=-0.9 PHI=0.8 K1=0.9 K2=0.05 ETA0=0.005 ETAB=-0.002 MU0=500 "        \
  "MU0B=2 MUS0=600 LMUS0=-50 MUSB=5 MU20=2.2 MU2B=0 MU2G=0 MU30=8 MU3B=-0.5 MU3G=-1 MU40=-1 "       \
  "MU4B=0 MU4G=0.1 UA0=0.15 UAB=0.01 UB0=0.02 UBB=0 U10=0.1 U1B=0.01 U1D=0.3 N0=1.3 NB=0.2 "       \
  "ND=0.02 VOF0=1.5 VOFB=-0.1 VOFD=-0.05 AI0=2 AIB=0 BI0=30 BIB=0 VGHIGH=0.15 VGLOW=-0.12 "        \
  "TOX=0.02 VDD=5 VGG=5 VBB=-5 XPART=0 CGDO=3e-10 CGSO=3e-10 CGBO=4e-10 JS=1e-4 PB=0.8 MJ=0.5 "    \
  "PBSW=0.8 MJSW=0.33 CJ=4e-4 CJSW=3e-10 DL=0.15 DW=0.25" temp ")\n"                              \
  ".model P2 PMOS (LEVEL=5 VFB=-0.3 PHI=0.75 K1=0.55 K2=0.02 ETA0=0.006 ETAB=-0.001 MU0=200 "     \
  "MU0B=1 MUS0=240 MUSB=2 MU20=2 MU2B=0 MU2G=0 MU30=4 MU3B=-0.2 MU3G=-0.5 MU40=-0.5 MU4B=0 "       \
  "MU4G=0.05 UA0=0.1 UAB=0.005 UB0=0.01 UBB=0 U10=0.05 U1B=0.005 U1D=0.2 N0=1.4 NB=0.1 ND=0.02 "   \
  "VOF0=1.2 VOFB=-0.05 VOFD=-0.03 AI0=1 AIB=0 BI0=25 BIB=0 VGHIGH=0.15 VGLOW=-0.12 TOX=0.02 "      \
  "VDD=5 VGG=5 VBB=-5 XPART=0 CGDO=3e-10 CGSO=3e-10 CGBO=4e-10 JS=1e-4 PB=0.8 MJ=0.5 PBSW=0.8 "    \
  "MJSW=0.33 CJ=5e-4 CJSW=3.5e-10 DL=0.2 DW=0.3" temp ")\n"

#define B12_FAMILY(model, sign, bulk) \
  MOS_ID_VDS_FAMILY(model, sign, bulk, "L=1.2u W=6u AD=18p AS=18p PD=18u PS=18u", "1.5", "2.5", "3.5", "5")

// The peer names the length and width terms of VFB, PHI, K1 and K2 with
// their prefix (LVFB, WVFB ...), and works its level 5 at the thermal
// voltage of its TEMP parameter (27 degrees with 273 K, so 27.15 here).
std::string PeerNames(std::string text) {
  for (const char* p : {"VFB", "PHI", "K1", "K2"})
    for (const char* side : {"L", "W"}) {
      const std::string from = std::string(" ") + p + side + "=", to = std::string(" ") + side + p + "=";
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        text.replace(at, from.size(), to);
    }
  return text;
}

struct Bsim12Case {
  const char* name;
  std::string deck, peerDeck;
  const char* source;
  double from, to, step;
};

TEST(Bsim12Review, BinnedCardsWithShortenedChannelsMatchNgspice) {
  const std::string b1 = "idvds\n" RELTOL B1_CARDS, b2 = "idvds\n" RELTOL B2_CARDS(""),
                    b2Peer = "idvds\n" RELTOL B2_CARDS(" TEMP=27.15");
  const Bsim12Case cases[] = {
      {"bsim1 n", b1 + B12_FAMILY("N1", "", "-2") ".dc VDS 0 5 0.05\n.end\n", "", "VDS", 0.0, 5.0, 0.05},
      {"bsim1 p", b1 + B12_FAMILY("P1", "-", "2") ".dc VDS 0 -5 -0.05\n.end\n", "", "VDS", 0.0, -5.0, -0.05},
      {"bsim2 n", b2 + B12_FAMILY("N2", "", "-2") ".dc VDS 0 5 0.05\n.end\n",
       b2Peer + B12_FAMILY("N2", "", "-2") ".dc VDS 0 5 0.05\n.end\n", "VDS", 0.0, 5.0, 0.05},
      {"bsim2 p", b2 + B12_FAMILY("P2", "-", "2") ".dc VDS 0 -5 -0.05\n.end\n",
       b2Peer + B12_FAMILY("P2", "-", "2") ".dc VDS 0 -5 -0.05\n.end\n", "VDS", 0.0, -5.0, -0.05},
  };
  for (const Bsim12Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string peer = PeerNames(c.peerDeck.empty() ? c.deck : c.peerDeck);
    const PeerCase run{c.name, c.deck.c_str(), peer.c_str(), PeerRun::DcSweep,
                       {"i1", "i2", "i3", "i4"}, {27.0}, c.source, c.from, c.to, c.step, 2e-5};
    kvtest::CompareWithPeer(run, 1e-6);
  }
}

}  // namespace
