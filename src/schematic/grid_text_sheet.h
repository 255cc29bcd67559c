// The property sheet of grid texts and flags: text, colours and border,
// orientation, and for new texts the stepping that places several numbered
// copies at once (R5, R6, R7 ...).
#pragma once

#include <string>

namespace kv {

// The sheet's pages and their controls.
enum GridTextSheetPage : unsigned {
  kPageText = 18200, kPagePatterns = 18201, kPageOrientation = 18203, kPageStepping = 18208,
};
enum GridTextSheetControl : unsigned {
  kTextEdit = 10, kTextColourCells = 19800, kBorderColourCells = 19865, kFillColourCells = 19930,
  kBorderWeightCombo = 18202, kOrientationNormal = 18204, kOrientationUp = 18205, kOrientationDown = 18206,
  kOrientationUpsideDown = 18207, kInstancesX = 18209, kPitchX = 18210, kInstancesY = 18211, kPitchY = 18212,
};
// The most texts one placement makes.
constexpr long kMaxPlacedTexts = 1024;

// The text of the next numbered copy: its trailing number plus one (a text
// without one gets 1 appended).
std::string NextNumberedText(const std::string& text);

}  // namespace kv
