#include "circuit/analysis_records.h"

#include <algorithm>

#include "circuit/circuit_file.h"
#include "core/preferences.h"

namespace kv {

namespace {

const PlotLineStyle& DefaultRowStyle(int index) {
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
  std::string* formats[4] = {&row.vfmtX, &row.vfmtY, &row.sfmtX, &row.sfmtY};
  bool filled = false;
  for (int f = 0; f < 4; ++f)
    if (formats[f]->empty()) {
      *formats[f] = defaults[f]->text[0] ? defaults[f]->text : "3";
      filled = true;
    }
  return filled;
}

}  // namespace kv
