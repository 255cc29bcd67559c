// Go To X, Go To Y and Go To Branch of the 2D plot: a small sheet beside
// the main window whose buttons "Left" and "Right" move that cursor of the
// active curve to the next point where X (or Y) reaches the value typed, or
// to the same X on the run chosen on its Cases page; it stays open until
// "Close".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/stepping.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/run_memory.h"
#include "core/value_lists.h"
#include "platform/message_sink.h"
#include "platform/dialog.h"
#include "platform/window_backend.h"
#include "plot/analysis_plot_view.h"
#include "plot/goto_pages.h"
#include "plot/performance_sheet.h"
#include "plot/thumbnail.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kValuePage = 17182, kCasesPage = 17192, kValueEdit = 10;
// Label and combo of the i-th stepped value shown are these bases plus i, so with kStepCombos at 5
// the labels take 20511 to 20515 and the combos 20522 to 20526. The ids in the dialog must stay
// consecutive.
constexpr UINT kTemperatureCombo = 20501, kFirstStepLabel = 20511, kFirstStepCombo = 20522;
constexpr int kStepCombos = 5;
constexpr int kMsgIllegalState = 13616;  // "Error Illegal state."
constexpr int kCaptionGoToX = 800, kCaptionGoToY = 801, kCaptionGoToBranch = 17195;

// Kept between openings: the texts typed and where the sheet stood.
struct GoToMemory {
  std::string xText, yText;
  // A negative x means the sheet has not stood anywhere yet; ArrangeGoToSheet tests it to choose
  // the first position.
  CPoint place{-1, -1};
};
GoToMemory& Memory() {
  static RunMemory<GoToMemory> memory;
  return *memory;
}

// "%g" keeps six significant digits, so 1/3 becomes 0.333333. The combos are filled with this text
// and ChosenRun compares through it again, so both sides must go on using the same format.
std::string ValueText(double v) {
  char text[40];
  FormatC(text, sizeof text, "%g", v);
  return text;
}

// Joins the Value and Cases pages to the cursor movement. The pages only hold the input; Go reads
// them anew at each click, so the user can change the value or the run between clicks while the
// sheet stays open.
class CGoToSheet : public CGoToSheetBase {
 public:
  CGoToSheet(CG2DDraw& view, unsigned command, int run)
      : CGoToSheetBase(LoadStringText(command == kCmdGoToX      ? kCaptionGoToX
                                      : command == kCmdGoToY    ? kCaptionGoToY
                                                                : kCaptionGoToBranch),
                       &Memory().place),
        view_(view), command_(command),
        value_(command == kCmdGoToY ? Memory().yText : Memory().xText), cases_(view, run) {
    // Go To Branch seeks the X its cursor already has, so it shows the Cases page alone. value_ is
    // still constructed then, over the X text, and Keep must leave that text as it is.
    if (command != kCmdGoToBranch) AddPage(&value_);
    AddPage(&cases_);
  }

 private:
  void Keep() override {
    if (command_ == kCmdGoToBranch) return;
    (command_ == kCmdGoToY ? Memory().yText : Memory().xText) = value_.Text();
  }
  // Moves cursor k of the active curve; a beep when there is nowhere to go.
  void Go(int k) override {
    if (view_.curves.empty()) return;
    const int r = std::clamp(view_.activeCurve, 0, int(view_.curves.size()) - 1);
    PlotCurve& c = *view_.curves[size_t(r)];
    // A negative sample means the cursor is not placed yet. It has to be placed before its X and
    // its run are read below.
    if (c.cursorSample[k] < 0) view_.ResetCursors();
    double value = 0.0;
    if (command_ == kCmdGoToBranch) {
      value = c.cursorX[k];
    } else {
      const std::string text = value_.Text();
      if (text.empty()) return;
      // On a digital curve Y is a state, so one state character is expected there; an illegal one
      // has been reported by the time this returns.
      if (!TypedValue(text, command_ == kCmdGoToY && c.digital, &value)) return;
    }
    int run = cases_.ChosenRun();
    // With no run chosen the search stays on the run the cursor stands on, or on run 0 when its
    // sample belongs to none.
    if (run < 0) run = std::max(view_.FindRunOfSample(c.cursorSample[k], r), 0);
    // The curve may hold fewer runs than the run table, and runFirst is indexed by the run.
    if (size_t(run) >= c.runFirst.size()) return;
    // From the point after the cursor on that run (its start on another run).
    const int from = view_.FindRunOfSample(c.cursorSample[k], r) == run ? c.cursorSample[k] + 1 - c.runFirst[size_t(run)] : 0;
    const int column = command_ == kCmdGoToY ? c.column[1] : c.column[0];
    // `from` counts from the first sample of the run: with the cursor at sample 120 of a run that
    // starts at 100 it is 21. Starting one past the cursor lets repeated clicks step from one
    // crossing to the next instead of finding the same one again.
    const int found = view_.MoveCursorTo(r, value, k, column, std::max(from, 0), run);
    if (found < 0) {
      PlayMessageBeep(0);
      return;
    }
    // The cursor stands where the crossing is, between its samples.
    view_.RedrawWindow();
  }

  CG2DDraw& view_;
  unsigned command_;
  CGoToValuePage value_;
  CGoToCasesPage cases_;
};

}  // namespace

CGoToSheetBase::CGoToSheetBase(const std::string& caption, CPoint* place)
    : CPropertySheet2(caption, place, GetMainMDIFrame(), nullptr), place_(place) {}

bool CGoToSheetBase::OnInitDialog() {
  const bool r = CPropertySheet2::OnInitDialog();
  ArrangeGoToSheet(*this, *place_);
  return r;
}

// OK and Cancel carry the ids 106 and 23 once ArrangeGoToSheet has run, so their clicks arrive
// here and "Right" does not close the sheet. Left moves cursor 0, Right cursor 1.
bool CGoToSheetBase::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && (id == kGoToLeftButton || id == kGoToRightButton)) {
    Go(id == kGoToLeftButton ? 0 : 1);
    return true;
  }
  if (HIWORD(wParam) == BN_CLICKED && id == kGoToCloseButton) {
    // The text is read from the edit control, so it must be kept before the dialog ends.
    Keep();
    EndDialogSavePos(IDCANCEL);
    return true;
  }
  return CPropertySheet2::OnCommand(wParam, lParam);
}

bool CGoToSheetBase::TypedValue(const std::string& text, bool state, double* value) {
  if (!state) {
    *value = ParseValue(text.c_str());
    return true;
  }
  // Exactly one character counts as a state; an empty or longer text gets -1 and is refused, with
  // `value` left untouched.
  const int index = text.size() == 1 ? StateCharIndex(text[0]) : -1;
  if (index < 0) {
    ReportMessage("DE", static_cast<void*>(this), kMsgIllegalState);
    return false;
  }
  *value = double(index + 8);
  return true;
}

void CGoToSheetBase::OnSheetCancel() {
  Keep();
  CPropertySheet2::OnSheetCancel();
}

CGoToValuePage::CGoToValuePage(std::string& text) : CPropertyPage2(kValuePage), text_(text) {}

bool CGoToValuePage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  SetDlgItemText(kValueEdit, text_);
  // The value is typed as soon as the sheet is up, over the one kept.
  if (CControl* edit = GetDlgItem(kValueEdit)) {
    edit->SetFocus();
    // 0 to -1 selects the whole text, so the first key typed replaces it.
    edit->SetEditSel(0, -1);
  }
  // False tells the dialog that the focus was set here and must not be moved to the first control.
  return false;
}

// Before the page has a window the kept text stands in for the edit. A text of blanks only comes
// out empty: the first erase removes everything, and in the second npos + 1 wraps to 0, which is
// valid on an empty string.
std::string CGoToValuePage::Text() const {
  std::string text = IsWindow() ? GetDlgItemText(kValueEdit) : text_;
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

CGoToCasesPage::CGoToCasesPage(CG2DDraw& view, int run) : CPropertyPage2(kCasesPage), view_(view), run_(run) {}

// Each combo lists the values that differ between the stored runs.
bool CGoToCasesPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  const RunInfo* current = run_ >= 0 && run_ < int(view_.runTable.size()) ? &view_.runTable[size_t(run_)] : nullptr;
  // Values are told apart as exact numbers and listed in order of first appearance: runs at 27, 50
  // and 27 give two entries, and opening on the third run selects entry 0. The selection index
  // relies on the combo keeping that order. A combo with a single value is disabled, which
  // ChosenRun takes as no condition.
  auto fill = [&](CControl* combo, auto valueOf) {
    std::vector<double> values;
    for (int r = 0; r < view_.runCount && r < int(view_.runTable.size()); ++r) {
      const double v = valueOf(view_.runTable[size_t(r)]);
      if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    }
    for (double v : values) combo->AddString(ValueText(v));
    if (current) combo->SetCurSel(int(std::find(values.begin(), values.end(), valueOf(*current)) - values.begin()));
    combo->EnableWindow(values.size() > 1);
    return values.size() > 1;
  };
  fill(GetDlgItem(kTemperatureCombo), [](const RunInfo& r) { return r.temperature; });
  // The stepped slots whose values change between the runs, in order.
  int shown = 0;
  const CircuitAnalysisState& state = view_.Analysis();
  const int analysis = std::clamp(view_.currentAnalysis, 0, 2);
  // Slots that vary beyond the fifth get no combo and so take no part in the choice of the run.
  for (int slot = 0; slot < kStepParamsPerAnalysis && shown < kStepCombos; ++slot) {
    bool varies = false;
    // Comparing with run 0 is enough: if no run differs from it, all are equal.
    for (int r = 1; r < view_.runCount && r < int(view_.runTable.size()); ++r)
      varies |= view_.runTable[size_t(r)].stepValues[size_t(slot)] != view_.runTable[0].stepValues[size_t(slot)];
    if (!varies) continue;
    SetDlgItemText(kFirstStepLabel + UINT(shown), FormatStepTargetName(state.steps[analysis][slot], false));
    fill(GetDlgItem(kFirstStepCombo + UINT(shown)), [slot](const RunInfo& r) { return r.stepValues[size_t(slot)]; });
    // Entry i of slots_ is the slot behind combo i; ChosenRun needs this to find the step value to
    // compare.
    slots_.push_back(slot);
    ++shown;
  }
  for (int i = shown; i < kStepCombos; ++i) {
    ShowDlgItem(kFirstStepLabel + UINT(i), false);
    ShowDlgItem(kFirstStepCombo + UINT(i), false);
  }
  return true;
}

int CGoToCasesPage::ChosenRun() const {
  if (!IsWindow()) return run_;
  // False means this combo sets no condition: it is absent, disabled or has nothing selected.
  auto chosen = [this](UINT id, double* v) {
    CControl* combo = GetDlgItem(id);
    if (!combo || !combo->IsWindowEnabled() || combo->GetCurSel() < 0) return false;
    *v = ParseValue(combo->GetItemText(combo->GetCurSel()).c_str());
    return true;
  };
  for (int r = 0; r < view_.runCount && r < int(view_.runTable.size()); ++r) {
    const RunInfo& info = view_.runTable[size_t(r)];
    double v = 0.0;
    // The stored value is turned into text before comparing, since the combo holds only six
    // digits: a stored 1/3 would never equal the 0.333333 parsed back from the list, but their
    // texts agree.
    bool match = !chosen(kTemperatureCombo, &v) || ValueText(info.temperature) == ValueText(v);
    for (size_t i = 0; i < slots_.size() && match; ++i)
      if (chosen(kFirstStepCombo + UINT(i), &v)) match = ValueText(info.stepValues[size_t(slots_[i])]) == ValueText(v);
    if (match) return r;
  }
  // The values chosen may form a combination that no stored run has.
  return run_;
}

void ArrangeGoToSheet(CPropertySheet2& sheet, const CPoint& place) {
  CControl* ok = sheet.GetDlgItem(IDOK);
  CControl* cancel = sheet.GetDlgItem(IDCANCEL);
  CControl* apply = sheet.GetDlgItem(ID_APPLY_NOW);
  if (ok && cancel && apply) {
    // All three places are read before any button moves, because each button takes over the place
    // of another.
    const CRect left = ok->GetWindowRect(), right = cancel->GetWindowRect(), close = apply->GetWindowRect();
    sheet.CreateControl("Button", "Left", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, left, kGoToLeftButton);
    ok->MoveWindow(right);
    ok->SetWindowText("Right");
    ok->SetDlgCtrlID(kGoToRightButton);
    cancel->MoveWindow(close);
    cancel->SetWindowText("Close");
    cancel->SetDlgCtrlID(kGoToCloseButton);
    apply->ShowWindow(SW_HIDE);
  }
  sheet.ShowDlgItem(IDHELP, false);
  // The first time at the top right of the main window.
  if (place.x < 0)
    if (CWnd* main = GetMainMDIFrame()) {
      const CRect m = main->GetWindowRect(), me = sheet.GetWindowRect();
      const int top = m.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU);
      // The sheet keeps its size and its right edge meets the main window's: with that edge at
      // 1200 and a sheet 300 wide, it starts at 900.
      sheet.MoveWindow(CRect{m.right - me.Width(), top, m.right, top + me.Height()});
    }
}

int CursorRun(CG2DDraw& view, int r, int k) {
  if (r < 0 || size_t(r) >= view.curves.size()) return 0;
  return view.FindRunOfSample(view.curves[size_t(r)]->cursorSample[k], r);
}

// Serves both the menu state and RunGoToSheet, so a command that arrives while its item is
// disabled does nothing. A branch needs a second run to go to.
bool CG2DDraw::GoToEnabled(unsigned command) const {
  if (!HasPlotData() || RunningUnpaused()) return false;
  if (command == kCmdGoToBranch) return runCount >= 2;
  return true;
}

int CG2DDraw::RunGoToSheet(unsigned command) {
  if (!GoToEnabled(command)) return IDCANCEL;
  if (frame) frame->Activate();
  if (!cursorMode && command != kCmdGoToBranch) {
    SetEditMode(kModeCursor);
    RedrawWindow();
  }
  // Without curves the upper bound becomes 0 rather than -1, which keeps the clamp valid, and
  // CursorRun then answers 0. The left cursor decides which run the sheet opens with.
  const int run = CursorRun(*this, std::clamp(activeCurve, 0, std::max(int(curves.size()) - 1, 0)), 0);
  if (command == kCmdGoToPerformance) return RunGoToPerformanceSheet(*this, run);
  CGoToSheet sheet(*this, command, run);
  return sheet.DoModal();
}

void CG2DDraw::MapToolCommands() {
  MapCommand(kCmdLabelBranches, [this](UINT) { OnLabelBranches(); });
  MapUpdate(kCmdLabelBranches, [this](CCmdUI& ui) { ui.Enable(LabelBranchesEnabled()); });
  MapCommand(kCmdLabelDataPoints, [this](UINT) { OnLabelDataPoints(); });
  MapUpdate(kCmdLabelDataPoints, [this](CCmdUI& ui) {
    static const char* const kTexts[3] = {"Label Time P&oints", "Label Frequency P&oints", "Label Input Sweep P&oints"};
    ui.SetText(kTexts[std::clamp(currentAnalysis, 0, 2)]);
    ui.Enable(LabelPointsEnabled());
  });
  MapCommand(kCmdThumbnail, [this](UINT) { OnThumbNailPlot(*this); });
  MapUpdate(kCmdThumbnail, [this](CCmdUI& ui) {
    ui.Enable(plottedCount > 0);
    ui.SetCheck(OpenThumbnail() ? 1 : 0);
  });
  // The handlers take the id from their argument or from the update object, so one pair of them
  // serves all four commands.
  for (unsigned id : {kCmdGoToX, kCmdGoToY, kCmdGoToPerformance, kCmdGoToBranch}) {
    MapCommand(id, [this](UINT command) { RunGoToSheet(command); });
    MapUpdate(id, [this](CCmdUI& ui) { ui.Enable(GoToEnabled(ui.m_nID)); });
  }
}

}  // namespace kv
