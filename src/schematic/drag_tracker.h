// The drag tracker: every rubber band of the drawing windows (a wire being
// drawn, a graphic object, a selection rectangle, a handle being dragged,
// the box of an automatic-macro part, guide lines) runs through one record
// and one entry point. The caller begins a drag on button-down, feeds each
// mouse move and ends it on button-up; the tracker draws the band in XOR
// (drawing it twice erases it), applies the constraints and on the end
// commits wires and graphic objects itself. One drag exists at a time.
#pragma once

#include <cstdint>

#include "circuit/schematic_records.h"
#include "platform/window_types.h"

namespace kv {

class CDraw;
struct SchematicItem;

// What the band is (the low four bits of the begin word).
enum TrackerKind : int {
  kTrackHorizontalGuide = 1, kTrackVerticalGuide = 2, kTrackGuides = 3, kTrackRectangle = 4,
  kTrackLWire = 5, kTrackLine = 6, kTrackObject = 7, kTrackMacroBox = 8,
};

// Operations (the word masked with 0x7000F0).
enum TrackerOperation : unsigned {
  kTrackBegin = 0x10, kTrackMove = 0x20, kTrackEnd = 0x30, kTrackToggle = 0x40, kTrackRedraw = 0x50,
  kTrackApply = 0x60, kTrackPane = 0x70, kTrackObjectType = 0x80, kTrackValue = 0x90, kTrackGetValue = 0xA0,
  kTrackCapture = 0xB0, kTrackFont = 0xC0, kTrackText = 0xD0, kTrackContinue = 0xE0, kTrackItem = 0xF0,
  kTrackPin = 0x100000, kTrackEmptySegment = 0x200000, kTrackPlotValue = 0x400000,
};
constexpr unsigned kTrackOperationMask = 0x7000F0;

// Flags of the begin word.
enum TrackerFlag : unsigned {
  kTrackLeftEdge = 0x100, kTrackRightEdge = 0x200, kTrackTopEdge = 0x400, kTrackBottomEdge = 0x800,
  kTrackSingleValue = 0x1000, kTrackEditRect = 0x2000, kTrackDrawingUnits = 0x4000, kTrackNormalize = 0x8000,
  kTrackConstrain = 0x40000, kTrackLineLike = 0x80000,
};
constexpr unsigned kTrackHandleMask = 0x1F00;

// L-wire directions.
enum TrackerDirection : int { kLegUndecided = -1, kLegVerticalFirst = 0, kLegHorizontalFirst = 1 };

struct DragTracker {
  int anchorX = 0, anchorY = 0;
  int movingX = 0, movingY = 0;
  int shown = 0;
  int direction = kLegUndecided;
  int drawnDirection = kLegUndecided;
  int kind = 0;
  int handles = 0;
  unsigned flags = 0;
  // For new plot objects: the value the plot gave (-1 none) and its analysis.
  int plotValue[2] = {0, 0};
  platform::CRect* rect = nullptr;
  int pane = 0;
  int objectType = 0;
  int value = 0;
  CDraw* view = nullptr;
  FontSpec font;
  const char* text = nullptr;
  int continued = 0;
  SchematicItem* item = nullptr;
  int pinIndex = 0, pinMode = 0;
};

DragTracker& GetDragTracker();

// The one entry point. The argument is what the operation takes: a
// rectangle (Begin, End), a point (Move), a view (Capture), an item (Item),
// a font or a text, or a number (Pane, Object type, Value, Pin, Plot value).
int TrackDrag(std::intptr_t argument, unsigned word);
inline int TrackDrag(platform::CRect* rect, unsigned word) { return TrackDrag(reinterpret_cast<std::intptr_t>(rect), word); }
inline int TrackDrag(const platform::CPoint* p, unsigned word) { return TrackDrag(reinterpret_cast<std::intptr_t>(p), word); }
inline int TrackDrag(CDraw* view, unsigned word) { return TrackDrag(reinterpret_cast<std::intptr_t>(view), word); }

// Resize handles of a rectangle: left, right, top, bottom (pushed out by
// the inflation) and the middle x and y.
void HandlePoints(int out[6], const platform::CRect& r, int inflation);
// The handle bits of the handle near a point (0 none), tried in the order
// top-left, top-middle, top-right, right-middle, bottom-right,
// bottom-middle, bottom-left, left-middle, each only with its mask bit.
int HitResizeHandle(const platform::CRect& r, platform::CPoint p, int size, int mask);
bool NearPoint(int x, int y, platform::CPoint p, int n);

}  // namespace kv
