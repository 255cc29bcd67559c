// The noise of a BSIM3 common-source amplifier against ngspice's .noise of
// its BSIM3v3.2 on the same circuit, from the flicker corner to beyond the
// pole of the load, with the sheet resistance's thermal noise at drain and
// source: NOIMOD 1, the channel's thermal noise from its conductances and
// the flicker noise of KF and AF; NOIMOD 4, the thermal noise of the
// inversion charge, 4kT ueff |Qinv| / (Leff^2 + ueff |Qinv| Rds), with the
// same flicker noise.
// ngspice's inversion-charge thermal noise differs from that density only
// through the channel's series resistance Rds: the two agree exactly with
// RDSW=0, and ours is lower by 2 % of the output power at RDSW=1100 and by
// 6 % at 3000, as if the peer left Rds out of the denominator. That case is
// compared without RDSW.
// The unified flicker model of NOIMOD 2 and 3 combines the strong- and
// weak-inversion densities as Ssi Swi / (Ssi + Swi) at every bias; the
// peer's keeps the strong-inversion density alone above threshold, so a
// card with NOIA=0 (no weak-inversion density) has no flicker noise here
// and plenty in the peer. Above threshold the two also differ by about a
// fifth of the flicker power (ours higher) with default NOIA..NOIC.
#include <gtest/gtest.h>

#include <string>

#include "../common/ngspice_runner.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

struct NoiseCase {
  int noiMod;
  const char* rdsw;
  const char* extra = "";  // more model parameters
};

std::string Amplifier(const NoiseCase& c) {
  return "bsim3 noise\nVDD vdd 0 3.3\nVG g1 0 DC 0.9 AC 1\nRG g1 g 1k\nRD vdd d 5k\nCL d 0 1p\n"
         "M1 d g 0 0 NCH L=0.5u W=10u AD=8p AS=8p PD=21u PS=21u\n"
         ".model NCH NMOS (LEVEL=8 VERSION=3.2 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 "
         "K2=-0.012 U0=420 UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 RDSW=" + std::string(c.rdsw) +
         " WINT=5e-8 "
         "LINT=2e-8 PCLM=1.3 PDIBLC1=0.3 PDIBLC2=0.004 CGDO=2.5e-10 CGSO=2.5e-10 CJ=9e-4 "
         "CJSW=2.5e-10 RSH=10 KF=2e-26 AF=1.2 EF=1.05 NOIMOD=" +
         std::to_string(c.noiMod) + " " + c.extra + ")\n";
}

class Bsim3Noise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(Bsim3Noise, MatchesNgspice) {
  const std::string deck = Amplifier(GetParam());
  const std::string noise = ".noise v(d) VG";
  const auto r = RunDeck(deck + ".ac dec 10 10 1g\n" + noise + "\n.plot noise onoise inoise\n.end\n", 1,
                         "amp.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_FALSE(r.X().empty());
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(deck + noise + " dec 10 10 1g\n.end\n",
                                     {"noise1.onoise_spectrum", "noise1.inoise_spectrum"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.size(), 3u);
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double f = r.X()[i];
    EXPECT_NEAR(r.Y(0)[i], kvtest::Interpolate(ng.columns[0], ng.columns[1], f), 5e-3 * r.Y(0)[i]) << f;
    EXPECT_NEAR(r.Y(1)[i], kvtest::Interpolate(ng.columns[0], ng.columns[2], f), 5e-3 * r.Y(1)[i]) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(NoiseModels, Bsim3Noise,
                         ::testing::Values(NoiseCase{1, "1100"}, NoiseCase{4, "0"}),
                         [](const auto& info) { return "noimod" + std::to_string(info.param.noiMod); });

// NOIA=0 leaves the weak-inversion density Swi at 0, so the combined
// flicker density Ssi Swi / (Ssi + Swi) is 0 and NOIMOD 2 keeps only the
// inversion-charge thermal noise: the output equals NOIMOD 4 without
// flicker noise (KF=0), which the peer gives to 0.5 %. The peer's NOIMOD 2
// on the same card keeps its strong-inversion flicker noise, which lifts
// the output at 10 Hz by orders of magnitude.
TEST(Bsim3NoiseNoia0, HasNoFlickerNoise) {
  const std::string noise = ".noise v(d) VG";
  const auto run = [&](const NoiseCase& c) {
    return RunDeck(Amplifier(c) + ".ac dec 10 10 1g\n" + noise + "\n.plot noise onoise\n.end\n", 1, "amp.cir");
  };
  const auto ours = run({2, "0", "NOIA=0"});
  const auto thermal = run({4, "0", "KF=0"});
  ASSERT_EQ(ours.code, 0) << ours.messages;
  ASSERT_EQ(thermal.code, 0) << thermal.messages;
  ASSERT_EQ(ours.X().size(), thermal.X().size());
  for (size_t i = 0; i < ours.X().size(); ++i) EXPECT_NEAR(ours.Y()[i], thermal.Y()[i], 1e-6 * thermal.Y()[i]);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ngThermal = kvtest::RunNgspice(Amplifier({4, "0", "KF=0"}) + noise + " dec 10 10 1g\n.end\n",
                                            {"noise1.onoise_spectrum"});
  const auto ngFlicker = kvtest::RunNgspice(Amplifier({2, "0", "NOIA=0"}) + noise + " dec 10 10 1g\n.end\n",
                                            {"noise1.onoise_spectrum"});
  ASSERT_TRUE(ngThermal.ok && ngFlicker.ok) << ngThermal.log << ngFlicker.log;
  const double f = ours.X()[0];
  EXPECT_NEAR(ours.Y()[0], kvtest::Interpolate(ngThermal.columns[0], ngThermal.columns[1], f), 5e-3 * ours.Y()[0]);
  EXPECT_GT(kvtest::Interpolate(ngFlicker.columns[0], ngFlicker.columns[1], f), 30.0 * ours.Y()[0]);
}

}  // namespace
