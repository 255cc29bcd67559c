/*
 * Turns a stored list of buttons into a docked tool bar window, and converts the bar's side and
 * shown flags to and from text lines. SetButtons and ReadToolsLine change only the stored data;
 * the window follows when RebuildButtons filters the list, paints the pictures, docks the bar and
 * lays out the owner. RebuildButtons also records the owner and whether it is a dialog, and
 * docking, layout and idle updates branch on that.
 */
#include "ui/window_tool_bar.h"

#include <algorithm>

#include "core/key_file.h"
#include "core/text_helpers.h"
#include "ui/frame_view.h"

namespace kv {

using namespace kv::platform;

namespace {
// Check-style buttons: the editing modes, the cursor functions and the
// plot options stay pressed while on.
bool IsCheckButton(unsigned command) {
  return (command >= 17561 && command <= 17586) || (command >= 18670 && command <= 18678) ||
         (command >= 18400 && command <= 18407);
}
}  // namespace

bool CWindowToolBar::SetButtons(const unsigned* commands, const unsigned* imageCommands, int count) {
  buttons = MakeButtonList(commands, count);
  if (imageCommands)
    for (int i = 0; i < count; ++i) {
      // A command with no table row gives a negative row; it is kept as it is, and the group falls
      // back to kGroupNone so the table is never indexed with it.
      const int row = FindToolButtonRow(imageCommands[i]);
      buttons[size_t(i)].row = row;
      buttons[size_t(i)].group = row >= 0 ? ToolButtonTable()[size_t(row)].group : kGroupNone;
    }
  return true;
}

int CWindowToolBar::Thickness(CSize room) const {
  if (!IsWindow()) return 0;
  CSize size;
  WrapLayout(room, &size);
  return horizontal ? size.cy : size.cx;
}

CRect CWindowToolBar::Place(CRect client) {
  if (!IsWindow()) return client;
  const int t = Thickness(CSize{client.Width(), client.Height()});
  if (horizontal) {
    MoveWindow(CRect{client.left, client.top, client.right, client.top + t}, true);
    // Capped at the far edge: a bar 30 thick in a client area 20 high leaves the view a height of
    // 0, not -10.
    client.top = std::min(client.bottom, client.top + t);
  } else {
    MoveWindow(CRect{client.left, client.top, client.left + t, client.bottom}, true);
    client.left = std::min(client.right, client.left + t);
  }
  return client;
}

void CWindowToolBar::LayOutOwner() {
  if (!owner || !CWnd::IsLiveWindow(owner)) return;
  if (!ownerIsDialog) {
    static_cast<CMDIFrame*>(owner)->RecalcLayout();
    return;
  }
  // A dialog lays out its bar and its view when it is sized.
  const CRect client = owner->GetClientRect();
  owner->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  owner->Invalidate();
}

void CWindowToolBar::OnIdleUpdateCmdUI(bool disableIfNoHandler) {
  if (ownerIsDialog) {
    if (owner && IsWindowVisible()) UpdateButtonStates(owner, disableIfNoHandler);
    return;
  }
  CToolBar::OnIdleUpdateCmdUI(disableIfNoHandler);
}

bool CWindowToolBar::RebuildButtons(CWnd* ownerWindow) {
  owner = ownerWindow;
  // The static casts to CMDIFrame in this class rely on this test, so it must run before any
  // docking or layout.
  ownerIsDialog = ownerWindow && !dynamic_cast<CMDIFrame*>(ownerWindow);
  if (!GetToolBarState().barsOn) return true;
  // The buttons shown, a gap kept only between two of them.
  std::vector<ToolButton> shown;
  // With C hidden, the list gap, A, gap, C, gap, B, gap becomes A, gap, B: leading and repeated
  // gaps are skipped here, and the trailing one is popped after the loop.
  for (const ToolButton& b : buttons) {
    if (b.command == 0) {
      if (!shown.empty() && shown.back().command != 0) shown.push_back(b);
    } else if (b.shown) {
      shown.push_back(b);
    }
  }
  while (!shown.empty() && shown.back().command == 0) shown.pop_back();
  if (shown.empty()) {
    if (IsWindow()) DestroyWindow();
    LayOutOwner();
    return true;
  }
  if (!IsWindow()) {
    if (!owner) return false;
    const bool made = ownerIsDialog ? CreateIn(owner, kWindowToolBarId, CRect{0, 0, 0, 0})
                                    : Create(static_cast<CMDIFrame*>(owner), kWindowToolBarId, "");
    if (!made) return false;
  }
  // Gaps get a cell too, left in the face colour, so that a button's position in the shown list is
  // also its picture's index in the strip.
  PixelImage strip(16 * int(shown.size()), 15, kButtonFace);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].command == 0) continue;
    const PixelImage image = ToolButtonImage(shown[i].row);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 16; ++x) strip.SetPixel(16 * int(i) + x, y, image.Pixel(x, y));
  }
  SetImages(strip, CSize{16, 15});
  std::vector<UINT> ids;
  for (const ToolButton& b : shown) ids.push_back(b.command);
  // The base class must be named here: this class's own SetButtons hides it and fills the stored
  // list instead.
  CToolBar::SetButtons(ids.data(), int(ids.size()));
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i].command)
      SetButtonInfo(int(i), shown[i].command, IsCheckButton(shown[i].command) ? TBBS_CHECKBOX : TBBS_BUTTON, int(i));
  Dock();
  LayOutOwner();
  return true;
}

void CWindowToolBar::Dock() {
  const unsigned side = horizontal ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT;
  if (ownerIsDialog) {
    SetSide(side);
    return;
  }
  auto* frame = static_cast<CMDIFrame*>(owner);
  frame->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT);
  EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT);
  frame->DockControlBar(this, side);
}

void CWindowToolBar::OnLButtonDblClk(UINT, CPoint p) {
  if (locked) return;
  // A click inside an item's rectangle belongs to that item; only the bare part of the bar changes
  // the side.
  for (int i = 0; i < GetCount(); ++i)
    if (GetItemRect(i).PtInRect(p)) return;
  horizontal = !horizontal;
  // Before the first RebuildButtons there is no owner, so only the side is stored and the next
  // rebuild docks by it.
  if (owner) {
    Dock();
    LayOutOwner();
  }
}

std::vector<std::pair<std::string, std::string>> WriteToolsSection(const CWindowToolBar& bar) {
  std::vector<std::pair<std::string, std::string>> lines;
  lines.emplace_back("Pos", bar.horizontal ? "Top" : "Left");
  // Keyed by the command's own name (a button may show another's picture).
  for (const ToolButton& b : bar.buttons)
    if (const int row = b.command ? FindToolButtonRow(b.command) : -1; row >= 0)
      lines.emplace_back(ToolButtonTable()[size_t(row)].tag, b.shown ? "Yes" : "No");
  return lines;
}

void ReadToolsLine(CWindowToolBar& bar, const char* key, const char* value) {
  // The key is matched without regard to case, so the written "Pos" is found; a value other than
  // "Top" puts the bar at the left.
  if (EqualsNoCase(key, "POS")) {
    bar.horizontal = EqualsNoCase(value, "Top");
    return;
  }
  const int row = FindToolButtonTag(key);
  if (row < 0) return;
  // Only the flag changes here; RebuildButtons has to run before the window shows it.
  for (ToolButton& b : bar.buttons)
    if (b.command == ToolButtonTable()[size_t(row)].command) b.shown = IsYes(value) ? 1 : 0;
}

}  // namespace kv
