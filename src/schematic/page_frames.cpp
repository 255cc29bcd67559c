/*
 * Cuts a page into printer sheets and draws their frames and title blocks. PrinterPageExtent turns
 * the printable area into a sheet size in drawing units, and GetPrintScale finds the scale at
 * which the largest page fills one such sheet. DrawPageFrames walks the sheets row by row and
 * calls DrawTitleBlock where a title is due. Sizes are in drawing units, eight to a grid point,
 * while page contents come in grid units.
 */
#include "schematic/page_frames.h"

#include <algorithm>
#include <cmath>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "platform/dc.h"
#include "schematic/primitives.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"
#include "ui/page_text.h"

namespace kv {

using platform::CPoint;
using platform::CRect;
using platform::CSize;

PrinterPage DefaultPrinterPage() { return {2400, 3150, 300, 300}; }

CSize PrinterPageExtent(const PrinterPage& printer, int screenDpiX, int screenDpiY, double scale) {
  // Guards the divisions below; a zero sheet makes DrawPageFrames draw nothing.
  if (printer.dpiX <= 0 || printer.dpiY <= 0) return {0, 0};
  // The product of page size and screen resolution is taken whole first.
  const long long wx = static_cast<long long>(printer.width) * screenDpiX;
  const long long wy = static_cast<long long>(printer.height) * screenDpiY;
  // A sheet is never larger than the whole drawing (in eighths of a grid
  // point): no scale, however far off, makes the sheets' sums overflow.
  auto extent = [](double e) { return int(std::clamp(std::trunc(e), 0.0, 8.0 * kSheetSize)); };
  // For example 2400 pixels at 300 dpi, a 96 dpi screen and scale 1 give 2400 * 96 / 300 = 768
  // units.
  return {extent(double(wx) * scale / printer.dpiX), extent(double(wy) * scale / printer.dpiY)};
}

double GetPrintScale(double printScale, const PrinterPage& printer, int screenDpiX, int screenDpiY,
                     const std::vector<CRect>& pageContents) {
  if (printScale >= 0) return printScale;
  if (screenDpiX <= 0 || screenDpiY <= 0 || printer.width <= 0 || printer.height <= 0) return 0;
  // The scale needed per grid point: 300 * 8 / 96 / 2400 is 1/96, so content that ends at grid
  // point 95 gives (95 + 1) / 96 = 1, a sheet of 768 units.
  const double fx = double(printer.dpiX) * 8 / screenDpiX / printer.width;
  const double fy = double(printer.dpiY) * 8 / screenDpiY / printer.height;
  double scale = 0;
  for (const CRect& c : pageContents) scale = std::max({scale, (c.right + 1) * fx, (c.bottom + 1) * fy});
  return scale;
}

void DrawPageFrames(DrawContext& context, const PageFrameLayer& layer, const CircuitSettings& settings, CPoint origin,
                    int titleColour, int erase) {
  const int w = layer.sheet.cx, h = layer.sheet.cy;
  if (w <= 0 || h <= 0 || !context.DC()) return;
  platform::CDC* dc = context.DC();
  int across = 8 * layer.content.right, down = 8 * layer.content.bottom;
  if (layer.automatic) {
    across = w;
    down = h;
  }
  if (across <= 0 || down <= 0) return;
  // Rounds up: with sheets 768 wide, 768 units take one column and 769 take two.
  const int columns = (across - 1) / w + 1, rows = (down - 1) / h + 1;
  const int sheets = rows * columns;
  // Sheets well left of or above the pane's corner are counted, not drawn.
  const int firstX = std::max(0, (origin.x / w - 1) * w), firstY = std::max(0, (origin.y / h - 1) * h);
  platform::CBrush hollow;
  hollow.spec.kind = platform::BrushKind::Null;
  int number = 0;
  for (int y = 0; y < down; y += h) {
    for (int x = 0; x < across; x += w) {
      // Counted before the skip, so a sheet keeps its number however the pane is scrolled.
      ++number;
      if (x < firstX || y < firstY) continue;
      const CRect sheet{x, y, x + w, y + h};
      platform::CBrush old = dc->SelectObject(&hollow);
      MappedRectangle(context, sheet);
      dc->SelectObject(old);
      // With one title, only the sheet that reaches both the right and the bottom end of the
      // content gets it.
      if (layer.title && (!layer.oneTitle || (x + w >= across && y + h >= down)))
        DrawTitleBlock(context, layer, settings, sheet, number, sheets, titleColour, erase);
    }
  }
}

void DrawTitleBlock(DrawContext& context, const PageFrameLayer& layer, const CircuitSettings& settings,
                    const CRect& sheet, int sheetNumber, int sheetCount, int titleColour, int erase) {
  platform::CDC* dc = context.DC();
  FontSpec large = settings.titleBlock, small = settings.titleBlock;
  small.height = int16_t(large.height / 2);
  // Halving can leave a height of 0; the four lower lines are then left out.
  const bool hasSmall = small.height != 0;
  std::string lines[5];
  for (int i = 0; i < 5; ++i) {
    lines[i] = ExpandTitleField(settings.titleFields[i], layer.pageName, layer.fileName, layer.page + 1,
                                layer.pageCount, sheetNumber, sheetCount, layer.oneTitle != 0);
    while (!lines[i].empty() && lines[i].back() == ' ') lines[i].pop_back();
  }
  FontCache fonts;
  fonts.Select(context, large);
  int widest = 0;
  for (int i = 0; i < 5; ++i) {
    const int width = context.TextWidth(lines[i]);
    widest = std::max(widest, i == 0 ? width : width / 2);  // the lower lines are set in the half-height font
  }
  const int w = sheet.Width();
  // The width of six W's serves as margin, and the box takes at least a quarter of the sheet and
  // at most all of it.
  const int b = std::clamp(context.TextWidth("WWWWWW") + widest, w / 4, w);
  int m = context.LineHeight();
  int smallHeight = 0;
  if (hasSmall) {
    fonts.Select(context, small);
    smallHeight = context.LineHeight();
    // A row must hold two small lines, since the lower four lines stand half a row apart.
    m = std::max(m, 2 * smallHeight);
  }
  const CRect box{sheet.right - b, sheet.bottom - 3 * m, sheet.right, sheet.bottom};
  platform::CBrush oldBrush = dc->SelectObject(context.GetBrush(erase));
  MappedRectangle(context, box);
  dc->SelectObject(oldBrush);
  // With m = 20 the box is 60 high and the rules lie at 30, 40 and 50; the title fills the first
  // 20, and the small lines start at 20, 30, 40 and 50.
  for (int k = 3; k <= 5; ++k) MappedLine(context, box.left, box.top + k * (m / 2), box.right - 1, box.top + k * (m / 2));
  const platform::COLORREF oldText = dc->SetTextColor(context.ColorOf(titleColour));
  const int oldMode = dc->SetBkMode(platform::TRANSPARENT);
  auto centred = [&](const std::string& text, int top) {
    if (text.empty()) return;
    const int width = context.TextWidth(text);
    const int left = box.left + (box.Width() - width) / 2;
    DrawTextLines(context, {left, top, left + width, top + context.LineHeight()}, text, kFormatLabel, 0);
  };
  // The small font may have been selected last for measuring, so the large one is chosen again.
  fonts.Select(context, large);
  centred(lines[0], box.top);
  if (hasSmall) {
    fonts.Select(context, small);
    for (int k = 2; k <= 5; ++k) centred(lines[k - 1], box.top + (k * m + 1) / 2);
  }
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldText);
  fonts.Release(context);
}

}  // namespace kv
