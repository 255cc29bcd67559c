/*
 * Edits the packages held in PackageList(), each of which ties a component to a name, four
 * footprints and a row of pads with pin, gate and pad name. A tab picks the packages by the first
 * character of their text, the list box picks one as current_, and the fields and pad rows write
 * straight into it. Such edits only set modified_; closing asks whether to write the library or
 * read it again. While controls are being filled, filling_ keeps their notifications from being
 * taken as edits. The optional pins of a subcircuit are read from its .SUBCKT statement and
 * offered after the component's own pins.
 */
#include "libraries/package_editor.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/library_state.h"
#include "circuit/package_library.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/text_helpers.h"
#include "libraries/component_info.h"
#include "libraries/list_choice.h"
#include "netlist/netlist_circuit.h"
#include "netlist/spice_text.h"
#include "ui/dialog_bases.h"
#include "ui/input_dialog.h"
#include "ui/ui_state.h"

namespace kv {

using namespace platform;

namespace {

// The pad rows use runs of kRows ids from each kFirst value. Pins end at 20483, right before the
// pad names at 20484, so a larger kRows would need these ids moved apart.
enum : UINT {
  kPinCount = 20402,
  kComponentEdit = 20404,
  kAddPackage = 20406,
  kTotalParts = 20407,
  kPackageList = 20409,
  kPadBar = 20410,
  kAddComplex = 20411,
  kDeletePackage = 20412,
  kGateHeading = 20413,
  kDuplicate = 20414,
  kTabs = 20416,
  kNameCombo = 20420,
  kFirstFootprint = 20421,
  kFirstPadLabel = 20430,
  kFirstGate = 20450,
  kFirstPin = 20470,
  kFirstPadName = 20484,
  kFind = 20499,
  kInfo = 1269,
  kClose = 23,
  kFindPackageDialog = 20399,
  kMultipleFoundDialog = 17316,
};
constexpr int kRows = 14;
// Below zero, so it cannot be mistaken for a character code; it must be tested before a key is
// used as an index.
constexpr int kOtherTab = -1;

// The cast keeps toupper defined for characters above 127, which are negative where char is
// signed.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "component name" as the list and Find show a package.
std::string DisplayText(const Package& p) {
  return p.ComponentName() + " " + (p.name.empty() ? std::string("No name") : p.name);
}

// The component name comes first in the text, so it decides the tab: "74LS00 DIP14" goes under 7
// and "ne555 DIP8" under N. An empty component name leaves a leading space, which falls under
// "other".
int TabKeyOf(const Package& p) {
  const std::string text = DisplayText(p);
  const unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  if (std::isdigit(c)) return c;
  if (std::isalpha(c)) return std::toupper(c);
  return kOtherTab;
}

// A package whose component was not found counts as having no pins, so callers that divide by the
// count must guard against 0.
int PinCountOf(const Package& p) { return p.component ? p.component->PinCount() : 0; }

class CPackageEditor : public CDialog2 {
 public:
  CPackageEditor(CWnd* parent, ChooseComponentFn choose)
      : CDialog2(kPackageEditorDialog, nullptr, parent), choose_(choose) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // "*" takes entry 0 and A to Z take 1 to 26. OnGate and ShowRows convert between letter and
    // entry by this order.
    for (int r = 0; r < kRows; ++r)
      if (CControl* gate = GetDlgItem(kFirstGate + UINT(r))) {
        gate->AddString("*");
        for (char c = 'A'; c <= 'Z'; ++c) gate->AddString(std::string(1, c));
      }
    // The bar is created hidden over the template's placeholder; ShowPackage shows it when there
    // are more pads than rows.
    if (CWnd* place = GetDlgItem(kPadBar)) {
      place->ShowWindow(SW_HIDE);
      bar_ = std::make_unique<CWnd>();
      bar_->CreateWindowObj("ScrollBar", "", WS_CHILD | unsigned(SBS_VERT), place->GetWindowRect(), this, kPadBar + 100);
    }
    // The package of the component chosen for placing, else the first listed.
    current_ = nullptr;
    for (const auto& p : PackageList())
      if (p->component && p->component == GetUiState().placingComponent) {
        current_ = p.get();
        break;
      }
    if (!current_ && !PackageList().empty()) current_ = PackageList().front().get();
    // Key 0 belongs to no tab, so with an empty library none is selected.
    tabKey_ = current_ ? TabKeyOf(*current_) : 0;
    RebuildTabs();
    FillNames();
    ShowPackage();
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Controls notify while they are being filled too, and without this test such a message would
    // write to the package or set modified_.
    if (filling_) return true;
    if (id >= kFirstFootprint && id < kFirstFootprint + 4) {
      if (code == EN_CHANGE && current_) {
        const std::string text = GetDlgItemText(id);
        std::string& footprint = current_->footprint[id - kFirstFootprint];
        // Stored at each change of the text. The comparison keeps text that is already in the
        // package from marking the library as modified.
        if (text != footprint) {
          footprint = text;
          modified_ = true;
        }
      }
      return true;
    }
    if (id >= kFirstGate && id < kFirstGate + kRows) {
      if (code == CBN_SELCHANGE) OnGate(int(id - kFirstGate));
      return true;
    }
    if (id >= kFirstPin && id < kFirstPin + kRows) {
      if (code == CBN_SELCHANGE) OnPin(int(id - kFirstPin));
      return true;
    }
    if (id >= kFirstPadName && id < kFirstPadName + kRows) {
      if (code == EN_CHANGE && current_) {
        // The row on screen plus first_ is the pad: row 2 with first_ at 6 is pad 8, shown as "Pin
        // 9".
        const size_t pad = size_t(first_ + int(id - kFirstPadName));
        if (pad < current_->pads.size() && current_->pads[pad].padName != GetDlgItemText(id)) {
          current_->pads[pad].padName = GetDlgItemText(id);
          modified_ = true;
        }
      }
      return true;
    }
    switch (id) {
      case kPinCount:
        if (code == EN_KILLFOCUS) OnPinCount();
        return true;
      case kNameCombo:
        // Taken when the field is left or an entry is chosen, not at each key, because a new name
        // fills the name list again and may rebuild the tabs.
        if (code == CBN_KILLFOCUS || code == CBN_SELCHANGE) OnName(code == CBN_SELCHANGE);
        return true;
      case kPackageList:
        if (code == LBN_SELCHANGE) {
          CControl* list = GetDlgItem(kPackageList);
          const int row = list->GetCurSel();
          if (row >= 0) {
            // FillList stored the package's address with the row. The address stays good while the
            // list grows, since the list holds pointers to the packages, but not after the package
            // is erased.
            current_ = reinterpret_cast<Package*>(list->GetItemData(row));
            first_ = 0;
            ShowPackage();
          }
        }
        return true;
      default: break;
    }
    if (code != BN_CLICKED) return CDialog2::OnCommand(wParam, lParam);
    switch (id) {
      case kAddPackage: Add(false, nullptr); return true;
      case kAddComplex: Add(true, nullptr); return true;
      case kDuplicate:
        if (current_) Add(current_->complex, current_);
        return true;
      case kDeletePackage: Delete(); return true;
      case kFind: Find(); return true;
      case kInfo:
        if (current_ && current_->component && OpenInfoWindow(this)) ShowComponentInfo(*current_->component);
        return true;
      case kClose: OnClose(); return true;
      default: return CDialog2::OnCommand(wParam, lParam);
    }
  }

  LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (UINT(wParam) == kTabs && header && header->code == TCN_SELCHANGE) {
      const int tab = GetDlgItem(kTabs)->GetCurSel();
      if (tab >= 0 && size_t(tab) < tabKeys_.size()) {
        tabKey_ = tabKeys_[size_t(tab)];
        // The list must be filled for the new tab first, because the new current package is read
        // from its first row.
        FillList();
        CControl* list = GetDlgItem(kPackageList);
        current_ = list->GetCount() > 0 ? reinterpret_cast<Package*>(list->GetItemData(0)) : nullptr;
        first_ = 0;
        ShowPackage();
      }
      return 0;
    }
    return CDialog2::OnNotify(wParam, lParam);
  }

  void OnVScroll(UINT code, UINT pos, CWnd*) override {
    if (!current_) return;
    int top = first_;
    switch (code) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= kRows; break;
      case SB_PAGEDOWN: top += kRows; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = int(pos); break;
      default: return;
    }
    // With 20 pads and 14 rows the top pad is at most 6, so a page down from 0 asks for 14 and
    // gets 6. With 14 pads or fewer it stays 0.
    first_ = std::clamp(top, 0, std::max(0, int(current_->pads.size()) - kRows));
    ShowRows();
  }

  // Enter is ignored and does not close the editor.
  void OnOK() override {}
  void OnCancel() override { OnClose(); }

  void OnClose() override {
    // An edit being typed in is taken over first.
    if (CWnd* close = GetDlgItem(kClose)) close->SetFocus();
    // Both are called directly as well, so the text is taken whether or not the focus change
    // reported it. When the text matches the package they leave it unmodified.
    OnPinCount();
    OnName(false);
    if (modified_) {
      const int answer = ReportMessage("SF", MB_YESNOCANCEL | MB_ICONQUESTION, "%s", "Save changes?");
      // Cancel returns with the editor open and modified_ still set, so the question comes again
      // at the next close.
      if (answer == IDCANCEL) return;
      if (answer == IDYES) {
        // A library that cannot be written keeps the editor open with the
        // changes, rather than closing as if they were saved.
        if (const int e = WritePackageLibrary()) {
          char reason[300];
          int code = e;
          GetErrorText(reason, int(sizeof reason), &code);
          ReportMessage("sF", 'E', "Can't write the package library '%s'.\n%s",
                        LibraryWritePath(DefaultPackageLibraryPath(), "Standard.pkg").c_str(), reason);
          return;
        }
      } else {
        // Answering No throws the edited list away and reads the library again. This destroys the
        // package current_ points to, so from here on the method goes through PackageList() only.
        ClearPackageList();
        ReadPackageLibrary();
      }
      modified_ = false;
    }
    std::string text;
    int warnings = 0;
    for (const auto& p : PackageList()) {
      if (p->component) continue;
      // Ten packages without a component are named, the eleventh adds the "more" line, and the
      // rest are only counted. Thirteen give ten lines, that line and "Total warnings 13".
      if (warnings < 10) {
        if (!text.empty()) text += "\n";
        text += "Warning a Package " + DisplayText(*p) + " uses Component " + p->componentText + " which does not exist.";
      } else if (warnings == 10) {
        text += "\n<more.....>";
      }
      ++warnings;
    }
    if (warnings > 1) text += "\n\nTotal warnings " + std::to_string(warnings);
    if (warnings) ReportMessage("sF", 'W', "%s", text.c_str());
    CloseInfoWindow();
    EndDialogSavePos(IDOK);
  }

 private:
  // tabKeys_ runs parallel to the tabs: digits, then letters, then "other", and only those that
  // some package uses. OnNotify turns a tab's position back into its key through it.
  void RebuildTabs() {
    tabKeys_.clear();
    bool any[256] = {};
    bool other = false;
    for (const auto& p : PackageList()) {
      const int key = TabKeyOf(*p);
      if (key == kOtherTab) other = true;
      else any[key] = true;
    }
    for (int c = '0'; c <= '9'; ++c) if (any[c]) tabKeys_.push_back(c);
    for (int c = 'A'; c <= 'Z'; ++c) if (any[c]) tabKeys_.push_back(c);
    if (other) tabKeys_.push_back(kOtherTab);
    CControl* tabs = GetDlgItem(kTabs);
    filling_ = true;
    tabs->ResetContent();
    for (int key : tabKeys_) tabs->AddString(key == kOtherTab ? std::string("other") : std::string(1, char(key)));
    filling_ = false;
    SelectTab();
  }

  void SelectTab() {
    if (current_) tabKey_ = TabKeyOf(*current_);
    auto at = std::find(tabKeys_.begin(), tabKeys_.end(), tabKey_);
    // The current package may have a key without a tab, after Add for instance. RebuildTabs then
    // makes the tab and calls back here, where it is now found. This ends only if current_ is
    // already in PackageList(), so a new package must be added before the call.
    if (at == tabKeys_.end() && current_) {
      RebuildTabs();
      return;
    }
    filling_ = true;
    GetDlgItem(kTabs)->SetCurSel(at == tabKeys_.end() ? -1 : int(at - tabKeys_.begin()));
    filling_ = false;
    FillList();
  }

  // Selects the row of current_ if it is under this tab. The addresses stored with the rows go
  // stale when a package is erased, so the list has to be filled again after that.
  void FillList() {
    CControl* list = GetDlgItem(kPackageList);
    filling_ = true;
    list->ResetContent();
    for (const auto& p : PackageList()) {
      if (TabKeyOf(*p) != tabKey_) continue;
      const int row = list->AddString(DisplayText(*p));
      list->SetItemData(row, reinterpret_cast<std::intptr_t>(p.get()));
      if (p.get() == current_) list->SetCurSel(row);
    }
    filling_ = false;
  }

  void FillNames() {
    CControl* combo = GetDlgItem(kNameCombo);
    filling_ = true;
    combo->ResetContent();
    std::vector<std::string> names;
    for (const auto& p : PackageList()) {
      if (p->name.empty()) continue;
      // Names that differ only in case count as one, and the first spelling met is kept: after
      // "DIP14", "dip14" is not added.
      const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n.c_str(), p->name.c_str()); });
      if (!known) {
        names.push_back(p->name);
        combo->AddString(p->name);
      }
    }
    filling_ = false;
  }

  // Shows current_, or hides the fields when it is null. It leaves first_ alone, so a caller that
  // switches to another package sets first_ to 0 beforehand.
  void ShowPackage() {
    const bool any = current_ != nullptr;
    for (UINT id : {kDuplicate, kDeletePackage})
      if (CWnd* c = GetDlgItem(id)) c->EnableWindow(any);
    // Info: the package's component.
    if (CWnd* c = GetDlgItem(kInfo)) c->EnableWindow(any && current_->component);
    // An open Info window follows the selection to the new package's component.
    if (any && current_->component && IsInfoWindowOpen()) ShowComponentInfo(*current_->component);
    for (UINT id : {UINT(kNameCombo), UINT(kComponentEdit), UINT(kPinCount), UINT(kFirstFootprint), kFirstFootprint + 1,
                    kFirstFootprint + 2, kFirstFootprint + 3})
      ShowDlgItem(id, any);
    SetDlgItemText(kTotalParts, "Total Parts " + std::to_string(PackageList().size()));
    filling_ = true;
    SetDlgItemText(kNameCombo, any ? current_->name : "");
    SetDlgItemText(kComponentEdit, any ? current_->ComponentName() : "");
    SetDlgItemText(kPinCount, any ? std::to_string(current_->pads.size()) : "");
    for (int f = 0; f < 4; ++f) SetDlgItemText(kFirstFootprint + UINT(f), any ? current_->footprint[f] : "");
    // Cleared before ShowRows is called, since that method sets and clears the flag itself.
    filling_ = false;
    if (bar_) {
      const int pads = any ? int(current_->pads.size()) : 0;
      bar_->SetScrollRange(SB_CTL, 0, std::max(0, pads - kRows), false);
      bar_->ShowWindow(pads > kRows ? SW_SHOW : SW_HIDE);
    }
    ShowRows();
  }

  void ShowRows() {
    const int pads = current_ ? int(current_->pads.size()) : 0;
    const bool complex = current_ && current_->complex;
    ShowDlgItem(kGateHeading, complex);
    if (bar_) bar_->SetScrollPos(SB_CTL, first_);
    filling_ = true;
    for (int r = 0; r < kRows; ++r) {
      const int pad = first_ + r;
      const bool shown = pad < pads;
      ShowDlgItem(kFirstPadLabel + UINT(r), shown);
      ShowDlgItem(kFirstPin + UINT(r), shown);
      ShowDlgItem(kFirstPadName + UINT(r), shown);
      ShowDlgItem(kFirstGate + UINT(r), shown && complex);
      if (!shown) continue;
      const PackagePad& p = current_->pads[size_t(pad)];
      SetDlgItemText(kFirstPadLabel + UINT(r), "Pin " + std::to_string(pad + 1));
      CControl* pin = GetDlgItem(kFirstPin + UINT(r));
      pin->ResetContent();
      // The choices are the component's pins, then the optional pins, then "NC#". With 14 pins and
      // 2 optional ones they are 0 to 13, 14 and 15, and "NC#" is 16. OnPin reads the entry back
      // by the same order.
      const int n = PinCountOf(*current_);
      for (int k = 0; k < n; ++k) pin->AddString(current_->component->GetPinName(k));
      for (const std::string& o : current_->optionalPins) pin->AddString(o);
      pin->AddString("NC#");
      const int choices = n + int(current_->optionalPins.size());
      // A negative index, or one beyond the choices, shows as "NC#"; the stored index is not
      // changed by that.
      pin->SetCurSel(p.pinIndex < 0 || p.pinIndex >= choices ? choices : p.pinIndex);
      SetDlgItemText(kFirstPadName + UINT(r), p.padName);
      CControl* gate = GetDlgItem(kFirstGate + UINT(r));
      // 'C' selects entry 3, and anything outside A to Z selects "*". A pad without a pin has its
      // gate box disabled.
      gate->SetCurSel(p.gate >= 'A' && p.gate <= 'Z' ? p.gate - 'A' + 1 : 0);
      gate->EnableWindow(p.pinIndex >= 0);
    }
    filling_ = false;
  }

  void OnGate(int r) {
    if (!current_) return;
    PackagePad& p = current_->pads[size_t(first_ + r)];
    const int sel = GetDlgItem(kFirstGate + UINT(r))->GetCurSel();
    // The reverse of the selection in ShowRows: entry 3 gives 'C', while entry 0 or no selection
    // gives '*'.
    const char gate = sel <= 0 ? '*' : char('A' + sel - 1);
    if (gate != p.gate) p.gate = gate, modified_ = true;
  }

  void OnPin(int r) {
    if (!current_) return;
    PackagePad& p = current_->pads[size_t(first_ + r)];
    const int sel = GetDlgItem(kFirstPin + UINT(r))->GetCurSel();
    const int choices = PinCountOf(*current_) + int(current_->optionalPins.size());
    const int index = sel >= choices ? kPadNotConnected : sel;
    if (index == p.pinIndex) return;
    p.pinIndex = index;
    // A pad without a pin belongs to no gate, so in a complex package its letter goes back to '*'.
    if (index == kPadNotConnected && current_->complex) p.gate = '*';
    modified_ = true;
    // Enables or disables the gate box to match the new pin and shows its letter.
    ShowRows();
  }

  // New pads of a package from `from` on: gates by the component's pin
  // count in a complex package, the pins in turn, their numbers as names.
  static void PadDefaults(Package& p, size_t from) {
    // At least 1, so that a package whose component is not found does not cause a division by
    // zero.
    const int n = std::max(1, PinCountOf(p));
    for (size_t i = from; i < p.pads.size(); ++i) {
      PackagePad& pad = p.pads[i];
      // With 4 pins, pads 0 to 3 get A and 4 to 7 get B; the cap of 25 holds the rest at Z. A gate
      // already set is kept.
      if (p.complex && !pad.gate) pad.gate = char('A' + std::min<int>(int(i) / n, 25));
      // Index 0 counts as not yet set. With 4 pins, pad 5 gets pin 1, and pads 0, 4 and 8 rightly
      // stay on pin 0.
      if (pad.pinIndex == 0) pad.pinIndex = int(i) % n;
      if (pad.padName.empty()) pad.padName = std::to_string(i + 1);
    }
  }

  void OnPinCount() {
    if (!current_) return;
    const std::string text = TrimmedCopy(GetDlgItemText(kPinCount));
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // The whole text has to be a number of 0 or more: in "14a" the end stops at the letter.
    // Refused or unchanged text is replaced by the present count, and nothing is marked as
    // modified.
    if (text.empty() || *end || n < 0 || n == long(current_->pads.size())) {
      ShowPackage();
      return;
    }
    const size_t old = current_->pads.size();
    if (current_->SetPadCount(int(n)) != 0) ReportMessage("sF", 'E', "%s", "Insufficient memory.");
    else PadDefaults(*current_, old);
    modified_ = true;
    first_ = 0;
    ShowPackage();
  }

  void OnName(bool chosen) {
    if (!current_) return;
    std::string text = GetDlgItemText(kNameCombo);
    // When a selection is reported the edit part of a combo box may still hold the old text, so
    // the name is read from the chosen entry.
    if (chosen) {
      CControl* combo = GetDlgItem(kNameCombo);
      const int sel = combo->GetCurSel();
      if (sel >= 0) text = combo->GetItemText(sel);
    }
    text = TrimmedCopy(text);
    if (text == current_->name) return;
    current_->name = text;
    modified_ = true;
    // Filling the name list empties the combo box, its text included, which is why the name is put
    // back at the end.
    FillNames();
    SelectTab();
    SetDlgItemText(kNameCombo, text);
  }

  // Add, Add Complex, or Duplicate of `source`.
  void Add(bool complex, const Package* source) {
    // Nothing is added without a chosen component or for one that has no pins. The last choice is
    // handed over as the starting point for the next.
    ComponentDef* def = choose_ ? choose_(this, lastComponent_.c_str()) : nullptr;
    if (!def || def->PinCount() == 0) return;
    lastComponent_ = def->Name;
    modified_ = true;
    auto p = std::make_unique<Package>();
    p->component = def;
    p->complex = complex;
    // A duplicate takes name, footprints and pads from the source but may have another component.
    // A new simple package gets one pad for each pin, while a new complex one starts without pads
    // until a pin count is typed.
    if (source) {
      p->name = source->name;
      for (int f = 0; f < 4; ++f) p->footprint[f] = source->footprint[f];
      p->pads = source->pads;
      if (!complex)
        for (auto& pad : p->pads) pad.gate = 0;
    } else if (!complex) {
      p->SetPadCount(def->PinCount());
      PadDefaults(*p, 0);
    }
    if (def->Kind == kKindSubckt) p->optionalPins = ReadSubcktOptionalPins(def->Name);
    const int choices = def->PinCount() + int(p->optionalPins.size());
    // Copied pads may name pins the new component lacks: with 8 pins and no optional ones, a pad
    // on index 12 goes back to 0. The optional pins must be read before this, as they count among
    // the choices.
    if (source)
      for (auto& pad : p->pads)
        if (pad.pinIndex >= choices) pad.pinIndex = 0;
    // Taken before the move. The package stays at the same address when its owner moves into the
    // list, so the pointer remains good.
    current_ = p.get();
    PackageList().push_back(std::move(p));
    first_ = 0;
    FillNames();
    SelectTab();
    ShowPackage();
  }

  void Delete() {
    CControl* list = GetDlgItem(kPackageList);
    const int row = list->GetCurSel();
    if (row < 0 || !current_) return;
    auto& packages = PackageList();
    for (size_t i = 0; i < packages.size(); ++i)
      if (packages[i].get() == current_) {
        packages.erase(packages.begin() + long(i));
        break;
      }
    modified_ = true;
    current_ = nullptr;
    if (list->GetCount() > 1) {
      // The list box still shows the rows from before the erase. The neighbour below becomes
      // current, or the one above when the last row went: of 3 rows, deleting row 2 leads to row
      // 1.
      const int next = row + 1 < list->GetCount() ? row + 1 : row - 1;
      current_ = reinterpret_cast<Package*>(list->GetItemData(next));
      FillList();
    } else {
      // The tab has lost its last package, so the first of the whole library is shown and the tabs
      // are made anew without it.
      current_ = packages.empty() ? nullptr : packages.front().get();
      RebuildTabs();
    }
    FillNames();
    first_ = 0;
    ShowPackage();
  }

  void Find() {
    InputDlgDesc desc;
    desc.templateId = kFindPackageDialog;
    desc.parent = this;
    desc.textLimit = 51;
    desc.flags = InputDlgDesc::kFocusText;
    SetString(desc.text, findText_.c_str());
    const bool ok = desc.Run() == IDOK;
    const std::string text = desc.text ? desc.text : "";
    desc.Free();
    if (!ok) return;
    findText_ = text;
    Package* found = nullptr;
    // An exact match, ignoring case, wins at once, even if the text would also fit other packages
    // as a pattern.
    for (const auto& p : PackageList())
      if (EqualsNoCase(DisplayText(*p).c_str(), text.c_str())) {
        found = p.get();
        break;
      }
    if (!found) {
      std::vector<Package*> matches;
      // Without a '*' of its own the text is taken as a beginning: "74ls" becomes "74LS*" and
      // finds "74LS00 DIP14". Both sides are in capitals, and a result of 0 means a match.
      const std::string pattern = Upper(text) + (text.find('*') == std::string::npos ? "*" : "");
      for (const auto& p : PackageList())
        if (WildcardMismatch(pattern.c_str(), Upper(DisplayText(*p)).c_str()) == 0) matches.push_back(p.get());
      if (matches.empty()) {
        ReportMessage("sF", 'W', "%s", "No items found.");
        return;
      }
      std::vector<std::string> texts;
      for (Package* p : matches) texts.push_back(DisplayText(*p));
      const int chosen = ChooseFromList(this, kMultipleFoundDialog, texts, true);
      if (chosen < 0) return;
      // texts was built in the order of matches, so the chosen row is the index into both.
      found = matches[size_t(chosen)];
    }
    current_ = found;
    first_ = 0;
    SelectTab();
    ShowPackage();
  }

  // Points to a package owned by PackageList(), or is null when there is none to show.
  Package* current_ = nullptr;
  int tabKey_ = 0;
  std::vector<int> tabKeys_;
  bool modified_ = false;
  // A plain flag, not a count: a method that sets it must clear it before calling another that
  // does the same, or the inner one ends the protection early.
  bool filling_ = false;
  // Pad shown in the top row, counted from 0; OnVScroll holds it within the pad count.
  int first_ = 0;
  std::string lastComponent_, findText_;
  std::unique_ptr<CWnd> bar_;
  ChooseComponentFn choose_;
};

}  // namespace

// Finds the subcircuit in the libraries, reads its one statement and picks the names from the
// OPTIONAL: part, in capitals. A subcircuit or file not found, or a statement without that part,
// gives an empty list and no message.
std::vector<std::string> ReadSubcktOptionalPins(const std::string& name) {
  std::vector<std::string> pins;
  const SubcktPlace place = FindSubcktInLibraries(Upper(name));
  if (place.offset < 0) return pins;
  SpiceSource source;
  if (source.OpenFile(place.path)) return pins;
  // Starts the reading at the statement found instead of at the top of the file, so the single
  // Read below returns the .SUBCKT line.
  source.Attach(source.Text(), place.path, place.offset, int(place.line));
  SpiceStatement s;
  if (!source.Read(s)) return pins;
  std::string text = Upper(s.text);
  // True only if the text begins with the keyword, as rfind is limited to position 0.
  if (text.rfind(".SUBCKT ", 0) != 0) return pins;
  size_t from = text.find("OPTIONAL:");
  if (from == std::string::npos) return pins;
  text = text.substr(from + 9);
  // Whatever follows either keyword is cut off, so that name=value entries of PARAMS: are not
  // taken for pins.
  for (const char* end : {"PARAMS:", "TEXT:"})
    if (const size_t cut = text.find(end); cut != std::string::npos) text.resize(cut);
  // name=value entries apart by white space.
  size_t i = 0;
  for (;;) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // From "VCC=A GND=B" come VCC and GND. The loop ends at the first entry without a name
    // directly before '=', such as "VCC = A", or with a name over 49 characters, and keeps those
    // found so far.
    if (i >= text.size() || text[i] != '=' || i == start || i - start > 49) break;
    pins.push_back(text.substr(start, i - start));
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  }
  return pins;
}

// Runs until the editor is closed. Edits act on the shared package list at once, so there is no
// result to hand back.
void RunPackageEditor(CWnd* parent, ChooseComponentFn chooseComponent) {
  CPackageEditor dialog(parent, chooseComponent);
  dialog.DoModal();
}

}  // namespace kv
