// The Monte Carlo Options dialog (17145): the distribution, On or Off, the
// number of runs and the "Report When" condition of the present analysis.
#pragma once

#include "ui/dialog_bases.h"

namespace kv {

class CG2DDraw;

class CMonteCarloOptionsDlg : public CDialog2 {
 public:
  CMonteCarloOptionsDlg(CG2DDraw& view, int analysis, platform::CWnd* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  CStatusBar2 promptBar;

 private:
  CG2DDraw& view_;
  int analysis_;
};

// Command 17145 (Monte Carlo > Options...): the Limits dialog closes, then
// the options dialog runs on the present analysis.
void OpenMonteCarloOptions();

}  // namespace kv
