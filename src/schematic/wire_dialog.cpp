// The Wire dialog: a wire's width, and the names of the node it belongs to.
// The list shows the node's names (flags and node-name texts), its number
// and " <add new>"; a name typed over an entry renames that text, one typed
// over " <add new>" becomes a new node-name text at the clicked point.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "core/run_memory.h"
#include "platform/dialog.h"
#include "ui/dialog_bases.h"
#include "schematic/box_commands.h"
#include "schematic/schematic_view.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kWireDialog = 3300, kWidthCombo = 3301, kNameList = 3302, kNameEdit = 3303;
constexpr int kWidestWire = 10;
constexpr const char* kAddNew = " <add new>";

CPoint& SavedPlace() {
  static RunMemory<CPoint> place{-1, -1};
  return *place;
}

class CWireDlg : public CDialog2 {
 public:
  // One entry of the name list: a text naming the node, the node's number,
  // or the place for a new name.
  enum class EntryKind { kText, kNumber, kNew };
  struct Entry {
    EntryKind kind;
    GridText* text = nullptr;
    std::string shown;  // what the list shows (the typed text)
  };

  CWireDlg(int weight, std::vector<Entry> entries, CWnd* parent)
      : CDialog2(kWireDialog, &SavedPlace(), parent), weight(weight), entries(std::move(entries)) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    CControl* width = GetDlgItem(kWidthCombo);
    for (int w = 1; w <= kWidestWire; ++w) width->AddString(std::to_string(w));
    width->SetCurSel(std::clamp(weight, 1, kWidestWire) - 1);
    CControl* list = GetDlgItem(kNameList);
    for (const Entry& e : entries) list->AddString(e.shown);
    list->SetCurSel(0);
    ShowEntry(0);
    GetDlgItem(kNameEdit)->SetFocus();
    return false;  // the focus is set
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kNameList && code == LBN_SELCHANGE) {
      ShowEntry(GetDlgItem(kNameList)->GetCurSel());
      return true;
    }
    if (id == kNameEdit && code == EN_CHANGE) {
      Typed();
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    weight = GetDlgItem(kWidthCombo)->GetCurSel() + 1;
    CDialog2::OnOK();
  }

  int weight;
  std::vector<Entry> entries;

 private:
  void ShowEntry(int index) {
    if (index < 0 || size_t(index) >= entries.size()) return;
    const Entry& e = entries[size_t(index)];
    CControl* edit = GetDlgItem(kNameEdit);
    edit->EnableWindow(e.kind != EntryKind::kNumber);
    edit->SetWindowText(e.kind == EntryKind::kNumber || e.shown == kAddNew ? "" : e.shown);
  }
  // What is typed goes into the chosen entry; a node-name text cannot be
  // emptied (its text comes back), an emptied new name is none again.
  void Typed() {
    CControl* list = GetDlgItem(kNameList);
    const int index = list->GetCurSel();
    if (index < 0 || size_t(index) >= entries.size()) return;
    Entry& e = entries[size_t(index)];
    if (e.kind == EntryKind::kNumber) return;
    CControl* edit = GetDlgItem(kNameEdit);
    std::string typed = edit->GetWindowText();
    if (e.kind == EntryKind::kText && typed.empty()) {
      edit->SetWindowText(e.text->text);
      typed = e.text->text;
    }
    if (typed == e.shown) return;
    e.shown = typed.empty() ? kAddNew : typed;
    list->DeleteString(index);
    list->InsertString(index, e.shown);
    list->SetCurSel(index);
  }
};

// The node a text names: node numbering gives flags and node-name texts
// the node at their anchor (-1 none).
int NamedNode(const GridText& t) {
  return t.level == 1 && (t.IsFlag() || (t.textBits & kTextNodeName)) ? t.node : -1;
}

}  // namespace

void CCirDraw::RunWireDialog(SchematicItem* wire, CPoint grid) {
  if (!wire || wire->kind != kItemWire) return;
  using Entry = CWireDlg::Entry;
  using Kind = CWireDlg::EntryKind;
  std::vector<Entry> entries;
  const int node = wire->wireNode;
  if (node >= 0)
    for (auto& t : doc.gridTexts)
      if (NamedNode(*t) == node) entries.push_back({Kind::kText, t.get(), t->text});
  if (node >= 0) entries.push_back({Kind::kNumber, nullptr, std::to_string(node)});
  entries.push_back({Kind::kNew, nullptr, kAddNew});

  CWireDlg dialog(wire->style.weight, std::move(entries), this);
  if (dialog.DoModal() != IDOK) return;
  bool named = false;
  for (const Entry& e : dialog.entries)
    named |= (e.kind == Kind::kNew && e.shown != kAddNew) || (e.kind == Kind::kText && e.shown != e.text->text);
  const bool widened = dialog.weight != wire->style.weight;
  // Nothing changed: no step, the last one stays.
  if (!named && !widened) return;
  if (named) SaveViewForUndo("Define Wire");
  else SaveItemForUndo(wire, "Define Wire");
  if (widened) {
    wire->style.weight = uint8_t(dialog.weight);
    wire->extentStale = true;
  }
  for (const Entry& e : dialog.entries) {
    if (e.kind == Kind::kNew && e.shown != kAddNew) {
      GridText* text = doc.NewGridText();
      text->text = e.shown;
      text->x = grid.x;
      text->y = grid.y;
      text->page = wire->page;
      text->font = doc.settings.gridText;
      MarkNodeNameText(*text);
      SetWiresChanged();
    } else if (e.kind == Kind::kText && e.shown != e.text->text) {
      e.text->text = e.shown;
      MarkNodeNameText(*e.text);
      SetWiresChanged();
    }
  }
  doc.nodesDirty = true;
  OnDocumentChanged();
  Invalidate();
}

}  // namespace kv
