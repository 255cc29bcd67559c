// Runs that fail end with the Parts' message, point at the field at fault,
// and never write results computed from an operating point that failed.
#include <gtest/gtest.h>

#include <cmath>

#include "core/preferences.h"
#include "analysis/transient_run.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The numeric output's value table begins with the header of its X column.
bool HasValueTable(const std::string& output) { return Contains(output, "V(A)\r\n"); }

TEST(RunFailures, SingularMatrixEndsTheRunWithoutResults) {
  // A negative conductance cancels the resistor: node A has no equation.
  const auto r = RunDeck("singular\nV1 in 0 1\nG1 a 0 a 0 -1m\nR1 a 0 1k\nC1 a 0 1n\n.tran 1u 10u\n"
                         ".print tran v(a)\n.end\n",
                         0);
  EXPECT_EQ(r.code, 15055);
  EXPECT_TRUE(Contains(r.messages, "Matrix is singular.")) << r.messages;
  EXPECT_FALSE(HasValueTable(r.numericOutput)) << r.numericOutput;
  ASSERT_EQ(r.curves.size(), 1u);
  EXPECT_TRUE(r.curves[0].runX.empty() || r.curves[0].runX[0].empty());
}

constexpr const char* kHardDeck =
    "hard\n.options itl1=1 itl2=1\nV1 in 0 10\nR1 in a 1\nD1 a 0 dx\nR2 in b 2\nD2 b 0 dx\n"
    ".model dx d(is=1e-14)\n.tran 1u 10u\n.print tran v(a)\n.end\n";

// Without Convergence Assist the operating point fails after source and
// GMIN stepping: the message names the time, the convergence report of every
// failing device reaches the numeric output, and no transient is computed.
TEST(RunFailures, UnconvergedOperatingPointIsReportedNotRun) {
  kv::GetPreferences().convergenceAssist = false;
  const auto r = RunDeck(kHardDeck, 0);
  kv::GetPreferences().convergenceAssist = true;
  EXPECT_EQ(r.code, 15055);
  EXPECT_TRUE(Contains(r.messages, "Failed to converge in specified number of iterations at time=0.")) << r.messages;
  EXPECT_TRUE(Contains(r.numericOutput, "At Time= 0 the following devices failed to converge.")) << r.numericOutput;
  EXPECT_TRUE(Contains(r.numericOutput, "Diode D1 ")) << r.numericOutput;
  EXPECT_TRUE(Contains(r.numericOutput, "Diode D2 ")) << r.numericOutput;
  EXPECT_FALSE(HasValueTable(r.numericOutput));
}

// With Convergence Assist the retries raise ITL1 and the run completes; the
// diode's operating point then matches the hand calculation of the loop
// 10 V = 1 ohm x I + VT ln(I / IS).
TEST(RunFailures, ConvergenceAssistRetriesTheOperatingPoint) {
  const auto r = RunDeck(kHardDeck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_FALSE(r.Y().empty());
  double i = 9.0;
  for (int k = 0; k < 50; ++k) i = (10.0 - 0.025852 * std::log(i / 1e-14)) / 1.0;
  EXPECT_NEAR(r.Y().front(), 10.0 - i, 2e-3);
  EXPECT_TRUE(HasValueTable(r.numericOutput));
  // The circuit keeps the options the retries needed.
  EXPECT_TRUE(Contains(r.documentText, ".OPTIONS ITL1=500 ITL2=1\r\n")) << r.documentText;
}

// A DC sweep whose every point fails even with source and GMIN stepping
// has nothing to show: instead of an empty plot that looks like success,
// the run ends with the value last tried and the convergence report of
// that point reaches the numeric output after its header and limits.
TEST(RunFailures, DcSweepWithNoConvergedPointIsReported) {
  kv::GetPreferences().convergenceAssist = false;
  const auto r = RunDeck("hard\n.options itl1=1 itl2=1\nV1 in 0 10\nR1 in a 1\nD1 a 0 dx\nR2 in b 2\nD2 b 0 dx\n"
                         ".model dx d(is=1e-14)\n.dc V1 8 10 1\n.print dc v(a)\n.end\n",
                         2);
  kv::GetPreferences().convergenceAssist = true;
  EXPECT_EQ(r.code, 15055);
  EXPECT_EQ(r.messages, "Failed to converge at 10.\n\n");
  EXPECT_TRUE(Contains(r.numericOutput, "Variable 1 Range  10,8,1\r\n")) << r.numericOutput;
  EXPECT_TRUE(Contains(r.numericOutput, "Diode D1 failed pn junction test.")) << r.numericOutput;
  EXPECT_TRUE(Contains(r.numericOutput, "Diode D2 failed pn junction test.")) << r.numericOutput;
  EXPECT_FALSE(HasValueTable(r.numericOutput)) << r.numericOutput;
  ASSERT_EQ(r.curves.size(), 1u);
  EXPECT_TRUE(r.curves[0].runX.empty() || r.curves[0].runX[0].empty());
}

// Whichever analysis meets the operating point that does not converge, its
// numeric output opens as every run's does (title line, limits block) and
// the convergence report follows; no value table is written. The DC sweep
// here prints nothing, so its run-end writer has no table to head.
struct OperatingPointFailureCase {
  const char* name;
  const char* analysisLines;
  int analysis;
  const char* title;       // the title line's analysis
  const char* limitsLine;  // a line of the analysis's limits block
};

const OperatingPointFailureCase kOperatingPointFailures[] = {
    {"transient", ".tran 1u 10u\n.print tran v(a)\n", 0, "Transient", "Time Range           10U\r\n"},
    {"ac", ".ac dec 10 1 1meg\n.print ac vm(a)\n", 1, "AC", "Frequency Range  1MEG,1\r\n"},
    {"noise", ".ac dec 10 1 1meg\n.noise v(a) V1\n.print noise onoise\n", 1, "AC", "Noise Input      V1\r\n"},
    {"dc sweep", ".dc V1 8 10 1\n", 2, "DC", "Variable 1 Range  10,8,1\r\n"},
};

TEST(RunFailures, FailedOperatingPointReportFollowsTheLimits) {
  kv::GetPreferences().convergenceAssist = false;
  for (const auto& c : kOperatingPointFailures) {
    SCOPED_TRACE(c.name);
    const auto r = RunDeck(std::string("hard\n.options itl1=1 itl2=1\nV1 in 0 10 AC 1\nR1 in a 1\nD1 a 0 dx\n"
                                       "R2 in b 2\nD2 b 0 dx\n.model dx d(is=1e-14)\n") +
                               c.analysisLines + ".end\n",
                           c.analysis);
    EXPECT_EQ(r.code, 15055);
    const std::string& out = r.numericOutput;
    const size_t title = out.find(std::string(" ") + c.title + " Analysis of deck\r\n"),
                 limits = out.find(c.limitsLine), options = out.find("Run Options"), report = out.find("Diode D1 ");
    ASSERT_NE(title, std::string::npos) << out;
    ASSERT_NE(limits, std::string::npos) << out;
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_LT(title, limits);
    EXPECT_LT(limits, options);
    EXPECT_LT(options, report);
    EXPECT_EQ(out.find("Run Options"), out.rfind("Run Options")) << "one header: " << out;
    EXPECT_FALSE(Contains(out, "DC Operating Point Values")) << out;
  }
  kv::GetPreferences().convergenceAssist = true;
}

struct LimitsErrorCase {
  const char* name;
  int field;
  const char* text;
  const char* message;
};

// Each row: a limits field typed wrong, the message, and the field focused.
const LimitsErrorCase kLimitsErrors[] = {
    {"equal ends", 0, "10u,10u", "Illegal time range."},
    {"negative start", 0, "10u,-1u", "Illegal time range."},
    {"not a value", 0, "1u+", "Operand expected in '1U+'."},
    {"temperature", 3, "20000", "Illegal temperature."},
};

TEST(RunFailures, LimitsErrorsFocusTheirField) {
  for (const auto& c : kLimitsErrors) {
    SCOPED_TRACE(c.name);
    static const LimitsErrorCase* current;
    current = &c;
    const auto r = RunDeck("rc\nR1 a 0 1k\nC1 a 0 1u\n.tran 1u 10u\n.plot tran v(a)\n.end\n", 0, "deck.cir",
                           [](kv::CircuitAnalysisState& s) { s.transient.fields[size_t(current->field)] = current->text; });
    EXPECT_EQ(r.code, 15055);
    EXPECT_TRUE(Contains(r.messages, c.message)) << r.messages;
    ASSERT_EQ(r.focused.size(), 1u);
    EXPECT_EQ(r.focused[0], std::make_tuple(int(kv::kFieldLimits), c.field, -1));
    EXPECT_FALSE(HasValueTable(r.numericOutput));
  }
}

}  // namespace

// A circuit file that is not there is named in the message.
TEST(RunFailures, MissingCircuitFileIsNamed) {
  std::string messages;
  kv::platform::SetMessageCollector(&kvtest::detail::CollectMessage, &messages);
  kv::HeadlessRunOptions options;
  const int code = kv::RunCircuitFile("/nonexistent-folder/missing.cir", options);
  kv::platform::SetMessageCollector(nullptr, nullptr);
  EXPECT_EQ(code, 15055);
  EXPECT_TRUE(Contains(messages, "File not found '/nonexistent-folder/missing.cir'.")) << messages;
}
