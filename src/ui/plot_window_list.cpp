/*
 * Keeps the lists of plot windows by kind and carries out the commands on them: show or hide one,
 * or delete several through a selection dialog. The lists hold plain pointers, so a frame has to
 * be removed from its list before it is destroyed.
 */
#include "ui/plot_window_list.h"

#include <algorithm>
#include <cstdio>

#include "platform/menu.h"
#include "ui/frame_view.h"
#include "ui/list_select_dialog.h"

namespace kv {

using namespace kv::platform;

void PlotWindowList::Add(CMDIFrame* frame) {
  // Null and a frame already listed are ignored, so a window has one place at most.
  if (!frame || Contains(frame)) return;
  if (GetDocWindowList().insertAtHead)
    frames.insert(frames.begin(), frame);
  else
    frames.push_back(frame);
}

void PlotWindowList::Remove(CMDIFrame* frame) { frames.erase(std::remove(frames.begin(), frames.end(), frame), frames.end()); }

bool PlotWindowList::Contains(const CMDIFrame* frame) const {
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

PlotWindowList& PlotWindows(PlotWindowKind kind) {
  static PlotWindowList lists[kPlotWindowKinds];
  return lists[int(kind)];
}

std::string ShowHideText(const std::string& title, bool shown) {
  std::string text = shown ? "Hide " : "Show ";
  // A title of 40 characters stays whole; one of 41 shrinks to 35 + 3 = 38.
  if (title.size() > 40) return text + title.substr(0, 35) + "...";
  return text + title;
}

void AppendShowHideItem(CMenu& menu, UINT id, const std::string& title, bool shown) {
  menu.AppendMenu(MF_STRING, id, ShowHideText(title, shown));
}

bool PlotWindowShown(const CMDIFrame& frame) { return frame.IsWindow() && frame.IsWindowVisible(); }

void SelectPlotWindow(PlotWindowList& list, int n) {
  if (n < 0 || n >= list.Count()) return;
  CMDIFrame* frame = list.frames[size_t(n)];
  if (!frame->IsWindow()) return;
  CMDIFrameWnd* main = GetMainMDIFrame();
  if (PlotWindowShown(*frame)) {
    // The placement is taken while the window is still visible.
    frame->GetPlacement(&frame->savedPlacement);
    frame->ShowWindow(SW_HIDE);
    // The window next in line takes over.
    if (main)
      for (CMDIChildWnd* child : main->ChildrenInZOrder())
        if (child->IsWindowVisible()) {
          main->MDIActivate(child);
          break;
        }
    return;
  }
  frame->ShowWindow(SW_SHOW);
  frame->Activate();
}

void DeletePlotWindowsDialog(PlotWindowList& list, const char* title) {
  if (list.Empty()) return;
  std::vector<std::string> texts;
  for (CMDIFrame* f : list.frames) texts.push_back(f->GetTitle() + (PlotWindowShown(*f) ? "\tShown" : "\tHidden"));
  CListSelectDlg dialog(kListSelectDialog, GetMainMDIFrame());
  dialog.caption = title;
  dialog.options = CListSelectDlg::kReturnGivenOrder | CListSelectDlg::kMiddleTabStop;
  // The dialog gets pointers into texts, so that vector is filled completely beforehand and must
  // outlive DoModal.
  for (const std::string& t : texts) dialog.items.push_back(t.c_str());
  if (dialog.DoModal() != IDOK) return;
  // Positions become pointers before anything is removed: once A leaves A, B, C, the position 2
  // chosen for C would be past the end.
  std::vector<CMDIFrame*> doomed;
  for (int i : dialog.selected)
    if (i >= 0 && i < list.Count()) doomed.push_back(list.frames[size_t(i)]);
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    list.Remove(*it);
    if ((*it)->IsWindow()) (*it)->DestroyWindow();
  }
}

}  // namespace kv
