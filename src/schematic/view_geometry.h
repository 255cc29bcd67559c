// The schematic window's geometry as plain arithmetic: where its four panes
// lie for a client size and split, how a split position is pushed out near
// the edges, how pane pixels map to grid points at a zoom scale and a
// scroll position (eighths at the pane's top-left), the scroll ranges and
// the position that centres a point.
#pragma once

#include "platform/window_types.h"

namespace kv {

// Panes: 1 top-left, 0 top-right, 2 bottom-left, 3 bottom-right.
constexpr int kPaneCount = 4;

struct PaneGeometry {
  platform::CRect client;   // the view's client rectangle
  int splitX = 0, splitY = 0;
  int sbw = 16;             // the system's scroll-bar width
  bool iconic = false;
};

// The effective split (pushed beyond the client edge when too close to it).
int EffectiveSplit(int split, int clientSize, int sbw);
// A pane's rectangle without its bars; empty when the pane does not exist.
platform::CRect PaneRect(const PaneGeometry& g, int pane);
inline bool PaneExists(const PaneGeometry& g, int pane) { return !PaneRect(g, pane).IsRectEmpty(); }
// The first pane whose rectangle holds a client point, -1 if none.
int PaneFromPoint(const PaneGeometry& g, platform::CPoint p);
// The first existing pane of 3, 2, 0, 1 (its bars meet the window's corner).
int LastPane(const PaneGeometry& g);
// A split set by the user: below 2 x sbw it is removed, beyond the client
// size less 2 x sbw it is pushed out of the window.
int ClampSplit(int value, int clientSize, int sbw);

// Pane pixel to grid point (rounded, halves away from zero) and back
// (truncated toward zero); scroll in eighths, scale in eighths per pixel.
platform::CPoint PaneToDoc(platform::CPoint pixel, int scrollX, int scrollY, double scale);
platform::CPoint DocToPane(platform::CPoint grid, int scrollX, int scrollY, double scale);

// The scroll maximum of an axis: 8 x the page extent's far edge + 1600.
inline int ScrollMaximum(int extentFar) { return 8 * extentFar + 1600; }
// The scroll position that centres a grid coordinate in a pane `size`
// pixels long, clamped at 0.
int CentringScroll(int grid, int size, double scale);

// The next zoom scale (zoom in: towards 1/4), clamped to the table's ends.
double NextZoomScale(double scale, bool zoomIn);

}  // namespace kv
