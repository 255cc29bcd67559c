// Plots that live in a modeless dialog beside another window (the plot
// thumbnail, the filter response, the model characteristic plot): the
// dialog that hosts the view, the base of the hosted views, and the small
// edit controls of dialogs whose right click does something of its own.
#pragma once

#include <functional>
#include <memory>

#include "platform/menu.h"
#include "plot/variables_menu.h"

#include "plot/analysis_plot_view.h"
#include "ui/dialog_bases.h"
#include "ui/window_tool_bar.h"

namespace kv {

// The dialog's Close button.
constexpr platform::UINT kHostCloseButton = 23;
// The notification code a right click in a CNotifyEdit sends its parent.
constexpr platform::UINT kEditRightClick = 0x700;

// Where a kind of plot dialog stood and how large it was when it closed
// last (-1, -1 and 0 by 0: never closed), kept for its next opening.
struct PlotHostPlace {
  platform::CPoint position{-1, -1};
  int width = 0, height = 0;
};

class CPlotHostDialog : public CDialog2 {
 public:
  CPlotHostDialog(platform::UINT templateId, platform::CPoint* savedPos, platform::CWnd* parent);
  // A dialog that keeps its place and size in `kept`.
  CPlotHostDialog(platform::UINT templateId, PlotHostPlace& kept, platform::CWnd* parent);

  // The hosted view and where the dialog's size is kept between openings
  // (0 or less: none kept); the derived dialog sets them before creating it.
  CDraw* view = nullptr;
  int* savedWidth = nullptr;
  int* savedHeight = nullptr;
  // Two thirds of the work area tall at least, beside a parent that is
  // smaller (a small dialog's plot would be too small to read).
  bool atLeastTwoThirdsTall = false;
  // The view's tool bar along the dialog's top or left (not the thumbnail's).
  std::unique_ptr<CWindowToolBar> toolBar;

  int OnCreate() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  void OnSetFocus(platform::CWnd* old) override;
  bool OnEraseBkgnd(platform::CDC*) override { return true; }
  bool OnInitDialog() override {
    PlaceBesideParent();
    return ShowHostedView();
  }
  void OnOK() override { CloseHost(); }
  void OnCancel() override { CloseHost(); }
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  // The view routes commands first.
  bool OnCmdMsg(platform::UINT id, int code, platform::CCmdUI* ui) override;
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

  // The bar's buttons enabled and checked as the view's handlers say
  // (after a change of the plot; the dialog's commands do it themselves).
  void RepaintPlot();
  // Beside the parent window where there is room, as tall as the parent
  // (and square, unless a size is kept).
  void PlaceBesideParent();
  // The dialog inside the work area, its view drawn and given the keys.
  bool ShowHostedView();
  // Keeps the place and size (not while a walkthrough plays) and destroys
  // the dialog.
  virtual void CloseHost();
};

// The base of the dialog-hosted plot views: a light grey background and
// a repaint only when the cursor mode starts or ends.
class CPlotHostView : public CG2DDraw {
 public:
  CPlotHostView();
  void SetEditMode(unsigned mode) override;
  // The bar of the dialog the view stands in.
  CWindowToolBar* ToolBar() override;
};

// Edit controls of dialogs, made at run time (DeleteWhenDestroyed) or kept
// as members.
class CEdit2 : public platform::CControl {
 public:
  bool Create(unsigned style, const platform::CRect& rect, platform::CWnd* parent, platform::UINT id);
};

// A right click takes the focus and tells the parent (WM_COMMAND with the
// notification kEditRightClick).
class CNotifyEdit : public CEdit2 {
 public:
  bool TakesRightButton() const override { return true; }
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
};

// An edit whose right click offers the variables menu (built on the first
// click, kept for the next) and puts the chosen entry in at the caret; a
// curve function takes the whole text as its argument.
class CMenuEdit : public CEdit2 {
 public:
  // Fills the menu the first time it is asked for.
  std::function<void(platform::CMenu& menu, VariablesMenu& ids)> buildMenu;
  // The list picker of a category too long for the menu.
  PickVariableFn pick;
  bool TakesRightButton() const override { return true; }
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  // The variables menu offers every entry it holds.
  void OnInitMenuPopup(platform::CMenu*, platform::UINT, bool) override {}
  const VariablesMenu* Menu() const { return menu_ ? &ids_ : nullptr; }

 private:
  std::unique_ptr<platform::CMenu> menu_;
  VariablesMenu ids_;
};

// Selects the whole text of an edit control and shows its caret.
void SelectAllAndScroll(platform::CWnd* edit);

}  // namespace kv
