// Curve rows as the Analysis Limits grid edits them: range columns with
// their grid spacings, curve numbers and default styles of added rows, the
// column popups and the wrapping of an expression in a curve function.
#include <gtest/gtest.h>

#include "circuit/analysis_records.h"
#include "core/preferences.h"
#include "plot/curve_rows.h"

using namespace kv;

namespace {

TEST(CurveRows, RangeColumnsSplitAtTopLevelCommas) {
  struct Case {
    const char* typed;
    const char* range;
    const char* grid;
    const char* bold;
    const char* shown;
  } cases[] = {
      {"10,0,1,5", "10,0", "1", "5", "10,0,1,5"},
      {"10", "10", "", "", "10"},
      {" 5 , -5 ", "5 , -5", "", "", "5 , -5"},
      // A comma inside a call's parentheses is no separator.
      {"max(1,2),0,0.5", "max(1,2),0", "0.5", "", "max(1,2),0,0.5"},
      {"Auto", "Auto", "", "", "Auto"},
  };
  for (const Case& c : cases) {
    AnalysisCurveRow row;
    EXPECT_TRUE(SetRowColumnText(row, kColumnYRange, c.typed)) << c.typed;
    EXPECT_EQ(row.yRange, c.range) << c.typed;
    EXPECT_EQ(row.rangeGridY, c.grid) << c.typed;
    EXPECT_EQ(row.rangeBoldY, c.bold) << c.typed;
    EXPECT_EQ(GetRowColumnText(row, kColumnYRange), c.shown) << c.typed;
    EXPECT_FALSE(SetRowColumnText(row, kColumnYRange, c.shown)) << "the same text again changes nothing";
  }
  // A stored range without a low end shows it as 0 before its grid.
  AnalysisCurveRow row;
  row.xRange = "10";
  row.rangeGridX = "2";
  EXPECT_EQ(GetRowColumnText(row, kColumnXRange), "10,0,2");
}

TEST(CurveRows, AddedRowsTakeTheNextCurveNumberAndTheirDefaultStyle) {
  std::vector<AnalysisCurveRow> rows(3);
  rows[0].aliasId = 1, rows[1].aliasId = 2, rows[2].aliasId = 4;
  rows[1].options = kRowOutput | kRowLinearY | 0x1f;
  rows[1].yExpr = "V(OUT)";
  rows[1].plotGroup = '2';
  rows[1].vfmtY = "4e";
  EXPECT_EQ(NextCurveNumber(rows), 3);
  const int at = InsertCurveRow(rows, 2, 0);
  ASSERT_EQ(at, 2);
  ASSERT_EQ(rows.size(), 4u);
  const AnalysisCurveRow& added = rows[2];
  EXPECT_EQ(added.aliasId, 3);
  EXPECT_EQ(added.yExpr, "V(OUT)");
  EXPECT_EQ(added.plotGroup, '2');
  EXPECT_EQ(added.options, kRowOutput | kRowLinearY);
  EXPECT_EQ(added.xRange, "Auto");
  EXPECT_EQ(added.yRange, "Auto");
  EXPECT_EQ(added.lineColour, DefaultCurveColour(2));
  // Its own number format kept, the defaults for the empty ones.
  const Preferences& p = GetPreferences();
  EXPECT_EQ(added.vfmtY, "4e");
  EXPECT_EQ(added.vfmtX, p.g2dValueFormat[0].text);
  EXPECT_EQ(added.sfmtX, p.g2dScaleFormat[0].text);
  EXPECT_EQ(added.sfmtY, p.g2dScaleFormat[1].text);
  EXPECT_EQ(rows[3].aliasId, 4);
  // The first row of an empty list: linear axes, but the frequency axis of
  // an AC plot, which runs over decades.
  for (int analysis : {0, 1, 2}) {
    std::vector<AnalysisCurveRow> none;
    InsertCurveRow(none, 0, analysis);
    EXPECT_EQ(none[0].options, analysis == 1 ? kRowLinearY : kRowLinearX | kRowLinearY) << analysis;
  }
  // Styles repeat every ten rows: blue, red, green, magenta, black.
  EXPECT_EQ(DefaultCurveColour(0), 12);
  EXPECT_EQ(DefaultCurveColour(10), DefaultCurveColour(0));
  EXPECT_EQ(DefaultCurveColour(4), 0);
}

TEST(CurveRows, ColumnPopupsListTheFixedEntriesThenEachRowsTextOnce) {
  std::vector<AnalysisCurveRow> rows(4);
  rows[0].xRange = "Auto", rows[1].xRange = "1m,0", rows[2].xRange = "1M,0", rows[3].xRange = "TMAX,TMIN";
  rows[0].yExpr = "V(A)", rows[1].yExpr = "", rows[2].yExpr = "v(a)", rows[3].yExpr = "I(R1)";
  using V = std::vector<std::string>;
  EXPECT_EQ(ColumnPopupEntries(rows, 0, kColumnXRange), (V{"Auto", "TMAX,TMIN", "1m,0"}));
  EXPECT_EQ(ColumnPopupEntries(rows, 1, kColumnXRange), (V{"Auto", "FMAX,FMIN", "1m,0"}));
  EXPECT_EQ(ColumnPopupEntries(rows, 0, kColumnY), (V{"V(A)", "I(R1)"}));
  EXPECT_EQ(ColumnPopupEntries(rows, 2, kColumnX), (V{"DCINPUT1"}));
  const V group = ColumnPopupEntries(rows, 0, kColumnGroup);
  ASSERT_EQ(group.size(), 10u);
  EXPECT_EQ(group.front(), "None");
  EXPECT_EQ(group.back(), "9");
}

TEST(CurveRows, WrappingInACurveFunction) {
  struct Case {
    const char* expression;
    const char* function;
    const char* x;
    const char* wrapped;
  } cases[] = {
      {"v(1)", "ATAN2", "T", "ATAN2(v(1),?)"},
      {"v(1)", "SUM", "T", "SUM(v(1),T)"},
      {"", "SUM", "T", "SUM(?,T)"},
      {"  v(1) ", "DB", "F", "DB(v(1))"},
      {"v(1)", "CS", "F", "CS(v(1),f)"},
      {"v(1)", "CC", "T", "CC(v(1),t)"},
      {"v(1)", "RND", "T", "RND"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapInCurveFunction(c.expression, c.function, c.x), c.wrapped) << c.function;
}

}  // namespace
