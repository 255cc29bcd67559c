/*
 * Shows the state of a run (node voltages, inductor currents and digital levels) in a modeless
 * window and writes edits straight into the engine's global vectors. A fixed set of field rows
 * scrolls over lists that may be longer: FillLists copies state into the fields, StoreEdit takes a
 * field back when it loses the focus, and both use item firstRow + row + 1. Items count from 1,
 * and the inductor currents follow the node voltages in the same solution vector. Buttons clear
 * the state, exchange it with a file, print it or turn it into .IC statements. TheEditor holds the
 * one open window.
 */
#include "plot/state_variables_dialog.h"

#include <algorithm>
#include <cstdio>

#include "analysis/ac_run.h"
#include "analysis/limits_fields.h"
#include "analysis/state_file.h"
#include "analysis/transient_run.h"
#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/run_memory.h"
#include "core/run_state.h"
#include "core/text_stream.h"
#include "core/value_lists.h"
#include "devices/inductor.h"
#include "digital/digital_netlist.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "netlist/build_state.h"
#include "netlist/digital_build.h"
#include "netlist/netlist_circuit.h"
#include "platform/menu.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "ui/circuit_text_view.h"
#include "ui/file_dialogs.h"
#include "ui/page_text.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kDialogTemplate = 5400, kScrollBar = 5401, kTitleLine = 5413;
constexpr UINT kClearButton = 5402, kReadButton = 5403, kWriteButton = 5404, kPrintButton = 5405, kIcButton = 5406;
constexpr UINT kCloseButton = 23;
// A field's id is its base plus its row, and StoreEdit gets the row back as id % 100. The bases
// must therefore stay multiples of 100, with fewer than 100 rows.
constexpr UINT kNodeLabel = 100, kNodeEdit = 200, kInductorLabel = 300, kInductorEdit = 400, kLevelLabel = 500,
               kLevelEdit = 600;
constexpr UINT kGroups[] = {5407, 5408, 5409};
constexpr UINT kStateFileFilter = 10144;
constexpr UINT kPromptVoltage = 5410, kPromptCurrent = 5411, kPromptLevel = 5412;
constexpr int kMsgIcQuestion = 13660;

// Returns a reference so that opening and destroying the window can set it. Null means that no
// editor is open.
CStateVariablesDlg*& TheEditor() {
  static CStateVariablesDlg* editor = nullptr;
  return editor;
}
CPoint& SavedPosition() {
  static RunMemory<CPoint> p{-1, -1};
  return *p;
}

int AnalogCount() { return gCircuit.nodeCount; }
int InductorCount() { return gCircuit.inductorCount; }
// Without a digital part the count is 0, so loops over the digital nodes do not touch gDigital's
// vectors.
int DigitalCount() { return gDigital.exists ? gDigital.nodeCount : 0; }

std::string AnalogName(int i) {
  const BuildState& st = GetBuildState();
  return i >= 0 && size_t(i) < st.nodeNames.size() ? st.nodeNames[size_t(i)] : std::string("mem error");
}

const InductorRecord* InductorAt(int i) {
  // branchOffset counts from 1 like the rows, so the same i finds the record here and, added to
  // the node count, its current in the solution.
  for (DeviceRecord* r = DeviceListTable[InductorList].head; r; r = r->next)
    if (static_cast<InductorRecord*>(r)->branchOffset == i) return static_cast<InductorRecord*>(r);
  return nullptr;
}

// An inductor by its part; the windings of a two-winding part by the part's
// name and ".LP" (the first) or ".LS".
std::string InductorName(int i) {
  const InductorRecord* l = InductorAt(i);
  if (!l) return {};
  const auto* part = static_cast<const SpicePart*>(l->part);
  if (part && part->kind == kKindTransformer) {
    const std::string* name = part->Attribute("PART");
    bool first = true;
    // Both windings share one part. If a record before this one in the list has the same part,
    // this is the second winding and is named ".LS".
    for (DeviceRecord* r = DeviceListTable[InductorList].head; r && r != l; r = r->next)
      if (r->part == l->part) first = false;
    return (name ? *name : l->partName) + (first ? ".LP" : ".LS");
  }
  return l->partName;
}

std::string DigitalName(int i) { return i >= 1 && i <= DigitalCount() ? DigitalNodeName(i) : std::string(); }

std::string ValueText(double v) {
  char text[40];
  // 1.5 becomes "+1.50000e+00", 12 characters, which fits the 13 that OnPrint sets aside for a
  // value.
  FormatC(text, sizeof text, "%+.5e", v);
  return text;
}

// The solution vectors a voltage (3) or a current (2) goes into.
void StoreSolution(int equation, double v, int vectors) {
  EngineState& E = gEngine;
  std::vector<double>* all[] = {&E.Solution, &E.PrevSolution, &E.PrevSolution2};
  // The vectors are taken in the order of the list above, so a current, with 2, leaves
  // PrevSolution2 as it is. An equation beyond a vector's end is skipped.
  for (int k = 0; k < vectors; ++k)
    if (size_t(equation) < all[k]->size()) (*all[k])[size_t(equation)] = v;
}

double SolutionValue(int equation) {
  const std::vector<double>& s = gEngine.Solution;
  // An equation outside the vector reads as 0, so the lists can be filled even when the solution
  // is shorter than the counts.
  return equation >= 0 && size_t(equation) < s.size() ? s[size_t(equation)] : 0.0;
}

// Where state variables files are kept: the document's name with TOP.
std::string DefaultStateFileName() {
  CG2DDraw* view = AnalysisPlotView();
  return view ? view->StateFilePath() : std::string();
}

}  // namespace

CStateVariablesDlg* StateVariablesEditor() { return TheEditor(); }

// The longest of the three lists sets the number of rows; the shorter ones leave their fields
// blank.
int CStateVariablesDlg::RowCount() { return std::max({AnalogCount(), InductorCount(), DigitalCount()}); }

CStateVariablesDlg::CStateVariablesDlg(int analysis)
    : CDialog2(kDialogTemplate, &SavedPosition(), nullptr), analysis_(analysis) {}

bool CStateVariablesDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  const int rows = RowCount();
  // The row scroll bar right of the groups.
  CRect bar{352, 20, 364, 124};
  MapDialogRect(bar);
  CreateControl("ScrollBar", "", unsigned(WS_CHILD) | unsigned(WS_VISIBLE) | unsigned(SBS_VERT), bar, kScrollBar);
  // A short list: the rows below it go, and the dialog shrinks by them.
  if (rows < kVisibleRows) {
    CControl* first = GetDlgItem(kNodeEdit);
    CControl* second = GetDlgItem(kNodeEdit + 1);
    // The distance between rows is measured on the real controls, so it is right for the current
    // font. Without both controls it is 0 and nothing is moved.
    const int pitch = first && second ? second->GetWindowRect().top - first->GetWindowRect().top : 0;
    for (int r = rows; r < kVisibleRows; ++r)
      for (UINT base : {kNodeLabel, kNodeEdit, kInductorLabel, kInductorEdit, kLevelLabel, kLevelEdit})
        ShowDlgItem(base + UINT(r), false);
    // With 5 rows too many and a pitch of 20 pixels, the buttons move up and the dialog shrinks by
    // 100 pixels.
    const int shift = (kVisibleRows - rows) * pitch;
    for (UINT id : {kCloseButton, kClearButton, kReadButton, kWriteButton, kPrintButton, kIcButton, UINT(9)})
      if (CControl* c = GetDlgItem(id)) {
        CRect r = c->GetWindowRect();
        c->MoveWindow(CRect{r.left, r.top - shift, r.right, r.bottom - shift}, false);
      }
    // The groups end below their last row's label.
    for (UINT id : kGroups)
      if (CControl* g = GetDlgItem(id)) {
        CRect r = g->GetWindowRect();
        // The maximum with 1 keeps the row index from going below 0 when there are no rows.
        const CControl* last = GetDlgItem(kNodeLabel + UINT(std::max(rows, 1) - 1));
        r.bottom = last ? last->GetWindowRect().bottom + 10 : r.bottom - shift;
        g->MoveWindow(r, false);
      }
    CRect me = GetWindowRect();
    MoveWindow(CRect{me.left, me.top, me.right, me.bottom - shift}, false);
  }
  // A DC sweep's state is its own: nothing to clear, read, write or turn
  // into initial conditions.
  if (analysis_ == 2)
    for (UINT id : {kClearButton, kReadButton, kWriteButton, kIcButton}) EnableDlgItem(id, false);
  if (CControl* bar = GetDlgItem(kScrollBar)) {
    if (rows > kVisibleRows) {
      // The scroll position is the value of firstRow, so the largest one puts the last item in the
      // bottom row.
      bar->SetScrollRange(SB_CTL, 0, rows - kVisibleRows);
      bar->SetScrollPos(SB_CTL, 0);
    } else {
      bar->ShowWindow(SW_HIDE);
    }
  }
  FillLists();
  if (GetUiState().promptsOn) promptBar.AttachToDialog(this);
  return true;
}

std::string CStateVariablesDlg::TitleText() const {
  const TransientRunState& T = GetTransientRun();
  // A time is shown for analysis 0 once the run has reached tMin; before that, and for the other
  // analyses, the values are headed as an operating point.
  if (analysis_ != 0 || gEngine.SimTime < T.tMin) return "Operating Point State Variables";
  char text[64];
  FormatC(text, sizeof text, "Time =%g", gEngine.SimTime);
  return text;
}

void CStateVariablesDlg::FillLists() {
  // Changing or disabling fields can make one of them lose the focus, and OnCommand would then
  // store a half-filled row. The flag holds that off until the end.
  filling_ = true;
  const int rows = std::min(RowCount(), kVisibleRows);
  const int analog = AnalogCount(), inductors = InductorCount(), digital = DigitalCount();
  // Digital nodes count from 1, so slot 0 of nodeState is not one of them and the size is one too
  // high.
  const int states = gDigital.exists ? int(gDigital.nodeState.size()) - 1 : 0;
  for (int r = 0; r < rows; ++r) {
    // With firstRow at 10, row 2 shows item 13. StoreEdit uses the same sum, and the two must stay
    // alike.
    const int i = firstRow + r + 1;
    SetDlgItemText(kNodeLabel + UINT(r), i <= analog ? AnalogName(i) : "");
    SetDlgItemText(kNodeEdit + UINT(r), i <= analog ? ValueText(SolutionValue(i)) : "");
    EnableDlgItem(kNodeEdit + UINT(r), i <= analog);
    SetDlgItemText(kInductorLabel + UINT(r), i <= inductors ? InductorName(i) : "");
    // With 5 nodes, the current of inductor 2 is in slot 7 of the solution.
    SetDlgItemText(kInductorEdit + UINT(r), i <= inductors ? ValueText(SolutionValue(analog + i)) : "");
    EnableDlgItem(kInductorEdit + UINT(r), i <= inductors);
    SetDlgItemText(kLevelLabel + UINT(r), i <= digital ? DigitalName(i) : "");
    std::string level;
    if (i <= digital && size_t(i) < gDigital.nodeState.size()) level = std::string(1, DigitalStateToChar(gDigital.nodeState[size_t(i)]));
    SetDlgItemText(kLevelEdit + UINT(r), level);
    EnableDlgItem(kLevelEdit + UINT(r), i <= states);
    // The edits of a DC sweep only show.
    if (analysis_ == 2)
      for (UINT base : {kNodeEdit, kInductorEdit, kLevelEdit}) EnableDlgItem(base + UINT(r), false);
  }
  SetDlgItemText(kTitleLine, TitleText());
  filling_ = false;
}

void CStateVariablesDlg::StoreEdit(UINT id) {
  std::string text = GetDlgItemText(id);
  if (text.size() > 49) text.resize(49);
  // Id 203 gives row 3, and with firstRow at 10 that is item 14.
  const int r = int(id % 100);
  const int i = firstRow + r + 1;
  const int analog = AnalogCount();
  if (id >= kNodeEdit && id < kNodeEdit + kVisibleRows) {
    if (i > analog) return;
    const double v = ParseValue(text.c_str());
    // The comparison comes before the store, as SolutionValue would give the new value afterwards.
    if (v != SolutionValue(i)) MarkOperatingPointSettingsEdited();
    StoreSolution(i, v, 3);
    // The field is rewritten from the stored value, so the user sees what was understood, in the
    // usual format.
    SetDlgItemText(id, ValueText(SolutionValue(i)));
  } else if (id >= kInductorEdit && id < kInductorEdit + kVisibleRows) {
    if (i > InductorCount()) return;
    const double v = ParseValue(text.c_str());
    if (v != SolutionValue(analog + i)) MarkOperatingPointSettingsEdited();
    StoreSolution(analog + i, v, 2);
    SetDlgItemText(id, ValueText(SolutionValue(analog + i)));
  } else if (id >= kLevelEdit && id < kLevelEdit + kVisibleRows) {
    if (i > DigitalCount() || size_t(i) >= gDigital.nodeState.size() || text.empty()) return;
    // The first character alone decides. One that is no level leaves the state alone and the old
    // level is put back into the field.
    const int level = StateCharIndex(text[0]);
    if (level < 0) {
      SetDlgItemText(id, std::string(1, DigitalStateToChar(gDigital.nodeState[size_t(i)])));
      return;
    }
    // The level changes; the node keeps its strength.
    const DigitalState before = gDigital.nodeState[size_t(i)];
    // The lowest three bits are the level, the bits above them the strength. A state of 26 has 24
    // above them, so level 1 gives 25.
    const DigitalState now = DigitalState((before & ~7u) | unsigned(level));
    if (now != before) MarkOperatingPointSettingsEdited();
    // All three vectors get the new state, so none is left with the old one.
    for (auto* v : {&gDigital.nodeState, &gDigital.nodePrevious, &gDigital.nodePending})
      if (size_t(i) < v->size()) (*v)[size_t(i)] = now;
    SetDlgItemText(id, std::string(1, DigitalStateToChar(now)));
  }
}

bool CStateVariablesDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // The range of ids also covers the labels between the groups of edits, which StoreEdit passes
  // over. The remainder test keeps out ids beyond the last row.
  if (code == EN_KILLFOCUS && !filling_ && id >= kNodeEdit && id < kLevelEdit + kVisibleRows && id % 100 < kVisibleRows) {
    StoreEdit(id);
    return true;
  }
  if (code == BN_CLICKED) switch (id) {
      case kCloseButton: OnClose(); return true;
      case kClearButton: OnClear(); return true;
      case kReadButton: OnRead(); return true;
      case kWriteButton: OnWrite(); return true;
      case kPrintButton: OnPrint(); return true;
      case kIcButton: OnInitialConditions(); return true;
      default: break;
    }
  return CDialog2::OnCommand(wParam, lParam);
}

void CStateVariablesDlg::OnActivate(UINT state, CWnd*) {
  if (state != WA_INACTIVE) GetUiState().activeModeless = this;
}

void CStateVariablesDlg::ScrollTo(int first) {
  // Requests past either end are brought back here, so OnVScroll need not check them. A list that
  // fits the window gives an upper limit of 0.
  first = std::clamp(first, 0, std::max(0, RowCount() - kVisibleRows));
  if (first == firstRow) return;
  // firstRow has to change before FillLists, which works out the items from it.
  firstRow = first;
  if (CControl* bar = GetDlgItem(kScrollBar)) bar->SetScrollPos(SB_CTL, firstRow);
  FillLists();
}

void CStateVariablesDlg::OnVScroll(UINT code, UINT pos, CWnd*) {
  switch (code) {
    case SB_LINEUP: ScrollTo(firstRow - 1); break;
    case SB_LINEDOWN: ScrollTo(firstRow + 1); break;
    case SB_PAGEUP: ScrollTo(firstRow - 7); break;
    case SB_PAGEDOWN: ScrollTo(firstRow + 7); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: ScrollTo(int(pos)); break;
    default: break;
  }
}

bool CStateVariablesDlg::OnSetCursor(CWnd* window, UINT, UINT) {
  if (!promptBar.IsWindow() || !promptBar.IsWindowVisible() || !window || window == this) return false;
  const UINT id = window->GetDlgCtrlID();
  UINT prompt = UINT(HelpIdFromControl(this, window));
  if (id >= kNodeEdit && id < kNodeEdit + kVisibleRows) prompt = kPromptVoltage;
  else if (id >= kInductorEdit && id < kInductorEdit + kVisibleRows) prompt = kPromptCurrent;
  else if (id >= kLevelEdit && id < kLevelEdit + kVisibleRows) prompt = kPromptLevel;
  promptBar.ShowPrompt(prompt);
  // False in all cases: the prompt is a side effect, and the cursor is left to the usual handling.
  return false;
}

void CStateVariablesDlg::OnClear() {
  // Cleared now, also under "Leave".
  GetTransientRun().stateMode = 0;
  ClearRunState();
  // The fields still show the old values after the clear, so they are filled again.
  FillLists();
  MarkOperatingPointSettingsEdited();
}

void CStateVariablesDlg::OnRead() {
  std::string name = DefaultStateFileName();
  // Cancelling, or an empty name, returns before anything has been cleared.
  if (!FileOpenDialog(this, nullptr, name, kStateFileFilter, "Open States Variables") || name.empty()) return;
  GetTransientRun().stateMode = 0;
  // The state is cleared before the file is read, so a value the file does not set stays cleared
  // instead of keeping its old content. After a failed read the former state is gone too, and the
  // lists below show what there is.
  ClearRunState();
  if (int e = StateFile(false, name, analysis_ == 0, GetTransientRun().maxStep))
    ReportMessage("ME", "File:", name.c_str(), e);
  FillLists();
  MarkOperatingPointSettingsEdited();
}

void CStateVariablesDlg::OnWrite() {
  std::string name = DefaultStateFileName();
  if (!FileSaveDialogSimple(this, nullptr, name, kStateFileFilter, nullptr) || name.empty()) return;
  // The maximum time step of the limits fills a step history of zeros.
  double maxStep = 0.0;
  if (CG2DDraw* view = AnalysisPlotView())
    EvaluateLimitsField(view->Analysis().transient, 1, view->Symbols(), &maxStep, nullptr, nullptr, nullptr);
  // A state with no time step gets half the maximum step, 5e-7 for a limit of 1e-6. This changes
  // the engine itself, not just the file. Without a plot view maxStep stays 0 and so does the
  // step.
  if (gEngine.TimeStep == 0.0) gEngine.TimeStep = 0.5 * maxStep;
  if (int e = StateFile(true, name, analysis_ == 0, maxStep)) ReportMessage("ME", "File:", name.c_str(), e);
  MarkOperatingPointSettingsEdited();
}

void CStateVariablesDlg::OnPrint() {
  CG2DDraw* view = AnalysisPlotView();
  CDraw* doc = GetUiState().analysis.docView;
  if (!view || !doc) return;
  // The document's title serves as the path, and its extension, if it has one after the last
  // separator, gives way to ".SVV".
  std::string path = doc->GetTitle();
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  path += ".SVV";
  CTextStream out;
  if (int e = out.OpenWrite(path.c_str())) {
    ReportMessage("ME", "File:", path.c_str(), e);
    return;
  }
  PageText header;
  header.centre = view->titleTemplate;
  while (!header.centre.empty() && header.centre.back() == '\n') header.centre.pop_back();
  header.WriteHeaderLines(out, doc->GetTitle(), false, analysis_, view->pageWidth);
  const std::string title = TitleText();
  const int width = view->pageWidth > 0 ? view->pageWidth : 80;
  // The title is right-aligned in half the page plus half its own length, which centres it. On 80
  // columns, 12 characters end at column 46, with 34 blanks on each side.
  out.Print("%*s\n", int(width / 2 + title.size() / 2), title.c_str());
  const int rows = RowCount(), analog = AnalogCount(), inductors = InductorCount(), digital = DigitalCount();
  // Each column as wide as its longest name, within its bounds.
  auto widthOf = [&](int count, std::string (*name)(int), size_t least) {
    size_t w = least;
    for (int i = 1; i <= count; ++i) w = std::max(w, name(i).size());
    // 30 is the upper bound; the precision in the formats below cuts longer names to the column
    // width.
    return int(std::min<size_t>(w, 30));
  };
  const int nodeWidth = widthOf(analog, &AnalogName, 13), inductorWidth = widthOf(inductors, &InductorName, 8),
            levelWidth = widthOf(digital, &DigitalName, 8);
  out.Print(" ");
  // The headings are right-aligned over their columns. A voltage column is the name, a blank and
  // 13 for the value, hence 14 more; currents have 3 more blanks in front, hence 17; a level is
  // one character, so 3 + 1 + 1 = 5.
  if (analog) out.Print("%*s", nodeWidth + 14, "Node Voltages");
  if (inductors) out.Print("%*s", inductorWidth + 17, "Inductor Currents");
  if (digital) out.Print("%*s", levelWidth + 5, "Node Levels");
  out.Print("\n");
  // The loop runs to the longest list. A shorter one prints blanks of the same width, so the
  // columns to its right stay in line.
  for (int i = 1; i <= rows; ++i) {
    out.Print(" ");
    if (analog) {
      out.Print("%-*.*s ", nodeWidth, nodeWidth, i <= analog ? AnalogName(i).c_str() : "");
      out.Print("%-13s", i <= analog ? ValueText(SolutionValue(i)).c_str() : "");
    }
    if (inductors) {
      out.Print("   %-*.*s ", inductorWidth, inductorWidth, i <= inductors ? InductorName(i).c_str() : "");
      out.Print("%-13s", i <= inductors ? ValueText(SolutionValue(analog + i)).c_str() : "");
    }
    if (digital) {
      out.Print("   %-*.*s ", levelWidth, levelWidth, i <= digital ? DigitalName(i).c_str() : "");
      out.Print("%s", i <= digital ? std::string(1, DigitalStateToChar(gDigital.nodeState[size_t(i)])).c_str() : "");
    }
    out.Print("\n");
  }
  out.Close();
  // In batch mode the file is written but no window is opened for it.
  if (!GetRunControl().batchMode) {
    int error = 0;
    // The listing belongs to the run's state: the next run and leaving the
    // analysis close it.
    if (CTxtFrame* shown = OpenTextDocument(path, kOpenShow, &error)) shown->TextView()->options |= kTextRunOutput;
  }
  if (CControl* print = GetDlgItem(kPrintButton)) print->SetFocus();
}

void CStateVariablesDlg::OnInitialConditions() {
  // 6 is the Windows answer Yes; any other answer leaves the text untouched.
  if (ReportMessage("SE", 0x24, kMsgIcQuestion) != 6) return;
  const int width = gSimOptions.WIDTH > 0 ? gSimOptions.WIDTH : 80;
  // One statement of terms, a continuation line before a term that would
  // pass the report width.
  auto statement = [width](const std::vector<std::string>& terms) {
    std::string text = ".IC";
    // length follows the current line alone: 3 for ".IC", and 2 for the "+ " of a continuation.
    int length = 3;
    for (const std::string& term : terms) {
      // At a width of 80 with 75 used, " V(OUT)=1.5" with its 11 characters would reach 86, so it
      // starts a continuation line and length becomes 13. A term is not split, so one longer than
      // the width still runs over on its own line.
      if (length + int(term.size()) > width) {
        text += "\r\n+ ";
        length = 2;
      }
      text += term;
      length += int(term.size());
    }
    return text;
  };
  char term[300];
  std::vector<std::string> voltages, levels, currents;
  for (int i = 1; i <= AnalogCount(); ++i)
    if (!AnalogName(i).empty()) {
      // %g gives six significant digits, so the statements hold rounded values. Each term brings
      // its own leading blank, which the line length counts.
      FormatC(term, sizeof term, " V(%s)=%g", AnalogName(i).c_str(), SolutionValue(i));
      voltages.push_back(term);
    }
  for (int i = 1; i <= DigitalCount(); ++i)
    if (!DigitalName(i).empty() && size_t(i) < gDigital.nodeState.size()) {
      FormatC(term, sizeof term, " D(%s)=%c", DigitalName(i).c_str(), DigitalStateToChar(gDigital.nodeState[size_t(i)]));
      levels.push_back(term);
    }
  for (int i = 1; i <= InductorCount(); ++i)
    if (!InductorName(i).empty()) {
      // The current is read behind the node voltages, as in FillLists.
      FormatC(term, sizeof term, " I(%s)=%g", InductorName(i).c_str(), SolutionValue(AnalogCount() + i));
      currents.push_back(term);
    }
  // Each group that has terms becomes a statement of its own, in the order voltages, levels,
  // currents. An empty group adds no bare .IC line.
  for (const auto* terms : {&voltages, &levels, &currents})
    if (!terms->empty()) AppendAnalysisTextLine(statement(*terms));
}

void CStateVariablesDlg::OnClose() {
  SavePos();
  OnModelessClose();
}

void CStateVariablesDlg::PostNcDestroy() {
  // The object was made with new and deletes itself here, as the last thing after its window is
  // gone. The pointer is cleared first, so the next open makes a new editor instead of using a
  // deleted one.
  if (TheEditor() == this) TheEditor() = nullptr;
  delete this;
}

void OpenStateVariablesEditor() {
  // A second request brings the open window to the front; there is no second editor on the same
  // global state.
  if (CStateVariablesDlg* open = TheEditor()) {
    open->BringWindowToTop();
    return;
  }
  const int analysis = GetUiState().analysis.currentAnalysis;
  // With no plot view, no current analysis or no state variables there is nothing to show, and the
  // request ends without a message.
  if (!AnalysisPlotView() || analysis < 0 || CStateVariablesDlg::RowCount() == 0) return;
  auto* dialog = new CStateVariablesDlg(analysis);
  // Set before Create, so code that runs while the window is being made already finds the editor
  // through StateVariablesEditor.
  TheEditor() = dialog;
  if (!dialog->Create(kDialogTemplate, GetMainMDIFrame())) {
    TheEditor() = nullptr;
    delete dialog;
    return;
  }
  dialog->ShowWindow(SW_SHOW);
  dialog->BringWindowToTop();
}

}  // namespace kv
