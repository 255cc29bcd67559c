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

// The kind word: bits 8-11 the kind, bits 0-1 the line ends (bit 0
// filled, bit 1 open arrowheads) or a rectangle's round corners (bit 1),
// bit 4 a locked object (a tag's ends stay on their data points: new tags
// start locked, the object dialog's Lock box frees them).
enum PlotObjectKind : unsigned {
  kObjectLine = 0x100,
  kObjectEllipse = 0x200,
  kObjectRectangle = 0x300,
  kObjectDiamond = 0x400,
  kObjectArc = 0x500,
  kObjectPie = 0x600,
  kObjectVerticalTag = 0x800,    // the vertical distance between two points
  kObjectPointTag = 0x900,       // a data point with its "X,Y"
  kObjectHorizontalTag = 0xA00,  // the horizontal distance between two points
  kObjectPolygon = 0xC00,
  kObjectText = 0xF00,
  kPlotKindMask = 0xF00,
  kObjectFilledArrows = 0x1,
  kObjectOpenArrows = 0x2,
  kObjectRounded = 0x2,
  kObjectAnchored = 0x10,
};

// Flag bits of an object.
enum PlotObjectFlag : unsigned { kObjectSelected = 0x1, kObjectHidden = 0x2 };

// No colour (a frame or fill left out).
constexpr int kObjectNoColour = 74;

// A corner of a polygon: each coordinate a value of its plot, or pinned
// (1) 100 pixels beyond the low end of its axis, (2) beyond the high end;
// a pinned coordinate keeps the value 0.
struct PlotObjectVertex {
  double x = 0.0;
  int xPin = 0;
  double y = 0.0;
  int yPin = 0;
  bool operator==(const PlotObjectVertex&) const = default;
};

struct PlotObject {
  unsigned kind = 0;
  unsigned flags = 0;
  int lineWidth = 1;
  int linePattern = 0;
  int frameColour = kObjectNoColour, fillColour = kObjectNoColour;
  int fillPattern = 10;  // 10 solid, 0-5 hatches
  int textColour = 0;
  KeyFont font;  // of its text
  std::string text;  // a text object's lines, "\r\n" between them
  // The two points in the plot coordinates of their curves (free objects:
  // ten-thousandths of the drawing area from its top-left corner). A text
  // stands at the first point.
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  // A vertical tag's dimension line X, a horizontal tag's Y.
  double dimension = 0.0;
  int analysis = 0;  // the analysis index + 1
  // The curve each point is anchored to (-1 free) and that curve's key,
  // by which the object finds its curve again after the next run.
  int curve1 = -1, key1 = -1, curve2 = -1, key2 = -1;
  // 1: drawn with the plot's frame, under the curves (a background), and
  // also while a run is plotting; 0: over the curves.
  int layer = 0;
  std::vector<PlotObjectVertex> vertices;  // a polygon's corners
  bool firstVertex = false;                 // the file's "First" switch of a polygon

  unsigned Kind() const { return kind & kPlotKindMask; }
  bool IsTag() const {
    return Kind() == kObjectVerticalTag || Kind() == kObjectPointTag || Kind() == kObjectHorizontalTag;
  }
  // Which curve's coordinates the second point is kept in.
  int SecondCurve() const {
    return Kind() == kObjectVerticalTag || Kind() == kObjectHorizontalTag ? curve2 : curve1;
  }
};

// A polygon corner's coordinate as the file and the polygon dialog write it:
// "MIN" (pin 1), "MAX" (pin 2), or the number with ten significant digits;
// read back with scale suffixes.
std::string FormatLimitValue(double value, int pin);
void ParseLimitValue(const std::string& text, double* value, int* pin);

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
