// The State Variables editor (5400, F12): the run state of the analysis
// shown and edited row by row (the voltage of every analog node, the
// current of every inductor, the level of every digital node), cleared,
// written to a state variables file and read back, printed, and turned
// into .IC statements of the circuit's text.
#pragma once

#include <string>

#include "ui/dialog_bases.h"

namespace kv {

class CStateVariablesDlg : public CDialog2 {
 public:
  static constexpr int kVisibleRows = 8;

  explicit CStateVariablesDlg(int analysis);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnActivate(platform::UINT state, platform::CWnd* other) override;
  void OnVScroll(platform::UINT code, platform::UINT pos, platform::CWnd* bar) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  void OnOK() override { OnClose(); }
  void OnCancel() override { OnClose(); }
  void PostNcDestroy() override;
  void OnClose() override;

  // The visible rows and the title line.
  void FillLists();
  void OnClear();
  void OnRead();
  void OnWrite();
  void OnPrint();
  void OnInitialConditions();
  // The title line as the dialog shows it.
  std::string TitleText() const;
  // The rows there are (the most of nodes, inductors and digital nodes).
  static int RowCount();

  int firstRow = 0;
  CStatusBar2 promptBar;

 private:
  void StoreEdit(platform::UINT id);
  void ScrollTo(int first);
  int analysis_;
  bool filling_ = false;
};

// Command 5400: brings the open editor to the top, or opens it (nothing
// when the circuit has no state to show).
void OpenStateVariablesEditor();
// The open editor, or null.
CStateVariablesDlg* StateVariablesEditor();

}  // namespace kv
