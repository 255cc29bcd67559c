// The sensitivity of SPICE text circuits' operating points to their part
// values and model parameters, each raised by 0.1 %: a divider against its
// closed form (the forward difference at 1.001 exactly) and ngspice's
// .sens, a BJT bias network against ngspice's operating points at the
// parameter 1e-4 above and below (central differences; ngspice's .sens
// fails on this circuit).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "app_fixture.h"
#include "core/c_locale.h"
#include "circuit/analysis_records.h"
#include "platform/program_folder.h"
#include "plot/analysis_window.h"
#include "plot/sensitivity.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

class Sensitivity : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_NE(Start(), nullptr);
  }
  void TearDown() override {
    LeaveAnalysisMode();
    AppFixture::TearDown();
  }
  CTxtDraw* OpenDeck(const std::string& deck) {
    const std::string path = ProgramFolder() + "/sens.ckt";
    std::ofstream(path, std::ios::binary) << deck;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
    PumpPendingMessages();
    return frame ? frame->TextView() : nullptr;
  }
  static double Value(const std::string& text) { return AtofC(text.c_str()); }
};

TEST_F(Sensitivity, DividerAgainstItsClosedForm) {
  CTxtDraw* v = OpenDeck("divider\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 3k\n.end\n");
  ASSERT_NE(v, nullptr);
  // Two outputs (the second empty, the third the current): V(OUT) = 10 R2 /
  // (R1 + R2). R1 = 1000 becomes 1001 (dx = -1); ngspice's .sens gives the
  // derivatives -1.875e-3 and 6.25e-4 per ohm, 0.75 per volt.
  const std::vector<std::string> outputs = {"V(OUT)", "", "I(V1)"};
  const std::vector<SensitivityInput> inputs = {
      {"R1", "Value", kStepComponent}, {"R2", "Value", kStepComponent}, {"V1", "Value", kStepComponent}};
  const auto rows = CalculateSensitivity(v, outputs, inputs);
  ASSERT_EQ(rows.size(), 3u);
  const auto vout = [](double r1, double r2, double v1) { return v1 * r2 / (r1 + r2); };
  struct Expect {
    double x0, x1, ngspice;
  };
  const Expect expect[] = {{1000, 1001, -1.875e-3}, {3000, 3003, 6.249994e-4}, {10, 10.01, 0.75}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(inputs[size_t(i)].target);
    const SensitivityRow& row = rows[size_t(i)];
    ASSERT_EQ(row.error, 0);
    EXPECT_DOUBLE_EQ(row.nominal, expect[i].x0);
    double args[3] = {1000, 3000, 10};
    const double y0 = vout(args[0], args[1], args[2]);
    args[i] = expect[i].x1;
    const double s = (vout(args[0], args[1], args[2]) - y0) / (expect[i].x1 - expect[i].x0);
    ASSERT_EQ(row.absolute.size(), 3u);
    EXPECT_NEAR(Value(row.absolute[0]), s, std::fabs(s) * 1e-5) << row.absolute[0];
    EXPECT_NEAR(Value(row.absolute[0]), expect[i].ngspice, std::fabs(expect[i].ngspice) * 2e-3);
    EXPECT_NEAR(Value(row.relative[0]), expect[i].x0 / y0 * s, std::fabs(expect[i].x0 / y0 * s) * 1e-5);
    EXPECT_EQ(row.absolute[1], "");
    EXPECT_EQ(row.relative[1], "");
    EXPECT_FALSE(row.absolute[2].empty());
  }
  // R2 only raises the current's magnitude: I(V1) = -10 / (R1 + R2).
  EXPECT_NEAR(Value(rows[1].absolute[2]), 10.0 / (4000.0 * 4003.0), 1e-5 * 10.0 / (4000.0 * 4003.0));
}

TEST_F(Sensitivity, BjtBiasNetworkAgainstNgspice) {
  CTxtDraw* v = OpenDeck(
      "bjt bias\nVCC vcc 0 DC 12\nRB1 vcc b 100k\nRB2 b 0 22k\nRC vcc c 4.7k\nRE e 0 1k\nQ1 c b e QN\n"
      ".model QN NPN(IS=1e-14 BF=100 VAF=75)\n.end\n");
  ASSERT_NE(v, nullptr);
  struct Case {
    SensitivityInput input;
    double derivative, relative;  // ngspice, d V(C) / dx and x / V(C) of it
  };
  const Case cases[] = {
      {{"RB1", "Value", kStepComponent}, 6.9884406e-05, 1.1622959},
      {{"RB2", "Value", kStepComponent}, -0.00027947665, -1.0225973},
      {{"RC", "Value", kStepComponent}, -0.0012580007, -0.98336593},
      {{"RE", "Value", kStepComponent}, 0.0049730573, 0.82710355},
      {{"NPN QN", "BF", kStepModel}, -0.0088668467, -0.14747066},
  };
  std::vector<SensitivityInput> inputs;
  for (const Case& c : cases) inputs.push_back(c.input);
  const auto rows = CalculateSensitivity(v, {"V(C)"}, inputs);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].input.target);
    ASSERT_EQ(rows[i].error, 0);
    // A forward difference of 0.1 % against the derivative.
    EXPECT_NEAR(Value(rows[i].absolute[0]), cases[i].derivative, std::fabs(cases[i].derivative) * 3e-3)
        << rows[i].absolute[0];
    EXPECT_NEAR(Value(rows[i].relative[0]), cases[i].relative, std::fabs(cases[i].relative) * 3e-3)
        << rows[i].relative[0];
  }
}

}  // namespace

namespace {

// An input at 0 has no relative change: "N/A" and no run; an output that
// cannot be evaluated reads "error" and ends the inputs after the first.
TEST_F(Sensitivity, InputsAtZeroAndFailingOutputs) {
  CTxtDraw* v = OpenDeck(
      "diode\nV1 in 0 DC 5\nR1 in a 1k\nD1 a 0 DX\n.model DX D(IS=1e-14 RS=0)\n.end\n");
  ASSERT_NE(v, nullptr);
  const std::vector<SensitivityInput> inputs = {{"R1", "Value", kStepComponent}, {"D DX", "RS", kStepModel}};
  const auto failing = CalculateSensitivity(v, {"V(A)", "V(X9)"}, inputs);
  ASSERT_EQ(failing.size(), 1u);
  EXPECT_EQ(failing[0].absolute[1], "error");
  EXPECT_EQ(failing[0].relative[1], "error");
  // The diode's voltage falls as R1 grows: about -(nVt / R1) / (R1 + rd).
  EXPECT_LT(AtofC(failing[0].absolute[0].c_str()), 0.0);
  const auto rows = CalculateSensitivity(v, {"V(A)"}, inputs);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].nominal, 0.0);
  EXPECT_EQ(rows[1].absolute, std::vector<std::string>{"N/A"});
  EXPECT_EQ(rows[1].relative, std::vector<std::string>{"N/A"});
}

}  // namespace
