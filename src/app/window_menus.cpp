// The File menu's recent files and the Windows menu's list of document
// windows, rebuilt each time their menu opens, and the commands of their
// entries; File > Open.
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/open_documents.h"
#include "core/history_list.h"
#include "core/run_memory.h"
#include "platform/menu.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/frame_view.h"
#include "ui/list_select_dialog.h"

namespace kv {

using namespace kv::platform;

namespace {
constexpr UINT kWindowFirst = kCmdWindowFirst;
constexpr UINT kWindowLast = 65290;  // with "More Windows..."
constexpr int kWindowsListed = 9;

// The windows the Windows menu lists, in its entries' order: two windows of
// one kind may bear one title (two histograms of one function).
std::vector<CMDIChildWnd*>& ListedWindows() {
  static RunMemory<std::vector<CMDIChildWnd*>> listed;
  return *listed;
}

void RemoveIds(CMenu& menu, UINT first, UINT last) {
  for (int i = menu.GetMenuItemCount() - 1; i >= 0; --i) {
    UINT id = UINT(menu.GetMenuItemID(i));
    if (id >= first && id <= last) menu.RemoveMenu(UINT(i), MF_BYPOSITION);
  }
}
}  // namespace

void BuildRecentFileMenu(CMenu& menu) {
  // The menu ends in a separator, the recent entries and their separator,
  // and Exit; a separator has no id to find it by, so every separator at
  // the end goes and the one before the entries comes back.
  RemoveIds(menu, kCmdRecentFirst, kCmdRecentLast);
  RemoveIds(menu, kCmdExit, kCmdExit);
  while (menu.GetMenuItemCount() > 0 &&
         (menu.GetMenuState(UINT(menu.GetMenuItemCount() - 1), MF_BYPOSITION) & MF_SEPARATOR))
    menu.RemoveMenu(UINT(menu.GetMenuItemCount() - 1), MF_BYPOSITION);
  menu.AppendMenu(MF_SEPARATOR);
  const HistoryList& recent = RecentFiles();
  int shown = 0;
  for (int slot = 1; slot <= recent.Size() && slot <= int(kCmdRecentLast - kCmdRecentFirst + 1); ++slot) {
    const char* path = recent.Text(slot);
    if (!*path) continue;
    char text[kFileNameSize + 8];
    std::snprintf(text, sizeof text, "&%d %s", ++shown, path);
    menu.AppendMenu(MF_STRING, kCmdRecentFirst + UINT(slot - 1), text);
  }
  if (shown) menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, kCmdExit, "E&xit\tAlt+F4");
}

void OnRecentFile(UINT id) {
  char name[kFileNameSize];
  std::snprintf(name, sizeof name, "%s", RecentFiles().Text(int(id - kCmdRecentFirst) + 1));
  if (!*name) return;
  // A bare name is looked for in the folders of its kind.
  int kind = FindFileByKind(name, 1, -2);
  OpenFileByKind(name, kind);
}

void BuildWindowMenu(CMenu& menu, CMDIFrameWnd& frame) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    UINT id = UINT(menu.GetMenuItemID(i));
    if (id < kWindowFirst || id > kWindowLast) continue;
    // The entries go with the separator before the first of them.
    if (i > 0 && (menu.GetMenuState(UINT(i - 1), MF_BYPOSITION) & MF_SEPARATOR)) menu.RemoveMenu(UINT(i - 1), MF_BYPOSITION);
    break;
  }
  RemoveIds(menu, kWindowFirst, kWindowLast);
  const CMDIChildWnd* active = frame.MDIGetActive();
  std::vector<CMDIChildWnd*>& listed = ListedWindows();
  listed.clear();
  for (CMDIChildWnd* child : frame.ChildrenInZOrder()) {
    if (!child->IsWindowVisible()) continue;
    const int number = int(listed.size());
    if (number == 0) menu.AppendMenu(MF_SEPARATOR);
    if (number == kWindowsListed) {
      menu.AppendMenu(MF_STRING, kWindowFirst + UINT(number), "More Windows...");
      break;
    }
    listed.push_back(child);
    const std::string text = "&" + std::to_string(number + 1) + " " + child->GetWindowText();
    menu.AppendMenu(MF_STRING | (child == active ? UINT(MF_CHECKED) : 0), kWindowFirst + UINT(number), text);
  }
}

void OnWindowEntry(CMDIFrameWnd& frame, UINT id) {
  const std::vector<CMDIChildWnd*>& listed = ListedWindows();
  const size_t index = id - kWindowFirst;
  // The window may have closed since the menu showed it.
  if (index < listed.size() && CWnd::IsLiveWindow(listed[index]) && listed[index]->IsWindowVisible())
    frame.MDIActivate(listed[index]);
}

void OnMoreWindows(CMDIFrameWnd& frame) {
  std::vector<CMDIChildWnd*> windows;
  std::vector<std::string> titles;
  for (CMDIChildWnd* child : frame.ChildrenInZOrder())
    if (child->IsWindowVisible()) {
      windows.push_back(child);
      titles.push_back(child->GetWindowText());
    }
  CListSelectDlg dialog(kListSelectDialog, &frame);
  dialog.caption = "Select Window";
  dialog.options = CListSelectDlg::kReturnGivenOrder;
  for (size_t i = 0; i < titles.size(); ++i) {
    dialog.items.push_back(titles[i].c_str());
    if (windows[i] == frame.MDIGetActive()) dialog.initialItem = int(i);
  }
  if (dialog.DoModal() != IDOK || dialog.selected.empty()) return;
  // The window may have closed meanwhile (a timer, an autosave prompt).
  CMDIChildWnd* chosen = windows[size_t(dialog.selected.front())];
  if (CWnd::IsLiveWindow(chosen)) frame.MDIActivate(chosen);
}

}  // namespace kv
