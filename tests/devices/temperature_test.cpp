// The temperature passes and the junction helpers against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "../common/text_circuit.h"
#include "../engine/circuit_builder.h"
#include "core/c_locale.h"
#include "devices/semiconductor.h"
#include "devices/temperature.h"
#include "engine/engine_messages.h"

namespace {

TEST(JunctionHelpers, CriticalVoltageAndSaturationFactor) {
  const double vt = 0.025864;
  EXPECT_NEAR(kv::CriticalVoltage(vt, 1e-14), vt * std::log(vt / (1e-14 * std::sqrt(2.0))),
              1e-12);
  EXPECT_EQ(kv::CriticalVoltage(vt, 0.1), 0.1);  // ratio not above 1
  EXPECT_EQ(kv::SaturationCurrentFactor(1.0, 1.11, 1, vt, 3), 1.0);
  // ratio 2, EG 1.11, N 1, XTI 3: 2^3 x exp((2 - 1) x 1.11 / vt).
  EXPECT_NEAR(kv::SaturationCurrentFactor(2.0, 1.11, 1, 0.05, 3), 8.0 * std::exp(1.11 / 0.05),
              1e-6 * 8.0 * std::exp(1.11 / 0.05));
}

// The continuation beyond FC x VJ meets the depletion charge with the same
// value and slope: q(V) = VJ (1 - (1 - V/VJ)^(1-m)) / (1 - m), C = (1 - V/VJ)^-m.
TEST(JunctionHelpers, ChargeConstantsContinueValueAndSlope) {
  struct Row { double fc, vj, m; };
  for (const Row& r : {Row{0.5, 0.8, 0.5}, Row{0.9, 1.0, 0.33}, Row{0.3, 0.6, 0.7}}) {
    double v[4] = {};
    kv::JunctionChargeConstants(v, 0, 1, 2, 3, r.fc, r.vj, r.m);
    const double corner = r.fc * r.vj;
    EXPECT_DOUBLE_EQ(v[0], corner);
    const double qDepletion = r.vj * (1 - std::pow(1 - corner / r.vj, 1 - r.m)) / (1 - r.m);
    const double cDepletion = std::pow(1 - corner / r.vj, -r.m);
    EXPECT_NEAR(v[3] + v[1] * corner + 0.5 * v[2] * corner * corner, qDepletion, 1e-12);
    EXPECT_NEAR(v[1] + v[2] * corner, cDepletion, 1e-12);
  }
}

TEST(ModelPreparation, ResistanceBecomesConductance) {
  kv::ResetSimOptions();
  kv::ResetRunValues();
  double v[3] = {1e-9, 0.0, 50.0};
  kv::InvertResistanceParam(0, v);
  kv::InvertResistanceParam(1, v);
  kv::InvertResistanceParam(2, v);
  EXPECT_DOUBLE_EQ(v[0], 1e6);  // raised to RMIN first
  EXPECT_EQ(v[1], 0.0);         // zero means absent
  EXPECT_DOUBLE_EQ(v[2], 0.02);
  kv::gRunValues.keepRawParameters = 1;
  double raw = 50.0;
  kv::InvertResistanceParam(0, &raw);
  EXPECT_EQ(raw, 50.0);
  kv::ResetRunValues();
}

TEST(ModelPreparation, PulseEdgesAreSeparated) {
  double v[7] = {0, 5, 0, 0, 1e-6, 1.5e-6, 2e-6};
  kv::SeparatePulseEdges(v);
  EXPECT_DOUBLE_EQ(v[kv::PULModel::P2], 2e-9);
  double w[7] = {0, 5, 0, 1e-7, 5e-7, 5e-7, 0};  // P5 0: a step of 1 ns
  kv::SeparatePulseEdges(w);
  EXPECT_DOUBLE_EQ(w[kv::PULModel::P3], 5e-7 - 1e-9);
}

TEST(ModelPreparation, SpicePulseGetsEdgesFromItsPeriod) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("pulse without edges\nV1 a 0 PULSE(0 1 0 0 0 100u 1m)\nR1 a 0 1\n"
                    ".tran 1u 2m\n.end\n"),
            0)
      << b.Messages();
  auto* s = b.Part<kv::SpiceSourceRecord>(kv::SpiceSourceList, "V1");
  ASSERT_NE(s, nullptr);
  EXPECT_DOUBLE_EQ(s->params[3], 1e-6);
  EXPECT_DOUBLE_EQ(s->params[4], 1e-6);
}

// The schematic's pulse source (a PUL model) is made directly: SPICE text
// does not make one.
TEST(ModelPreparation, PulseModelOutOfOrderIsReported) {
  std::vector<kv::EngineMessage> messages;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { messages.push_back(m); });
  kvtest::CircuitBuilder b;
  b.PulseSource("VP", "a", "0", {0, 5, 3e-7, 2e-7, 5e-7, 6e-7, 1e-6});
  b.R("R1", "a", "0", 1.0);
  EXPECT_EQ(b.Finish(), kv::kMsgAlreadyReported);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, kv::kMsgPulseOrder);
  EXPECT_EQ(messages[0].partName, "VP");
  kv::SetEngineMessageHook(nullptr);
}

// The breakdown knee is moved only when the saturation current at BV stays
// below IBV and IBV is above the GMIN current at BV.
TEST(ModelPreparation, BreakdownKnee) {
  struct Row { double is, bv, ibv; bool moves; };
  const Row rows[] = {
      {1e-14, 5.6, 1e-15, false},  // IS x BV / vt above IBV
      {1e-14, 5.6, 4e-12, false},  // IBV above IS x BV / vt but below GMIN x BV
      {1e-14, 5.6, 1e-3, true},
  };
  for (const Row& r : rows) {
    char deck[300];
    kv::FormatC(deck, sizeof deck,
                  "breakdown\n.model DM D(IS=%.17g BV=%.17g IBV=%.17g)\nV1 a 0 0\nD1 a 0 DM\n"
                  ".op\n.end\n",
                  r.is, r.bv, r.ibv);
    kv::ResetSimOptions();
    kvtest::TextCircuit b;
    ASSERT_EQ(b.Build(deck), 0) << b.Messages();
    auto* d = b.Part<kv::DiodeRecord>(kv::DiodeList, "D1");
    ASSERT_NE(d, nullptr);
    kv::ModelRecord* m = d->model;
    if (!r.moves) {
      EXPECT_EQ(m->values[kv::DModel::BV], r.bv);
      continue;
    }
    // The knee is where IS exp((BV - x) / vt) + GMIN x reaches IBV.
    const double vt = kv::ThermalVoltageAt(27.0);
    const double x = m->values[kv::DModel::BV];
    EXPECT_NEAR(r.is * std::exp((r.bv - x) / vt) + 1e-12 * x, r.ibv, 1e-3 * r.ibv + 1e-12);
    EXPECT_LT(x, r.bv);
  }
}

TEST(DeviceTemperature, MaxConductanceFollowsRmin) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("no minimum resistance\n.options rmin=0\nV1 a 0 1\nR1 a 0 1\n.op\n.end\n"), 0)
      << b.Messages();
  EXPECT_EQ(kv::gSimOptions.RMIN, 0.0);
  EXPECT_EQ(kv::gEngine.MaxConductance, 1e50);
  kv::ResetSimOptions();
}

}  // namespace
