/*
 * Prints a schematic on printer sheets, shows the same sheets in a preview dialog and copies the
 * window as a bitmap. The print scale kept in the document becomes a sheet size in drawing units,
 * and each page is walked in steps of that size with one painter run per sheet. The preview writes
 * a new scale straight into the document while it is open and puts the old one back on Cancel. The
 * view caches its sheet size in sheetSize, which is zeroed here whenever the scale or the printer
 * changes so that the next painting works it out again.
 */
#include "schematic/schematic_print.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "circuit/schematic_records.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "core/run_state.h"
#include "platform/dc.h"
#include "schematic/page_frames.h"
#include "schematic/painter.h"
#include "schematic/primitives.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/draw_context.h"
#include "ui/frame_view.h"
#include "ui/print_preview.h"
#include "ui/printing.h"
#include "ui/text_print.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CDC;
using platform::CPoint;
using platform::CRect;
using platform::CSize;
using platform::CWnd;
using platform::UINT;

namespace {

constexpr int kMsgScaleRange = 14091;  // "Scale Range Must be in the range of 1 to 600."

PrinterPage PageOf(const PageGeometry& g) { return {g.PageWidth(), g.PageHeight(), g.dpiX, g.dpiY}; }

// GetPrintScale gets one rectangle for each page, so an empty page adds a zero rectangle instead
// of being left out.
double ScaleOf(CCirDraw& view, const PrinterPage& printer) {
  std::vector<CRect> contents;
  for (int page = 0; page < view.PageCount(); ++page) {
    CRect c{0, 0, 0, 0};
    if (!view.GetItemsExtent(page, c)) c = CRect{0, 0, 0, 0};
    contents.push_back(c);
  }
  return GetPrintScale(view.doc.layout.printerScale, printer, kScreenDpi, kScreenDpi, contents);
}

PageFrameLayer FramesOf(CCirDraw& view, int page, CSize sheet, const CRect& content) {
  const CircuitSettings& s = view.doc.settings;
  PageFrameLayer f;
  f.sheet = sheet;
  f.content = content;
  // A negative scale means automatic; its size still remembers the last percent, which ShowPercent
  // displays.
  f.automatic = view.doc.layout.printerScale < 0;
  f.border = s.titleBlockBorder != 0;
  f.title = s.titleBlockShown != 0;
  f.oneTitle = s.titleBlockOneTitle != 0;
  f.page = page;
  f.pageCount = view.PageCount();
  f.pageName = view.doc.pages[size_t(page)].name;
  f.fileName = view.doc.path.empty() ? view.GetTitle() : view.doc.path;
  return f;
}

// The page's objects with `origin` (drawing units) at the rectangle's
// corner, `factor` drawing units to a device pixel, as a printout shows
// them: no selection, no grid.
void PaintPage(CCirDraw& view, DrawContext& context, int page, CPoint origin, double factor, const CRect& rect,
               const PageFrameLayer* frames) {
  // The painter works on a copy, so the window keeps its own mode, grid and select box.
  SchematicDrawState state = view.drawState;
  state.drawMode = kDrawNormal;
  SetDrawMode(state, 7);
  state.wholeRange = true;
  state.emptyRange = false;
  state.componentsOnly = state.labelLayerOnly = state.textsOnly = state.valueOnly = false;
  state.marksInErasePass = false;
  state.displayOptions &= ~unsigned(kShowGrid);
  state.selectBox = CRect{-1, -1, -1, -1};
  SchematicPainter painter;
  painter.Init(context, view.doc, state, 0, page, rect, origin.x, origin.y, factor);
  painter.frames = frames && (frames->border || frames->title) ? frames : nullptr;
  painter.DrawObjects();
}

bool HasBox(const CCirDraw& view) {
  const CRect& b = view.selectBox;
  return b.left != -1 && b.right != b.left && b.bottom != b.top;
}

// The window shown without selection marks while `take` takes it.
void WithoutMarks(CCirDraw& view, const std::function<void()>& take) {
  // UpdateWindow paints at once. With Invalidate alone the marks would still be on the screen when
  // take copies it. The last Invalidate lets them return with the next painting.
  SetDrawMode(view.drawState, 23);
  view.Invalidate();
  view.UpdateWindow();
  take();
  SetDrawMode(view.drawState, 3);
  view.Invalidate();
}

// The window, or its select box, as a picture without selection marks.
void CopySchematicBitmap(CCirDraw& view, bool box) {
  CRect region;
  if (box) {
    const CRect& b = view.selectBox;
    if (!HasBox(view)) return;
    const CPoint a = view.GridToClient({b.left, b.top}, view.ActivePane());
    const CPoint z = view.GridToClient({b.right, b.bottom}, view.ActivePane());
    // The two corners may come in either order, and the added 1 takes in the last pixel: x values
    // 40 and 10 give a region from 10 to 41.
    region = CRect{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x) + 1, std::max(a.y, z.y) + 1};
    if (region.Width() <= 1) return;
  }
  WithoutMarks(view, [&] { CopyWindowBitmap(view, box ? &region : nullptr, !box); });
}

}  // namespace

SheetGrid SheetGridOf(CCirDraw& view, int page, int pageWidth, int pageHeight, int dpiX, int dpiY) {
  const PrinterPage printer{pageWidth, pageHeight, dpiX, dpiY};
  SheetGrid g;
  g.sheet = PrinterPageExtent(printer, kScreenDpi, kScreenDpi, ScaleOf(view, printer));
  CRect content;
  if (g.sheet.cx <= 0 || g.sheet.cy <= 0 || !view.GetItemsExtent(page, content)) return g;
  // The division rounds up to whole sheets. With sheets 800 units wide and content ending at grid
  // column 150, or 1200 units, it gives (800 + 1200 - 1) / 800 = 2 columns. An empty page returns
  // earlier with 0 columns and 0 rows.
  g.columns = (g.sheet.cx + 8 * content.right - 1) / g.sheet.cx;
  g.rows = (g.sheet.cy + 8 * content.bottom - 1) / g.sheet.cy;
  return g;
}

bool PrintSchematic(CCirDraw& view) {
  const int count = view.PageCount();
  int first = 1, last = count;
  if (!RunPrintDialog(first, last, count, view.GetTitle())) return true;
  PrintJob job;
  if (!job.Begin(GetMainMDIFrame(), view.GetTitle())) return false;
  const PrinterPage printer = PageOf(job.page);
  const CRect pageRect{0, 0, printer.width, printer.height};
  DrawContext context;
  context.Attach(&job.dc);
  bool ok = true;
  // The dialog counts pages from 1 and the document from 0. The loop also stops at the first sheet
  // that fails.
  for (int p = first - 1; p < std::min(last, count) && ok; ++p) {
    CRect content;
    if (!view.GetItemsExtent(p, content)) continue;
    const CSize sheet = PrinterPageExtent(printer, kScreenDpi, kScreenDpi, ScaleOf(view, printer));
    if (sheet.cx <= 0 || sheet.cy <= 0) continue;
    // The larger ratio wins, so the whole sheet fits in both directions. A sheet of 1600 by 2000
    // units on 800 by 1100 pixels gives 2 and about 1.82, hence a factor of 2.
    const double factor = std::max(double(sheet.cx) / printer.width, double(sheet.cy) / printer.height);
    const PageFrameLayer frames = FramesOf(view, p, sheet, content);
    // Sheets start at the page's origin, not at its first object, and go row by row. An x of one
    // sheet width is therefore the second sheet of the row.
    for (int y = 0; y < 8 * content.bottom && ok; y += sheet.cy)
      for (int x = 0; x < 8 * content.right && ok; x += sheet.cx)
        ok = job.PrintPage([&] {
          job.ShowDocument(view.GetTitle());
          PaintPage(view, context, p, {x, y}, factor, pageRect, &frames);
        });
  }
  // Finish stands before the && so that the job is closed even after a sheet has failed.
  ok = job.Finish() && ok;
  RedrawDocuments();
  return ok;
}

void DrawSchematicPageInto(CCirDraw& view, DrawContext& context, int page, const CRect& rect) {
  CDC* dc = context.DC();
  if (!dc || rect.Width() <= 0 || rect.Height() <= 0 || page < 0 || page >= view.PageCount()) return;
  if (GetPreferences().operationalOptions & kOptPrintBackground)
    dc->FillSolidRect(rect, context.ColorOf(view.doc.settings.background));
  CRect content;
  if (view.GetItemsExtent(page, content)) {
    // Drawing units (eight to a grid unit) with a grid unit spare all round.
    const int left = 8 * (content.left - 1), top = 8 * (content.top - 1);
    const int width = 8 * (content.Width() + 2), height = 8 * (content.Height() + 2);
    const double factor = std::max(double(width) / rect.Width(), double(height) / rect.Height());
    // The room left over is halved on each side. A drawing 800 units wide in 500 pixels at factor
    // 2 has 1000 units available, so the origin moves 100 units to the left.
    const CPoint origin{left - int((rect.Width() * factor - width) / 2), top - int((rect.Height() * factor - height) / 2)};
    PaintPage(view, context, page, origin, factor, rect, nullptr);
  }
}

bool PrintCircuitWindow(CCirDraw& view) {
  if (GetPrinterSettings().batchPrint) {
    // The text page is printed even when the schematic failed, and the result is true only if both
    // succeeded.
    bool ok = PrintSchematic(view);
    // The text page prints after the schematic when it holds any text.
    if (view.textEditor.GetTextLength() > 0) ok = PrintTextDocument(view) != 0 && ok;
    return ok;
  }
  if (view.HasInputFocus()) return PrintTextDocument(view) != 0;
  return PrintSchematic(view);
}

// ------------------------------------------------------------ the preview

namespace {

class CSchematicPreviewDlg : public CPrintPreviewDlg {
 public:
  // The view holds this pointer while the dialog lives, so that its property sheet can repaint the
  // preview when colours are applied. The destructor clears it again.
  explicit CSchematicPreviewDlg(CCirDraw& view) : CPrintPreviewDlg(kSchematicPreviewTemplate), view_(view) {
    view_.printPreview = this;
  }
  ~CSchematicPreviewDlg() override { view_.printPreview = nullptr; }

  bool OnInitDialog() override {
    CPrintPreviewDlg::OnInitDialog();
    // OnCancel restores this value and OnOK compares with it, since TakePercent changes the
    // document directly.
    opened_ = view_.doc.layout.printerScale;
    const double s = view_.doc.layout.printerScale;
    CheckRadioButton(kSchematicPreviewAuto, kSchematicPreviewUser, s >= 0 ? kSchematicPreviewUser : kSchematicPreviewAuto);
    if (platform::CControl* edit = GetDlgItem(kSchematicPreviewPercent)) edit->LimitText(3);
    ShowPercent();
    if (platform::CControl* list = GetDlgItem(kSchematicPreviewPages))
      for (int p = 0; p < view_.PageCount(); ++p) list->AddString(view_.doc.pages[size_t(p)].name);
    ShowPage();
    return true;
  }

  // The sheets fill the client area right of the buttons, with the OK
  // button's offsets as margins (its rectangle is its place in the client
  // area, wherever a window manager has put the dialog).
  void LayOutFrame() override {
    const CRect client = GetClientRect();
    CRect ok{6, 6, 56, 20};
    if (platform::CControl* b = GetDlgItem(platform::IDOK)) ok = b->GetWindowRect();
    // With an OK button at 6, 6, 56, 20 the frame starts at x 62 and y 6 and ends 6 pixels before
    // the right and bottom edges.
    PlaceFrame(CRect{ok.right + ok.left, ok.top, client.right - ok.left, client.bottom - ok.top});
  }
  void Print() override { PrintSchematic(view_); }
  void SetupDone() override { setupUsed_ = true; }

  bool OnPreviewCommand(UINT id, UINT code) override {
    switch (id) {
      case kPreviewNextPage:
        if (page_ < view_.PageCount() - 1) ++page_;
        ShowPage();
        return true;
      case kPreviewPriorPage:
        if (page_ > 0) --page_;
        ShowPage();
        return true;
      case kSchematicPreviewPages:
        if (code == platform::LBN_SELCHANGE)
          if (platform::CControl* list = GetDlgItem(kSchematicPreviewPages); list && list->GetCurSel() >= 0) {
            page_ = list->GetCurSel();
            ShowPage();
          }
        return true;
      case kSchematicPreviewAuto:
      case kSchematicPreviewUser:
        if (code == platform::BN_CLICKED) TakePercent(true, id == kSchematicPreviewUser);
        return true;
      case kSchematicPreviewPercent:
        // Leaving the percent for Auto or User: their click reads it.
        if (code == platform::EN_KILLFOCUS && !FocusOnScaleButton())
          TakePercent(false, IsDlgButtonChecked(kSchematicPreviewUser) != 0);
        return true;
      case kSchematicPreviewApply:
        return true;  // leaving the percent applied it
      case kCmdProperties:
        view_.ShowProperties();
        RepaintFrame();
        return true;
      default:
        return false;
    }
  }

  void OnOK() override {
    // The scale is already in the document, so only the modified mark is missing. IDOK is also
    // returned after a printer setup, because the caller redraws the documents on it.
    const bool changed = view_.doc.layout.printerScale != opened_;
    if (changed) view_.MarkModified();
    EndDialogSavePos(changed || setupUsed_ ? platform::IDOK : platform::IDCANCEL);
  }
  void OnCancel() override {
    view_.doc.layout.printerScale = opened_;
    view_.sheetSize = CSize{0, 0};
    EndDialogSavePos(platform::IDCANCEL);
  }

  // The page's sheets with their frames, as large as the area allows.
  void PaintFrame(CDC& dc, DrawContext& context, const CRect& client) override {
    // The frame may be painted after a change of scale or printer, so the size cached in the view
    // is dropped each time.
    view_.sheetSize = CSize{0, 0};
    const bool background = (GetPreferences().operationalOptions & kOptPrintBackground) != 0;
    FillFrame(dc, context, background ? view_.doc.settings.background : 15);
    const PrinterPage printer = PageOf(GeometryOf(GetPrinterSettings().setup));
    CRect content;
    if (!view_.GetItemsExtent(page_, content)) return;
    const double scale = ScaleOf(view_, printer);
    // In automatic mode the percent found is shown, cut to a whole number: a scale of 1.25 gives
    // 80.
    if (view_.doc.layout.printerScale < 0 && scale > 0)
      SetDlgItemInt(kSchematicPreviewPercentShown, ClampToUInt(std::trunc(100 / scale)), false);
    const CSize sheet = PrinterPageExtent(printer, kScreenDpi, kScreenDpi, scale);
    if (sheet.cx <= 0 || sheet.cy <= 0) return;
    const int columns = (sheet.cx + 8 * content.right - 1) / sheet.cx;
    const int rows = (sheet.cy + 8 * content.bottom - 1) / sheet.cy;
    const int availableWidth = std::max(1, client.Width() - 4), availableHeight = std::max(1, client.Height() - 4);
    // All sheets of the page have to fit, so the factor comes from the whole grid of columns and
    // rows. The 4 pixels taken off the area keep the outer lines from its edge.
    const double factor = std::max(double(columns) * sheet.cx / availableWidth, double(rows) * sheet.cy / availableHeight);
    PageFrameLayer frames = FramesOf(view_, page_, sheet, content);
    frames.border = true;  // the sheets are shown whatever the View switches say
    // Starting one unit before the page's origin leaves the frame lines at 0 inside the picture.
    PaintPage(view_, context, page_, {-1, -1}, factor, client, &frames);
  }

 private:
  bool FocusOnScaleButton() const {
    const CWnd* focus = CWnd::GetFocus();
    return focus && (focus == GetDlgItem(kSchematicPreviewAuto) || focus == GetDlgItem(kSchematicPreviewUser));
  }
  void ShowPercent() {
    const double s = view_.doc.layout.printerScale;
    // The scale is the inverse of the percent and its sign is only the mode: 0.5 and -0.5 both
    // show 200. A scale of 0 shows 0, which avoids the division.
    SetDlgItemInt(kSchematicPreviewPercent, s != 0 ? ClampToUInt(std::trunc(100 / std::fabs(s))) : 0u, false);
    if (platform::CControl* edit = GetDlgItem(kSchematicPreviewPercent)) edit->EnableWindow(s > 0);
  }
  void ShowPage() {
    if (platform::CControl* c = GetDlgItem(kPreviewNextPage)) c->EnableWindow(page_ < view_.PageCount() - 1);
    if (platform::CControl* c = GetDlgItem(kPreviewPriorPage)) c->EnableWindow(page_ > 0);
    if (platform::CControl* list = GetDlgItem(kSchematicPreviewPages)) list->SetCurSel(page_);
    RepaintFrame();
  }
  // The percent typed: 1 to 600 sets the scale (negative with Auto); out of
  // range it is refused, with the message when User is clicked.
  void TakePercent(bool fromButton, bool user) {
    bool read = false;
    const int percent = int(GetDlgItemInt(kSchematicPreviewPercent, &read, true));
    if (!read || percent < kPrintPercentMin || percent > kPrintPercentMax) {
      if (fromButton && user) {
        ReportMessage("PE", this, kMsgScaleRange);
        ShowPercent();  // the scale stays, and the field shows it
      }
    } else {
      // A typed 200 is stored as 0.5 for User and as -0.5 for Auto. Auto keeps the number for a
      // later switch back.
      view_.doc.layout.printerScale = (user ? 100.0 : -100.0) / percent;
      view_.sheetSize = CSize{0, 0};
      // A percent left in automatic mode does not alter the picture, so only a click or a user
      // scale repaints.
      if (fromButton || view_.doc.layout.printerScale > 0) RepaintFrame();
    }
    if (fromButton) {
      if (platform::CControl* edit = GetDlgItem(kSchematicPreviewPercent))
        edit->EnableWindow(view_.doc.layout.printerScale > 0);
    } else {
      ShowPercent();
    }
  }

  CCirDraw& view_;
  double opened_ = 1;
  int page_ = 0;
  bool setupUsed_ = false;
};

}  // namespace

void OnSchematicPrintPreview(CCirDraw& view) {
  CSchematicPreviewDlg dialog(view);
  if (dialog.DoModal() == platform::IDOK) RedrawDocuments();
  // This is done after Cancel as well, since painting the preview and trying out scales may have
  // left the window's frames out of date.
  view.sheetSize = CSize{0, 0};
  view.InvalidateAll();
}

void MapSchematicPrintCommands(CCirDraw& view) {
  MapPrintCommands(
      view, [&view] { PrintCircuitWindow(view); },
      [&view] {
        if (GetUiState().analysis.currentAnalysis != -1) {
          if (auto preview = GetPrinterHooks().windowPrintPreview) preview();
        } else if (view.HasInputFocus()) {
          OnTextPrintPreview(view);
        } else {
          OnSchematicPrintPreview(view);
        }
      });
  view.MapCommand(kCmdCopyBoxBitmap, [&view](UINT) { CopySchematicBitmap(view, true); });
  view.MapUpdate(kCmdCopyBoxBitmap, [&view](platform::CCmdUI& ui) { ui.Enable(HasBox(view)); });
  // These hooks are shared by the whole program and capture no view, so each new schematic window
  // can set them again. The result tells the caller whether the window was a schematic and was
  // taken here.
  GetPrinterHooks().copyWindow = [](CWnd& window, const std::function<void()>& take) {
    auto* schematic = dynamic_cast<CCirDraw*>(&window);
    if (schematic) WithoutMarks(*schematic, take);
    return schematic != nullptr;
  };
  // Print setup changes the sheets of every schematic.
  GetPrinterHooks().printerChanged = [] {
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (auto* c = dynamic_cast<CCirDraw*>(v)) c->sheetSize = CSize{0, 0};
  };
}

}  // namespace kv
