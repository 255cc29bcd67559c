// Printing a schematic: each page cut into printer sheets at the print
// scale (a percent, or automatic so that every page fits one sheet), the
// sheets printed with their page frames and title blocks, and the Print
// Preview dialog that shows a page's sheets and sets the scale.
#pragma once

#include "platform/window_types.h"

namespace kv {

class CCirDraw;
class DrawContext;

constexpr platform::UINT kSchematicPreviewTemplate = 12511;
constexpr platform::UINT kSchematicPreviewPages = 12512, kSchematicPreviewAuto = 150, kSchematicPreviewUser = 151,
                         kSchematicPreviewPercentShown = 101, kSchematicPreviewPercent = 10,
                         kSchematicPreviewApply = 12321;

// The sheet grid of a page at the scale: columns and rows of sheets of
// `sheet` drawing units.
struct SheetGrid {
  platform::CSize sheet;
  int columns = 0, rows = 0;
};
SheetGrid SheetGridOf(CCirDraw& view, int page, int pageWidth, int pageHeight, int dpiX, int dpiY);

// File > Print of the schematic: the pages chosen in the print dialog (all
// in a batch run), each sheet on its own printer page. False when the job
// could not run or failed; true also when the dialog was cancelled.
bool PrintSchematic(CCirDraw& view);
// The window's Print: in a batch run the schematic and then its text page;
// otherwise the text page when the keyboard is in the text pane, else the
// schematic. False when a print failed.
bool PrintCircuitWindow(CCirDraw& view);
// Page `page` of the schematic into `rect` of a context, as the analysis
// print sheet shows it: the page's objects scaled to fit and centred, on
// the circuit's background with Print Background (else on what lies
// there), without frames, selection or grid, within the rectangle and the
// context's clip.
void DrawSchematicPageInto(CCirDraw& view, DrawContext& context, int page, const platform::CRect& rect);
// File > Print Preview of the schematic (dialog 12511).
void OnSchematicPrintPreview(CCirDraw& view);
// Print and Print Preview of the schematic window.
void MapSchematicPrintCommands(CCirDraw& view);

}  // namespace kv
