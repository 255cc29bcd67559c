// The designer's Implementation and Options pages and the stage table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "circuit/circuit_document.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/numbers.h"
#include "core/text_helpers.h"
#include "filter/filter_plot.h"
#include "filter/filter_sheet.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"
#include "platform/menu.h"
#include "platform/window_backend.h"
#include "ui/file_dialogs.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// Passed as both limits to GetItemDouble, with a minus sign for the lower one, where the field may
// hold any finite number.
constexpr double kUnbounded = std::numeric_limits<double>::max();

// Sixteen significant digits keep short decimals short: 0.1 shows as "0.1", where seventeen would
// give 0.10000000000000001.
std::string Number(double v) {
  char text[40];
  FormatC(text, sizeof text, "%.16g", v);
  return text;
}

// ------------------------------------------------- standard-value lists

void ShowValueSet(const StandardValueSet& set, CDialog& page, UINT check, UINT text) {
  // Shows the file name without its folder, and greys it while Exact is on because the list is
  // then not used.
  char name[kMaxPathText];
  GetFileNameAndExt(name, set.fileName.c_str());
  page.SetDlgItemText(text, name);
  page.EnableDlgItem(text, !set.Exact);
  page.CheckDlgButton(check, set.Exact ? 1 : 0);
}

void BrowseValueSet(StandardValueSet& set, CDialog& page) {
  char folder[kMaxPathText];
  GetFirstDirectory(folder, sizeof folder, kDirLibrary);
  std::string name = set.fileName;
  // Cancelling, or returning an empty name, leaves the set as it was. An accepted file turns Exact
  // off and is read at once.
  if (FileOpenDialog(&page, folder, name, set.fileDialogKind, ("Open " + set.kindName).c_str()) && !name.empty()) {
    set.Exact = 0;
    set.fileName = name;
    set.Read();
  }
  // With no file there is no list to take values from, so the set goes back to exact values.
  if (set.fileName.empty()) set.Exact = 1;
}

// Clearing the check box needs a list: a known file is read again, and without one the user is
// asked. If that dialog is cancelled, BrowseValueSet turns Exact on again.
void ExactClicked(StandardValueSet& set, CDialog& page, UINT check) {
  set.Exact = page.IsDlgButtonChecked(check) ? 1 : 0;
  if (!set.Exact) {
    if (set.fileName.empty()) BrowseValueSet(set, page);
    else set.Read();
  }
}

// The set a control of the value groups belongs to, with its check box
// and text; false for another control.
bool ValueSetOf(CFilterDesign& d, UINT id, StandardValueSet** set, UINT* check, UINT* text, bool* browse) {
  struct Group {
    StandardValueSet* set;
    UINT check, text, browse;
  };
  // Pairs each set with its controls. The output arguments are filled only when the function
  // returns true.
  const Group groups[] = {{&d.ResistorValues, kResistorExact, kResistorFile, kResistorBrowse},
                          {&d.CapacitorValues, kCapacitorExact, kCapacitorFile, kCapacitorBrowse},
                          {&d.InductorValues, kInductorExact, kInductorFile, kInductorBrowse}};
  for (const Group& g : groups)
    if (id == g.check || id == g.browse) {
      *set = g.set, *check = g.check, *text = g.text, *browse = id == g.browse;
      return true;
    }
  return false;
}

// "Exact" and "Browse..." of a value list; false for another control.
bool OnValueSetButton(CFilterDesign& d, CDialog& page, UINT id, UINT code) {
  StandardValueSet* set = nullptr;
  UINT check = 0, text = 0;
  bool browse = false;
  // Other notifications of these controls, and other controls, fall through to the caller's own
  // handling.
  if (code != BN_CLICKED || !ValueSetOf(d, id, &set, &check, &text, &browse)) return false;
  if (browse) BrowseValueSet(*set, page);
  else ExactClicked(*set, page, check);
  // Shown again in every case, because the handlers may have put Exact back or changed the file
  // name.
  ShowValueSet(*set, page, check, text);
  return true;
}

// The opamp models the libraries hold.
std::vector<std::string> LibraryOpampNames() {
  // Searches with a scratch circuit, so no open document is touched. The message state is shared,
  // so its settings are saved first and put back afterwards. If the scratch circuit cannot be
  // prepared, the list stays empty.
  std::vector<std::string> names;
  NetlistMessageState& messages = NetlistMessages();
  const bool toProgram = messages.toProgram;
  const size_t collected = messages.collected.size();
  messages.toProgram = false;
  {
    // The inner block destroys the scratch circuit before the message state is restored.
    NetlistCircuit scratch;
    CircuitDocument empty;
    if (PrepareCircuitForList(scratch, empty) == 0) {
      int error = 0;
      scratch.SearchLibraries(kModelOPA, "", kSearchModelNames, &error, nullptr, nullptr, &names);
    }
  }
  messages.toProgram = toProgram;
  // Drops messages the search added at the end: 5 before and 8 after is cut to 5. The minimum
  // keeps resize from adding empty entries if the list has become shorter.
  messages.collected.resize(std::min(collected, messages.collected.size()));
  return names;
}

}  // namespace

// ========================================================= the stage table

bool CStageListCtrl::Create(CDialog& page, CRect r, UINT id) {
  // Turns the rectangle from dialog units into pixels in place, so it has to come before the
  // window is created.
  page.MapDialogRect(r);
  return CreateWindowObj("SysListView32", "",
                         WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, r,
                         &page, id);
}

// Looks at the stages in use, or at the first one when the stage count is still 0, and never past
// the circuit table.
bool CStageListCtrl::UsesFamily(int family) const {
  const FilterSpec& s = design->Spec;
  for (int r = 0; r < std::max(design->StageCount, 1) && r < kFilterCircuitStages; ++r)
    if (s.Circuits[s.Type][s.Response][r] == family) return true;
  return false;
}

// Decides mostly for the design as a whole: one stage of an affected family locks the gain of
// every row. Low-pass and high-pass lock for responses with zeros in the first three families;
// band-pass also locks for kDABP, and notch for kSallenKey, whatever the response.
bool CStageListCtrl::GainEditable(int row) const {
  const FilterSpec& s = design->Spec;
  const bool lowHigh = s.Type == kLowPass || s.Type == kHighPass;
  const bool zeros = s.Response == kElliptic || s.Response == kInverseChebyshev;
  const bool A = UsesFamily(kSallenKey), B = UsesFamily(kFleischerTow), C = UsesFamily(kTowThomas2),
             D = UsesFamily(kDABP);
  const bool Y = s.Type == kBandPass, Z = s.Type == kNotch, W = zeros && (A || B || C);
  if (lowHigh && W) return false;
  if (Y && (W || D)) return false;
  if (Z && (W || A)) return false;
  // The one rule that looks at the row: an odd order ends in a first-order stage. With order 5 and
  // three rows, row 2 is refused while rows 0 and 1 stay editable.
  if (lowHigh && design->Order % 2 != 0 && row == GetItemCount() - 1) return false;
  return true;
}

bool CStageListCtrl::CanEditCell(int column, int row) {
  if (ColumnKind(column) == kColumnReadOnly || !design) return false;
  const FilterSpec& s = design->Spec;
  // The first-order stage at the end of an odd low-pass or high-pass has neither Q0 nor FN to
  // edit; its F0 can still be changed.
  const bool lastOdd = (s.Type == kLowPass || s.Type == kHighPass) && design->Order % 2 != 0 && row == GetItemCount() - 1;
  if (column == gainColumn) return GainEditable(row);
  if (column == q0Column) return !lastOdd;
  // A stored 0 means the stage has no FN, and none can be typed in.
  if (column == fnColumn) return !lastOdd && row < kFilterStageSlots && design->StageFN[row] != 0;
  return true;
}

// Writes F0, Q0 and FN of one row from the record, with "." where the stage has no such value.
// Gain and circuit are left to FillStageList.
void CStageListCtrl::FillStageRow(int row) {
  if (!design || row < 0 || row >= kFilterStageSlots) return;
  bool odd = false, lowHigh = false;
  const int rows = design->GetStageCount(&odd, &lowHigh);
  const bool firstOrder = odd && lowHigh && row == rows - 1;
  if (f0Column >= 0) SetCellDouble(f0Column, row, design->StageF0[row]);
  if (q0Column >= 0) {
    if (firstOrder) SetCellText(q0Column, row, ".");
    else SetCellDouble(q0Column, row, design->StageQ[row]);
  }
  if (fnColumn >= 0) {
    if (design->StageFN[row] != 0 && !firstOrder) SetCellDouble(fnColumn, row, design->StageFN[row]);
    else SetCellText(fnColumn, row, ".");
  }
}

void CStageListCtrl::OnCustomCellClick(CPoint cell) {
  if (circuitMenu) circuitMenu(cell, editRow);
}

// Commits the open cell to the record and the table. Returns 0 only when no edit was open; 1 means
// an edit was closed, even if its value was not stored.
int CStageListCtrl::EndCellEdit() {
  if (!EditOpen()) return 0;
  // The text has to be fetched before HideEdit takes the control away.
  const std::string text = EditControl()->GetWindowText().substr(0, 100);
  if (!HideEdit() || !design) return 1;
  const int n = GetItemCount(), row = editRow, column = editColumn;
  // One row less than the stage tables hold, because the gain of a row is stored at index row + 1.
  if (row < 0 || row >= n || row >= kFilterStageSlots - 1) return 1;
  double g = ParseValue(text.c_str());
  const double overall = design->Spec.DesignGain > 0 ? design->Spec.DesignGain : 1.0;
  // A single stage has to supply the whole design gain, so the typed value is replaced: a design
  // gain of 10 gives 20 dB.
  if (column == gainColumn && n == 1) g = 20 * std::log10(overall);
  SetCellDouble(column, row, g);
  if (column == f0Column) design->StageF0[row] = g;
  else if (column == q0Column) design->StageQ[row] = g;
  else if (column == fnColumn) design->StageFN[row] = g;
  design->PlotOptionsChanged = 1;
  if (column == gainColumn) {
    // The table shows decibels and the record keeps ratios: 20 dB is stored as 10. The entry of
    // row r is r + 1.
    design->StageGain[row + 1] = std::pow(10.0, g / 20);
    if (n >= 2) {
      // One row makes up the product of the gains.
      const int last = GainEditable(n - 1) ? n - 1 : n - 2;
      const int balancing = row == last ? 0 : last;
      if (last >= 0 && balancing != row) {
        double product = 1;
        // The range runs over the editable rows other than the balancing one: rows 0 to last - 1
        // when the last one balances, rows 1 to last when row 0 does.
        const int from = balancing == last ? 0 : 1, to = balancing == last ? last - 1 : last;
        for (int r = from; r <= to; ++r)
          if (r != balancing && design->StageGain[r + 1] != 0) product *= design->StageGain[r + 1];
        // With a design gain of 10 and rows at 2 and 1, the third gets 10 / 2 = 5, shown as about
        // 13.98 dB. Zero gains were left out of the product, so they cannot cause a division by
        // zero.
        design->StageGain[balancing + 1] = product != 0 ? overall / product : overall;
        SetCellDouble(gainColumn, balancing, 20 * std::log10(design->StageGain[balancing + 1]));
      }
    }
  }
  // Comes last because the callback fills the table again from the record, which must hold the new
  // values by then.
  if (refresh) refresh();
  return 1;
}

void CStageListCtrl::OnRButtonDown(UINT, CPoint p) {
  // Closes an open edit first, so that its value is in the record before values are exchanged.
  if (EditOpen()) EndCellEdit();
  const int row = HitTest(p);
  int left = 0;
  const int column = ColumnAtX(p.x, &left);
  if (row < 0 || (column != f0Column && column != q0Column && column != fnColumn) || column < 0 ||
      !CanEditCell(column, row))
    return;
  // Remembers the source cell for SwapWith, which learns only the other row from the menu id.
  menuColumn = column;
  menuRow = row;
  CMenu menu;
  int items = 0;
  for (int i = 0; i < GetItemCount() && i < kFilterStageSlots; ++i) {
    if (i == row || !CanEditCell(column, i)) continue;
    char text[40];
    std::snprintf(text, sizeof text, "Swap with Stage %d", i + 1);
    // Starts a new menu column at rows 10, 20 and 30, so "Swap with Stage 11" heads the second
    // one. The test on items avoids a break before the first entry.
    const unsigned flags = items > 0 && (i - 1) % 10 == 9 ? unsigned(MF_MENUBARBREAK) : 0u;
    menu.AppendMenu(MF_STRING | flags, kSwapMenuFirst + UINT(i), text);
    ++items;
  }
  WindowBackend* backend = GetBackend();
  // With no other editable row, or no backend, nothing is shown and 0 counts as no choice.
  const UINT chosen = items && backend ? backend->TrackPopupMenu(menu, ClientToScreen(p), this) : 0;
  if (chosen >= kSwapMenuFirst && chosen < kSwapMenuFirst + 34) SwapWith(int(chosen - kSwapMenuFirst));
  else menuColumn = menuRow = -1;
}

bool CStageListCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Takes a swap choice delivered as a command while the menu cell is still remembered. The cell
  // editor's id is excluded so that its notifications reach the base class even if it lies in this
  // range.
  if (id >= kSwapMenuFirst && id < kSwapMenuFirst + 34 && id != kCellEdit && menuRow >= 0) {
    SwapWith(int(id - kSwapMenuFirst));
    return true;
  }
  return CEditListCtrl::OnCommand(wParam, lParam);
}

void CStageListCtrl::SwapWith(int other) {
  const int row = menuRow, column = menuColumn;
  // Cleared before anything else, so a choice that arrives both as a command and as the menu's
  // return value swaps only once; the second call sees row -1 and leaves.
  menuRow = menuColumn = -1;
  if (!design || row < 0 || other < 0 || other >= GetItemCount() || row >= kFilterStageSlots ||
      other >= kFilterStageSlots)
    return;
  // FN values are exchanged alone. F0 and Q0 move together whichever column was clicked, so a
  // stage at 1000 with Q 0.5 and one at 1200 with Q 2 trade both numbers.
  if (column == fnColumn) {
    std::swap(design->StageFN[row], design->StageFN[other]);
    FillStageRow(row);
    FillStageRow(other);
  } else {
    std::swap(design->StageF0[row], design->StageF0[other]);
    std::swap(design->StageQ[row], design->StageQ[other]);
    FillStageRow(row);
    FillStageRow(other);
  }
  design->PlotOptionsChanged = 1;
  if (refresh) refresh();
}

// ================================================ Implementation (active)

CFilterImplPage::CFilterImplPage(CFilterSheet& s) : CPropertyPage2(kActiveImplPage), sheet(s) {}

bool CFilterImplPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  CFilterDesign& d = *sheet.design;
  list.design = &d;
  // Runs after a table edit. The controls are read first, then the design page refreshes, and the
  // table is filled last so that it shows the refreshed values.
  list.refresh = [this] {
    ReadControls();
    sheet.designPage.Refresh();
    FillStageList();
  };
  list.circuitMenu = [this](CPoint cell, int row) { TrackCircuitMenu(cell, row); };
  if (list.Create(*this, CRect{6, 16, 6 + 380, 16 + 80}, kStageList)) {
    const CRect r = list.GetClientRect();
    const int stageWidth = 5 * 7 + 12, circuitWidth = 14 * 7 + 12;
    // The first two columns take 47 and 110 pixels; what is left, less a margin of 28, is split
    // among the four number columns. A client width of 500 gives (500 - 47 - 110 - 28) / 4 = 78
    // each, and 30 is the minimum.
    const int rest = std::max((r.Width() - stageWidth - circuitWidth - 28) / 4, 30);
    list.AddColumn("Stage", stageWidth, kColumnReadOnly);
    list.AddColumn("Circuit", circuitWidth, kColumnOwner);
    list.gainColumn = list.AddColumn("Gain", rest, kColumnEditable);
    list.f0Column = list.AddColumn("F0", rest, kColumnEditable);
    list.q0Column = list.AddColumn("Q0", rest, kColumnEditable);
    list.fnColumn = list.AddColumn("FN", rest, kColumnEditable);
  }
  // While this is set, OnCommand does not take combo and edit notifications for user changes,
  // which would read half-filled controls back into the record.
  filling_ = true;
  for (const char* name : {"LODD1", "LODD2", "LODD3"}) GetDlgItem(kOddLowPass)->AddString(name);
  for (const char* name : {"HODD1", "HODD2", "HODD3"}) GetDlgItem(kOddHighPass)->AddString(name);
  for (const char* name : {"NULL", "GADJ"}) GetDlgItem(kGainAdjust)->AddString(name);
  CControl* combo = GetDlgItem(kOpampCombo);
  combo->AddString("$IDEAL");
  // Names already in the combo are skipped, so a model found in several libraries appears once.
  for (const std::string& name : LibraryOpampNames())
    if (combo->FindStringExact(name) < 0) combo->AddString(name);
  filling_ = false;
  ShowControls();
  return true;
}

void CFilterImplPage::ShowControls() {
  CFilterDesign& d = *sheet.design;
  FilterSpec& s = d.Spec;
  filling_ = true;
  ShowValueSet(d.ResistorValues, *this, kResistorExact, kResistorFile);
  ShowValueSet(d.CapacitorValues, *this, kCapacitorExact, kCapacitorFile);
  SetDlgItemText(kImpedanceScale, Number(s.ImpedanceScaleFactor));
  // A stored stage outside the list shows as no selection, and ReadControls then leaves the stored
  // number alone.
  GetDlgItem(kOddLowPass)->SetCurSel(s.OddLowPassStage >= 0 && s.OddLowPassStage <= 2 ? s.OddLowPassStage : -1);
  GetDlgItem(kOddHighPass)->SetCurSel(s.OddHighPassStage >= 0 && s.OddHighPassStage <= 2 ? s.OddHighPassStage : -1);
  GetDlgItem(kGainAdjust)->SetCurSel(s.GainAdjustStage >= 0 && s.GainAdjustStage <= 1 ? s.GainAdjustStage : -1);
  CheckDlgButton(kSameCircuit, s.SameCircuit ? 1 : 0);
  // An empty model name is replaced in the record itself, not only on the page.
  if (!s.OpampModel[0]) CopyStringN(s.OpampModel, "$IDEAL", sizeof s.OpampModel);
  CControl* combo = GetDlgItem(kOpampCombo);
  const int at = combo->FindStringExact(s.OpampModel);
  combo->SetCurSel(at);
  // A model the list does not hold is shown as plain text, so its name survives the next
  // ReadControls.
  if (at < 0) combo->SetWindowText(s.OpampModel);
  filling_ = false;
}

// Copies the controls to the record without refreshing anything; OnChange adds the refresh.
void CFilterImplPage::ReadControls() {
  FilterSpec& s = sheet.design->Spec;
  filling_ = true;
  GetItemDouble(s.ImpedanceScaleFactor, kImpedanceScale, -kUnbounded, kUnbounded);
  filling_ = false;
  s.SameCircuit = IsDlgButtonChecked(kSameCircuit) ? 1 : 0;
  CControl* combo = GetDlgItem(kOpampCombo);
  std::string model = combo->GetWindowText();
  // Falls back to the selected entry when the combo reports no text of its own.
  if (model.empty() && combo->GetCurSel() >= 0) model = combo->GetItemText(combo->GetCurSel());
  CopyStringN(s.OpampModel, model.substr(0, 49).c_str(), sizeof s.OpampModel);
  // No selection gives a negative index, and the stored stage is then kept.
  if (int sel = GetDlgItem(kOddLowPass)->GetCurSel(); sel >= 0) s.OddLowPassStage = sel;
  if (int sel = GetDlgItem(kOddHighPass)->GetCurSel(); sel >= 0) s.OddHighPassStage = sel;
  if (int sel = GetDlgItem(kGainAdjust)->GetCurSel(); sel >= 0) s.GainAdjustStage = sel;
}

// Rebuilds the table for the current type and response. It also changes the record: with Same
// Circuit ticked, the first stage's family is copied over the other rows shown.
void CFilterImplPage::FillStageList() {
  CFilterDesign& d = *sheet.design;
  FilterSpec& s = d.Spec;
  SetDlgItemText(kImplTypeText, sheet.typeCaption);
  if (!list.IsWindow()) return;
  list.DeleteAllItems();
  const int rows = std::min(d.GetStageCount(), kFilterCircuitStages);
  int* circuits = s.Circuits[s.Type][s.Response];
  for (int r = 0; r < rows; ++r) {
    list.SetItemTextAt(0, r, std::to_string(r + 1));
    if (IsDlgButtonChecked(kSameCircuit)) circuits[r] = circuits[0];
    // The clamp allows kActiveFamilies itself, one past the last family, so the name table needs
    // an entry at that index.
    list.SetCellText(1, r, kFamilyNames[std::clamp(circuits[r], 0, kActiveFamilies)]);
    const double gain = d.StageGain[r + 1];
    // The logarithm needs a positive ratio, so a zero or negative gain is shown as 0 dB; a ratio
    // of 10 shows as 20.
    list.SetCellDouble(list.gainColumn, r, gain > 0 ? 20 * std::log10(gain) : 0.0);
    list.FillStageRow(r);
  }
}

// Marks the families that have a stage for the current type and returns the first of them, or
// kFleischerTow when there is none. The array may be null when only the first is wanted.
int CFilterImplPage::AvailableFamilies(bool* available) const {
  const CFilterDesign& d = *sheet.design;
  const CFilterDesignPage& page = sheet.designPage;
  // Follows the response buttons while the design page has a window, and the record otherwise.
  const bool zeros = page.IsWindow() ? (page.IsDlgButtonChecked(kResponseElliptic) || page.IsDlgButtonChecked(kResponseInverse))
                                     : d.HasZeros();
  int first = -1;
  for (int f = 0; f < kActiveFamilies; ++f) {
    const char* name = d.StageMacroName(zeros ? 1 : 0, f, d.Spec.Type);
    const bool ok = name && name[0] != '*';
    if (available) available[f] = ok;
    if (ok && first < 0) first = f;
  }
  return first >= 0 ? first : kFleischerTow;
}

// Replaces families that the type and response do not offer with the first available one, leaving
// valid choices alone. It counts rows in the table, so the table must be filled first; without a
// window only the enabling is updated.
void CFilterImplPage::FixFamilies() {
  FilterSpec& s = sheet.design->Spec;
  bool available[kActiveFamilies] = {};
  const int first = AvailableFamilies(available);
  int* circuits = s.Circuits[s.Type][s.Response];
  const int rows = list.IsWindow() ? list.GetItemCount() : 0;
  for (int r = 0; r < rows && r < kFilterCircuitStages; ++r) {
    if (circuits[r] >= 0 && circuits[r] < kActiveFamilies && available[circuits[r]]) continue;
    circuits[r] = first;
    list.SetCellText(1, r, kFamilyNames[first]);
  }
  UpdateGainAdjustEnable();
}

// The gain adjust stage can be chosen only for a notch with a kSallenKey stage or a band-pass with
// a kDABP stage among the rows shown.
void CFilterImplPage::UpdateGainAdjustEnable() {
  const FilterSpec& s = sheet.design->Spec;
  const int* circuits = s.Circuits[s.Type][s.Response];
  const int rows = list.IsWindow() ? std::min(list.GetItemCount(), kFilterCircuitStages) : 0;
  auto uses = [&](int family) {
    for (int r = 0; r < rows; ++r)
      if (circuits[r] == family) return true;
    return false;
  };
  EnableDlgItem(kGainAdjust, (s.Type == kNotch && uses(kSallenKey)) || (s.Type == kBandPass && uses(kDABP)));
}

void CFilterImplPage::TrackCircuitMenu(CPoint cell, int row) {
  bool available[kActiveFamilies] = {};
  AvailableFamilies(available);
  CMenu menu;
  // Each id carries the family number, not the menu position: with only families 0 and 3
  // available, the second entry still gives 3.
  for (int f = 0; f < kActiveFamilies; ++f)
    if (available[f]) menu.AppendMenu(MF_STRING, kFamilyMenuFirst + UINT(f), kFamilyNames[f]);
  // OnFamilyChosen uses this row when Same Circuit is off, so it is set before the menu opens.
  menuRow_ = row;
  WindowBackend* backend = GetBackend();
  const UINT chosen = backend ? backend->TrackPopupMenu(menu, list.ClientToScreen(cell), this) : 0;
  if (chosen >= kFamilyMenuFirst && chosen < kFamilyMenuFirst + kActiveFamilies) OnFamilyChosen(int(chosen - kFamilyMenuFirst));
}

// Gives the family to the clicked row, or to every row with Same Circuit ticked. The table is
// filled again last, after the design page has refreshed.
void CFilterImplPage::OnFamilyChosen(int family) {
  FilterSpec& s = sheet.design->Spec;
  int* circuits = s.Circuits[s.Type][s.Response];
  const int rows = std::min(list.GetItemCount(), kFilterCircuitStages);
  const bool all = IsDlgButtonChecked(kSameCircuit) != 0;
  for (int r = 0; r < rows; ++r) {
    if (!all && r != menuRow_) continue;
    circuits[r] = family;
    list.SetCellText(1, r, kFamilyNames[family]);
  }
  UpdateGainAdjustEnable();
  sheet.designPage.Refresh();
  OnChange();
  FillStageList();
}

void CFilterImplPage::OnSameCircuit() {
  FilterSpec& s = sheet.design->Spec;
  if (IsDlgButtonChecked(kSameCircuit)) {
    int* circuits = s.Circuits[s.Type][s.Response];
    // Row 0 is the pattern and the loop starts after it. Clearing the box changes no row; the
    // families simply become independent again.
    for (int r = 1; r < std::min(list.GetItemCount(), kFilterCircuitStages); ++r) {
      circuits[r] = circuits[0];
      list.SetCellText(1, r, kFamilyNames[std::clamp(circuits[0], 0, kActiveFamilies)]);
    }
  }
  UpdateGainAdjustEnable();
  OnChange();
}

void CFilterImplPage::OnChange() {
  ReadControls();
  // The design page is refreshed only while the circuit is shown; otherwise the new values just
  // wait in the record.
  if (sheet.design->ViewCir) sheet.designPage.Refresh();
}

bool CFilterImplPage::OnSetActive() {
  // Type and response may have changed on another page, so the table is rebuilt before FixFamilies
  // counts its rows and checks their families.
  FillStageList();
  const int type = sheet.design->Spec.Type;
  EnableDlgItem(kOddLowPass, type == kLowPass);
  EnableDlgItem(kOddHighPass, type == kHighPass);
  UpdateGainAdjustEnable();
  FixFamilies();
  return CPropertyPage2::OnSetActive();
}

bool CFilterImplPage::OnKillActive() {
  // Stores an open cell edit before the page is left; otherwise the typed value would not reach
  // the record.
  if (list.EditOpen()) list.EndCellEdit();
  FixFamilies();
  return CPropertyPage2::OnKillActive();
}

void CFilterImplPage::OnOK() {
  if (list.EditOpen()) list.EndCellEdit();
  ReadControls();
  CPropertyPage2::OnOK();
}

bool CFilterImplPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (OnValueSetButton(*sheet.design, *this, id, code)) {
    OnChange();
    return true;
  }
  if (code == BN_CLICKED && id == kSameCircuit) {
    OnSameCircuit();
    return true;
  }
  // Edit fields count on losing focus, not on each keystroke, so half-typed numbers are not read.
  // The opamp combo reacts both to a selection and to losing focus, since a name can also be
  // typed.
  if (!filling_ && ((id == kImpedanceScale && code == EN_KILLFOCUS) ||
                    ((id == kOddLowPass || id == kOddHighPass || id == kGainAdjust || id == kOpampCombo) &&
                     code == CBN_SELCHANGE) ||
                    (id == kOpampCombo && code == CBN_KILLFOCUS))) {
    OnChange();
    return true;
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

// =============================================== Implementation (passive)

CPassiveImplPage::CPassiveImplPage(CFilterSheet& s) : CPropertyPage2(kPassiveImplPage), sheet(s) {}

bool CPassiveImplPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  ShowControls();
  return true;
}

void CPassiveImplPage::ShowControls() {
  CFilterDesign& d = *sheet.design;
  filling_ = true;
  ShowValueSet(d.ResistorValues, *this, kResistorExact, kResistorFile);
  ShowValueSet(d.CapacitorValues, *this, kCapacitorExact, kCapacitorFile);
  ShowValueSet(d.InductorValues, *this, kInductorExact, kInductorFile);
  SetDlgItemText(kImpedanceScale, Number(d.Spec.ImpedanceScaleFactor));
  SetDlgItemText(kSourceLoad, Number(d.Spec.SourceLoadResistor));
  // Any stored form other than kPassiveDual shows as standard, matching the way the file is
  // written.
  CheckRadioButton(kPassiveStandardButton, kPassiveDualButton, d.Spec.PassiveCircuit == kPassiveDual ? kPassiveDualButton : kPassiveStandardButton);
  filling_ = false;
}

void CPassiveImplPage::ReadControls() {
  FilterSpec& s = sheet.design->Spec;
  filling_ = true;
  GetItemDouble(s.ImpedanceScaleFactor, kImpedanceScale, -kUnbounded, kUnbounded);
  GetItemDouble(s.SourceLoadResistor, kSourceLoad, -kUnbounded, kUnbounded);
  filling_ = false;
  // Only the standard button is asked; if it is off, the form becomes dual.
  s.PassiveCircuit = IsDlgButtonChecked(kPassiveStandardButton) ? kPassiveStandard : kPassiveDual;
}

void CPassiveImplPage::OnChange() {
  ReadControls();
  if (sheet.design->ViewCir) sheet.designPage.Refresh();
}

void CPassiveImplPage::OnOK() {
  ReadControls();
  CPropertyPage2::OnOK();
}

bool CPassiveImplPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (OnValueSetButton(*sheet.design, *this, id, code)) {
    OnChange();
    return true;
  }
  // The two radio buttons act on the click, the two numbers on losing focus, and none of them
  // while the page fills its own controls.
  if (!filling_ && ((code == BN_CLICKED && (id == kPassiveStandardButton || id == kPassiveDualButton)) ||
                    ((id == kImpedanceScale || id == kSourceLoad) && code == EN_KILLFOCUS))) {
    OnChange();
    return true;
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

// ============================================================ Options

CFilterOptionsPage::CFilterOptionsPage(CFilterSheet& s) : CPropertyPage2(kFilterOptionsPage), sheet(s) {}

bool CFilterOptionsPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  CFilterDesign& d = *sheet.design;
  GetDlgItem(kMacroNameEdit)->LimitText(260);
  // Both formats are parsed before Attach hands their addresses to the control groups, so the
  // groups start from the design's formats. The groups keep working on these two members.
  NumFormat::Parse(value_, d.ValueFormat);
  NumFormat::Parse(poly_, d.PolyFormat);
  filling_ = true;
  valueFormat.Attach(this, &value_, kValueFormatBase);
  polyFormat.Attach(this, &poly_, kPolyFormatBase);
  filling_ = false;
  ShowControls();
  return true;
}

void CFilterOptionsPage::ShowControls() {
  CFilterDesign& d = *sheet.design;
  filling_ = true;
  // Parsed again on each display so that the groups follow the record if its formats have changed
  // since the dialog opened.
  NumFormat::Parse(value_, d.ValueFormat);
  NumFormat::Parse(poly_, d.PolyFormat);
  valueFormat.ShowFormat();
  polyFormat.ShowFormat();
  CheckDlgButton(kPlotGain, d.PlotGain ? 1 : 0);
  CheckDlgButton(kPlotPhase, d.PlotPhase ? 1 : 0);
  CheckDlgButton(kPlotDelay, d.PlotGroupDelay ? 1 : 0);
  CheckDlgButton(kSeparatePlots, d.SeparatePlots ? 1 : 0);
  SetDlgItemInt(kDataPoints, d.NumberOfDataPoints, true);
  CheckRadioButton(kSaveNew, kSaveCurrent, d.SaveTo == 1 ? kSaveNew : kSaveCurrent);
  CheckDlgButton(kShowTitle, d.SaveTitleText ? 1 : 0);
  CheckDlgButton(kShowPolynomial, d.SavePolynomialText ? 1 : 0);
  CheckRadioButton(kCreateCircuit, kCreateMacro, d.SaveAs == 1 ? kCreateCircuit : kCreateMacro);
  SetDlgItemText(kMacroNameEdit, d.MacroName);
  CheckDlgButton(kMacroAuto, d.AutoMacroName ? 1 : 0);
  // Comes after the macro buttons and the Auto box are set, because it decides from their state.
  UpdateNameEnable();
  CheckDlgButton(kShowCircuit, d.ViewCir ? 1 : 0);
  CheckDlgButton(kAutoScale, d.AutoScale ? 1 : 0);
  filling_ = false;
}

void CFilterOptionsPage::ReadControls() {
  CFilterDesign& d = *sheet.design;
  filling_ = true;
  // The formats are collected in local copies, and only their text goes to the record.
  NumFormat value, poly;
  valueFormat.FormatFromControls(value);
  polyFormat.FormatFromControls(poly);
  CopyStringN(d.ValueFormat, value.text, sizeof d.ValueFormat);
  CopyStringN(d.PolyFormat, poly.text, sizeof d.PolyFormat);
  d.PlotGain = IsDlgButtonChecked(kPlotGain) ? 1 : 0;
  d.PlotPhase = IsDlgButtonChecked(kPlotPhase) ? 1 : 0;
  d.PlotGroupDelay = IsDlgButtonChecked(kPlotDelay) ? 1 : 0;
  d.SeparatePlots = IsDlgButtonChecked(kSeparatePlots) ? 1 : 0;
  // The same limits as the file reader's clamp, so a count accepted here comes back unchanged from
  // the file.
  GetItemInt(d.NumberOfDataPoints, kDataPoints, 200, 10000);
  d.SaveTo = IsDlgButtonChecked(kSaveNew) ? 1 : 2;
  d.SaveTitleText = IsDlgButtonChecked(kShowTitle) ? 1 : 0;
  d.SavePolynomialText = IsDlgButtonChecked(kShowPolynomial) ? 1 : 0;
  d.SaveAs = IsDlgButtonChecked(kCreateCircuit) ? 1 : 2;
  d.AutoMacroName = IsDlgButtonChecked(kMacroAuto) ? 1 : 0;
  // An automatic name follows the design as it stands; a typed one is kept.
  if (d.AutoMacroName) sheet.MakeAutoMacroName();
  else CopyStringN(d.MacroName, GetDlgItemText(kMacroNameEdit).substr(0, 259).c_str(), sizeof d.MacroName);
  d.ViewCir = IsDlgButtonChecked(kShowCircuit) ? 1 : 0;
  d.AutoScale = IsDlgButtonChecked(kAutoScale) ? 1 : 0;
  filling_ = false;
}

// The name can be typed only when a macro is created and Auto is off; the Auto box itself is
// enabled only for a macro.
void CFilterOptionsPage::UpdateNameEnable() {
  const bool macro = IsDlgButtonChecked(kCreateMacro) != 0;
  EnableDlgItem(kMacroNameEdit, macro && !IsDlgButtonChecked(kMacroAuto));
  EnableDlgItem(kMacroAuto, macro);
}

void CFilterOptionsPage::OnPlotChange() {
  CFilterDesign& d = *sheet.design;
  ReadControls();
  // ReadControls has just updated ViewCir, so clearing the show-circuit box closes the circuit
  // view at this point.
  if (!d.ViewCir) sheet.CloseViewCircuit();
  // Set before the refresh, so the design page finds the change marked when it runs.
  d.PlotOptionsChanged = 1;
  sheet.designPage.Refresh();
}

void CFilterOptionsPage::OnShowTitle() {
  ReadControls();
  // The two text options need a refresh only while the circuit is shown; the plot is not marked as
  // changed.
  if (sheet.design->ViewCir) sheet.designPage.Refresh();
}

void CFilterOptionsPage::OnCreateKind() {
  UpdateNameEnable();
  // Without the circuit view the choice stays in the buttons until the next ReadControls, at the
  // latest on OK.
  if (sheet.design->ViewCir) OnPlotChange();
}

void CFilterOptionsPage::OnAuto() {
  CFilterDesign& d = *sheet.design;
  d.AutoMacroName = IsDlgButtonChecked(kMacroAuto) ? 1 : 0;
  // Ticking the box builds a name at once. Clearing it leaves the last name in the record, and the
  // edit field offers it as a starting point for typing.
  if (d.AutoMacroName) sheet.MakeAutoMacroName();
  filling_ = true;
  SetDlgItemText(kMacroNameEdit, d.MacroName);
  filling_ = false;
  UpdateNameEnable();
}

bool CFilterOptionsPage::OnSetActive() {
  // Renews an automatic name each time the page is shown, since the design may have changed on
  // other pages meanwhile.
  OnAuto();
  return CPropertyPage2::OnSetActive();
}

void CFilterOptionsPage::OnOK() {
  ReadControls();
  CPropertyPage2::OnOK();
}

bool CFilterOptionsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // Changes made while the page fills itself go straight to the base class, so none of the
  // handlers below can write a half-filled page to the record.
  if (filling_) return CPropertyPage2::OnCommand(wParam, lParam);
  const UINT valueRadios = kValueFormatBase + kFormatScientific, polyRadios = kPolyFormatBase + kFormatScientific;
  // Each format group has three radio buttons with consecutive ids starting at kFormatScientific,
  // so both ranges rely on that numbering.
  const bool formatRadio = (id >= valueRadios && id <= valueRadios + 2) || (id >= polyRadios && id <= polyRadios + 2);
  if (code == BN_CLICKED &&
      (formatRadio || id == kPlotGain || id == kPlotPhase || id == kPlotDelay || id == kSeparatePlots ||
       id == kShowCircuit || id == kAutoScale)) {
    OnPlotChange();
    return true;
  }
  const bool numberEdit = id == kDataPoints || id == UINT(kValueFormatBase + kFormatDigitsEdit) ||
                          id == UINT(kPolyFormatBase + kFormatDigitsEdit);
  // The data point count and the two digit counts are taken when the field loses focus, then
  // handled like a plot option.
  if (numberEdit && code == EN_KILLFOCUS) {
    OnPlotChange();
    return true;
  }
  if (code == BN_CLICKED && (id == kShowTitle || id == kShowPolynomial)) {
    OnShowTitle();
    return true;
  }
  if (code == BN_CLICKED && (id == kCreateCircuit || id == kCreateMacro)) {
    OnCreateKind();
    return true;
  }
  if (code == BN_CLICKED && id == kMacroAuto) {
    OnAuto();
    return true;
  }
  if (code == BN_CLICKED && (id == kSaveNew || id == kSaveCurrent)) {
    // The save target affects neither plot nor circuit view, so it is only stored, without a
    // refresh.
    ReadControls();
    return true;
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

}  // namespace kv
