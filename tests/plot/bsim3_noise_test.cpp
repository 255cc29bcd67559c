// The noise of a BSIM3 common-source amplifier against ngspice's .noise of
// its BSIM3v3.2 on the same circuit, from the flicker corner to beyond the
// pole of the load, with the sheet resistance's thermal noise at drain and
// source:
// - NOIMOD 1, the channel's thermal noise from its conductances and the
//   flicker noise of KF and AF; NOIMOD 4, the thermal noise of the inversion
//   charge, 4kT ueff |Qinv| / (Leff^2 + ueff |Qinv| Rds), with the same
//   flicker noise;
// - the thermal noise of NOIMOD 3 (conductances) and NOIMOD 2 (charge) with
//   NOIA = NOIB = NOIC = 0, which leaves no flicker noise in either program;
// - the unified flicker noise of NOIMOD 2 and 3 deep in weak inversion with
//   a small NOIA beside a large NOIB: there the combined density
//   Ssi Swi / (Ssi + Swi) is the weak-inversion density Swi to 1e-4 in both
//   programs, whatever each takes for Ssi.
// ngspice's inversion-charge thermal noise differs from that density only
// through the channel's series resistance Rds: the two agree exactly with
// RDSW=0, and ours is lower by 2 % of the output power at RDSW=1100 and by
// 6 % at 3000, as if the peer left Rds out of the denominator. The charge
// cases are compared without RDSW.
//
// Above threshold our unified flicker density is the BSIM3v3.2 one:
// Ssi = q^2 kT ueff Id / (1e8 f^EF Abulk Cox Leff^2) (NOIA ln((N0 + N*) /
// (Nl + N*)) + NOIB (N0 - Nl) + NOIC (N0^2 - Nl^2) / 2) + the channel-length
// modulation term, with N0 = Cox Vgsteff / q, Nl = N0 (1 - Abulk Vdseff /
// (Vgsteff + 2 kT/q)), combined with Swi at every bias. The peer's output
// follows an older form instead, which the last two tests isolate:
// - it keeps Ssi alone above threshold (Vgs >= Vth + 0.1), with no Swi;
// - its Ssi has no Abulk in the first denominator, takes N0 = Cox (Vgs -
//   Vth) / q and Nl = Cox (Vgs - Vth - min(Vds, Vdsat)) / q from its
//   threshold and saturation voltages, and its length-modulation term uses
//   Vdsat for Vdseff and stays when EM = 0 (ours drops it, as the model
//   does for EM <= 0).
// With the default NOIA..NOIC these put our flicker power about a fifth
// above the peer's in strong inversion.
#include <gtest/gtest.h>

#include <string>

#include "../common/ngspice_runner.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

struct NoiseCase {
  const char* name;
  int noiMod;
  const char* rdsw;
  std::string extra = "";  // more model parameters
  const char* gate = "0.9";
};

std::string Amplifier(const NoiseCase& c) {
  return "bsim3 noise\nVDD vdd 0 3.3\nVG g1 0 DC " + std::string(c.gate) +
         " AC 1\nRG g1 g 1k\nRD vdd d 5k\nCL d 0 1p\n"
         "M1 d g 0 0 NCH L=0.5u W=10u AD=8p AS=8p PD=21u PS=21u\n"
         ".model NCH NMOS (LEVEL=8 VERSION=3.2 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 "
         "K2=-0.012 U0=420 UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 RDSW=" + std::string(c.rdsw) +
         " WINT=5e-8 "
         "LINT=2e-8 PCLM=1.3 PDIBLC1=0.3 PDIBLC2=0.004 CGDO=2.5e-10 CGSO=2.5e-10 CJ=9e-4 "
         "CJSW=2.5e-10 RSH=10 KF=2e-26 AF=1.2 EF=1.05 NOIMOD=" +
         std::to_string(c.noiMod) + " " + c.extra + ")\n";
}

const std::string kNoise = ".noise v(d) VG";

// Our output noise density at 10 Hz.
double OursAt10Hz(const NoiseCase& c) {
  const auto r = RunDeck(Amplifier(c) + ".ac dec 1 10 100\n" + kNoise + "\n.plot noise onoise\n.end\n", 1,
                         "amp.cir");
  EXPECT_EQ(r.code, 0) << r.messages;
  return r.curves.empty() || r.X().empty() ? 0.0 : r.Y()[0];
}

double PeerAt10Hz(const NoiseCase& c) {
  const auto ng = kvtest::RunNgspice(Amplifier(c) + kNoise + " dec 1 10 100\n.end\n", {"noise1.onoise_spectrum"});
  EXPECT_TRUE(ng.ok) << ng.log;
  return ng.ok ? ng.columns[1][0] : 0.0;
}

class Bsim3Noise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(Bsim3Noise, MatchesNgspice) {
  const std::string deck = Amplifier(GetParam());
  const auto r = RunDeck(deck + ".ac dec 10 10 1g\n" + kNoise + "\n.plot noise onoise inoise\n.end\n", 1,
                         "amp.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_FALSE(r.X().empty());
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(deck + kNoise + " dec 10 10 1g\n.end\n",
                                     {"noise1.onoise_spectrum", "noise1.inoise_spectrum"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.size(), 3u);
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double f = r.X()[i];
    EXPECT_NEAR(r.Y(0)[i], kvtest::Interpolate(ng.columns[0], ng.columns[1], f), 5e-3 * r.Y(0)[i]) << f;
    EXPECT_NEAR(r.Y(1)[i], kvtest::Interpolate(ng.columns[0], ng.columns[2], f), 5e-3 * r.Y(1)[i]) << f;
  }
}

constexpr const char* kNoUnifiedFlicker = "NOIA=0 NOIB=0 NOIC=0";
constexpr const char* kWeakInversionFlicker = "NOIA=1e17 NOIB=5e7";

INSTANTIATE_TEST_SUITE_P(NoiseModels, Bsim3Noise,
                         ::testing::Values(NoiseCase{"noimod1", 1, "1100"}, NoiseCase{"noimod4", 4, "0"},
                                           NoiseCase{"noimod2Thermal", 2, "0", kNoUnifiedFlicker},
                                           NoiseCase{"noimod3Thermal", 3, "1100", kNoUnifiedFlicker},
                                           NoiseCase{"noimod2WeakInversion", 2, "0", kWeakInversionFlicker, "0.2"},
                                           NoiseCase{"noimod3WeakInversion", 3, "1100", kWeakInversionFlicker,
                                                     "0.2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the peer keeps Ssi alone above threshold: NOIA=0 leaves Swi at 0, so
// our combined flicker density is 0 and NOIMOD 2 keeps only the
// inversion-charge thermal noise, the output of NOIMOD 4 without flicker
// noise (KF=0), which the peer gives to 0.5 %. The peer's NOIMOD 2 on the
// same card keeps its strong-inversion flicker noise, which lifts the output
// at 10 Hz by orders of magnitude.
TEST(Bsim3NoiseNoia0, HasNoFlickerNoise) {
  const auto run = [&](const NoiseCase& c) {
    return RunDeck(Amplifier(c) + ".ac dec 10 10 1g\n" + kNoise + "\n.plot noise onoise\n.end\n", 1, "amp.cir");
  };
  const NoiseCase noia0{"", 2, "0", "NOIA=0"}, thermal{"", 4, "0", "KF=0"};
  const auto ours = run(noia0);
  const auto oursThermal = run(thermal);
  ASSERT_EQ(ours.code, 0) << ours.messages;
  ASSERT_EQ(oursThermal.code, 0) << oursThermal.messages;
  ASSERT_EQ(ours.X().size(), oursThermal.X().size());
  for (size_t i = 0; i < ours.X().size(); ++i)
    EXPECT_NEAR(ours.Y()[i], oursThermal.Y()[i], 1e-6 * oursThermal.Y()[i]);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  EXPECT_NEAR(ours.Y()[0], PeerAt10Hz(thermal), 5e-3 * ours.Y()[0]);
  EXPECT_GT(PeerAt10Hz(noia0), 30.0 * ours.Y()[0]);
}

// Where the strong-inversion densities part: the inversion charge near the
// drain, Nl. EM enters only the length-modulation term, DelClm = litl
// ln(((Vds - Vdseff) / litl + EM) / Esat), whose factor is (NOIA + NOIB Nl +
// NOIC Nl^2) / (Nl + N*)^2, and leaves the operating point alone; so the
// change of the peer's output noise power between two EM is the same
// multiple of NOIA / (Nl + N*)^2 on a card with only NOIA as of NOIB Nl /
// (Nl + N*)^2 on one with only NOIB, and their ratio gives its Nl (the
// circuit's gain cancels): Cox (Vgs - Vth - Vdsat) / q from its own
// threshold and saturation voltages. Ours, Cox Vgsteff (1 - Abulk Vdseff /
// (Vgsteff + 2 kT/q)) / q, is a fifth lower at this bias (6.6e14 against
// 8.5e14 per m^2), so on the card with only NOIA our change is larger by
// ((8.5e14 + N*) / (6.6e14 + N*))^2 = 1.48, less 4 % that the combination
// with Swi takes off (a card with only NOIB has no flicker noise here, Swi
// being 0).
TEST(Bsim3FlickerStrongInversion, InversionChargeNearTheDrainIsTheModelsNotThePeers) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto card = [](const char* noi, const char* em) {
    return NoiseCase{"", 2, "0", std::string("RSH=0 NOIC=0 ") + noi + " EM=" + em};
  };
  const auto change = [&](double (*at10Hz)(const NoiseCase&), const char* noi) {
    const double high = at10Hz(card(noi, "1e9")), low = at10Hz(card(noi, "1e8"));
    return high * high - low * low;
  };
  constexpr const char* kNoiaOnly = "NOIA=1e20 NOIB=0";
  const double peerA = change(&PeerAt10Hz, kNoiaOnly);
  const double peerNl = 1e20 / 5e4 * change(&PeerAt10Hz, "NOIA=0 NOIB=5e4") / peerA;

  const auto op = kvtest::RunNgspice(Amplifier(card(kNoiaOnly, "4.1e7")) + ".op\n.end\n", {"@m1[vth]", "@m1[vdsat]"});
  ASSERT_TRUE(op.ok && op.columns.size() == 3u) << op.log;
  const double vth = op.columns[1][0], vdsat = op.columns[2][0];
  constexpr double kCox = 3.453133e-11 / 7.6e-9, kQ = 1.6021918e-19;
  EXPECT_NEAR(peerNl, kCox * (0.9 - vth - vdsat) / kQ, 1e-2 * peerNl);
  EXPECT_NEAR(change(&OursAt10Hz, kNoiaOnly) / peerA, 1.48 * 0.96, 0.03);
}

// Where the length-modulation term stops: ours drops it at EM <= 0, as the
// model does; the peer keeps it, its density at EM = 0 being the limit of
// EM -> 0, that of EM = 1e-30.
TEST(Bsim3FlickerStrongInversion, LengthModulationTermStopsAtEmZero) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto card = [](const char* em) { return NoiseCase{"", 2, "0", std::string("RSH=0 EM=") + em}; };
  const double peerAtZero = PeerAt10Hz(card("0")), peerNearZero = PeerAt10Hz(card("1e-30"));
  const double oursAtZero = OursAt10Hz(card("0")), oursNearZero = OursAt10Hz(card("1e-30"));
  EXPECT_NEAR(peerAtZero, peerNearZero, 1e-6 * peerNearZero);
  EXPECT_LT(oursAtZero, 0.9 * oursNearZero);
}

}  // namespace
