// Page frames: how a schematic page is cut into printer sheets at the print
// scale, and the layer of sheet frames and title blocks that the screen and
// the printout draw over the page.
#pragma once

#include <string>
#include <vector>

#include "platform/window_types.h"

namespace kv {

class DrawContext;
struct CircuitSettings;

// A printer's printable area in its pixels and its resolution.
struct PrinterPage {
  int width = 0, height = 0;
  int dpiX = 0, dpiY = 0;
};
// The sheet the frames measure with while no printer is set up: the
// printable area of a letter page (8 x 10.5 inches) at 300 dots per inch.
// With it the Border and Title switches keep working without a printer.
PrinterPage DefaultPrinterPage();

// One sheet in drawing units at a print scale (drawing units per screen pixel).
platform::CSize PrinterPageExtent(const PrinterPage& printer, int screenDpiX, int screenDpiY, double scale);
// The scale to print at: a user scale (0 or more) as it is; the automatic
// scale (below 0) fits the largest page (content rectangles in grid units)
// on one sheet; 0 without pages.
double GetPrintScale(double printScale, const PrinterPage& printer, int screenDpiX, int screenDpiY,
                     const std::vector<platform::CRect>& pageContents);

// What one pane's page-frame layer draws.
struct PageFrameLayer {
  platform::CSize sheet;       // drawing units; nothing is drawn unless both are positive
  platform::CRect content;     // the page's objects, grid units
  bool automatic = false;      // automatic scale: the page is one sheet
  bool border = false, title = false, oneTitle = false;
  int page = 0, pageCount = 1;  // 0-based page
  std::string pageName, fileName;
};

// The sheets of a page row by row, numbered from 1: the frames of those not
// left of or above the pane's origin (drawing units), and the title blocks
// (on every sheet, or with one title on the last sheet only). The caller
// has selected the frame pen; `titleColour` is the text colour, `erase` the
// colour the title box is filled with.
void DrawPageFrames(DrawContext& context, const PageFrameLayer& layer, const CircuitSettings& settings,
                    platform::CPoint origin, int titleColour, int erase);
// The title block in the bottom-right corner of a sheet (drawing units).
void DrawTitleBlock(DrawContext& context, const PageFrameLayer& layer, const CircuitSettings& settings,
                    const platform::CRect& sheet, int sheetNumber, int sheetCount, int titleColour, int erase);

}  // namespace kv
