// The Stepping dialog (18100): the twenty stepped parameters of the
// present analysis, one tab each, the page of the selected one (18099)
// inside the tab area, and the simultaneous switch. It edits a copy and
// writes it back on OK.
#pragma once

#include <array>
#include <string>

#include "circuit/analysis_records.h"
#include "ui/dialog_bases.h"

namespace kv {

class CG2DDraw;
class CSteppingDlg;

// The page of one record: a child of the dialog whose controls tell the
// dialog what they do.
class CSteppingPage : public platform::CDialog {
 public:
  explicit CSteppingPage(CSteppingDlg& owner) : owner_(owner) {}
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  void OnOK() override {}
  void OnCancel() override {}
  void PostNcDestroy() override {}

 private:
  CSteppingDlg& owner_;
};

class CSteppingDlg : public CDialog2 {
 public:
  CSteppingDlg(CG2DDraw& view, int analysis, platform::CWnd* parent);
  ~CSteppingDlg() override;

  // The one routine that moves data: 4 loads the copy from the plot view,
  // 3 shows the selected tab's record, 2 reads the page into the shown
  // record, 1 writes the copy back into the plot view.
  void Exchange(int direction);
  // "%d:%s": the slot number and the record's name, inserted or changed.
  void SetTabLabel(int index, bool insert);
  void RefreshCurrentTab();
  void FillTargets(int index);
  void FillParams(int index);

  bool OnInitDialog() override;
  void OnOK() override;
  platform::LRESULT OnNotify(platform::WPARAM wParam, platform::LPARAM lParam) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  // A control of the page was used.
  bool OnPageCommand(platform::UINT id, platform::UINT code);
  // The prompt of a control of either window.
  void ShowPrompt(platform::CWnd* control);

  CSteppingPage page{*this};
  CStatusBar2 promptBar;
  int shown = -1;  // the record the page shows

 private:
  platform::CControl* Tabs() const;
  platform::CControl* PageItem(platform::UINT id) const { return page.GetDlgItem(id); }
  uint32_t KindOfPage() const;
  void EnableForMethod();
  // Keeps a combo's selection in line with its typed text.
  void SyncComboSelection(platform::UINT id, bool force);
  void OnTargetDone();

  CG2DDraw& view_;
  int analysis_;
  struct Row {
    std::string target, param, from, to, step;
  };
  std::array<Row, kStepParamsPerAnalysis> rows_;
};

// Step settings words of the dialog's working copy, kept between its runs.
int* SteppingDialogSettings();

// Command 18100 (F11, the Limits dialog's Stepping button): the Limits
// dialog closes, then the Stepping dialog runs on the present analysis.
// Nothing without a current analysis.
void OpenSteppingDialog();

}  // namespace kv
