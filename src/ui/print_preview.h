// What the Printer Preview dialogs share: the dialog over the desktop work
// area with the sheet drawn in its frame control, the Print, Setup and
// Close buttons, the printable area drawn dotted, and no command served
// while a print job runs; the Print and Print Preview commands of the
// windows with their one update.
#pragma once

#include <functional>

#include "ui/dialog_bases.h"
#include "ui/printing.h"

namespace kv {

namespace platform {
class CDC;
}  // namespace platform
class CDraw;
class DrawContext;
class CPreviewFrameWnd;

class CPrintPreviewDlg : public CDialog2 {
 public:
  explicit CPrintPreviewDlg(platform::UINT templateId);
  ~CPrintPreviewDlg() override;

  // The dialog's opening: it covers the work area and makes its frame.
  bool OnInitDialog() override;
  // Sized again (a window manager keeps its frame on the screen): the
  // frame is laid out anew.
  void OnSize(platform::UINT type, int cx, int cy) override;
  // Ignored while a job prints; Print, Setup and Close, then the
  // dialog's own commands (OnPreviewCommand).
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;

  // The page drawn again at once (its document's look changed).
  void RepaintNow();

  // The frame's picture: nothing while a job prints.
  virtual void PaintFrame(platform::CDC& dc, DrawContext& context, const platform::CRect& client) = 0;
  virtual void FrameMouse(platform::UINT, platform::UINT, platform::CPoint) {}

 protected:
  // A command of the dialog's own: true when served.
  virtual bool OnPreviewCommand(platform::UINT, platform::UINT) { return false; }
  // The Print button; the printer set up again (Setup accepted or not).
  virtual void Print() = 0;
  virtual void SetupDone() { LayOutFrame(); }
  // Where the frame stands in the client area: by default in the paper's
  // shape below the dialog's controls (FitFrameBelowControls).
  virtual void LayOutFrame() { FitFrameBelowControls(); }

  // The frame in the paper's shape, as large as the client area below the
  // lowest of the dialog's other controls allows, centred.
  void FitFrameBelowControls();
  void PlaceFrame(const platform::CRect& area);
  void RepaintFrame();
  platform::CWnd& Frame();
  // The printable area of the printer settings in the frame, dotted,
  // with the binding margin when asked; returns the area inside the dots.
  platform::CRect DrawPrintableArea(platform::CDC& dc, DrawContext& context, bool binding);
  // The frame's client area shrunk by one pixel filled with palette colour `colour`.
  void FillFrame(platform::CDC& dc, DrawContext& context, int colour);

 private:
  CPreviewFrameWnd* frame_;
};

// Runs a preview dialog; every document window is drawn again afterwards.
int RunPrintPreview(CPrintPreviewDlg& dialog);

// Print and Print Preview of a window: neither while a job prints or a run
// goes, both greyed then and when the program cannot print.
void MapPrintCommands(CDraw& view, std::function<void()> print, std::function<void()> preview);

}  // namespace kv
