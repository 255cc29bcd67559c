/*
 * Builds and runs performance function calls, texts made of a function name, a curve expression, a
 * condition and up to three arguments. One page edits the call for two sheets: a chooser that
 * hands the text back, and a Go To sheet that evaluates it on a run and moves the plot's cursors
 * to the points found. Both share a remembered call and an argument table with a row per function.
 * The page reads its controls into these before a call is formatted, and formatting the call comes
 * before compiling and evaluating it. Two further functions format the remembered call without
 * opening a sheet.
 */
#include "plot/performance_sheet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/c_locale.h"
#include "core/messages.h"
#include "core/message_texts.h"
#include "core/numbers.h"
#include "core/run_memory.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "expr/compiled_expression.h"
#include "platform/dialog.h"
#include "platform/message_sink.h"
#include "platform/window_backend.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "plot/goto_pages.h"
#include "plot/performance_functions.h"
#include "plot/plot_curve.h"
#include "plot/plot_expressions.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kPerformancePage = 17190;
constexpr UINT kFunctionCombo = 20544, kCurveCombo = 20545, kConditionEdit = 20546, kConditionLabel = 17196;
constexpr UINT kFirstArgEdit = 20547, kFirstArgLabel = 101, kResultText = 20554, kDefaultsButton = 1270;
constexpr int kCaptionGoToPerformance = 799, kCaptionChooser = 13782;
constexpr int kMsgIllegalState = 13616;  // "Error Illegal state."
constexpr int kFirstFunctionHelp = 5414;
// These are row numbers of PerfFunctionTable, as are the bare numbers in DefaultParameters, so
// reordering the table means changing them too. Phase margin has to stay the last row: the page
// leaves it out of the combo at times, and a gap elsewhere would shift the combo rows against the
// function numbers.
constexpr int kPhaseMargin = kPerfFunctionCount - 1, kXLevel = 14, kYLevel = 15, kYRange = 19;
constexpr int kConditionChars = 50;

// Kept for the program's run: the call, every function's arguments and
// where the sheet stood.
struct PerformanceMemory {
  PerformanceCall call;
  // One row per function, so switching functions brings back what was last typed for each. The
  // call's own args hold just the values of the function last read from the page.
  double table[kPerfFunctionCount][3] = {};
  bool tableSet = false;
  CPoint place{-1, -1};
};
PerformanceMemory& Memory() {
  static RunMemory<PerformanceMemory> memory;
  return *memory;
}

// The argument table starts from the functions' defaults, and again at
// every use while a walkthrough plays (so a recording replays the same).
void PrepareTable() {
  // Once filled, the table is left alone, which keeps the user's values between sheets; a playing
  // walkthrough resets it despite tableSet.
  PerformanceMemory& m = Memory();
  if (m.tableSet && !GetUiState().walkthroughPlaying) return;
  for (int f = 0; f < kPerfFunctionCount; ++f)
    for (int a = 0; a < 3; ++a) m.table[f][a] = PerfFunctionTable[f].defaultArgs[a];
  m.tableSet = true;
}

// Eight significant digits for the values put into edits and call texts; ResultText shows six, so
// 1.23456789 reads 1.2345679 here and 1.23457 there.
std::string NumberText(double v) {
  char text[48];
  FormatC(text, sizeof text, "%.8g", v);
  return TrimExponent(text);
}

std::string ResultText(double v) {
  char text[48];
  FormatC(text, sizeof text, "%g", v);
  return text;
}

// Text of blanks alone comes out empty: the first erase removes everything, and the second then
// starts at npos + 1, which is 0.
std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

// True where the first argument is named exactly "N", the number of the occurrence sought. Such
// functions step on to the next occurrence at each press in Go.
bool TakesN(int f) {
  const char* name = PerfFunctionTable[f].argNames[0];
  return name && name[0] == 'N' && name[1] == 0;
}

// The argument kind counts the expression and the condition before the numeric arguments: kind 5
// has three of them, kind 2 a condition alone, and kind 1 neither, where the difference of -1 is
// raised to 0.
int ArgumentCount(int f) { return std::max(GetPerformanceArgKind(f) - 2, 0); }

// The page: the function, the curve it measures, the condition, the
// arguments and the result.
class CPerformancePage : public CPropertyPage2 {
 public:
  CPerformancePage(CG2DDraw* view, bool chooser) : CPropertyPage2(kPerformancePage), view_(view), chooser_(chooser) {}
  // Called at the end of ShowFunction, thus also while the page initialises, so the sheet sets it
  // in its constructor.
  std::function<void()> onFunctionChanged;

  bool OnInitDialog() override {
    CPropertyPage2::OnInitDialog();
    PrepareTable();
    PerformanceCall& call = Memory().call;
    const bool ac = view_ && view_->currentAnalysis == 1;
    // A remembered phase margin has no combo row outside analysis 1, so the selection falls back
    // to the first function.
    if (call.function == kPhaseMargin && !ac) call.function = 0;
    CControl* functions = GetDlgItem(kFunctionCombo);
    for (int f = 0; f < kPerfFunctionCount; ++f)
      if (f != kPhaseMargin || ac) functions->AddString(PerfFunctionTable[f].name);
    functions->SetCurSel(call.function);
    // The curves: every one for the chooser, the plotted ones otherwise.
    CControl* curves = GetDlgItem(kCurveCombo);
    // Counts combo rows, not view curves. It stays at the first row when no listed curve matches
    // the remembered expression.
    int chosen = 0;
    for (size_t k = 0; view_ && k < view_->curves.size(); ++k) {
      const PlotCurve& c = *view_->curves[k];
      if (!chooser_ && !(c.buildFlags & kCurvePlotted)) continue;
      if (EqualsNoCase(c.yText.c_str(), call.expression.c_str())) chosen = int(curveIndex_.size());
      curveIndex_.push_back(int(k));
      curves->AddString(c.yText);
    }
    if (!curveIndex_.empty()) curves->SetCurSel(chosen);
    if (CControl* edit = GetDlgItem(kConditionEdit)) edit->LimitText(kConditionChars);
    SetDlgItemText(kConditionEdit, call.condition);
    // Set after the curve has been selected, because ShowFunction asks for the chosen curve to
    // decide whether a level is shown as a digital state.
    function_ = call.function;
    ShowFunction();
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kFunctionCombo && code == CBN_SELCHANGE) {
      // The edits still hold the old function's arguments, so they are stored before function_
      // changes; afterwards they would land in the new function's row.
      StoreArguments();
      function_ = std::max(GetDlgItem(kFunctionCombo)->GetCurSel(), 0);
      Memory().call.function = function_;
      ShowFunction();
      return true;
    }
    if (code == EN_KILLFOCUS && (id == kConditionEdit || (id >= kFirstArgEdit && id < kFirstArgEdit + 3))) {
      // Leaving an edit reads the page silently: an illegal digital state brings no message here
      // and merely leaves the sheet unmodified. The message comes from the Go To buttons and OK,
      // which read with report on.
      if (Read(false)) SetModified(true);
      return true;
    }
    if (id == kDefaultsButton && code == BN_CLICKED) {
      DefaultParameters();
      return true;
    }
    return CPropertyPage2::OnCommand(wParam, lParam);
  }

  int HelpIdFromControl(CWnd* window) override {
    const UINT id = window ? UINT(window->GetDlgCtrlID()) : 0;
    if (id == kFunctionCombo) return kFirstFunctionHelp + function_;
    // The two level edits map to levelHelpIds 0 and 1; a zero entry falls through to the base
    // class's help.
    if (id == kFirstArgEdit + 1 || id == kFirstArgEdit + 2)
      if (int help = PerfFunctionTable[function_].levelHelpIds[id - kFirstArgEdit - 1]) return help;
    return CPropertyPage2::HelpIdFromControl(window);
  }

  int Function() const { return function_; }
  // The view's index of the curve chosen; -1 without one.
  int CurveIndex() const {
    const int i = IsWindow() ? GetDlgItem(kCurveCombo)->GetCurSel() : -1;
    return i >= 0 && size_t(i) < curveIndex_.size() ? curveIndex_[size_t(i)] : -1;
  }

  // The page into the remembered call: false (after the message) for a
  // level that is no state of a digital curve.
  bool Read(bool report) {
    PerformanceCall& call = Memory().call;
    call.function = function_;
    const int k = CurveIndex();
    // Without a chosen curve the index becomes 0 but the expression stays empty, which
    // FormatPerformanceCall writes as "?".
    call.curve = std::max(k, 0);
    call.expression = k >= 0 ? view_->curves[size_t(k)]->yText : std::string();
    call.condition = Trim(GetDlgItemText(kConditionEdit));
    if (call.condition.empty()) call.condition = "1";
    for (int a = 0; a < ArgumentCount(function_) && a < 3; ++a) {
      const std::string text = Trim(GetDlgItemText(kFirstArgEdit + UINT(a)));
      // On a digital curve the level of X_Level must be a single state character. It is kept as
      // its index plus 8, so index 2 becomes 10, and ArgumentText turns values from 8 up back into
      // the character. A refusal returns before StoreArguments, leaving the table row as it was
      // although the call's function, curve and condition are already updated.
      if (function_ == kXLevel && a == 1 && k >= 0 && view_->curves[size_t(k)]->digital) {
        const int state = text.size() == 1 ? StateCharIndex(text[0]) : -1;
        if (state < 0) {
          if (report) ReportMessage("DE", static_cast<void*>(this), kMsgIllegalState);
          return false;
        }
        call.args[a] = double(state + 8);
      } else {
        call.args[a] = ParseValue(text.c_str());
      }
    }
    StoreArguments();
    return true;
  }

  // N after a press: one more, or back to the first occurrence.
  void SetN(double n) {
    // The call, the table row and the edit change together; otherwise the next Read, or a
    // formatted call, would go back to the old N.
    Memory().call.args[0] = n;
    Memory().table[function_][0] = n;
    SetDlgItemText(kFirstArgEdit, NumberText(n));
  }
  void ShowResult(const std::string& text) { SetDlgItemText(kResultText, text); }

  // The arguments shown go into the function's row of the table.
  void StoreArguments() {
    // Nothing can be read without the page's window, and the table then keeps its values.
    if (!IsWindow()) return;
    for (int a = 0; a < 3; ++a)
      if (PerfFunctionTable[function_].argNames[a]) {
        const std::string text = Trim(GetDlgItemText(kFirstArgEdit + UINT(a)));
        // The same coding of a digital level as in Read, but nothing is refused: text that is no
        // state character is parsed as a number.
        const bool digitalLevel = function_ == kXLevel && a == 1 && text.size() == 1 && StateCharIndex(text[0]) >= 0 &&
                                  CurveIndex() >= 0 && view_->curves[size_t(CurveIndex())]->digital;
        Memory().table[function_][a] = digitalLevel ? double(StateCharIndex(text[0]) + 8) : ParseValue(text.c_str());
      }
  }

 private:
  // The labels and edits of the function's arguments, filled from its row.
  void ShowFunction() {
    const PerfFunctionRow& row = PerfFunctionTable[function_];
    for (int a = 0; a < 3; ++a) {
      const bool has = row.argNames[a] != nullptr;
      SetDlgItemText(kFirstArgLabel + UINT(a), has ? row.argNames[a] : "");
      ShowDlgItem(kFirstArgLabel + UINT(a), has);
      ShowDlgItem(kFirstArgEdit + UINT(a), has);
      EnableDlgItem(kFirstArgEdit + UINT(a), has);
      SetDlgItemText(kFirstArgEdit + UINT(a), has ? ArgumentText(a) : "");
    }
    // Kinds above 1 take a condition, the same test FormatPerformanceCall uses to write one.
    const bool condition = GetPerformanceArgKind(function_) > 1;
    ShowDlgItem(kConditionEdit, condition);
    ShowDlgItem(kConditionLabel, condition);
    EnableDlgItem(kDefaultsButton, function_ != kPhaseMargin);
    // A result belongs to the function that gave it, so it is cleared when another is shown.
    ShowResult("");
    if (onFunctionChanged) onFunctionChanged();
  }

  std::string ArgumentText(int a) const {
    const double v = Memory().table[function_][a];
    // A digital curve's level shows as its state.
    const int k = CurveIndex();
    if (function_ == kXLevel && a == 1 && k >= 0 && view_->curves[size_t(k)]->digital && v >= 8)
      return std::string(1, DigitalStateToChar(unsigned(v) & 0xFFFF));
    return NumberText(v);
  }

  // "Default Parameters": N and the condition 1, the levels from the
  // chosen curve's extents.
  void DefaultParameters() {
    // The defaults are written into the edits first and then read back through Read, so the call
    // and the table get them the same way as typed values.
    const int k = CurveIndex();
    SetDlgItemText(kConditionEdit, "1");
    if (TakesN(function_)) SetDlgItemText(kFirstArgEdit, "1");
    if (k >= 0) {
      const PlotCurve& c = *view_->curves[size_t(k)];
      const double x0 = c.minSeen[0], x1 = c.maxSeen[0], y0 = c.minSeen[1], y1 = c.maxSeen[1];
      auto set = [this](int a, double v) { SetDlgItemText(kFirstArgEdit + UINT(a), NumberText(v)); };
      switch (function_) {
        // Levels at 20 % and 80 % of the curve's Y extent: a curve from 0 to 5 gets 1 and 4.
        case 0: case 1: case 16: case 18:  // Rise_Time, Fall_Time, X_Delta, X_Range
          set(1, y0 + 0.2 * (y1 - y0));
          set(2, y0 + 0.8 * (y1 - y0));
          break;
        case 9: case kXLevel:  // Width, X_Level: the middle of the curve's Y
          // A midpoint means nothing for digital states, so the level in the edit is left as it
          // stands.
          if (!c.digital) set(1, (y0 + y1) * 0.5);
          break;
        case kYLevel: case 20:  // Y_Level, Slope: the middle of its X
          set(1, (x0 + x1) * 0.5);
          break;
        case 17: case kYRange:  // Y_Delta, Y_Range: two X values inside the run
          set(1, x0 + 0.2 * (x1 - x0));
          set(2, x0 + 0.8 * (x1 - x0));
          break;
        default: break;
      }
    }
    if (Read(false)) SetModified(true);
  }

  CG2DDraw* view_;
  bool chooser_;
  int function_ = 0;
  // Combo row to view index. With curves 0 and 2 plotted out of three, the Go To sheet has two
  // rows and this holds 0 and 2.
  std::vector<int> curveIndex_;
};

class CPerformanceSheet : public CPropertySheet2 {
 public:
  CPerformanceSheet(CG2DDraw* view, int run, bool chooser)
      : CPropertySheet2(LoadStringText(chooser ? kCaptionChooser : kCaptionGoToPerformance), &Memory().place,
                        GetMainMDIFrame(), nullptr),
        view_(view), chooser_(chooser), page_(view, chooser) {
    AddPage(&page_);
    // The chooser gets no cases page because it evaluates nothing; cases_ stays null there and Go
    // checks for that.
    if (!chooser && view) {
      cases_ = std::make_unique<CGoToCasesPage>(*view, run);
      AddPage(cases_.get());
    }
    page_.onFunctionChanged = [this] { UpdateButtons(); };
  }

  bool OnInitDialog() override {
    const bool r = CPropertySheet2::OnInitDialog();
    if (chooser_) {
      if (CControl* cancel = GetDlgItem(IDCANCEL)) cancel->SetWindowText("Close");
      ShowDlgItem(ID_APPLY_NOW, false);
      ShowDlgItem(IDHELP, false);
    } else {
      ArrangeGoToSheet(*this, Memory().place);
    }
    UpdateButtons();
    return r;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam);
    if (!chooser_ && HIWORD(wParam) == BN_CLICKED && (id == kGoToLeftButton || id == kGoToRightButton)) {
      Go(id == kGoToLeftButton ? 0 : 1);
      return true;
    }
    if (!chooser_ && HIWORD(wParam) == BN_CLICKED && id == kGoToCloseButton) {
      page_.StoreArguments();
      EndDialogSavePos(IDCANCEL);
      return true;
    }
    return CPropertySheet2::OnCommand(wParam, lParam);
  }

  int OnSheetOK() override {
    // A refused page returns 1 without ending the dialog, so the sheet stays open for the level to
    // be corrected.
    if (!page_.Read(true)) return 1;
    text = FormatPerformanceCall(Memory().call);
    EndDialogSavePos(IDOK);
    return 0;
  }

  void OnSheetCancel() override {
    page_.StoreArguments();
    CPropertySheet2::OnSheetCancel();
  }

  std::string text;

 private:
  // "Right" for functions that find one point; "Go To" (both cursors) in
  // place of "Left" for those that find two.
  void UpdateButtons() {
    // The page's callback can arrive before the sheet has its window; OnInitDialog calls this
    // again once it has.
    if (chooser_ || !IsWindow()) return;
    const bool two = PerfFunctionTable[page_.Function()].cursorMode == 2;
    EnableDlgItem(kGoToRightButton, !two);
    SetDlgItemText(kGoToLeftButton, two ? "Go To" : "Left");
  }

  // Evaluates the call on the chosen run of the curve and moves cursor k
  // to the point it finds (with two points the other cursor to the second).
  void Go(int k) {
    if (!view_ || !page_.Read(true)) return;
    const int r = page_.CurveIndex();
    if (r < 0) return;
    PerformanceCall& call = Memory().call;
    CompiledExpression expr;
    // A nonzero result means the call did not compile; the cursors and the active curve are then
    // still untouched.
    if (CompilePlotExpression(*view_, FormatPerformanceCall(call), expr, this)) return;
    view_->activeCurve = r;
    PlotCurve& c = *view_->curves[size_t(r)];
    if (c.cursorSample[k] < 0) view_->ResetCursors();
    int run = cases_ ? cases_->ChosenRun() : -1;
    // Without a run chosen on the cases page, the run the cursor stands on is used, and run 0 if
    // that gives none.
    if (run < 0) run = std::max(CursorRun(*view_, r, k), 0);
    const int f = call.function;
    double value = 0.0;
    int code = EvaluatePlotExpression(*view_, expr, run, &value);
    // With three occurrences and N at 4, the evaluation fails, N returns to 1 and the cursor goes
    // to the first occurrence. SetN changes the call that is referenced here, so the expression
    // has to be freed and compiled again from the new text.
    if (code && TakesN(f) && call.args[0] > 1) {
      // Past the last occurrence: from the first again.
      page_.SetN(1);
      expr.Free();
      if (CompilePlotExpression(*view_, FormatPerformanceCall(call), expr, this)) return;
      code = EvaluatePlotExpression(*view_, expr, run, &value);
    }
    if (code) {
      page_.ShowResult("No Value");
      if (TakesN(f)) page_.SetN(1);
      PlayMessageBeep(0);
      return;
    }
    const CurveScan& scan = LastPerformanceScan();
    // The edit is left showing the occurrence the next press will look for: after finding N = 2 it
    // shows 3. Truncating first makes a typed 2.7 go on to 3 as well.
    if (TakesN(f)) page_.SetN(std::trunc(call.args[0]) + 1);
    // Y_Range holds the X of its points where the others hold their Y.
    const double first = f == kYRange ? scan.y1 : scan.x1, second = f == kYRange ? scan.y2 : scan.x2;
    auto place = [&](int cursor, double x, int index) {
      // The scan's index counts from the start of the curve, while the search start is relative to
      // the run and one sample earlier: index 120 in a run starting at 100 gives 19. It is held at
      // 0 or above, and is 0 when the run has no entry in runFirst.
      const int from = size_t(run) < c.runFirst.size() ? std::max(index - 1 - c.runFirst[size_t(run)], 0) : 0;
      view_->MoveCursorTo(r, x, cursor, c.column[0], from, run);
    };
    place(k, first, std::min(scan.index1, scan.index2));
    // The button pressed decides which cursor takes the first point, and 1 - k is the other one.
    // "Go To" is the left button, so there cursor 0 gets the first point and cursor 1 the second.
    if (PerfFunctionTable[f].cursorMode == 2) place(1 - k, second, std::max(scan.index1, scan.index2));
    view_->currentCursor = k;
    if (f == kYLevel && c.digital)
      page_.ShowResult(std::string(1, DigitalStateToChar(unsigned(value) & 0xFFFF)));
    else
      page_.ShowResult(ResultText(value));
    view_->RedrawWindow();
  }

  CG2DDraw* view_;
  bool chooser_;
  CPerformancePage page_;
  std::unique_ptr<CGoToCasesPage> cases_;
};

}  // namespace

std::string FormatPerformanceCall(const PerformanceCall& call) {
  // An out-of-range function number is clamped to the table. The text has the form
  // name(expression,condition,arguments), cut to name(expression) for functions of kind 1.
  const int f = std::clamp(call.function, 0, kPerfFunctionCount - 1);
  std::string text = PerfFunctionTable[f].name;
  text += '(';
  text += call.expression.empty() ? "?" : call.expression;
  if (GetPerformanceArgKind(f) > 1) {
    text += ',';
    text += call.condition.empty() ? "1" : call.condition;
    for (int a = 0; a < ArgumentCount(f) && a < 3; ++a) text += "," + NumberText(call.args[a]);
  }
  return text + ')';
}

bool EditPerformanceFunction(std::string* text) {
  // The run number plays no part in the chooser, and a null view is accepted: the curve list is
  // then empty and the call's expression becomes "?".
  CPerformanceSheet sheet(AnalysisPlotView(), 0, true);
  if (sheet.DoModal() != IDOK) return false;
  if (text) *text = sheet.text;
  return true;
}

std::string CurrentPerformanceCurveName() {
  const CG2DDraw* view = AnalysisPlotView();
  if (!view || view->curves.empty()) return "?";
  // The remembered expression counts only while the view still has such a curve, compared without
  // regard to case and returned in the view's spelling; otherwise the first curve stands in.
  for (const auto& c : view->curves)
    if (EqualsNoCase(c->yText.c_str(), Memory().call.expression.c_str())) return c->yText;
  return view->curves[0]->yText;
}

std::string FormatCurrentPerformanceCall() {
  // May run before a page has filled the table, hence the call here. The arguments come from the
  // function's table row, not from the remembered call, and the work is done on a copy so the
  // remembered call stays unchanged.
  PrepareTable();
  PerformanceCall call = Memory().call;
  call.expression = CurrentPerformanceCurveName();
  for (int a = 0; a < 3; ++a) call.args[a] = Memory().table[std::clamp(call.function, 0, kPerfFunctionCount - 1)][a];
  return FormatPerformanceCall(call);
}

int RunGoToPerformanceSheet(CG2DDraw& view, int run) {
  CPerformanceSheet sheet(&view, run, false);
  return sheet.DoModal();
}

}  // namespace kv
