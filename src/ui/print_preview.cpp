/*
 * Runs a modal preview dialog whose sheet is a child window that hands its painting and mouse
 * input back to the dialog. A layout takes the paper's proportions from the current printer
 * settings, places the sheet and invalidates it; the paint that follows calls the derived dialog's
 * PaintFrame. The Print and Setup buttons end in a repaint of the sheet. Painting and commands
 * both stop while a print job runs, because the job pumps messages and they could otherwise arrive
 * in the middle of it.
 */
#include "ui/print_preview.h"

#include <algorithm>

#include "platform/dc.h"
#include "platform/win_app.h"
#include "ui/draw_context.h"
#include "ui/frame_view.h"
#include "ui/printing.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::CRect;
using platform::UINT;

// The sheet's window in the dialog: its painting and mouse go to the dialog.
class CPreviewFrameWnd : public platform::CWnd {
 public:
  explicit CPreviewFrameWnd(CPrintPreviewDlg& dialog) : dialog_(dialog) {}
  void OnPaint() override {
    platform::CPaintDC dc(this);
    if (PrintingInProgress()) return;
    DrawContext context;
    context.Attach(&dc);
    dialog_.PaintFrame(dc, context, GetClientRect());
  }
  void OnLButtonDown(UINT flags, CPoint p) override { dialog_.FrameMouse(platform::WM_LBUTTONDOWN, flags, p); }
  void OnRButtonDown(UINT flags, CPoint p) override { dialog_.FrameMouse(platform::WM_RBUTTONDOWN, flags, p); }
  void OnMouseMove(UINT flags, CPoint p) override { dialog_.FrameMouse(platform::WM_MOUSEMOVE, flags, p); }
  void OnLButtonUp(UINT flags, CPoint p) override { dialog_.FrameMouse(platform::WM_LBUTTONUP, flags, p); }

 private:
  CPrintPreviewDlg& dialog_;
};

// The frame object exists from here on, but it has no window until OnInitDialog makes one.
CPrintPreviewDlg::CPrintPreviewDlg(UINT templateId)
    : CDialog2(templateId, nullptr, GetMainMDIFrame()), frame_(new CPreviewFrameWnd(*this)) {}

CPrintPreviewDlg::~CPrintPreviewDlg() { delete frame_; }

bool CPrintPreviewDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  MoveWindow(platform::GetWorkArea(), false);
  // The ten by ten rectangle is only a placeholder: LayOutFrame gives the real place at once.
  frame_->CreateWindowObj("KvPreviewFrame", "", platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_BORDER,
                          CRect{0, 0, 10, 10}, this, kPreviewFrame);
  LayOutFrame();
  return true;
}

void CPrintPreviewDlg::OnSize(platform::UINT type, int cx, int cy) {
  CDialog2::OnSize(type, cx, cy);
  // OnInitDialog moves the dialog before it creates the frame's window, so a size message may come
  // while there is nothing to lay out.
  if (frame_->IsWindow()) LayOutFrame();
}

bool CPrintPreviewDlg::OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) {
  // Answering true swallows the command, so neither Close nor a second Print gets through during a
  // job.
  if (PrintingInProgress()) return true;
  const UINT id = platform::LOWORD(wParam), code = platform::HIWORD(wParam);
  switch (id) {
    case kPreviewPrint:
      Print();
      break;
    case kPreviewSetup:
      OnFilePrintSetup(this);
      SetupDone();
      break;
    case kPreviewClose:
      // Returns without the repaint below, as the dialog is ending.
      EndDialogSavePos(platform::IDCANCEL);
      return true;
    default:
      return OnPreviewCommand(id, code) || CDialog2::OnCommand(wParam, lParam);
  }
  RepaintFrame();
  return true;
}

void CPrintPreviewDlg::FitFrameBelowControls() {
  // The buttons and, below them, the page text or the list of windows: the
  // page covers none of them. A control's rectangle is its place in the
  // dialog's client area, wherever a window manager has put the dialog.
  int bottom = 0;
  // The frame is a plain CWnd and no CControl, so the cast leaves it out; otherwise its own bottom
  // edge would push it down at each layout.
  for (platform::CWnd* c : Children())
    if (dynamic_cast<platform::CControl*>(c) && c->IsWindowVisible())
      bottom = std::max(bottom, c->GetWindowRect().bottom);
  const CRect client = GetClientRect();
  PlaceFrame(FitPreviewFrame(GeometryOf(GetPrinterSettings().setup), platform::CSize{client.Width(), client.Height()},
                             bottom));
}

void CPrintPreviewDlg::PlaceFrame(const CRect& area) {
  frame_->MoveWindow(area, true);
  RepaintFrame();
}

void CPrintPreviewDlg::RepaintFrame() { frame_->Invalidate(false); }

void CPrintPreviewDlg::RepaintNow() {
  RepaintFrame();
  frame_->UpdateWindow();
}

platform::CWnd& CPrintPreviewDlg::Frame() { return *frame_; }

void CPrintPreviewDlg::FillFrame(platform::CDC& dc, DrawContext& context, int colour) {
  const CRect client = frame_->GetClientRect();
  dc.FillSolidRect(CRect{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1},
                   context.ColorOf(colour));
}

CRect CPrintPreviewDlg::DrawPrintableArea(platform::CDC& dc, DrawContext& context, bool binding) {
  const CRect client = frame_->GetClientRect();
  const CRect page = PreviewPageRect(GeometryOf(GetPrinterSettings().setup),
                                     platform::CSize{client.Width(), client.Height()}, binding);
  platform::CPen dotted(platform::PS_DOT, 1, context.ColorOf(0));
  platform::CPen oldPen = dc.SelectObject(&dotted);
  platform::CBrush oldBrush = dc.SelectObject(&GetColorState().nullBrush);
  dc.Rectangle(page);
  // The dotted pen is local, so the former pen must be back in the DC before this function
  // returns.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  return CRect{page.left + 1, page.top + 1, page.right - 1, page.bottom - 1};
}

int RunPrintPreview(CPrintPreviewDlg& dialog) {
  const int result = dialog.DoModal();
  RedrawDocuments();
  return result;
}

void MapPrintCommands(CDraw& view, std::function<void()> print, std::function<void()> preview) {
  // Asked anew at each call, both when the menu is updated and when the command arrives, since a
  // job or run may start in between.
  auto idle = [] { return !PrintingInProgress() && !RunInProgress(); };
  view.MapCommand(kCmdPrint, [idle, print](UINT) {
    if (idle()) print();
  });
  view.MapCommand(kCmdPrintPreview, [idle, preview](UINT) {
    if (idle()) preview();
  });
  auto update = [idle](platform::CCmdUI& ui) { ui.Enable(PrintingAvailable() && idle()); };
  view.MapUpdate(kCmdPrint, update);
  view.MapUpdate(kCmdPrintPreview, update);
}

}  // namespace kv
