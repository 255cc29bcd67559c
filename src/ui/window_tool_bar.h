// The tool bar of a document window: a row of buttons along the window's
// top, or a column down its left side, built from the window kind's list of
// buttons (each shown or not by the user's choice).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/tool_bar.h"
#include "ui/tool_buttons.h"

namespace kv {

class CMDIFrame;

constexpr platform::UINT kWindowToolBarId = 0xE800;

class CWindowToolBar : public platform::CToolBar {
 public:
  std::vector<ToolButton> buttons;
  bool horizontal = true;  // at the top; else at the left
  // The document window's frame, or the dialog the bar stands in (a plot
  // beside another window): its buttons' commands go there.
  platform::CWnd* owner = nullptr;
  bool ownerIsDialog = false;
  bool locked = false;     // no change of side by a double click

  // The list from commands, each shown; `imageCommands` (when given) the
  // commands whose pictures the buttons show.
  bool SetButtons(const unsigned* commands, const unsigned* imageCommands, int count);
  // Makes, changes or removes the bar's window by the list: a list with no
  // shown button has no window. The owner (a CMDIFrame or a dialog) is laid
  // out again.
  bool RebuildButtons(platform::CWnd* ownerWindow);
  // Puts the bar along its side of the owner's client area; what is left
  // for the view.
  platform::CRect Place(platform::CRect client);
  // The bar's thickness across its side in an owner whose client area is
  // `room` big: its buttons wrap to rows (or columns) that fit (0 without
  // a window).
  int Thickness(platform::CSize room) const;
  // A double click beside the buttons moves the bar to the other side.
  void OnLButtonDblClk(platform::UINT flags, platform::CPoint p) override;
  // A dialog's bar takes its buttons' states from the dialog.
  void OnIdleUpdateCmdUI(bool disableIfNoHandler) override;

 private:
  // Along the top or down the left side of the owner.
  void Dock();
  void LayOutOwner();
};

// The "Tools" lines of a window's bar in a circuit file ("Pos" and one
// key per button with "Yes" or "No"), and reading them back; unknown keys
// are passed over.
std::vector<std::pair<std::string, std::string>> WriteToolsSection(const CWindowToolBar& bar);
void ReadToolsLine(CWindowToolBar& bar, const char* key, const char* value);

}  // namespace kv
