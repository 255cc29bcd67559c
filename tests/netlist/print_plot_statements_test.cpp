// .PRINT and .PLOT statements written from the curve rows of an analysis:
// which rows take part, the item brackets, the .PLOT range, the folding at
// the line width, and their place in the rewritten text page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/analysis_records.h"
#include "netlist/analysis_statements.h"
#include "netlist/netlist_circuit.h"
#include "netlist/spice_text.h"

namespace {

kv::AnalysisCurveRow Row(const char* y, char group, bool numeric, const char* yRange = "Auto") {
  kv::AnalysisCurveRow r;
  r.xExpr = "T";
  r.yExpr = y;
  r.xRange = "Auto";
  r.yRange = yRange;
  r.plotGroup = group;
  r.options = numeric ? kv::kRowOutput : 0;
  return r;
}

struct PrintPlotCase {
  const char* name;
  std::vector<kv::AnalysisCurveRow> rows;
  bool print;
  char group;
  int width;
  const char* statement;  // "" for no statement
  int continuations;
};

const PrintPlotCase kCases[] = {
    {"plot with a range ends low,high", {Row("V(out)", '1', false, "5,-5")}, false, '1', 80,
     ".PLOT TRAN V(out) -5,5", 0},
    {"plot range without a comma has low 0", {Row("V(out)", '1', false, "5")}, false, '1', 80,
     ".PLOT TRAN V(out) 0,5", 0},
    {"auto range adds nothing", {Row("V(out)", '1', false, "AUTO")}, false, '1', 80, ".PLOT TRAN V(out)", 0},
    {"n/a range adds nothing", {Row("V(out)", '1', false, "N/A")}, false, '1', 80, ".PLOT TRAN V(out)", 0},
    {"plot range is that of the last row",
     {Row("V(a)", '1', false, "1,0"), Row("V(b)", '2', false, "9,8"), Row("V(c)", '1', false, "3,-3")},
     false, '1', 80, ".PLOT TRAN V(a) V(c) -3,3", 0},
    {"expression that is no single call is bracketed", {Row("V(a)-V(b)", '1', false)}, false, '1', 80,
     ".PLOT TRAN (V(a)-V(b))", 0},
    {"two calls side by side are bracketed", {Row("V(a)*I(R1)", '1', false)}, false, '1', 80,
     ".PLOT TRAN (V(a)*I(R1))", 0},
    {"a plain name stays bare", {Row("T", '1', false)}, false, '1', 80, ".PLOT TRAN T", 0},
    {"print takes only numeric-output rows of the group",
     {Row("V(a)", '1', true), Row("V(b)", '1', false)}, true, '1', 80, ".PRINT TRAN V(a)", 0},
    {"group 0 prints numeric rows without a plot group",
     {Row("V(a)", 0, true), Row("V(b)", 0, false), Row("V(c)", '2', true)}, true, '0', 80,
     ".PRINT TRAN V(a)", 0},
    {"no row of the group gives no statement", {Row("V(a)", '2', false)}, false, '1', 80, "", 0},
    // ".PRINT TRAN V(a)" is 16 wide; 16 + 1 + 5 passes 20.
    {"item past the width starts a continuation line",
     {Row("V(a)", '1', true), Row("V(bb)", '1', true), Row("V(c)", '1', true)}, true, '1', 20,
     ".PRINT TRAN V(a)\n+ V(bb) V(c)", 1},
    {"item that just fits stays on the line", {Row("V(a)", '1', true), Row("V(b)", '1', true)}, true, '1',
     21, ".PRINT TRAN V(a) V(b)", 0},
};

class PrintPlotLines : public ::testing::TestWithParam<PrintPlotCase> {};

TEST_P(PrintPlotLines, Statement) {
  const PrintPlotCase& t = GetParam();
  kv::CircuitAnalysisState state;
  state.rows[0] = t.rows;
  int continuations = -1;
  EXPECT_EQ(kv::BuildPrintPlotLines(state, 0, nullptr, false, t.print, continuations, t.group, t.width),
            t.statement);
  EXPECT_EQ(continuations, t.continuations);
}

INSTANTIATE_TEST_SUITE_P(Rows, PrintPlotLines, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(PrintPlotLines, AutoScaleRangesOptionDropsThePlotRange) {
  kv::CircuitAnalysisState state;
  state.rows[0] = {Row("V(out)", '1', false, "5,-5")};
  state.transient.option |= 0x8000;
  int continuations = 0;
  EXPECT_EQ(kv::BuildPrintPlotLines(state, 0, nullptr, false, false, continuations, '1', 80),
            ".PLOT TRAN V(out)");
}

TEST(PrintPlotLines, NoiseCurveTurnsTheAnalysisWordToNoise) {
  kv::CircuitAnalysisState state;
  state.rows[1] = {Row("onoise", '1', true)};
  EXPECT_TRUE(kv::HasNoiseCurve(state, 1, nullptr));
  EXPECT_FALSE(kv::HasNoiseCurve(state, 0, nullptr));
  int continuations = 0;
  EXPECT_EQ(kv::BuildPrintPlotLines(state, 1, nullptr, false, true, continuations, '1', 80),
            ".PRINT NOISE onoise");
  state.rows[1] = {Row("V(out)", '1', true)};
  EXPECT_FALSE(kv::HasNoiseCurve(state, 1, nullptr));
  EXPECT_EQ(kv::BuildPrintPlotLines(state, 1, nullptr, false, true, continuations, '1', 80),
            ".PRINT AC V(out)");
}

// Closing the transient window: the transient .PRINT goes, the DC one stays,
// the new statements go before .END: .TRAN, .TEMP, the .PLOT of group 1,
// then the .PRINT of the numeric rows without a group.
TEST(PrintPlotLines, TextPageRewriteReplacesTheAnalysisOutput) {
  kv::TextPage page(
      "title\r\nV1 1 0 1\r\n.PRINT TRAN V(1)\r\n+ V(2)\r\n.PRINT DC V(2)\r\n.PLOT AC V(1)\r\n.END\r\n");
  kv::CircuitAnalysisState state;
  state.transient.fields[kv::kTranTimeRange] = "1u";
  state.transient.fields[kv::kTranNumberOfPoints] = "51";
  state.transient.fields[kv::kTranTemperature] = "27";
  state.rows[0] = {Row("V(1)", '1', false, "2,-1"), Row("V(2)", 0, true)};
  const bool fromTemp[3] = {false, false, false};
  ASSERT_EQ(kv::WriteLimitsToText(page, 0, state, fromTemp), 0);
  EXPECT_EQ(page.Text(),
            "title\r\nV1 1 0 1\r\n.PRINT DC V(2)\r\n.PLOT AC V(1)\r\n.TRAN 2e-08 1e-06 0 \r\n.TEMP 27\r\n"
            ".PLOT TRAN V(1) -1,2\r\n.PRINT TRAN V(2)\r\n.END\r\n");
}

// A statement folded at the width takes one page line per statement line:
// at width 20, ".PLOT TRAN V(a)" (15) + 1 + "V(bb)" (5) passes it as well.
TEST(PrintPlotLines, TextPageRewriteKeepsContinuationLines) {
  kv::TextPage page("title\r\n.END\r\n");
  kv::CircuitAnalysisState state;
  state.transient.fields[kv::kTranTimeRange] = "1u";
  state.transient.fields[kv::kTranNumberOfPoints] = "51";
  state.transient.fields[kv::kTranTemperature] = "27";
  state.rows[0] = {Row("V(a)", '1', true), Row("V(bb)", '1', true)};
  const bool fromTemp[3] = {false, false, false};
  ASSERT_EQ(kv::WriteLimitsToText(page, 0, state, fromTemp, nullptr, 20), 0);
  EXPECT_EQ(page.Text(),
            "title\r\n.TRAN 2e-08 1e-06 0 \r\n.TEMP 27\r\n.PLOT TRAN V(a)\r\n+ V(bb)\r\n.PRINT TRAN V(a)\r\n+ V(bb)\r\n"
            ".END\r\n");
}

}  // namespace
