// Graphic objects placed on an analysis plot. A tag measures between two
// data points (vertically or horizontally) or names one data point; its
// points are kept in the plot coordinates of the curve it is anchored to,
// so it follows the curve through every zoom, pan and rescale. Each object
// belongs to one analysis of the circuit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/font_names.h"

namespace kv {

// The kind word: bits 8-11 the kind, bits 0-1 the arrowheads (bit 0
// filled, bit 1 open), bit 4 anchored to data points.
enum PlotObjectKind : unsigned {
  kObjectVerticalTag = 0x800,    // the vertical distance between two points
  kObjectPointTag = 0x900,       // a data point with its "X,Y"
  kObjectHorizontalTag = 0xA00,  // the horizontal distance between two points
  kObjectKindMask = 0xF00,
  kObjectFilledArrows = 0x1,
  kObjectOpenArrows = 0x2,
  kObjectAnchored = 0x10,
};

// Flag bits of an object.
enum PlotObjectFlag : unsigned { kObjectSelected = 0x1, kObjectHidden = 0x2 };

// No colour (a frame or fill left out).
constexpr int kObjectNoColour = 74;

struct PlotObject {
  unsigned kind = 0;
  unsigned flags = 0;
  int lineWidth = 1;
  int frameColour = kObjectNoColour, fillColour = kObjectNoColour;
  int textColour = 0;
  KeyFont font;  // of its text
  std::string text;
  // The two points in the plot coordinates of their curves (free objects:
  // ten-thousandths of the drawing area from its top-left corner).
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  // A vertical tag's dimension line X, a horizontal tag's Y.
  double dimension = 0.0;
  int analysis = 0;  // the analysis index + 1
  // The curve each point is anchored to (-1 free) and that curve's key,
  // by which the object finds its curve again after the next run.
  int curve1 = -1, key1 = -1, curve2 = -1, key2 = -1;
  int layer = 0;

  unsigned Kind() const { return kind & kObjectKindMask; }
  // Which curve's coordinates the second point is kept in.
  int SecondCurve() const {
    return Kind() == kObjectVerticalTag || Kind() == kObjectHorizontalTag ? curve2 : curve1;
  }
};

struct RawSection;

// The circuit file keeps each object of the analysis plot as an "AObject"
// section after its "Analysis" section. Reading takes the sections of the
// kinds the plot draws (tags) and leaves the others where they are.
void ReadPlotObjectSections(const std::vector<RawSection>& sections, std::vector<std::unique_ptr<PlotObject>>& objects,
                            uint32_t fileVersion);
// Replaces the sections of the kinds the plot draws by the objects' own;
// the other sections keep their place and keys.
void WritePlotObjectSections(const std::vector<std::unique_ptr<PlotObject>>& objects,
                             std::vector<RawSection>& sections);

}  // namespace kv
