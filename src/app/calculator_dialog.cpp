/*
 * Runs the one modeless calculator window, whose pointer and last position live in a
 * function-local static. OpenCalculator creates the dialog on the heap, and PostNcDestroy frees
 * it. Each computation passes through Compute, which reads the controls, stores the number format
 * in the preferences, calls CalculatorCompute and shows the outcome. The busy flag keeps changes
 * of the digits edit from starting computations of their own.
 */
#include "app/calculator_dialog.h"
#include "core/preferences.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/history_list.h"
#include "expr/calculator.h"
#include "netlist/calculator_symbols.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"
#include "platform/cmd_target.h"
#include "platform/dialog.h"
#include "schematic/schematic_view.h"
#include "ui/circuit_text_view.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr size_t kExpressionSize = 200;  // characters of an expression
constexpr size_t kVariableSize = 100;
constexpr size_t kResultSize = 400;

// The position lies outside the dialog object because its address goes to the CDialog2 constructor
// and its value must outlast each window.
struct CalculatorWindowState {
  CCalculatorDlg* dialog = nullptr;
  CPoint position{-1, -1};
};

CalculatorWindowState& State() {
  static CalculatorWindowState state;
  return state;
}

// The history fills the dialog's combo box through this.
class ComboSink : public ComboBoxSink {
 public:
  // The control is borrowed; a sink lives only for the length of one FillHistory call.
  explicit ComboSink(CControl* combo) : combo_(combo) {}
  void ResetContent() override { combo_->ResetContent(); }
  void AddString(const char* text) override { combo_->AddString(text); }
  void SetCurSel(int index) override { combo_->SetCurSel(index); }

 private:
  CControl* combo_;
};

// The calculator's format as the format controls show it, and back.
void FormatFromCalculator(NumFormat& out) { out = GetPreferences().calculatorFormat; }

void FormatToCalculator(const NumFormat& in) { GetPreferences().calculatorFormat = in; }

void FillHistory(CControl* combo) {
  if (!combo) return;
  ComboSink sink(combo);
  CalculatorHistory().FillComboBox(sink);
}

// The statements of the circuit in the active window (a schematic or a
// SPICE text), read without a message, for the Calculator's symbols.
bool PrepareCircuitQuiet(NetlistCircuit& c) {
  // Any other active view gives false and leaves the circuit untouched.
  auto* view = dynamic_cast<CCTDraw*>(GetActiveDocumentView());
  if (!view) return false;
  QuietNetlist quiet;
  if (auto* schematic = dynamic_cast<CCirDraw*>(view)) {
    schematic->StoreTextArea();
    PrepareCircuitForList(c, schematic->doc);
  } else {
    const char* text = view->GetEditorText();
    PrepareCircuitForList(c, text ? text : "", view->GetTitle());
  }
  return true;
}

}  // namespace

CCalculatorDlg* TheCalculator() { return State().dialog; }
CPoint& CalculatorPosition() { return State().position; }

CCalculatorDlg::CCalculatorDlg() : CDialog2(kCmdCalculator, &CalculatorPosition(), nullptr) {}

bool CCalculatorDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  expressionBox = GetDlgItem(kCalcExpression);
  SetDlgItemText(kCalcExpression, GetCalculatorState().expression);
  // Set before the digits control is attached, so that the change notification from filling it
  // does not reach Compute.
  busy = 1;
  mode = 0;
  FormatFromCalculator(format);
  digits.Attach(this, &format, 0);
  FillHistory(expressionBox);
  OnSelChangeExpression();
  // Until the first computation succeeds a change of the digits computes nothing.
  return true;
}

// A handled id returns true even for a notification code that is ignored, so the base class does
// not see it.
bool CCalculatorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  unsigned code = HIWORD(wParam);
  switch (id) {
    case kCalcCalculate:
      if (code == BN_CLICKED) OnCalculate();
      return true;
    case kCalcDifferentiate:
      if (code == BN_CLICKED) OnDifferentiate();
      return true;
    case kFormatScientific: case kFormatEngineering: case kFormatDefault:
      if (code == BN_CLICKED) OnFormatChange();
      return true;
    case kFormatDigitsEdit:
      if (code == EN_CHANGE) OnDigitsChange();
      return true;
    case kCalcExpression:
      if (code == CBN_SELCHANGE) OnSelChangeExpression();
      return true;
    case kCalcClose:
      if (code == BN_CLICKED) OnClose();
      return true;
    default:
      return CDialog2::OnCommand(wParam, lParam);
  }
}

void CCalculatorDlg::OnOK() { OnCalculate(); }
void CCalculatorDlg::OnCancel() { OnClose(); }

void CCalculatorDlg::OnActivate(UINT state, CWnd*) {
  if (state != WA_INACTIVE) GetUiState().activeModeless = this;
}

// The shared pointer goes first, so TheCalculator cannot hand out the freed object; no member may
// be touched after the delete.
void CCalculatorDlg::PostNcDestroy() {
  if (State().dialog == this) State().dialog = nullptr;
  delete this;
}

void CCalculatorDlg::OnCalculate() {
  mode = 0;
  Compute(0);
}

void CCalculatorDlg::OnDifferentiate() {
  mode = 1;
  Compute(1);
}

void CCalculatorDlg::OnFormatChange() { Compute(mode); }

void CCalculatorDlg::OnDigitsChange() {
  if (busy) return;
  OnFormatChange();
}

void CCalculatorDlg::OnSelChangeExpression() {
  // The variable the selected expression was last differentiated by.
  int selected = expressionBox ? expressionBox->GetCurSel() : -1;
  const char* variable = "";
  if (selected >= 0) {
    // The list holds the non-empty history slots in slot order.
    const HistoryList& history = CalculatorHistory();
    // Empty slots are not in the list, so list index and slot number differ. With slots 1 and 3
    // filled and 2 empty, list index 1 skips slot 2 and takes the variable of slot 3.
    int seen = -1;
    for (int slot = 1; slot <= history.Size(); ++slot) {
      if (!*history.Text(slot)) continue;
      if (++seen == selected) {
        variable = history.SecondText(slot);
        break;
      }
    }
  }
  SetDlgItemText(kCalcVariable, variable);
}

void CCalculatorDlg::Compute(int computeMode) {
  std::string expression = GetDlgItemText(kCalcExpression).substr(0, kExpressionSize);
  if (expression.empty()) return;  // nothing changes, no message
  // SyncText may rewrite the digits edit; without the flag its change notification would enter
  // Compute again.
  busy = 1;
  digits.SyncText();
  FormatToCalculator(format);
  busy = 0;
  char variable[kVariableSize] = {};
  // A longer variable name is cut to 99 characters and the terminator.
  if (computeMode == 1) std::snprintf(variable, sizeof variable, "%s", GetDlgItemText(kCalcVariable).c_str());
  char result[kResultSize] = {};
  int code = CalculatorCompute(computeMode, expression.c_str(), computeMode == 1 ? variable : nullptr, sizeof variable,
                               result, sizeof result, ExpandCalculatorSymbols);
  // After a failure the flag stays set, so further typing in the digits edit does not repeat the
  // failing computation. A later success clears it.
  if (code != 0) {
    busy = 1;
  } else {
    FillHistory(expressionBox);
    busy = 0;
  }
  // Written after FillHistory, because refilling the combo box may change its edit text.
  SetDlgItemText(kCalcExpression, GetCalculatorState().expression);
  SetDlgItemText(kCalcResult, result);
  if (computeMode == 1) SetDlgItemText(kCalcVariable, variable);
  // The focus stays in the digits edit, where each keystroke may recompute; otherwise the user
  // would lose the field after one digit.
  if (CWnd::GetFocus() != GetDlgItem(kFormatDigitsEdit) && expressionBox) expressionBox->SetFocus();
}

void CCalculatorDlg::OnClose() {
  SavePos();
  OnModelessClose();  // destroys the window and this object
}

void OpenCalculator(CWnd* parent) {
  if (CCalculatorDlg* open = TheCalculator()) {
    open->BringWindowToTop();
    return;
  }
  SetOpenCircuitReader(PrepareCircuitQuiet);
  auto* dialog = new CCalculatorDlg;
  // Set before Create, so that code running during the creation already finds the dialog; a failed
  // creation takes it back.
  State().dialog = dialog;
  if (!dialog->Create(kCmdCalculator, parent)) {
    State().dialog = nullptr;
    delete dialog;
    return;
  }
  dialog->ShowWindow(SW_SHOW);
  dialog->BringWindowToTop();
}

void UpdateCalculatorCommand(CCmdUI& ui) {
  ui.Enable(GetUiState().modalDepth == 0);
  ui.SetCheck(TheCalculator() ? 1 : 0);
}

void CloseCalculator() {
  if (CCalculatorDlg* open = TheCalculator()) open->OnClose();
}

}  // namespace kv
