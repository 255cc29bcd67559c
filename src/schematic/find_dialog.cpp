/*
 * Finds text in the schematic by component type, attribute text, part name, node name or grid
 * text, and shows the hit in the view. SearchSchematic checks the saved cursors, then ScanCategory
 * lists the category's candidates, scans from the cursor, moves the cursor behind the hit and
 * hands it to ShowHit. The dialog and the repeated search share one static FindState, so a search
 * goes on where the last one in that category stopped. The cursors hold plain pointers into the
 * document, which is why ValidateCursors has to run before any scan.
 */
#include "schematic/find_dialog.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "core/history_list.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "schematic/box_commands.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// The category radio buttons are numbered upward from kFindFirstCategory, so a button's offset
// from it is the category number.
enum FindControl : UINT {
  kFindDialog = 17213, kFindFirstCategory = 5700, kFindExact = 5706, kFindPrevious = 10, kFindCurrent = 1247,
  kFindSearch = 1249, kFindClose = 8,
};
// Indexed by category number: the letter is stored with each history entry and turned back into a
// category when the entry is chosen. Case matters, since both A and a occur.
constexpr char kLetters[kFindCategoryCount + 1] = "PNACGa";
constexpr int kNoItems = 15049;
// The ring an "All" search goes round.
constexpr int kRing[] = {kFindComponentType, kFindAttributeText, kFindPartName, kFindNodeName, kFindGridText};

// Where a category's next search begins: before the item and attribute (or
// grid text) named, or at the start when none is named.
struct ItemCursor {
  const SchematicItem* item = nullptr;
  int attr = 0;
};

// Lives as long as the program and is shared by all views. The text, category and exact setting
// are those of the last Search in the dialog; choosing a list entry searches without changing
// them.
struct FindState {
  std::string text;
  int category = kFindComponentType;
  bool exact = false;
  HistoryList history{10, "SEARCH_", "TYPE_"};
  ItemCursor items[3];  // component type, attribute text, part name
  size_t node = 0;
  const GridText* gridText = nullptr;
  int gridTextAfter = 0;  // the search goes on after that text
  int allCategory = kFindComponentType;
};

FindState& State() {
  static FindState state;
  return state;
}

// Any category other than the first two takes the third slot, so node names and grid texts must be
// sorted out before calling this.
int ItemSlot(int category) {
  return category == kFindComponentType ? 0 : category == kFindAttributeText ? 1 : 2;
}

// Case is ignored both ways. Exact compares the whole text, otherwise any part of the candidate
// will do: "sist" matches "Resistor".
bool Matches(const std::string& candidate, const std::string& text, bool exact) {
  if (exact) return EqualsNoCase(candidate, text);
  if (text.size() > candidate.size()) return false;
  for (size_t p = 0; p + text.size() <= candidate.size(); ++p)
    if (EqualsNoCase(std::string_view(candidate).substr(p, text.size()), text)) return true;
  return false;
}

// One place a category compares: an item and attribute, a node label or a
// grid text, with its text.
struct Candidate {
  SchematicItem* item = nullptr;
  int attr = 0;
  size_t node = 0;
  GridText* gridText = nullptr;
  std::string text;
};

// Ground, node 0, has no entry of its own in the node table: its place is
// the first part pin on it (false when no pin is).
bool GroundPlace(const CircuitDocument& doc, int32_t& x, int32_t& y, int16_t& page) {
  for (const auto& item : doc.items)
    if (item->kind == kItemPart && item->level == 1)
      for (size_t pin = 0; pin < item->nodes.size(); ++pin)
        if (item->nodes[pin] == 0) {
          GetPinPosition(*item, int(pin), x, y);
          page = item->page;
          return true;
        }
  return false;
}

// Candidates come out in document order, and attributes in order within an item; StartOf depends
// on this to find the place after a cursor. The entries point at document objects, so the list
// must not be kept across a change to the document.
std::vector<Candidate> Candidates(CCirDraw& view, int category) {
  std::vector<Candidate> out;
  CircuitDocument& doc = view.doc;
  switch (category) {
    case kFindComponentType:
    case kFindPartName:
    case kFindAttributeText:
      for (auto& owned : doc.items) {
        SchematicItem& item = *owned;
        if (item.kind != kItemPart || !item.def) continue;
        if (category == kFindComponentType) {
          out.push_back({&item, 0, 0, nullptr, item.def->Name});
        } else if (category == kFindPartName) {
          if (const Attribute* a = item.FindAttr(kAttrPart)) out.push_back({&item, 0, 0, nullptr, a->text});
        } else {
          for (size_t a = 0; a < item.attributes.size(); ++a)
            if (!item.attributes[a].text.empty()) out.push_back({&item, int(a), 0, nullptr, item.attributes[a].text});
        }
      }
      break;
    case kFindNodeName: {
      // Every node, ground (node 0) included.
      int32_t x = 0, y = 0;
      int16_t page = 0;
      // Table entries with a negative index are skipped, except entry 0, which stands for ground
      // and is offered as "0" when a pin lies on it.
      for (size_t n = 0; n < doc.nodeTable.size(); ++n)
        if (doc.nodeTable[n].index >= 0) out.push_back({nullptr, 0, n, nullptr, doc.nodeTable[n].FormatLabel(1)});
        else if (n == 0 && GroundPlace(doc, x, y, page)) out.push_back({nullptr, 0, 0, nullptr, "0"});
      break;
    }
    case kFindGridText:
      for (auto& t : doc.gridTexts) out.push_back({nullptr, 0, 0, t.get(), t->text});
      break;
    default: break;
  }
  return out;
}

// The first candidate at or after the category's cursor.
size_t StartOf(CCirDraw& view, int category, const std::vector<Candidate>& list) {
  FindState& s = State();
  if (category == kFindNodeName) return std::min(s.node, list.size());
  if (category == kFindGridText) {
    if (!s.gridText) return 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].gridText == s.gridText) return i + size_t(s.gridTextAfter);
    return 0;
  }
  const ItemCursor& c = s.items[ItemSlot(category)];
  if (!c.item) return 0;
  int itemIndex = -1;
  for (size_t i = 0; i < view.doc.items.size(); ++i)
    if (view.doc.items[i].get() == c.item) itemIndex = int(i);
  for (size_t i = 0; i < list.size(); ++i) {
    int at = -1;
    for (size_t k = 0; k < view.doc.items.size(); ++k)
      if (view.doc.items[k].get() == list[i].item) at = int(k);
    // After a hit on attribute 2 of item 5 the cursor is item 5, attribute 3: a later attribute of
    // that item comes next, or else the first candidate of a following item. Type and part name
    // candidates carry attribute 0, so a cursor at 1 skips the whole item.
    if (at > itemIndex || (at == itemIndex && list[i].attr >= c.attr)) return i;
  }
  // Nothing follows the cursor: the forward scan comes up empty and a wrapping search starts again
  // at the top.
  return list.size();
}

// The cursor goes behind a hit, or back to the start (hit null).
void MoveCursor(int category, const Candidate* hit) {
  FindState& s = State();
  if (category == kFindNodeName) {
    s.node = hit ? hit->node + 1 : 0;
  } else if (category == kFindGridText) {
    s.gridText = hit ? hit->gridText : nullptr;
    s.gridTextAfter = hit ? 1 : 0;
  } else {
    s.items[ItemSlot(category)] = hit ? ItemCursor{hit->item, hit->attr + 1} : ItemCursor{};
  }
}

void ShowHit(CCirDraw& view, int category, const Candidate& hit) {
  CircuitDocument& doc = view.doc;
  if (category == kFindNodeName) {
    // The node's wires and texts marked, its page shown with it in view.
    view.dragState = 0;
    SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
    NodeEntry& entry = doc.nodeTable[hit.node];
    // Ground's table entry is filled in here because the marking and scrolling below read node,
    // place and page from it. Its index stays negative, so the place is looked up again at the
    // next hit.
    if (hit.node == 0 && entry.index < 0) {
      entry.node = 0;
      GroundPlace(doc, entry.x, entry.y, entry.page);
    }
    for (auto& item : doc.items)
      if (item->kind == kItemWire && item->wireNode == entry.node) item->marks |= kMarkSelected;
    for (auto& t : doc.gridTexts)
      if (t->node == entry.node) t->marks |= kMarkSelected;
    // Bit 0 is cleared on all nodes first, so that the found node alone carries the mark.
    for (NodeEntry& e : doc.nodeTable) e.marks &= uint8_t(~1u);
    entry.marks |= 1;
    int pane = view.ActivePane();
    // With no active pane, or a text pane active, the first existing pane that is not a text pane
    // is used. If there is none, pane ends at kPaneCount and nothing is scrolled.
    if (pane < 0 || view.IsTextPane(pane))
      for (pane = 0; pane < kPaneCount && (!view.PaneExists(pane) || view.IsTextPane(pane)); ++pane) {}
    if (pane < kPaneCount) {
      view.ShowTabInPane(pane, entry.page);
      view.ScrollPaneTo(pane, {entry.x, entry.y});
    }
    view.Invalidate();
    view.UpdateWindow();
    return;
  }
  if (hit.gridText) {
    SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
    hit.gridText->marks |= kMarkSelected;
    int pane = view.ActivePane();
    if (pane < 0 || view.IsTextPane(pane))
      for (pane = 0; pane < kPaneCount && (!view.PaneExists(pane) || view.IsTextPane(pane)); ++pane) {}
    if (pane < kPaneCount) view.ShowFlag(*hit.gridText, pane);
    view.Invalidate();
    return;
  }
  // The view takes an index into the document's items, so the pointer is turned back into one.
  for (size_t i = 0; i < doc.items.size(); ++i)
    if (doc.items[i].get() == hit.item) view.ShowErrorItem(int(i));
}

// Scans one category from its cursor to the end (and round to where it
// began when `wrap`); the hit or null.
bool ScanCategory(CCirDraw& view, int category, const std::string& text, bool exact, bool wrap) {
  // Node labels come from the node table, so it is brought up to date before the candidates are
  // listed. If the update returns true, the search ends without a hit and the cursor stays put.
  if (category == kFindNodeName && GetUiState().analysis.currentAnalysis == -1)
    if (view.doc.UpdateNodesIfDirty(true)) return false;
  const std::vector<Candidate> list = Candidates(view, category);
  const size_t start = StartOf(view, category, list);
  auto scan = [&](size_t from, size_t to) -> const Candidate* {
    for (size_t i = from; i < to && i < list.size(); ++i)
      if (Matches(list[i].text, text, exact)) return &list[i];
    return nullptr;
  };
  const Candidate* hit = scan(start, list.size());
  // With 5 candidates and a start at 3, this looks at 3 and 4, then at 0, 1 and 2. A lone match is
  // therefore found again by the next search.
  if (!hit && wrap && start > 0) hit = scan(0, start);
  if (!hit) {
    MoveCursor(category, nullptr);
    return false;
  }
  MoveCursor(category, hit);
  ShowHit(view, category, *hit);
  return true;
}

// The saved pointers are compared with the document's objects and not followed, so one left over
// from a deleted object does no harm here. One missing item resets all three item cursors; a null
// item counts as valid and means the start.
void ValidateCursors(CCirDraw& view, bool restart) {
  FindState& s = State();
  auto inItems = [&](const SchematicItem* item) {
    return !item || std::any_of(view.doc.items.begin(), view.doc.items.end(),
                                [item](const auto& owned) { return owned.get() == item; });
  };
  bool itemsValid = true;
  for (const ItemCursor& c : s.items) itemsValid = itemsValid && inItems(c.item);
  if (restart || !itemsValid)
    for (ItemCursor& c : s.items) c = {};
  if (restart || s.node > view.doc.nodeTable.size()) s.node = 0;
  if (restart || (s.gridText && std::none_of(view.doc.gridTexts.begin(), view.doc.gridTexts.end(),
                                             [&](const auto& t) { return t.get() == s.gridText; }))) {
    s.gridText = nullptr;
    s.gridTextAfter = 0;
  }
  if (restart) s.allCategory = kFindComponentType;
}

class ComboSink : public ComboBoxSink {
 public:
  explicit ComboSink(CControl* combo) : combo_(combo) {}
  void ResetContent() override { combo_->ResetContent(); }
  void AddString(const char* text) override { combo_->AddString(text); }
  void SetCurSel(int index) override { combo_->SetCurSel(index); }

 private:
  CControl* combo_;
};

// The dialog is given the address of this point, so it has to outlive each dialog object.
CPoint& SavedPlace() {
  static RunMemory<CPoint> place{-1, -1};
  return *place;
}

// The dialog searches while it stays open: Search, a history entry and an entry of the current
// list all call SearchSchematic directly. Search alone records the text and settings in FindState
// and adds to the history.
class CFindDlg : public CDialog2 {
 public:
  explicit CFindDlg(CCirDraw& view) : CDialog2(kFindDialog, &SavedPlace(), &view), view_(view) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    FindState& s = State();
    CheckDlgButton(kFindExact, s.exact ? 1 : 0);
    CheckCategory(s.category);
    FillHistory();
    CControl* combo = GetDlgItem(kFindPrevious);
    combo->SetWindowText(s.text);
    if (s.history.Size() > 0 && s.history.Text(1)[0]) {
      // The newest entry acts as if it were chosen.
      combo->SetCurSel(0);
      // Selecting by code sends no selection-change notice, so the choice is carried out by hand.
      // Opening the dialog with a history thus runs a search at once.
      ChooseHistory(0);
    } else {
      combo->SetCurSel(-1);
      BuildCurrentList(CheckedCategory());
    }
    combo->SetFocus();
    combo->SetEditSel(0, -1);
    // False tells the dialog manager that the focus has already been set.
    return false;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id >= kFindFirstCategory && id < kFindFirstCategory + UINT(kFindCategoryCount) && code == BN_CLICKED) {
      BuildCurrentList(int(id - kFindFirstCategory));
      return true;
    }
    if (id == kFindPrevious && code == CBN_SELCHANGE) {
      ChooseHistory(GetDlgItem(kFindPrevious)->GetCurSel());
      return true;
    }
    if (id == kFindCurrent && code == LBN_SELCHANGE) {
      ChooseCurrent();
      return true;
    }
    if ((id == kFindSearch || id == IDOK) && code == BN_CLICKED) {
      Search();
      return true;
    }
    if (id == kFindClose && code == BN_CLICKED) {
      EndDialogSavePos(kFindClose);
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }
  // Enter is the Search button.
  void OnOK() override { Search(); }
  void OnCancel() override { EndDialogSavePos(kFindClose); }

 private:
  int CheckedCategory() const {
    const int checked = GetCheckedRadioButton(kFindFirstCategory, kFindFirstCategory + UINT(kFindAll));
    // Zero means that no button is checked.
    return checked ? checked - int(kFindFirstCategory) : kFindComponentType;
  }
  void CheckCategory(int category) {
    CheckRadioButton(kFindFirstCategory, kFindFirstCategory + UINT(kFindAll), kFindFirstCategory + UINT(category));
  }
  void FillHistory() {
    ComboSink sink(GetDlgItem(kFindPrevious));
    State().history.FillComboBox(sink);
  }
  // A history entry: its category checked and searched for at once.
  void ChooseHistory(int index) {
    FindState& s = State();
    // The combo box counts from 0 and the history from 1, hence the added 1 here and below.
    if (index < 0 || index >= s.history.Size() || !s.history.Text(index + 1)[0]) return;
    const char letter = char(s.history.Data(index + 1));
    // A zero letter is kept from strchr, which would match the string's terminator and give an
    // index past the last category. Missing and unknown letters both mean an "All" search.
    const char* at = letter ? std::strchr(kLetters, letter) : nullptr;
    const int category = at ? int(at - kLetters) : kFindAll;
    CheckCategory(category);
    BuildCurrentList(category);
    // Quiet: picking an old entry that no longer matches shows no message.
    SearchSchematic(view_, s.history.Text(index + 1), category, false, true, IsDlgButtonChecked(kFindExact) != 0);
  }
  void ChooseCurrent() {
    CControl* list = GetDlgItem(kFindCurrent);
    const int index = list->GetCurSel();
    if (index < 0) return;
    const std::string text = list->GetItemText(index);
    GetDlgItem(kFindPrevious)->SetWindowText(text);
    // The list holds whole texts, so the search is exact whatever the check box says, and the
    // category is the tag stored with the entry.
    SearchSchematic(view_, text, int(list->GetItemData(index)), false, true, true);
  }
  void Search() {
    FindState& s = State();
    s.category = CheckedCategory();
    s.exact = IsDlgButtonChecked(kFindExact) != 0;
    s.text = GetDlgItem(kFindPrevious)->GetWindowText();
    if (s.text.empty()) return;
    s.history.Add(s.text.c_str(), kLetters[s.category]);
    FillHistory();
    // Refilling the combo box also clears its edit field, so the text is put back.
    GetDlgItem(kFindPrevious)->SetWindowText(s.text);
    SearchSchematic(view_, s.text, s.category, false, false, s.exact);
    SetFocus();
  }
  // Every text the category compares, each once (case aside), tagged with
  // the category its search takes.
  void BuildCurrentList(int category) {
    // The member starts at -1, which makes the first call build the list; after that the list is
    // rebuilt when the category changes.
    if (category == builtFor_) return;
    builtFor_ = category;
    CControl* list = GetDlgItem(kFindCurrent);
    list->ResetContent();
    auto add = [&](const std::string& text, int tag) {
      if (text.empty()) return;
      // The first text added keeps its tag: under "All", an attribute text equal to a type name
      // already listed stays a component type entry. The order of the blocks below decides such
      // ties.
      for (int i = 0; i < list->GetCount(); ++i)
        if (EqualsNoCase(list->GetItemText(i), text)) return;
      const int at = list->AddString(text);
      list->SetItemData(at, tag);
    };
    const bool all = category == kFindAll;
    if (category == kFindComponentType || all) {
      std::vector<const ComponentDef*> used;
      for (const auto& item : view_.doc.items)
        if (item->kind == kItemPart && item->def) add(item->def->Name, kFindComponentType);
    }
    // Part names are tagged as attribute texts, so choosing one can also stop at another attribute
    // with the same text. "All" skips this block because the attribute block covers them.
    if (category == kFindPartName)
      for (const auto& item : view_.doc.items)
        if (item->kind == kItemPart && item->def) add(item->AttrText(kAttrPart), kFindAttributeText);
    if (category == kFindAttributeText || all)
      for (const auto& item : view_.doc.items)
        if (item->kind == kItemPart && item->def)
          for (const Attribute& a : item->attributes) add(a.text, kFindAttributeText);
    if (category == kFindGridText || all)
      for (const auto& t : view_.doc.gridTexts) add(t->text, kFindGridText);
    if (category == kFindNodeName || all) {
      for (const Candidate& c : Candidates(view_, kFindNodeName)) add(c.text, kFindNodeName);
      // Flag texts are added here for the node category alone; under "All" they are already listed
      // as grid texts.
      if (category == kFindNodeName)
        for (const auto& t : view_.doc.gridTexts)
          if (t->IsFlag()) add(t->text, kFindNodeName);
    }
  }

  CCirDraw& view_;
  int builtFor_ = -1;
};

}  // namespace

// Returns whether something was found and shown. With an empty text nothing is searched, but a
// requested restart has already reset the cursors.
bool SearchSchematic(CCirDraw& view, const std::string& text, int category, bool restart, bool quiet, bool exact) {
  FindState& s = State();
  ValidateCursors(view, restart);
  if (text.empty()) return false;
  bool found = false;
  if (category != kFindAll) {
    found = ScanCategory(view, category, text, exact, true);
  } else {
    // Round the ring from where the last "All" search stood; each category
    // entered anew starts at its beginning.
    int at = int(std::find(std::begin(kRing), std::end(kRing), s.allCategory) - std::begin(kRing));
    if (at >= int(std::size(kRing))) at = 0;
    int gridPasses = 0;
    // The search gives up at the second miss on grid texts, the ring's last member. Starting in
    // the middle of the node names, it scans the rest of them, grid texts, the three item
    // categories, all node names from the top and grid texts again, then stops; so what lay before
    // the starting cursor is covered too.
    for (int step = 0; step < 2 * int(std::size(kRing)) + 1 && !found; ++step) {
      const int c = kRing[size_t(at)];
      // Remembered so that the next "All" search goes on in the category of this hit.
      s.allCategory = c;
      // No wrapping inside a category here, or the search would never leave one that has a match.
      found = ScanCategory(view, c, text, exact, false);
      if (found) break;
      if (c == kFindGridText && ++gridPasses == 2) break;
      at = (at + 1) % int(std::size(kRing));
      // The category entered next may hold a cursor from an earlier search; it is cleared so that
      // the scan covers it from the start.
      MoveCursor(kRing[size_t(at)], nullptr);
    }
  }
  if (!found) {
    view.dragState = 0;
    if (!quiet) ReportMessage("PE", &view, kNoItems);
  }
  return found;
}

// Repeats the last search from its cursor when no dialog is asked for; without a stored text there
// is nothing to repeat, so the dialog opens anyway.
void RunSchematicFind(CCirDraw& view, bool openDialog) {
  FindState& s = State();
  if (openDialog || s.text.empty()) {
    CFindDlg dialog(view);
    if (dialog.DoModal() == IDOK) SearchSchematic(view, s.text, s.category, true, false, s.exact);
    return;
  }
  SearchSchematic(view, s.text, s.category, false, false, s.exact);
}

int SerializeSchematicSearchTexts(CKeyFile& file) { return State().history.Serialize(file); }

// Puts back the starting values of FindState, history size included, and drops the pointers into
// the document. A member added to FindState needs a line here as well.
void ResetSchematicFind() {
  FindState& s = State();
  s.text.clear();
  s.category = kFindComponentType;
  s.exact = false;
  s.history.Clear();
  s.history.SetSize(10);
  for (ItemCursor& c : s.items) c = {};
  s.node = 0;
  s.gridText = nullptr;
  s.gridTextAfter = 0;
  s.allCategory = kFindComponentType;
}

}  // namespace kv
