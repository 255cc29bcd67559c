// The BSIM3 preparation's model warnings reach the designer in the run's
// numeric output, the run going on: K1 given without K2 (K2 takes -0.0186)
// and a process parameter that K1 makes meaningless.
#include <gtest/gtest.h>

#include <string>

#include "run_fixture.h"

namespace {

TEST(Bsim3ModelWarnings, GoToTheNumericOutput) {
  const std::string deck =
      "k1 only\nVDD d 0 3.3\nVG g 0 1.2\nM1 d g 0 0 NCH L=0.5u W=5u AD=4p AS=4p PD=11u PS=11u\n"
      ".model NCH NMOS (LEVEL=8 VERSION=3.2 TOX=7.6n NCH=2.3e17 VTH0=0.52 K1=0.58 NSUB=1e17)\n"
      ".dc VG 0 3.3 0.1\n.end\n";
  const auto r = kvtest::RunDeck(deck, 2, "k1only.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_NE(r.numericOutput.find("k2 should be specified with k1 in model 'NCH'."), std::string::npos)
      << r.numericOutput;
  EXPECT_NE(r.numericOutput.find("nsub is ignored because k1 or k2 is given in model 'NCH'."),
            std::string::npos)
      << r.numericOutput;
  EXPECT_EQ(r.numericOutput.find("k1 should be specified"), std::string::npos);
  EXPECT_FALSE(r.X().empty());
}

}  // namespace
