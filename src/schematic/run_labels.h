// Run results on the schematic: after an operating point or a run (and at
// every pause of an animated one) each part shows its current(s), its
// power (generated, dissipated, stored) and its operating condition in
// small labels beside it. The labels keep the values of the last
// collection while the build that gave them is gone; a label dragged away
// keeps its offset across runs and in the circuit file ("Condition
// Offsets").
#pragma once

#include <string>
#include <vector>

#include "platform/window_types.h"

namespace kv {

class CCirDraw;
class DrawContext;
struct CircuitDocument;
struct RawSection;
struct SchematicItem;

enum RunLabelFlag : int {
  kLabelStoredPower = 0x01, kLabelGeneratedPower = 0x02, kLabelDissipatedPower = 0x04, kLabelCurrent = 0x08,
  kLabelCondition = 0x10,
  kLabelSeriesHidden = 0x20,     // the series neighbour already shows this current
  kLabelPowerHidden = 0x40,      // the part's own switches hide it
  kLabelCurrentHidden = 0x80,
  kLabelConditionHidden = 0x100,
};
constexpr int kLabelPowers = kLabelStoredPower | kLabelGeneratedPower | kLabelDissipatedPower;
constexpr int kLabelPartHidden = kLabelPowerHidden | kLabelCurrentHidden | kLabelConditionHidden;

struct RunLabel {
  int flags = 0;
  double value = 0.0;        // the current, or the generated or dissipated power
  double storedPower = 0.0;
  int anchorX = 0, anchorY = 0;  // drawing units (eighths)
  int offsetX = 0, offsetY = 0;  // where it was dragged to, from its anchor
  int direction = 1;             // a current: 1 when >= 0, 0 when negative
  int condition = 0;             // 1 SAT ... 7 WEAK
  SchematicItem* item = nullptr;
  std::string partName;          // the part's PART text when collected
  int pin = -1;                  // a pin's current (a transformer: its winding); -1 the part's one current
  platform::CRect rect;          // where it was last drawn (eighths)
};

// Which of the three run displays the view has switched on.
struct RunLabelDisplay {
  bool currents = false, powers = false, conditions = false;
};

// The text of a label under the displays: a current's magnitude; the
// powers ("pg=", "pd=", "ps=") and the condition name one per line. Empty
// for a hidden label.
std::string RunLabelText(const RunLabel& label, const RunLabelDisplay& display);

// The label's box (eighths) for its text in the context's font: at the
// anchor plus offset, 4 units wider than the text, one line per text line.
platform::CRect RunLabelBox(const DrawContext& context, const RunLabel& label, const std::string& text);

// Draws the labels of a page (the painter's layer after the node labels);
// each label's drawn box is kept for hit tests.
void DrawRunLabels(DrawContext& context, CircuitDocument& doc, std::vector<RunLabel>& labels,
                   const RunLabelDisplay& display, int page, int highlight, int erase);

// The label under a client point (the topmost), -1 for none.
int HitRunLabel(CCirDraw& view, platform::CPoint client);
// Moves a label so that its anchor plus offset lies at the client point.
void DragRunLabel(CCirDraw& view, int index, platform::CPoint client);

// The part's values for the status read-out: " PS=", " PG=", " PD=" when
// not zero, the currents by pin (" Ib=", " Ic=", " Ie=" for a bipolar
// transistor ...), then the condition; empty when the part has no labels.
std::string RunLabelHoverText(const std::vector<RunLabel>& labels, const SchematicItem& part);

// "Condition Offsets": the dragged labels' offsets by part name, read into
// label records that the next collection inherits, and written back.
void ReadConditionOffsets(CircuitDocument& doc, std::vector<RunLabel>& labels);
void WriteConditionOffsets(CircuitDocument& doc, const std::vector<RunLabel>& labels);

}  // namespace kv
