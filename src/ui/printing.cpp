/*
 * Keeps the one set of printer settings, works out page and preview geometry, and carries out
 * print jobs to a printer or a PDF file. A print dialog edits a copy of the settings, which is
 * stored only when accepted; PrintJob::Begin then opens a page device from them, StartPage and
 * EndPage bracket each page, and End closes or aborts the document and gives the owner window
 * back. While a job is open a file-wide pointer marks it, and the rest of the program asks that
 * pointer before it starts anything. Window pictures take the same page device for PDF, or go to
 * the clipboard or to PNG and SVG files.
 */
#include "ui/printing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/messages.h"
#include "core/pending_error.h"
#include "core/run_state.h"
#include "platform/files.h"
#include "platform/pixel_image.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "platform/wnd.h"
#include "ui/dialog_bases.h"
#include "ui/file_dialogs.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::CRect;
using platform::CSize;
using platform::CWnd;
using platform::UINT;

namespace {

constexpr int kMsgUnableToStart = 14092;  // "%EUnable to start print job."
constexpr int kMsgNoPrinter = 14093;      // "%ENo Printer detected."
constexpr int kMsgWriteError = 15008;     // "%EError in writing file %s."
constexpr UINT kStatusTemplate = 209;
constexpr UINT kStatusDocument = 11000, kStatusPrinter = 11001;
// The hard copy's PDF file beside the document's own: <circuit>_window.pdf.
constexpr char kWindowCopySuffix[] = "_window";

PrintJob* gJob = nullptr;

// The product is formed in 64 bits, so large dot counts do not overflow. The quotient is truncated
// (7 * 3 / 2 gives 10), and a zero divisor gives 0.
int MulDiv(int a, int b, int c) { return c ? int((long long)a * b / c) : 0; }

}  // namespace

void PrinterSettings::Reset() {
  setup = platform::PageSetup{};
  setup.orientation = platform::DMORIENT_LANDSCAPE;
  // With no choice on record, the next dialog or job fills in the system's default printer again.
  // The batch fields are left as they are.
  chosen = false;
  header = "$<$user\\n$company";
  footer = "$|Page $Page";
  titleBlock = TitleBlockDefaults{};
  const char* fields[5] = {"$name", "$user $company", "", "$date", "Page $page of $maxpage"};
  for (int i = 0; i < 5; ++i) std::snprintf(titleBlock.fields[i], sizeof titleBlock.fields[i], "%s", fields[i]);
}

PrinterSettings& GetPrinterSettings() {
  static PrinterSettings settings;
  return settings;
}

PageGeometry GeometryOf(const platform::PageSetup& setup) {
  // A paper name not in the list falls back to its first entry, so the list must not be empty.
  const platform::PaperSize* paper = &platform::PaperSizes().front();
  for (const platform::PaperSize& p : platform::PaperSizes())
    if (setup.paper == p.name) paper = &p;
  const bool landscape = setup.orientation == platform::DMORIENT_LANDSCAPE;
  // Only the paper's sides are swapped for landscape. The margins are not: they belong to the
  // sheet as it is turned.
  const int width = landscape ? paper->height : paper->width, height = landscape ? paper->width : paper->height;
  // Thousandths of an inch to dots, rounded to the nearest: 250 at 300 dots per inch gives (75000
  // + 500) / 1000 = 75.
  auto dots = [](int thousandths) { return (thousandths * platform::kPageDpi + 500) / 1000; };
  PageGeometry g;
  g.physicalWidth = dots(width);
  g.physicalHeight = dots(height);
  g.horzRes = dots(width - setup.margins.left - setup.margins.right);
  g.vertRes = dots(height - setup.margins.top - setup.margins.bottom);
  g.offsetX = dots(setup.margins.left);
  g.offsetY = dots(setup.margins.top);
  return g;
}

PageGeometry GeometryOf(platform::CDC& printer) {
  PageGeometry g;
  g.physicalWidth = printer.GetDeviceCaps(platform::PHYSICALWIDTH);
  g.physicalHeight = printer.GetDeviceCaps(platform::PHYSICALHEIGHT);
  g.horzRes = printer.GetDeviceCaps(platform::HORZRES);
  g.vertRes = printer.GetDeviceCaps(platform::VERTRES);
  g.dpiX = printer.GetDeviceCaps(platform::LOGPIXELSX);
  g.dpiY = printer.GetDeviceCaps(platform::LOGPIXELSY);
  // The device is asked only for sizes, so the unprintable rest is split evenly: 5100 dots of
  // paper with 4800 printable gives an offset of 150.
  g.offsetX = (g.physicalWidth - g.horzRes) / 2;
  g.offsetY = (g.physicalHeight - g.vertRes) / 2;
  return g;
}

CRect PreviewPageRect(const PageGeometry& page, CSize frame, bool binding) {
  const int w = frame.cx, h = frame.cy;
  // The binding margin is 0.7 inch, 210 dots at 300 dots per inch. It moves only the left edge;
  // the right edge stays where it is.
  const int b = binding ? int(0.7 * page.dpiX) : 0;
  CRect r;
  r.left = MulDiv(page.offsetX + b, w + 1, page.physicalWidth);
  r.right = MulDiv(page.offsetX + page.PageWidth(), w + 1, page.physicalWidth);
  r.top = MulDiv(page.offsetY, h + 1, page.physicalHeight);
  r.bottom = MulDiv(page.offsetY + page.PageHeight(), h + 1, page.physicalHeight);
  return r;
}

// Scales the sheet by the smaller of the two ratios, so that it fits both ways, and centres it in
// the space left over. With a client area of 1000 by 854 and buttons ending at 40, d is 800 and e
// is 912. A sheet of 800 by 1600 dots gets the scale 0.5, so the frame is 400 by 800 at left 300,
// top 44.
CRect FitPreviewFrame(const PageGeometry& page, CSize client, int buttonsBottom) {
  const int c = buttonsBottom;
  const int d = client.cy - c - 14, e = client.cx - 2 * c - 8;
  // A page without a size takes the shape of the free area, which also avoids a division by zero.
  const double pw = page.physicalWidth > 0 ? page.physicalWidth : e;
  const double ph = page.physicalHeight > 0 ? page.physicalHeight : d;
  const double scale = std::min(d / ph, e / pw);
  // At least one pixel each way, even when the client area is too small and the scale turns
  // negative.
  const int width = std::max(1, int(pw * scale)), height = std::max(1, int(ph * scale));
  const int left = (e - width) / 2 + c + 4, top = (d - height) / 2 + c + 4;
  return CRect{left, top, left + width, top + height};
}

std::string PdfPathFor(const std::string& documentPath, const std::string& suffix) {
  std::string base = documentPath.empty() ? std::string("Untitled") : documentPath;
  const size_t slash = base.find_last_of('/');
  const size_t dot = base.find_last_of('.');
  // A dot counts as the start of an extension only after the last slash: "/runs.v2/amp" keeps its
  // whole name, while "/runs/amp.ckt" loses ".ckt".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  return base + suffix + ".pdf";
}

// No printer is asked for, since pages can also go to a PDF file.
bool PrintingAvailable() { return platform::GetBackend() != nullptr; }

namespace {

// The printer the settings name, else the system's default printer.
void ChooseDefaultPrinter(platform::PageSetup& setup) {
  if (!setup.printer.empty()) return;
  if (platform::WindowBackend* b = platform::GetBackend()) {
    const std::vector<std::string> printers = b->PrinterNames();  // the default one first
    // With no printer found the name stays empty, which the callers take to mean that the pages go
    // to a PDF file.
    if (!printers.empty()) setup.printer = printers.front();
  }
}

// The print dialog over the main window from the settings; its choice
// becomes the settings when accepted. Whenever the pages go to a file the
// document's PDF file (its name with `suffix`) is proposed.
bool RunChoice(platform::CPrintDialog& dialog, const std::string& documentPath, const std::string& suffix = "") {
  PrinterSettings& s = GetPrinterSettings();
  // The dialog works on a copy, so cancelling leaves the settings untouched.
  dialog.setup = s.setup;
  // Once a choice has been accepted, an empty printer name is the user's own choice of a PDF file,
  // and no default may replace it.
  if (!s.chosen) ChooseDefaultPrinter(dialog.setup);
  if (dialog.setup.printer.empty()) dialog.setup.pdfPath = PdfPathFor(documentPath, suffix);
  if (dialog.DoModal() != platform::IDOK) return false;
  s.setup = dialog.setup;
  s.chosen = true;
  return true;
}

}  // namespace

void OnFilePrintSetup(CWnd* owner) {
  platform::CPrintDialog dialog(true, platform::PD_NOPAGENUMS | platform::PD_NOSELECTION,
                                owner ? owner : GetMainMDIFrame());
  const CMDIFrame* active = GetActiveDocumentFrame();
  if (!RunChoice(dialog, active ? active->GetTitle() : std::string())) return;
  // The hook is optional. It runs after the settings are stored and before the documents are
  // redrawn, so both see the new printer.
  if (auto changed = GetPrinterHooks().printerChanged) changed();
  RedrawDocuments();
}

void RedrawDocuments() {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) v->InvalidateAll();
}

bool RunPrintDialog(int& firstPage, int& lastPage, int pageCount, const std::string& documentPath) {
  // The range is set before any return, so a batch run, which shows no dialog, prints all the
  // pages. A document of no pages still gets the range 1 to 1.
  firstPage = 1;
  lastPage = std::max(1, pageCount);
  if (GetPrinterSettings().batchPrint) return true;
  platform::CPrintDialog dialog(false, platform::PD_HIDEPRINTTOFILE | platform::PD_USEDEVMODECOPIES |
                                           platform::PD_NOSELECTION, GetMainMDIFrame());
  dialog.minPage = 1;
  dialog.maxPage = std::max(1, pageCount);
  dialog.fromPage = 1;
  dialog.toPage = dialog.maxPage;
  if (!RunChoice(dialog, documentPath)) return false;
  if (dialog.PrintRange()) {
    firstPage = std::max(1, dialog.fromPage);
    lastPage = dialog.toPage;
  }
  return true;
}

bool OnFilePrintDirect(const std::string& documentPath, const std::string& suffix) {
  // In a batch run there is nobody to ask; PrintJob::Begin picks the target itself.
  if (GetPrinterSettings().batchPrint) return true;
  platform::CPrintDialog dialog(false, platform::PD_HIDEPRINTTOFILE | platform::PD_USEDEVMODECOPIES |
                                           platform::PD_NOPAGENUMS | platform::PD_NOSELECTION, GetMainMDIFrame());
  return RunChoice(dialog, documentPath, suffix);
}

std::string DocumentFileOf(const CDraw* view) {
  if (!view) return {};
  const bool plot = view->windowKind == kKindPlot2D || view->windowKind == kKindHistogram ||
                    view->windowKind == kKind3D || view->windowKind == kKindPerformancePlot;
  const CDraw* circuit = GetUiState().analysis.docView;
  // A plot is filed under the circuit it came from; without a circuit view its own title serves.
  return plot && circuit ? circuit->GetTitle() : view->GetTitle();
}

void ReportPrinterError(CWnd* owner) {
  // No message box may stop a walkthrough that is playing.
  if (GetUiState().walkthroughPlaying) return;
  ReportMessage("PE", owner, kMsgNoPrinter);
}

// ------------------------------------------------------------ the job

// "Printing": the document and the printer, and Cancel.
class CPrintStatusDlg : public CDialog2 {
 public:
  explicit CPrintStatusDlg(PrintJob& job) : CDialog2(kStatusTemplate, nullptr, nullptr), job_(job) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    if (platform::CControl* cancel = GetDlgItem(platform::IDCANCEL)) cancel->SetFocus();
    // False tells the dialog code that the focus has been set here and must not be moved to the
    // first control.
    return false;
  }
  // Only marks the job and closes the dialog. The job itself stops at its next Continue or
  // StartPage, and End then aborts the document.
  void OnCancel() override {
    job_.cancelled_ = true;
    // The owner is enabled before the dialog goes, so that it can take the activation back.
    if (job_.owner_ && CWnd::IsLiveWindow(job_.owner_)) job_.owner_->EnableWindow(true);
    // Cleared here because the dialog is going away by itself; End must not destroy it a second
    // time.
    job_.status_ = nullptr;
    OnModelessClose();
  }
  // Does nothing, so the Enter key cannot close the dialog while the job goes on.
  void OnOK() override {}
  // The dialog deletes itself with its window, so after a successful Create nobody else may delete
  // it.
  void PostNcDestroy() override { delete this; }

 private:
  PrintJob& job_;
};

bool PrintJob::Begin(CWnd* owner, const std::string& documentName) {
  // A job still open in this object is finished first, as its device and status dialog are about
  // to be replaced.
  End();
  PrinterSettings& s = GetPrinterSettings();
  owner_ = owner ? owner : GetMainMDIFrame();
  platform::WindowBackend* backend = platform::GetBackend();
  // A copy again: the default printer or batch file chosen for this job does not become the user's
  // setting.
  platform::PageSetup setup = s.setup;
  if (s.batchPrint || !s.chosen) ChooseDefaultPrinter(setup);
  // A batch run prefers a printer, and writes to the batch PDF file only when there is none.
  if (setup.printer.empty() && s.batchPrint) setup.pdfPath = s.batchPdfPath;
  if (!backend || (setup.printer.empty() && setup.pdfPath.empty())) {
    ReportPrinterError(owner_);
    return false;
  }
  target_ = setup.printer.empty() ? setup.pdfPath : setup.printer;
  // Matched by EndWaitCursor in the branch below when no device opens, and in End otherwise.
  platform::BeginWaitCursor();
  dc.AttachDevice(backend->CreatePageDevice(setup));
  cancelled_ = failed_ = unstarted_ = false;
  pages_ = 0;
  ended_ = false;
  if (!dc.HasDevice()) {
    ReportMessage("PE", owner_, kMsgUnableToStart);
    dc.Detach();
    // Nothing is left for End to do, so a later call returns at once.
    ended_ = true;
    platform::EndWaitCursor();
    return false;
  }
  // Measured on the open device and not taken from the settings, so drawing follows what the
  // device really offers.
  page = GeometryOf(dc);
  started_ = true;
  // From here until End, PrintingInProgress is true and the commands that ask it are refused.
  gJob = this;
  // The status dialog over the owner, which waits meanwhile (not in a batch
  // run, where nobody is there to cancel).
  if (!s.batchPrint && GetRunControl().batchMode == kBatchOff) {
    auto* status = new CPrintStatusDlg(*this);
    if (status->Create(kStatusTemplate, owner_)) {
      status_ = status;
      ShowDocument(documentName);
      status->SetDlgItemText(kStatusPrinter, target_);
      status->ShowWindow(platform::SW_SHOW);
      // Remembered for End, before the owner is disabled and the activation can wander off.
      active_ = GetActiveDocumentFrame();
      if (owner_) owner_->EnableWindow(false);
    } else {
      // The window was never made, so the dialog will not delete itself. The job goes on, without
      // a Cancel button.
      delete status;
    }
  }
  return true;
}

void PrintJob::ShowDocument(const std::string& title) {
  if (!status_) return;
  // The text ends in "on the" because the printer's name follows in the next control. Titles are
  // cut at 260 characters.
  status_->SetDlgItemText(kStatusDocument, "'" + title.substr(0, 260) + "' on the");
}

bool PrintJob::Continue() {
  // Pumping messages is what lets a click on Cancel reach the status dialog. Without that dialog
  // nothing is pumped and the job runs straight through.
  if (status_ && !cancelled_) platform::PumpPendingMessages();
  return !cancelled_;
}

bool PrintJob::StartPage() {
  if (!started_ || cancelled_ || failed_) return false;
  if (dc.StartPage()) {
    ++pages_;
    return true;
  }
  // A failure on a later page is only noted here; End reports it as a write error.
  failed_ = true;
  if (pages_ == 0) {
    // The document could not begin: nothing was written.
    ReportMessage("PE", owner_, kMsgUnableToStart);
    // Keeps End from adding a write error to the message just shown.
    unstarted_ = true;
  }
  return false;
}

bool PrintJob::EndPage() {
  // Cancelling is not tested here: a page already begun is still closed, and Continue then returns
  // false to stop the next one.
  if (!started_ || failed_) return false;
  if (!dc.EndPage()) failed_ = true;
  return !failed_ && Continue();
}

bool PrintJob::End() {
  // May be called again at will: a repeated call returns true whatever the first one returned.
  if (ended_) return true;
  ended_ = true;
  bool written = true;
  if (started_) {
    // A cancelled or failed document is dropped; only a complete one is closed, and closing may
    // itself fail.
    if (cancelled_ || failed_) dc.AbortDoc();
    else written = dc.EndDoc();
  }
  dc.Detach();
  started_ = false;
  // Another job's mark is left alone.
  if (gJob == this) gJob = nullptr;
  if (status_) {
    // Destroying the window also deletes the dialog object, so the pointer is cleared at once.
    status_->DestroyWindow();
    status_ = nullptr;
  }
  // The owner may have been closed while messages were pumped, hence the test before it is
  // touched.
  if (owner_ && CWnd::IsLiveWindow(owner_)) owner_->EnableWindow(true);
  // The keyboard left the disabled windows; the window printed is the
  // active one again.
  if (active_) {
    // Pending focus changes are let through first, so that they do not undo the activation that
    // follows.
    platform::PumpPendingMessages();
    if (CWnd::IsLiveWindow(active_) && GetActiveDocumentFrame() != active_) active_->Activate();
  }
  active_ = nullptr;
  platform::EndWaitCursor();
  // A cancelled job leaves both flags as they were, so it brings no message and returns true. The
  // report comes after the owner is enabled and the wait cursor is gone.
  if ((!written || failed_) && !unstarted_) {
    SetErrorFileName(target_.c_str());
    ReportMessage("PE", owner_, kMsgWriteError);
  }
  PrinterSettings& settings = GetPrinterSettings();
  if (settings.batchPrint && written && !failed_ && !cancelled_) {
    ++settings.batchDocuments;
    settings.batchTarget = target_;
  }
  // Cleared only now, as the message above still needs it.
  owner_ = nullptr;
  return written && !failed_;
}

platform::PixelImage WindowPicture(CWnd& view, const CRect* region, bool lessScrollBars) {
  if (!view.IsWindow()) return {};
  CRect area = view.GetClientRect();
  if (lessScrollBars) {
    // One pixel less than the bar's width is cut: a bar of 17 pixels takes 16 off the area.
    area.right -= platform::GetSystemMetrics(platform::SM_CXVSCROLL) - 1;
    area.bottom -= platform::GetSystemMetrics(platform::SM_CYHSCROLL) - 1;
  }
  if (region) area = CRect{std::max(area.left, region->left), std::max(area.top, region->top),
                           std::min(area.right, region->right), std::min(area.bottom, region->bottom)};
  // An empty picture tells the callers that there is nothing to copy, for instance when the region
  // lies outside the view.
  if (area.Width() <= 0 || area.Height() <= 0) return {};
  // The view's picture with its children's drawn over it where they lie.
  platform::PixelImage picture(area.Width(), area.Height());
  auto copy = [&](CWnd& window, CPoint offset) {
    const platform::PixelImage& image = window.BackingImage();
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) {
        // From a picture pixel to the window's own pixel: with the area starting at 10 and a child
        // at 30, picture column 50 is view column 60 and child column 30. Pixels outside the
        // window's image are skipped, so what was drawn before stays.
        const int sx = x + area.left - offset.x, sy = y + area.top - offset.y;
        if (sx >= 0 && sy >= 0 && sx < image.Width() && sy < image.Height()) picture.SetPixel(x, y, image.Pixel(sx, sy));
      }
  };
  // The view must come first, because the children are copied over it. Children of children are
  // not visited.
  copy(view, CPoint{0, 0});
  for (CWnd* child : view.Children())
    if (child->IsWindowVisible()) {
      const CRect r = child->GetWindowRect();  // in the view's client area
      copy(*child, CPoint{r.left, r.top});
    }
  return picture;
}

bool CopyWindowBitmap(CWnd& view, const CRect* region, bool lessScrollBars) {
  platform::WindowBackend* backend = platform::GetBackend();
  if (!backend) return false;
  const platform::PixelImage picture = WindowPicture(view, region, lessScrollBars);
  return !picture.IsEmpty() && backend->SetClipboardImage(picture);
}

namespace {

bool EndsWith(const std::string& path, const char* extension) {
  const size_t n = std::strlen(extension);
  if (path.size() < n) return false;
  // Only the path's letters are lowered, so the extension must be given in lower case. The cast
  // keeps tolower from getting a negative value for bytes above 127.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i]) return false;
  return true;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, read off as four digits of six bits each; missing bytes count as
    // zero and show as "=". "Man" gives "TWFu", and "M" alone gives "TQ==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// The picture as the one image of an SVG drawing of its size.
bool WriteSvg(platform::WindowBackend& backend, const platform::PixelImage& picture, const std::string& path) {
  // The backend saves PNG only to a path, so a temporary file beside the target is written, read
  // back and removed.
  const std::string png = path + ".png~";
  if (!backend.SaveImagePng(picture, png)) return false;
  std::ifstream in(png, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  std::remove(png.c_str());
  if (bytes.empty()) return false;
  const std::string w = std::to_string(picture.Width()), h = std::to_string(picture.Height());
  const std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
                          "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n<image width=\"" + w +
                          "\" height=\"" + h + "\" href=\"data:image/png;base64," + Base64(bytes) + "\"/>\n</svg>\n";
  std::FILE* out = platform::OpenFile(path, "wb");
  if (!out) return false;
  const bool written = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  // The file is closed whether or not the write succeeded, and the result of closing counts too,
  // since buffered bytes may fail only then.
  return std::fclose(out) == 0 && written;
}

// The picture on one page of the printer settings' paper, turned to its
// shape, as large as the margins allow, centred.
bool WritePdf(platform::WindowBackend& backend, const platform::PixelImage& picture, const std::string& path) {
  platform::PageSetup setup = GetPrinterSettings().setup;
  // An empty printer name sends the page to the file. The setup is a copy, so the user's printer
  // stays set.
  setup.printer.clear();
  setup.pdfPath = path;
  // A square picture goes on an upright page.
  setup.orientation = picture.Width() > picture.Height() ? platform::DMORIENT_LANDSCAPE : platform::DMORIENT_PORTRAIT;
  platform::CDC dc;
  dc.AttachDevice(backend.CreatePageDevice(setup));
  if (!dc.HasDevice() || !dc.StartPage()) {
    dc.Detach();
    return false;
  }
  const PageGeometry page = GeometryOf(dc);
  // The smaller ratio fits both sides: 800 by 400 on 3000 by 2000 dots gives 3.75, so 3000 by 1500
  // with 250 dots free above and below.
  const double scale = std::min(double(page.horzRes) / picture.Width(), double(page.vertRes) / picture.Height());
  const int w = int(picture.Width() * scale), h = int(picture.Height() * scale);
  const CRect dest{(page.horzRes - w) / 2, (page.vertRes - h) / 2, (page.horzRes - w) / 2 + w, (page.vertRes - h) / 2 + h};
  if (platform::RenderDevice* device = dc.Device())
    device->Blit(dc.State(), dest, picture, CRect{0, 0, picture.Width(), picture.Height()}, platform::SRCCOPY);
  // The document is closed only if its page was.
  const bool ok = dc.EndPage() && dc.EndDoc();
  dc.Detach();
  return ok;
}

}  // namespace

const char kNoMetafileReason[] =
    "Windows metafiles cannot be made on this system. Copy the Entire Window to a Picture File... writes the "
    "window as a PNG picture, an SVG drawing or a PDF page.";

bool WritePictureFile(const platform::PixelImage& picture, const std::string& path) {
  platform::WindowBackend* backend = platform::GetBackend();
  if (!backend || picture.IsEmpty()) return false;
  if (EndsWith(path, ".svg")) return WriteSvg(*backend, picture, path);
  if (EndsWith(path, ".pdf")) return WritePdf(*backend, picture, path);
  // A path with another extension, or none, is written as PNG.
  return backend->SaveImagePng(picture, path);
}

bool CopyWindowToPictureFile(CDraw& view) {
  // What the view shows (the schematic without its selection marks).
  platform::PixelImage picture;
  // Taken before the file dialog opens, so the picture does not depend on what happens to the view
  // while the user picks a name.
  auto take = [&] { picture = WindowPicture(view, nullptr, view.windowKind == kKindCircuit); };
  // The hook may prepare the view and call take itself. When there is no hook, or it declines by
  // returning false, the picture is taken as the view stands.
  if (auto copy = GetPrinterHooks().copyWindow; !copy || !copy(view, take)) take();
  if (picture.IsEmpty()) return false;
  FileDialogSession session;
  session.open = false;
  session.overwritePrompt = true;
  session.title = "Copy the Entire Window to a Picture File";
  session.filter = "PNG Picture (*.png)|*.png|SVG Drawing (*.svg)|*.svg|PDF Document (*.pdf)|*.pdf|";
  session.defaultExtension = "png";
  // Cancelling the dialog is no failure, so it returns true without a message.
  if (RunFileDialog(session) != platform::IDOK || session.chosen.empty()) return true;
  std::string path = session.chosen.front();
  static const char* kExtensions[] = {".png", ".svg", ".pdf"};
  // A name without a known extension gets the one of the chosen filter, which counts from 1; the
  // clamp keeps an odd index inside the table.
  if (!EndsWith(path, ".png") && !EndsWith(path, ".svg") && !EndsWith(path, ".pdf"))
    path += kExtensions[std::clamp(session.filterIndex, 1, 3) - 1];
  if (WritePictureFile(picture, path)) return true;
  SetErrorFileName(path.c_str());
  ReportMessage("PE", &view, kMsgWriteError);
  return false;
}

bool PrintWindowImage(CWnd& window) {
  platform::WindowBackend* backend = platform::GetBackend();
  if (!backend || !window.IsWindow() || PrintingInProgress()) return false;
  // The part of the window on the screen.
  const CRect r = window.GetWindowRect();
  // Only what lies on the screen counts. With a screen 1920 wide and a window from -100 to 500,
  // the width is 500, and the source below runs from column 100 to 600 of the grabbed image.
  const int width = std::min(platform::GetSystemMetrics(platform::SM_CXSCREEN), r.right) - std::max(r.left, 0);
  const int height = std::min(platform::GetSystemMetrics(platform::SM_CYSCREEN), r.bottom) - std::max(r.top, 0);
  platform::PixelImage shown;
  if (width <= 0 || height <= 0 || !backend->GrabWindowImage(window, shown)) return false;
  const CRect source{std::max(0, -r.left), std::max(0, -r.top), std::min(shown.Width(), std::max(0, -r.left) + width),
                     std::min(shown.Height(), std::max(0, -r.top) + height)};
  if (source.Width() <= 0 || source.Height() <= 0) return false;
  const std::string title = window.GetWindowText();
  // A printer chosen (or the system's default) prints at once. Pages that
  // go to a PDF file go there once the user has seen which: the file of
  // the document in front, named apart from its own printed pages.
  PrinterSettings& s = GetPrinterSettings();
  // Tried on a copy, to learn whether the job would go to a file; only then is the dialog shown.
  platform::PageSetup setup = s.setup;
  if (!s.chosen) ChooseDefaultPrinter(setup);
  if (setup.printer.empty() && !OnFilePrintDirect(DocumentFileOf(GetActiveDocumentView()), kWindowCopySuffix))
    return false;
  PrintJob job;
  if (!job.Begin(&window, title)) return false;
  // Printer dots to a screen pixel, then less where the page is smaller.
  const double w = source.Width(), h = source.Height();
  const double pageWidth = job.page.horzRes, pageHeight = job.page.vertRes;
  // The larger resolution over the smaller: 100 and 600 dots per inch give 6. The divisor is at
  // least 1, so a zero resolution does no harm.
  auto ratio = [](double a, double b) { return std::max(a, b) / std::max(1.0, std::min(a, b)); };
  double kx = ratio(kScreenDpi, job.page.dpiX), ky = ratio(kScreenDpi, job.page.dpiY);
  if (w * kx > pageWidth) {
    // Must come before kx changes, as it uses the old value to shrink ky in the same proportion.
    // For 1000 pixels at 6 dots on a page 3000 wide, both become 3.
    ky = ky * (pageWidth / w) / kx;
    kx = pageWidth / w;
  }
  // This step only shrinks further, so the width fitted above still fits.
  if (h * ky > pageHeight) {
    kx = kx * (pageHeight / h) / ky;
    ky = pageHeight / h;
  }
  const int dw = int(w * kx), dh = int(h * ky);
  const int left = int(pageWidth / 2) - dw / 2, top = int(pageHeight / 2) - dh / 2;
  const bool ok = job.PrintPage([&] {
    if (platform::RenderDevice* device = job.dc.Device())
      device->Blit(job.dc.State(), CRect{left, top, left + dw, top + dh}, shown, source, platform::SRCCOPY);
  });
  // Finish comes first in the expression, so the job is ended even when the page failed.
  return job.Finish() && ok;
}

PrinterHooks& GetPrinterHooks() {
  static PrinterHooks hooks;
  return hooks;
}

bool PrintingInProgress() { return gJob != nullptr; }
PrintJob* CurrentPrintJob() { return gJob; }

}  // namespace kv
