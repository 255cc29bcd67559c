/*
 * Gives the curve rows of a circuit analysis their defaults. Styles and number formats are copied
 * from the preferences at the time of the call, so a later change there leaves filled rows alone.
 * SetFirstShowAnalyses sets up styles and curve numbers but no formats; those need
 * FillDefaultFormats.
 */
#include "circuit/analysis_records.h"

#include <algorithm>

#include "circuit/circuit_file.h"
#include "core/preferences.h"

namespace kv {

namespace {

const PlotLineStyle& DefaultRowStyle(int index) {
  // The second modulo keeps a negative index in range: -1 gives the last style.
  return GetPreferences().g2dCurveStyles[((index % kCurveStyleCount) + kCurveStyleCount) % kCurveStyleCount];
}

}  // namespace

int DefaultCurveColour(int index) { return DefaultRowStyle(index).lineColour; }

void SetDefaultStyle(AnalysisCurveRow& row, int index) {
  row.slopeCalculation = DefaultSlopeCalculation();
  const PlotLineStyle& style = DefaultRowStyle(index);
  row.lineColour = style.lineColour;
  row.textColour = style.textColour;
  row.lineWidth = std::max(style.lineWidth, 1);
  row.pattern = style.linePattern > 0 ? LinePatternName(style.linePattern) : "";
  row.rainbow = style.rainbow != 0;
}

bool FillDefaultFormats(AnalysisCurveRow& row) {
  const Preferences& p = GetPreferences();
  const NumFormat* defaults[4] = {&p.g2dValueFormat[0], &p.g2dValueFormat[1], &p.g2dScaleFormat[0],
                                  &p.g2dScaleFormat[1]};
  // Same order as defaults, since the loop pairs them by position.
  std::string* formats[4] = {&row.vfmtX, &row.vfmtY, &row.sfmtX, &row.sfmtY};
  bool filled = false;
  for (int f = 0; f < 4; ++f)
    if (formats[f]->empty()) {
      *formats[f] = defaults[f]->text[0] ? defaults[f]->text : "3";
      filled = true;
    }
  return filled;
}

// Lowest positive number no row uses: 1, 2, 4 gives 3, an empty list 1.
int NextCurveNumber(const std::vector<AnalysisCurveRow>& rows) {
  for (int n = 1;; ++n)
    if (std::none_of(rows.begin(), rows.end(), [n](const AnalysisCurveRow& r) { return r.aliasId == n; })) return n;
}

void SetFirstShowAnalyses(CircuitAnalysisState& state) {
  constexpr int kFirstShowRows = 3;
  for (int a = 0; a < kAnalysisCount; ++a) {
    auto& rows = state.rows[a];
    rows.resize(kFirstShowRows);
    rows[0].plotGroup = '1';
    if (a == 0) rows[1].plotGroup = '1';
    if (a == 1) rows[1].plotGroup = '2';
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i].options |= kRowLinearY | (a != 1 ? kRowLinearX : 0);
      SetDefaultStyle(rows[i], int(i));
      // Stored before the next row searches, so three unnumbered rows get 1, 2, 3.
      if (rows[i].aliasId <= 0) rows[i].aliasId = NextCurveNumber(rows);
    }
    for (std::string& field : state.Limits(a).fields) field.clear();
  }
}

}  // namespace kv
