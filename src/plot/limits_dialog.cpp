// The Analysis Limits dialog: limits fields, run options and the grid of
// curve rows with its icon column, written straight into the analysis.
#include <algorithm>

#include "analysis/ac_run.h"
#include "analysis/run_control.h"
#include "core/run_state.h"
#include "expr/function_menu.h"
#include "core/messages.h"
#include "netlist/build_state.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/symbol_table.h"
#include "platform/dc.h"
#include "platform/frame.h"
#include "platform/menu.h"
#include "platform/pixel_image.h"
#include "platform/resource_registry.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "platform/window_class.h"
#include "netlist/digital_build.h"
#include "netlist/symbol_table.h"
#include "plot/analysis_window.h"
#include "plot/curve_rows.h"
#include "plot/plot_host.h"
#include "plot/variables_menu.h"
#include "circuit/component_kind_table.h"
#include "ui/draw_context.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::CRect;
using platform::UINT;

namespace {

// These ids share one number space with the lists, headers and fields below, since OnCommand tells
// them apart by id alone. The Expand id also serves as an entry of the variables menu, and the
// Properties id is posted unchanged to the main frame as its command.
constexpr UINT kRunButton = 17111, kAddButton = 17112, kDeleteButton = 17113, kExpandButton = 17114,
               kSteppingButton = 17115, kPropertiesButton = 15678;
constexpr UINT kCloseButton = 8;  // the probe's short forms
constexpr UINT kAutoScaleBox = 17110, kOperatingPointBox = 17120, kOperatingPointOnlyBox = 17121;
constexpr UINT kRunOptionsBox = 17117, kStateVariablesBox = 17118, kStepMethodBox = 17119, kVariable2MethodBox = 17122,
               kTemperatureMethodBox = 17123;
// The drop-down lists whose choice goes into the analysis.
constexpr UINT kChoiceBoxes[] = {kRunOptionsBox, kStateVariablesBox, kStepMethodBox, kVariable2MethodBox,
                                 kTemperatureMethodBox};
bool IsChoiceBox(UINT id) {
  return std::find(std::begin(kChoiceBoxes), std::end(kChoiceBoxes), id) != std::end(kChoiceBoxes);
}
// Headers count up by column from 17126 and limits fields by index from 17131, so five column
// headers (17126 to 17130) just fit before the first field.
constexpr UINT kFirstField = 17131, kFirstHeader = 17126, kScrollBarId = 17116, kIconStripId = 17109;
constexpr UINT kFocusRunOptions = 17124, kFocusStateVariables = 17125;
// Both are bases for runs of ids. Popup entry i has id 4000 + i, and colour i has id 19800 + i, so
// the 64 colours end at 19863.
constexpr UINT kFirstPopupEntry = 4000, kFirstColourCommand = 19800;
constexpr UINT kCmdStepping = 18100;
constexpr int kLimitsAccelerators = 509;
constexpr int kColours = 64;
constexpr int kMsgNoMemory = 15002;

// Option word bits of an analysis.
constexpr uint32_t kOptOperatingPoint = 0x40, kOptOperatingPointOnly = 0x80, kOptAutoScale = 0x8000;
// Each is the low bit of a two-bit number in the option word: bits 8-9, 10-11 and 12-13. None of
// them overlaps the single-bit flags above.
constexpr int kRunOptionsShift = 8, kStateVariablesShift = 10, kStepMethodShift = 12;
constexpr uint32_t kStateZero = 0;
// Log is choice 2 in the lists below, so it is kept as 0x2000, and dividing by the unit gives 2
// back.
constexpr uint16_t kMethodUnit = 0x1000;  // a DC sweep method word is method x 0x1000

// The combo boxes' choices.
constexpr const char* kRunOptionTexts[] = {"Normal", "Save", "Retrieve"};
// The position in a list is the stored value, so reordering these texts would change the meaning
// of stored analyses. "Zero" must stay first to match kStateZero.
constexpr const char* kStateVariableTexts[] = {"Zero", "Read", "Leave"};
constexpr const char* kStepMethodTexts[] = {"Auto", "Linear", "Log", "List"};
// Entry 0 differs from the first variable's list: here a mode of 0 means there is no second sweep,
// which EnableTemperatureRange and FillParameterBox test for.
constexpr const char* kVariable2MethodTexts[] = {"None", "Linear", "Log", "List"};
constexpr const char* kTemperatureMethodTexts[] = {"Linear", "List"};

// Fields by analysis: the Number of Points field and Maximum Change %.
constexpr int kPointsField[3] = {2, 1, 4};
// Both tables are indexed by the analysis number: 0 transient, 1 AC, 2 DC. A -1 says that the
// analysis has no such field.
constexpr int kMaximumChangeField[3] = {-1, 3, 6};
// The name box, parameter box and field of each DC sweep variable.
struct DcVariableBoxes {
  // FillControls reaches a name box as kFirstField plus its field index, so `name` and `field`
  // have to agree: 17134 is kFirstField + 3. The parameter boxes lie beyond the seven ids that
  // PreTranslateMessage treats as fields.
  UINT name, parameter;
  int field;
};
constexpr DcVariableBoxes kDcVariables[2] = {{17134, 17138, kDcVariable1Name}, {17132, 17139, kDcVariable2Name}};
// The independent sources a DC sweep can name.
constexpr const char* kSweptSourceKinds[] = {"ISpice", "Pulse source", "User source", "Sine source", "VSpice"};

// Strips spaces and tabs from both ends, and a text of nothing else becomes empty. Line breaks are
// kept, so ExpandCellText turns them into spaces before it trims.
std::string Trim(std::string t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return t;
}

uint32_t Bits(uint32_t word, int shift) { return (word >> shift) & 3u; }
// Replaces one two-bit field and leaves the other bits alone. WithBits(0x8040, 10, 2) clears bits
// 10 and 11 and sets 0x800, giving 0x8840. A value above 3 is cut to its low two bits.
uint32_t WithBits(uint32_t word, int shift, uint32_t value) {
  return (word & ~(3u << shift)) | ((value & 3u) << shift);
}

// The lengths are compared first because std::equal is given no end for the second text and would
// otherwise read past it.
bool EqualNoCase(const std::string& a, const char* b) {
  const std::string c = b;
  return a.size() == c.size() &&
         std::equal(a.begin(), a.end(), c.begin(), [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

}  // namespace

// --------------------------------------------------- the variables menu --

namespace {

constexpr UINT kVariableListDialog = 218, kVariableList = 109;
platform::CPoint gVariableListPos{-1, -1};

// The list picker of a long variables-menu category: OK takes the chosen
// entry (none chosen: nothing).
std::string PickVariable(platform::CWnd* owner, const std::string& title, const std::vector<std::string>& entries) {
  // The dialog borrows the caller's list through a pointer. That holds because DoModal returns
  // before PickVariable does.
  struct Picker : CDialog2 {
    using CDialog2::CDialog2;
    std::string title, chosen;
    const std::vector<std::string>* entries = nullptr;
    bool OnInitDialog() override {
      CDialog2::OnInitDialog();
      SetWindowText(title);
      if (platform::CControl* list = GetDlgItem(kVariableList))
        for (const std::string& e : *entries) list->AddString(e);
      return true;
    }
    void OnOK() override {
      platform::CControl* list = GetDlgItem(kVariableList);
      // The choice is copied out before the base class closes the dialog, while the list control
      // can still be asked.
      if (list && list->GetCurSel() >= 0) chosen = list->GetItemText(list->GetCurSel());
      CDialog2::OnOK();
    }
  } dlg(kVariableListDialog, &gVariableListPos, owner);
  dlg.title = title;
  dlg.entries = &entries;
  // Cancel and OK without a choice both come back as an empty text, so a caller can't tell them
  // apart.
  return dlg.DoModal() == platform::IDOK ? dlg.chosen : std::string();
}

// What the variables menu offers of the analysis's circuit.
VariablesMenuCircuit MenuCircuitOf(NetlistCircuit& circuit, std::vector<std::string>& partNames) {
  // The result holds bare character pointers into `partNames`, so the caller owns that vector and
  // must keep it alive and unchanged while it uses the result.
  VariablesMenuCircuit c;
  const BuildState& st = GetBuildState();
  // The upper bound is the smaller of the node count and the last name's index. With no names at
  // all it is -1 and the loop does nothing. Node 0 is included here, while the digital nodes below
  // count from 1.
  for (int i = 0; i <= std::min(st.analogNodeCount, int(st.nodeNames.size()) - 1); ++i)
    c.analogNodes.push_back(st.nodeNames[size_t(i)]);
  for (int n = 1; n <= DigitalNodeCount(); ++n) c.digitalNodes.push_back(DigitalNodeName(n));
  // The circuit's own symbols (.DEFINE, .PARAM, .FUNC), functions with
  // their arguments.
  if (circuit.symbols.ScopeCount() > 1)
    for (const SymbolEntry& e : circuit.symbols.Entries(1)) {
      if (e.type == 4 || e.name.empty()) continue;
      std::string text = e.name;
      // A function f with arguments x and y is offered as "f(x,y)". The comma goes before every
      // argument but the first.
      if (e.IsFunction()) {
        text += '(';
        for (size_t k = 0; k < e.argumentNames.size(); ++k) text += (k ? "," : "") + e.argumentNames[k];
        text += ')';
      }
      c.symbols.push_back(text);
    }
  partNames.clear();
  // The name list is completed before a pointer into it is taken. Growing the vector later could
  // move the strings and leave the pointers in c.parts dangling.
  partNames.reserve(circuit.parts.size());
  for (const SpicePart& part : circuit.parts) {
    const std::string* name = part.Attribute("PART");
    partNames.push_back(name ? *name : std::string());
  }
  for (size_t i = 0; i < circuit.parts.size(); ++i) {
    // The kind indexes ComponentKindTable, so it is checked against the table's size first. Parts
    // outside scope 1, of kind 0 or below, or without a PART name are left out.
    const int kind = circuit.parts[i].kind;
    if (circuit.parts[i].scope == 1 && kind > 0 && kind < kComponentKindCount && !partNames[i].empty())
      c.parts.push_back({partNames[i].c_str(), ComponentKindTable[kind].classMask});
  }
  return c;
}

}  // namespace

// Swaps a plain edit of the dialog for a CMenuEdit with the same place, style, text and id, so
// later calls by id reach the new control. The callbacks keep references to `view` and `dialog`,
// both of which must outlive `edit`.
void GiveVariablesMenu(platform::CDialog& dialog, UINT editId, CMenuEdit& edit, CG2DDraw& view, int analysis) {
  platform::CControl* plain = dialog.GetDlgItem(editId);
  if (!plain) return;
  const CRect place = plain->GetWindowRect();  // a control's place in the dialog
  const unsigned style = plain->GetStyle();
  // Place, style and text have to be read before the old control is destroyed, and it is destroyed
  // before the new one takes over its id.
  const std::string text = plain->GetWindowText();
  plain->ShowWindow(platform::SW_HIDE);
  plain->DestroyWindow();
  edit.Create(style, place, &dialog, editId);
  edit.SetWindowText(text);
  // The menu is rebuilt on each call, so it offers the circuit as it stands then. The part names
  // live in the callback until BuildVariablesMenu has returned.
  edit.buildMenu = [&view, analysis](platform::CMenu& menu, VariablesMenu& ids) {
    std::vector<std::string> partNames;
    BuildVariablesMenu(menu, ids, analysis, false, MenuCircuitOf(view.Circuit(), partNames));
  };
  edit.pick = [&dialog](const std::string& title, const std::vector<std::string>& entries) {
    return PickVariable(&dialog, title, entries);
  };
}

// Serves both a click on the Y header and a right click in a Y cell. `selectedColumn_` decides
// which: above 0 the choice goes to the rows of that column, otherwise into the focused cell.
// Callers set these two members before the call.
void CAnalysisLimitsDlg::ShowVariablesMenuAt(CPoint screen) {
  platform::CMenu menu;
  VariablesMenu ids;
  std::vector<std::string> partNames;
  BuildVariablesMenu(menu, ids, analysis_, true, MenuCircuitOf(view_.Circuit(), partNames));
  platform::WindowBackend* b = platform::GetBackend();
  const UINT chosen = b ? b->TrackPopupMenu(menu, screen, this) : 0;
  // Expand in the menu carries the button's id and goes the same way as the button, with the
  // selected column or focused cell still set.
  if (chosen == kExpandButton) {
    OnExpand();
    return;
  }
  const PickVariableFn pick = [this](const std::string& title, const std::vector<std::string>& entries) {
    return PickVariable(this, title, entries);
  };
  // Ids 3400 to 3499 are the curve functions. For them the row's X expression is passed along so
  // that it can become part of the inserted text.
  const bool function = chosen >= 3400 && chosen <= 3499;
  auto& rows = Rows();
  std::string insert;
  bool replaceAll = false;
  if (selectedColumn_ > 0) {
    // A header's choice: the first row gets it, and every row whose X text
    // a curve function takes; the others take the first row's new text.
    bool any = false, stopped = false;
    std::string firstText;
    for (size_t r = 0; r < rows.size(); ++r) {
      AnalysisCurveRow& row = rows[r];
      // For other choices this stays empty, so only the first row asks MenuVariableText and the
      // rest copy its answer. A picker list thus opens once and not once per row.
      const std::string xText = function ? row.xExpr : std::string();
      if (r == 0 || !xText.empty()) {
        if (!MenuVariableText(ids, chosen, GetRowColumnText(row, selectedColumn_), xText, pick, &insert,
                              &replaceAll)) {
          // A refusal ends the loop, but rows already rewritten keep their new text. The column
          // then stays selected, because `selectedColumn_` is cleared further down only when
          // nothing stopped the loop.
          stopped = true;
          break;
        }
        any |= SetRowColumnText(row, selectedColumn_, insert);
        if (r == 0) firstText = insert;
      } else {
        any |= SetRowColumnText(row, selectedColumn_, firstText);
      }
    }
    FillControls();
    if (any) NoteChange();
    if (!stopped) selectedColumn_ = -1;
    return;
  }
  platform::CControl* cell = IsCell(focusedCell_) ? GetDlgItem(focusedCell_) : nullptr;
  if (!cell) return;
  // A cell id is 300 + 100 x visible row + column. Cell 502 is visible row 2, column 2, so with
  // `firstRow_` at 4 it shows row 6 of the analysis.
  const size_t row = size_t(firstRow_) + (focusedCell_ - 300) / 100;
  const std::string xText = function && row < rows.size() ? rows[row].xExpr : std::string();
  if (!MenuVariableText(ids, chosen, cell->GetWindowText(), xText, pick, &insert, &replaceAll)) return;
  // With everything selected, ReplaceSel overwrites the whole cell. Otherwise the text goes in at
  // the caret or over the user's selection.
  if (replaceAll) cell->SetEditSel(0, -1);
  cell->SetFocus();
  // No row is written here. The new text reaches its row through the EN_CHANGE and EN_KILLFOCUS
  // cases of OnCommand.
  cell->ReplaceSel(insert);
}

// ------------------------------------------------------------- Expand --

namespace {
constexpr UINT kExpandDialog = 3103, kExpandEdit = 10;
}

// A `selectedColumn` of -1 means the single cell `cellId`. Otherwise the edited text is given to
// that column in every row, and `cellId` merely supplies the starting text.
void CAnalysisLimitsDlg::ExpandCellText(UINT cellId, int selectedColumn) {
  const int column = selectedColumn >= 0 ? selectedColumn : int(cellId % 100);
  // If the focus is in another column, the first visible row's cell of the selected column stands
  // in for it.
  if (selectedColumn >= 0 && int(cellId % 100) != selectedColumn) cellId = CellId(0, selectedColumn);
  std::string title;
  if (platform::CControl* h = GetDlgItem(kFirstHeader + UINT(column))) title = h->GetWindowText().substr(0, 49);
  const std::string text = GetDlgItemText(cellId).substr(0, 499);
  // The dialog opens with the cell's text; OK takes the lines as one.
  struct Expand : CDialog2 {
    using CDialog2::CDialog2;
    std::string title, text;
    CG2DDraw* variablesOf = nullptr;
    int analysis = 0;
    bool OnInitDialog() override {
      CDialog2::OnInitDialog();
      SetWindowText(title);
      // The Y expression's edit offers the variables menu on a right click.
      if (variablesOf) GiveVariablesMenu(*this, kExpandEdit, menuEdit, *variablesOf, analysis);
      // Set after a possible swap of the edit, so the text goes to whichever control now has the
      // id.
      SetDlgItemText(kExpandEdit, text);
      return true;
    }
    // As a member, the edit lives as long as the dialog that its callbacks refer to.
    CMenuEdit menuEdit;
    void OnOK() override {
      // `text` carries the value in and out. It is overwritten on OK alone, and before the base
      // class closes the dialog.
      text = GetDlgItemText(kExpandEdit);
      CDialog2::OnOK();
    }
  } dlg(kExpandDialog, nullptr, this);
  dlg.title = title;
  dlg.text = text;
  if (column == kColumnY) {
    dlg.variablesOf = &view_;
    dlg.analysis = analysis_;
  }
  if (dlg.DoModal() == platform::IDOK) {
    // Each CR and each LF becomes a space, so "a", CR, LF, "b" ends up as "a", two spaces and "b".
    std::string joined = dlg.text;
    for (char& ch : joined)
      if (ch == '\r' || ch == '\n') ch = ' ';
    if (selectedColumn >= 0) {
      bool any = false;
      for (AnalysisCurveRow& row : Rows()) any |= SetRowColumnText(row, selectedColumn, Trim(joined));
      // The column selection is used up here, so the next choice goes to the focused cell again.
      selectedColumn_ = -1;
      FillControls();
      if (any) NoteChange();
    } else {
      SetDlgItemText(cellId, joined);
      StoreCell(cellId);
    }
  }
  if (platform::CControl* cell = GetDlgItem(cellId)) cell->SetFocus();
}

// ------------------------------------------------------ CLimitsIconStrip --

void CLimitsIconStrip::OnPaint() {
  platform::CPaintDC dc(this);
  dialog_.PaintIcons(dc);
}

void CLimitsIconStrip::OnLButtonDown(UINT, CPoint p) { dialog_.OnIconClick(p); }

// Cursor messages keep the prompt in step with the mouse. The row that HitIcon reports is ignored,
// as an icon has the same prompt in every row.
bool CLimitsIconStrip::OnSetCursor(platform::CWnd*, UINT, UINT) {
  int row = -1;
  dialog_.ShowIconPrompt(dialog_.HitIcon(ScreenToClient(platform::GetMessagePos()), &row));
  return false;
}

// ------------------------------------------------------------ prompts --

namespace {
// A field's prompt is 19520 + 10 x analysis + field index, so field 3 of DC is 19543. Three
// analyses with ten numbers each end at 19549, right before the first icon prompt, and an eleventh
// field would run into the next block.
constexpr UINT kFirstFieldPrompt = 19520, kFirstIconPrompt = 19550;
}

void CAnalysisLimitsDlg::UpdatePromptBar() {
  if (GetUiState().promptsOn) promptBar.AttachToDialog(this);
  else if (promptBar.IsWindow()) promptBar.Detach();
}

// An icon of -1, the answer HitIcon gives between icons, changes nothing, so the last prompt stays
// on show.
void CAnalysisLimitsDlg::ShowIconPrompt(int icon) {
  if (icon >= 0 && promptBar.IsWindow() && promptBar.IsWindowVisible()) promptBar.ShowPrompt(kFirstIconPrompt + UINT(icon));
}

bool CAnalysisLimitsDlg::OnSetCursor(platform::CWnd* window, UINT, UINT) {
  if (!promptBar.IsWindow() || !promptBar.IsWindowVisible() || !window || window == this) return false;
  const UINT id = window->GetDlgCtrlID();
  const size_t fields = view_.Analysis().Limits(analysis_).fields.size();
  // Cells of one column share the prompt of their header, whatever the row. The icon strip is left
  // out below because it shows a prompt for each icon itself.
  if (IsCell(id)) promptBar.ShowPrompt(kFirstHeader + id % 100);
  else if (id >= kFirstField && id < kFirstField + fields)
    promptBar.ShowPrompt(kFirstFieldPrompt + UINT(10 * analysis_) + (id - kFirstField));
  else if (id != kIconStripId) promptBar.ShowPrompt(id);
  return false;
}

void CAnalysisLimitsDlg::OnMenuSelect(UINT id, UINT flags, platform::CMenu*) {
  if (!promptBar.IsWindow() || !promptBar.IsWindowVisible()) return;
  // Leaving the menu clears the line; a colour shows its name.
  if (id == 0xFFFF && flags == 0xFFFF) promptBar.SetPaneText(0, "");
  else if (id >= kFirstColourCommand && id < kFirstColourCommand + kColours) promptBar.ShowPrompt(id);
}

// ---------------------------------------------------- CAnalysisLimitsDlg --

// The colour popup: eight columns of eight swatches, each item its colour
// index; the prompt line names the one highlighted.
void CAnalysisLimitsDlg::BuildColourMenu(platform::CMenu& popup) {
  // A new column starts at 8, 16 and so on up to 56. Item 0 is excepted, or the menu would open
  // with a break. Colours run down the columns, so colour 10 is the third swatch of the second
  // column.
  for (int i = 0; i < kColours; ++i)
    popup.AppendOwnerDrawn(i && i % 8 == 0 ? platform::MF_MENUBREAK : 0u, kFirstColourCommand + UINT(i), i);
}

void CAnalysisLimitsDlg::OnMeasureItem(int id, platform::MEASUREITEMSTRUCT* item) {
  if (!item || item->CtlType != platform::ODT_MENU) return CDialog2::OnMeasureItem(id, item);
  // A square as high as a line of the dialog's text.
  const int side = std::max(12, int(BaseUnits().cy) + 4);
  item->itemWidth = item->itemHeight = UINT(side);
}

void CAnalysisLimitsDlg::OnDrawItem(int id, platform::DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != platform::ODT_MENU) return CDialog2::OnDrawItem(id, item);
  // `itemData` holds the colour index set by BuildColourMenu and is checked here before it is used
  // to look up a colour.
  if (!item->hDC || item->itemData < 0 || item->itemData >= kColours) return;
  platform::CDC& dc = *item->hDC;
  const DrawContext colours;
  const CRect r = item->rcItem;
  // The frame: dark round the highlighted swatch, else the menu's ground.
  const bool highlighted = (item->itemState & platform::ODS_SELECTED) != 0;
  dc.FillSolidRect(r, highlighted ? platform::RGB(0, 0, 0) : colours.ColorOf(kFirstSystemColor));
  // Three rectangles are painted over each other: a two-pixel frame, a one-pixel grey line, then
  // the colour. A swatch 20 pixels wide leaves 14 for the colour.
  const CRect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  dc.FillSolidRect(inner, platform::RGB(128, 128, 128));
  dc.FillSolidRect(CRect{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1},
                   colours.ColorOf(int(item->itemData)));
}

// The dialog templates are numbered in the order of the analyses: 16071, 16072 and 16073 for 0, 1
// and 2.
CAnalysisLimitsDlg::CAnalysisLimitsDlg(CG2DDraw& view, int analysis)
    : CDialog2(UINT(16071 + analysis), nullptr, nullptr), view_(view), analysis_(analysis) {}

// The dialog deletes itself once its window is gone, so it has to be created with new and its
// owner must not delete it. AnalysisLimitsDialogClosed gets the pointer while the object still
// exists.
void CAnalysisLimitsDlg::PostNcDestroy() {
  AnalysisLimitsDialogClosed(this);
  delete this;
}

// This is the analysis's own list, not a copy, so an edit takes effect at once. Adding or deleting
// a row can move the others, so don't keep a reference to a single row across OnAdd or OnDelete.
std::vector<AnalysisCurveRow>& CAnalysisLimitsDlg::Rows() { return view_.Analysis().rows[analysis_]; }

bool CAnalysisLimitsDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  // This branch returns before the icon strip, scroll bar and cells are made. SizeToRows,
  // UpdateScrollRange and the like therefore test for the probe or for the control before they
  // touch the grid.
  if (view_.probe) {
    // The probe's short form: the limits alone, no curve rows.
    UpdatePromptBar();
    if (analysis_ == 2) FillDCNameBoxes();
    FillCombos();
    FillControls();
    EnablePointsField();
    EnableMaximumChange();
    EnableTemperatureRange();
    if (platform::CControl* f = GetDlgItem(kFirstField)) f->SetFocus();
    // False tells the dialog code that the focus has been placed here and must not be moved to the
    // default control.
    return false;
  }
  UpdatePromptBar();
  // The column headers side by side right of the icon column, each keeping
  // its width and top.
  CRect header[kCurveColumns];
  int right = IconCount() * kIconWidth + 4;
  for (int c = 0; c < kCurveColumns; ++c) {
    const CRect r = GetDlgItem(kFirstHeader + UINT(c))->GetWindowRect();
    header[c] = CRect{right, r.top, right + r.Width(), r.bottom};
    right = header[c].right;
  }
  // As wide as the grid and its scroll bar; on a wide screen the
  // expressions get part of the room to spare (X a third, Y two thirds).
  const CRect work = platform::GetWorkArea();
  const int scrollWidth = platform::GetSystemMetrics(platform::SM_CXVSCROLL);
  int width = right + 2 * scrollWidth;
  if (const int spare = work.Width() - width; spare > 0) {
    // With 600 pixels to spare, `extra` is min(300, 200) = 200. X grows by 66 and Y by 133, and
    // both ranges move right by 199. Each shift repeats the same two integer divisions, so
    // rounding opens no gap between the headers.
    const int extra = std::min(spare / 2, 200);
    header[kColumnX].right += extra / 3;
    header[kColumnY].OffsetRect(extra / 3, 0);
    header[kColumnY].right += 2 * extra / 3;
    header[kColumnXRange].OffsetRect(extra / 3 + 2 * extra / 3, 0);
    header[kColumnYRange].OffsetRect(extra / 3 + 2 * extra / 3, 0);
    width += extra;
  }
  // The headers must be in place before the rest is laid out, because RowTop and SizeToRows
  // measure the grid from them later.
  for (int c = 0; c < kCurveColumns; ++c) GetDlgItem(kFirstHeader + UINT(c))->MoveWindow(header[c]);
  // Never narrower than its buttons.
  CRect me = GetWindowRect();
  width = std::max(width, me.Width());
  // Centred over the work area, at the top of the document area (the
  // window manager's frame too).
  const CRect frame = platform::GetFrameExtents();
  int top = work.top;
  if (platform::CMDIFrameWnd* main = GetMainMDIFrame()) top = main->MDIClient().ClientToScreen({0, 0}).y;
  top += frame.top;
  // The outer frame is centred, then its left edge is added. With a work area 1280 wide from 0, a
  // window of 600 and frames of 4 on each side, that is (1280 - 608) / 2 + 4 = 340.
  const int left = work.left + (work.Width() - (frame.left + width + frame.right)) / 2 + frame.left;
  MoveWindow(CRect{left, top, left + width, top + me.Height()}, false);
  // A row is half as high again as a line of the dialog's text.
  {
    platform::CDC dc;
    // Text can be measured only with a drawing surface attached, and a one-pixel image is enough
    // for that. A line height of 14 gives rows of 21.
    platform::PixelImage scratch(1, 1);
    dc.AttachImage(scratch);
    platform::CFont font(DialogFont());
    dc.SelectObject(&font);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const int h = tm.height + tm.externalLeading;
    rowHeight_ = h + h / 2;
  }
  // As many rows as the screen holds below the dialog's top, 2 to 30.
  const int caption = platform::GetSystemMetrics(platform::SM_CYCAPTION);
  int statusHeight = 0;
  if (platform::CMDIFrameWnd* main = GetMainMDIFrame())
    if (platform::CWnd* bar = main->GetDescendantWindow(platform::AFX_IDW_STATUS_BAR); bar && bar->IsWindowVisible())
      statusHeight = bar->GetWindowRect().Height();
  const int fieldBottom = GetDlgItem(kFirstField)->GetWindowRect().bottom;
  // Rows are spaced `rowHeight_` + 2 apart. With a work area bottom of 1000, caption 20, top 100,
  // status bar 20, field bottom 200 and rows of 21, the room is 640 and 640 / 23 gives 27 rows.
  capacity_ = std::clamp((work.bottom - caption - top - caption - statusHeight - fieldBottom) / (rowHeight_ + 2),
                         kRowCapacityMin, kRowCapacityMax);
  // Starts at the maximum because SizeToRows can only lower the number to the rows there are.
  visibleRows_ = capacity_;
  // The strip, like the scroll bar below, is made one row high. SizeToRows stretches both to the
  // visible rows.
  if (!icons_.CreateWindowObj("KvLimitsIcons", "", platform::WS_CHILD | platform::WS_VISIBLE,
                              CRect{0, header[0].bottom, header[0].left, header[0].bottom + rowHeight_}, this,
                              kIconStripId)) {
    ReportMessage("PE", kMsgNoMemory);
    return false;
  }
  scrollBar_ = CreateControl("ScrollBar", "", unsigned(platform::WS_CHILD) | unsigned(platform::SBS_VERT),
                             CRect{header[4].right + 2, header[0].bottom, header[4].right + 2 + scrollWidth,
                                   header[0].bottom + rowHeight_},
                             kScrollBarId);
  // The cells of every row the dialog can show, in the font of the first
  // field (shown for the rows there are).
  for (int r = 0; r < capacity_; ++r)
    for (int c = 0; c < kCurveColumns; ++c) {
      // Cells are made once for the full capacity. Scrolling and adding rows change their texts
      // and whether they show, and no new windows are made.
      const CRect cell{header[c].left, header[0].bottom + r * (rowHeight_ + 2), header[c].right,
                       header[0].bottom + r * (rowHeight_ + 2) + rowHeight_};
      auto* edit = new CNotifyEdit;
      // The edit frees itself when its window is destroyed. If Create fails there is no such
      // window, so the error branch has to delete it by hand.
      edit->DeleteWhenDestroyed();
      if (!edit->Create(unsigned(platform::WS_BORDER) | unsigned(platform::WS_TABSTOP) |
                            (c ? unsigned(platform::ES_AUTOHSCROLL) : 0u),
                        cell, this, CellId(r, c))) {
        delete edit;
        ReportMessage("PE", kMsgNoMemory);
        return false;
      }
      if (const platform::LogFont* f = GetDlgItem(kFirstField)->GetFont()) edit->SetFont(*f, false);
      // A plot group is a single character, which is also why this column is created without
      // horizontal scrolling.
      if (c == kColumnGroup) edit->LimitText(1);
    }
  SizeToRows();
  // A dialog reaching below the work area moves up, never above the screen.
  me = GetWindowRect();
  if (me.bottom + frame.bottom > work.bottom) {
    // The smaller of what hangs over at the bottom and what is free at the top. With 50 over and
    // 30 free the dialog moves up by 30, and its lower edge stays covered.
    const int up = std::min(me.bottom + frame.bottom - work.bottom,
                            me.top - frame.top - platform::GetBackend()->ScreenRect().top);
    if (up > 0) MoveWindow(CRect{me.left, me.top - up, me.right, me.bottom - up}, false);
  }
  focusedCell_ = 0;
  // The name lists come before FillControls, which looks up the current name in them.
  if (analysis_ == 2) FillDCNameBoxes();
  FillCombos();
  FillControls();
  UpdateScrollRange();
  EnablePointsField();
  EnableMaximumChange();
  EnableTemperatureRange();
  if (platform::CControl* f = GetDlgItem(kFirstField)) f->SetFocus();
  return false;
}

void CAnalysisLimitsDlg::OnActivate(UINT state, platform::CWnd*) {
  // The active modeless dialog gets its keys before the windows do.
  if (state != platform::WA_INACTIVE) GetUiState().activeModeless = this;
}

// Adds up the height the dialog needs besides its rows: borders and caption, the part down to the
// header's lower edge, and the prompt bar with a gap of 6. The bar sits at the bottom, so the sum
// is for sizing the window and is no position to draw at.
int CAnalysisLimitsDlg::RowTop() const {
  int top = GetWindowRect().Height() - GetClientRect().Height() + GetDlgItem(kFirstHeader)->GetWindowRect().bottom;
  if (promptBar.IsWindow() && promptBar.attached) top += promptBar.GetWindowRect().Height() + 6;
  return top;
}

// Fits the window to the rows, then lays out the scroll bar, icon strip and cells to match. It
// lowers `visibleRows_` to the row count but doesn't raise it, so OnAdd raises it beforehand. At
// least one row stays visible.
void CAnalysisLimitsDlg::SizeToRows() {
  if (view_.probe) return;
  const int pitch = rowHeight_ + 2;
  visibleRows_ = std::min(visibleRows_, std::max(int(Rows().size()), 1));
  // The dialog grows while the rows fit above the work area's bottom, and
  // shrinks to fewer rows; otherwise it shows the rows its height holds.
  const CRect me = GetWindowRect();
  // With 236 for the rest and 5 rows at a spacing of 23, the wanted height is 351. If that would
  // pass the work area's bottom and isn't a reduction, the window keeps its height and the row
  // count is worked out from it.
  const int wanted = RowTop() + visibleRows_ * pitch;
  if (me.top + wanted + platform::GetFrameExtents().bottom <= platform::GetWorkArea().bottom || wanted < me.Height())
    MoveWindow(CRect{me.left, me.top, me.right, me.top + wanted}, true);
  else
    visibleRows_ = std::clamp((me.Height() - RowTop()) / pitch, 1, capacity_);
  // Read after the window has its final height, so that the strip and scroll bar end exactly at
  // the last visible row.
  const CRect yRange = GetDlgItem(kFirstHeader + kColumnYRange)->GetWindowRect();
  const int rowsTop = yRange.bottom, rowsBottom = rowsTop + visibleRows_ * pitch;
  if (scrollBar_)
    scrollBar_->MoveWindow(CRect{yRange.right + 2, rowsTop,
                                 yRange.right + 2 + platform::GetSystemMetrics(platform::SM_CXVSCROLL), rowsBottom});
  if (icons_.IsWindow()) icons_.MoveWindow(CRect{0, rowsTop, GetDlgItem(kFirstHeader)->GetWindowRect().left, rowsBottom});
  for (int v = 0; v < capacity_; ++v)
    for (int c = 0; c < kCurveColumns; ++c) ShowDlgItem(CellId(v, c), v < visibleRows_);
}

void CAnalysisLimitsDlg::OnSize(UINT type, int cx, int cy) {
  CDialog2::OnSize(type, cx, cy);
  // The prompt line keeps to the bottom.
  if (promptBar.IsWindow() && promptBar.attached) {
    const CRect client = GetClientRect();
    const int height = promptBar.GetWindowRect().Height();
    promptBar.MoveWindow(CRect{0, client.bottom - height, client.Width(), client.bottom}, true);
  }
}

void CAnalysisLimitsDlg::FillCombos() {
  const AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  auto fill = [this](UINT id, const auto& texts, int selected) {
    platform::CControl* box = GetDlgItem(id);
    // The dialogs of the three analyses don't share the same boxes, so one that is absent is
    // skipped.
    if (!box) return;
    box->ResetContent();
    for (const char* t : texts) box->AddString(t);
    box->SetCurSel(selected);
  };
  // Two bits can hold 3, but these lists end at 2. The remainder turns a stray 3 into 0, the first
  // entry.
  fill(kRunOptionsBox, kRunOptionTexts, int(Bits(limits.option, kRunOptionsShift)) % 3);
  fill(kStateVariablesBox, kStateVariableTexts, int(Bits(limits.option, kStateVariablesShift)) % 3);
  if (analysis_ == 1) fill(kStepMethodBox, kStepMethodTexts, int(Bits(limits.option, kStepMethodShift)));
  if (analysis_ == 2) {
    // The same box stands for the first variable's method in DC, kept in `sweep1Mode`, and for the
    // frequency step in AC, kept in the option word.
    fill(kStepMethodBox, kStepMethodTexts, (limits.sweep1Mode / kMethodUnit) & 3);
    fill(kVariable2MethodBox, kVariable2MethodTexts, (limits.sweep2Mode / kMethodUnit) & 3);
  }
  fill(kTemperatureMethodBox, kTemperatureMethodTexts, limits.listTemperature ? 1 : 0);
  ApplyOperatingPointRule();
}

void CAnalysisLimitsDlg::FillControls() {
  // While this is set, OnCommand ignores the change notices of cells, fields and DC boxes. Without
  // it, filling a control would store its text back and mark the document changed.
  filling_ = true;
  const AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  for (size_t i = 0; i < limits.fields.size(); ++i) {
    std::string text = limits.fields[i];
    // A DC name shows without its parameter, which its own box shows.
    if (analysis_ == 2 && (int(i) == kDcVariable1Name || int(i) == kDcVariable2Name)) {
      // "NPN Q1(BF)" shows as "NPN Q1". With no parenthesis, find returns its largest value and
      // the limit of 99 characters applies.
      text = text.substr(0, std::min(text.find('('), size_t(99)));
      if (platform::CControl* box = GetDlgItem(kFirstField + UINT(i))) box->SetCurSel(box->FindStringExact(text));
    }
    SetDlgItemText(kFirstField + UINT(i), text);
  }
  if (analysis_ == 2)
    for (int v = 0; v < 2; ++v) FillParameterBox(v);
  CheckDlgButton(kAutoScaleBox, (limits.option & kOptAutoScale) ? 1 : 0);
  CheckDlgButton(kOperatingPointBox, (limits.option & kOptOperatingPoint) ? 1 : 0);
  CheckDlgButton(kOperatingPointOnlyBox, (limits.option & kOptOperatingPointOnly) ? 1 : 0);
  auto& rows = Rows();
  // Deleting rows can leave the scroll position too far down. With 10 rows and 4 visible, the last
  // allowed first row is 6.
  firstRow_ = std::clamp(firstRow_, 0, std::max(0, int(rows.size()) - visibleRows_));
  for (int v = 0; v < visibleRows_; ++v) {
    const size_t row = size_t(firstRow_ + v);
    // Cells without a row behind them count as rectangular and so stay enabled.
    const bool chartRectangular = row >= rows.size() || analysis_ != 1 || rows[row].chartType == 0;
    for (int c = 0; c < kCurveColumns; ++c) {
      SetDlgItemText(CellId(v, c), row < rows.size() ? GetRowColumnText(rows[row], c) : std::string());
      // A polar or Smith chart has no X expression and no ranges of its own.
      if (c == kColumnX || c == kColumnXRange || c == kColumnYRange) EnableDlgItem(CellId(v, c), chartRectangular);
    }
  }
  filling_ = false;
  icons_.Invalidate();
}

// FillControls just marks the icon strip as due for redrawing. UpdateWindow paints it now, so
// icons and texts change together.
void CAnalysisLimitsDlg::RedrawAll() {
  FillControls();
  icons_.UpdateWindow();
}

void CAnalysisLimitsDlg::NoteChange() {
  view_.OnDocumentChanged();
  changed = true;
}

// Used where an edit changes what the run computes. Curve rows and the Run Options go through
// NoteChange alone, which leaves a saved run valid.
void CAnalysisLimitsDlg::NoteLimitsChange() {
  // A run saved with the old limits no longer stands for the analysis.
  MarkAnalysisCircuitChanged(analysis_, true);
  NoteChange();
}

// Writes a cell's text into its row without touching the cell, so it can run on every keystroke.
// The result is null if the cell or its row doesn't exist, and the pointer holds until rows are
// added or deleted.
AnalysisCurveRow* CAnalysisLimitsDlg::StoreCell(UINT id) {
  auto& rows = Rows();
  const size_t r = size_t(firstRow_) + (id - 300) / 100;
  const int column = int(id % 100);
  platform::CControl* cell = GetDlgItem(id);
  if (!cell || r >= rows.size()) return nullptr;
  std::string text = cell->GetWindowText();
  // The first character that isn't blank counts, so " 2" is stored as "2".
  if (column == kColumnGroup) text = Trim(text).substr(0, 1);
  if (SetRowColumnText(rows[r], column, text)) NoteChange();
  return &rows[r];
}

// Runs when a cell is left. Unlike StoreCell it may rewrite the cell's text, which would disturb
// the caret during typing.
void CAnalysisLimitsDlg::CommitCell(UINT id) {
  const AnalysisCurveRow* row = StoreCell(id);
  if (!row) return;
  // The cell shows what the row keeps (a range tidied into its pieces); one
  // that shows it already keeps its caret and selection, which a menu
  // opened on it acts on.
  const std::string kept = GetRowColumnText(*row, int(id % 100));
  if (kept != GetDlgItemText(id)) SetDlgItemText(id, kept);
}

void CAnalysisLimitsDlg::ApplyOperatingPointRule() {
  if (analysis_ != 1) return;
  AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  // An AC run from zero state variables needs its operating point.
  const bool zero = Bits(limits.option, kStateVariablesShift) == kStateZero;
  // The bit is forced on and the box shown ticked and disabled. Choosing another state later
  // enables the box again but leaves the bit set.
  if (zero) {
    limits.option |= kOptOperatingPoint;
    CheckDlgButton(kOperatingPointBox, 1);
  }
  EnableDlgItem(kOperatingPointBox, !zero);
}

void CAnalysisLimitsDlg::EnablePointsField() {
  // The probe's short forms of the transient and DC have no such field.
  if (view_.probe && analysis_ != 1) return;
  const AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  const auto& rows = view_.CurveRows(analysis_);
  // The number of points matters if at least one curve goes into the numeric output, so a click on
  // that icon calls this again.
  bool enable = std::any_of(rows.begin(), rows.end(), [](const AnalysisCurveRow& r) { return r.options & kRowOutput; });
  // A fixed frequency step counts its points; a probe's list of
  // frequencies is its own count.
  constexpr uint32_t kStepList = 3;
  const uint32_t step = analysis_ == 1 ? Bits(limits.option, kStepMethodShift) : 0;
  // Any AC step other than Auto replaces the test of the rows above.
  if (step != 0) enable = !(view_.probe && step == kStepList);
  EnableDlgItem(kFirstField + UINT(kPointsField[analysis_]), enable);
}

void CAnalysisLimitsDlg::EnableMaximumChange() {
  const AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  if (kMaximumChangeField[analysis_] < 0) return;
  // The limit on change steers the automatic step alone, so Linear, Log and List switch the field
  // off.
  const bool automatic = analysis_ == 1 ? Bits(limits.option, kStepMethodShift) == 0 : limits.sweep1Mode == 0;
  EnableDlgItem(kFirstField + UINT(kMaximumChangeField[analysis_]), automatic);
}

void CAnalysisLimitsDlg::EnableTemperatureRange() {
  if (analysis_ != 2) return;
  const AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  // A sweep of TEMP leaves no temperature of its own.
  const bool swept = EqualNoCase(limits.fields[kDcVariable1Name], "TEMP") ||
                     (limits.sweep2Mode != 0 && EqualNoCase(limits.fields[kDcVariable2Name], "TEMP"));
  EnableDlgItem(kFirstField + UINT(kDcTemperature), !swept);
  EnableDlgItem(kFirstField + UINT(kDcVariable2Name), limits.sweep2Mode != 0);
}

// Builds one list for both name boxes: TEMP, the independent sources, the models and the
// parameters, with repeats dropped. A model goes in as its type, a blank and its name, and
// FillParameterBox and StoreDCName later read the type back from the first word.
void CAnalysisLimitsDlg::FillDCNameBoxes() {
  std::vector<std::string> names{"TEMP"};
  auto add = [&names](const std::string& n) {
    if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  };
  NetlistCircuit& circuit = view_.Circuit();
  for (const SpicePart& part : circuit.parts) {
    if (part.scope != 1 || std::find(std::begin(kSweptSourceKinds), std::end(kSweptSourceKinds), part.kindName) ==
                               std::end(kSweptSourceKinds))
      continue;
    if (const std::string* name = part.Attribute("PART")) add(*name);
  }
  for (int type = 0; type < kModelTypeCount; ++type)
    for (const NetlistModelRecord* model : circuit.modelLists[size_t(type)])
      if (model && model->name && model->entry >= 0) add(std::string(ModelType(type).typeName) + " " + model->name);
  // Looks at no more than the first two symbol scopes, and leaves functions out because a sweep
  // needs a plain value to set.
  for (int scope = 0; scope < std::min(circuit.symbols.ScopeCount(), 2); ++scope)
    for (const SymbolEntry& symbol : circuit.symbols.Entries(scope))
      if (!symbol.IsFunction()) add("PARAM " + symbol.name);
  for (const DcVariableBoxes& v : kDcVariables)
    if (platform::CControl* box = GetDlgItem(v.name)) {
      // ResetContent empties the box, so the shown text is saved before and put back after the new
      // list is in.
      const std::string shown = box->GetWindowText();
      box->ResetContent();
      for (const std::string& n : names) box->AddString(n);
      box->SetWindowText(shown);
    }
}

// Works from the text in the analysis's field, not from the name box. A caller with a name not yet
// stored has to put it into the field first, as OnCommand does.
void CAnalysisLimitsDlg::FillParameterBox(int variable) {
  const DcVariableBoxes& v = kDcVariables[variable];
  const AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  platform::CControl* box = GetDlgItem(v.parameter);
  if (!box) return;
  const std::string& field = limits.fields[size_t(v.field)];
  std::string typeName = field.substr(0, std::min(field.size(), size_t(99)));
  // The first word in capitals is the model type: "npn q1(BF)" gives "NPN". A negative type means
  // the name is no model, and the box is then disabled and emptied.
  typeName = typeName.substr(0, typeName.find(' '));
  for (char& ch : typeName) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const int type = typeName.empty() ? -1 : FindModelType(typeName.c_str());
  EnableDlgItem(v.parameter, type >= 0 && (variable == 0 || limits.sweep2Mode != 0));
  // The list is rebuilt only when the type changes, so a parameter already chosen survives a
  // switch to another model of the same type.
  if (type == parameterType_[variable]) return;
  box->ResetContent();
  parameterType_[variable] = type;
  if (type < 0) return;
  std::string current;
  // Takes the text between the parentheses, BF in "NPN Q1(BF)". If the closing one is still
  // missing, the rest of the text counts.
  if (const size_t open = field.find('('); open != std::string::npos)
    current = Trim(field.substr(open + 1, field.find(')', open) == std::string::npos
                                               ? std::string::npos
                                               : field.find(')', open) - open - 1));
  // The numeric parameters of the type are the ones a sweep can set.
  const ModelTypeInfo& info = ModelType(type);
  for (int i = 0; i < info.namedCount; ++i)
    if (info.params[i].kind == kParamNumber && info.params[i].name[0]) box->AddString(info.params[i].name);
  int at = current.empty() ? -1 : box->FindStringExact(current);
  // A parameter the type doesn't have falls back to the first in the list.
  box->SetCurSel(at >= 0 ? at : 0);
}

void CAnalysisLimitsDlg::StoreDCName(int variable) {
  const DcVariableBoxes& v = kDcVariables[variable];
  AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  std::string text = GetDlgItemText(v.name);
  platform::CControl* parameter = GetDlgItem(v.parameter);
  // A model's parameter follows its name in parentheses.
  if (parameter && parameter->IsWindowEnabled() && parameter->GetCurSel() >= 0 &&
      FindModelType([&] {
        std::string t = Trim(text).substr(0, Trim(text).find(' '));
        for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return t;
      }().c_str()) == parameterType_[variable])
    text = Trim(text) + "(" + parameter->GetItemText(parameter->GetCurSel()) + ")";
  text = Trim(text);
  // Boxes report when they merely lose the focus too. Comparing first keeps such a visit from
  // marking the saved run as outdated.
  if (text == limits.fields[size_t(v.field)]) return;
  limits.fields[size_t(v.field)] = text;
  NoteLimitsChange();
  FillParameterBox(variable);
}

void CAnalysisLimitsDlg::OnComboChange(UINT id) {
  AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  platform::CControl* box = GetDlgItem(id);
  // No selection counts as the first entry.
  const int sel = box ? std::max(box->GetCurSel(), 0) : 0;
  switch (id) {
    case kRunOptionsBox: limits.option = WithBits(limits.option, kRunOptionsShift, uint32_t(sel)); break;
    case kStateVariablesBox: {
      const uint32_t before = limits.option;
      limits.option = WithBits(limits.option, kStateVariablesShift, uint32_t(sel));
      // The state an AC run starts from decides its bias.
      if (limits.option != before) MarkOperatingPointSettingsEdited();
      ApplyOperatingPointRule();
      break;
    }
    case kTemperatureMethodBox: limits.listTemperature = sel == 1; break;
    case kStepMethodBox:
      if (analysis_ == 1) {
        limits.option = WithBits(limits.option, kStepMethodShift, uint32_t(sel));
        EnablePointsField();
      } else {
        // For DC the choice is stored in units of 0x1000, so Log, entry 2, becomes 0x2000.
        limits.sweep1Mode = uint16_t(sel * kMethodUnit);
      }
      EnableMaximumChange();
      break;
    case kVariable2MethodBox:
      limits.sweep2Mode = uint16_t(sel * kMethodUnit);
      // Choosing None for the second variable disables its name field here and its parameter box
      // in the next call. It can also free the temperature field if that variable was TEMP.
      EnableTemperatureRange();
      FillParameterBox(1);
      break;
    default: return;
  }
  // The Run Options say what is done with the run, not what it computes.
  if (id == kRunOptionsBox) NoteChange();
  else NoteLimitsChange();
}

// The result is an index into the analysis's rows, not a position on screen. Without a focused
// cell it is the first visible row.
int CAnalysisLimitsDlg::ReferenceRow() const {
  const UINT id = IsCell(focusedCell_) ? focusedCell_ : CellId(0, 0);
  return firstRow_ + int(id - 300) / 100;
}

void CAnalysisLimitsDlg::OnAdd() {
  auto& rows = Rows();
  const int column = IsCell(focusedCell_) ? int(focusedCell_ % 100) : 0;
  const int d = InsertCurveRow(rows, ReferenceRow() + 1, analysis_);
  // Raised before SizeToRows, which can lower the number again but not raise it.
  visibleRows_ = std::min(visibleRows_ + 1, capacity_);
  SizeToRows();
  UpdateScrollRange();
  // The new row comes directly after a visible one, so when it falls below the grid a scroll by
  // one row shows it.
  if (d >= firstRow_ + visibleRows_) ScrollTo(firstRow_ + 1);
  RedrawAll();
  NoteChange();
  if (d - firstRow_ < visibleRows_) FocusField(kFieldCurveRow, d, column);
  UpdateWindow();
}

void CAnalysisLimitsDlg::OnDelete() {
  auto& rows = Rows();
  // One row has to remain, so deleting the last one does nothing.
  if (rows.size() <= 1) return;
  const int column = IsCell(focusedCell_) ? int(focusedCell_ % 100) : 0;
  const int row = std::min(ReferenceRow(), int(rows.size()) - 1);
  // Deleting row 2 turns a curve's index of 2 into -1 and 5 into 4, while 1 stays.
  rows.erase(rows.begin() + row);
  // Curves built from later rows keep pointing at the same rows.
  for (auto& c : view_.curves)
    if (c->rowIndex == row) c->rowIndex = -1;
    else if (c->rowIndex > row) --c->rowIndex;
  SizeToRows();
  UpdateScrollRange();
  RedrawAll();
  NoteChange();
  // The focus goes to the row that moved up into the gap, or to the new last row.
  FocusField(kFieldCurveRow, std::min(row, int(rows.size()) - 1), column);
}

void CAnalysisLimitsDlg::OnExpand() {
  // The Expand text dialog of the focused cell's text, or of a selected
  // column's (from the first row shown, unless the focus is in that
  // column); a plot group is one character, nothing to expand.
  if (selectedColumn_ > 0) ExpandCellText(IsCell(focusedCell_) ? focusedCell_ : CellId(0, selectedColumn_), selectedColumn_);
  else if (selectedColumn_ < 0 && IsCell(focusedCell_) && focusedCell_ % 100 != 0) ExpandCellText(focusedCell_, -1);
}

void CAnalysisLimitsDlg::ShowColumnPopup(int column, CPoint screen) {
  // The entries are kept in a member because OnCommand also turns an entry's id back into its
  // text.
  popupEntries_ = ColumnPopupEntries(Rows(), analysis_, column);
  platform::CMenu popup;
  for (size_t i = 0; i < popupEntries_.size(); ++i)
    popup.AppendMenu(platform::MF_STRING, kFirstPopupEntry + UINT(i), popupEntries_[i]);
  UINT chosen = 0;
  if (platform::WindowBackend* b = platform::GetBackend()) chosen = b->TrackPopupMenu(popup, screen, this);
  if (chosen >= kFirstPopupEntry && chosen < kFirstPopupEntry + popupEntries_.size()) {
    std::string text = popupEntries_[chosen - kFirstPopupEntry];
    // "None" stands for an empty cell when it is the first entry. The same word further down is
    // taken as it is.
    if (chosen == kFirstPopupEntry && EqualNoCase(text, "None")) text.clear();
    ApplyColumnChoice(text);
  }
}

// Column 0 counts as a selected header here, unlike in OnExpand and the variables menu, because a
// plot group can be given to a whole column.
void CAnalysisLimitsDlg::ApplyColumnChoice(const std::string& text) {
  if (selectedColumn_ >= 0) {
    // A header's choice applies to every row.
    bool any = false;
    for (AnalysisCurveRow& row : Rows()) any |= SetRowColumnText(row, selectedColumn_, text);
    FillControls();
    if (any) NoteChange();
    selectedColumn_ = -1;
    return;
  }
  if (!IsCell(focusedCell_)) return;
  SetDlgItemText(focusedCell_, text);
  StoreCell(focusedCell_);
  if (platform::CControl* cell = GetDlgItem(focusedCell_)) cell->SetFocus();
}

// Coordinates are those of the strip. Rows use the same spacing as the cells, so with rows of 21
// the second icon row starts at 23, level with the second cell row.
CRect CAnalysisLimitsDlg::IconRect(int visibleRow, int icon) const {
  const int top = visibleRow * (rowHeight_ + 2);
  return CRect{2 + icon * kIconWidth, top, 2 + (icon + 1) * kIconWidth - 1, top + rowHeight_};
}

void CAnalysisLimitsDlg::PaintIcons(platform::CDC& dc) {
  DrawContext colours;
  const CRect client = icons_.GetClientRect();
  dc.FillSolidRect(client, colours.ColorOf(7));
  auto& rows = Rows();
  const platform::COLORREF ink = colours.ColorOf(0), off = colours.ColorOf(8);
  for (int v = 0; v < visibleRows_ && size_t(firstRow_ + v) < rows.size(); ++v) {
    const AnalysisCurveRow& row = rows[size_t(firstRow_ + v)];
    for (int icon = 0; icon < IconCount(); ++icon) {
      const CRect r = IconRect(v, icon);
      dc.FillSolidRect(r, colours.ColorOf(15));
      const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      auto line = [&](int x0, int y0, int x1, int y1, platform::COLORREF c) {
        platform::CPen pen(platform::PS_SOLID, 1, c);
        // The old pen is put back before the new one goes out of scope, so the context isn't left
        // with a pen that no longer exists.
        platform::CPen old = dc.SelectObject(&pen);
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
        dc.SelectObject(old);
      };
      switch (icon) {
        case kIconXScale:
        case kIconYScale: {
          // A straight ramp for a linear axis, a bent one for a logarithmic.
          const bool linear = row.options & (icon == kIconXScale ? kRowLinearX : kRowLinearY);
          const int x0 = r.left + 3, x1 = r.right - 3, y0 = r.bottom - 3, y1 = r.top + 3;
          if (linear) line(x0, y0, x1, y1, ink);
          else {
            line(x0, y0, cx, y1 + 2, ink);
            line(cx, y1 + 2, x1, y1, ink);
          }
          if (icon == kIconXScale) line(x0, y0, x1, y0, off);
          else line(x0, y0, x0, y1, off);
          break;
        }
        case kIconColour:
          dc.FillSolidRect(CRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2},
                           colours.ColorOf(row.lineColour >= 0 ? row.lineColour : CurveDefaultColour(firstRow_ + v)));
          break;
        case kIconOutput:
          // Lines of a listing, dark while the curve goes into the numeric output.
          for (int y = r.top + 3; y < r.bottom - 2; y += 3)
            line(r.left + 3, y, r.right - 3, y, (row.options & kRowOutput) ? ink : off);
          break;
        default: {
          // Rectangular, polar or Smith chart.
          if (row.chartType == 0) dc.FillSolidRect(CRect{cx - 4, cy - 4, cx + 4, cy + 4}, ink);
          else {
            platform::CPen pen(platform::PS_SOLID, 1, ink);
            platform::CPen old = dc.SelectObject(&pen);
            dc.Ellipse(cx - 5, cy - 5, cx + 5, cy + 5);
            // The Smith chart is drawn as the polar circle with a smaller one inside, touching its
            // right edge.
            if (row.chartType == 2) dc.Ellipse(cx, cy - 3, cx + 5, cy + 3);
            dc.SelectObject(old);
          }
        }
      }
    }
  }
}

// The painted icons and the clicks both go by IconRect, so they stay in step. `visibleRow` is set
// even when the result is -1, and it is -1 itself in the two-pixel gap between rows.
int CAnalysisLimitsDlg::HitIcon(CPoint p, int* visibleRow) const {
  int v = -1;
  for (int i = 0; i < visibleRows_; ++i)
    if (p.y >= IconRect(i, 0).top && p.y < IconRect(i, 0).bottom) v = i;
  *visibleRow = v;
  if (v < 0 || size_t(firstRow_ + v) >= view_.Analysis().rows[analysis_].size()) return -1;
  // A hit needs the point strictly inside a cell.
  for (int i = 0; i < IconCount(); ++i)
    if (p.x > IconRect(v, i).left && p.x < IconRect(v, i).right) return i;
  return -1;
}

void CAnalysisLimitsDlg::OnIconClick(CPoint p) {
  auto& rows = Rows();
  int v = -1;
  const int icon = HitIcon(p, &v);
  if (icon < 0) return;
  AnalysisCurveRow& row = rows[size_t(firstRow_ + v)];
  switch (icon) {
    case kIconXScale:
    case kIconYScale: {
      // The rows of one plot group share their axis scales, and so do the
      // rows without a group (a blank P).
      const uint32_t bit = icon == kIconXScale ? kRowLinearX : kRowLinearY;
      // Yields the opposite of the clicked row's bit: 0 if it was set, the bit if not. The whole
      // group takes this one value, so rows that differed before agree afterwards.
      const uint32_t value = (row.options & bit) ^ bit;
      const std::string group = GetRowColumnText(row, kColumnGroup);
      for (AnalysisCurveRow& r : rows)
        if (GetRowColumnText(r, kColumnGroup) == group) r.options = (r.options & ~bit) | value;
      break;
    }
    case kIconColour: {
      platform::CMenu popup;
      BuildColourMenu(popup);
      platform::WindowBackend* b = platform::GetBackend();
      const UINT chosen = b ? b->TrackPopupMenu(popup, icons_.ClientToScreen(p), this) : 0;
      // Leaving the menu without a choice returns here, before the document is marked as changed.
      if (chosen < kFirstColourCommand || chosen >= kFirstColourCommand + kColours) return;
      row.lineColour = row.textColour = int(chosen - kFirstColourCommand);
      break;
    }
    case kIconOutput:
      row.options ^= kRowOutput;
      EnablePointsField();
      break;
    default: {
      // Rectangular, polar, Smith; a plot group shares its chart.
      const int chart = (row.chartType + 1) % 3;
      const char group = row.plotGroup;
      row.chartType = chart;
      // Rows with a blank group don't share a chart, unlike the axis scales above, so such a row
      // changes alone.
      if (group > ' ')
        for (AnalysisCurveRow& r : rows)
          if (r.plotGroup == group) r.chartType = chart;
      // The chart type decides whether the X and range cells are enabled, and FillControls sets
      // that anew.
      FillControls();
    }
  }
  icons_.Invalidate();
  icons_.UpdateWindow();
  NoteChange();
}

void CAnalysisLimitsDlg::UpdateScrollRange() {
  if (!scrollBar_) return;
  // With 12 rows and 5 visible the bar runs from 0 to 7. When the rows fit, it is hidden.
  const int top = std::max(0, int(Rows().size()) - visibleRows_);
  scrollBar_->SetScrollRange(platform::SB_CTL, 0, top);
  scrollBar_->SetScrollPos(platform::SB_CTL, firstRow_);
  scrollBar_->ShowWindow(int(Rows().size()) > visibleRows_ ? platform::SW_SHOW : platform::SW_HIDE);
}

// Accepts an out-of-range row and limits it, so callers such as OnVScroll can add or subtract
// without checking.
void CAnalysisLimitsDlg::ScrollTo(int first) {
  first = std::clamp(first, 0, std::max(0, int(Rows().size()) - visibleRows_));
  if (first == firstRow_) return;
  firstRow_ = first;
  if (scrollBar_) scrollBar_->SetScrollPos(platform::SB_CTL, firstRow_);
  RedrawAll();
}

void CAnalysisLimitsDlg::OnVScroll(UINT code, UINT pos, platform::CWnd*) {
  switch (code) {
    case platform::SB_LINEUP: ScrollTo(firstRow_ - 1); break;
    case platform::SB_LINEDOWN: ScrollTo(firstRow_ + 1); break;
    case platform::SB_PAGEUP: ScrollTo(firstRow_ - 9); break;
    case platform::SB_PAGEDOWN: ScrollTo(firstRow_ + 9); break;
    case platform::SB_THUMBPOSITION:
    case platform::SB_THUMBTRACK: ScrollTo(int(pos)); break;
    default: break;
  }
}

void CAnalysisLimitsDlg::MoveFocusUpDown(bool down) {
  platform::CWnd* focus = platform::CWnd::GetFocus();
  const UINT id = focus ? focus->GetDlgCtrlID() : 0;
  const int fields = int(view_.Analysis().Limits(analysis_).fields.size());
  if (id >= kFirstField && id < kFirstField + UINT(fields)) {
    int i = int(id - kFirstField);
    // Disabled fields are passed over, and the limit on tries ends the search if there is no field
    // to go to.
    for (int tries = 0; tries < 10; ++tries) {
      // Adding `fields` - 1 steps back by one without going negative: of 5 fields, up from 0 gives
      // 4.
      i = (i + (down ? 1 : fields - 1)) % fields;
      platform::CControl* next = GetDlgItem(kFirstField + UINT(i));
      if (next && next->IsWindowEnabled()) {
        next->SetFocus();
        SelectAllAndScroll(next);
        return;
      }
    }
    return;
  }
  if (!IsCell(id)) return;
  const int rows = std::max(int(Rows().size()), 1);
  const int row = firstRow_ + int(id - 300) / 100;
  const int next = down ? (row + 1 >= rows ? 0 : row + 1) : (row == 0 ? rows - 1 : row - 1);
  // Committed before the grid scrolls other rows into the cells (and when
  // the column wraps round to this very cell).
  CommitCell(id);
  FocusField(kFieldCurveRow, next, int(id % 100));
}

// A negative `column` means column 1. With exactly -1 the cell gets the focus but its text isn't
// selected. A row without a cell on show leaves the focus where it is.
void CAnalysisLimitsDlg::FocusField(int kind, int index, int column) {
  UINT id = 0;
  if (kind == kFieldLimits) {
    id = kFirstField + UINT(index);
  } else if (kind == kFieldCurveRow && index >= 0) {
    // Scroll as little as needed to show the row.
    if (index < firstRow_) ScrollTo(index);
    else if (index >= firstRow_ + visibleRows_) ScrollTo(index - visibleRows_ + 1);
    if (index - firstRow_ >= 0 && index - firstRow_ < visibleRows_) id = CellId(index - firstRow_, column < 0 ? 1 : column);
  }
  platform::CControl* c = id ? GetDlgItem(id) : nullptr;
  if (!c) return;
  c->SetFocus();
  focusedCell_ = IsCell(id) ? id : focusedCell_;
  if (column != -1 || kind == kFieldLimits) SelectAllAndScroll(c);
}

bool CAnalysisLimitsDlg::PreTranslateMessage(platform::MSG& msg) {
  if (msg.message == platform::WM_KEYDOWN || msg.message == platform::WM_SYSKEYDOWN) {
    if (const platform::AccelTable* t = platform::FindAccelTable(kLimitsAccelerators))
      if (const UINT command = t->Find(int(msg.wParam), unsigned(msg.lParam))) {
        // The accelerator's command carries notification code 1, which is why OnCommand accepts 1
        // beside BN_CLICKED. Accelerators are tried before the arrow keys.
        SendMessage(platform::WM_COMMAND, platform::MAKEWPARAM(command, 1));
        return true;
      }
    // Up and Down move between the fields and along a grid column.
    const UINT id = msg.hwnd ? msg.hwnd->GetDlgCtrlID() : 0;
    // (Up and Down in a DC name box choose in its list.)
    const bool combo = msg.hwnd && msg.hwnd->ClassName() == "ComboBox";
    const bool inField = IsCell(id) || (id >= kFirstField && id < kFirstField + 7 && !combo);
    if (inField && msg.message == platform::WM_KEYDOWN && (msg.wParam == platform::VK_UP || msg.wParam == platform::VK_DOWN ||
                                                           msg.wParam == platform::VK_RETURN)) {
      // Enter counts as Down, since everything but Up moves down.
      MoveFocusUpDown(msg.wParam != platform::VK_UP);
      return true;
    }
  }
  return CDialog2::PreTranslateMessage(msg);
}

bool CAnalysisLimitsDlg::OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) {
  const UINT id = platform::LOWORD(wParam), code = platform::HIWORD(wParam);
  AnalysisLimits& limits = view_.Analysis().Limits(analysis_);
  // Posted, not sent, so the main frame acts after this handler has returned. Without a main frame
  // the command is dropped.
  auto post = [](UINT command) {
    if (platform::CMDIFrameWnd* main = GetMainMDIFrame())
      main->PostMessage(platform::WM_COMMAND, platform::MAKEWPARAM(command, 0), 0);
  };
  if (IsCell(id)) {
    switch (code) {
      // Entering a cell drops a header's column selection, so the next choice goes to this cell.
      // Expand is disabled in the group column, which has nothing to expand.
      case platform::EN_SETFOCUS:
        focusedCell_ = id;
        selectedColumn_ = -1;
        EnableDlgItem(kExpandButton, id % 100 != 0);
        EnableDlgItem(kDeleteButton, true);
        return true;
      case platform::EN_CHANGE:
        if (!filling_) StoreCell(id);
        return true;
      case platform::EN_KILLFOCUS:
        if (!filling_) CommitCell(id);
        return true;
      case kEditRightClick: {
        selectedColumn_ = -1;
        focusedCell_ = id;
        const CPoint at = platform::GetBackend() ? platform::GetBackend()->GetCursorPos() : CPoint{};
        if (id % 100 == kColumnY) ShowVariablesMenuAt(at);
        else ShowColumnPopup(int(id % 100), at);
        return true;
      }
      default: return true;
    }
  }
  if (analysis_ == 2)
    for (int v = 0; v < 2; ++v) {
      if (id != kDcVariables[v].name && id != kDcVariables[v].parameter) continue;
      if (code == platform::CBN_SELCHANGE && id == kDcVariables[v].name)
        if (platform::CControl* box = GetDlgItem(id); box && box->GetCurSel() >= 0)
          box->SetWindowText(box->GetItemText(box->GetCurSel()));  // the choice goes into the edit part
      if (code == platform::CBN_SELCHANGE || code == platform::CBN_EDITCHANGE || code == platform::EN_KILLFOCUS) {
        if (!filling_) {
          // A new name: its type's parameters first, then the field.
          if (id == kDcVariables[v].name) {
            // FillParameterBox reads the type from the field, so the new name is placed there for
            // that call. The old value is then put back, or StoreDCName would find no difference
            // and skip marking the change.
            const std::string saved = limits.fields[size_t(kDcVariables[v].field)];
            limits.fields[size_t(kDcVariables[v].field)] = GetDlgItemText(id);
            FillParameterBox(v);
            limits.fields[size_t(kDcVariables[v].field)] = saved;
          }
          StoreDCName(v);
        }
      } else if (code == platform::EN_SETFOCUS) {
        EnableDlgItem(kExpandButton, false);
        EnableDlgItem(kDeleteButton, false);
      }
      EnableTemperatureRange();
      return true;
    }
  if (id >= kFirstField && id < kFirstField + limits.fields.size()) {
    if (code == platform::EN_SETFOCUS) {
      EnableDlgItem(kExpandButton, false);
      EnableDlgItem(kDeleteButton, false);
    } else if (code == platform::EN_CHANGE && !filling_) {
      // The trimmed text is stored while the control keeps what was typed. A blank added at the
      // end is thus no change.
      const std::string text = Trim(GetDlgItemText(id));
      if (text != limits.fields[id - kFirstField]) {
        limits.fields[id - kFirstField] = text;
        NoteLimitsChange();
      }
    }
    EnableTemperatureRange();
    return true;
  }
  // (The dialog's own keys come as notification 1 too, CBN_SELCHANGE's
  // value.)
  if (code == platform::CBN_SELCHANGE && IsChoiceBox(id)) {
    OnComboChange(id);
    return true;
  }
  if (id >= kFirstHeader && id < kFirstHeader + kCurveColumns && code == platform::BN_CLICKED) {
    selectedColumn_ = int(id - kFirstHeader);
    const CPoint at = platform::GetBackend() ? platform::GetBackend()->GetCursorPos() : CPoint{};
    if (selectedColumn_ == kColumnY) ShowVariablesMenuAt(at);
    else ShowColumnPopup(selectedColumn_, at);
    return true;
  }
  // Handles a popup entry that arrives as a command, with the same rule for "None" as
  // ShowColumnPopup.
  if (id >= kFirstPopupEntry && id < kFirstPopupEntry + popupEntries_.size()) {
    std::string text = popupEntries_[id - kFirstPopupEntry];
    if (id == kFirstPopupEntry && EqualNoCase(text, "None")) text.clear();
    ApplyColumnChoice(text);
    return true;
  }
  if (code == platform::BN_CLICKED || code == 1) {
    auto toggle = [&](uint32_t bit, UINT box) {
      limits.option = IsDlgButtonChecked(box) ? limits.option | bit : limits.option & ~bit;
    };
    switch (id) {
      case kCloseButton: OnModelessClose(); return true;
      case kRunButton:
        // A press while a run is active is taken but starts nothing.
        if (!GetRunControl().runActive) post(kCmdRun);
        return true;
      case kAddButton: OnAdd(); return true;
      case kDeleteButton: OnDelete(); return true;
      case kExpandButton: OnExpand(); return true;
      case kSteppingButton: post(kCmdStepping); return true;
      case kPropertiesButton: post(kPropertiesButton); return true;
      case kFocusRunOptions:
      case kFocusStateVariables:
        if (platform::CControl* box = GetDlgItem(id == kFocusRunOptions ? kRunOptionsBox : kStateVariablesBox))
          box->SetFocus();
        return true;
      case kAutoScaleBox: toggle(kOptAutoScale, id); return true;
      case kOperatingPointBox: {
        const uint32_t before = limits.option;
        toggle(kOptOperatingPoint, id);
        // The bias is marked as edited when the bit really changed, not on each click message.
        if (limits.option != before) MarkOperatingPointSettingsEdited();
        return true;
      }
      case kOperatingPointOnlyBox: toggle(kOptOperatingPointOnly, id); return true;
      default: break;
    }
  }
  return CDialog2::OnCommand(wParam, lParam);
}

}  // namespace kv
