/*
 * Converts between a curve row's fields and the texts of its grid cells, creates rows, and builds
 * the choices and wrapped expressions offered while editing them. A range cell is one text over
 * three fields: GetRowColumnText joins them with commas and SetRowColumnText splits them again, so
 * the two must agree on the position of each piece. ColumnPopupEntries reads the rows through
 * GetRowColumnText, so its range entries carry the grid parts too. Nothing is kept between calls;
 * the caller owns the rows.
 */
#include "plot/curve_rows.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "circuit/analysis_records.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "expr/predefined_names.h"

namespace kv {

namespace {

// Works on its own copy with an explicit terminator, so the caller's string stays as it was.
std::string Trimmed(std::string text) {
  text.push_back('\0');
  return TrimBlanks(text.data());
}

// Cuts `rest` at its first comma outside parentheses: the part before it,
// and `rest` keeps what follows (empty without a comma).
std::string CutAtTopLevelComma(std::string& rest, bool* found = nullptr) {
  std::string buffer = rest;
  buffer.push_back('\0');
  char* after = SkipToTopLevelComma(buffer.data());
  // A trailing comma leaves nothing after it, so the shortened head has to reveal it: "5," gives
  // the head "5", one character less than `rest`. This must be tested before `rest` is
  // overwritten.
  const bool comma = *after != '\0' || std::strlen(buffer.data()) < rest.size();
  if (found) *found = comma;
  std::string head = buffer.data();
  rest = comma ? std::string(after) : std::string();
  return head;
}

bool Store(std::string& field, const std::string& value) {
  if (field == value) return false;
  field = value;
  return true;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

}  // namespace

std::string GetRowColumnText(const AnalysisCurveRow& row, int column) {
  switch (column) {
    // NUL and blank both mean no plot group and show as an empty cell.
    case kColumnGroup: return row.plotGroup > ' ' ? std::string(1, row.plotGroup) : std::string();
    case kColumnX: return row.xExpr;
    case kColumnY: return row.yExpr;
    default: break;
  }
  // Column numbers other than the four tested here and above are treated as the Y range.
  const bool x = column == kColumnXRange;
  const std::string& range = x ? row.xRange : row.yRange;
  const std::string& grid = x ? row.rangeGridX : row.rangeGridY;
  const std::string& bold = x ? row.rangeBoldX : row.rangeBoldY;
  if (grid.empty() && bold.empty()) return range;
  std::string text = range;
  std::string probe = range;
  bool comma = false;
  CutAtTopLevelComma(probe, &comma);
  // The grid must be the third piece, so a range without a low limit gets 0 for it: range "10"
  // with grid "2" gives "10,0,2". Without the 0, the 2 would be read back as the low limit.
  if (!comma) text += ",0";
  // An empty grid still gets its comma when a bold grid follows: "10,5" with bold "1" gives
  // "10,5,,1".
  text += "," + grid;
  if (!bold.empty()) text += "," + bold;
  return text;
}

bool SetRowColumnText(AnalysisCurveRow& row, int column, const std::string& text) {
  switch (column) {
    case kColumnGroup: {
      // Only the first character counts; an empty text stores NUL.
      const char group = text.empty() ? '\0' : text[0];
      if (row.plotGroup == group) return false;
      row.plotGroup = group;
      return true;
    }
    case kColumnX: return Store(row.xExpr, text);
    case kColumnY: return Store(row.yExpr, text);
    default: break;
  }
  const bool x = column == kColumnXRange;
  // high[,low] stays the range; the next piece is the grid spacing, the
  // one after it the bold grid spacing.
  std::string rest = text;
  bool comma = false;
  std::string range = CutAtTopLevelComma(rest, &comma);
  // The low limit is cut only if a comma followed the high one. "10,0,2,5" gives range "10,0",
  // grid "2" and bold "5"; "10" alone clears both grid fields, and pieces after the fourth are
  // dropped.
  if (comma) range += "," + CutAtTopLevelComma(rest);
  const std::string grid = CutAtTopLevelComma(rest);
  const std::string bold = CutAtTopLevelComma(rest);
  bool changed = Store(x ? row.xRange : row.yRange, Trimmed(range));
  // `|=` rather than `||`, which would skip the remaining stores after the first change.
  changed |= Store(x ? row.rangeGridX : row.rangeGridY, Trimmed(grid));
  changed |= Store(x ? row.rangeBoldX : row.rangeBoldY, Trimmed(bold));
  return changed;
}

int InsertCurveRow(std::vector<AnalysisCurveRow>& rows, int at, int analysis) {
  at = std::clamp(at, 0, int(rows.size()));
  AnalysisCurveRow row;
  if (at > 0) row = rows[size_t(at - 1)];
  else {
    // The first row's axes are linear, but X of an AC plot, which runs
    // over decades (as the rows of a text circuit start).
    row.xExpr = DefaultXExpression(analysis);
    row.plotGroup = '1';
    row.options = kRowLinearY | (analysis != 1 ? kRowLinearX : 0);
  }
  row.options &= kRowOutput | kRowLinearX | kRowLinearY;
  SetDefaultStyle(row, at);
  FillDefaultFormats(row);
  // A copied row still carries its source's number, so it needs one of its own.
  row.aliasId = NextCurveNumber(rows);
  if (row.xRange.empty()) row.xRange = "Auto";
  if (row.yRange.empty()) row.yRange = "Auto";
  rows.insert(rows.begin() + at, std::move(row));
  return at;
}

std::vector<std::string> ColumnPopupEntries(const std::vector<AnalysisCurveRow>& rows, int analysis, int column) {
  std::vector<std::string> entries;
  const char* rangeEnds = analysis == 0 ? "TMAX,TMIN" : analysis == 1 ? "FMAX,FMIN" : nullptr;
  if (column == kColumnGroup) {
    entries.push_back("None");
    for (char c = '1'; c <= '9'; ++c) entries.push_back(std::string(1, c));
  } else if (column == kColumnXRange || column == kColumnYRange) {
    entries.push_back("Auto");
    if (column == kColumnXRange && rangeEnds) entries.push_back(rangeEnds);
  } else if (column == kColumnX && analysis == 2) {
    entries.push_back("DCINPUT1");
  }
  // The plot group offers only its fixed entries; the rows are not searched.
  if (column == kColumnGroup) return entries;
  std::vector<std::string> seen;
  for (const AnalysisCurveRow& row : rows) {
    const std::string text = GetRowColumnText(row, column);
    if (text.empty()) continue;
    if ((column == kColumnXRange || column == kColumnYRange) && EqualNoCase(text, "Auto")) continue;
    if (column == kColumnX && analysis == 2 && EqualNoCase(text, "DCINPUT1")) continue;
    // Both pairs are skipped whatever the analysis, so a pair left over from the other one is not
    // offered.
    if (column == kColumnXRange && (EqualNoCase(text, "TMAX,TMIN") || EqualNoCase(text, "FMAX,FMIN"))) continue;
    // Case is ignored and the first spelling wins: after "V(Out)", a row with "v(out)" adds
    // nothing.
    if (std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return EqualNoCase(s, text); })) continue;
    seen.push_back(text);
    entries.push_back(text);
  }
  return entries;
}

std::vector<std::string> CurveFunctionNames() {
  std::vector<std::string> names;
  const PredefinedName* table = PredefinedNames();
  for (int i = 0; i < PredefinedNameCount(); ++i)
    if (table[i].minArgs > 0 && IsPredefinedFunctionName(table[i].name) && !IsOperatorName(table[i].name) &&
        std::find(names.begin(), names.end(), table[i].name) == names.end())
      names.push_back(table[i].name);
  return names;
}

std::string WrapInCurveFunction(const std::string& expression, const std::string& function,
                                const std::string& xText) {
  std::string e = Trimmed(expression);
  if (e.empty()) e = "?";
  const std::string f = function;
  if (EqualNoCase(f, "SUM")) return f + "(" + e + "," + xText + ")";
  if (EqualNoCase(f, "RND")) return "RND";
  if (EqualNoCase(f, "CS") || EqualNoCase(f, "COH")) return f + "(" + e + ",f)";
  if (EqualNoCase(f, "CC")) return f + "(" + e + ",t)";
  std::string text = f + "(" + e;
  // Starts at 1 because the expression is the first argument: a key of 3 gives "F(e,?,?)", a key
  // of 0 or 1 just "F(e)".
  for (int i = 1; i < PredefinedKeyOfName(f.c_str()); ++i) text += ",?";
  return text + ")";
}

}  // namespace kv
