// The Optimize dialog (18900) and its run: the set-up of the current
// analysis shown four rows at a time, validated, then Powell's method over
// the active parameter rows, each trial value written through the
// analysis's stepped-parameter records (one value each) and measured by one
// run; Apply writes the values into the circuit. The Parameter to Optimize
// (18098) and Optimizer Settings (19900) dialogs beside it.
#include "plot/optimize_dialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ac_run.h"
#include "analysis/param_names.h"
#include "analysis/powell.h"
#include "analysis/run_control.h"
#include "analysis/run_expressions.h"
#include "analysis/stepping.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/key_file.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/num_format.h"
#include "core/preferences.h"
#include "core/numbers.h"
#include "core/run_memory.h"
#include "core/run_state.h"
#include "core/text_helpers.h"
#include "expr/compiled_expression.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "platform/dialog.h"
#include "platform/win_app.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "plot/optimize_apply.h"
#include "plot/performance_sheet.h"
#include "plot/plot_expressions.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"
#include "ui/num_format.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

// ------------------------------------------------------------------ settings

void OptimizerSettings::Evaluate() {
  // A text that does not evaluate leaves its number at 0 instead of keeping an older one, so the
  // numbers belong to the present texts after each call. The code is cleared again before the
  // second text, so a bad TOL does not spoil PERCENTTOL.
  int code = 0;
  tolValue = EvaluateValue(tol.c_str(), &code);
  if (code) tolValue = 0.0;
  code = 0;
  percentTolValue = EvaluateValue(percentTol.c_str(), &code);
  if (code) percentTolValue = 0.0;
}

// One object, built on first use, is shared by the settings dialog, the key file and the run. Its
// texts and numbers are separate: whoever changes a text has to call Evaluate before a run reads
// the numbers.
OptimizerSettings& GetOptimizerSettings() {
  static OptimizerSettings settings;
  return settings;
}

// Mode 1 writes the two texts; any other mode reads lines until the file has no more. A key that
// is absent leaves its text as it was, and unknown keys are passed over.
int SerializeOptimizerSettings(CKeyFile& file) {
  OptimizerSettings& s = GetOptimizerSettings();
  if (file.mode == 1) {
    file.WriteString("TOL", s.tol.c_str());
    file.WriteString("PERCENTTOL", s.percentTol.c_str());
    return file.error;
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (std::strcmp(key, "TOL") == 0) s.tol = value;
    else if (std::strcmp(key, "PERCENTTOL") == 0) s.percentTol = value;
  }
  // The numbers follow only now, when both texts have been read, so the order of the keys in the
  // file does not matter.
  s.Evaluate();
  return 0;
}

// --------------------------------------------------------- the row grammar

namespace {

// The words of a row: blanks separate them, "(" and ")" are words of their own.
std::vector<std::string> SplitRowWords(const std::string& text) {
  // "R1(TC1)" gives R1, (, TC1, ) and "DEC  R1" gives DEC, R1. A comma separates like a blank, and
  // flush drops empty words, so runs of separators leave nothing behind.
  std::vector<std::string> words;
  std::string word;
  const auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',') {
      flush();
    } else if (c == '(' || c == ')') {
      flush();
      words.push_back(std::string(1, c));
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

bool Is(const std::string& word, const char* keyword) { return EqualsNoCase(word.c_str(), keyword); }

}  // namespace

// Fills only name, param and flags; the range fields of the record stay as the caller had them.
// False means there is no target: an empty text, a lone "*" or a lone method word. The name and
// param are cleared only after that test, so on false the record is untouched.
bool ParseOptParamText(const std::string& text, StepParam& record) {
  std::string body = TrimmedCopy(text);
  if (body.empty()) return false;
  // A leading "*" does not make the row invalid. It is parsed like any other and only lacks
  // kStepOn at the end, which lets the parameter dialog open with the row's target while Validate
  // passes over it.
  const bool commented = body[0] == '*';
  if (commented) body = TrimmedCopy(body.substr(1));
  std::vector<std::string> words = SplitRowWords(body);
  uint32_t method = kStepLinear;
  if (!words.empty() && (Is(words[0], "DEC") || Is(words[0], "OCT") || Is(words[0], "LIN"))) {
    // DEC and OCT both become the logarithmic method; LIN only states the default.
    if (!Is(words[0], "LIN")) method = kStepLog;
    // With the method word gone, words[0] is the target for all three forms below.
    words.erase(words.begin());
  }
  if (words.empty()) return false;
  record.name.clear();
  record.param.clear();
  uint32_t kind = kStepComponent;
  // Returns the word between brackets when exactly "(", word, ")" stand from the given position,
  // otherwise an empty string. The size test comes first, so short rows are not read past their
  // end.
  const auto parenthesised = [&](size_t at) {
    return words.size() >= at + 3 && words[at] == "(" && words[at + 2] == ")" ? words[at + 1] : std::string();
  };
  // PARAM needs a word after it. A row of PARAM alone falls through to the last branch and is
  // taken as a component of that name.
  if (Is(words[0], "PARAM") && words.size() >= 2) {
    kind = kStepSymbolic;
    record.name = words[1];
  } else if (words.size() >= 2 && words[1] != "(" && FindModelType(AsciiUpperString(words[0]).c_str()) >= 0) {
    // "NPN Q1(BF)" becomes name "NPN Q1" and param "BF". The test of words[1] against "(" above
    // keeps a text such as "NPN(BF)" out of this branch, so it is read as a component with a
    // parameter.
    kind = kStepModel;
    record.name = words[0] + " " + words[1];
    record.param = parenthesised(2);
  } else {
    record.name = words[0];
    record.param = parenthesised(1);
    // A bare component name means its VALUE, so "R1" and "R1(VALUE)" give the same record.
    // GetParam relies on this when it leaves "(VALUE)" out of the text it writes.
    if (record.param.empty()) record.param = "VALUE";
  }
  record.flags = kind | method | (commented ? 0u : kStepOn);
  return true;
}

namespace {

// Each row control has a block of four consecutive ids, and its id is the block's base plus the
// visible row. The handlers get the row back by subtraction, so the blocks must stay four apart.
// The ids of the two method buttons are stored directly in setup_.method, so they have to agree
// with kStandardPowell and kSteppingPowell.
enum OptimizeControl : UINT {
  kOptDialog = 18900, kParamGet = 18901, kParamText = 18905, kParamLow = 18909, kParamHigh = 18913,
  kParamStep = 18917, kParamCurrent = 18921, kCritKind = 18925, kCritExpr = 18929, kCritCurrent = 18933,
  kStandard = 18937, kStepping = 18938, kOptimizeButton = 18939, kParamOptimized = 18940, kCritOptimized = 18944,
  kCritGet = 18948, kConstraint = 18952, kCritDelete = 18956, kCritInsert = 18960, kCritTo = 18964,
  kCritBar = 18968, kStopButton = 18969, kCritError = 18970, kRmsError = 18974, kApplyButton = 18975,
  kFormatButton = 18976, kParamInsert = 18977, kParamDelete = 18981, kParamBar = 18985, kSettingsButton = 18986,
  kCloseButton = 8,
};
// Rows visible at once in either block. The spacing of the control ids depends on it, so it cannot
// be raised alone.
constexpr int kRows = 4;
// Parameter row i is written into stepping record i of the analysis, so there can be no more
// usable rows than records.
constexpr int kMaxParamRows = kStepParamsPerAnalysis;

// The index in this list is the criterion's kind: ShowCriteria selects by kind and OnKind stores
// the selection as the kind. The order has to match the kOpt constants.
const char* const kKindNames[] = {"Minimizes", "Maximizes", "Equates", "None"};

// ---------------------------------------------------------- small dialogs

class COptimizerSettingsDlg : public CDialog2 {
 public:
  explicit COptimizerSettingsDlg(CWnd* parent) : CDialog2(19900, nullptr, parent) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    SetDlgItemText(19901, GetOptimizerSettings().tol);
    SetDlgItemText(19903, GetOptimizerSettings().percentTol);
    return true;
  }
  // Defaults fills the two edits only. The stored settings change when OnOK runs, so Cancel after
  // Defaults still keeps the old ones.
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kCmdDefaults && HIWORD(wParam) == BN_CLICKED) {
      SetDlgItemText(19901, "1e-4");
      SetDlgItemText(19903, ".1");
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  // Stores the texts alone; the dialog that opened this one calls Evaluate after DoModal, and
  // OnOptimize does so again before a run.
  void OnOK() override {
    GetOptimizerSettings().tol = GetDlgItemText(19901);
    GetOptimizerSettings().percentTol = GetDlgItemText(19903);
    CDialog2::OnOK();
  }
};

enum ParamDialogControl : UINT {
  kPdTarget = 18101, kPdParam = 18102, kPdLinear = 18106, kPdLog = 18107, kPdComponent = 18109, kPdModel = 18110,
  kPdSymbolic = 18111, kPdYes = 18113, kPdNo = 18114,
};

// The parameter of a row chosen from the circuit's parts, models and
// symbols, as the Stepping dialog offers them.
class CParamToOptimizeDlg : public CDialog2 {
 public:
  // The record is the caller's and is written only in OnOK, so a cancelled dialog leaves it alone.
  CParamToOptimizeDlg(CWnd* parent, NetlistCircuit& circuit, StepParam& record)
      : CDialog2(18098, nullptr, parent), circuit_(circuit), record_(record) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // The radio buttons are set before the lists are filled because Kind reads them to decide what
    // to list. FillParams comes after FillTargets since it works from the selected target.
    CheckRadioButton(kPdYes, kPdNo, (record_.flags & kStepOn) ? kPdYes : kPdNo);
    CheckRadioButton(kPdLinear, kPdLog, (record_.flags & kStepLog) ? kPdLog : kPdLinear);
    CheckRadioButton(kPdComponent, kPdSymbolic,
                     (record_.flags & kStepModel) ? kPdModel : (record_.flags & kStepSymbolic) ? kPdSymbolic
                                                                                              : kPdComponent);
    ParamNameList symbols;
    ListStepTargets(circuit_, kStepSymbolic, symbols);
    EnableDlgItem(kPdSymbolic, symbols.Count() > 0);
    FillTargets(record_.name);
    FillParams(record_.param);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == kPdComponent || id == kPdModel || id == kPdSymbolic) && code == BN_CLICKED) {
      // A target of one kind has no meaning for another, so both boxes start empty after a change
      // of kind.
      FillTargets("");
      FillParams("");
      return true;
    }
    if (id == kPdTarget && (code == CBN_SELCHANGE || code == CBN_KILLFOCUS)) {
      CControl* box = GetDlgItem(kPdTarget);
      // A name typed by hand is not a list selection, and FillParams looks only at the selection.
      // On leaving the box the trimmed text is therefore matched to an entry and selected, when
      // there is one.
      if (box && code == CBN_KILLFOCUS) {
        const int found = box->FindStringExact(TrimmedCopy(box->GetWindowText()));
        if (found >= 0) box->SetCurSel(found);
      }
      FillParams("");
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    const uint32_t kind = IsDlgButtonChecked(kPdModel) ? kStepModel : IsDlgButtonChecked(kPdSymbolic) ? kStepSymbolic
                                                                                                     : kStepComponent;
    record_.name = TrimmedCopy(GetDlgItemText(kPdTarget));
    record_.param = TrimmedCopy(GetDlgItemText(kPdParam));
    record_.flags = kind | (IsDlgButtonChecked(kPdLog) ? kStepLog : kStepLinear) |
                    (IsDlgButtonChecked(kPdYes) ? kStepOn : 0u);
    CDialog2::OnOK();
  }

 private:
  uint32_t Kind() const {
    return IsDlgButtonChecked(kPdModel) ? kStepModel : IsDlgButtonChecked(kPdSymbolic) ? kStepSymbolic : kStepComponent;
  }
  // A name that the circuit does not list is still shown as text instead of being dropped, so
  // opening the dialog on such a row and pressing OK keeps the name.
  void FillTargets(const std::string& select) {
    CControl* box = GetDlgItem(kPdTarget);
    if (!box) return;
    box->ResetContent();
    ParamNameList names;
    ListStepTargets(circuit_, Kind(), names);
    for (const std::string& n : names.Names()) box->AddString(n);
    const int found = box->FindStringExact(select);
    if (found >= 0) box->SetCurSel(found);
    else box->SetWindowText(select);
  }
  // Without a selected target the list stays empty. A symbol has no parameters of its own, so the
  // box is disabled for that kind.
  void FillParams(const std::string& select) {
    CControl* box = GetDlgItem(kPdParam);
    CControl* targets = GetDlgItem(kPdTarget);
    if (!box || !targets) return;
    box->ResetContent();
    const uint32_t kind = Kind();
    box->EnableWindow(!(kind & kStepSymbolic));
    if (kind & kStepSymbolic) return;
    const int at = targets->GetCurSel();
    if (at < 0) return;
    ParamNameList names;
    ListStepParameters(circuit_, kind, targets->GetItemText(at), names);
    for (const std::string& n : names.Names()) box->AddString(n);
    int found = box->FindStringExact(select);
    // An unknown or empty wish selects the first parameter, so a newly chosen target has one at
    // once.
    if (found < 0 && box->GetCount() > 0) found = 0;
    if (found >= 0) box->SetCurSel(found);
  }
  NetlistCircuit& circuit_;
  StepParam& record_;
};

// ------------------------------------------------------------ the dialog

class COptimizeDlg : public CDialog2 {
 public:
  // setup_ refers to the set-up held by the view's analysis, not to a copy. Edits take effect
  // there as they are typed, and closing the dialog does not take them back.
  COptimizeDlg(CG2DDraw& view, int analysis)
      : CDialog2(kOptDialog, &Place(), GetMainMDIFrame()), view_(view), analysis_(analysis),
        setup_(view.Analysis().optimizer[analysis]) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // A format chosen earlier for this analysis state wins; the preference serves only while none
    // has been stored.
    format_ = Format().empty() ? GetPreferences().optimizeFormat : NumFormat::FromText(Format().c_str());
    for (int block = 0; block < 2; ++block) {
      // The two scroll bars are made here in code. Their rectangles are in dialog units and have
      // to be mapped before use; ShowBar shows them only when there are more than four rows.
      CRect r = block == 0 ? CRect{416, 16, 424, 73} : CRect{462, 92, 470, 149};
      MapDialogRect(r);
      CreateControl("ScrollBar", "", unsigned(WS_CHILD) | unsigned(SBS_VERT), r, block == 0 ? kParamBar : kCritBar);
    }
    for (int r = 0; r < kRows; ++r)
      if (CControl* combo = GetDlgItem(kCritKind + UINT(r)))
        for (const char* name : kKindNames) combo->AddString(name);
    CheckRadioButton(kStandard, kStepping, setup_.method == kSteppingPowell ? kStepping : kStandard);
    for (int i = 0; i < 4; ++i) SetDlgItemText(kConstraint + UINT(i), setup_.constraints[i]);
    ShowParams();
    ShowCriteria();
    ShowRms();
    // There is nothing to apply until a run has ended; OnOptimize decides then.
    EnableDlgItem(kApplyButton, false);
    EnableDlgItem(kStopButton, false);
    ApplyEnableStates();
    if (CWnd* optimize = GetDlgItem(kOptimizeButton)) optimize->SetFocus();
    // False by the usual rule of WM_INITDIALOG: the focus has been set here and must not be moved
    // to the first control.
    return false;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Objective pumps messages during a run, so commands do arrive here while OnOptimize is still
    // on the stack. All except Stop are swallowed, or the rows could change under the search.
    if (running_) {
      if (id == kStopButton && code == BN_CLICKED) OnStop();
      return true;
    }
    // Setting an edit's text raises EN_CHANGE as typing does. While ShowParams or ShowCriteria
    // fills the rows these must be ignored, or half-filled rows would be written back into the
    // set-up.
    if (filling_) return true;
    const auto in = [id](UINT base) { return id >= base && id < base + kRows; };
    if (code == BN_CLICKED) {
      if (id == kOptimizeButton) return OnOptimize(), true;
      if (id == kApplyButton) return OnApply(), true;
      if (id == kCloseButton) return OnClose(), true;
      if (id == kStandard || id == kStepping) {
        setup_.method = int(id);
        ApplyEnableStates();
        return true;
      }
      if (id == kFormatButton) return OnFormat(), true;
      if (id == kSettingsButton) {
        COptimizerSettingsDlg dialog(this);
        dialog.DoModal();
        // The dialog stored only texts; their numbers are brought up to date here. After Cancel
        // this recomputes the same values.
        GetOptimizerSettings().Evaluate();
        return true;
      }
      // Insert and Delete take an index in the whole list, hence the added top row. The Get
      // handlers take the visible row, because they also address its controls.
      if (in(kParamInsert)) return InsertParam(paramTop_ + int(id - kParamInsert)), true;
      if (in(kParamDelete)) return DeleteParam(paramTop_ + int(id - kParamDelete)), true;
      if (in(kParamGet)) return GetParam(int(id - kParamGet)), true;
      if (in(kCritInsert)) return InsertCriterion(critTop_ + int(id - kCritInsert)), true;
      if (in(kCritDelete)) return DeleteCriterion(critTop_ + int(id - kCritDelete)), true;
      if (in(kCritGet)) return GetCriterion(int(id - kCritGet)), true;
    }
    if (code == EN_CHANGE) {
      if (in(kParamText)) return OnParamText(int(id - kParamText)), true;
      if (in(kParamLow) || in(kParamHigh) || in(kParamStep)) return OnParamRange(id), true;
      if (in(kCritExpr)) return OnCritExpression(int(id - kCritExpr)), true;
      if (in(kCritTo)) {
        if (OptCriterion* c = Criterion(int(id - kCritTo))) c->to = GetDlgItemText(id);
        return true;
      }
    }
    if (code == CBN_SELCHANGE && in(kCritKind)) return OnKind(int(id - kCritKind)), true;
    return CDialog2::OnCommand(wParam, lParam);
  }

  void OnVScroll(UINT code, UINT pos, CWnd* bar) override {
    if (!bar || running_) return;
    const bool params = bar->GetDlgCtrlID() == int(kParamBar);
    int& top = params ? paramTop_ : critTop_;
    const int count = int(params ? setup_.params.size() : setup_.criteria.size());
    int next = top;
    switch (code) {
      case SB_LINEUP: --next; break;
      case SB_LINEDOWN: ++next; break;
      case SB_PAGEUP: next -= kRows; break;
      case SB_PAGEDOWN: next += kRows; break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK: next = int(pos); break;
      default: break;
    }
    // With six rows the top can be 0 to 2, so the last page is always full; with four or fewer it
    // stays 0. Codes without a case leave the position alone and only redraw.
    top = std::clamp(next, 0, std::max(0, count - kRows));
    if (params) ShowParams();
    else ShowCriteria();
  }

  // Up and Down in a row's edit: the same column of the row above or below,
  // wrapping, the block scrolled only as far as needed.
  bool PreTranslateMessage(MSG& msg) override {
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_UP || msg.wParam == VK_DOWN) && !running_) {
      CWnd* focus = CWnd::GetFocus();
      const UINT id = focus ? UINT(focus->GetDlgCtrlID()) : 0;
      // Only the editable columns take part. The id is compared with each block, so Up and Down
      // keep their normal meaning in the constraints and the Kind lists.
      for (UINT base : {kParamText, kParamLow, kParamHigh, kParamStep, kCritExpr, kCritTo})
        if (id >= base && id < base + kRows) {
          MoveRow(base, int(id - base), msg.wParam == VK_DOWN ? 1 : -1);
          return true;
        }
    }
    return CDialog2::PreTranslateMessage(msg);
  }

  void OnCancel() override { OnClose(); }
  // Enter starts a run. Escape goes through OnCancel to OnClose, which does nothing while a run is
  // on.
  void OnOK() override {
    if (!running_) OnOptimize();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Closing in the middle of a run would destroy the window while OnOptimize and the search
    // still use it, so the message is dropped.
    if (message == WM_CLOSE && running_) return 0;
    return CDialog2::WindowProc(message, wParam, lParam);
  }

 private:
  std::string& Format() { return view_.Analysis().optimizerFormat; }
  std::string Number(double value) const {
    char text[kNumberTextSize];
    FormatNumber(text, value, format_, 0);
    return TrimmedCopy(text);
  }
  // Null for a visible row past the end of the list. The pointer goes into the vector and is good
  // only until a row is inserted or deleted. Criterion below works the same way.
  OptParamRow* Param(int visibleRow) {
    const int i = paramTop_ + visibleRow;
    return i >= 0 && i < int(setup_.params.size()) ? &setup_.params[size_t(i)] : nullptr;
  }
  OptCriterion* Criterion(int visibleRow) {
    const int i = critTop_ + visibleRow;
    return i >= 0 && i < int(setup_.criteria.size()) ? &setup_.criteria[size_t(i)] : nullptr;
  }
  bool Stepping() const { return setup_.method == kSteppingPowell; }
  // Counts only Equates rows that have an expression, so the RMS field stays blank when such a row
  // is still empty.
  bool EquatesPresent() const {
    for (const OptCriterion& c : setup_.criteria)
      if (c.kind == kOptEquates && !TrimmedCopy(c.expression).empty()) return true;
    return false;
  }

  // ---------------------------------------------------------------- display

  void ShowBar(UINT id, int top, int count) {
    CControl* bar = GetDlgItem(id);
    if (!bar) return;
    bar->ShowWindow(count > kRows ? SW_SHOW : SW_HIDE);
    if (count > kRows) {
      bar->SetScrollRange(SB_CTL, 0, count - kRows);
      bar->SetScrollPos(SB_CTL, top);
    }
  }

  void ShowParams() {
    filling_ = true;
    // A deletion can leave the top beyond the last full page, so it is clamped on every display.
    // Callers that set the top to a wanted row must read it again afterwards, as FocusRow does.
    paramTop_ = std::clamp(paramTop_, 0, std::max(0, int(setup_.params.size()) - kRows));
    for (int r = 0; r < kRows; ++r) {
      const OptParamRow* p = Param(r);
      SetDlgItemText(kParamText + UINT(r), p ? p->text : "");
      SetDlgItemText(kParamLow + UINT(r), p ? p->low : "");
      SetDlgItemText(kParamHigh + UINT(r), p ? p->high : "");
      SetDlgItemText(kParamStep + UINT(r), p ? p->step : "");
    }
    filling_ = false;
    ShowParamValues(true);
    ShowBar(kParamBar, paramTop_, int(setup_.params.size()));
  }

  // During the trials this is called with false, so the Current column moves while the Optimized
  // column keeps the best values found so far.
  void ShowParamValues(bool optimized) {
    for (int r = 0; r < kRows; ++r) {
      const OptParamRow* p = Param(r);
      // A row outside the run shows blanks instead of zeros, but keeps showing values left in it
      // by an earlier run.
      const bool shown = p && (p->active || p->current != 0.0 || p->optimized != 0.0);
      SetDlgItemText(kParamCurrent + UINT(r), shown ? Number(p->current) : "");
      if (optimized) SetDlgItemText(kParamOptimized + UINT(r), shown ? Number(p->optimized) : "");
    }
  }

  void ShowCriteria() {
    filling_ = true;
    critTop_ = std::clamp(critTop_, 0, std::max(0, int(setup_.criteria.size()) - kRows));
    for (int r = 0; r < kRows; ++r) {
      const OptCriterion* c = Criterion(r);
      if (CControl* combo = GetDlgItem(kCritKind + UINT(r))) combo->SetCurSel(c ? c->kind : kOptNone);
      SetDlgItemText(kCritExpr + UINT(r), c ? c->expression : "");
      SetDlgItemText(kCritTo + UINT(r), c ? c->to : "");
    }
    filling_ = false;
    ShowCritValues(true, true);
    ShowBar(kCritBar, critTop_, int(setup_.criteria.size()));
    ApplyEnableStates();
  }

  void ShowCritValues(bool optimized, bool errors) {
    for (int r = 0; r < kRows; ++r) {
      const OptCriterion* c = Criterion(r);
      const bool shown = c && c->active && !TrimmedCopy(c->expression).empty();
      SetDlgItemText(kCritCurrent + UINT(r), shown ? Number(c->current) : "");
      if (optimized) SetDlgItemText(kCritOptimized + UINT(r), shown ? Number(c->optimized) : "");
      if (errors) SetDlgItemText(kCritError + UINT(r), shown && c->kind == kOptEquates ? Number(c->error) : "");
    }
  }

  void ShowRms() { SetDlgItemText(kRmsError, EquatesPresent() && rmsShown_ ? Number(rms_) : ""); }

  // To is open only for Equates, Step only for Stepping Powell, and an expression only when the
  // row has a kind. One row with a kind is enough to enable Optimize; empty expressions are passed
  // over later, in Validate.
  void ApplyEnableStates() {
    bool any = false;
    for (const OptCriterion& c : setup_.criteria) any = any || c.kind != kOptNone;
    for (int r = 0; r < kRows; ++r) {
      const OptCriterion* c = Criterion(r);
      const int kind = c ? c->kind : kOptNone;
      EnableDlgItem(kCritTo + UINT(r), !running_ && kind == kOptEquates);
      EnableDlgItem(kCritExpr + UINT(r), !running_ && kind != kOptNone);
      EnableDlgItem(kParamStep + UINT(r), !running_ && Stepping());
    }
    EnableDlgItem(kOptimizeButton, !running_ && any);
  }

  // The To, Step and expression edits are left to ApplyEnableStates, which looks at running_; that
  // flag must therefore be set before this call. Apply is only switched off here, never on, since
  // OnOptimize alone knows whether the run gave usable values.
  void EnableEditing(bool on) {
    for (int r = 0; r < kRows; ++r)
      for (UINT base : {kParamDelete, kParamInsert, kParamGet, kParamText, kParamLow, kParamHigh, kCritKind,
                        kCritDelete, kCritInsert, kCritGet})
        EnableDlgItem(base + UINT(r), on);
    for (UINT id : {kStandard, kStepping, kFormatButton, kSettingsButton, kCloseButton, kParamBar, kCritBar})
      EnableDlgItem(id, on);
    for (int i = 0; i < 4; ++i) EnableDlgItem(kConstraint + UINT(i), on);
    EnableDlgItem(kStopButton, !on);
    if (!on) EnableDlgItem(kApplyButton, false);
    ApplyEnableStates();
  }

  // ---------------------------------------------------------------- editing

  void OnParamText(int r) {
    OptParamRow* p = Param(r);
    if (!p) return;
    const std::string text = GetDlgItemText(kParamText + UINT(r));
    // A change of letter case alone is not a new parameter, so the values and the stored text
    // stay.
    if (EqualsNoCase(text.c_str(), p->text.c_str())) return;
    p->text = text;
    // The old numbers belong to another parameter. They are cleared and Apply is disabled, so they
    // cannot be written to the new target.
    p->current = p->optimized = 0.0;
    p->active = false;
    SetDlgItemText(kParamCurrent + UINT(r), "");
    SetDlgItemText(kParamOptimized + UINT(r), "");
    EnableDlgItem(kApplyButton, false);
  }

  void OnParamRange(UINT id) {
    // Works for all three columns because their blocks follow one another at steps of four. Id
    // 18914 gives (18914 - 18909) % 4 = 1, the second row, and the comparisons below place it in
    // High.
    const int r = int((id - kParamLow) % kRows);
    OptParamRow* p = Param(r);
    if (!p) return;
    const std::string text = GetDlgItemText(id);
    if (id < kParamHigh) p->low = text;
    else if (id < kParamStep) p->high = text;
    else p->step = text;
  }

  void OnCritExpression(int r) {
    OptCriterion* c = Criterion(r);
    if (!c) return;
    const std::string text = GetDlgItemText(kCritExpr + UINT(r));
    if (text == c->expression) return;
    c->expression = text;
    // The measured values belong to the old expression. With active off as well, ShowCritValues
    // leaves the row blank until the next run.
    c->optimized = c->current = c->error = 0.0;
    c->active = false;
    for (UINT base : {kCritCurrent, kCritOptimized, kCritError}) SetDlgItemText(base + UINT(r), "");
    ApplyEnableStates();
  }

  // Equates never stands beside Minimizes or Maximizes: choosing one gives
  // its kind to every criterion in use.
  void OnKind(int r) {
    OptCriterion* c = Criterion(r);
    CControl* combo = GetDlgItem(kCritKind + UINT(r));
    if (!c || !combo) return;
    // A list without a selection returns a negative index, which is raised to 0, the first kind.
    const int kind = std::clamp(combo->GetCurSel(), 0, 3);
    c->kind = kind;
    if (kind == kOptNone) {
      c->optimized = c->current = c->error = 0.0;
      c->active = false;
    }
    // Minimizes and Maximizes may be mixed, so choosing one of them changes the other rows only if
    // an Equates is among them. With rows Equates, Equates, None, choosing Maximizes in the first
    // turns the second into Maximizes too and leaves None alone.
    bool equates = false;
    for (const OptCriterion& other : setup_.criteria) equates = equates || (&other != c && other.kind == kOptEquates);
    if (kind == kOptEquates || ((kind == kOptMinimizes || kind == kOptMaximizes) && equates))
      for (OptCriterion& other : setup_.criteria)
        if (other.kind != kOptNone) other.kind = kind;
    ShowCriteria();
    ShowRms();
  }

  // The new row is a copy of the one at the index and pushes it down, ready to be edited. No row
  // is added once each stepping record has one.
  void InsertParam(int index) {
    if (index < 0 || index >= int(setup_.params.size()) || int(setup_.params.size()) >= kMaxParamRows) return;
    OptParamRow copy = setup_.params[size_t(index)];
    setup_.params.insert(setup_.params.begin() + index, copy);
    ShowParams();
  }
  // Empty rows are added at the end to keep at least kOptimizerMinimumRows, so deleting from a
  // short list in effect clears a row.
  void DeleteParam(int index) {
    if (index < 0 || index >= int(setup_.params.size())) return;
    setup_.params.erase(setup_.params.begin() + index);
    while (setup_.params.size() < size_t(kOptimizerMinimumRows)) setup_.params.emplace_back();
    ShowParams();
  }
  // Criteria are not tied to the stepping records, so there is no upper limit here as there is for
  // parameters.
  void InsertCriterion(int index) {
    if (index < 0 || index >= int(setup_.criteria.size())) return;
    OptCriterion copy = setup_.criteria[size_t(index)];
    setup_.criteria.insert(setup_.criteria.begin() + index, copy);
    ShowCriteria();
  }
  void DeleteCriterion(int index) {
    if (index < 0 || index >= int(setup_.criteria.size())) return;
    setup_.criteria.erase(setup_.criteria.begin() + index);
    while (setup_.criteria.size() < size_t(kOptimizerMinimumRows)) setup_.criteria.emplace_back();
    ShowCriteria();
  }

  // With six rows and top 0, Down in the fourth visible row gives index 4; the top becomes 4 - 4 +
  // 1 = 1 and the focus stays in the fourth visible row. From the last row Down goes to index 0
  // and the top follows.
  void MoveRow(UINT base, int r, int delta) {
    const bool params = base < kCritKind;
    const int count = int(params ? setup_.params.size() : setup_.criteria.size());
    int& top = params ? paramTop_ : critTop_;
    int index = top + r + delta;
    if (index < 0) index = count - 1;
    if (index >= count) index = 0;
    if (index < top) top = index;
    else if (index >= top + kRows) top = index - kRows + 1;
    if (params) ShowParams();
    else ShowCriteria();
    if (CControl* edit = GetDlgItem(base + UINT(index - top))) {
      edit->SetFocus();
      edit->SetEditSel(0, -1);
    }
  }

  void GetParam(int r) {
    OptParamRow* p = Param(r);
    if (!p) return;
    StepParam record;
    // An empty row still opens the dialog, as a linear component that takes part in the run.
    if (!ParseOptParamText(p->text, record)) record.flags = kStepComponent | kStepLinear | kStepOn;
    CParamToOptimizeDlg dialog(this, view_.Circuit(), record);
    if (dialog.DoModal() != IDOK) return;
    // Writes the grammar that ParseOptParamText reads. Part R1 with VALUE, logarithmic and
    // switched off gives "*DEC R1"; model "NPN Q1" with BF gives "NPN Q1(BF)".
    std::string text = (record.flags & kStepOn) ? "" : "*";
    if (record.flags & kStepLog) text += "DEC ";
    if (record.flags & kStepModel) text += record.name + "(" + record.param + ")";
    else if (record.flags & kStepSymbolic) text += "PARAM " + record.name;
    else text += record.name + (EqualsNoCase(record.param.c_str(), "VALUE") ? "" : "(" + record.param + ")");
    SetDlgItemText(kParamText + UINT(r), text);
    // Goes through the same path as typing, so values of the former parameter are cleared. If the
    // edit's own notification has already stored the text, this call finds no difference and
    // returns.
    OnParamText(r);
  }

  void GetCriterion(int r) {
    std::string call;
    if (!EditPerformanceFunction(&call)) return;
    CControl* edit = GetDlgItem(kCritExpr + UINT(r));
    if (!edit) return;
    // The call replaces only the selected part of the edit, so a function can be inserted into a
    // longer expression.
    edit->ReplaceSel(call);
    OnCritExpression(r);
    edit->SetFocus();
  }

  void OnFormat() {
    CFormatDlg dialog(this, &format_);
    if (dialog.DoModal() != IDOK) return;
    // The text is kept with the analysis so that the next opening starts with this format.
    Format() = format_.text;
    ShowParamValues(true);
    ShowCritValues(true, true);
    ShowRms();
  }

  // The constraints have no change handler; their edits are read only here and at the start of a
  // run, so leaving by another way would lose them.
  void OnClose() override {
    if (running_) return;
    setup_.method = IsDlgButtonChecked(kStepping) ? kSteppingPowell : kStandardPowell;
    for (int i = 0; i < 4; ++i) setup_.constraints[i] = GetDlgItemText(kConstraint + UINT(i));
    EndDialogSavePos(IDCANCEL);
  }

  // Two places have to hear of it: stop_ ends the search and keeps Objective from starting another
  // run, while the run control state is for the analysis now running.
  void OnStop() {
    stop_ = true;
    RunControlState& rc = GetRunControl();
    rc.lastKey = 27;
    rc.stopRequested = true;
  }

  // ------------------------------------------------------------------- run

  // An error of a row's range or target: the message with the field and
  // its text, the row shown and its edit focused.
  void FailField(int row, UINT base, const char* label, const std::string& text, int code) {
    ReportMessage("PEM", this, code ? code : kMsgIllegalValue, label, text.c_str());
    errorFocus_ = FocusRow(row, base);
  }
  UINT FocusRow(int row, UINT base) {
    const bool params = base < kCritKind;
    int& top = params ? paramTop_ : critTop_;
    if (row < top || row >= top + kRows) top = row;
    if (params) ShowParams();
    else ShowCriteria();
    // The top is read again because the display clamps it. With six rows, row 5 asks for top 5,
    // gets 2, and is therefore the visible row 3.
    return base + UINT(row - (params ? paramTop_ : critTop_));
  }

  // Turns the texts into numbers and stepping records, stopping at the first bad field. It
  // overwrites the analysis's records, so OnOptimize must have saved them before.
  bool Validate() {
    for (size_t i = 0; i < setup_.params.size(); ++i) {
      OptParamRow& p = setup_.params[i];
      // Cleared first and set again only at the end of the loop body. Rows that are empty, begin
      // with "*" or lie past the last record thus stay out of the search.
      p.active = false;
      if (i >= size_t(kMaxParamRows)) continue;
      StepParam& record = view_.Analysis().steps[analysis_][i];
      StepParam parsed;
      if (!ParseOptParamText(p.text, parsed) || !(parsed.flags & kStepOn)) continue;
      // Empty limits become very wide ones, written into the row itself so that the dialog shows
      // what was used.
      if (TrimmedCopy(p.low).empty()) p.low = "1e-12";
      if (TrimmedCopy(p.high).empty()) p.high = "1e12";
      int code = 0;
      p.lowValue = EvaluateValue(p.low.c_str(), &code);
      if (code) return FailField(int(i), kParamLow, "Illegal Low", p.low, code), false;
      p.highValue = EvaluateValue(p.high.c_str(), &code);
      if (code) return FailField(int(i), kParamHigh, "Illegal High", p.high, code), false;
      if (Stepping()) {
        if (TrimmedCopy(p.step).empty()) {
          char text[40];
          // The default step is a fifth of the range: 0 to 10 gives 2, so the grid takes 0, 2, 4,
          // 6, 8 and 10.
          FormatC(text, sizeof text, "%g", 0.2 * (p.highValue - p.lowValue));
          p.step = text;
        }
        p.stepValue = EvaluateValue(p.step.c_str(), &code);
        if (code) return FailField(int(i), kParamStep, "Illegal Step", p.step, code), false;
      }
      record.name = parsed.name;
      record.param = parsed.param;
      record.flags = parsed.flags;
      record.from = p.low;
      record.to = p.high;
      record.value = p.step;
      p.active = true;
    }
    ShowParams();
    for (size_t j = 0; j < setup_.criteria.size(); ++j) {
      OptCriterion& c = setup_.criteria[j];
      // A kind without an expression is allowed and simply not measured.
      c.active = c.kind != kOptNone && !TrimmedCopy(c.expression).empty();
      c.optimized = 0.0;
      if (!c.active || c.kind != kOptEquates) continue;
      int code = 0;
      c.toValue = EvaluateValue(c.to.c_str(), &code);
      if (code) return FailField(int(j), kCritTo, "Illegal To", c.to, code), false;
    }
    return true;
  }

  // The criteria and constraints compiled against the run's curves: false
  // after the compiler reported (the failing edit focused).
  bool Compile(std::vector<std::unique_ptr<CompiledExpression>>& criteria,
               std::vector<std::unique_ptr<CompiledExpression>>& constraints, bool report) {
    // Both lists get an entry for every row, null where nothing is to be measured, so that index j
    // means the same row here and in setup_.criteria.
    criteria.clear();
    constraints.clear();
    for (size_t j = 0; j < setup_.criteria.size(); ++j) {
      criteria.emplace_back();
      const OptCriterion& c = setup_.criteria[j];
      if (!c.active) continue;
      auto compiled = std::make_unique<CompiledExpression>();
      // The compiler returns non-zero for a failure. Only the check before the run asks for the
      // field to be focused; during the trials report is false.
      if (CompilePlotExpression(view_, c.expression, *compiled, this)) {
        if (report) errorFocus_ = FocusRow(int(j), kCritExpr);
        return false;
      }
      criteria.back() = std::move(compiled);
    }
    for (int i = 0; i < 4; ++i) {
      constraints.emplace_back();
      if (TrimmedCopy(setup_.constraints[i]).empty()) continue;
      auto compiled = std::make_unique<CompiledExpression>();
      if (CompilePlotExpression(view_, setup_.constraints[i], *compiled, this)) {
        if (report) errorFocus_ = kConstraint + UINT(i);
        return false;
      }
      constraints.back() = std::move(compiled);
    }
    return true;
  }

  // One trial: the point written into the records, one run, the criteria
  // measured. 1e30 for a point outside the limits (no run) or breaking a
  // constraint.
  double Objective(std::vector<double>& x) {
    // x holds only the active rows, in row order, and k counts them. StoreOptimized and
    // RunPowellFromStart walk the rows the same way; the three must agree, or values would go to
    // the wrong parameters.
    size_t k = 0;
    for (size_t i = 0; i < setup_.params.size() && i < size_t(kMaxParamRows); ++i) {
      OptParamRow& p = setup_.params[i];
      if (!p.active || k >= x.size()) continue;
      double& v = x[k++];
      // x is the search's own vector, so putting the coordinate back on the limit also moves the
      // point there. The first coordinate outside ends the trial, before any circuit is built for
      // it.
      if (v < p.lowValue) return v = p.lowValue, kProhibitiveValue;
      if (v > p.highValue) return v = p.highValue, kProhibitiveValue;
      StepParam& record = view_.Analysis().steps[analysis_][i];
      // The linear or logarithmic method gives way to a list with the single value v, so the
      // stepping machinery sets the parameter without making a sweep. OnOptimize puts the old
      // records back afterwards.
      record.flags = (record.flags & ~(kStepLog | kStepLinear)) | kStepList | kStepOn;
      char text[40];
      // Sixteen significant digits, so that small moves of the search are not lost on the way
      // through text.
      FormatC(text, sizeof text, "%.16g", v);
      record.from = text;
      // In Stepping Powell the Current column shows the start of the grid point instead, which
      // AcceptSteppedResult fills in.
      if (!Stepping()) p.current = v;
    }
    ShowParamValues(false);
    // Each trial is another circuit: an AC run computes its own operating
    // point.
    if (analysis_ == 1) ResetACRunState();
    // A failed run ends the whole search, not only this trial.
    if (!stop_ && view_.RunAnalysis(analysis_) != 0) stop_ = true;
    std::vector<std::unique_ptr<CompiledExpression>> criteria, constraints;
    if (!stop_ && !Compile(criteria, constraints, false)) stop_ = true;
    const int run = view_.runCount - 1;
    if (!stop_)
      for (auto& c : constraints) {
        double value = 1.0;
        // A constraint is broken only when it evaluates without error to exactly 0. One that
        // cannot be evaluated is passed over.
        if (c && EvaluatePlotExpression(view_, *c, run, &value) == 0 && value == 0.0) return kProhibitiveValue;
      }
    double sum = 0.0, error = 0.0;
    int counted = 0;
    if (!stop_)
      for (size_t j = 0; j < setup_.criteria.size(); ++j) {
        OptCriterion& c = setup_.criteria[j];
        if (!c.active || !criteria[j]) continue;
        double v = 0.0;
        const int code = EvaluatePlotExpression(view_, *criteria[j], run, &v);
        c.current = v;
        // A criterion that cannot be evaluated adds nothing to the sum and is not counted in the
        // mean error.
        if (code) continue;
        if (c.kind == kOptMinimizes) {
          sum += v;
        } else if (c.kind == kOptMaximizes) {
          // The search only minimises, so a value to be maximised enters with its sign turned.
          sum -= v;
        } else if (c.kind == kOptEquates) {
          const double e = std::fabs(v - c.toValue);
          error += e;
          ++counted;
          // Squares the error only within a range where the square stays inside a double: 1e200
          // squared would overflow. Errors outside it are added as they are.
          sum += e > 1e-100 && e < 1e100 ? e * e : e;
        }
        if (!Stepping()) c.optimized = v;
      }
    ShowCritValues(false, false);
    // The mean absolute error times 100, which the search sets against its percent tolerance.
    // Errors of 0.02 and 0.04 give 3.
    equatesError_ = equates_ && counted > 0 ? error / counted * 100.0 : 0.0;
    // The run holds the thread, so without this the Stop button would not react between trials.
    PumpPendingMessages();
    return sum;
  }

  // Works from the optimized values, so these must be stored first. The error keeps its sign for
  // display, and the total is the root of the summed squares: errors of 3 and -4 show 5.
  void ComputeRms() {
    if (!equates_) return;
    double sum = 0.0;
    for (OptCriterion& c : setup_.criteria) {
      if (c.kind == kOptNone) continue;
      c.error = c.optimized - c.toValue;
      const double a = std::fabs(c.error);
      if (a > 1e-100 && a < 1e100) sum += c.error * c.error;
    }
    rms_ = std::sqrt(sum);
    rmsShown_ = true;
  }

  void StoreOptimized(const std::vector<double>& p) {
    size_t k = 0;
    for (size_t i = 0; i < setup_.params.size() && i < size_t(kMaxParamRows); ++i)
      if (setup_.params[i].active && k < p.size()) setup_.params[i].optimized = p[k++];
  }

  void ShowBest() {
    ShowParamValues(true);
    ShowCritValues(true, true);
    ShowRms();
  }

  // One Standard Powell search from the rows' start (the middle of each
  // range, or the grid point of Stepping Powell).
  int RunPowellFromStart() {
    std::vector<double> p;
    for (size_t i = 0; i < setup_.params.size() && i < size_t(kMaxParamRows); ++i) {
      const OptParamRow& row = setup_.params[i];
      if (!row.active) continue;
      double x = Stepping() ? row.stepPosition : (row.lowValue + row.highValue) / 2;
      // A start of 0 must be avoided because the first direction below is made from it and would
      // be 0 too, leaving that parameter unmoved. A range of -5 to 5 has its middle at 0 and so
      // starts at 5, with a first direction of -2.5.
      if (x == 0.0) x = row.highValue;
      if (x == 0.0) x = row.lowValue;
      if (x == 0.0) x = 0.001;
      p.push_back(x);
    }
    const size_t n = p.size();
    // No active row, so there is nothing to search and no run is made.
    if (n == 0) return 0;
    std::vector<std::vector<double>> xi(n, std::vector<double>(n, 0.0));
    // One direction for each parameter, along its own axis and half its start value long, which
    // suits parameters of very different size.
    for (size_t k = 0; k < n; ++k) xi[k][k] = -p[k] / 2;
    PowellProblem problem;
    problem.objective = [this](std::vector<double>& x) { return Objective(x); };
    problem.stopRequested = [this] {
      // The key is polled as well as the Stop button; either sets stop_, which Objective also
      // obeys.
      if (PollRunKeys(1) == 27) stop_ = true;
      return stop_;
    };
    problem.improved = [this](const std::vector<double>& point) {
      // In Stepping Powell a better point within one grid start need not beat the best of the
      // earlier starts, so the decision waits for AcceptSteppedResult.
      if (Stepping()) return;
      StoreOptimized(point);
      ComputeRms();
      ShowBest();
    };
    problem.equates = equates_;
    problem.equatesError = [this] { return equatesError_; };
    problem.percentTolerance = GetOptimizerSettings().percentTolValue;
    double fret = 0.0;
    const int code = PowellMinimize(p, xi, GetOptimizerSettings().tolValue, problem, &fret);
    // The point reached, once more without a run when stopped.
    Objective(p);
    if (!Stepping()) {
      StoreOptimized(p);
      ComputeRms();
      ShowBest();
    } else {
      AcceptSteppedResult(p);
    }
    return code;
  }

  // Stepping Powell keeps the best grid point by a vote of the criteria: a
  // smaller Equates error wins a point, each Minimizes or Maximizes
  // criterion that did as well or better wins one, worse loses one. A tie
  // of the Equates errors (none at all, or equal) decides nothing by itself,
  // so with Minimizes criteria alone a better result is still taken.
  void AcceptSteppedResult(const std::vector<double>& p) {
    double sum = 0.0;
    for (const OptCriterion& c : setup_.criteria)
      if (c.active && c.kind == kOptEquates) sum += std::fabs(c.toValue - c.current);
    int vote = 0;
    if (!firstResult_) {
      // The vote must end above 0 to replace the best. One Minimizes that improved and one
      // Maximizes that got worse give 1 - 1 = 0, and the earlier result stays. An equal value
      // counts as a win, so a single criterion with the same result takes the newer point.
      vote = sum < bestSum_ ? 1 : sum > bestSum_ ? -1 : 0;
      for (const OptCriterion& c : setup_.criteria) {
        if (!c.active) continue;
        if (c.kind == kOptMinimizes) vote += c.current <= c.optimized ? 1 : -1;
        else if (c.kind == kOptMaximizes) vote += c.current >= c.optimized ? 1 : -1;
      }
    }
    // The Current column shows where this grid point started.
    for (OptParamRow& row : setup_.params)
      if (row.active) row.current = row.stepPosition;
    ShowCritValues(false, false);
    ShowParamValues(false);
    // The first result has nothing to be compared with and is taken whatever it is. Later ones are
    // copied into the optimized values, and bestSum_ moves with them so that the next vote uses
    // the same point.
    if (firstResult_ || vote > 0) {
      for (OptCriterion& c : setup_.criteria) c.optimized = c.current;
      bestSum_ = sum;
      ComputeRms();
      StoreOptimized(p);
      ShowBest();
    }
    firstResult_ = false;
  }

  // The grid of the first four parameter rows, the fourth turning fastest.
  void RunSteppingPowell() {
    const size_t rows = std::min<size_t>(setup_.params.size(), 4);
    for (OptParamRow& row : setup_.params) row.stepPosition = row.lowValue;
    bool any = false;
    for (size_t i = 0; i < rows; ++i) any = any || setup_.params[i].active;
    for (;;) {
      RunPowellFromStart();
      // With no active row among the first four there is no grid to walk, and the one search
      // already made is the result.
      if (stop_ || !any) break;
      for (OptParamRow& row : setup_.params)
        if (&row - setup_.params.data() >= 4) row.stepPosition = row.lowValue;
      int i = int(rows) - 1;
      // Counts like an odometer: the last active row moves on, and when it leaves its range it
      // returns to Low and the row above moves one step. Inactive rows are passed over.
      for (; i >= 0; --i) {
        OptParamRow& row = setup_.params[size_t(i)];
        if (!row.active) continue;
        row.stepPosition += row.stepValue;
        // A negative step walks downwards, from Low to a High that is smaller. With Low below High
        // a step of 0 counts as outside at once, so that row stays at Low and the next one moves.
        const bool inside = row.stepValue > 0 ? row.stepPosition <= row.highValue : row.stepPosition >= row.highValue;
        if (inside) break;
        row.stepPosition = row.lowValue;
      }
      // Each active row has gone back to Low, so every grid point has been used.
      if (i < 0) break;
    }
    // Apply writes the best point found, not the last grid point's.
    for (OptParamRow& row : setup_.params)
      if (row.active) row.current = row.optimized;
    ShowParamValues(true);
  }

  // The whole run happens inside this call. It borrows the analysis's stepping records,
  // simultaneous flag and AC range, so everything from the saving below to the restoring at the
  // end belongs together: an early return between them would leave the user's analysis altered.
  void OnOptimize() {
    CWnd* focus = CWnd::GetFocus();
    // Disabling the controls takes the focus away, so its place is noted first.
    const UINT focusId = focus ? UINT(focus->GetDlgCtrlID()) : kOptimizeButton;
    errorFocus_ = 0;
    GetOptimizerSettings().Evaluate();
    setup_.method = IsDlgButtonChecked(kStepping) ? kSteppingPowell : kStandardPowell;
    for (int i = 0; i < 4; ++i) setup_.constraints[i] = GetDlgItemText(kConstraint + UINT(i));
    if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
    // The records of the analysis are the optimiser's for the command.
    CircuitAnalysisState& state = view_.Analysis();
    // Copied before Validate and Objective write their own targets and values into these records.
    std::vector<StepParam> records(state.steps[analysis_], state.steps[analysis_] + kStepParamsPerAnalysis);
    const bool simultaneous = state.simultaneous[analysis_];
    SteppingBackup backup;
    backup.SaveAndDisable(state, analysis_);
    GetStepping().optimising = true;
    state.simultaneous[analysis_] = false;
    // Set before EnableEditing, which reads it through ApplyEnableStates, and before the first
    // trial pumps messages.
    running_ = true;
    stop_ = false;
    rms_ = 0.0;
    rmsShown_ = false;
    for (int r = 0; r < kRows; ++r)
      for (UINT base : {kCritCurrent, kCritOptimized, kCritError}) SetDlgItemText(base + UINT(r), "");
    SetDlgItemText(kRmsError, "");
    EnableEditing(false);
    // A set-up can arrive here with mixed kinds without OnKind having been used. One Equates then
    // makes every row in use Equates, since the search has a single kind of stopping test.
    equates_ = false;
    for (OptCriterion& c : setup_.criteria) equates_ = equates_ || c.kind == kOptEquates;
    if (equates_)
      for (OptCriterion& c : setup_.criteria)
        if (c.kind != kOptNone) c.kind = kOptEquates;
    bool ok = Validate();
    if (ok) {
      // The expressions are compiled against the curves, so these are built first. Compiling once
      // here finds a bad expression before any run is made.
      view_.ClearPlotData();
      InstallRunExpressionContext(&view_.Circuit(), analysis_);
      view_.BuildRunCurves(analysis_);
      std::vector<std::unique_ptr<CompiledExpression>> criteria, constraints;
      ok = Compile(criteria, constraints, true);
    }
    // An AC analysis measured only by Y_Level at fixed frequencies runs at
    // those frequencies alone.
    const std::string acRange = state.ac.fields.empty() ? std::string() : state.ac.fields[0];
    const uint32_t acOption = state.ac.option;
    std::string acList;
    // The range is saved just above whether or not the shortcut is taken, so the restoring below
    // needs no test for it.
    if (ok && analysis_ == 1 && AcShortcut(&acList)) {
      state.ac.fields[0] = acList;
      state.ac.option = (state.ac.option & ~kOptionAcStepMethod) | uint32_t(kSweepList);
    }
    if (ok) {
      bestSum_ = 0.0;
      firstResult_ = true;
      // Old results are cleared only once everything has validated and compiled, so a mistyped
      // field does not cost the values of the last run.
      for (OptParamRow& row : setup_.params) row.stepPosition = row.optimized = row.current = 0.0;
      RunControlState& rc = GetRunControl();
      // A stop or an error left from an earlier run would otherwise end or spoil this one.
      rc.lastKey = 0;
      rc.stopRequested = false;
      rc.runErrorReported = false;
      if (Stepping()) RunSteppingPowell();
      else RunPowellFromStart();
      ShowBest();
      // Apply depends on reported run errors only. A stopped search still has the best values
      // found up to then.
      ok = !rc.runErrorReported;
    }
    // Whatever happened: the user's records, stepping and Monte Carlo back.
    if (!state.ac.fields.empty()) state.ac.fields[0] = acRange;
    state.ac.option = acOption;
    std::copy(records.begin(), records.end(), state.steps[analysis_]);
    state.simultaneous[analysis_] = simultaneous;
    backup.Restore(state, analysis_);
    GetStepping().optimising = false;
    // Cleared before editing is enabled again, for the same reason as it was set before it was
    // disabled.
    running_ = false;
    GetRunControl().stopRequested = false;
    GetRunControl().lastKey = 0;
    EnableEditing(true);
    ShowCriteria();
    view_.Invalidate();
    // After EnableEditing, because a disabled control cannot take the focus. A field in error is
    // preferred to the place where the focus was.
    if (CWnd* back = GetDlgItem(errorFocus_ ? errorFocus_ : focusId)) back->SetFocus();
    EnableDlgItem(kApplyButton, ok);
  }

  // Every criterion in use is Y_Level of a curve at a constant X: the list
  // of those X values ("%.16g", separated by commas).
  bool AcShortcut(std::string* list) const {
    list->clear();
    bool any = false;
    for (const OptCriterion& c : setup_.criteria) {
      if (c.kind == kOptNone) continue;
      std::string text;
      for (char ch : c.expression)
        if (ch != ' ' && ch != '\t') text += char(std::toupper(static_cast<unsigned char>(ch)));
      if (text.rfind("Y_LEVEL(", 0) != 0 || text.back() != ')') return false;
      // The four arguments at the top level of the call.
      std::vector<std::string> args(1);
      int depth = 0;
      // Starts after the eight characters of "Y_LEVEL(" and stops before the final bracket. Commas
      // inside nested brackets stay in their argument. A sum of two calls also begins and ends as
      // expected, but splits into seven arguments and is refused below.
      for (size_t i = 8; i + 1 < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        if (ch == ',' && depth == 0) args.emplace_back();
        else args.back() += ch;
      }
      if (args.size() != 4) return false;
      // The three arguments after the curve must be plain numbers. A symbol could change its value
      // with the trial, and the list of frequencies is made only once, before the search.
      for (size_t a = 1; a < 4; ++a) {
        bool ok = true;
        ParseSpiceNumber(args[a].c_str(), &ok);
        if (!ok) return false;
      }
      bool ok = true;
      const double x = ParseSpiceNumber(args[3].c_str(), &ok);
      char text16[40];
      FormatC(text16, sizeof text16, "%.16g", x);
      if (any) *list += ",";
      *list += text16;
      any = true;
    }
    // False without a criterion in use, so an empty list is never taken for the AC range.
    return any;
  }

  void OnApply() {
    if (ApplyOptimizedValues(view_, setup_)) {
      ShowParams();
      return;
    }
    // The circuit no longer builds: the dialog and the analysis close.
    EndDialogSavePos(IDCANCEL);
    // Posted, not sent, so that this handler returns before the frame starts to close.
    if (CWnd* frame = view_.frame) frame->PostMessage(WM_CLOSE);
  }

  // One place for all openings of the dialog, whichever analysis it belongs to.
  static CPoint& Place() {
    static RunMemory<CPoint> place{-1, -1};
    return *place;
  }

  // The view must outlive the dialog: the set-up below is part of its analysis state.
  CG2DDraw& view_;
  int analysis_;
  OptimizerSetup& setup_;
  NumFormat format_;
  int paramTop_ = 0, critTop_ = 0;
  // filling_ covers edits set by the code, running_ the whole of OnOptimize, and stop_ asks the
  // search to end. stop_ stays set until the next run clears it.
  bool filling_ = false, running_ = false, stop_ = false;
  bool equates_ = false, firstResult_ = true, rmsShown_ = false;
  // bestSum_ is the summed absolute Equates error of the best grid point and has a meaning only
  // once firstResult_ is false. equatesError_ belongs to the latest trial.
  double rms_ = 0.0, bestSum_ = 0.0, equatesError_ = 0.0;
  UINT errorFocus_ = 0;
};

}  // namespace

// Besides a plot view and a current analysis, no other run may be active or paused, since the
// optimiser takes over the same run control state.
bool OptimizeEnabled() {
  const RunControlState& rc = GetRunControl();
  return AnalysisPlotView() != nullptr && GetUiState().analysis.currentAnalysis >= 0 && !rc.dynamicDc &&
         !rc.runActive && !rc.pauseWaiting;
}

void RunOptimizeDialog() {
  CG2DDraw* view = AnalysisPlotView();
  const int analysis = GetUiState().analysis.currentAnalysis;
  // Tested again because this can be called without OptimizeEnabled. The number indexes the
  // per-analysis arrays, so nothing outside 0 to 2 may reach the constructor.
  if (!view || analysis < 0 || analysis > 2) return;
  CloseAnalysisLimitsDialog();
  COptimizeDlg dialog(*view, analysis);
  dialog.DoModal();
}

}  // namespace kv
