// Data point reduction: the dialog "Data Point Reduction" (18700) that thins
// the stored curves now or sets how later runs thin them ("Display every"
// and "Save every" N), and the warning (162) a run that stored more than a
// million points of a curve gives, offering the same thinning.
#pragma once

#include <string>

#include "ui/dialog_bases.h"

namespace kv {

class CG2DDraw;

constexpr platform::UINT kDataPointDialog = 18700, kDataPointWarning = 162;

class CDataPointDlg : public CDialog2 {
 public:
  CDataPointDlg(CG2DDraw& view, platform::UINT dialogId, const std::string& messageText);
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  // 18700: "Save every" only while "Now" is not checked; "Display every"
  // not for a plot with a digital curve.
  void UpdateControls();

  platform::UINT dialogId;
  bool reduceNow = false;
  int displayEveryN = 1;  // the warning's proposal, then its answer

 private:
  CG2DDraw& view_;
  std::string messageText_;
};

// The number a combo's text begins with ("10th" 10; no digits 0).
int ReadLeadingNumber(const std::string& text);

// Command 18700 on the plot view of the present analysis; -1 without one.
int OnReduceDataPoints();
// After a run: the warning over a million stored points of a curve; true
// when it thinned the curves (the plot is drawn again).
bool CheckDataPointCount(CG2DDraw& view);

}  // namespace kv
