// Sliders: in Dynamic DC (with the "Show Slider" preference) batteries,
// resistors and SPICE current and voltage sources carry a slider beside
// their symbol. Dragging its knob, or Up and Down with the part selected,
// sets the part's VALUE within SLIDER_MIN to SLIDER_MAX in steps of about a
// fiftieth of the range, as one undo step "Slider change"; the operating
// point is solved again at once.
#pragma once

#include "platform/window_types.h"

namespace kv {

class DrawContext;
struct SchematicItem;

// The parts that carry a slider: Battery, Resistor, ISpice and VSpice.
bool IsSliderKind(const SchematicItem& item);

// The step of a slider's range: the power of ten at or below 2% of it,
// with the range's sign; 0 for an empty range.
double SliderStep(double range);

// A slider's place on the schematic (drawing units): the track's two ends,
// the knob and the rectangle a click hits, for the part's present value in
// its range (an inverted or empty range taken as repaired).
struct SliderShape {
  platform::CPoint trackFrom, trackTo;
  platform::CRect knob, hit;
  bool alongY = false;  // the track runs along the part's own y axis
};
SliderShape SliderGeometry(const SchematicItem& item);

// Draws the slider of a part: the track as a line, the knob as a raised
// button face (draw mode 0) or a plain rectangle.
void DrawSlider(DrawContext& context, const SchematicItem& item, int drawMode);

// After a part is placed or its attributes are edited: a value beyond the
// slider's bound on its side moves that bound out to it.
void FitSliderRange(SchematicItem& item);

}  // namespace kv
