/*
 * Lays the windows of an analysis out on one sheet, for the printer and for a preview dialog. Each
 * entry points at a key kept by its window or schematic page, holding an on flag and four
 * fractions of the sheet, so tiling and dragging change the window's own record.
 * CollectLayoutWindows builds the entries, TileLayout may rewrite their fractions, and DrawLayout
 * turns fractions into pixels and paints in vector order, the last entry in front. The rectangles
 * DrawLayout leaves in the entries are what the dialog's mouse handling tests, so a paint has to
 * come before a hit test.
 */
#include "plot/layout_print.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "circuit/schematic_records.h"
#include "core/preferences.h"
#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "plot/analysis_plot_view.h"
#include "plot/graph3d_window.h"
#include "plot/histogram_window.h"
#include "plot/performance_window.h"
#include "schematic/schematic_print.h"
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
using platform::UINT;

namespace {

// The print options of the analysis circuit (a schematic keeps them with
// its file; a SPICE text circuit for the session).
PlotPrintOptions& AnalysisPrintOptions() {
  // One set of options for each analysis, alive until the program ends. Callers get a reference,
  // so what the dialog writes is at once what DrawLayout reads.
  static PlotPrintOptions session[3];
  const AnalysisContext& a = GetUiState().analysis;
  // An analysis number outside 0 to 2 is brought to the nearest end, so it can index both arrays.
  const int analysis = std::clamp(a.currentAnalysis, 0, 2);
  if (auto* cir = dynamic_cast<CCirDraw*>(a.docView)) return cir->doc.printOptions[analysis];
  return session[analysis];
}

// Does nothing when the analysis runs on something other than a schematic: those options have no
// document to be saved with.
void MarkCircuitModified() {
  if (auto* cir = dynamic_cast<CCirDraw*>(GetUiState().analysis.docView)) cir->SetModified(true);
}

int CurrentAnalysis() { return std::clamp(GetUiState().analysis.currentAnalysis, 0, 2); }

// The flag and fractions a plot window keeps (the analysis plot one for
// each analysis); null for windows that do not go on the sheet.
PrintPreviewKey* KeyOf(CDraw* view) {
  // The pointer leads into the window itself, so writing through it moves the window on the sheet,
  // and it must not be used after the window is gone.
  if (auto* plot = dynamic_cast<CG2DDraw*>(view)) return &plot->windowKeys.analyses[CurrentAnalysis()].printPreview;
  if (auto* performance = dynamic_cast<CPMDraw*>(view)) return &performance->printPreview;
  if (auto* histogram = dynamic_cast<CMCDraw*>(view)) return &histogram->printPreview;
  if (auto* graph = dynamic_cast<CG3DDraw*>(view)) return &graph->printPreview;
  return nullptr;
}

std::string FileNameOf(const std::string& path) {
  // Only "/" separates: "a/b/c.cir" gives "c.cir", and a path without a slash comes back whole.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A window drawn whole at `width` by `height` pixels, as the screen would
// show it at that size.
platform::PixelImage Picture(int width, int height, const std::function<void(DrawContext&, CRect&)>& draw) {
  // A window squeezed to nothing still gets one pixel each way, so a picture made here is never
  // empty. DrawLayout relies on this to tell pictures from pages drawn directly.
  platform::PixelImage image(std::max(1, width), std::max(1, height));
  CDC dc;
  dc.AttachImage(image);
  DrawContext context;
  context.Attach(&dc);
  CRect area{0, 0, image.Width(), image.Height()};
  draw(context, area);
  // The DC draws into the image, so it lets go before the image is handed to the caller.
  dc.Detach();
  return image;
}

}  // namespace

// Entries follow the order of the document window list. KeyOf has no case for schematics, so one
// that is not the analysis circuit gets no entry.
std::vector<LayoutEntry> CollectLayoutWindows() {
  std::vector<LayoutEntry> entries;
  CDraw* circuit = GetUiState().analysis.docView;
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) {
    if (auto* schematic = dynamic_cast<CCirDraw*>(v); schematic && v == circuit) {
      // The analysis circuit's pages, each on its own.
      const std::string file = FileNameOf(schematic->doc.path.empty() ? v->GetTitle() : schematic->doc.path);
      for (int p = 0; p < schematic->PageCount(); ++p) {
        LayoutEntry e;
        // The key lies inside the page's own record, so the entries hold only while the circuit's
        // pages stay where they are.
        e.key = &schematic->doc.pages[size_t(p)].preview[CurrentAnalysis()];
        e.view = v;
        e.page = p;
        e.title = file + ":" + schematic->doc.pages[size_t(p)].name;
        entries.push_back(e);
      }
      continue;
    }
    PrintPreviewKey* key = KeyOf(v);
    if (!key) continue;
    LayoutEntry e;
    e.key = key;
    e.view = v;
    e.title = v->GetTitle();
    entries.push_back(e);
  }
  bool defaulted = false;
  // The fractions are left, top, right, bottom. A right edge of 0 means the window was never
  // placed, as tiling and dragging leave it above 0; such a window gets the whole sheet.
  for (LayoutEntry& e : entries)
    if (e.key->v[2] == 0) {
      e.key->v[0] = e.key->v[1] = 0;
      e.key->v[2] = e.key->v[3] = 1;
      defaulted = true;
    }
  if (defaulted) MarkCircuitModified();
  // The active window's entry goes on the sheet.
  const CMDIFrame* active = GetActiveDocumentFrame();
  // The search stops at the first match: the pages of a schematic share one frame, and only the
  // first of them is turned on.
  for (LayoutEntry& e : entries)
    if (active && e.view->frame == active) {
      e.key->on = true;
      break;
    }
  return entries;
}

void TileLayout(std::vector<LayoutEntry>& entries) {
  std::vector<LayoutEntry*> on;
  for (LayoutEntry& e : entries)
    if (e.key->on) on.push_back(&e);
  const int n = int(on.size());
  if (n == 0) return;
  // The number of columns is the whole part of the square root. Each column has at least as many
  // rows, and the n - a * a windows left over add q rows to every column and one more to the last
  // x columns. Seven windows give a = 2, q = 1, x = 1: a column of 3 and a column of 4.
  const int a = int(std::floor(std::sqrt(double(n))));
  const int q = (n - a * a) / a, x = (n - a * a) % a;
  size_t k = 0;
  for (int c = 0; c < a; ++c) {
    const int rows = c < a - x ? a + q : a + q + 1;
    for (int r = 0; r < rows && k < on.size(); ++r, ++k) {
      PrintPreviewKey& key = *on[k]->key;
      // Windows fill a column from top to bottom before the next begins. Neighbours compute their
      // common edge from the same quotient, so no gap or overlap arises.
      key.v[0] = double(c) / a;
      key.v[2] = double(c + 1) / a;
      key.v[1] = double(r) / rows;
      key.v[3] = double(r + 1) / rows;
    }
  }
}

CRect EntryRect(const PrintPreviewKey& key, const CRect& page) {
  const double w = page.Width(), h = page.Height();
  // Fractions are cut to whole pixels in the same way for every edge, so two windows with an equal
  // fraction meet on the same pixel.
  return CRect{page.left + int(key.v[0] * w), page.top + int(key.v[1] * h), page.left + int(key.v[2] * w),
               page.top + int(key.v[3] * h)};
}

CRect PaintArea(const CDraw& view) { return view.printRect ? *view.printRect : view.GetClientRect(); }

platform::PixelImage PlotPicture(CAPDraw& view, int width, int height) {
  return Picture(width, height, [&](DrawContext& context, CRect& area) {
    // The plot is pointed at the picture's area only while it draws. The area is a local of
    // Picture, so the former pointer must be back before this returns.
    CRect* screen = view.printRect;
    view.printRect = &area;
    view.DrawPlot(context);
    view.printRect = screen;
  });
}

void DrawLayout(std::vector<LayoutEntry>& entries, CDC& dc, const CRect& page, double scale, int dpi) {
  const PlotPrintOptions& options = AnalysisPrintOptions();
  DrawContext context;
  context.Attach(&dc);
  // Reads the rectangle, so it holds for an entry only after the loop below has set it.
  auto shown = [](const LayoutEntry& e) { return e.key->on && e.rect.Width() > 0 && e.rect.Height() > 0; };
  // All rectangles are set before anything is painted, because clipping one window needs the
  // places of those after it. The pixel taken off each side keeps tiled neighbours apart.
  for (LayoutEntry& e : entries) {
    if (!e.key->on) continue;
    e.rect = EntryRect(*e.key, page);
    e.rect = CRect{e.rect.left + 1, e.rect.top + 1, e.rect.right - 1, e.rect.bottom - 1};
  }
  // With borders or backgrounds printed a window hides what lies beneath
  // it: each is clipped where the windows drawn after it lie. Otherwise the
  // windows are transparent: where a window shows its background, what lies
  // beneath it shows (the schematic pages draw no background then).
  const bool hideBeneath = options.blackBorder || (GetPreferences().operationalOptions & kOptPrintBackground) ||
                           !GetUiState().analysis.docView;
  // One screen pixel in sheet units: at scale 1 and a dpi six times kScreenDpi the line is 6
  // pixels wide. A reduced preview still gets 1.
  const int border = std::max(1, int(scale * dpi / kScreenDpi));
  for (size_t i = 0; i < entries.size(); ++i) {
    LayoutEntry& e = entries[i];
    if (!shown(e)) continue;
    CRect area = e.rect;
    area.InflateRect(border, border);  // room for the border
    dc.SelectClipRect(&area);
    for (size_t j = i + 1; hideBeneath && j < entries.size(); ++j)
      if (shown(entries[j])) dc.ExcludeClipRect(entries[j].rect);
    // A plot as the screen draws it at the size the sheet gives it; a
    // schematic page drawn at the sheet's own resolution.
    const double pixels = double(kScreenDpi) / dpi / scale;
    // Print and preview come to about the same picture size, so text and curves are arranged
    // alike. With a dpi six times kScreenDpi, a rectangle 1200 wide at scale 1 gives 200 pixels;
    // at scale 0.25 it is 300 wide and gives about 200 again.
    const int width = int(e.rect.Width() * pixels), height = int(e.rect.Height() * pixels);
    platform::PixelImage picture;
    if (auto* plot = dynamic_cast<CAPDraw*>(e.view)) {
      picture = PlotPicture(*plot, width, height);
    } else if (auto* graph = dynamic_cast<CG3DDraw*>(e.view)) {
      picture = Graph3DPicture(*graph, width, height);
    } else if (auto* histogram = dynamic_cast<CMCDraw*>(e.view)) {
      picture = Picture(width, height, [&](DrawContext& c, CRect& area) { histogram->DrawHistogram(c, area, false); });
    } else if (auto* schematic = dynamic_cast<CCirDraw*>(e.view)) {
      DrawSchematicPageInto(*schematic, context, e.page, e.rect);
    }
    // A schematic page went straight to the sheet and left the picture empty, so there is nothing
    // to copy for it.
    if (picture.Width() > 0) {
      // Over another window, the picture's background lets it through;
      // over bare paper the picture goes down whole.
      bool over = false;
      // Only earlier entries count, as they are already on the sheet. The comparisons are strict,
      // so windows that merely touch do not overlap.
      for (size_t j = 0; j < i && !hideBeneath; ++j) {
        const CRect& r = entries[j].rect;
        over = over || (shown(entries[j]) && r.left < e.rect.right && e.rect.left < r.right && r.top < e.rect.bottom &&
                        e.rect.top < r.bottom);
      }
      if (over) dc.DrawImage(e.rect, picture, context.ColorOf(e.view->backColor));
      else dc.DrawImage(e.rect, picture);
    }
    if (options.blackBorder) {
      platform::CPen pen(platform::PS_SOLID, border, context.ColorOf(0));
      platform::CPen oldPen = dc.SelectObject(&pen);
      // Without the null brush the rectangle would be filled over the window just drawn.
      platform::CBrush oldBrush = dc.SelectObject(&GetColorState().nullBrush);
      dc.Rectangle(e.rect);
      dc.SelectObject(oldPen);
      dc.SelectObject(oldBrush);
    }
    // The clip is lifted because the dialog draws its outlines on the same DC afterwards.
    dc.SelectClipRect(nullptr);
  }
}

// False when no entry is on, when the job does not begin, or when the page or the end of the job
// fails.
bool PrintLayout(std::vector<LayoutEntry>& entries) {
  if (std::none_of(entries.begin(), entries.end(), [](const LayoutEntry& e) { return e.key->on; })) return false;
  PrintJob job;
  CMDIFrame* active = GetActiveDocumentFrame();
  if (!job.Begin(GetMainMDIFrame(), active ? active->GetTitle() : std::string())) return false;
  const CRect page{1, 1, job.page.PageWidth() - 1, job.page.PageHeight() - 1};
  bool ok = job.PrintPage([&] { DrawLayout(entries, job.dc, page, 1.0, job.page.dpiY); });
  // Finish stands first so that it runs even after a failed page; the other order would skip it.
  ok = job.Finish() && ok;
  // The windows show themselves again, not the sheet's sizes.
  for (LayoutEntry& e : entries)
    if (e.key->on) {
      if (auto* plot = dynamic_cast<CAPDraw*>(e.view)) plot->RedrawWindow();
      else e.view->InvalidateAll();
    }
  return ok;
}

bool PrintAnalysisWindows(CDraw& view) {
  // The window printed is the one asked, alone on its page, whatever other
  // windows were put on the sheet before: the sheet of several windows is
  // printed from the Printer Preview, where it is seen. The PDF file, when
  // the pages go to one, is the circuit's with the analysis' letter.
  if (!OnFilePrintDirect(DocumentFileOf(&view), std::string("_") + "TAD"[CurrentAnalysis()])) return true;
  std::vector<LayoutEntry> one(1);
  // A key of its own covers the whole sheet, so the place and flag stored with the window stay
  // untouched. Being static, it is filled anew at each call.
  static PrintPreviewKey whole;
  whole = PrintPreviewKey{true, {0, 0, 1, 1}};
  one[0].key = &whole;
  one[0].view = &view;
  one[0].title = view.GetTitle();
  return PrintLayout(one);
}

// ------------------------------------------------------------ the dialog

namespace {

class CLayoutPreviewDlg : public CPrintPreviewDlg {
 public:
  CLayoutPreviewDlg() : CPrintPreviewDlg(kLayoutPreviewTemplate) {}

  bool OnInitDialog() override {
    CPrintPreviewDlg::OnInitDialog();
    entries_ = CollectLayoutWindows();
    if (platform::CControl* list = GetDlgItem(kLayoutList)) {
      for (size_t i = 0; i < entries_.size(); ++i) {
        // Each line carries the index of its entry, because bringing a window to the front
        // reorders the entries but not the lines.
        const int at = list->AddString(entries_[i].title);
        list->SetItemData(at, std::intptr_t(i));
      }
      SyncList();
    }
    const PlotPrintOptions& o = AnalysisPrintOptions();
    CheckDlgButton(kLayoutAutoTile, o.autoTile);
    CheckDlgButton(kLayoutBlackBorder, o.blackBorder);
    CheckDlgButton(kLayoutPrintBackground, (GetPreferences().operationalOptions & kOptPrintBackground) ? 1 : 0);
    return true;
  }

  void Print() override {
    if (OnFilePrintDirect(DocumentTitle())) PrintLayout(entries_);
  }

  bool OnPreviewCommand(UINT id, UINT code) override {
    PlotPrintOptions& o = AnalysisPrintOptions();
    switch (id) {
      case kLayoutTile:
        // With automatic tiling on, every paint tiles anyway, so the button acts only when it is
        // off.
        if (!o.autoTile) TileLayout(entries_), MarkCircuitModified();
        break;
      case kLayoutAll:
        for (LayoutEntry& e : entries_) e.key->on = true;
        SyncList();
        break;
      case kLayoutAutoTile:
        o.autoTile = IsDlgButtonChecked(kLayoutAutoTile) ? 1 : 0;
        MarkCircuitModified();
        break;
      case kLayoutBlackBorder:
        o.blackBorder = IsDlgButtonChecked(kLayoutBlackBorder) ? 1 : 0;
        MarkCircuitModified();
        break;
      // This choice is a bit of the program's preferences, not of the circuit's print options as
      // the two above are.
      case kLayoutPrintBackground:
        if (IsDlgButtonChecked(kLayoutPrintBackground)) GetPreferences().operationalOptions |= kOptPrintBackground;
        else GetPreferences().operationalOptions &= ~int(kOptPrintBackground);
        MarkCircuitModified();
        break;
      case kLayoutList:
        // Other notices of the list count as handled but cause no repaint.
        if (code != platform::LBN_SELCHANGE) return true;
        if (platform::CControl* list = GetDlgItem(kLayoutList))
          for (int i = 0; i < list->GetCount(); ++i)
            entries_[size_t(list->GetItemData(i))].key->on = list->GetSel(i);
        break;
      default:
        return false;
    }
    RepaintFrame();
    return true;
  }

  void FrameMouse(UINT message, UINT flags, CPoint p) override {
    // A running print job draws from these same entries, so the mouse must not move them
    // meanwhile.
    if (PrintingInProgress()) return;
    if (message == platform::WM_LBUTTONDOWN || message == platform::WM_RBUTTONDOWN)
      MouseDown(p, message == platform::WM_RBUTTONDOWN);
    else if (message == platform::WM_MOUSEMOVE && (flags & platform::MK_LBUTTON))
      MouseMove(p);
    else if (message == platform::WM_LBUTTONUP)
      MouseUp();
  }

  void PaintFrame(CDC& dc, DrawContext& context, const CRect&) override {
    FillFrame(dc, context, 15);
    // Tiling at each paint lets the layout follow windows turned on or off; it overwrites the
    // fractions set by hand.
    if (AnalysisPrintOptions().autoTile) TileLayout(entries_);
    const PageGeometry geometry = GeometryOf(GetPrinterSettings().setup);
    const CRect inner = DrawPrintableArea(dc, context, false);
    // Put back out by the pixel that PrintLayout takes off its page, so the height compares with
    // the full printed page: 300 pixels for a page of 6000 give a scale of 0.05.
    page_ = CRect{inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1};
    DrawLayout(entries_, dc, inner, double(page_.Height()) / std::max(1, geometry.PageHeight()), geometry.dpiY);
    if (!AnalysisPrintOptions().autoTile) {
      // The outlines with their handles.
      platform::CPen solid(platform::PS_SOLID, 1, context.ColorOf(0));
      platform::CPen oldPen = dc.SelectObject(&solid);
      platform::CBrush oldBrush = dc.SelectObject(&GetColorState().nullBrush);
      // Drawn after all the windows, so the outline and handles of a covered window can still be
      // seen and gripped.
      for (const LayoutEntry& e : entries_) {
        if (!e.key->on) continue;
        dc.Rectangle(e.rect);
        for (CPoint h : Handles(e.rect)) dc.FillSolidRect(CRect{h.x - 2, h.y - 2, h.x + 3, h.y + 3}, context.ColorOf(0));
      }
      dc.SelectObject(oldPen);
      dc.SelectObject(oldBrush);
    }
  }

  // The mouse on the sheet: a handle resizes, elsewhere the window moves; the
  // right button brings a window to the front.
  void MouseDown(CPoint p, bool right) {
    if (AnalysisPrintOptions().autoTile) return;
    dragged_ = -1;
    grip_ = 0;
    int top = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const LayoutEntry& e = entries_[i];
      if (!e.key->on) continue;
      // The first entry with a handle under the point wins, even where another window covers it.
      if (!right && dragged_ < 0) {
        const unsigned g = HitHandle(e.rect, p);
        if (g) {
          dragged_ = int(i);
          grip_ = g;
        }
      }
      // No early exit: the last entry containing the point is the one in front.
      if (e.rect.PtInRect(p)) top = int(i);
    }
    if (right) {
      if (top >= 0) {
        // Copied before the erase, which would leave a reference pointing at another entry. The
        // end of the vector is the front of the sheet.
        LayoutEntry moved = entries_[size_t(top)];
        entries_.erase(entries_.begin() + top);
        entries_.push_back(moved);
        RebuildListData();
        RepaintFrame();
      }
      return;
    }
    if (dragged_ < 0) dragged_ = top;
    if (dragged_ < 0) return;
    last_ = p;
    // With the capture, the moves and the release of the button still arrive when the mouse leaves
    // the frame.
    Frame().SetCapture();
  }

  void MouseMove(CPoint p) {
    // Points off the sheet are skipped without touching last_, so a window moved by its middle
    // makes up the whole distance when the mouse returns. The test also ensures that the divisions
    // below are not by zero.
    if (dragged_ < 0 || !page_.PtInRect(p)) return;
    PrintPreviewKey& k = *entries_[size_t(dragged_)].key;
    const double u = std::clamp(double(p.x - page_.left) / page_.Width(), 0.0, 1.0);
    const double v = std::clamp(double(p.y - page_.top) / page_.Height(), 0.0, 1.0);
    if (grip_) {
      // An edge moves only while more than 0.02 of the sheet remains to the opposite one: with the
      // right edge at 0.5 the left may go to 0.47 but not to 0.49. A corner grip has two bits and
      // passes two of these tests.
      if ((grip_ & 0x100) && u + 0.02 < k.v[2]) k.v[0] = u;
      if ((grip_ & 0x200) && u - 0.02 > k.v[0]) k.v[2] = u;
      if ((grip_ & 0x400) && v + 0.02 < k.v[3]) k.v[1] = v;
      if ((grip_ & 0x800) && v - 0.02 > k.v[1]) k.v[3] = v;
    } else {
      const double dx = double(p.x - last_.x) / page_.Width(), dy = double(p.y - last_.y) / page_.Height();
      // A step that would cross the sheet's edge is refused whole, not shortened. The axes are
      // tested apart, so a window held at one side can still slide along it.
      if (k.v[0] + dx >= 0 && k.v[2] + dx <= 1) k.v[0] += dx, k.v[2] += dx;
      if (k.v[1] + dy >= 0 && k.v[3] + dy <= 1) k.v[1] += dy, k.v[3] += dy;
    }
    last_ = p;
    MarkCircuitModified();
    RepaintFrame();
  }

  void MouseUp() {
    if (dragged_ >= 0) Frame().ReleaseCapture();
    dragged_ = -1;
    RepaintFrame();
  }

  std::vector<LayoutEntry>& Entries() { return entries_; }

 private:
  static std::vector<CPoint> Handles(const CRect& r) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    return {{r.left, r.top}, {cx, r.top}, {r.right, r.top}, {r.left, cy}, {r.right, cy},
            {r.left, r.bottom}, {cx, r.bottom}, {r.right, r.bottom}};
  }
  // The grip of the handle under the point (0 none).
  static unsigned HitHandle(const CRect& r, CPoint p) {
    // In the order of Handles, which must change together with this table. The bits are 0x100
    // left, 0x200 right, 0x400 top and 0x800 bottom, so the first, the top left corner, is 0x500.
    const unsigned grips[8] = {0x500, 0x400, 0x600, 0x100, 0x200, 0x900, 0x800, 0xA00};
    const std::vector<CPoint> h = Handles(r);
    for (size_t i = 0; i < h.size(); ++i)
      if (std::abs(p.x - h[i].x) <= 4 && std::abs(p.y - h[i].y) <= 4) return grips[i];
    return 0;
  }
  std::string DocumentTitle() const {
    const CMDIFrame* active = GetActiveDocumentFrame();
    return active ? active->GetTitle() : std::string();
  }
  void SyncList() {
    platform::CControl* list = GetDlgItem(kLayoutList);
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, entries_[size_t(list->GetItemData(i))].key->on);
  }
  // The list's lines follow their entries' new places.
  void RebuildListData() {
    platform::CControl* list = GetDlgItem(kLayoutList);
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i)
      for (size_t k = 0; k < entries_.size(); ++k)
        if (entries_[k].title == list->GetItemText(i)) list->SetItemData(i, std::intptr_t(k));
  }
  // In painting order, the last in front.
  std::vector<LayoutEntry> entries_;
  // The sheet in frame pixels as last painted; mouse positions become fractions of it.
  CRect page_;
  // Index of the entry being dragged, or -1 for none. MouseMove does nothing without one.
  int dragged_ = -1;
  // The edges being resized; 0 moves the window as a whole.
  unsigned grip_ = 0;
  CPoint last_;
};

}  // namespace

void MapLayoutPrintCommands(CDraw& view) {
  // The print command keeps a reference to the view, so it must not run after the view is gone.
  MapPrintCommands(view, [&view] { PrintAnalysisWindows(view); }, &RunWindowPrintPreview);
  // The text windows of the analysis preview the sheet too.
  GetPrinterHooks().windowPrintPreview = &RunWindowPrintPreview;
}

void RunWindowPrintPreview() {
  // The dialog's entries end with it, but places and flags changed in it remain in the windows'
  // keys.
  CLayoutPreviewDlg dialog;
  RunPrintPreview(dialog);
}

}  // namespace kv
