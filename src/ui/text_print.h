// Printing and previewing the SPICE text of a document (a SPICE text or
// numeric output window, or a schematic's text area) as pages of lines with
// the header and footer of the printer settings. One layout serves the
// Printer Preview dialog and the printed pages, so both show the same lines
// on the same pages.
#pragma once

#include <string>

#include "platform/window_types.h"

namespace kv {

namespace platform {
class CDC;
class CWnd;
struct CRect;
}  // namespace platform
class CCTDraw;
class DrawContext;

constexpr platform::UINT kTextPreviewTemplate = 12515;
constexpr platform::UINT kHeaderFooterTemplate = 12516;

// The lines of the text, laid out: the page count of the text (0 when it is
// empty). With `target`, page `page` is drawn into `pageRect` of it, the
// preview's picture of the printable area.
int PaginateTextPreview(CCTDraw& view, platform::CDC* target, const platform::CRect& pageRect, int page);
// File > Print of a text: the print dialog with the pages, then the pages
// chosen. 1 when the job ran to its end or the dialog was cancelled; 0 when
// there was nothing to print, the job could not start or write its pages,
// or it was cancelled.
int PrintTextDocument(CCTDraw& view);
// File > Print Preview of a text: the Printer Preview dialog; every document
// window is drawn again afterwards.
void OnTextPrintPreview(CCTDraw& view);

// A line split for printing: the code, and the comment from a ";" outside a
// comment or from a "*" with only blanks before it (tabs become up to two
// blanks).
void SplitTextLineForPrint(const std::string& line, std::string& code, std::string& comment);
// The number of lines of a header or footer text (0 when empty).
int CountHeaderLines(const std::string& text);
// Draws a header or footer: line k at top + k * pitch, its "$<" part at the
// left, "$|" part centred and "$>" part ending at the right.
void DrawHeaderFooterLines(DrawContext& context, int left, int top, int right, const std::string& text,
                           double pitch);

}  // namespace kv
