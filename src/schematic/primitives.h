// The small drawing routines the schematic painter, the shape painter and
// the plots share: framed and XOR texts, text boxes, connection dots,
// frames with selection handles, arrowheads, the style pens and hatch
// brushes of graphic objects and the shapes of graphic objects. They draw in
// the logical units of the DrawContext's mapping and take the painter's
// draw mode: 0 normal, 2 XOR outline, 4 selection marks.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "circuit/schematic_records.h"
#include "platform/gdi_objects.h"

namespace kv {

class DrawContext;

// Drawing calls in logical units through the context's mapping.
void MappedLine(DrawContext& context, int x1, int y1, int x2, int y2);
void MappedRectangle(DrawContext& context, const platform::CRect& r);
void MappedEllipse(DrawContext& context, const platform::CRect& r);
// A rectangle whose corners are quarters of a corner ellipse `corner` wide
// and high (drawing units).
void MappedRoundRect(DrawContext& context, const platform::CRect& r, int corner);
void MappedPolygon(DrawContext& context, const platform::CPoint* points, int count, bool filled);
// kind 0 arc, 1 pie; counter-clockwise from the radial point start to end.
void MappedArc(DrawContext& context, int kind, const platform::CRect& r, platform::CPoint start, platform::CPoint end);

enum DrawMode : int { kDrawNormal = 0, kDrawXor = 2, kDrawMarks = 4 };

// Text-format flags of framed texts.
enum TextFormat : unsigned { kTextSingleLine = 0x20, kFormatLabel = 0x920, kFormatGridText = 0x810, kFormatRunLabel = 0x910 };

// Writes the lines of a text into its normalised rectangle, the first line
// at the corner the font's rotation starts from (style bits 0x10, 0x20,
// 0x40); several lines advance by the line height across the writing.
void DrawTextLines(DrawContext& context, const platform::CRect& rect, std::string_view text, unsigned format,
                   int style);
// The XOR picture of a text: drawn twice it leaves the image as it was.
void DrawXorText(DrawContext& context, const platform::CRect& rect, std::string_view text, unsigned format,
                 int style);
// One text of a grid text, attribute, pin or label in a draw mode: mode 4
// draws the grown frame only, mode 2 the XOR text, else the text.
void DrawFramedText(DrawContext& context, const platform::CRect& rect, std::string_view text, int drawMode,
                    unsigned format, int style, int lineWidth);
// The box of a text: border and fill colours (74 none) and line width.
void DrawColoredRect(DrawContext& context, platform::CRect rect, int border, int fill, int lineWidth);
// A connection dot at a point, with the current pen and brush.
void DrawDot(DrawContext& context, int x, int y, int drawMode);

// Selection handles: the table of the eight handle points.
struct HandleRow {
  unsigned bit;
  int code;  // what hit tests return for the handle
};
extern const HandleRow kHandleTable[8];
constexpr unsigned kHandlesAll = 0xF0FF, kHandlesDiamond = 0x5A, kHandlesEnds = 0x81, kHandlesOutward = 0x100;
// The handle points of a set around a rectangle (count returned).
int HandlePoints(platform::CRect r, unsigned set, platform::CPoint out[8]);
void DrawHandle(DrawContext& context, int x, int y, int colour, int drawMode, int eraseColour);
void DrawSelectionHandles(DrawContext& context, const platform::CRect& r, unsigned set, int colour, int drawMode,
                          int eraseColour);
// what: 1 the frame, 2 the handles.
void DrawFrameRect(DrawContext& context, platform::CRect r, int what, int colour, unsigned set, int drawMode,
                   int eraseColour);

// An arrowhead at the tip (x2, y2) of a segment, size a: its base lies 2a
// before the tip and it is 2a wide.
void ArrowHeadPoints(int x1, int y1, int x2, int y2, int a, platform::CPoint out[3]);
void DrawArrowHead(DrawContext& context, int x1, int y1, int x2, int y2, bool filled, int size);

// A line width for a device: 0 or less is 1; printers, which draw without
// the screen's mapping, widen by their resolution against the screen's.
int ScaleLineWidth(const DrawContext& context, int width, bool force);
// A hit region of a tag: the rectangle grown by 4 on every side, united
// with the region (or the region itself while it is empty).
void AddRectToRegion(platform::CRgn& region, const platform::CRect& r);

// The pen of a line pattern: geometric with square ends for a patterned
// line wider than 1, else a plain pen of the pattern.
void CreateStylePen(platform::CPen& pen, DrawContext& context, int pattern, int width, int colour);
// An 8 x 8 brush pattern of a hatch style 0-5 (horizontal, vertical,
// forward and backward diagonal, cross, diagonal cross).
void HatchPattern(int style, uint8_t rows[8]);

// The drawing record of one graphic object.
struct GraphicStyle {
  DrawStyle style;
  uint8_t selection = 0;
  int drawMode = kDrawNormal;
  platform::CRect rect;  // first corner, second corner (drawing units)
  unsigned flags = 0;    // bits 8-11 the kind, 0-1 arrowheads, 1 rounded corners
  int highlight = 0;
  int eraseColour = 15;
  int arrowSize = 4;

  void SelectTools(DrawContext& context, bool begin);
  void Draw(DrawContext& context);

 private:
  platform::CPen pen_;
  platform::CBrush brush_;
  // The tools selected before, when SelectTools replaced them.
  std::optional<platform::CPen> oldPen_;
  std::optional<platform::CBrush> oldBrush_;
  platform::COLORREF oldText_ = 0;
};

}  // namespace kv
