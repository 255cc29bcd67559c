// The curve rows of an analysis as the Analysis Limits grid shows and edits
// them: the texts of its five columns (a range column holds
// high[,low[,grid[,bold grid]]]), rows added and deleted, the entries of a
// column's popup, and the wrapping of an expression in a curve function
// chosen from the variables menu.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct AnalysisCurveRow;

// Grid columns: plot group, X and Y expressions, X and Y ranges.
enum CurveColumn : int { kColumnGroup = 0, kColumnX = 1, kColumnY = 2, kColumnXRange = 3, kColumnYRange = 4 };
constexpr int kCurveColumns = 5;

std::string GetRowColumnText(const AnalysisCurveRow& row, int column);
// Stores a column's text (a range split into range, grid and bold grid at
// its top-level commas, each part trimmed); true when anything changed.
bool SetRowColumnText(AnalysisCurveRow& row, int column, const std::string& text);

// Add: a copy of the row before `at` inserted at `at` (clamped to the row
// count) with only its OUTPUT and axis-scale flags, the default style of
// its index, the default number formats where it has none, the next curve
// number and "Auto" for empty ranges. Returns the index of the new row.
int InsertCurveRow(std::vector<AnalysisCurveRow>& rows, int at, int analysis);

// The entries of a column's popup: the fixed ones ("None" and 1-9 for the
// plot group; "Auto" and "TMAX,TMIN" or "FMAX,FMIN" for the ranges;
// "DCINPUT1" for a DC X expression), then every row's distinct text.
std::vector<std::string> ColumnPopupEntries(const std::vector<AnalysisCurveRow>& rows, int analysis, int column);

// An expression wrapped in a curve function: SUM(e,x), RND, CS(e,f) and
// COH(e,f), CC(e,t), else FUNC(e) with ",?" for every further required
// argument; an empty expression is "?".
std::string WrapInCurveFunction(const std::string& expression, const std::string& function,
                                const std::string& xText);

// The functions of the expression language a curve can be wrapped in, in
// the order of the language's table.
std::vector<std::string> CurveFunctionNames();

}  // namespace kv
