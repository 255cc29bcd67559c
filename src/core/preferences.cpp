/*
 * Hands out the one preferences record of the process and turns stored indexes into curve colours,
 * patch names and slope names.
 */
#include "core/preferences.h"

#include <algorithm>

namespace kv {

namespace {
constexpr int kCurveColours[kCurveStyleCount] = {12, 9, 2, 13, 0, 12, 9, 2, 13, 0};
constexpr const char* kPatchColorNames[kPatchColorCount] = {"Clear", "Tarnwell", "Gray", "Blue", "Red", "Green"};
}  // namespace

PlotLineStyle DefaultCurveStyle(int index) {
  PlotLineStyle style;
  // The second modulo lifts negative indexes into range: -1 gives -1, then 9, so colour 0; 12
  // gives 2.
  style.lineColour = style.textColour = kCurveColours[((index % kCurveStyleCount) + kCurveStyleCount) % kCurveStyleCount];
  return style;
}

const char* PatchColorName(int index) {
  return index >= 0 && index < kPatchColorCount ? kPatchColorNames[index] : "";
}

Preferences::Preferences() {
  for (int i = 0; i < kCurveStyleCount; ++i) g2dCurveStyles[i] = pfmCurveStyles[i] = DefaultCurveStyle(i);
}

Preferences& GetPreferences() {
  static Preferences preferences;
  return preferences;
}

const char* DefaultSlopeCalculation() {
  static const char* const kNames[3] = {"", "dB/Octave", "dB/Decade"};
  // Clamped, so an out-of-range slope value still picks a name.
  return kNames[std::clamp(GetPreferences().g2dSlope, 0, 2)];
}

}  // namespace kv
