/*
 * Breaks a text into pages and draws them, for the preview dialog as well as the printer. LayOut
 * measures the font at printer resolution and returns a TextLayout; DrawTextPage then draws one
 * page of it into a given rectangle, at full size on the printer or scaled down on the screen.
 * Page breaks depend on the printer geometry and not on the drawing target. Header and footer come
 * from the shared printer settings both when lines are counted and when a page is drawn, so a
 * layout has to be made again once they change.
 */
#include "ui/text_print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "platform/win_app.h"
#include "ui/circuit_text_view.h"
#include "ui/dialog_bases.h"
#include "ui/draw_context.h"
#include "ui/font_sheet.h"
#include "ui/frame_view.h"
#include "ui/input_dialog.h"
#include "ui/page_text.h"
#include "ui/print_preview.h"
#include "ui/printing.h"
#include "ui/text_editor.h"

namespace kv {

using platform::CDC;
using platform::CRect;
using platform::UINT;

namespace {

// The file name of the document without its folder ("$name", "$nameext").
std::string DocumentFileName(CCTDraw& view) {
  std::string title = view.GetTitle();
  // Only '/' separates folders here: "a/b/x.ckt" gives "x.ckt", and a title without one is
  // returned whole.
  const size_t slash = title.find_last_of('/');
  return slash == std::string::npos ? title : title.substr(slash + 1);
}

// The text font at a height of `height` device dots (its sign kept).
platform::LogFont FontAt(const FontSpec& spec, int height) {
  platform::LogFont lf;
  MakeLogFont(spec, lf);
  // The sign comes from the font's own LogFont, because Windows reads a negative height as
  // character height and a positive one as cell height. `height` is expected as a magnitude; 0
  // becomes 1, since a height of 0 would ask for a default size.
  lf.height = lf.height < 0 ? -std::max(1, height) : std::max(1, height);
  return lf;
}

// How the lines of a text fall on pages of a printer's geometry.
struct TextLayout {
  int lines = 0;        // of the text
  int perPage = 1;      // text lines per page
  int headerLines = 0, footerLines = 0;
  int pages = 0;
  int fontHeight = 0;   // the font's height in printer dots (signed)
  int Rows() const { return perPage + headerLines + footerLines; }
};

TextLayout LayOut(CCTDraw& view, const PageGeometry& page) {
  TextLayout t;
  t.lines = view.textEditor.GetLineCount();
  // An empty text must count as no lines, whatever the editor's line count says, so that pages
  // becomes 0 and callers see there is nothing to draw.
  if (view.textEditor.GetTextLength() == 0) t.lines = 0;
  const PrinterSettings& s = GetPrinterSettings();
  t.headerLines = CountHeaderLines(s.header);
  t.footerLines = CountHeaderLines(s.footer);
  platform::LogFont base;
  MakeLogFont(view.textFont, base);
  // Multiplying before dividing keeps the precision: with a printer of 6 times kScreenDpi, a
  // height of -16 gives magnitude 96 and fontHeight -96.
  const int magnitude = std::abs(base.height) * page.dpiY / kScreenDpi;
  t.fontHeight = base.height < 0 ? -magnitude : magnitude;
  // The same measure for preview and print: the font at printer size on an
  // image of our own.
  platform::PixelImage scratch(8, 8);
  CDC measure;
  measure.AttachImage(scratch);
  platform::CFont font(FontAt(view.textFont, std::abs(t.fontHeight)));
  font.logFont.height = t.fontHeight;
  measure.SelectObject(&font);
  const platform::TextMetrics tm = measure.GetTextMetrics();
  // At least 1, because the next line divides by it.
  const int lineHeight = std::max(1, tm.height + tm.externalLeading);
  // With a page of 3000 dots, lines of 50, two header lines and one footer line this is 60 - 2 - 1
  // = 57. A header and footer that fill the page still leave one text line; DrawTextPage then sets
  // the rows closer together.
  t.perPage = std::max(1, page.PageHeight() / lineHeight - t.headerLines - t.footerLines);
  // Rounds up, so a partly filled last page counts: 120 lines at 57 per page give (120 + 56) / 57
  // = 3.
  t.pages = t.lines == 0 ? 0 : (t.lines + t.perPage - 1) / t.perPage;
  return t;
}

// Draws page `page` of the layout into `rect` of a context whose font
// height is `fontHeight` dots: background, header, lines, footer.
void DrawTextPage(CCTDraw& view, const TextLayout& t, CDC& dc, const CRect& rect, int fontHeight, int page) {
  DrawContext context;
  context.Attach(&dc);
  const PrinterSettings& s = GetPrinterSettings();
  const std::string fileName = DocumentFileName(view);
  // Long lines are not wrapped, so the clip keeps them inside the page rectangle; it is lifted
  // again at the end.
  dc.SelectClipRect(&rect);
  dc.FillSolidRect(rect, context.ColorOf(view.backColor));
  platform::CFont font(FontAt(view.textFont, std::abs(fontHeight)));
  font.logFont.height = fontHeight;
  platform::CFont old = dc.SelectObject(&font);
  dc.SetBkMode(platform::TRANSPARENT);
  // The pitch stays fractional and each row is rounded from its own product, so rounding errors
  // don't add up down the page. With 3050 dots and 60 rows the pitch is 50.83, and row 59 lands at
  // 2999.
  const double pitch = double(rect.Height() + 1) / t.Rows();
  dc.SetTextColor(context.ColorOf(view.textFont.colour));
  DrawHeaderFooterLines(context, rect.left, rect.top, rect.right,
                        ExpandPageMacros(s.header, fileName, page + 1, t.pages), pitch);
  for (int i = 0; i < t.perPage; ++i) {
    const int line = page * t.perPage + i;
    if (line >= t.lines) break;
    std::string code, comment;
    SplitTextLineForPrint(view.textEditor.GetLineText(line), code, comment);
    const int y = rect.top + int(std::lround((t.headerLines + i) * pitch));
    dc.SetTextColor(context.ColorOf(view.textFont.colour));
    dc.TextOut(rect.left, y, code);
    if (!comment.empty()) {
      dc.SetTextColor(context.ColorOf(view.commentFont.colour));
      // The comment starts where the code ends, measured in the font selected now. Only the colour
      // of commentFont is used; both parts are drawn in textFont.
      dc.TextOut(rect.left + (code.empty() ? 0 : dc.GetTextExtent(code).cx), y, comment);
    }
  }
  dc.SetTextColor(context.ColorOf(view.textFont.colour));
  // The footer's place is counted from a full page of rows, so it stays at the same height on a
  // short last page.
  DrawHeaderFooterLines(context, rect.left, rect.top + int(std::lround((t.perPage + t.headerLines) * pitch)),
                        rect.right, ExpandPageMacros(s.footer, fileName, page + 1, t.pages), pitch);
  // The previous font goes back before the local `font` is destroyed.
  dc.SelectObject(old);
  dc.SelectClipRect(nullptr);
}

}  // namespace

void SplitTextLineForPrint(const std::string& line, std::string& code, std::string& comment) {
  constexpr size_t kPart = 500;
  code.clear();
  comment.clear();
  bool inComment = false, onlyBlanks = true;
  for (char c : line) {
    // The marker itself goes to the comment: "R1 1 0 1k ; load" splits before the ";". The "*"
    // test must run before onlyBlanks is updated, or the "*" would rule itself out. "a*b" stays
    // code.
    if (!inComment && (c == ';' || (c == '*' && onlyBlanks))) inComment = true;
    if (c != ' ' && c != '\t') onlyBlanks = false;
    std::string& part = inComment ? comment : code;
    // Tabs are set by the column in the whole line, not in the part: at column 3 a tab gives one
    // blank, at column 4 two.
    const size_t column = code.size() + (inComment ? comment.size() : 0);
    if (c == '\t') {
      // To the next even column: one or two blanks.
      const size_t blanks = 2 - column % 2;
      for (size_t k = 0; k < blanks && part.size() < kPart; ++k) part += ' ';
    } else if (c != '\r' && c != '\n' && part.size() < kPart) {
      part += c;
    }
  }
}

int CountHeaderLines(const std::string& text) {
  if (text.empty()) return 0;
  int lines = 1;
  // The separator is the two characters backslash and n, not a line feed. DrawHeaderFooterLines
  // splits at the same pair, and a trailing separator counts as one more, empty line.
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2)) ++lines;
  return lines;
}

void DrawHeaderFooterLines(DrawContext& context, int left, int top, int right, const std::string& text,
                           double pitch) {
  CDC* dc = context.DC();
  if (!dc || text.empty()) return;
  size_t start = 0;
  for (int k = 0;; ++k) {
    const size_t end = text.find("\\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The three parts of the line.
    std::string parts[3];
    // Starts at the left part for each line, so text before any marker is drawn at the left. A
    // marker that comes twice adds to the same part.
    int which = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '$' && i + 1 < line.size() && (line[i + 1] == '<' || line[i + 1] == '|' || line[i + 1] == '>')) {
        which = line[i + 1] == '<' ? 0 : line[i + 1] == '|' ? 1 : 2;
        ++i;
        continue;
      }
      if (parts[which].size() < 99) parts[which] += line[i];
    }
    const int y = top + int(std::lround(k * pitch));
    if (!parts[0].empty()) dc->TextOut(left, y, parts[0]);
    // Between 100 and 700 a text 200 wide starts at 100 + (600 - 200) / 2 = 300.
    if (!parts[1].empty()) dc->TextOut(left + (right - left - context.TextWidth(parts[1])) / 2, y, parts[1]);
    if (!parts[2].empty()) dc->TextOut(right - context.TextWidth(parts[2]), y, parts[2]);
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

int PaginateTextPreview(CCTDraw& view, CDC* target, const CRect& pageRect, int page) {
  const PageGeometry geometry = GeometryOf(GetPrinterSettings().setup);
  const TextLayout t = LayOut(view, geometry);
  // Without a target, or with a page out of range, nothing is drawn but the count is still
  // returned, so the caller can correct its page number.
  if (t.pages == 0 || !target || page < 0 || page >= t.pages) return t.pages;
  // Scales the printer font to the picture: height -100 on a page of 3000 dots shown 600 high
  // becomes -20. The product is formed in long long so that it can't overflow an int.
  const int height = int((long long)t.fontHeight * (pageRect.Height() + 1) / std::max(1, geometry.PageHeight()));
  DrawTextPage(view, t, *target, pageRect, height == 0 ? (t.fontHeight < 0 ? -1 : 1) : height, page);
  return t.pages;
}

int PrintTextDocument(CCTDraw& view) {
  PrinterSettings& s = GetPrinterSettings();
  // This first layout only gives the dialog its page range; it is replaced once the job knows its
  // real page.
  TextLayout t = LayOut(view, GeometryOf(s.setup));
  if (t.pages == 0) return 0;
  int first = 1, last = t.pages;
  if (!RunPrintDialog(first, last, t.pages, view.GetTitle())) return 1;
  PrintJob job;
  if (!job.Begin(GetMainMDIFrame(), view.GetTitle())) return 0;
  // The pages as the chosen printer and paper give them.
  t = LayOut(view, job.page);
  // Another paper can give fewer pages: a choice of 2 to 9 prints 2 to 7 when the new layout has
  // 7.
  last = std::min(last, t.pages);
  // The left margin is 0.7 inch, 420 dots at 600 dpi; the other edges are those of the page.
  const CRect rect{int(0.7 * job.page.dpiX), 0, job.page.PageWidth(), job.page.PageHeight()};
  for (int p = first - 1; p < last; ++p)
    if (!job.PrintPage([&] { DrawTextPage(view, t, job.dc, rect, t.fontHeight, p); })) break;
  return job.Finish() ? 1 : 0;
}

// ------------------------------------------------------------ the dialog

namespace {

// The commands only change the page number or the settings and then ask for a repaint; PaintFrame
// lays the text out afresh each time. The view is held by reference and must outlive the dialog.
class CTextPreviewDlg : public CPrintPreviewDlg {
 public:
  explicit CTextPreviewDlg(CCTDraw& view) : CPrintPreviewDlg(kTextPreviewTemplate), view_(view) {}

  // The page into the frame; the page text and the buttons follow.
  void PaintFrame(CDC& dc, DrawContext& context, const CRect&) override {
    FillFrame(dc, context, 15);
    const CRect page = DrawPrintableArea(dc, context, true);
    pages_ = PaginateTextPreview(view_, &dc, page, page_);
    // A new font or header can shrink the page count. At page_ 5 with 4 pages left, the first call
    // drew nothing, so page_ becomes 3 and is drawn now.
    if (page_ >= pages_ && pages_ > 0) {
      page_ = pages_ - 1;
      PaginateTextPreview(view_, &dc, page, page_);
    }
    char text[64];
    std::snprintf(text, sizeof text, "Page %d of %d", page_ + 1, pages_);
    SetDlgItemText(kPreviewPageText, text);
    if (platform::CControl* c = GetDlgItem(kPreviewNextPage)) c->EnableWindow(page_ < pages_ - 1);
    if (platform::CControl* c = GetDlgItem(kPreviewPriorPage)) c->EnableWindow(page_ > 0);
  }

 private:
  void Print() override { PrintTextDocument(view_); }
  bool OnPreviewCommand(UINT id, UINT) override {
    if (id == kPreviewNextPage && page_ < pages_ - 1) ++page_;
    else if (id == kPreviewPriorPage && page_ > 0) --page_;
    else if (id == kPreviewHeader) EditHeader();
    else if (id == kPreviewFont) {
      FontSpec font = view_.textFont;
      // Next on the last page and Prior on the first fall through to here and still count as
      // handled; other commands return false without a repaint.
      if (RunFontSheet(this, font, view_.textFont.colour)) view_.ApplyTextFont(font, true);
    } else if (id != kPreviewNextPage && id != kPreviewPriorPage) {
      return false;
    }
    RepaintFrame();
    return true;
  }

  // The header and footer in the two-field dialog, a line of the text on
  // each line of the field.
  void EditHeader() {
    PrinterSettings& s = GetPrinterSettings();
    auto toLines = [](std::string text) {
      // Both forms are two characters long, so the replacement shifts nothing and at + 2 is the
      // next unread character.
      for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2))
        text.replace(at, 2, "\r\n");
      return text;
    };
    auto fromLines = [](const char* text) {
      std::string out;
      for (const char* p = text; *p; ++p) {
        // Skipping the CR lets the LF stand for the pair, so "a", CR, LF, "b" gives one separator.
        // A lone CR or LF gives one too.
        if (*p == '\r' && p[1] == '\n') continue;  // a line break is one pair
        out += *p == '\r' || *p == '\n' ? std::string("\\n") : std::string(1, *p);
      }
      return out;
    };
    InputDlgDesc d;
    d.Clear();
    const std::string header = toLines(s.header), footer = toLines(s.footer);
    d.text = static_cast<char*>(std::malloc(header.size() + 1));
    d.secondText = static_cast<char*>(std::malloc(footer.size() + 1));
    if (!d.text || !d.secondText) {
      d.Free();
      return;
    }
    std::memcpy(d.text, header.c_str(), header.size() + 1);
    std::memcpy(d.secondText, footer.c_str(), footer.size() + 1);
    d.templateId = kHeaderFooterTemplate;
    d.flags = InputDlgDesc::kTwoFields;
    d.parent = this;
    if (d.Run() == platform::IDOK) {
      // The edited text is read from the same buffers that went in, so Free has to wait until both
      // are copied.
      s.header = fromLines(d.text ? d.text : "");
      s.footer = fromLines(d.secondText ? d.secondText : "");
    }
    d.Free();
  }

  CCTDraw& view_;
  int page_ = 0, pages_ = 0;
};

}  // namespace

void OnTextPrintPreview(CCTDraw& view) {
  CTextPreviewDlg dialog(view);
  RunPrintPreview(dialog);
}

}  // namespace kv
