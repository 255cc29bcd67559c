// Limits texts turned into numbers, and the defaults an analysis gets.
#include <gtest/gtest.h>

#include "analysis/limits_fields.h"
#include "analysis/run_control.h"
#include "circuit/analysis_records.h"

namespace kv {
namespace {

// One row of the table below. In "10,,2" the blank middle part leaves second at 0 and is not
// counted, so the count is 2 although the last value lands in third.
struct TextCase {
  const char* text;
  int asked;  // values asked for: 1, 2 or 3
  double first, second, third;
  int count;
  bool error;
};

// Each row: a text, how many values are asked, the values and count given.
constexpr TextCase kTexts[] = {
    {"1E8,1Meg", 2, 1e8, 1e6, 0, 2, false},
    {"10", 2, 10, 0, 0, 1, false},
    {"10,,2", 3, 10, 0, 2, 2, false},
    {"10,0,.5", 3, 10, 0, 0.5, 3, false},
    {"1u", 1, 1e-6, 0, 0, 1, false},
    {"2*3m,(1,2)", 2, 6e-3, 0, 0, 1, true},  // the comma inside parentheses stays with its part
    {"abc", 1, 0, 0, 0, 0, true},
};

TEST(LimitsText, EvaluatesTopLevelCommaParts) {
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.text);
    double a = 0, b = 0, d = 0;
    int count = -1;
    // Values not asked for are passed as null. The count starts at -1, so a successful call that
    // failed to set it would not pass.
    const int code = EvaluateLimitsText(c.text, &a, c.asked > 1 ? &b : nullptr, c.asked > 2 ? &d : nullptr, &count);
    EXPECT_EQ(code != 0, c.error);
    // A failed text with one value asked has nothing more to check. With two asked, the part
    // before the failure must still be delivered: "2*3m,(1,2)" gives 6e-3 first.
    if (c.error && c.asked == 1) continue;
    EXPECT_DOUBLE_EQ(a, c.first);
    if (!c.error) {
      EXPECT_DOUBLE_EQ(b, c.second);
      EXPECT_DOUBLE_EQ(d, c.third);
      EXPECT_EQ(count, c.count);
    }
  }
}

// A number below the minimum and a text that is no number both give 5, while 100.7 loses its
// fraction and gives 100.
TEST(LimitsText, PointsAreAtLeastFive) {
  struct Case {
    const char* text;
    int points;
  };
  for (const Case& c : {Case{"3", 5}, Case{"xyz", 5}, Case{"100.7", 100}, Case{"51", 51}}) {
    // Cleared for each text, so that flags left by one case cannot affect the next.
    ClearRunFlags();
    CTransientLimits limits;
    limits.fields[2] = c.text;
    EXPECT_EQ(GetPointsField(limits, 2, nullptr), c.points) << c.text;
  }
  ClearRunFlags();
}

TEST(DefaultLimits, NewAnalysesGetTheirDefaultTexts) {
  CircuitAnalysisState state;
  EXPECT_TRUE(SetDefaultAnalysisLimits(state, 1, {}));
  EXPECT_EQ(state.ac.fields, (std::vector<std::string>{"1E8,1Meg", "51", "27", "5", "NONE", "2"}));
  SetDefaultAnalysisLimits(state, 2, {});
  EXPECT_EQ(state.dc.fields[2], "10,0,.5");
  EXPECT_EQ(state.dc.fields[0], "");
  EXPECT_EQ(state.dc.fields[1], "");
  // Typed texts stay.
  state.transient.fields[0] = "5m";
  // Filling works field by field: the typed field 0 is kept while the blank field 1 still receives
  // its default.
  SetDefaultAnalysisLimits(state, 0, {});
  EXPECT_EQ(state.transient.fields[0], "5m");
  EXPECT_EQ(state.transient.fields[1], "0");
}

// A row marked for plotting but with no expressions set, which is what the default fill completes.
AnalysisCurveRow PlottedRow() {
  AnalysisCurveRow row;
  row.plotGroup = '1';
  return row;
}

// The node named "3" stands second in the list but is used last, after A and B, because its name
// is only a number.
TEST(DefaultLimits, EmptyRowsTakeNodesLabelledFirst) {
  const std::vector<NodeNameItem> nodes = {{1, "A", false}, {2, "3", false}, {3, "B", false}};
  CircuitAnalysisState state;
  state.rows[0] = {PlottedRow(), PlottedRow(), PlottedRow(), PlottedRow()};
  SetDefaultAnalysisLimits(state, 0, nodes);
  EXPECT_EQ(state.rows[0][0].yExpr, "v(A)");
  EXPECT_EQ(state.rows[0][1].yExpr, "v(B)");
  EXPECT_EQ(state.rows[0][2].yExpr, "v(3)");
  EXPECT_EQ(state.rows[0][0].xExpr, "T");
  EXPECT_EQ(state.rows[0][0].yRange, "Auto");
  // No node is left for the fourth row: it is not plotted.
  EXPECT_EQ(state.rows[0][3].yExpr, "");
  EXPECT_NE(state.rows[0][3].plotGroup, '1');
}

// Rows go in pairs, magnitude then phase, so row 2 starts the second node.
TEST(DefaultLimits, AcRowsShowMagnitudeAndPhaseOfEachNode) {
  const std::vector<NodeNameItem> nodes = {{1, "IN", false}, {2, "OUT", false}};
  CircuitAnalysisState state;
  state.rows[1] = {PlottedRow(), PlottedRow(), PlottedRow()};
  SetDefaultAnalysisLimits(state, 1, nodes);
  EXPECT_EQ(state.rows[1][0].yExpr, "db(v(IN))");
  EXPECT_EQ(state.rows[1][1].yExpr, "ph(v(IN))");
  EXPECT_EQ(state.rows[1][2].yExpr, "db(v(OUT))");
  EXPECT_EQ(state.rows[1][2].xExpr, "F");

  // Only rows 0 and 2 need filling: both show the first node's magnitude.
  CircuitAnalysisState other;
  // Row 1 already has an expression, so no phase row is filled between the two magnitudes and row
  // 2 does not move on to OUT as it did above.
  other.rows[1] = {PlottedRow(), PlottedRow(), PlottedRow()};
  other.rows[1][1].yExpr = "v(OUT)";
  SetDefaultAnalysisLimits(other, 1, nodes);
  EXPECT_EQ(other.rows[1][0].yExpr, "db(v(IN))");
  EXPECT_EQ(other.rows[1][2].yExpr, "db(v(IN))");
}

}  // namespace
}  // namespace kv
