// Printing: the choices the program keeps for it (printer, paper,
// orientation, margins; the header and footer of text pages; the default
// title block of new schematics), the page geometry that printing and the
// previews share, the print dialogs as the windows ask for them, and the
// print job with its modeless "Printing" status dialog whose Cancel stops it.
// With no system printer the pages go to a PDF file; a batch run prints
// without dialogs to the default printer or to a PDF beside the circuit.
#pragma once

#include <functional>
#include <string>

#include "platform/dc.h"
#include "platform/print_dialog.h"

namespace kv {

class CMDIFrame;
class CDraw;

// The title block new schematics get (the "Printer" settings section):
// the five fields (the first in the large font) and three switches, as a
// schematic keeps them.
struct TitleBlockDefaults {
  char fields[5][256] = {};
  int oneTitle = 1, border = 0, shown = 0;
};

struct PrinterSettings {
  // Printer (empty: a PDF file), paper, orientation (2 landscape by
  // default), copies and margins.
  platform::PageSetup setup;
  // The print or print setup dialog was accepted: later jobs use the choice
  // without asking again.
  bool chosen = false;
  // The header and footer of printed text pages: "\n" (a backslash and the
  // letter n) separates lines, "$<", "$|" and "$>" start the left, centre
  // and right part of a line.
  std::string header, footer;
  TitleBlockDefaults titleBlock;
  // Batch printing: no dialog is shown; without a system printer the pages
  // go to batchPdfPath.
  bool batchPrint = false;
  std::string batchPdfPath;
  // The documents batch printing wrote, and where the last one went.
  int batchDocuments = 0;
  std::string batchTarget;

  PrinterSettings() { Reset(); }
  // The defaults (also what a reset of the settings gives).
  void Reset();
};
PrinterSettings& GetPrinterSettings();

// The printable area of a page and where it lies on the paper, in printer
// dots: what the printer document gives, and the same worked out from the
// page set-up for a preview.
// The dots per inch of the screen, at which the windows draw their fonts
// and pictures.
constexpr int kScreenDpi = 96;

struct PageGeometry {
  int physicalWidth = 0, physicalHeight = 0;  // the paper
  int horzRes = 0, vertRes = 0;               // the printable area
  int offsetX = 0, offsetY = 0;               // its top-left corner on the paper
  int dpiX = platform::kPageDpi, dpiY = platform::kPageDpi;
  // The page the program lays out from the printable area's corner: 98 %
  // of the area.
  int PageWidth() const { return horzRes * 98 / 100; }
  int PageHeight() const { return vertRes * 98 / 100; }
};
PageGeometry GeometryOf(const platform::PageSetup& setup);
PageGeometry GeometryOf(platform::CDC& printer);

// The page mapped into a preview frame of `frame` size (the paper) where
// the printer puts it, with the binding margin of 0.7 inch on the left when
// asked.
platform::CRect PreviewPageRect(const PageGeometry& page, platform::CSize frame, bool binding);
// The frame's place in a preview dialog's client area: the paper's shape,
// as large as the area below the buttons allows, centred. `buttonsBottom`
// is the bottom of the dialog's row of buttons.
platform::CRect FitPreviewFrame(const PageGeometry& page, platform::CSize client, int buttonsBottom);

// A document's PDF file when it is printed without a printer: its path with
// the extension ".pdf" (and `suffix` before it).
std::string PdfPathFor(const std::string& documentPath, const std::string& suffix = "");

// Whether the program can print: a system printer, or a PDF file through the
// window system (false in a run without windows).
bool PrintingAvailable();

// File > Print Setup: printer, paper and orientation; every document window
// is drawn again when accepted.
void OnFilePrintSetup(platform::CWnd* owner);
// The preview dialogs' controls.
constexpr unsigned kPreviewNextPage = 152, kPreviewPriorPage = 153, kPreviewHeader = 159, kPreviewFrame = 160,
                   kPreviewPageText = 101, kPreviewFont = 18022, kPreviewClose = 23, kPreviewPrint = 57607,
                   kPreviewSetup = 57606;

// The print dialog with the pages 1..pageCount; true when accepted, with
// the pages chosen (all of them without a range). In batch printing no
// dialog is shown and every page prints. `documentPath` proposes the PDF
// file when there is no printer.
bool RunPrintDialog(int& firstPage, int& lastPage, int pageCount, const std::string& documentPath);
// The print dialog without pages (the plot sheets, the window's hard
// copy): true when accepted or in batch printing. The PDF file proposed is
// the document's with `suffix`.
bool OnFilePrintDirect(const std::string& documentPath, const std::string& suffix = "");
// The file of the document a window shows: a plot window's is the circuit
// of its analysis.
std::string DocumentFileOf(const CDraw* view);

// Every document window drawn again (after a preview or a new printer).
void RedrawDocuments();

// "No Printer detected." over the owner (not while a walkthrough plays).
void ReportPrinterError(platform::CWnd* owner);

// One print job at a time: its printer document, the status dialog over the
// owner (disabled while the job runs), and the cancel the dialog gives.
class PrintJob {
 public:
  PrintJob() = default;
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  ~PrintJob() { End(); }

  // Starts the job on the chosen printer: false (after the message) when no
  // printer is available. A document that cannot begin (its file cannot be
  // made) fails its first page, with "Unable to start print job.".
  bool Begin(platform::CWnd* owner, const std::string& documentName);
  // The abort procedure: serves waiting messages (the status dialog's
  // Cancel among them); false once the job is cancelled.
  bool Continue();
  // A page: false when it cannot begin or end, which ends the job unwritten.
  bool StartPage();
  bool EndPage();
  // One page drawn by `draw`: false when it could not begin or end, or the
  // job was cancelled meanwhile.
  template <class Draw>
  bool PrintPage(Draw&& draw) {
    if (!StartPage()) return false;
    draw();
    return EndPage();
  }
  // Ends the document (or abandons it when cancelled or a page failed);
  // false, after "Error in writing file %s.", when the file could not be
  // written whole.
  bool End();
  // End, and false also when the job was cancelled.
  bool Finish() {
    const bool cancelled = cancelled_;
    return End() && !cancelled;
  }
  // The status dialog's second line: "'%s' on the" with a window's title.
  void ShowDocument(const std::string& title);

  bool Cancelled() const { return cancelled_; }
  bool Started() const { return started_; }
  platform::CDC dc;
  PageGeometry page;

 private:
  friend class CPrintStatusDlg;
  platform::CWnd* owner_ = nullptr;
  CMDIFrame* active_ = nullptr;
  platform::CDialog* status_ = nullptr;
  std::string target_;  // the printer's name or the PDF file
  bool started_ = false, cancelled_ = false, failed_ = false, unstarted_ = false, ended_ = true;
  int pages_ = 0;
};

// Edit > Copy to Clipboard > Copy the Visible Portion of Window (or, with a
// region, the Select Box Part) in BMP Format: what the view shows, its
// child windows with it, less the scroll bars, as a picture on the
// clipboard. False (the clipboard unchanged) when nothing remains.
constexpr unsigned kCmdCopyWindowBitmap = 17206, kCmdCopyBoxBitmap = 17219;
bool CopyWindowBitmap(platform::CWnd& view, const platform::CRect* region, bool lessScrollBars);
// The same picture (empty when nothing remains).
platform::PixelImage WindowPicture(platform::CWnd& view, const platform::CRect* region, bool lessScrollBars);

// Edit > Copy to Clipboard > Copy the Entire Window to a Picture File...:
// what the view shows written to a file chosen in a save dialog, as a PNG
// picture, an SVG drawing holding it, or a PDF page with it fitted on the
// paper of the printer settings. False, after "Error in writing file %s.",
// when the file could not be written; true also when the dialog was
// cancelled.
constexpr unsigned kCmdCopyWindowPictureFile = 17222;
// The window as a Windows metafile (WMF, EMF): greyed, with this reason as
// the entries' tip; a picture file holds the window instead.
constexpr unsigned kCmdCopyWindowWmf = 17221, kCmdCopyWindowEmf = 17223;
extern const char kNoMetafileReason[];
bool WritePictureFile(const platform::PixelImage& picture, const std::string& path);
bool CopyWindowToPictureFile(CDraw& view);

// The hard copy of a window (Ctrl+Shift+W, in every mode): what it shows
// on the screen, printed on one page as large as the page allows at the
// printer's resolution, its shape kept, centred. The print dialog is asked
// first only when no printer is chosen or known. False when nothing was
// printed.
constexpr unsigned kCmdPrintWindowImage = 1022;
bool PrintWindowImage(platform::CWnd& window);

// What printing needs from the windows above this layer.
struct PrinterHooks {
  // The Printer Preview of the analysis windows' sheet.
  void (*windowPrintPreview)() = nullptr;
  // The printer, paper or orientation changed (the schematics' sheets).
  void (*printerChanged)() = nullptr;
  // A window kind's own way to show its picture for a copy (the
  // schematic's, without selection marks) while `take` takes it; false
  // when the window is not of that kind.
  bool (*copyWindow)(platform::CWnd& view, const std::function<void()>& take) = nullptr;
};
PrinterHooks& GetPrinterHooks();

// From the start of a print job to its end: the views and previews do not
// paint and the preview commands are ignored.
bool PrintingInProgress();
// The job that runs, or null.
PrintJob* CurrentPrintJob();

}  // namespace kv
