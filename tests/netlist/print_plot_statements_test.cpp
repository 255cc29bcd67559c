// .PRINT and .PLOT statements written from the curve rows of an analysis:
// which rows take part, the item brackets, the .PLOT range, the folding at
// the line width, and their place in the rewritten text page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "circuit/analysis_records.h"
#include "core/value_lists.h"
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

// A text read and written back with nothing changed in between keeps its
// analysis: each row: the text, its analysis, and the statements the
// rewritten page must hold (a .TRAN whose TSTEP bounds the step, being under
// a fiftieth of the range, is written with that bound as its TMAX).
struct RoundTripCase {
  const char* name;
  const char* text;
  int analysis;
  std::vector<const char*> statements;
};
const RoundTripCase kRoundTrips[] = {
    {"transient output",
     "rt\nV1 1 0 1\nR1 1 2 1k\nR2 2 0 1k\n.TRAN 1N 1U\n.PRINT TRAN V(1) V(2)\n.PLOT TRAN V(2)\n.END\n", 0,
     {".TRAN 1e-09 1e-06 0 1e-09 ", ".PLOT TRAN V(2)", ".PRINT TRAN V(1)"}},
    {"noise analysis",
     "rt\nV1 1 0 DC 0 AC 1\nR1 1 2 1k\nR2 2 0 1k\n.AC DEC 10 1 1MEG\n.NOISE V(2) V1 10\n.PRINT NOISE ONOISE\n.END\n",
     1, {".AC DEC 10 1 1e+06", ".NOISE V(2) V1 10", ".PRINT NOISE ONOISE"}},
    {"DC sweep",
     "rt\nV1 1 0 1\nR1 1 2 1k\nR2 2 0 1k\n.DC V1 0 10 1\n.PRINT DC V(2)\n.END\n", 2,
     {".DC LIN V1 0 10 1", ".PRINT DC V(2)"}},
    {"plot with a range",
     "rt\nV1 1 0 1\nR1 1 2 1k\nR2 2 0 1k\n.TRAN 1N 1U\n.PLOT TRAN V(1) V(2) 0,2\n.END\n", 0,
     {".TRAN 1e-09 1e-06 0 1e-09 ", ".PLOT TRAN V(1) V(2) 0,2"}},
    {"lower-case statements", "rt\nV1 1 0 1\nR1 1 2 1k\nR2 2 0 1k\n.tran 1n 1u\n.print tran v(2)\n.end\n", 0,
     {".TRAN 1e-09 1e-06 0 1e-09 ", ".PRINT TRAN V(2)"}},
};

class TextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TextRoundTrip, KeepsTheAnalysisStatements) {
  const RoundTripCase& t = GetParam();
  kv::NetlistCircuit c;
  c.currentAnalysis = t.analysis;
  ASSERT_EQ(c.ReadSpiceText(t.text, "rt.cir"), 0);
  kv::TextPage page(kv::NormalizeLineBreaks(t.text));
  ASSERT_EQ(kv::WriteLimitsToText(page, t.analysis, *c.analysis, c.temperatureFromTemp), 0);
  std::vector<std::string> lines;
  for (int i = 0; i < page.GetTextLineCount(); ++i) lines.push_back(page.GetTextLine(i));
  // The new statements stand before .END and replace the old ones (SPICE
  // reads statements without regard to letter case).
  auto upper = [](std::string s) {
    for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  const auto end = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return upper(l) == ".END"; });
  for (const char* s : t.statements) EXPECT_NE(std::find(lines.begin(), end, s), end) << s << "\n" << page.Text();
  const std::string keyword = std::string(t.statements[0]).substr(0, std::string(t.statements[0]).find(' ') + 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return upper(l).rfind(keyword, 0) == 0; }),
            1) << page.Text();
  // Read again, the analysis is the one the text held.
  kv::NetlistCircuit again;
  again.currentAnalysis = t.analysis;
  ASSERT_EQ(again.ReadSpiceText(page.Text(), "rt.cir"), 0);
  // Each output keeps whether it is plotted and whether it is printed, and
  // its Y range (the plot groups are numbered afresh in the order of the
  // statements).
  auto outputs = [](const std::vector<kv::AnalysisCurveRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
      out.push_back(r.yExpr + (r.plotGroup >= '1' && r.plotGroup <= '9' ? " plotted" : "") +
                    ((r.options & kv::kRowOutput) ? " printed" : "") + " range " + r.yRange);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(outputs(again.analysis->rows[size_t(t.analysis)]), outputs(c.analysis->rows[size_t(t.analysis)]))
      << page.Text();
  // The limits hold the same values (numbers may be written differently).
  const auto& a = again.analysis->Limits(t.analysis).fields;
  const auto& b = c.analysis->Limits(t.analysis).fields;
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (b[i].empty()) continue;  // an empty temperature is written as 27
    int na = 0, nb = 0, ca = 0, cb = 0;
    double* va = kv::ParseValueList(a[i].c_str(), &na, &ca);
    double* vb = kv::ParseValueList(b[i].c_str(), &nb, &cb);
    if (!ca && !cb && va && vb) {
      EXPECT_EQ(std::vector<double>(va, va + na), std::vector<double>(vb, vb + nb)) << i;
    } else {
      EXPECT_EQ(a[i], b[i]) << i;
    }
    delete[] va;
    delete[] vb;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextRoundTrip, ::testing::ValuesIn(kRoundTrips), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace

