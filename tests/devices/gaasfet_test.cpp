// The GaAsFET's drain-current levels and the Statz gate charge against
// their own derivatives: the conductances the Newton iteration and the AC
// solution use must be the slopes of the current and of the charge, in
// both modes and every region. Levels 1 and 3 have no peer to compare with,
// so these and their currents against the published equations written out
// by hand are what pin them down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/text_circuit.h"
#include "devices/gaasfet.h"
#include "engine/engine_messages.h"
#include "netlist/solver_vectors.h"

namespace {

// A GASFET model's simulator values: the named parameters a designer
// gives, and the derived slots left at 0 (the channel equations read none).
std::vector<double> Card(int level) {
  std::vector<double> m(kv::GASFETModel::kSlotCount, 0.0);
  m[kv::GASFETModel::LEVEL] = level;
  m[kv::GASFETModel::VTO] = -1.2;
  m[kv::GASFETModel::ALPHA] = 2.5;
  m[kv::GASFETModel::BETA] = 40e-3;
  m[kv::GASFETModel::B] = 0.4;
  m[kv::GASFETModel::LAMBDA] = 0.05;
  m[kv::GASFETModel::GAMMA] = 0.06;
  m[kv::GASFETModel::DELTA] = 0.3;
  m[kv::GASFETModel::Q] = 2.2;
  m[kv::GASFETModel::VBI] = 0.8;
  m[kv::GASFETModel::VDELTA] = 0.2;
  m[kv::GASFETModel::VMAX] = 0.5;
  return m;
}

// Each row: gate-source and drain-source voltages (normal mode for vds > 0,
// inverse for vds < 0), in the linear and the saturated region.
struct Bias {
  double vgs, vds;
};
constexpr Bias kBiases[] = {{-0.5, 0.2},  {-0.5, 2.5},  {0.3, 0.6},  {0.3, 3.0},
                            {-0.2, -0.3}, {-0.2, -2.0}, {0.2, -0.8}, {0.4, -3.5}};

double Current(int level, const std::vector<double>& m, double vgs, double vds) {
  return kv::GaasfetDrainCurrent(level, m.data(), m[kv::GASFETModel::BETA], vgs, vgs - vds).cdrain;
}

TEST(GaasfetChannel, ConductancesAreTheSlopesOfTheCurrent) {
  const double h = 1e-6;
  for (int level = 1; level <= 3; ++level) {
    const std::vector<double> m = Card(level);
    for (const Bias& b : kBiases) {
      SCOPED_TRACE("level " + std::to_string(level) + " vgs " + std::to_string(b.vgs) + " vds " +
                   std::to_string(b.vds));
      const kv::FetChannelCurrent c =
          kv::GaasfetDrainCurrent(level, m.data(), m[kv::GASFETModel::BETA], b.vgs, b.vgs - b.vds);
      ASSERT_NE(c.cdrain, 0.0);  // every bias conducts
      const double gm =
          (Current(level, m, b.vgs + h, b.vds) - Current(level, m, b.vgs - h, b.vds)) / (2 * h);
      const double gds =
          (Current(level, m, b.vgs, b.vds + h) - Current(level, m, b.vgs, b.vds - h)) / (2 * h);
      EXPECT_NEAR(c.gm, gm, 1e-6 * std::fabs(gm) + 1e-9);
      EXPECT_NEAR(c.gds, gds, 1e-6 * std::fabs(gds) + 1e-9);
    }
  }
}

// Below threshold the channel carries nothing, in both modes.
TEST(GaasfetChannel, OffBelowThreshold) {
  for (int level = 1; level <= 3; ++level) {
    const std::vector<double> m = Card(level);
    for (double vds : {1.0, -1.0}) {
      const double vg = vds > 0 ? -1.5 : -1.5 + vds;  // the controlling junction at -1.5 V
      const kv::FetChannelCurrent c =
          kv::GaasfetDrainCurrent(level, m.data(), m[kv::GASFETModel::BETA], vg, vg - vds);
      EXPECT_EQ(c.cdrain, 0.0) << level;
      EXPECT_EQ(c.condition, kv::Condition::Off) << level;
    }
  }
}

// The gate capacitances are the slopes of the one gate charge: Cgs along
// vgs with vgd held, Cgd along vgd with vgs held, below and beyond VMAX.
TEST(GaasfetGateCharge, CapacitancesAreTheSlopesOfTheCharge) {
  const std::vector<double> m = Card(2);
  const double cgs = 0.5e-12, cgd = 0.1e-12, h = 1e-6;
  const Bias biases[] = {{-1.0, 1.0}, {-0.3, 2.0}, {0.2, 0.5}, {0.45, 0.1}, {-0.5, -1.0}};
  for (const Bias& b : biases) {
    const double vgs = b.vgs, vgd = b.vgs - b.vds;
    const kv::GaasfetGateChargeValues q = kv::GaasfetGateCharge(vgs, vgd, m.data(), cgs, cgd);
    auto Q = [&](double a, double d) { return kv::GaasfetGateCharge(a, d, m.data(), cgs, cgd).charge; };
    const double dgs = (Q(vgs + h, vgd) - Q(vgs - h, vgd)) / (2 * h);
    const double dgd = (Q(vgs, vgd + h) - Q(vgs, vgd - h)) / (2 * h);
    EXPECT_NEAR(q.capgs, dgs, 1e-5 * dgs) << "vgs " << vgs << " vgd " << vgd;
    EXPECT_NEAR(q.capgd, dgd, 1e-5 * dgd) << "vgs " << vgs << " vgd " << vgd;
  }
}

// The drain current of a built part at fixed gate and drain voltages
// against the published equations written out by hand: Curtice's
// tanh-saturated square law (LEVEL 1) and the TOM model's power law with
// its static feedback (LEVEL 3), in the linear and the saturated region and
// (LEVEL 1) with the channel inverted.
TEST(GaasfetChannel, DrainCurrentOfTheBuiltPartIsThePublishedLaw) {
  const double vto = -1.2, alpha = 2.5, beta = 40e-3, lambda = 0.05, gamma = 0.06, delta = 0.3,
               q = 2.2;
  auto curtice = [&](double vgs, double vds) {
    if (vds < 0) {  // source and drain exchange roles
      const double vgd = vgs - vds;
      return -beta * (1 - lambda * vds) * (vgd - vto) * (vgd - vto) * std::tanh(-alpha * vds);
    }
    return beta * (1 + lambda * vds) * (vgs - vto) * (vgs - vto) * std::tanh(alpha * vds);
  };
  auto tom = [&](double vgs, double vds) {
    const double k = vds < 3 / alpha ? 1 - std::pow(1 - alpha * vds / 3, 3) : 1.0;
    const double i0 = beta * std::pow(vgs - vto + gamma * vds, q) * k;
    return i0 / (1 + delta * vds * i0);
  };
  struct Case {
    int level;
    double vgs, vds, expected;
  };
  const Case cases[] = {{1, -0.5, 0.2, curtice(-0.5, 0.2)}, {1, 0.2, 3.0, curtice(0.2, 3.0)},
                        {1, -0.3, -0.4, curtice(-0.3, -0.4)}, {3, -0.5, 0.3, tom(-0.5, 0.3)},
                        {3, 0.2, 2.5, tom(0.2, 2.5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " vgs " + std::to_string(c.vgs) + " vds " +
                 std::to_string(c.vds));
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    const std::string deck =
        "tom\n.model GF GASFET(LEVEL=" + std::to_string(c.level) +
        " VTO=-1.2 ALPHA=2.5 BETA=40m LAMBDA=0.05 GAMMA=0.06 DELTA=0.3 Q=2.2 IS=1e-20)\n"
        "VG g 0 DC " + kvtest::Text(c.vgs) + "\nVD d0 0 DC " + kvtest::Text(c.vds) +
        "\nVS d0 d DC 0\nH1 i 0 VS 1k\nZ1 d g 0 GF\n.op\n.end\n";
    ASSERT_EQ(t.Build(deck), 0) << t.Messages();
    ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
    ASSERT_EQ(kvtest::RunOperatingPoint(&t.circuit()), 0) << t.Messages();
    EXPECT_NEAR(t.Voltage("i") / 1e3, c.expected, 1e-6 * std::fabs(c.expected));
  }
}

}  // namespace

// The Statz gate charge needs VMAX below VBI, and the temperature lowers
// VBI: a card whose 0.6 V has fallen to 0.19 V at 200 degrees (the junction
// law) is refused before the run with the message a card read so is, naming
// the part, where it took square roots of negative numbers. The Curtice
// level has no Statz charge and switches at that temperature; at 27 degrees
// every level runs.
TEST(GaasfetTemperature, StatzLevelsRefuseABuiltInPotentialHeatedBelowVmax) {
  struct Case {
    int level;
    double temperature;
    bool refused;
  };
  const Case cases[] = {{2, 200.0, true}, {3, 200.0, true}, {1, 200.0, false}, {2, 27.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " at " + std::to_string(c.temperature));
    std::vector<kv::EngineMessage> messages;
    kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { messages.push_back(m); });
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    const std::string deck = "hot\n.model GF GASFET(LEVEL=" + std::to_string(c.level) +
                             " VTO=-1 BETA=30m VBI=0.6 VMAX=0.5 CGS=1p CGD=0.2p)\n"
                             "VDD vdd 0 DC 3\nRD vdd d 100\nVG g 0 DC 0 PULSE(-1.5 0.6 1n 1n 1n 5n 10n)\n"
                             "Z1 d g 0 GF\n.end\n";
    ASSERT_EQ(t.Build(deck), 0) << t.Messages();
    const int rc = kv::SetBuildTemperature(c.temperature);
    kv::SetEngineMessageHook(nullptr);
    if (c.refused) {
      EXPECT_EQ(rc, kv::kMsgAlreadyReported);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, "In GaAsFET model, VMAX must be less than VBI.");
      EXPECT_EQ(messages[0].partName, "Z1");
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(messages.empty());
    kvtest::TransientOptions o;
    o.tstop = 20e-9, o.printStep = 0.1e-9, o.maxStep = 0.1e-9;
    bool finite = true;
    EXPECT_EQ(kvtest::RunTransient(o, [&](double) { finite = finite && std::isfinite(t.Voltage("g")); }), 0)
        << t.Messages();
    EXPECT_TRUE(finite);
  }
}

// ngspice's MESFET has no temperature laws, so the gate diodes' are
// checked by hand: a card measured at 40 degrees with an emission
// coefficient, band gap and XTI of its own, both gate junctions forward
// biased at 0.5 V, at 0 and 100 degrees. The saturation current is
// IS (T/Tm)^(XTI/N) exp((T/Tm - 1) EG / (N Vt)) per unit area (the SPICE
// law), each junction carrying it times exp(0.5 / (N Vt)) - 1 plus GMIN.
TEST(GaasfetTemperature, GateDiodesFollowTheSaturationCurrentLaw) {
  const double k = 1.3806226e-23, q = 1.6021918e-19, area = 3.0, is = 1e-13, n = 1.2, eg = 1.0,
               xti = 2.0, measured = 40.0, v = 0.5, gmin = 1e-12;
  for (double temperature : {0.0, 100.0}) {
    SCOPED_TRACE(temperature);
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build("hot diodes\n.model GF GASFET(LEVEL=2 VTO=-1 BETA=30m IS=1e-13 N=1.2 EG=1.0 "
                      "XTI=2 T_MEASURED=40)\nVG g 0 DC 0.5\nZ1 0 g 0 GF 3\nH1 i 0 VG 1\n.end\n"),
              0)
        << t.Messages();
    ASSERT_EQ(kv::SetBuildTemperature(temperature), 0);
    ASSERT_EQ(kvtest::RunOperatingPoint(&t.circuit()), 0) << t.Messages();
    const double tk = temperature + 273.15, ratio = tk / (measured + 273.15), vt = k * tk / q;
    const double saturation =
        area * is * std::pow(ratio, xti / n) * std::exp((ratio - 1.0) * eg / (n * vt));
    const double expected = 2.0 * (saturation * (std::exp(v / (n * vt)) - 1.0) + gmin * v);
    EXPECT_NEAR(-t.Voltage("i"), expected, 1e-6 * expected);
  }
}
