#include "plot/plot_curve.h"

#include "core/char_classes.h"

namespace kv {

bool PlotCurve::IsTransformCurve(int analysis) const {
  if (!(expr[1].flags & kExprWholeWaveform)) return false;
  return (analysis == 0 && marker[0] == 'F') || (analysis == 1 && marker[0] == 'T');
}

void PlotCurve::ResetAxisRange(int axis) {
  scaleMode[axis] = kScaleAuto;
  maxSeen[axis] = -1e200;
  minSeen[axis] = 1e200;
}

void NormalizeExpressionText(std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) continue;
    out += UpperChar(c);
  }
  text.swap(out);
}

}  // namespace kv
