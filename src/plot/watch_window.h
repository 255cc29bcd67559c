// The Watch window and the breakpoints of an analysis. The Watch window
// (Ctrl+W) lists expressions with their values at the present point of the
// run: a row is typed, edited in place or deleted, and the values are
// shown again at every pause and after each run. Breakpoints (Alt+F9) are
// conditions tested at every accepted point of a run; the first one that
// holds pauses the run with "Hit Ctrl+SPACE to continue.". Both lists are
// the circuit's, per analysis, and saved with it.
#pragma once

#include <string>

#include "platform/list_ctrl.h"
#include "ui/frame_view.h"

namespace kv {

class CG2DDraw;

constexpr unsigned kCmdWatch = 17176, kCmdBreakpoints = 17179, kCmdAnimateOptions = 17177;

// The value text of an expression at the present point of the analysis the
// plot view runs (its .DEFINE symbols expanded, its number format the
// watch's): "error" when it does not compile or evaluate. 0, or 15002 when
// memory ran out expanding the symbols (no text then).
int EvaluateWatchExpression(CG2DDraw& view, const std::string& expression, std::string& text);

// Before a run: the checked breakpoints of the analysis compiled. A
// breakpoint that does not compile loses its check mark and is reported;
// the run does not start (15055). 0 otherwise.
int CompileBreakpoints(CG2DDraw& view);
// At an accepted point: true when a checked breakpoint holds.
bool EvaluateBreakpoints(CG2DDraw& view);

class CWatchDraw : public CDraw {
 public:
  CWatchDraw();
  static constexpr platform::UINT kListId = 35656;
  platform::CListCtrl list;
  // -1 fills the list again; a row index shows that row's value again.
  void RefreshValues(int start);
  // The expression column takes its percent of the width, the value the rest.
  void ResizeColumns();

  int OnCreate() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  void OnSetFocus(platform::CWnd* old) override;
  // The keys of the analysis plot act on the plot beside the window.
  bool PreTranslateMessage(platform::MSG& msg) override;
  platform::LRESULT OnNotify(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnDocumentChanged() override;
  void ShowProperties() override;
  // The analysis whose expressions the window shows (the one current when
  // it was made).
  int analysis = 0;

 private:
  void EndLabelEdit(int row, const std::string& text);
};

class CWatchFrame : public CMDIFrame {
 public:
  CWatchFrame();
  ~CWatchFrame() override;
  CWatchDraw* WatchView() { return &view_; }
  void OnDestroy() override;

 private:
  CWatchDraw view_;
};

// Watch (Ctrl+W): the window made once and shown, the circuit at the top
// left, the Watch window below it and the analysis plot on the right half.
CWatchFrame* OpenWatchWindow();
// The Watch window, when it is open.
CWatchFrame* WatchWindow();
// The values shown again (a pause, the end of a run).
void RefreshWatchWindow();
// Closes the Watch window (the analysis it watched has ended).
void CloseWatchWindow();

// The Breakpoints dialog (Alt+F9) on the current analysis.
int RunBreakpointsDialog();
// Animate Options: how an animated run waits at each point.
int RunAnimateOptionsDialog();

}  // namespace kv
