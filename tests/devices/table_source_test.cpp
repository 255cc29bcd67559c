// Table sources: the piecewise-linear transfer of (x, y) points in a DC sweep
// against the closed form (the end values held beyond the table) and against
// ngspice's E and G TABLE; an input formula through its auxiliary function
// source; a current output; the segment's slope as the AC gain.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "engine/sim_options.h"

namespace {

// The table (-1,-2) (0,0) (1,1) (2,1), its end values held beyond it.
double Table(double u) {
  if (u < -1) return -2.0;
  if (u < 0) return 2 * u;
  if (u < 1) return u;
  return 1.0;
}

const char* const kDeck =
    "table\nV1 in 0 DC 0\nR1 in 0 1k\n"
    "E1 out 0 TABLE {V(in)} = (-1,-2) (0,0) (1,1) (2,1)\nR2 out 0 1k\n"
    "E2 dbl 0 TABLE {2*V(in)} = (-1,-2) (0,0) (1,1) (2,1)\nR3 dbl 0 1k\n"
    "G1 0 cur TABLE {V(in)} = (-1,-2m) (0,0) (1,1m) (2,1m)\nR4 cur 0 1k\n"
    ".dc V1 -2 3 0.25\n.end\n";

TEST(TableSource, DcSweepFollowsTheTable) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(kDeck), 0) << t.Messages();
  std::vector<double> u, out;
  ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), "V1", -2, 3, 0.25, [&](double v) {
    u.push_back(v);
    out.push_back(t.Voltage("out"));
    // GMIN keeps the flat segments' gain: 1 + GMIN (u - 2) on the last.
    EXPECT_NEAR(t.Voltage("out"), Table(v), 1e-9) << v;
    EXPECT_NEAR(t.Voltage("dbl"), Table(2 * v), 1e-9) << v;
    EXPECT_NEAR(t.Voltage("cur"), Table(v), 1e-8) << v;
  }), 0) << t.Messages();
  ASSERT_EQ(u.size(), 21u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const kvtest::NgspiceResult peer = kvtest::RunNgspice(kDeck, {"v(out)", "v(cur)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  // ngspice rounds the corners (a twentieth of a volt about each); away
  // from them both agree, beyond the ends too.
  for (size_t i = 0; i < u.size(); ++i)
    if (std::fabs(u[i] - std::round(u[i])) > 0.2) {
      EXPECT_NEAR(out[i], kvtest::Interpolate(peer.columns[0], peer.columns[1], u[i]), 1e-6) << u[i];
      EXPECT_NEAR(out[i], kvtest::Interpolate(peer.columns[0], peer.columns[2], u[i]), 1e-6) << u[i];
    }
}

TEST(TableSource, AcGainIsTheSlopeOfTheOperatingSegment) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("table ac\nV1 in 0 DC -0.5 AC 1\nR1 in 0 1k\n"
                    "E1 out 0 TABLE {V(in)} = (-1,-2) (0,0) (1,1) (2,1)\nR2 out 0 1k\n.end\n"),
            0)
      << t.Messages();
  const int out = t.Node("out");
  std::complex<double> gain;
  ASSERT_EQ(kvtest::RunAc({1e3}, [&](double) { gain = kvtest::AcNodeVoltage(out); }), 0) << t.Messages();
  EXPECT_NEAR(std::abs(gain - 2.0), 0.0, 1e-9);
  // Beyond the table the output holds: no gain but GMIN's.
  ASSERT_EQ(t.Build("table ac\nV1 in 0 DC -1.5 AC 1\nR1 in 0 1k\n"
                    "E1 out 0 TABLE {V(in)} = (-1,-2) (0,0) (1,1) (2,1)\nR2 out 0 1k\n.end\n"),
            0)
      << t.Messages();
  ASSERT_EQ(kvtest::RunAc({1e3}, [&](double) { gain = kvtest::AcNodeVoltage(t.Node("out")); }), 0) << t.Messages();
  EXPECT_LT(std::abs(gain), 1e-9);
}

TEST(TableSource, OutOfOrderTableIsRefused) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  EXPECT_NE(t.Build("table\nV1 in 0 DC 0\nR1 in 0 1k\nE1 out 0 TABLE {V(in)} = (0,0) (2,1) (1,3)\nR2 out 0 1k\n.end\n"),
            0);
  EXPECT_NE(t.Messages().find("Illegal value '1'."), std::string::npos) << t.Messages();
}

}  // namespace
