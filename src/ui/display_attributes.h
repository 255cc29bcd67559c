// The display attributes: the font and colour of every kind of screen
// element of the program (the status bar, the schematic's objects, the plot,
// histogram, 3D, text and performance windows), one record each, named by
// its settings key. A window takes its stretch of the table when it is
// made; the Preferences edit it.
#pragma once

#include "circuit/schematic_records.h"

namespace kv {

// The entries, by their place in the table; the stretches of each window kind.
enum DisplayAttribute : int {
  kAttrStatusBarText = 0,
  kAttrSchematicFirst = 1, kAttrSchematicLast = 25,
  kAttrCircuitTextArea = 12, kAttrCircuitTextComment = 15, kAttrCircuitTextBackground = 16,
  kAttrPlot2DFirst = 26, kAttrPlot2DLast = 39,
  kAttrHistogramFirst = 40, kAttrHistogramLast = 48,
  kAttrPlot3DFirst = 49, kAttrPlot3DLast = 58,
  kAttrTextBackground = 59, kAttrTextText = 60, kAttrTextComment = 61,
  kAttrPerformanceFirst = 62, kAttrPerformanceLast = 71,
  kDisplayAttributeCount = 72,
};

// The table itself (its defaults until ResetDisplayAttributes or the
// Preferences change it).
FontSpec* DisplayAttributeTable();
// The settings key of an entry ("Status Bar Text" ...), empty out of range.
const char* DisplayAttributeName(int index);
// Every entry to its default: "Arial" at the default text height, the
// entry's colour, and the heights and faces some entries have of their own.
void ResetDisplayAttributes();
// Entries first..last to their defaults (a window kind's stretch).
void ResetDisplayAttributeRange(int first, int last);

}  // namespace kv
