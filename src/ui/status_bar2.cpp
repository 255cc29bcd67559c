/*
 * Turns command and control ids into prompt texts, shows them in a status bar and draws progress
 * over one of its panes. Hooks may supply node names, recent files and component descriptions;
 * FormatPromptText tries them before the string table. A bar can be docked under a dialog:
 * attaching makes the dialog taller by addedHeight, and detaching takes the same amount away. The
 * progress meter needs an existing bar, then a range before its updates.
 */
#include "ui/status_bar2.h"

#include <cstdio>

#include "platform/resource_registry.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

PromptHooks& GetPromptHooks() {
  static PromptHooks hooks;
  return hooks;
}

std::string FormatPromptText(UINT id) {
  const PromptHooks& h = GetPromptHooks();
  if (h.pendingFirstNode)
    if (const char* node = h.pendingFirstNode()) {
      char buffer[300];
      std::snprintf(buffer, sizeof buffer, "First node is %s. Click again for the second node.", node);
      return buffer;
    }
  // Ids that share another id's prompt.
  switch (id) {
    case 1: id = 18001; break;
    case 2: id = 18002; break;
    case 9: id = 18009; break;
    case 12321: id = 18012; break;
    case 16032: case 16054: id = 16008; break;
    case 16033: case 16055: id = 16009; break;
    case 16043: case 16057: id = 16020; break;
    case 16044: case 16059: id = 16021; break;
    case 16056: id = 16011; break;
    case 16060: id = 16023; break;
    default:
      // Some blocks share one prompt. Ids 19865 to 19880 move down by 65 and stay distinct, so
      // 19870 gives 19805. Ids 61441 to 61776 use bits 4 to 11, so 61456 (0xF010) gives 0xEF01.
      if (id >= 14573 && id <= 14582) id = 14573;
      else if (id >= 14603 && id <= 14612) id = 14603;
      else if (id >= 17371 && id <= 17380) id = 17371;
      else if ((id >= 19816 && id <= 19863) || (id >= 19881 && id <= 19928)) id = 19816;
      else if (id >= 19865 && id <= 19880) id -= 65;
      else if (id >= 61441 && id <= 61776) id = 0xEF00 + ((id >> 4) & 0xff);
  }
  // These ids also fall between 32000 and 0xEF00, so this test must come before the component one.
  // Id 57618 asks for recent file 2.
  if (id >= 57616 && id <= 57631) {
    const char* path = h.recentFile ? h.recentFile(int(id - 57616)) : nullptr;
    return path ? "Load " + std::string(path) : std::string();
  }
  // Recent components, and the Component menu's ids from 32000 up to its
  // next free one: the component's description. Any other id from 32000 on
  // (the framework's own commands) has its prompt in the string table.
  if (id >= 17350 && id <= 17359) {
    const char* d = h.componentDescription ? h.componentDescription(id) : nullptr;
    return d ? d : "";
  }
  // Without a description the id goes on to the string table, whereas the block above returns an
  // empty text.
  if (id >= 32000 && id < 0xEF00 && h.componentDescription)
    if (const char* d = h.componentDescription(id)) return d;
  if (id == 0) return "";
  std::string text = LoadString(id);
  if (id == 18009) {
    size_t nl = text.find('\n');
    if (nl != std::string::npos) text.resize(nl);
  }
  return text;
}

int CStatusBar2::BarHeight() {
  CDC dc;
  PixelImage scratch(1, 1);
  dc.AttachImage(scratch);
  CFont f(BarFont());
  dc.SelectObject(&f);
  TextMetrics tm = dc.GetTextMetrics();
  const int border = 1, gap = 2, frame = 2;
  // With a height of 16 and an internal leading of 3, one line gives 13 + 6 + 1 = 20; two lines
  // give 33, and 39 once the leading is added back.
  int h = lines * (tm.height - tm.internalLeading) + 2 * (border + gap) + frame - 1;
  if (lines == 2) h += lines * tm.internalLeading;
  return std::max(h, 16);
}

bool CStatusBar2::AttachToDialog(CWnd* dialog) {
  if (!dialog) return false;
  owner = dialog;
  lines = std::max(1, lines);
  int height = BarHeight();
  CRect r = dialog->GetWindowRect();
  if (!IsWindow()) {
    CRect bar{0, r.Height(), r.Width(), r.Height() + height};
    if (!CreateWindowObj("StatusBar", "", WS_CHILD | WS_VISIBLE, bar, dialog, AFX_IDW_STATUS_BAR)) return false;
    const UINT pane = 0;
    SetIndicators(&pane, 1);
    SetPaneInfo(0, 0, SBPS_STRETCH, 0);
  } else {
    ShowWindow(SW_SHOW);
  }
  // A second call must not make the dialog grow again. addedHeight keeps the amount for SetBarFont
  // and Detach.
  if (!attached) {
    dialog->MoveWindow(CRect{r.left, r.top, r.right, r.bottom + height}, false);
    addedHeight = height;
    attached = true;
  }
  return true;
}

void CStatusBar2::SetBarFont(const LogFont& barFont) {
  SetFont(barFont);
  if (!IsWindow() || !attached || !owner) return;
  // A prompt line keeps to the bottom of its owner, which grows or shrinks
  // by the change in the line's height.
  int height = BarHeight();
  CRect r = owner->GetWindowRect();
  CRect ownerRect{r.left, r.top, r.right, r.bottom - addedHeight + height};
  addedHeight = height;
  owner->MoveWindow(ownerRect, false);
  // Read after the owner has been resized, since the line is placed from the new bottom edge.
  CRect client = owner->GetClientRect();
  MoveWindow(CRect{0, client.bottom - height, client.Width(), client.bottom}, true);
}

// The window is hidden, not destroyed, so that AttachToDialog can show it again.
void CStatusBar2::Detach() {
  if (!attached || !owner) return;
  ShowWindow(SW_HIDE);
  CRect r = owner->GetWindowRect();
  owner->MoveWindow(CRect{r.left, r.top, r.right, r.bottom - addedHeight}, false);
  addedHeight = 0;
  attached = false;
}

void CStatusBar2::ShowPrompt(UINT id) {
  std::string text = FormatPromptText(id);
  if (text.size() > 299) text.resize(299);
  if (lines == 1) {
    size_t nl = text.find('\n');
    if (nl != std::string::npos) text.resize(nl);
  }
  SetPaneText(0, text);
}

// Only the first line of the prompt is shown here, even in a bar of two lines.
void CStatusBar2::ShowControlPrompt(CWnd* control) {
  if (!control) return;
  UINT id = control->GetDlgCtrlID();
  std::string text = FormatPromptText(id == 9 ? 18009 : id);
  size_t nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  SetPaneText(0, text);
}

// ---------------------------------------------------------------- progress

bool CProgressMeter::Create(CStatusBar2* bar, bool barShown) {
  if (!bar || !bar->IsWindow() || !barShown) return false;
  bar_ = bar;
  if (!IsWindow() && !CreateWindowObj("msctls_progress32", "", WS_CHILD | WS_VISIBLE, CRect{}, bar, 790)) return false;
  Reposition();
  return true;
}

void CProgressMeter::Reposition() {
  if (!bar_ || !IsWindow()) return;
  int index = bar_->CommandToIndex(kPaneMain);
  if (index >= 0) MoveWindow(bar_->GetItemRect(index), true);
}

// lastPercent must start over, or Update would skip a new run up to the percentage the last one
// reached.
void CProgressMeter::SetMeterRange(int newLow, int newHigh) {
  low = newLow;
  high = newHigh;
  lastPercent = 0;
  if (IsWindow()) SetRange(newLow & 0xffff, newHigh & 0xffff);
}

void CProgressMeter::Update(int position) {
  if (!IsWindow() || !bar_ || !GetUiState().promptsOn || !bar_->IsWindowVisible()) return;
  // The percentage is only defined for a range that is not empty.
  if (high <= low) return;
  // Widened before the multiplication: 30 million steps times 100 would not fit a 32-bit int.
  int percent = int((long long)(position - low) * 100 / (high - low));
  // Positions within the same whole percent are skipped: in a range of 0 to 1000, 15 shows 1% and
  // 16 to 19 change nothing.
  if (percent <= lastPercent) return;
  SetPos(position);
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", percent);
  int pane = bar_->CommandToIndex(kPaneProgress);
  if (pane >= 0) bar_->SetPaneText(pane, text);
  lastPercent = percent;
}

}  // namespace kv
