// What the Stepping dialog (and the sensitivity and optimiser dialogs)
// offer to step in a built circuit: the parts with something to step, the
// models, the symbols, and each target's parameters in the order they come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/param_names.h"
#include "circuit/analysis_records.h"
#include "../common/text_circuit.h"

namespace {

const char kDeck[] =
    "targets\n"
    ".param RLOAD=2k\n"
    ".func TWICE(x) {2*x}\n"
    "V1 in 0 PULSE(0 1 0 1n 1n 1u 2u)\n"
    "I1 0 b SIN(0 1m 1k)\n"
    "R1 in a 1k\n"
    "R2 a 0 {RLOAD}\n"
    "C1 a 0 1n\n"
    "D1 a b DMOD\n"
    "M1 b a 0 0 NM L=1u W=10u\n"
    "T1 b 0 c 0 ZO=50 TD=1n\n"
    "R3 c 0 50\n"
    ".model DMOD D(IS=1e-14 RS=1)\n"
    ".model NM NMOS(VTO=0.7 KP=1e-4)\n"
    ".tran 1n 10n\n"
    ".end\n";

std::vector<std::string> Targets(kv::NetlistCircuit& c, uint32_t kind) {
  kv::ParamNameList list;
  kv::ListStepTargets(c, kind, list);
  return list.Names();
}

std::vector<std::string> Params(kv::NetlistCircuit& c, uint32_t kind, const std::string& target) {
  kv::ParamNameList list;
  kv::ListStepParameters(c, kind, target, list);
  return list.Names();
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

TEST(StepTargets, PartsModelsAndSymbols) {
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(kDeck), 0) << t.Messages();
  const auto parts = Targets(t.circuit(), kv::kStepComponent);
  for (const char* p : {"V1", "I1", "R1", "R2", "C1", "D1", "M1", "T1", "R3"}) EXPECT_TRUE(Has(parts, p)) << p;
  const auto models = Targets(t.circuit(), kv::kStepModel);
  EXPECT_TRUE(Has(models, "D DMOD"));
  EXPECT_TRUE(Has(models, "NMOS NM"));
  // Only plain symbols step: a function does not.
  EXPECT_EQ(Targets(t.circuit(), kv::kStepSymbolic), std::vector<std::string>{"RLOAD"});
}

// Each row: target, kind, the first parameters offered, one that must not be.
struct ParamCase {
  const char* target;
  uint32_t kind;
  std::vector<std::string> first;
  const char* absent;
};

TEST(StepTargets, ParametersOfEachTarget) {
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(kDeck), 0) << t.Messages();
  const ParamCase cases[] = {
      {"R1", kv::kStepComponent, {"Value"}, "dc.value"},
      // A pulse source: its DC and AC values, then its pulse keywords only.
      {"V1", kv::kStepComponent, {"dc.value", "ac.magval", "ac.phaseval", "pulse.v1", "pulse.v2"}, "sin.vo"},
      // A current source spells its keywords with i.
      {"I1", kv::kStepComponent, {"dc.value", "ac.magval", "ac.phaseval", "sin.io", "sin.ia"}, "sin.vo"},
      // A MOSFET's geometry, then its model's parameters without the
      // model's temperatures.
      {"M1", kv::kStepComponent, {"value.m", "value.l", "value.w", "value.ad"}, "T_ABS"},
      {"D1", kv::kStepComponent, {"LEVEL", "IS"}, "T_MEASURED"},
      {"T1", kv::kStepComponent, {"value.z0", "value.td", "value.f", "value.nl"}, "value.len"},
      {"D DMOD", kv::kStepModel, {"LEVEL", "IS"}, "Value"},
      {"RLOAD", kv::kStepSymbolic, {}, "Value"},
  };
  for (const ParamCase& k : cases) {
    const auto p = Params(t.circuit(), k.kind, k.target);
    ASSERT_GE(p.size(), k.first.size()) << k.target;
    for (size_t i = 0; i < k.first.size(); ++i) EXPECT_EQ(p[i], k.first[i]) << k.target << " " << i;
    EXPECT_FALSE(Has(p, k.absent)) << k.target;
  }
  // The model's own list keeps its temperatures.
  EXPECT_TRUE(Has(Params(t.circuit(), kv::kStepModel, "D DMOD"), "T_MEASURED"));
}

}  // namespace
