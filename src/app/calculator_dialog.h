// The Calculator: a modeless window in which the user types an expression and
// gets its value, or its symbolic derivative with respect to a variable, with
// the last ten expressions in its list. The computing itself is the
// expression language's (expr/calculator.h); this is the window around it.
#pragma once

#include "ui/dialog_bases.h"
#include "ui/num_format.h"

namespace kv::platform {
class CCmdUI;
}

namespace kv {

constexpr platform::UINT kCmdCalculator = 17330;

// Control ids of dialog 17330.
enum : platform::UINT {
  kCalcExpression = 10,   // drop-down combo box with the history
  kCalcResult = 101,      // read-only result
  kCalcVariable = 17331,  // "Differentiate With Respect To"
  kCalcCalculate = 17332,
  kCalcDifferentiate = 17333,
  kCalcClose = 23,
};

class CCalculatorDlg : public CDialog2 {
 public:
  CCalculatorDlg();

  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;      // Enter calculates
  void OnCancel() override;  // Esc and the close box close the window
  void OnActivate(platform::UINT state, platform::CWnd* other) override;
  void PostNcDestroy() override;

  // One computation: 0 calculate, 1 differentiate.
  void Compute(int mode);
  void OnCalculate();
  void OnDifferentiate();
  void OnFormatChange();
  void OnDigitsChange();
  void OnSelChangeExpression();
  // Remembers the position and destroys the window with its object.
  void OnClose() override;

  CSpinEdit digits;
  NumFormat format;  // the calculator's number format as the controls edit it
  platform::CControl* expressionBox = nullptr;
  int busy = 0;  // set: a change of the digits edit computes nothing
  int mode = 0;  // the last mode, replayed when only the format changes
};

// The one Calculator, or null while it is closed.
CCalculatorDlg* TheCalculator();
// Command 17330: brings the open Calculator to the top, or opens it.
void OpenCalculator(platform::CWnd* parent);
// Enabled unless a modal dialog is open; checked while the Calculator is open.
void UpdateCalculatorCommand(platform::CCmdUI& ui);
// Closes the Calculator when it is open (the main window is going away).
void CloseCalculator();
// The remembered top-left corner ((-1, -1): centred).
platform::CPoint& CalculatorPosition();

}  // namespace kv
