/*
 * Runs a plot view inside a modeless dialog: creates the view and its tool bar, places the dialog
 * beside its parent, passes commands to the view, and keeps place and size on closing. The derived
 * dialog supplies the view before the window is created. Initialisation places the window first,
 * then draws the plot and gives it the focus. The edit controls at the end turn right clicks into
 * a parent notification or a menu of variables to insert.
 */
#include "plot/plot_host.h"

#include "platform/window_backend.h"

#include <algorithm>

#include "platform/win_app.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CRect;
using platform::UINT;

namespace {
// The light grey of the colour table: the hosted plots' background.
constexpr int kHostBackColor = 7;
}  // namespace

// ------------------------------------------------------ CPlotHostDialog --

CPlotHostDialog::CPlotHostDialog(UINT templateId, platform::CPoint* savedPos, platform::CWnd* parent)
    : CDialog2(templateId, savedPos, parent) {}

// Pointers into `kept` are stored, so it must outlive the dialog.
CPlotHostDialog::CPlotHostDialog(UINT templateId, PlotHostPlace& kept, platform::CWnd* parent)
    : CDialog2(templateId, &kept.position, parent), savedWidth(&kept.width), savedHeight(&kept.height) {}

int CPlotHostDialog::OnCreate() {
  // Returning -1 makes window creation fail, here also when no view was supplied.
  if (CDialog2::OnCreate() != 0 || !view) return -1;
  // The hosted plot is the analysis plot while it is open (the thumbnail
  // only shows the analysis window's plot).
  if (view->windowKind != kKindThumbnail) GetUiState().analysis.plotView = view;
  view->options |= kOptionPlotObjects;
  if (!view->CreateView(this)) return -1;
  // The filter response starts with its cursors; the others in Select.
  view->SetEditMode(view->windowKind == kKindThumbnail || view->windowKind == kKindModelPlot ? kModeSelect
                                                                                             : kModeCursor);
  // The kind's bar (the thumbnail has none).
  if (const KindToolBar* defaults = GetPaletteButtonTable(view->windowKind)) {
    toolBar = std::make_unique<CWindowToolBar>();
    toolBar->buttons = defaults->buttons;
    toolBar->horizontal = defaults->horizontal;
    toolBar->RebuildButtons(this);
  }
  return 0;
}

void CPlotHostDialog::OnSize(UINT type, int cx, int cy) {
  CDialog2::OnSize(type, cx, cy);
  const CRect client{0, 0, cx, cy};
  const CRect rest = toolBar ? toolBar->Place(client) : client;
  // A size message can come before the view has its window, hence the check.
  if (view && view->IsWindow()) view->MoveWindow(rest, true);
  Invalidate();
}

void CPlotHostDialog::OnSetFocus(platform::CWnd* old) {
  CDialog2::OnSetFocus(old);
  if (view && view->IsWindow()) view->SetFocus();
}

bool CPlotHostDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) {
  if (platform::LOWORD(wParam) == kHostCloseButton && platform::HIWORD(wParam) == platform::BN_CLICKED) {
    CloseHost();
    return true;
  }
  const bool handled = CDialog2::OnCommand(wParam, lParam);
  // The command may have destroyed the dialog, so the bar is refreshed only if the window still
  // exists.
  if (IsWindow()) RepaintPlot();
  return handled;
}

void CPlotHostDialog::RepaintPlot() {
  if (view && view->IsWindow() && toolBar && toolBar->IsWindow() && toolBar->IsWindowVisible())
    toolBar->SendMessage(platform::WM_IDLEUPDATECMDUI, 1);
}

bool CPlotHostDialog::OnCmdMsg(UINT id, int code, platform::CCmdUI* ui) {
  if (view && view->IsWindow() && view->OnCmdMsg(id, code, ui)) return true;
  return CDialog2::OnCmdMsg(id, code, ui);
}

platform::LRESULT CPlotHostDialog::WindowProc(UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  // Handled here so that closing from the title bar also goes through CloseHost and keeps the
  // place and size.
  if (message == platform::WM_CLOSE) {
    CloseHost();
    return 0;
  }
  return CDialog2::WindowProc(message, wParam, lParam);
}

// Takes the side with more room. In a work area 1920 wide, a parent from 200 to 800 that is 600
// tall has 1120 free on its right, so the plot spans 800 to 1400. A parent from 1200 to 1800 has
// more on its left, and the plot spans 0 to 600, starting at the work area's edge.
void CPlotHostDialog::PlaceBesideParent() {
  const CRect work = platform::GetWorkArea();
  platform::CWnd* parent = ParentWindow();
  if (parent && parent->IsWindow()) {
    const CRect p = parent->GetWindowRect();
    const int roomRight = work.right - p.right, roomLeft = p.left - work.left;
    const int tall =
        atLeastTwoThirdsTall ? std::min(work.Height(), std::max(p.Height(), work.Height() * 2 / 3)) : p.Height();
    int width = tall;
    int x = p.right;
    if (roomRight < roomLeft) {
      x = work.left;
      width = std::min(width, roomLeft);
    }
    int right = std::min(x + width, work.right);
    // With a parent from 100 to 1800 that is 900 tall, 120 remain on the right, less than half of
    // 900. The plot then overlaps the parent, from 1020 to 1920.
    if (right - x < width / 2) {
      // Too little room on either side: against the work area's right edge.
      x = work.right - width;
      right = work.right;
    }
    int height = tall;
    // A kept size replaces the computed one, but the corner found above stays.
    if (savedWidth && savedHeight && *savedWidth > 0 && *savedHeight > 0) {
      right = x + *savedWidth;
      height = *savedHeight;
    }
    MoveWindow(CRect{x, p.top, right, p.top + height}, true);
    // -1, -1 marks a position never stored. It is filled in before ShowHostedView runs the base
    // OnInitDialog; an earlier position is left alone.
    if (savedPos && savedPos->x == -1 && savedPos->y == -1) *savedPos = {x, p.top};
  }
}

bool CPlotHostDialog::ShowHostedView() {
  const CRect work = platform::GetWorkArea();
  CDialog2::OnInitDialog();
  // Inside the work area: the corner stays, the far edges come in.
  CRect r = GetWindowRect();
  // This shrinks the dialog instead of moving it: one from 1500 to 2100 in a work area ending at
  // 1920 becomes 420 wide.
  if (r.bottom > work.bottom || r.right > work.right) {
    r.bottom = std::min(r.bottom, work.bottom);
    r.right = std::min(r.right, work.right);
    MoveWindow(r, true);
  }
  if (auto* plot = dynamic_cast<CG2DDraw*>(view)) plot->DrawHostContent();
  if (platform::CWinApp* app = platform::CWinApp::Current()) app->RunIdleOnce();
  RepaintPlot();
  if (view && view->IsWindow()) view->SetFocus();
  // False tells the dialog manager that the focus is already set; true would move it to the first
  // control.
  return false;
}

// The size must be read before DestroyWindow, while there is still a window to measure. A
// walkthrough leaves the kept values as they were.
void CPlotHostDialog::CloseHost() {
  if (!GetUiState().walkthroughPlaying) {
    SavePos();
    const CRect r = GetWindowRect();
    if (savedWidth) *savedWidth = r.Width();
    if (savedHeight) *savedHeight = r.Height();
  }
  DestroyWindow();
}

// -------------------------------------------------------- CPlotHostView --

CPlotHostView::CPlotHostView() { backColor = kHostBackColor; }

CWindowToolBar* CPlotHostView::ToolBar() {
  auto* host = dynamic_cast<CPlotHostDialog*>(GetParent());
  return host ? host->toolBar.get() : nullptr;
}

void CPlotHostView::SetEditMode(unsigned mode) {
  // Compared before editMode is overwritten, as the old mode is needed to see whether cursor mode
  // starts or ends.
  const bool cursorChange = (mode == kModeCursor) != (editMode == kModeCursor);
  editMode = mode;
  if (cursorChange) {
    cursorMode = mode == kModeCursor;
    if (cursorMode) ResetCursors();
    if (IsWindow()) Invalidate();
  }
  if (auto fn = GetFrameViewHooks().reloadModeCursors) fn(this);
}

// ------------------------------------------------------------ the edits --

bool CEdit2::Create(unsigned style, const CRect& rect, platform::CWnd* parent, UINT id) {
  return CreateWindowObj("Edit", "", style | platform::WS_CHILD, rect, parent, id);
}

void CNotifyEdit::OnRButtonDown(UINT flags, platform::CPoint p) {
  SetFocus();
  // The parent's handler runs to its end inside SendMessage, before the base class sees the click.
  // LPARAM carries the control object's pointer, not a window handle.
  if (platform::CWnd* parent = GetParent())
    parent->SendMessage(platform::WM_COMMAND, platform::MAKEWPARAM(GetDlgCtrlID(), kEditRightClick),
                        reinterpret_cast<platform::LPARAM>(this));
  CEdit2::OnRButtonDown(flags, p);
}

void CMenuEdit::OnRButtonDown(UINT flags, platform::CPoint p) {
  SetFocus();
  if (!menu_ && buildMenu) {
    menu_ = std::make_unique<platform::CMenu>();
    buildMenu(*menu_, ids_);
  }
  platform::WindowBackend* b = platform::GetBackend();
  // Zero means that nothing was chosen, or that there is no menu or backend. A choice is sent to
  // this control itself as WM_COMMAND, and OnCommand turns it into text.
  const UINT chosen = menu_ && b ? b->TrackPopupMenu(*menu_, ClientToScreen(p), this) : 0;
  if (chosen) SendMessage(platform::WM_COMMAND, platform::MAKEWPARAM(chosen, 0), 0);
  CEdit2::OnRButtonDown(flags, p);
}

bool CMenuEdit::OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) {
  std::string insert;
  bool replaceAll = false;
  if (menu_ && MenuVariableText(ids_, platform::LOWORD(wParam), GetWindowText(), "?", pick, &insert, &replaceAll)) {
    // Selecting everything makes ReplaceSel overwrite the whole text; otherwise it replaces the
    // current selection or inserts at the caret.
    if (replaceAll) SetEditSel(0, -1);
    SetFocus();
    ReplaceSel(insert);
    return true;
  }
  return CEdit2::OnCommand(wParam, lParam);
}

void SelectAllAndScroll(platform::CWnd* edit) {
  if (auto* c = dynamic_cast<platform::CControl*>(edit)) c->SetEditSel(0, -1);
}

}  // namespace kv
