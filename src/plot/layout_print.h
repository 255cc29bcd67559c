// Printing the windows of an analysis on one sheet: the analysis plot,
// histogram, 3D and performance windows and the pages of the analysis
// circuit's schematic,
// each with its print flag and its place on the sheet as fractions of the
// printable area, which the Printer Preview dialog shows, tiles, moves and
// resizes. The Print command of those windows prints the sheet.
#pragma once

#include <string>
#include <vector>

#include "platform/window_types.h"

namespace kv {

namespace platform {
class CDC;
class PixelImage;
}  // namespace platform
class CAPDraw;
class CDraw;
struct PrintPreviewKey;

constexpr platform::UINT kLayoutPreviewTemplate = 12514;
constexpr platform::UINT kLayoutAutoTile = 150, kLayoutList = 155, kLayoutBlackBorder = 157, kLayoutAll = 158,
                         kLayoutPrintBackground = 19709, kLayoutTile = 57651;

// One window, or one schematic page, on the sheet.
struct LayoutEntry {
  PrintPreviewKey* key = nullptr;  // print flag and fractions (left, top, right, bottom)
  CDraw* view = nullptr;
  int page = 0;                    // the schematic page
  std::string title;
  platform::CRect rect;            // where it is drawn now
};

// Where a view draws: its print rectangle while it prints, else its client
// area.
platform::CRect PaintArea(const CDraw& view);
// The windows of the analysis that go on the sheet; the active window's
// first entry is flagged. Fractions never set become the whole area.
std::vector<LayoutEntry> CollectLayoutWindows();
// Columns of rows for the flagged entries: floor(sqrt(n)) columns, the last
// columns one row more where n is not a square's worth.
void TileLayout(std::vector<LayoutEntry>& entries);
// The rectangle of an entry's fractions on a page rectangle.
platform::CRect EntryRect(const PrintPreviewKey& key, const platform::CRect& page);
// An analysis plot drawn whole at `width` by `height` pixels, as the screen
// would show it at that size.
platform::PixelImage PlotPicture(CAPDraw& view, int width, int height);
// Draws the flagged entries into a page rectangle of a context where a
// printer dot is `scale` pixels (1 on the printer, less in a preview).
void DrawLayout(std::vector<LayoutEntry>& entries, platform::CDC& dc, const platform::CRect& page, double scale,
                int dpi);
// Prints the flagged entries on one page: false when nothing printed.
bool PrintLayout(std::vector<LayoutEntry>& entries);
// The Print command of an analysis plot window: the sheet after the print
// dialog; in batch printing the window alone on its page.
bool PrintAnalysisWindows(CDraw& view);
// The Print Preview command of the analysis windows: the Printer Preview
// dialog of the sheet.
void RunWindowPrintPreview();
// Print and Print Preview of a window that goes on the sheet.
void MapLayoutPrintCommands(CDraw& view);

}  // namespace kv
