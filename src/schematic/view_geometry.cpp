/*
 * Works out pane rectangles, split positions, the mapping between pixels and grid points, and zoom
 * steps from plain numbers, without touching a window. PaneRect is the base for the hit test and
 * for LastPane: a pane exists exactly when its rectangle is not empty. PaneRect passes both splits
 * through EffectiveSplit each time, so a split stored far past the edge simply means no split.
 */
#include "schematic/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "circuit/schematic_records.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

int EffectiveSplit(int split, int clientSize, int sbw) {
  return split <= clientSize - sbw - 5 ? split : clientSize + 1;
}

CRect PaneRect(const PaneGeometry& g, int pane) {
  if (pane < 0 || pane >= kPaneCount || g.iconic) return {};
  const int w = g.client.Width(), h = g.client.Height();
  const int sx = EffectiveSplit(g.splitX, w, g.sbw), sy = EffectiveSplit(g.splitY, h, g.sbw);
  const bool right = pane == 0 || pane == 3, bottom = pane == 2 || pane == 3;
  if (right && sx >= w) return {};
  if (bottom && sy >= h) return {};
  if (!right && sx == 0) return {};
  if (!bottom && sy == 0) return {};
  CRect r = g.client;
  // With a client 800 wide starting at 0, a split at 400 and bars of 16, the right panes run from
  // 405 to 785 and the left ones from 0 to 384.
  if (sx > 0 && sx < w) {
    if (right) r.left = g.client.left + sx + 5;
    else r.right = g.client.left + sx - 1;
  }
  if (sy > 0 && sy < h) {
    if (bottom) r.top = g.client.top + sy + 5;
    else r.bottom = g.client.top + sy - 1;
  }
  r.right -= g.sbw - 1;
  r.bottom -= g.sbw - 1;
  if (r.right <= r.left || r.bottom <= r.top) return {};
  return r;
}

int PaneFromPoint(const PaneGeometry& g, CPoint p) {
  for (int pane = 0; pane < kPaneCount; ++pane)
    if (PaneRect(g, pane).PtInRect(p)) return pane;
  return -1;
}

int LastPane(const PaneGeometry& g) {
  for (int pane : {3, 2, 0, 1})
    if (PaneExists(g, pane)) return pane;
  return -1;
}

int ClampSplit(int value, int clientSize, int sbw) {
  if (value < 2 * sbw) return 0;
  // EffectiveSplit later turns this into clientSize + 1, which leaves only the left or top panes.
  if (value > clientSize - 2 * sbw) return 2 * clientSize;
  return value;
}

namespace {
int RoundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }
}  // namespace

CPoint PaneToDoc(CPoint pixel, int scrollX, int scrollY, double scale) {
  return {RoundHalfAway((pixel.x * scale + scrollX) / 8.0), RoundHalfAway((pixel.y * scale + scrollY) / 8.0)};
}

CPoint DocToPane(CPoint grid, int scrollX, int scrollY, double scale) {
  if (scale == 0) scale = 1;
  return {int((8.0 * grid.x - scrollX) / scale), int((8.0 * grid.y - scrollY) / scale)};
}

int CentringScroll(int grid, int size, double scale) {
  return std::max(0, 8 * grid - int(scale / 2 * size));
}

double NextZoomScale(double scale, bool zoomIn) {
  // A scale off the table (a hand-edited file) becomes 1 before any step.
  int i = ZoomIndexFromScale(scale);
  // A scale that agrees with the table entry in its first two decimals counts as on the table.
  if (kZoomScales[i] != scale && int(scale * 100) != int(kZoomScales[i] * 100)) return 1.0;
  i = std::clamp(i + (zoomIn ? 1 : -1), 0, kZoomSteps - 1);
  return kZoomScales[i];
}

}  // namespace kv
