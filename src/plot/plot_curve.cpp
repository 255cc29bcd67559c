/*
 * Places a curve's values on the screen and writes them as text. SetAxisMapping derives a scale
 * and an offset per axis from the axis ends, so it has to run again after low, high or linear
 * change and before ValueToPixel or PixelToValue is used. ScaledEnds adjusts the ends by the same
 * rules, so both agree on what an axis spans. Digital curves have their own path to text and to a
 * pixel row, and the clean-up of expression text uses no curve state.
 */
#include "plot/plot_curve.h"

#include "core/char_classes.h"
#include "core/num_format.h"
#include "core/value_lists.h"
#include "plot/auto_scale.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

namespace kv {

bool PlotCurve::IsTransformCurve(int analysis) const {
  // The flag is read from the Y expression, while the marker tested below is that of X.
  if (!(expr[1].flags & kExprWholeWaveform)) return false;
  return (analysis == 0 && marker[0] == 'F') || (analysis == 1 && marker[0] == 'T');
}

void PlotCurve::ResetAxisRange(int axis, int grids) {
  scaleMode[axis] = kScaleAuto;
  high[axis] = 10.0;
  if (linear[axis]) {
    low[axis] = -10.0;
    span[axis] = 20.0;
    grid[axis] = 20.0 / std::max(grids, kLeastAutoScaleGrids);
  } else {
    low[axis] = 1.0;
    span[axis] = 9.0;
    grid[axis] = 0.0;
  }
  // The extremes start inverted, largest below smallest, so that any ordinary sample compared with
  // them replaces both.
  maxSeen[axis] = -1e200;
  minSeen[axis] = 1e200;
}

double PlotCurve::ValueToScaled(int axis, double value) const {
  if (linear[axis]) return value;
  // Zero has no logarithm; it gets 0, the same place as 1 or -1.
  return value == 0.0 ? 0.0 : std::log10(std::fabs(value));
}

int PlotCurve::ValueToPixel(int axis, double value) const {
  const double p = std::round(ValueToScaled(axis, value) * pixelScale[axis] + pixelOffset[axis]);
  // The negated test also catches NaN, which goes to pixel 0. The limits come before the cast
  // because converting a double outside the range of int is undefined.
  if (!(p < 2147482647.0)) return p != p ? 0 : 2147482647;
  if (p < -2147482648.0) return -2147482648;
  return int(p);
}

double PlotCurve::PixelToValue(int axis, int pixel) const {
  const double v = (pixel - pixelOffset[axis]) / pixelScale[axis];
  return linear[axis] ? v : std::pow(10.0, v);
}

namespace {

// The ends of an axis as the mapping takes them: a linear axis without
// extent spans 0..1; a logarithmic one keeps its ends above 0 and apart.
void MappedEnds(bool linear, double* lo, double* hi) {
  if (linear) {
    if (*lo == *hi) *lo = 0.0, *hi = 1.0;
    return;
  }
  // The high end is made positive first because a low end at or below 0 is placed five decades
  // under it: -10..10 becomes 0.0001..10, which is -4..1 in scaled units.
  if (*hi <= 0.0) *hi = 0.0001;
  if (*lo <= 0.0) *lo = *hi * 0.00001;
  if (*lo == *hi) *hi += 0.1;
}

}  // namespace

void PlotCurve::ScaledEnds(int axis, double* lo, double* hi) const {
  *lo = low[axis], *hi = high[axis];
  MappedEnds(linear[axis] != 0, lo, hi);
  *lo = ValueToScaled(axis, *lo);
  *hi = ValueToScaled(axis, *hi);
}

void PlotCurve::SetAxisMapping(int axis, int extent, int origin) {
  double lo = low[axis], hi = high[axis];
  MappedEnds(linear[axis] != 0, &lo, &hi);
  // The sign makes X grow rightward and Y upward, the high end landing on `origin` in both. X from
  // 0 to 10 over 500 pixels ending at 600 gives scale -500 / (0 - 10) = 50 and offset 600 - 10 x
  // 50 = 100, so 0 falls on pixel 100.
  const double e = axis == 0 ? -extent : extent;
  if (linear[axis]) {
    pixelScale[axis] = e / (lo - hi);
    pixelOffset[axis] = origin - hi * pixelScale[axis];
  } else {
    pixelScale[axis] = e / std::log10(lo / hi);
    pixelOffset[axis] = origin - pixelScale[axis] * std::log10(hi);
  }
  // The span follows the adjusted ends; low and high themselves stay as they were.
  span[axis] = hi - lo;
}

namespace {

bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }

// Whether the name ending just before `end` (or starting at `begin`) is an
// operator written as a word.
bool IsWordOperator(const std::string& text, size_t begin, size_t end) {
  static constexpr const char* kWords[] = {"AND", "OR", "XOR", "NAND", "NOR", "NOT", "MOD", "DIV"};
  const std::string word = text.substr(begin, end - begin);
  return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return word == w; });
}

}  // namespace

void NormalizeExpressionText(std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (c != ' ' || quoted) {
      // Quoted text keeps its blanks but is upper-cased too.
      out += UpperChar(c);
      continue;
    }
    // Blanks go, but one stays between an operator word and a name or
    // number beside it: "V(X) MOD 3" must not read as V(X)MOD3.
    size_t next = i;
    while (next < text.size() && text[next] == ' ') ++next;
    if (out.empty() || next == text.size() || !NameChar(out.back()) || !NameChar(text[next])) continue;
    size_t before = out.size();
    while (before > 0 && NameChar(out[before - 1])) --before;
    size_t after = next;
    while (after < text.size() && NameChar(text[after])) ++after;
    std::string following = text.substr(next, after - next);
    for (char& u : following) u = UpperChar(u);
    // The whole run of name characters must be the operator: "a mod 3" becomes "A MOD 3", but "a
    // b" becomes "AB".
    if (IsWordOperator(out, before, out.size()) || IsWordOperator(following, 0, following.size())) out += ' ';
    i = next - 1;
  }
  text.swap(out);
}

bool PlotCurve::IsBus() const {
  return digital && (int(expr[1].flags) & (kRadixBin | kRadixOct | kRadixDec | kRadixHex)) != 0;
}

std::string PlotCurve::DigitalValueText(double value) const {
  char b[72];
  // A bus shows as many digits as its nodes need.
  const int bits = MaxLevelInList(expr[1].tokens);
  // Negative values and NaN become 0 before the unsigned conversion; without a level count from
  // the tokens, 16 bits are assumed.
  return FormatDigitalValue(int(expr[1].flags), b, uint64_t(std::max(0.0, value)), bits > 0 ? bits : 16);
}

std::string PlotCurve::FormatValue(int axis, double value) const {
  if (axis == 1 && digital) return DigitalValueText(value);
  char text[64];
  std::string s = FormatNumber(text, value, valueFormat[axis], 0);
  // A text of blanks alone ends up empty: the search finds nothing and the erase takes it all.
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

int PlotCurve::DigitalLevelY(double state, double previousState) const {
  if (IsBus()) return (levelLow + levelHigh) / 2;
  switch (DigitalStateToChar(unsigned(std::max(0.0, state)))) {
    case '0': case 'R': return levelLow;
    case 'X': case 'Z': return DigitalStateToChar(unsigned(std::max(0.0, previousState))) == '0' ? levelLow : levelHigh;
    default: return levelHigh;
  }
}

}  // namespace kv
