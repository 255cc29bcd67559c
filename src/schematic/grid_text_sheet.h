// The property sheet of grid texts and flags: text, colours and border,
// orientation, and for new texts the stepping that places several numbered
// copies at once (R5, R6, R7 ...).
#pragma once

#include <string>

#include "schematic/text_sheet.h"

namespace kv {

// The Stepping page's controls (the other pages are the text sheet's).
enum GridTextSheetControl : unsigned { kInstancesX = 18209, kPitchX = 18210, kInstancesY = 18211, kPitchY = 18212 };
// The most texts one placement makes.
constexpr long kMaxPlacedTexts = 1024;

// The text of the next numbered copy: its trailing number plus one (a text
// without one gets 1 appended).
std::string NextNumberedText(const std::string& text);

}  // namespace kv
