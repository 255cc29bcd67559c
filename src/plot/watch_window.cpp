/*
 * Shows expressions with their values beside a running analysis and tests breakpoint conditions
 * during it. Both kinds of text take the same path: symbols are expanded, the text is normalized,
 * then compiled for the current analysis and evaluated. Texts, check marks, column width and
 * number format live in the plot view's analysis settings, while the open frame and the compiled
 * breakpoints sit in one static state. CompileBreakpoints must therefore run before
 * EvaluateBreakpoints has anything to test. The dialogs at the end edit the breakpoints and the
 * animation wait, and mark the circuit's document modified.
 */
#include "plot/watch_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/run_expressions.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/messages.h"
#include "core/num_format.h"
#include "core/preferences.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/run_state.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "digital/digital_run.h"
#include "expr/compiled_expression.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "circuit/key_text.h"
#include "platform/frame.h"
#include "platform/resource_registry.h"
#include "platform/window_class.h"
#include "plot/analysis_window.h"
#include "plot/plot_host.h"
#include "ui/circuit_text_view.h"
#include "ui/dialog_bases.h"
#include "ui/num_format.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kMsgNoMemory = 15002, kMsgReported = 15055;
// The accelerator tables of the analysis views (F7, F8) and of the
// analysis plot.
constexpr int kAnalysisViewKeys = 519, kAnalysisPlotKeys = 503;
// A circuit with digital parts compiles its watches and breakpoints with
// the digital names and functions too.
constexpr uint32_t kDigitalWatchFlags = 0x3C840, kAnalogWatchFlags = 0x800;

// There is one instance for the whole program, so at most one Watch window and one set of compiled
// breakpoints exist at a time. The frame pointer only finds the window; CWatchFrame::OnDestroy
// clears it so that it does not outlive the frame.
struct WatchState {
  CWatchFrame* frame = nullptr;
  // The compiled breakpoints of the current analysis (null: not checked).
  std::vector<std::unique_ptr<CompiledExpression>> breakpoints;
};
WatchState& State() {
  static WatchState s;
  return s;
}

WatchSettings& Settings(CG2DDraw& view) { return view.Analysis().watch; }

// The expressions of a run read the run's values: outside a run they are
// given the circuit's present solution while they are compiled and
// evaluated.
class RunValuesInScope {
 public:
  // The run state is sampled once here. The destructor goes by this stored answer, so it removes
  // only a context that this object installed, even if runActive has changed in between.
  explicit RunValuesInScope(CG2DDraw& view) : installed_(!GetRunControl().runActive) {
    if (installed_) InstallRunExpressionContext(&view.Circuit(), view.currentAnalysis);
  }
  ~RunValuesInScope() {
    if (installed_) RemoveRunExpressionContext();
  }

 private:
  bool installed_;
};

// The text of a watch or breakpoint made ready for the compiler: its
// symbols expanded, upper case, runs of signs folded. 0 or 15002.
int PrepareText(CG2DDraw& view, const std::string& text, std::string& out) {
  out = text;
  if (SymbolTable* symbols = view.Symbols()) {
    std::string expanded;
    const int code = symbols->ExpandText(expanded, 1, text, false);
    if (code == kMsgNoMemory) return code;
    // Any failure other than lack of memory keeps the unexpanded text, so the compiler still gets
    // something to judge.
    if (code == 0) out = expanded;
  }
  for (char& c : out) c = UpperChar(c);
  NormalizeSigns(out.data());
  // NormalizeSigns edits the buffer in place as a C string, so the length is taken again from the
  // terminator.
  out.resize(std::strlen(out.c_str()));
  return 0;
}

int Compile(CG2DDraw& view, const std::string& text, CompiledExpression& into) {
  ExpressionCompiler compiler;
  // A negative analysis becomes 0, which keeps the shift below defined. The compiler gets a
  // one-bit mask: analysis 0 passes 1, 1 passes 2 and 2 passes 4.
  const int analysis = std::clamp(view.currentAnalysis, 0, 2);
  compiler.Init(text.c_str(), &into, 1u << analysis, DigitalSimulationPresent() ? kDigitalWatchFlags : kAnalogWatchFlags);
  compiler.pending = true;
  return compiler.Compile();
}

// The window's own format, else the program's default.
NumFormat WatchFormat(const WatchSettings& w) {
  return w.format.empty() ? GetPreferences().watchFormat : NumFormat::FromText(w.format.c_str());
}

}  // namespace

int EvaluateWatchExpression(CG2DDraw& view, const std::string& expression, std::string& text) {
  std::string prepared;
  if (PrepareText(view, expression, prepared)) return kMsgNoMemory;
  // Set before anything can fail, so a compile error, an evaluation error and a result that is not
  // finite all leave this word in the cell.
  text = "error";
  // Declared before expr so that the run values are in place for both compiling and evaluating,
  // and are removed only after expr has been destroyed.
  RunValuesInScope values(view);
  CompiledExpression expr;
  if (Compile(view, prepared, expr) == 0) {
    double result[2] = {0, 0};
    if (expr.Evaluate(result) == 0 && std::isfinite(result[0])) {
      char buffer[kNumberTextSize + 80];
      // A digital result arrives as a double. Going through int64_t first keeps negative values
      // defined: -1 becomes a pattern with all 64 bits set, whereas a direct conversion of a
      // negative double to an unsigned type is undefined.
      if (expr.flags & kExprDigitalText)
        FormatDigitalValue(int(expr.flags), buffer, uint64_t(int64_t(result[0])), MaxLevelInList(expr.tokens));
      else
        FormatNumber(buffer, result[0], WatchFormat(Settings(view)), kFmtDisplaySuffix);
      TrimWhiteSpace(buffer);
      text = buffer;
    }
  }
  // A bad watch reports itself only through its cell, so any error text left by the attempt is
  // dropped here instead of surfacing later.
  ClearErrorText();
  return 0;
}

int CompileBreakpoints(CG2DDraw& view) {
  auto& compiled = State().breakpoints;
  compiled.clear();
  const int analysis = std::clamp(view.currentAnalysis, 0, 2);
  WatchSettings& w = Settings(view);
  auto& texts = w.breakpoints[analysis];
  auto& checks = w.checks[analysis];
  // Keeps the marks parallel to the texts. Marks added by the resize are 0, so a breakpoint
  // without a stored mark counts as unchecked.
  checks.resize(texts.size());
  // Every slot starts null and stays null for an unchecked or blank breakpoint, so index i means
  // the same row in texts, checks and compiled. EvaluateBreakpoints skips the null ones.
  compiled.resize(texts.size());
  RunValuesInScope values(view);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!checks[i] || TrimBlanks(texts[i]).empty()) continue;
    std::string prepared;
    if (PrepareText(view, texts[i], prepared)) {
      // A partly compiled set is never left behind: either all checked breakpoints compile or none
      // is tested.
      compiled.clear();
      ReportMessage("E", kMsgNoMemory);
      return kMsgReported;
    }
    auto expr = std::make_unique<CompiledExpression>();
    if (int code = Compile(view, prepared, *expr)) {
      // The breakpoint is switched off and shown with its error; the run
      // does not start.
      checks[i] = 0;
      ReportMessage("dEM", static_cast<void*>(&view), code, "Breakpoint", texts[i].c_str());
      ClearErrorText();
      compiled.clear();
      return kMsgReported;
    }
    compiled[i] = std::move(expr);
  }
  return 0;
}

// Stops at the first breakpoint whose first result component is not zero, so 0.5 holds as much as
// 1 does. One that fails to evaluate counts as not holding, and the run goes on.
bool EvaluateBreakpoints(CG2DDraw& view) {
  (void)view;
  for (auto& expr : State().breakpoints) {
    if (!expr) continue;
    double result[2] = {0, 0};
    if (expr->Evaluate(result) == 0 && result[0] != 0) return true;
  }
  return false;
}

// ------------------------------------------------------------ CWatchDraw

CWatchDraw::CWatchDraw() {
  windowKind = kKindWatch;
  // F3 asks the analysis plot window to close.
  MapCommand(kCmdRepeatFindOrLeave, [](UINT) {
    // Posted rather than sent, so the plot window closes after this command handler has returned
    // and not from inside it.
    if (CG2DDraw* plot = AnalysisPlotView()) plot->frame->PostMessage(WM_CLOSE);
  });
}

int CWatchDraw::OnCreate() {
  if (CDraw::OnCreate() != 0) return -1;
  if (!list.CreateWindowObj("SysListView32", "",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS,
                            GetClientRect(), this, kListId))
    return -1;
  list.InsertColumn(0, "Expr", LVCFMT_LEFT, 100);
  list.InsertColumn(1, "Value", LVCFMT_LEFT, 60);
  ResizeColumns();
  // Comes last because it needs the list and its columns. The -1 asks for a full fill, including
  // the blank row for a new entry.
  RefreshValues(-1);
  return 0;
}

void CWatchDraw::OnSize(UINT, int cx, int cy) {
  // A size message can arrive before OnCreate has made the list.
  if (!list.IsWindow()) return;
  // With the main window minimized the list keeps its last layout instead of being fitted to a
  // size nobody sees.
  if (CMDIFrameWnd* main = GetMainMDIFrame(); main && main->IsIconic()) return;
  list.MoveWindow(CRect{0, 0, cx, cy});
  ResizeColumns();
}

// The base class gets each message first, then the list keeps its navigation keys, and only what
// is left is looked up in the plot's key tables. Returning false lets the message go on to the
// focused control, which is how typed characters reach the list.
bool CWatchDraw::PreTranslateMessage(MSG& msg) {
  if (CDraw::PreTranslateMessage(msg)) return true;
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  // The keys that move in the list and in a row being edited stay theirs.
  switch (msg.wParam) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_TAB:
      return false;
    default: break;
  }
  // The Watch window stands beside its analysis plot: the plot's keys
  // (Cursor mode F8, Auto Scale F6, the tags and Go To) act on the plot.
  CG2DDraw* plot = AnalysisPlotView();
  if (!plot) return false;
  // The tables are searched in this order, so the view's own binding wins where both define the
  // same key.
  for (const int id : {kAnalysisViewKeys, kAnalysisPlotKeys})
    if (const AccelTable* table = FindAccelTable(id))
      if (const UINT command = table->Find(int(msg.wParam), unsigned(msg.lParam))) {
        // The 1 in the high word marks the command as coming from an accelerator, as WM_COMMAND
        // does for a real one.
        plot->SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
        return true;
      }
  return false;
}

void CWatchDraw::OnSetFocus(CWnd*) {
  if (list.IsWindow()) list.SetFocus();
}

void CWatchDraw::ResizeColumns() {
  CG2DDraw* plot = AnalysisPlotView();
  if (!plot || !list.IsWindow()) return;
  const int width = GetClientRect().Width();
  const int percent = Settings(*plot).widthPercent[analysis];
  // The extra half percent keeps the stored value steady when the header reports the width back to
  // OnNotify, which truncates. For 60 percent of 333 pixels this gives 201, and 201 * 100 / 333 is
  // 60 again; without the half it would be 199, which reads back as 59.
  const int first = int((percent + 0.5) * width * 0.01);
  list.SetColumnWidth(0, first);
  // At 100 percent the first column can exceed the window by the added half: 301 of 300 pixels
  // would leave -1 here.
  list.SetColumnWidth(1, std::max(0, width - first));
}

void CWatchDraw::RefreshValues(int start) {
  CG2DDraw* plot = AnalysisPlotView();
  if (!plot || !list.IsWindow()) return;
  const std::vector<std::string>& expressions = Settings(*plot).expressions[analysis];
  // The return code is dropped on purpose of display: when memory runs out the text stays empty
  // and the cell is blank, while other failures show as "error".
  auto valueOf = [&](const std::string& e) {
    std::string text;
    EvaluateWatchExpression(*plot, e, text);
    return text;
  };
  if (start >= 0) {
    // The blank last row has no expression, so a request for it changes nothing.
    if (size_t(start) < expressions.size()) {
      list.SetItemText(start, 0, expressions[size_t(start)]);
      list.SetItemText(start, 1, valueOf(expressions[size_t(start)]));
    }
    return;
  }
  // Read before the rows are deleted, because the focus goes with them.
  const int focused = list.GetNextItem(-1, LVNI_FOCUSED);
  list.DeleteAllItems();
  int row = 0;
  for (const std::string& e : expressions) {
    list.InsertItem(row, e);
    list.SetItemText(row, 1, valueOf(e));
    ++row;
  }
  // The empty last row takes a new expression.
  list.InsertItem(row, "");
  // The row counter now equals the index of the blank row. With two expressions it is 2, so a
  // focus on row 5 falls back to 2, and no focus (-1) becomes row 0.
  const int keep = std::clamp(focused, 0, row);
  list.SetItemState(keep, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

// What an edit does depends on the row and the text: text on the blank last row adds an
// expression, an emptied row deletes its expression, and anything else replaces it. Adding and
// deleting shift the rows, so they refill the list; a replacement refreshes one row.
void CWatchDraw::EndLabelEdit(int row, const std::string& typed) {
  CG2DDraw* plot = AnalysisPlotView();
  if (!plot || row < 0) return;
  std::vector<std::string>& expressions = Settings(*plot).expressions[analysis];
  const std::string text = TrimBlanks(typed);
  if (size_t(row) >= expressions.size()) {
    if (text.empty()) return;
    expressions.push_back(text);
    RefreshValues(-1);
  } else if (text.empty()) {
    expressions.erase(expressions.begin() + row);
    RefreshValues(-1);
  } else {
    expressions[size_t(row)] = text;
    RefreshValues(row);
  }
  OnDocumentChanged();
  // Moves on to the next row so that entries can be typed one after another. With two expressions,
  // finishing row 1 selects the blank row 2; the cap keeps the selection on the last row when
  // there is nothing below.
  const int next = std::min(row + 1, list.GetItemCount() - 1);
  list.SetItemState(next, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

LRESULT CWatchDraw::OnNotify(WPARAM wParam, LPARAM lParam) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header || UINT(wParam) != kListId) return CDraw::OnNotify(wParam, lParam);
  CG2DDraw* plot = AnalysisPlotView();
  if (!plot) return 0;
  std::vector<std::string>& expressions = Settings(*plot).expressions[analysis];
  const int focused = list.GetNextItem(-1, LVNI_FOCUSED);
  switch (header->code) {
    case LVN_ENDLABELEDIT: {
      auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
      if (!info->cancelled) EndLabelEdit(info->iItem, info->text);
      return 0;
    }
    case LVN_KEYDOWN: {
      const auto* info = reinterpret_cast<NMLVKEYDOWN*>(lParam);
      const int key = info->wVKey;
      // An index equal to the size is the blank row and is let through, because typing there
      // starts a new expression.
      if (focused < 0 || size_t(focused) > expressions.size()) return 0;
      if (key == VK_DELETE && size_t(focused) < expressions.size()) {
        expressions.erase(expressions.begin() + focused);
        RefreshValues(-1);
        // Selects the expression that moved into the deleted place, or the new last one: deleting
        // row 2 of three selects row 1. When none is left, the blank row chosen by RefreshValues
        // stays selected.
        const int keep = std::min(focused, int(expressions.size()) - 1);
        if (keep >= 0) list.SetItemState(keep, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        OnDocumentChanged();
      } else if (!info->text.empty() && info->text != " ") {
        // A character typed on a row (a blank aside) starts editing it with
        // that character; function keys and chords type nothing.
        if (CControl* edit = list.EditLabel(focused)) {
          edit->SetWindowText(info->text);
          // Puts the caret behind the character with nothing selected, so the next key extends the
          // text instead of replacing it.
          edit->SetEditSel(int(info->text.size()), int(info->text.size()));
        }
      }
      return 0;
    }
    case NM_DBLCLK:
      if (focused >= 0) list.EditLabel(focused);
      return 0;
    case NM_RETURN:
      if (focused >= 0 && focused + 1 < list.GetItemCount())
        list.SetItemState(focused + 1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
      return 0;
    case LVN_COLUMNCLICK:
      if (reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem == 0) {
        // Sorts the stored list itself and not just its display. The comparison ignores ASCII
        // case, and the stable sort keeps entries that differ only in case in their present order.
        std::stable_sort(expressions.begin(), expressions.end(),
                         [](const std::string& a, const std::string& b) { return AsciiUpperString(a) < AsciiUpperString(b); });
        RefreshValues(-1);
      }
      return 0;
    case HDN_ITEMCHANGED: {
      auto* h = reinterpret_cast<NMHEADER*>(lParam);
      const int width = GetClientRect().Width();
      // Only the divider after the first column sets the split, and the width test guards the
      // division. A column of 150 in a window of 300 stores 50; the clamp keeps the result between
      // 1 and 100.
      if (h->iItem == 0 && width > 0)
        Settings(*plot).widthPercent[analysis] = std::clamp(h->cxy * 100 / width, 1, 100);
      return 0;
    }
    default:
      return 0;
  }
}

void CWatchDraw::OnDocumentChanged() {
  // When docView is null or not a circuit view the cast gives null and nothing is marked.
  if (auto* doc = dynamic_cast<CCTDraw*>(GetUiState().analysis.docView)) doc->MarkModified();
}

void CWatchDraw::ShowProperties() {
  CG2DDraw* plot = AnalysisPlotView();
  if (!plot) return;
  WatchSettings& w = Settings(*plot);
  // The dialog works on this copy, so cancelling leaves the settings as they were. Once OK stores
  // the text, it takes precedence over the program's default in WatchFormat.
  NumFormat format = WatchFormat(w);
  CFormatDlg dialog(GetMainMDIFrame(), &format);
  if (dialog.DoModal() != IDOK) return;
  w.format = format.text;
  RefreshValues(-1);
  OnDocumentChanged();
}

// ----------------------------------------------------------- CWatchFrame

CWatchFrame::CWatchFrame() {
  windowKind = kKindWatch;
  view = &view_;
  view_.frame = this;
}

// Members are destroyed after this body and before the base class, so the pointer is cleared first
// to keep the base destructor from meeting a view that is already gone.
CWatchFrame::~CWatchFrame() { view = nullptr; }

void CWatchFrame::OnDestroy() {
  if (State().frame == this) State().frame = nullptr;
  // The view is a member of this frame, so it must leave the window list before the frame goes
  // away.
  GetDocWindowList().Remove(&view_);
  CMDIFrame::OnDestroy();
}

CWatchFrame* WatchWindow() { return State().frame; }

CWatchFrame* OpenWatchWindow() {
  CG2DDraw* plot = AnalysisPlotView();
  AnalysisContext& a = GetUiState().analysis;
  if (!plot || a.currentAnalysis < 0) return nullptr;
  WatchState& s = State();
  if (!s.frame) {
    WindowClass cls;
    cls.name = "watch";
    RegisterWindowClass(cls);
    auto* frame = new CWatchFrame();
    // Must precede CreateFrame, because the view's OnCreate fills the list from the expressions of
    // this analysis. An already open window keeps the analysis it was made for.
    frame->WatchView()->analysis = a.currentAnalysis;
    if (!frame->CreateFrame("watch", "Watch")) {
      delete frame;
      return nullptr;
    }
    s.frame = frame;
  }
  CMDIFrameWnd* main = GetMainMDIFrame();
  if (!main) return s.frame;
  const CRect c = main->MDIClient().GetClientRect();
  // In a client area of 1200 by 800 the circuit gets 600 by 600 at the top left, the Watch window
  // the 600 by 200 below it, and the plot the right half at full height.
  const int w = c.Width(), h = c.Height();
  auto place = [](CMDIFrame* f, const CRect& r) {
    if (!f || !f->IsWindow()) return;
    f->ShowWindow(SW_RESTORE);
    f->MoveWindow(r);
  };
  // Nothing stays maximised, or the window activated next would be
  // maximised in its turn: the new window is shown in its normal state
  // once the others are.
  place(a.docFrame, {0, 0, w / 2, 3 * h / 4});
  place(a.plotFrame, {w / 2, 0, w, h});
  s.frame->ShowWindow(SW_SHOWNORMAL);
  place(s.frame, {0, 3 * h / 4, w / 2, h});
  s.frame->WatchView()->ResizeColumns();
  return s.frame;
}

void RefreshWatchWindow() {
  if (CWatchFrame* f = State().frame; f && f->IsWindow()) f->WatchView()->RefreshValues(-1);
}

void CloseWatchWindow() {
  if (CWatchFrame* f = State().frame; f && f->IsWindow()) f->DestroyWindow();
  State().frame = nullptr;
  // The compiled expressions belong to the analysis that ended, so they are dropped whether or not
  // a window was open.
  State().breakpoints.clear();
}

// ------------------------------------------------------- Breakpoints dialog

namespace {

constexpr UINT kBreakpointsDialog = 1080, kBreakAtEdit = 1087, kBreakpointList = 1081, kRemoveButton = 1085,
               kRemoveAllButton = 1086;

// Edits copies of the texts and marks; the settings change only in OnOK. The two vectors stay
// parallel, and the list shows them row for row with one blank row behind, so a selected index
// equal to their size means a new breakpoint.
class CBreakpointsDlg : public CDialog2 {
 public:
  CBreakpointsDlg(CG2DDraw& view, CWnd* parent)
      : CDialog2(kBreakpointsDialog, nullptr, parent), view_(view), analysis_(std::clamp(view.currentAnalysis, 0, 2)) {
    const WatchSettings& w = view.Analysis().watch;
    texts_ = w.breakpoints[analysis_];
    checks_ = w.checks[analysis_];
    checks_.resize(texts_.size());
  }

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // Break at offers the variables menu on a right click.
    GiveVariablesMenu(*this, kBreakAtEdit, breakAt_, view_, analysis_);
    Fill(0);
    ShowSelected();
    if (CWnd* edit = GetDlgItem(kBreakAtEdit)) edit->SetFocus();
    // False tells the dialog manager that the focus has already been set.
    return false;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Fill and ShowSelected change the controls from code, which can send the same notifications
    // as the user's actions. Without this guard, loading the edit field would count as typing.
    if (filling_) return true;
    if (id == kBreakpointList && code == LBN_SELCHANGE) {
      ShowSelected();
      return true;
    }
    if (id == kBreakpointList && code == CLBN_CHKCHANGE) {
      // A check mark toggled on its own takes effect too.
      CControl* list = List();
      // Rereads every mark instead of finding the one that changed. The loop ends at the stored
      // texts, so a mark on the blank row is ignored.
      for (size_t i = 0; i < texts_.size(); ++i) checks_[i] = uint8_t(list->GetItemCheck(int(i)) ? 1 : 0);
      MarkModified();
      return true;
    }
    if (id == kBreakAtEdit && code == EN_CHANGE) {
      Typed(TrimBlanks(GetDlgItemText(kBreakAtEdit)));
      return true;
    }
    if (id == kRemoveButton && code == BN_CLICKED) {
      Remove();
      return true;
    }
    if (id == kRemoveAllButton && code == BN_CLICKED) {
      texts_.clear();
      checks_.clear();
      Fill(0);
      ShowSelected();
      MarkModified();
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }

  // The settings are written first because CompileBreakpoints reads them and not the dialog's
  // copies. If a breakpoint fails to compile, its mark is cleared in the settings after the dialog
  // has accepted its input.
  void OnOK() override {
    WatchSettings& w = view_.Analysis().watch;
    w.breakpoints[analysis_] = texts_;
    w.checks[analysis_] = checks_;
    State().breakpoints.clear();
    CDialog2::OnOK();
    CompileBreakpoints(view_);
  }

 private:
  CControl* List() { return static_cast<CControl*>(GetDlgItem(kBreakpointList)); }
  // No selection counts as row 0, so callers get an index that is never negative but must still
  // compare it with the size.
  int Selected() {
    const int sel = List()->GetCurSel();
    return sel < 0 ? 0 : sel;
  }
  // The list again: every breakpoint with its mark, then one empty line.
  void Fill(int select) {
    filling_ = true;
    CControl* list = List();
    list->ResetContent();
    for (size_t i = 0; i < texts_.size(); ++i) {
      list->AddString(texts_[i]);
      list->SetItemCheck(int(i), checks_[i]);
    }
    list->AddString("");
    list->SetCurSel(std::clamp(select, 0, list->GetCount() - 1));
    filling_ = false;
  }
  void ShowSelected() {
    filling_ = true;
    const int sel = Selected();
    SetDlgItemText(kBreakAtEdit, size_t(sel) < texts_.size() ? texts_[size_t(sel)] : std::string());
    filling_ = false;
  }
  // Runs on each change of the edit field. The first character on the blank row adds a checked
  // breakpoint, and Fill selects the same index again, so the next character updates that entry
  // instead of adding another.
  void Typed(const std::string& text) {
    const int sel = Selected();
    if (size_t(sel) >= texts_.size()) {
      if (text.empty()) return;
      texts_.push_back(text);
      checks_.push_back(1);
    } else if (text.empty()) {
      texts_.erase(texts_.begin() + sel);
      checks_.erase(checks_.begin() + sel);
    } else {
      texts_[size_t(sel)] = text;
      // Takes the mark from the list, since Fill is about to rebuild the rows from checks_.
      checks_[size_t(sel)] = uint8_t(List()->GetItemCheck(sel) ? 1 : 0);
    }
    Fill(sel);
    MarkModified();
  }
  void Remove() {
    const int sel = Selected();
    if (size_t(sel) < texts_.size()) {
      texts_.erase(texts_.begin() + sel);
      checks_.erase(checks_.begin() + sel);
    }
    // The same index now names the following breakpoint, or the blank row if the last one was
    // removed.
    Fill(std::min(sel, int(texts_.size())));
    ShowSelected();
    MarkModified();
  }
  void MarkModified() {
    if (auto* doc = dynamic_cast<CCTDraw*>(GetUiState().analysis.docView)) doc->MarkModified();
  }

  CG2DDraw& view_;
  int analysis_;
  CMenuEdit breakAt_;
  std::vector<std::string> texts_;
  std::vector<uint8_t> checks_;
  bool filling_ = false;
};

// ---------------------------------------------------- Animate Options dialog

constexpr UINT kAnimateDialog = 17360, kDontWait = 17361, kWaitKey = 17362, kWaitDelay = 17363, kDelayEdit = 10,
               kDelayLabel = 101;

// F2 ends it with OK and starts the run, as in the Stepping dialog.
class CAnimateOptionsDlg : public CRunKeyDialog {
 public:
  CAnimateOptionsDlg(PlotWindowSettings& keys, CWnd* parent)
      : CRunKeyDialog(kAnimateDialog, nullptr, parent), keys_(keys) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    const int mode = std::clamp(keys_.animateWait, 0, 2);
    // The three button ids are consecutive, so the mode is an offset from the first: mode 2 checks
    // 17361 + 2 = 17363. The clamp keeps a stray stored value inside the group.
    CheckRadioButton(kDontWait, kWaitDelay, kDontWait + UINT(mode));
    char text[40];
    // The stored integer is in thousandths of what the field shows: 1500 appears as 1.5, and OnOK
    // turns 1.5 back into 1500. Finer fractions are cut off there, so 0.2505 stores 250.
    FormatC(text, sizeof text, "%g", keys_.animateWaitTime * 0.001);
    SetDlgItemText(kDelayEdit, text);
    EnableDelay();
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam);
    const bool handled = CRunKeyDialog::OnCommand(wParam, lParam);
    // Runs after the base class has handled the click, so the delay field follows the button that
    // is checked now.
    if (id >= kDontWait && id <= kWaitDelay) EnableDelay();
    return handled;
  }
  void OnOK() override {
    keys_.animateWaitTime = int(std::trunc(AtofC(GetDlgItemText(kDelayEdit).c_str()) * 1000.0));
    keys_.animateWait = IsDlgButtonChecked(kWaitDelay) ? 2 : IsDlgButtonChecked(kWaitKey) ? 1 : 0;
    if (auto* doc = dynamic_cast<CCTDraw*>(GetUiState().analysis.docView)) doc->MarkModified();
    CDialog2::OnOK();
  }

 private:
  void EnableDelay() {
    const bool delay = IsDlgButtonChecked(kWaitDelay) != 0;
    for (UINT id : {kDelayEdit, kDelayLabel})
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(delay);
  }
  PlotWindowSettings& keys_;
};

}  // namespace

int RunBreakpointsDialog() {
  CG2DDraw* plot = AnalysisPlotView();
  if (!plot || GetUiState().analysis.currentAnalysis < 0) return IDCANCEL;
  CBreakpointsDlg dialog(*plot, GetMainMDIFrame());
  return dialog.DoModal();
}

int RunAnimateOptionsDialog() {
  CG2DDraw* plot = AnalysisPlotView();
  // With no analysis view or no current analysis there is nothing to edit, and the caller sees the
  // same result as a cancelled dialog.
  if (!plot || GetUiState().analysis.currentAnalysis < 0) return IDCANCEL;
  // The plot window's keys: the circuit keeps them when the analysis ends.
  CAnimateOptionsDlg dialog(plot->windowKeys, GetMainMDIFrame());
  return dialog.DoModal();
}

}  // namespace kv
