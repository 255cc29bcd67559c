/*
 * Edits the loaded component libraries in a modal dialog with a tree, the fields of the selection
 * and three preview views. The edits act directly on the shared libraries: undo swaps snapshots of
 * one definition, and dropping the changes reads the files again. Tree items carry indexes into a
 * node table, so changes of structure end in FillTree and ShowFields. RunComponentEditor notes
 * beforehand which definitions the parts of open circuits use, and afterwards links parts,
 * packages, buttons and palettes to the definitions that remain.
 */
#include "app/component_editor.h"
#include "ui/tool_buttons.h"
#include "app/component_palettes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/component_import.h"
#include "app/component_preview.h"
#include "app/component_lists.h"
#include "app/component_wizard.h"
#include "app/find_component.h"
#include "app/parts_list.h"
#include "app/settings_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/package_library.h"
#include "libraries/component_info.h"
#include "circuit/schematic_records.h"
#include "circuit/shape.h"
#include "circuit/shape_library.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/heap_string.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "platform/files.h"
#include "platform/message_sink.h"
#include "platform/list_ctrl.h"
#include "platform/paths.h"
#include "platform/resource_registry.h"
#include "platform/tool_bar.h"
#include "platform/program_folder.h"
#include "platform/window_placement.h"
#include "platform/tree_ctrl.h"
#include "schematic/drag_tracker.h"
#include "schematic/open_parts.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/file_dialogs.h"
#include "ui/input_dialog.h"
#include "ui/status_bar2.h"
#include "ui/tool_buttons.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// The root counts as level 0. Add Group is refused on a group at level 12, and OnDrop refuses a
// group whose deepest subgroup would end below that level.
constexpr int kMaxGroupLevel = 12;
constexpr const char* kCheckShapeMemo = "Should check for right shape";
constexpr UINT kViewPlaces = 12370;  // the places of the three views in the template
constexpr UINT kEditorAccelerators = 518;
constexpr int kSortAlpha = 13060, kSortAlphaPlus = 13061, kSortLocal = 13062, kSortChildren = 13063,
              kSortParts = 13064, kSortGroups = 13065;

// State that outlives a single run of the dialog, such as the copy buffer and the last choices.
// The `open` flag and the `editor` pointer are set only around DoModal.
struct EditorGlobals {
  bool open = false;
  // The copy buffer: a definition outside every library, kept while the
  // program runs.
  std::unique_ptr<ComponentDef> copied;
  // The Sort dialog's last choices.
  int sortBy = kSortAlphaPlus, sortWhat = kSortChildren;
  bool sortParts = true, sortGroups = true;
  // The pin kind chosen last for a new pin.
  char pinKind = 'a';
  // Points at a local object of RunComponentEditor, so it must be null again before that function
  // returns.
  class ComponentEditor* editor = nullptr;
  // Where Move Parts moved to or added a group last.
  const ComponentGroup* moveTarget = nullptr;
};
EditorGlobals& Globals() {
  static EditorGlobals g;
  return g;
}

std::vector<std::unique_ptr<ComponentLibrary>>& Libs() { return Libraries().componentLibraries; }

std::string FileNameOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}


// Compares addresses only; -1 means that no library owns the definition, as with the one in the
// copy buffer.
int LibraryOfDef(const ComponentDef* def) {
  for (size_t i = 0; i < Libs().size(); ++i)
    for (auto& d : Libs()[i]->definitions)
      if (d.get() == def) return int(i);
  return -1;
}

// Only a root can be matched to its library, so the search first climbs the Parent links. A null
// group gives -1.
int LibraryOfGroup(const ComponentGroup* group) {
  while (group && group->Parent) group = group->Parent;
  for (size_t i = 0; i < Libs().size(); ++i)
    if (&Libs()[i]->Root == group) return int(i);
  return -1;
}

// Definitions know their group by id alone, so each group on the way down scans the library's
// whole list. The result includes the components of subgroups.
int CountInGroup(const ComponentLibrary& lib, const ComponentGroup& g) {
  int n = 0;
  for (auto& d : lib.definitions)
    if (d->GroupId == g.GroupId) ++n;
  for (auto& c : g.Children) n += CountInGroup(lib, *c);
  return n;
}

int TotalComponentCount() {
  int n = 0;
  for (auto& lib : Libs()) n += int(lib->definitions.size());
  return n;
}

// The smallest id from 0 up that no group of the library carries.
int16_t FreshGroupId(const ComponentLibrary& lib, std::vector<int> taken = {}) {
  // `taken` may arrive with further ids to avoid; those of the library's tree are added to it.
  // Gaps are filled: with 0, 1 and 3 taken the result is 2.
  lib.Root.CollectIds(taken);
  int16_t id = 0;
  while (std::find(taken.begin(), taken.end(), id) != taken.end()) ++id;
  return id;
}

// Must run after a group is linked to a new parent, since the level checks and the climb to the
// root rely on Level and Parent throughout the moved subtree.
void SetLevels(ComponentGroup& g, ComponentGroup* parent) {
  g.Parent = parent;
  g.Level = int16_t(parent ? parent->Level + 1 : 0);
  for (auto& c : g.Children) SetLevels(*c, &g);
}

// Counts the levels below the group: 0 without children, 2 when a child has children of its own.
int Depth(const ComponentGroup& g) {
  int d = 0;
  for (auto& c : g.Children) d = std::max(d, 1 + Depth(*c));
  return d;
}

// A group counts as inside itself, so the test also refuses a move of a group into itself.
bool IsInside(const ComponentGroup* g, const ComponentGroup* ancestor) {
  for (; g; g = g->Parent)
    if (g == ancestor) return true;
  return false;
}

// Takes a definition out of its library (it is not freed).
std::unique_ptr<ComponentDef> TakeDefinition(ComponentDef* def) {
  // The caller becomes the owner. Ignoring the result therefore frees the definition, which
  // OnDelete and MoveDefinition make use of. Null means that no library holds it.
  for (auto& lib : Libs()) {
    auto& list = lib->definitions;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == def) {
        std::unique_ptr<ComponentDef> taken = std::move(*it);
        list.erase(it);
        return taken;
      }
  }
  return nullptr;
}

// Puts a definition into a library's list before `before` (at the front
// when none).
ComponentDef* PutDefinition(ComponentLibrary& lib, std::unique_ptr<ComponentDef> def, const ComponentDef* before) {
  auto& list = lib.definitions;
  // The front is also the place when `before` is given but not in this library's list.
  auto at = list.begin();
  if (before)
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == before) {
        at = it;
        break;
      }
  // The list holds owning pointers, so the returned address stays valid when the list later grows
  // or is reordered.
  return list.insert(at, std::move(def))->get();
}

// Copies a group, the groups below it and every definition filed in them
// into a library, under `parent` at `position`. The copies take fresh ids;
// `copies` learns which definition each copy was made from.
ComponentGroup* CopyGroupInto(const ComponentLibrary& fromLib, const ComponentGroup& from, ComponentLibrary& toLib,
                              ComponentGroup& parent, size_t position,
                              std::vector<std::pair<const ComponentDef*, ComponentDef*>>& copies) {
  // `parent` must not lie inside `from`: the recursion would then keep meeting the copies it has
  // just made. OnDrop refuses a drop on a descendant of the source before it comes here.
  auto copy = std::make_unique<ComponentGroup>();
  copy->Name = from.Name;
  // Each copy joins the tree before its children are copied, so the ids chosen for them already
  // avoid its own.
  copy->GroupId = FreshGroupId(toLib);
  ComponentGroup* made = copy.get();
  position = std::min(position, parent.Children.size());
  parent.Children.insert(parent.Children.begin() + long(position), std::move(copy));
  SetLevels(*made, &parent);
  // The pointers are gathered first because both libraries may be the same one, and inserting into
  // the list would upset a loop over it.
  std::vector<const ComponentDef*> filed;
  for (auto& d : fromLib.definitions)
    if (d->GroupId == from.GroupId) filed.push_back(d.get());
  // Each copy is put at the front of the list, so the walk runs backwards to keep the order: for
  // A, B, C the insertions are C, B, A, which leaves A, B, C.
  for (auto it = filed.rbegin(); it != filed.rend(); ++it) {
    auto def = std::make_unique<ComponentDef>(**it);
    def->GroupId = made->GroupId;
    copies.push_back({*it, PutDefinition(toLib, std::move(def), nullptr)});
  }
  for (size_t i = 0; i < from.Children.size(); ++i)
    CopyGroupInto(fromLib, *from.Children[i], toLib, *made, i, copies);
  return made;
}

// Removes a group, the groups below it and their definitions from a library.
void RemoveGroupTree(ComponentLibrary& lib, ComponentGroup* g) {
  // The ids are collected while the group still exists, as they are the only tie between
  // definitions and groups.
  std::vector<int> ids;
  g->CollectIds(ids);
  auto& list = lib.definitions;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& d) { return std::find(ids.begin(), ids.end(), d->GroupId) != ids.end(); }),
             list.end());
  // The group needs a parent, so a library's root cannot be removed this way. The erase frees the
  // group; a caller that wants the parent afterwards must fetch it before the call, as OnDelete
  // does.
  ComponentGroup* parent = g->Parent;
  auto& kids = parent->Children;
  kids.erase(std::remove_if(kids.begin(), kids.end(), [&](const auto& c) { return c.get() == g; }), kids.end());
}

size_t IndexInParent(const ComponentGroup* g) {
  const auto& kids = g->Parent->Children;
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i].get() == g) return i;
  return kids.size();
}

// A link of an open circuit's part to its definition while the editor runs.
struct PartLink {
  SchematicItem* part;
  CCirDraw* view;  // none for the clipboard's parts
  ComponentDef* def;
  // The name when the editor opened. Once the libraries have been read anew, `def` points at
  // nothing usable, and this name is the way to the new definition.
  std::string name;
};

// What a tree item stands for.
struct Node {
  // An item stands for a group or for a definition, so one of the two pointers is set; a default
  // node has neither. The library is an index and goes stale when libraries are reordered, until
  // FillTree rebuilds the nodes.
  int lib = -1;
  ComponentGroup* group = nullptr;
  ComponentDef* def = nullptr;
};

// Compares character by character, so "R10" comes before "R2". Names that differ only in case are
// equal here, and the stable sorts then keep their order.
bool LessNoCaseText(const std::string& a, const std::string& b) {
  std::string x = a, y = b;
  for (char& c : x) c = char(std::toupper((unsigned char)c));
  for (char& c : y) c = char(std::toupper((unsigned char)c));
  return x < y;
}

// ------------------------------------------------------------ Add Group

class AddGroupDialog : public CDialog2 {
 public:
  explicit AddGroupDialog(CWnd* parent) : CDialog2(kAddGroupDialog, nullptr, parent) {}
  std::string name;
  void OnOK() override {
    // Read before the base class ends the dialog, as the callers look at it after DoModal. They
    // treat an empty name like Cancel.
    name = TrimmedCopy(GetDlgItemText(kAddGroupName));
    CDialog2::OnOK();
  }
};

class SortDialog : public CDialog2 {
 public:
  explicit SortDialog(CWnd* parent) : CDialog2(kSortDialog, nullptr, parent) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    EditorGlobals& g = Globals();
    // The radio buttons are addressed as ranges of ids, so the two ids of each pair must stay next
    // to each other.
    CheckRadioButton(kSortAlpha, kSortAlphaPlus, UINT(g.sortBy));
    CheckRadioButton(kSortLocal, kSortChildren, UINT(g.sortWhat));
    CheckDlgButton(kSortParts, g.sortParts);
    CheckDlgButton(kSortGroups, g.sortGroups);
    return true;
  }
  void OnOK() override {
    // The choices are stored on OK alone, so Cancel leaves those of the last sort in place.
    EditorGlobals& g = Globals();
    g.sortBy = IsDlgButtonChecked(kSortAlpha) ? kSortAlpha : kSortAlphaPlus;
    g.sortWhat = IsDlgButtonChecked(kSortLocal) ? kSortLocal : kSortChildren;
    g.sortParts = IsDlgButtonChecked(kSortParts) != 0;
    g.sortGroups = IsDlgButtonChecked(kSortGroups) != 0;
    CDialog2::OnOK();
  }
};

// Move Parts: the components of a group (From:) moved into a group of any
// library (To:); Add Group makes a group below the chosen one.
class MovePartsDialog : public CDialog2 {
 public:
  using Mover = std::function<void(ComponentDef*, ComponentLibrary&, ComponentGroup&)>;
  // The dialog does not move definitions itself. It calls `mover`, through which the editor also
  // keeps its part links and its selection right.
  MovePartsDialog(CWnd* parent, ComponentLibrary& lib, ComponentGroup& group, ComponentDef* current, Mover mover)
      : CDialog2(kMovePartsDialog, nullptr, parent), lib_(lib), group_(group), current_(current), mover_(std::move(mover)) {}
  // Also set when a group was added without moving a part, since the editor must then mark a
  // change and rebuild its tree too.
  bool moved = false;

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    list_ = dynamic_cast<CListCtrl*>(GetDlgItem(kMoveList));
    tree_ = dynamic_cast<CTreeCtrl*>(GetDlgItem(kMoveTree));
    if (!list_ || !tree_) return true;
    const int width = list_->GetClientRect().Width();
    list_->InsertColumn(0, "Name", LVCFMT_LEFT, width / 4);
    list_->InsertColumn(1, "Memo", LVCFMT_LEFT, width - width / 4);
    for (auto& d : lib_.definitions) {
      if (d->GroupId != group_.GroupId) continue;
      const int row = list_->InsertItem(list_->GetItemCount(), d->Name);
      list_->SetItemText(row, 1, d->Memo);
      // The row carries the definition's address, which Move hands to the mover; the row must be
      // gone once the definition may have been freed.
      list_->SetItemData(row, std::intptr_t(d.get()));
      // Opened on a group, the dialog starts with every row selected; opened on a component, with
      // that one row.
      if (!current_ || current_ == d.get()) list_->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    FillTree();
    Update();
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED)
      switch (LOWORD(wParam)) {
        case kMoveButton: Move(); return true;
        case kMoveAddGroup: AddGroup(); return true;
        case kMoveClose: EndDialog(IDOK); return true;
        default: break;
      }
    return CDialog2::OnCommand(wParam, lParam);
  }
  LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->code == TVN_SELCHANGED || hdr->code == LVN_ITEMCHANGED) Update();
    return CDialog2::OnNotify(wParam, lParam);
  }

 private:
  // The item's data is an index into groups_, which FillTree rebuilds together with the tree.
  // Without a selection or with an index out of range the result is null.
  ComponentGroup* Chosen() const {
    HTREEITEM item = tree_ ? tree_->GetSelectedItem() : nullptr;
    const std::intptr_t i = item ? tree_->GetItemData(item) : -1;
    return i >= 0 && size_t(i) < groups_.size() ? groups_[size_t(i)] : nullptr;
  }
  void Update() {
    ComponentGroup* target = Chosen();
    // A target with a negative group id is refused here, and Move repeats the test.
    EnableDlgItem(kMoveButton, list_ && list_->GetNextItem(-1, LVNI_SELECTED) >= 0 && target && target->GroupId >= 0);
  }
  void AddItems(ComponentGroup& g, HTREEITEM parent, HTREEITEM& select) {
    groups_.push_back(&g);
    HTREEITEM item = tree_->InsertItem(g.Name, parent);
    tree_->SetItemData(item, std::intptr_t(groups_.size() - 1));
    // The remembered group may have been freed since, so its address is only compared and must not
    // be followed.
    if (&g == Globals().moveTarget) select = item;
    for (auto& c : g.Children) AddItems(*c, item, select);
    tree_->Expand(item, TVE_EXPAND);
  }
  void FillTree() {
    tree_->DeleteAllItems();
    groups_.clear();
    HTREEITEM select = nullptr;
    for (auto& lib : Libs()) AddItems(lib->Root, TVI_ROOT, select);
    if (select) tree_->SelectItem(select);
  }
  void Move() {
    ComponentGroup* target = Chosen();
    if (!target || target->GroupId < 0) return;
    const int index = LibraryOfGroup(target);
    if (index < 0) return;
    // The selected rows are noted before anything moves, because deleting rows shifts the numbers
    // of those after them.
    std::vector<int> rows;
    for (int r = list_->GetNextItem(-1, LVNI_SELECTED); r >= 0; r = list_->GetNextItem(r, LVNI_SELECTED)) rows.push_back(r);
    for (int r : rows) mover_(reinterpret_cast<ComponentDef*>(list_->GetItemData(r)), *Libs()[size_t(index)], *target);
    // Deleted from the last to the first: with rows 1 and 3 selected, removing 3 leaves row 1
    // where it was.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) list_->DeleteItem(*r);
    Globals().moveTarget = target;
    moved = moved || !rows.empty();
    Update();
  }
  void AddGroup() {
    ComponentGroup* parent = Chosen();
    if (!parent) return;
    AddGroupDialog dialog(this);
    if (dialog.DoModal() != IDOK || dialog.name.empty()) return;
    const int index = LibraryOfGroup(parent);
    ComponentGroup* g = index >= 0 ? parent->AddChild() : nullptr;
    if (!g) {
      PlayMessageBeep(0);
      return;
    }
    // AddChild links the group without a usable id, so the id is chosen here; it must be unique in
    // the library, as definitions are filed by it.
    g->GroupId = FreshGroupId(*Libs()[size_t(index)]);
    g->Name = dialog.name;
    Globals().moveTarget = g;
    moved = true;
    FillTree();
    Update();
  }

  ComponentLibrary& lib_;
  ComponentGroup& group_;
  ComponentDef* current_;
  Mover mover_;
  CListCtrl* list_ = nullptr;
  CTreeCtrl* tree_ = nullptr;
  std::vector<ComponentGroup*> groups_;
};

// ------------------------------------------------------------ the editor

class ComponentEditor : public CDialog2 {
 public:
  explicit ComponentEditor(CWnd* parent) : CDialog2(kComponentEditorDialog, nullptr, parent) {}

  std::vector<PartLink> links;
  std::set<const ComponentDef*> used;  // definitions parts of open circuits use
  // A definition moved to another library is a new one there: the parts of
  // open circuits follow it (the old one is freed).
  void FollowMovedDefinition(const ComponentDef* was, ComponentDef* now) {
    // The erase both tests whether a part uses the old definition and removes it from the set. The
    // addresses are only compared, and links to other definitions stay as they are.
    if (!used.erase(was)) return;
    used.insert(now);
    for (PartLink& link : links)
      if (link.def == was) link.def = now;
  }
  // Tells RunComponentEditor what to do with the parts: Unchanged leaves the links alone, Saved
  // lets a part keep a definition that still exists, and Dropped looks each one up by name.
  enum class Ending { Unchanged, Saved, Dropped } ending = Ending::Unchanged;

  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
  bool PreTranslateMessage(MSG& msg) override;
  bool OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
  void OnCancel() override;

  // The three views' painting and mouse.
  void PaintView(PreviewView view, CDC& dc);
  void ViewButtonDown(PreviewView view, CPoint p, bool twice);
  void ViewMouseMove(PreviewView view, UINT flags, CPoint p);
  void ViewButtonUp();
  void ViewRightDown(CPoint p);

 private:
  ComponentLibrary* SelectedLibrary() const {
    int i = current_ ? LibraryOfDef(current_) : LibraryOfGroup(group_);
    return i >= 0 ? Libs()[size_t(i)].get() : nullptr;
  }
  // The group of the selection (the current group, or the current
  // component's group).
  ComponentGroup* SelectedGroup() const {
    if (group_) return group_;
    ComponentLibrary* lib = SelectedLibrary();
    return lib && current_ ? lib->Root.FindById(current_->GroupId) : nullptr;
  }
  void SetModified() { modified_ = true; }
  // The selected component also becomes the next one to be placed. A null definition leaves that
  // choice alone.
  void MakeCurrent(ComponentDef* def) {
    current_ = def;
    group_ = nullptr;
    if (def) GetUiState().placingComponent = def;
  }
  void FillTree();
  void AddGroupItems(int lib, ComponentGroup& g, HTREEITEM parent);
  void InsertComponents(HTREEITEM item);
  HTREEITEM FindItem(HTREEITEM from, const void* what) const;
  // The pointer leads into nodes_ and is good only until that table grows or is rebuilt;
  // InsertComponents and OnDelete copy what they need first.
  const Node* NodeOf(HTREEITEM item) const {
    std::intptr_t i = item ? tree_->GetItemData(item) : -1;
    return i >= 0 && size_t(i) < nodes_.size() ? &nodes_[size_t(i)] : nullptr;
  }
  std::string Label(const Node& n) const;
  void ShowFields();
  void FixUpShown();
  void GrowToWorkArea();
  bool CreateToolBar();
  void Enable(UINT id, bool on);
  void UpdateCommands();
  void ResetUndo();
  void SaveUndo();
  void OnUndo();
  void OnRedo();
  // Field handlers.
  void OnName();
  void OnShape();
  void OnDefinition();
  void OnNumber(UINT id);
  void OnMoney(UINT id);
  void OnPalette();
  void OnMemo();
  void OnCheck(UINT id);
  // Library commands.
  ComponentDef* AddPart(bool redraw);
  void OnAddGroup();
  void OnDelete();
  void OnPaste();
  void OnReplace();
  void OnSort();
  void OnClearPalettes();
  void OnFind();
  void OnAddPartWizard();
  void OnExport();
  void OnMoveParts();
  void OpenLibrary(const std::string& path, bool makeNew);
  void OnNewOrOpen(bool makeNew);
  void OnMerge();
  void RefreshInfo();
  // A component moved (or copied) into a group of a library, in front of
  // `before` (at the list's front when none); the one in its new place.
  ComponentDef* MoveDefinition(ComponentDef* def, ComponentLibrary& toLib, int16_t groupId, const ComponentDef* before,
                               bool copy);
  void OnDrop(const NMTVDRAG& drag);
  void CopyPinsFromSibling();
  void Close(bool save);
  void RedrawViews();
  void OnZoom(bool in);
  // Needs a current component and a created view; the mouse handlers test current_ before they
  // call it.
  CPoint ViewPoint(PreviewView view, CPoint p) {
    return preview_.ToShape(view, *current_, views_[int(view)]->GetClientRect(), p);
  }
  void EditPin(int index, CPoint grid);

 public:
  bool PinViewGrid(CPoint& origin, double& zoom) {
    CWnd* view = views_[int(PreviewView::Pins)].get();
    if (!current_ || !view) return false;
    origin = preview_.Origin(PreviewView::Pins, *current_, view->GetClientRect());
    zoom = preview_.zoom;
    return true;
  }

 private:

  CTreeCtrl* tree_ = nullptr;
  CToolBar bar_;
  ComponentDef* current_ = nullptr;
  ComponentGroup* group_ = nullptr;
  bool modified_ = false;
  // Set while code fills the tree or the fields: selection changes and control commands that
  // arrive then are not the user's and must not count as edits.
  bool filling_ = false;
  // Set while a text field's handler runs. Its message box takes the focus away, and the resulting
  // kill-focus notification would otherwise start a handler again.
  bool inField_ = false;
  std::vector<Node> nodes_;
  // Snapshots of the current definition. Those up to undoPos_ can be undone, those after it
  // redone; -1 means nothing to undo. They belong to one definition, so a change of selection
  // clears them.
  std::vector<std::unique_ptr<ComponentDef>> undo_;
  int undoPos_ = -1;
  ComponentPreview preview_;
  std::unique_ptr<CWnd> views_[3];
  // The drag under way in a view: a text place, a pin or its name (with the
  // offset of the grab from the name's corner), or the pin view's scroll.
  bool placingTexts_ = false;
  // Index of the pin being dragged, or -1. With dragLabel_ the drag moves its name instead, and
  // firstMove_ holds back the undo snapshot until the mouse really moves the pin.
  int dragPin_ = -1;
  bool dragLabel_ = false, firstMove_ = false;
  CPoint grab_;
  bool scrolling_ = false;
  CPoint scrollFrom_;
  int resizing_ = 0;  // the handle of an automatic macro's body being dragged
  // With the status bar on: what the tree item or control under the mouse is.
  CStatusBar2 statusBar_;
  std::string HoverText(CWnd* window) const;
};

// One view: painted and clicked through the editor.
class PreviewWindow : public CWnd {
 public:
  PreviewWindow(ComponentEditor& editor, PreviewView view) : editor_(editor), view_(view) {}
  void OnPaint() override {
    CPaintDC dc(this);
    editor_.PaintView(view_, dc);
  }
  // Reports the background as done, so that PaintView alone draws the view.
  bool OnEraseBkgnd(CDC*) override { return true; }
  void OnLButtonDown(UINT, CPoint p) override { editor_.ViewButtonDown(view_, p, false); }
  void OnLButtonDblClk(UINT, CPoint p) override { editor_.ViewButtonDown(view_, p, true); }
  void OnMouseMove(UINT flags, CPoint p) override { editor_.ViewMouseMove(view_, flags, p); }
  void OnLButtonUp(UINT, CPoint) override { editor_.ViewButtonUp(); }
  void OnRButtonDown(UINT, CPoint p) override {
    if (view_ == PreviewView::Pins) editor_.ViewRightDown(p);
  }
  void OnRButtonUp(UINT, CPoint) override { editor_.ViewButtonUp(); }

 private:
  ComponentEditor& editor_;
  PreviewView view_;
};

bool ComponentEditor::OnInitDialog() {
  CDialog2::OnInitDialog();
  tree_ = dynamic_cast<CTreeCtrl*>(GetDlgItem(kCeTree));
  // Without the tree the editor stays inert: tree_ remains null, and the command, notification and
  // mouse handlers test it.
  if (!tree_) return true;
  if (CControl* name = GetDlgItem(kCeName)) name->LimitText(64);
  if (GetUiState().promptsOn) statusBar_.AttachToDialog(this);
  // Runs before the views are created, because it moves the places whose rectangles they take, and
  // before the tool bar, which takes the client width. The status bar is attached earlier so that
  // it can be moved along.
  GrowToWorkArea();
  if (!CreateToolBar()) {
    EndDialog(IDCANCEL);
    return true;
  }
  // The three views over the places kept for them.
  for (int v = 0; v < 3; ++v)
    if (CWnd* place = GetDlgItem(kViewPlaces + UINT(v))) {
      const CRect r = place->GetWindowRect();
      place->ShowWindow(SW_HIDE);
      views_[v] = std::make_unique<PreviewWindow>(*this, PreviewView(v));
      views_[v]->CreateWindowObj("ShapeArea", "", WS_CHILD | WS_VISIBLE, r, this, kCeTextView + UINT(v));
    }
  // While the editor runs, a library's root carries its file name.
  for (auto& lib : Libs()) {
    lib->Root.Name = FileNameOf(lib->Path);
    // The file the library was read from. Close rereads it when the changes are dropped and saves
    // into its folder, even if the root has been renamed.
    lib->OriginalPath = lib->Path;
  }
  if (!Libs().empty()) Libs()[0]->Root.Level = 0;
  // The start: the last used component unless it is the placeholder, a
  // Short or has no shape; else the first such definition of the first
  // library with a path; else the first library's root.
  ComponentDef* start = GetUiState().placingComponent;
  // The definition must also belong to a loaded library, as the tree and SelectedLibrary would not
  // find it otherwise.
  auto usable = [](const ComponentDef* d) {
    return d && d != MissingComponent() && d->Kind != kKindShort && d->ShapeRef && LibraryOfDef(d) >= 0;
  };
  if (!usable(start)) {
    start = nullptr;
    for (auto& lib : Libs()) {
      if (lib->Path.empty()) continue;
      for (auto& d : lib->definitions)
        if (usable(d.get())) {
          start = d.get();
          break;
        }
      break;
    }
  }
  if (start) MakeCurrent(start);
  else if (!Libs().empty()) group_ = &Libs()[0]->Root;
  // The list fillers.
  FillShapeList(GetDlgItem(kCeShape));
  FillDefinitionList(GetDlgItem(kCeDefinition));
  FillPaletteList(GetDlgItem(kCePalette));
  FillTree();
  ShowFields();
  return true;
}

// The dialog grows towards the desktop's work area, by at most 500 pixels
// each way. The tree takes the extra width, and the views share what goes
// beyond 200 pixels of it: the pin view half of it, the text views (one
// above the other beside it) moving and growing by the other half; all of
// them, and the tree, grow down by the extra height, which the text views
// share.
void ComponentEditor::GrowToWorkArea() {
  const CRect work = GetWorkArea();
  CRect me = GetWindowRect();
  // For example, a work area 1120 pixels wider than the dialog gives wide = 500 and beyond = 300.
  // The tree then moves right by 300 and grows by 200, the pin view grows by 150, and the text
  // views move by 150 and grow by 150.
  const int wide = std::clamp(work.Width() - me.Width(), 0, 500);
  const int high = std::clamp(work.Height() - me.Height(), 0, 500);
  const int beyond = std::max(0, wide - 200);
  // Each argument is added to one edge of the control's rectangle. Equal values for left and right
  // move it without changing its width, as for the count.
  auto adjust = [&](UINT id, int left, int top, int right, int bottom) {
    if (CWnd* w = GetDlgItem(id)) {
      const CRect r = w->GetWindowRect();
      w->MoveWindow(CRect{r.left + left, r.top + top, r.right + right, r.bottom + bottom}, false);
    }
  };
  adjust(kCeTree, beyond, 0, wide, high);
  adjust(kCeCount, beyond, high, beyond, high);
  adjust(kViewPlaces + UINT(PreviewView::Pins), 0, 0, beyond / 2, high);
  adjust(kViewPlaces + UINT(PreviewView::Text), beyond / 2, 0, beyond, high / 2);
  adjust(kViewPlaces + UINT(PreviewView::TurnedText), beyond / 2, high / 2, beyond, high);
  // It grows about its centre and stays wholly on the screen.
  me = CRect{me.left - wide / 2, me.top - high / 2, me.right + wide - wide / 2, me.bottom + high - high / 2};
  MoveWindow(platform::KeptOnWorkArea(me), false);
  if (statusBar_.attached) {
    const CRect client = GetClientRect();
    const int height = statusBar_.GetWindowRect().Height();
    statusBar_.MoveWindow(CRect{0, client.bottom - height, client.Width(), client.bottom}, false);
  }
}

// ---------------------------------------------------------------- tree

void ComponentEditor::FillTree() {
  // Deleting and selecting items below sends selection notifications; with the flag set they do
  // not replace the current component or clear the undo list.
  filling_ = true;
  // The current component's groups open, so that it shows.
  if (current_) {
    ComponentLibrary* lib = SelectedLibrary();
    for (ComponentGroup* g = lib ? lib->Root.FindById(current_->GroupId) : nullptr; g; g = g->Parent) g->Expanded = true;
  }
  // Items and nodes go together, since the items' data are indexes into nodes_.
  tree_->DeleteAllItems();
  nodes_.clear();
  for (size_t i = 0; i < Libs().size(); ++i)
    if (!Libs()[i]->Root.Name.empty()) AddGroupItems(int(i), Libs()[i]->Root, TVI_ROOT);
  // Definitions and groups are looked up by address alone, so one untyped pointer serves for both.
  const void* what = current_ ? static_cast<const void*>(current_) : static_cast<const void*>(group_);
  if (HTREEITEM item = what ? FindItem(nullptr, what) : nullptr) tree_->SelectItem(item);
  SetDlgItemText(kCeCount, "Total Components " + std::to_string(TotalComponentCount()));
  filling_ = false;
}

void ComponentEditor::AddGroupItems(int lib, ComponentGroup& g, HTREEITEM parent) {
  // The node is stored first, so that its index is the item's data before the tree asks for the
  // label.
  nodes_.push_back({lib, &g, nullptr});
  HTREEITEM item = tree_->InsertItemSupplied(std::intptr_t(nodes_.size() - 1), parent);
  g.Level = int16_t(g.Parent ? g.Parent->Level + 1 : 0);
  for (auto& c : g.Children) AddGroupItems(lib, *c, item);
  // The components enter the tree only when the group opens, so the item is told to show a button
  // even without any child item.
  tree_->SetItemHasChildren(item, true);
  // Expanding sends TVN_ITEMEXPANDING, whose handler adds the components. It comes after the child
  // groups are in place, so the groups stand above the components.
  if (g.Expanded) tree_->Expand(item, TVE_EXPAND);
}

void ComponentEditor::InsertComponents(HTREEITEM item) {
  const Node* n = NodeOf(item);
  if (!n || !n->group) return;
  // Already there while the group stays open.
  for (HTREEITEM c = tree_->GetChildItem(item); c; c = tree_->GetNextSiblingItem(c))
    if (const Node* cn = NodeOf(c); cn && cn->def) return;
  // Copied out of the node, because the push_back below may move the table that `n` points into.
  const int lib = n->lib;
  ComponentGroup* g = n->group;
  for (auto& d : Libs()[size_t(lib)]->definitions)
    if (d->GroupId == g->GroupId) {
      nodes_.push_back({lib, nullptr, d.get()});
      tree_->InsertItemSupplied(std::intptr_t(nodes_.size() - 1), item);
    }
}

// Searches depth first; a null `from` starts at the top level. A component in a closed group has
// no item, which is why FillTree first opens the groups above the current one.
HTREEITEM ComponentEditor::FindItem(HTREEITEM from, const void* what) const {
  for (HTREEITEM i = tree_->GetChildItem(from); i; i = tree_->GetNextSiblingItem(i)) {
    const Node* n = NodeOf(i);
    if (n && (n->def == what || n->group == what)) return i;
    if (HTREEITEM found = FindItem(i, what)) return found;
  }
  return nullptr;
}

std::string ComponentEditor::Label(const Node& n) const {
  // The number covers the subgroups too: a group with 2 components and a child with 3 shows "(5)".
  if (n.group) return n.group->Name + " (" + std::to_string(CountInGroup(*Libs()[size_t(n.lib)], *n.group)) + ")";
  const ComponentDef* d = n.def;
  // The missing shape is tested first, so a definition with that shape and the special memo shows
  // only "[Needs Work]".
  if (d->ShapeRef == MissingShape()) return d->Name + " [Needs Work]";
  if (EqualsNoCase(d->Memo.c_str(), kCheckShapeMemo)) return d->Name + " [" + d->Memo + "]";
  return d->Name;
}

LRESULT ComponentEditor::OnNotify(WPARAM wParam, LPARAM lParam) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (!tree_ || hdr->hwndFrom != tree_) return CDialog2::OnNotify(wParam, lParam);
  switch (hdr->code) {
    case TVN_GETDISPINFO: {
      auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
      // The tree asks for each label when it draws it. After a renaming it is therefore enough to
      // invalidate the tree.
      if (const Node* n = NodeOf(info->item)) info->text = Label(*n);
      return 0;
    }
    case TVN_ITEMEXPANDING: {
      const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      const Node* n = NodeOf(nm->itemNew);
      if (!n || !n->group) return 0;
      // Kept in the group and not in the item, so the open groups survive a rebuild of the tree.
      n->group->Expanded = nm->action == TVE_EXPAND;
      if (nm->action == TVE_EXPAND) {
        InsertComponents(nm->itemNew);
      } else {
        // A closed group's components go; they come back when it opens.
        for (HTREEITEM c = tree_->GetChildItem(nm->itemNew); c;) {
          // Fetched before the item may be deleted. The nodes of deleted items stay unused in the
          // table until FillTree clears it.
          HTREEITEM next = tree_->GetNextSiblingItem(c);
          if (const Node* cn = NodeOf(c); cn && cn->def) tree_->DeleteItem(c);
          c = next;
        }
      }
      return 0;
    }
    case TVN_SELCHANGED: {
      if (filling_) return 0;
      const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      const Node* n = NodeOf(nm->itemNew);
      // The snapshots describe the component just left, and an undo would swap them into the wrong
      // definition.
      ResetUndo();
      preview_.Reset();
      if (!n) {
        current_ = nullptr;
        group_ = nullptr;
      } else if (n->def) {
        MakeCurrent(n->def);
      } else {
        current_ = nullptr;
        group_ = n->group;
      }
      ShowFields();
      RefreshInfo();
      return 0;
    }
    case TVN_KEYDOWN:
      // Ignored during a drag, which still refers to the item that would be deleted.
      if (reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey == VK_DELETE && !tree_->IsDragging()) OnDelete();
      return 0;
    case TVN_DROP: OnDrop(*reinterpret_cast<const NMTVDRAG*>(lParam)); return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- fields

void ComponentEditor::FixUpShown() {
  ComponentDef* d = current_;
  // These kinds take their numbers from their pins, so the numbers are brought up to date before
  // they are shown.
  if (d->Kind == kKindLogicExp || d->Kind == kKindPinDly || d->Kind == kKindConstraint) d->DerivePinCounts();
  // A definition without a shape (or with a shape of a name holding a '.')
  // gets the first shape of the first shape library whose name has none.
  if (d->ShapeRef && d->ShapeRef->name.find('.') == std::string::npos) return;
  if (IsAutoMacroShape(d->ShapeRef) || d->ShapeRef == MissingShape()) return;
  Shape* chosen = nullptr;
  if (!Libraries().shapeLibraries.empty())
    for (auto& s : Libraries().shapeLibraries[0]->shapes)
      if (s->name.find('.') == std::string::npos) {
        chosen = s.get();
        break;
      }
  if (!chosen || chosen == d->ShapeRef) return;
  d->SetShape(chosen);
  // The old numbers and pins belong to the former shape. They are cleared, and FitPinCount then
  // sets up the pins anew. Merely showing such a definition thus marks the libraries as modified.
  d->Data1 = d->Data2 = 0;
  d->Pins.clear();
  SetModified();
  d->FitPinCount(true);
}

void ComponentEditor::ShowFields() {
  // Filling the controls sends the same notifications as typing, which OnCommand passes over while
  // this is set.
  filling_ = true;
  const bool component = current_ != nullptr;
  const UINT componentFields[] = {kCeShape, kCeDefinition, kCeData1Label, kCeData1, kCeData2Label, kCeData2,
                                  12343,    kCeCost,       12345,         kCePower, 12357,         kCePalette,
                                  12358,    kCeMemo,       kCeAssignName, kCeShowPart, kCeShowValue, kCeShowModel,
                                  kCePinNames, kCePinNumbers, 12350, 12356};
  for (UINT id : componentFields) ShowDlgItem(id, component);
  ShowDlgItem(kCeName, component || group_);
  ShowDlgItem(kCeNameLabel, component || group_);
  if (group_) {
    SetDlgItemText(kCeNameLabel, group_->Parent ? "&Group" : "&File");
    SetDlgItemText(kCeName, group_->Name);
  } else if (component) {
    FixUpShown();
    ComponentDef* d = current_;
    SetDlgItemText(kCeNameLabel, "&Name");
    SetDlgItemText(kCeName, d->Name);
    // Selects the entry whose item data equals the value; when there is none, -1 leaves the list
    // without a selection.
    auto select = [&](UINT id, std::intptr_t value) {
      CControl* c = GetDlgItem(id);
      int found = -1;
      for (int i = 0; c && i < c->GetCount(); ++i)
        if (c->GetItemData(i) == value) found = i;
      if (c) c->SetCurSel(found);
    };
    select(kCeShape, std::intptr_t(d->ShapeRef));
    select(kCeDefinition, d->Kind);
    select(kCePalette, d->Mask & kMaskPalette);
    SetItemDouble(this, kCeCost, d->Cost);
    SetItemDouble(this, kCePower, d->Power);
    SetDlgItemText(kCeMemo, d->Memo);
    // The kind's two numbers.
    const uint32_t flags = d->Kind > 0 && d->Kind < kComponentKindCount ? ComponentKindTable[d->Kind].digitalFlags : 0;
    const uint32_t f = flags >> 16;  // the low flag word of the digital flags
    // The first matching bit decides the label, and an empty label hides both label and number.
    // With f = 0x09 the fields are "Inputs" and "Outputs", with 0x14 "Bits" and "Width".
    std::string first = (f & 0x20) ? "Address" : (f & 0x01) ? "Inputs" : (f & 0x04) ? "Bits" : "";
    std::string second = (f & 0x08) || (f & 0x02) ? "Outputs" : (f & 0x10) ? "Width" : "";
    bool readOnly = false;
    std::string firstText = std::to_string(d->Data1);
    if (d->Kind == kKindLogicExp) {
      // Here the counts come from the pins, so they are shown as a pair in a read-only field;
      // OnNumber refuses an edit for the same kinds.
      first = "Pins", second.clear(), readOnly = true;
      firstText = "(" + std::to_string(d->Data1) + "," + std::to_string(d->Data2) + ")";
    } else if (d->Kind == kKindPinDly) {
      first = "Pins", second.clear(), readOnly = true;
      firstText = "(" + std::to_string(d->Data1) + "," + std::to_string(d->CountPinsOfKind('e')) + "," +
                  std::to_string(d->CountPinsOfKind('r')) + ")";
    } else if (d->Kind == kKindConstraint) {
      first.clear(), second.clear();
    }
    ShowDlgItem(kCeData1Label, !first.empty());
    ShowDlgItem(kCeData1, !first.empty());
    ShowDlgItem(kCeData2Label, !second.empty());
    ShowDlgItem(kCeData2, !second.empty());
    SetDlgItemText(kCeData1Label, first);
    SetDlgItemText(kCeData1, firstText);
    SetDlgItemText(kCeData2Label, second);
    SetDlgItemInt(kCeData2, d->Data2);
    EnableDlgItem(kCeData1, !readOnly);
    // The check boxes, with the kind's attribute names.
    auto box = [&](UINT id, uint16_t bit, bool allowed, const std::string& text) {
      // A bit the kind does not allow is cleared in the definition itself and not merely shown as
      // unchecked.
      if (!allowed) d->Mask &= uint16_t(~bit);
      if (!text.empty()) SetDlgItemText(id, text);
      EnableDlgItem(id, allowed);
      CheckDlgButton(id, (d->Mask & bit) ? 1 : 0);
    };
    const std::string assign = KindAssignNameAttribute(d->Kind);
    box(kCeAssignName, kMaskNameToModel, !assign.empty(), "Assign Component Name to " + (assign.empty() ? "MODEL" : assign) + ".");
    box(kCeShowPart, kMaskShowPart, KindAllowsPartAttribute(d->Kind), "");
    const std::string value = KindValueAttribute(d->Kind);
    box(kCeShowValue, kMaskShowValue, KindAllowsValueAttribute(d->Kind), "Display " + (value.empty() ? "VALUE" : value) + " Attribute.");
    const std::string model = KindModelAttribute(d->Kind);
    box(kCeShowModel, kMaskShowModel, KindHasModel(d->Kind), "Display " + (model.empty() ? "MODEL" : model) + " Attribute.");
    box(kCePinNames, kMaskPinNames, true, "");
    box(kCePinNumbers, kMaskPinNumbers, true, "");
  }
  filling_ = false;
  UpdateCommands();
  RedrawViews();
}

// The tool bar along the dialog's top: its buttons in groups, those with a
// command of the main window showing that command's picture, the others
// their names.
bool ComponentEditor::CreateToolBar() {
  // A 0 stands for a separator. Commands that are also dialog controls or accelerators keep the
  // same id here, so OnCommand handles them alike.
  static constexpr UINT kButtons[] = {
      kCeNew, kCeOpen, kCeMerge, 0, kCmdImportWizard, kCmdExportKv6, kCePartsList, 0, kCmdAddPartWizard,
      kCeAddPart, kCeAddGroup, 0, kCeCopy, kCePaste, kCeReplace, kCeDelete, 0, kCeMoveParts, 0, kCeUndo,
      kCeRedo, 0, kCeFind, 0, kCeZoomIn, kCeZoomOut, 0, kCeInfo, 0, kCeSort, 0, kCeClearPalettes, 0, IDHELP};
  // The main window's pictures some of them reuse.
  static constexpr struct {
    UINT id;
    const char* tag;
  } kMainPictures[] = {{kCeNew, "NEW"},     {kCeOpen, "OPENFILE"}, {kCeCopy, "COPY"},     {kCePaste, "PASTE"},
                       {kCeDelete, "CLEAR"}, {kCeUndo, "UNDO"},     {kCeRedo, "REDO"},     {kCeZoomIn, "ZOOMIN"},
                       {kCeZoomOut, "ZOOMOUT"}};
  // The tag table is asked first, for buttons whose id differs from the main window's command; the
  // others are looked up by their own id. A negative row means no picture.
  auto rowOf = [](UINT id) {
    for (const auto& p : kMainPictures)
      if (p.id == id) return FindToolButtonTag(p.tag);
    return FindToolButtonRow(id);
  };
  // Only the height is taken from dialog units; the width is that of the client area in pixels.
  CRect at{0, 0, 0, 20};
  MapDialogRect(at);
  at.right = GetClientRect().Width();
  if (!bar_.CreateIn(this, kCeToolBar, at)) return false;
  const int count = int(std::size(kButtons));
  // One 16 by 15 cell for each entry, separators included, so that a button's index is also its
  // picture's index. Cells without a picture keep the button face colour.
  PixelImage strip(16 * count, 15, kButtonFace);
  for (int i = 0; i < count; ++i)
    if (const int row = kButtons[i] ? rowOf(kButtons[i]) : -1; row >= 0) {
      const PixelImage image = ToolButtonImage(row);
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) strip.SetPixel(16 * i + x, y, image.Pixel(x, y));
    }
  bar_.SetImages(strip, CSize{16, 15});
  bar_.SetButtons(kButtons, count);
  // A button without a picture shows its name.
  for (int i = 0; i < count; ++i)
    if (kButtons[i]) bar_.SetButtonInfo(i, kButtons[i], TBBS_BUTTON, rowOf(kButtons[i]) >= 0 ? i : -1);
  // Help works where the program has its help viewer.
  Enable(IDHELP, DialogHelpHook() != nullptr);
  return true;
}

void ComponentEditor::Enable(UINT id, bool on) {
  // A command on the tool bar is not a dialog item, so its state is a style bit of the button. An
  // id that is not on the bar falls through to the dialog control.
  const int index = bar_.CommandToIndex(id);
  if (index < 0) return EnableDlgItem(id, on);
  const unsigned style = bar_.GetButtonStyle(index);
  bar_.SetButtonStyle(index, on ? style & ~TBBS_DISABLED : style | TBBS_DISABLED);
}

void ComponentEditor::UpdateCommands() {
  const bool component = current_ != nullptr;
  // A root takes no components directly, so the commands that add parts need a component or a
  // group below the root.
  const bool nonRootGroup = group_ && group_->Parent;
  const bool copied = Globals().copied != nullptr;
  Enable(kCeDelete, component || group_);
  Enable(kCeCopy, component);
  Enable(kCePaste, copied && (component || nonRootGroup));
  Enable(kCeReplace, copied && component);
  Enable(kCeUndo, component && undoPos_ >= 0);
  // A redo exists when a snapshot lies after undoPos_: with two snapshots and one undo, undoPos_
  // is 0 and 1 < 2 holds.
  Enable(kCeRedo, component && undoPos_ + 1 < int(undo_.size()));
  Enable(kCeAddPart, component || nonRootGroup);
  Enable(kCmdAddPartWizard, component || nonRootGroup);
  Enable(kCmdImportWizard, component || nonRootGroup);
  Enable(kCeAddGroup, group_ && group_->Level < kMaxGroupLevel);
  Enable(kCeClearPalettes, component || group_);
  Enable(kCeSort, component || group_);
  Enable(kCePartsList, component || group_);
  Enable(kCeMerge, component || group_);
  Enable(kCeMoveParts, component || nonRootGroup);
  Enable(kCeZoomIn, component);
  Enable(kCeZoomOut, component);
}

// ---------------------------------------------------------------- undo

void ComponentEditor::ResetUndo() {
  undo_.clear();
  undoPos_ = -1;
  UpdateCommands();
}

// Must be called before the change, as the snapshot is the state that Undo brings back. With three
// snapshots and one undone, undoPos_ is 1: the third is dropped, the new one takes its place, and
// undoPos_ becomes 2.
void ComponentEditor::SaveUndo() {
  if (!current_) return;
  // A change after an Undo drops the snapshots undone.
  undo_.erase(undo_.begin() + (undoPos_ + 1), undo_.end());
  undo_.push_back(std::make_unique<ComponentDef>(*current_));
  undoPos_ = int(undo_.size()) - 1;
  UpdateCommands();
}

void ComponentEditor::OnUndo() {
  if (!current_ || undoPos_ < 0) return;
  // The swap leaves the undone state in the slot for OnRedo. After a change from A to B the slot
  // holds A; Undo makes A current and puts B in the slot, and Redo swaps them back. The definition
  // keeps its address, so tree nodes and part links stay valid.
  std::swap(*current_, *undo_[size_t(undoPos_)]);
  --undoPos_;
  SetModified();
  tree_->Invalidate();
  ShowFields();
}

void ComponentEditor::OnRedo() {
  if (!current_ || undoPos_ + 1 >= int(undo_.size())) return;
  // The position moves first, as the slot to swap back is the one just after the last that can be
  // undone.
  ++undoPos_;
  std::swap(*current_, *undo_[size_t(undoPos_)]);
  SetModified();
  tree_->Invalidate();
  ShowFields();
}

// ---------------------------------------------------------------- field handlers

void ComponentEditor::OnName() {
  const std::string text = GetDlgItemText(kCeName);
  if (text.empty()) return;
  if (current_) {
    if (text == current_->Name) return;
    // A name must be unique among the loaded definitions, since parts and palettes find them by
    // name. The current one is left out of the search, so a change of case alone is not refused
    // for matching itself.
    if (FindComponentDef(text, current_)) {
      SetDlgItemText(kCeName, current_->Name);
      ReportMessage("PE", this, 13621);
      if (CControl* c = GetDlgItem(kCeName)) c->SetFocus();
      return;
    }
    SaveUndo();
    SetModified();
    current_->Name = text;
    RefreshInfo();
  } else if (group_) {
    if (text == group_->Name) return;
    if (!group_->Parent) {
      // A library's root names its file: another library's file name is
      // refused.
      const std::string file = NormalizeLibraryFileName(text);
      for (auto& lib : Libs())
        if (&lib->Root != group_ && EqualsNoCase(NormalizeLibraryFileName(lib->Root.Name).c_str(), file.c_str())) {
          SetDlgItemText(kCeName, group_->Name);
          PlayMessageBeep(0);
          return;
        }
    }
    // Renaming a group takes no snapshot, because the undo list holds definitions only.
    SetModified();
    group_->Name = text;
  }
  tree_->Invalidate();
}

void ComponentEditor::OnShape() {
  CControl* c = GetDlgItem(kCeShape);
  if (!current_ || !c || c->GetCurSel() < 0) return;
  auto* shape = reinterpret_cast<Shape*>(c->GetItemData(c->GetCurSel()));
  if (shape == current_->ShapeRef) return;
  SaveUndo();
  SetModified();
  current_->SetShape(shape);
  // Runs after SetShape, because the search for a matching definition compares the new shape.
  CopyPinsFromSibling();
  tree_->Invalidate();
  ShowFields();
}

// The pins of the first other definition (all libraries in order) of the
// same kind, pin count and shape.
void ComponentEditor::CopyPinsFromSibling() {
  // Without a match the pins stay as they are. Kind, pin count and shape must already have their
  // new values when this is called.
  for (auto& lib : Libs())
    for (auto& d : lib->definitions)
      if (d.get() != current_ && d->Kind == current_->Kind && d->PinCount() == current_->PinCount() &&
          d->ShapeRef == current_->ShapeRef) {
        current_->Pins = d->Pins;
        return;
      }
}

void ComponentEditor::OnDefinition() {
  CControl* c = GetDlgItem(kCeDefinition);
  if (!current_ || !c || c->GetCurSel() < 0) return;
  const int kind = int(c->GetItemData(c->GetCurSel()));
  if (kind == current_->Kind) return;
  SaveUndo();
  // The old kind's numbers and pins go before the kind changes; FitPinCount then builds the pins
  // for the new kind, and CopyPinsFromSibling needs that count to find a match.
  current_->Data1 = current_->Data2 = 0;
  current_->SetPinCount(0);
  SetModified();
  current_->Kind = kind;
  current_->FitPinCount(true);
  CopyPinsFromSibling();
  ShowFields();
}

void ComponentEditor::OnNumber(UINT id) {
  if (!current_) return;
  ComponentDef* d = current_;
  if (id == kCeData1 && (d->Kind == kKindLogicExp || d->Kind == kKindPinDly || d->Kind == kKindConstraint)) return;
  bool ok = false;
  const int value = GetDlgItemInt(id, &ok);
  // A reference into the definition, so the assignments below change it directly and `old` is kept
  // to take them back.
  int16_t& field = id == kCeData1 ? d->Data1 : d->Data2;
  // Text that is not a number, or an unchanged value, puts the stored number back and adds no undo
  // step.
  if (!ok || value == field) {
    SetDlgItemInt(id, field);
    return;
  }
  SaveUndo();
  const int16_t old = field;
  field = int16_t(value);
  if (d->FitPinCount(false) != 0) {
    // The kind's pin count cannot be decided from these numbers.
    field = old;
    // Takes the failed attempt back completely: the old number, the pins that belong to it, and
    // the snapshot saved above, so that Undo does not offer a step without effect.
    d->FitPinCount(false);
    --undoPos_;
    undo_.pop_back();
    SetDlgItemInt(id, old);
    ReportMessage("PE", this, id == kCeData1 ? 13627 : d->Kind == kKindStim ? 13624 : 13628);
    UpdateCommands();
    return;
  }
  if (id == kCeData1) CopyPinsFromSibling();
  SetModified();
  ShowFields();
}

void ComponentEditor::OnMoney(UINT id) {
  if (!current_) return;
  double& field = id == kCeCost ? current_->Cost : current_->Power;
  char* end = nullptr;
  const std::string text = GetDlgItemText(id);
  const double value = ParseDouble(text.c_str(), &end);
  // When parsing stops at the first character there is no number, and the field keeps its value.
  // The text is rewritten in either case, so it shows what is stored.
  if (end != text.c_str() && value != field) {
    SaveUndo();
    SetModified();
    field = value;
  }
  SetItemDouble(this, id, field);
}

void ComponentEditor::OnPalette() {
  CControl* c = GetDlgItem(kCePalette);
  if (!current_ || !c || c->GetCurSel() < 0) return;
  const int palette = int(c->GetItemData(c->GetCurSel()));
  if (palette == (current_->Mask & kMaskPalette)) return;
  SaveUndo();
  SetModified();
  // The palette shares Mask with the display flags, so only its own bits are replaced.
  current_->Mask = uint16_t((current_->Mask & ~kMaskPalette) | palette);
}

void ComponentEditor::OnMemo() {
  if (!current_) return;
  const std::string text = GetDlgItemText(kCeMemo);
  if (text == current_->Memo) return;
  SaveUndo();
  SetModified();
  current_->Memo = text;
  tree_->Invalidate();
}

void ComponentEditor::OnCheck(UINT id) {
  if (!current_) return;
  // The last branch stands for the pin numbers box, so a new check box needs a branch of its own
  // here.
  const uint16_t bit = id == kCeAssignName  ? kMaskNameToModel
                       : id == kCeShowPart  ? kMaskShowPart
                       : id == kCeShowValue ? kMaskShowValue
                       : id == kCeShowModel ? kMaskShowModel
                       : id == kCePinNames  ? kMaskPinNames
                                            : kMaskPinNumbers;
  SaveUndo();
  SetModified();
  if (IsDlgButtonChecked(id)) current_->Mask |= bit;
  else current_->Mask &= uint16_t(~bit);
}

// ---------------------------------------------------------------- library commands

ComponentDef* ComponentEditor::AddPart(bool redraw) {
  ComponentLibrary* lib = SelectedLibrary();
  if (!lib || (!current_ && !(group_ && group_->Parent))) return nullptr;
  auto def = std::make_unique<ComponentDef>();
  def->Mask = kMaskShowPart;
  // The new component joins the group of the current one, or the selected group itself.
  def->GroupId = current_ ? current_->GroupId : group_->GroupId;
  // Takes the first free number: with new_1 and new_2 loaded, the name is new_3.
  for (int n = 1;; ++n) {
    std::string name = "new_" + std::to_string(n);
    if (!FindComponentDef(name)) {
      def->Name = name;
      break;
    }
  }
  ComponentDef* made;
  if (current_) {
    // Goes directly before the current component, so it appears above it in the tree; with a group
    // selected it goes to the end of the list.
    made = PutDefinition(*lib, std::move(def), current_);
  } else {
    lib->definitions.push_back(std::move(def));
    made = lib->definitions.back().get();
  }
  MakeCurrent(made);
  SetModified();
  preview_.Reset();
  // Callers that still fill in the definition pass false and refresh the tree and the fields
  // themselves.
  if (redraw) {
    FillTree();
    ShowFields();
  }
  return made;
}

void ComponentEditor::OnAddGroup() {
  if (!group_ || group_->Level >= kMaxGroupLevel) return;
  AddGroupDialog dialog(this);
  if (dialog.DoModal() != IDOK || dialog.name.empty()) return;
  ComponentLibrary* lib = SelectedLibrary();
  ComponentGroup* g = lib ? group_->AddChild() : nullptr;
  if (!g) return;
  g->GroupId = FreshGroupId(*lib);
  g->Name = dialog.name;
  // Without this the new group would be selected inside a closed parent.
  group_->Expanded = true;
  group_ = g;
  SetModified();
  FillTree();
  ShowFields();
}

void ComponentEditor::OnDelete() {
  if (current_) {
    // Parts of open circuits point at this definition, so it must not be freed while they use it.
    if (used.count(current_)) {
      ReportMessage("PE", this, 13622);
      return;
    }
    // The new selection: the item above, or the one below when the one
    // above is a group.
    HTREEITEM item = FindItem(nullptr, current_);
    HTREEITEM above = item ? tree_->GetPrevVisibleItem(item) : nullptr;
    const Node* n = NodeOf(above);
    if (!n || !n->def) {
      HTREEITEM below = item ? tree_->GetNextVisibleItem(item) : nullptr;
      if (const Node* b = NodeOf(below); b && b->def) n = b;
    }
    const ComponentDef* doomed = current_;
    // A copy, since `n` points into the node table that is rebuilt below.
    Node next = n ? *n : Node{};
    if (GetUiState().placingComponent == doomed) GetUiState().placingComponent = nullptr;
    // With no neighbouring item to select, the selection falls back to the component's group.
    // SelectedGroup needs current_, so this comes before the definition is taken out.
    if (next.def == nullptr && next.group == nullptr) next.group = SelectedGroup();
    // The returned owner is dropped at once, which frees the definition.
    TakeDefinition(current_);
    current_ = nullptr;
    group_ = nullptr;
    if (next.def) current_ = next.def;
    else group_ = next.group;
  } else if (group_) {
    ComponentLibrary* lib = SelectedLibrary();
    bool filed = false;
    for (auto& d : lib->definitions) filed = filed || d->GroupId == group_->GroupId;
    if (!group_->Parent) {
      PlayMessageBeep(0);
      return;
    }
    // Only an empty group is deleted, so components in use by open circuits cannot vanish with it.
    if (!group_->Children.empty() || filed) {
      ReportMessage("PE", this, 13623);
      return;
    }
    // Fetched first, because RemoveGroupTree frees the group.
    ComponentGroup* parent = group_->Parent;
    RemoveGroupTree(*lib, group_);
    group_ = parent;
  } else {
    return;
  }
  ResetUndo();
  SetModified();
  FillTree();
  ShowFields();
}

void ComponentEditor::OnPaste() {
  if (!Globals().copied) return;
  // The paste creates and selects another definition, so the snapshots of the former one no longer
  // apply.
  ResetUndo();
  ComponentDef* made = AddPart(false);
  if (!made) return;
  // The new part keeps the free name AddPart gave it; the copied name would clash with the
  // original.
  made->CopyKeepingName(*Globals().copied);
  FillTree();
  ShowFields();
}

void ComponentEditor::OnReplace() {
  if (!Globals().copied || !current_) return;
  // Replacing changes the current definition in place, so unlike a paste it can be undone.
  SaveUndo();
  SetModified();
  current_->CopyKeepingName(*Globals().copied);
  tree_->Invalidate();
  ShowFields();
}

void ComponentEditor::OnClearPalettes() {
  if (ReportMessage("PSE", this, MB_YESNO | MB_ICONWARNING, 13090) != IDYES) return;
  bool any = false;
  for (auto& lib : Libs())
    for (auto& d : lib->definitions) {
      any = any || (d->Mask & kMaskPalette);
      d->Mask &= uint16_t(~kMaskPalette);
    }
  if (any) SetModified();
  ShowFields();
}

void ComponentEditor::OnFind() {
  ComponentDef* found = RunFindComponentDialog(this, false, nullptr);
  // A result that belongs to no loaded library cannot be shown in the tree and is ignored.
  if (!found || LibraryOfDef(found) < 0) return;
  ResetUndo();
  MakeCurrent(found);
  FillTree();
  ShowFields();
}

void ComponentEditor::OnAddPartWizard() {
  if (!current_ && !(group_ && group_->Parent)) return;
  NewComponent built;
  if (!RunAddPartWizard(this, built)) return;
  ResetUndo();
  ComponentDef* made = AddPart(false);
  if (!made) return;
  // The assignment below overwrites the whole definition, the group id with it, so the place
  // AddPart chose is kept aside.
  const int16_t group = made->GroupId;
  *made = built.def;
  made->GroupId = group;
  if (made->PinCount() == 0) {
    // The pins of the first other component of that shape: as many as the
    // kind has when it fixes their number.
    const ComponentDef* other = nullptr;
    for (auto& lib : Libs())
      for (auto& d : lib->definitions)
        if (!other && d.get() != made && made->ShapeRef && d->ShapeRef == made->ShapeRef) other = d.get();
    if (other) {
      // A count of 0 or more is fixed by the kind. If it is 4 and the other component has 3 pins,
      // three are copied and the fourth stays as SetPinCount made it. A negative count lets the
      // pins be taken over as they are.
      const int fixed = made->GetPinCount();
      if (fixed >= 0) {
        made->SetPinCount(fixed);
        for (int i = 0; i < fixed && i < other->PinCount(); ++i) made->Pins[size_t(i)] = other->Pins[size_t(i)];
      } else {
        made->Pins = other->Pins;
      }
      for (int k = 0; k < 4; ++k) made->LabelOffset[k] = other->LabelOffset[k];
    }
    if (made->PinCount() == 0) made->FitPinCount(true);
  }
  // For this kind the second number repeats the pin count, which may have changed above.
  if (made->Kind == kKindStim) made->Data2 = int16_t(made->PinCount());
  FillTree();
  ShowFields();
  if (KindNeedsFile(made->Kind) && !built.file.empty())
    if (int e = AddLibraryFile(built.file, built.copyFile)) ReportMessage("PE", this, e);
}

// The library of the selection in the previous file format, under a name
// the user chooses; the library itself keeps its file.
void ComponentEditor::OnExport() {
  ComponentLibrary* lib = SelectedLibrary();
  // With nothing selected the first library is exported.
  if (!lib && !Libs().empty()) lib = Libs()[0].get();
  if (!lib) return;
  std::string name = ProposedWritePath(lib->Path);
  const size_t sep = name.find_last_of("/\\");
  const std::string folder = sep == std::string::npos ? std::string() : name.substr(0, sep);
  if (!FileSaveDialog(this, folder.c_str(), name, 10127, "Save As KV6 Library", nullptr) || name.empty()) return;
  if (int e = lib->WriteFile(name, 15)) ReportMessage("PE", this, e);
}

void ComponentEditor::OnSort() {
  ComponentLibrary* lib = SelectedLibrary();
  ComponentGroup* g = SelectedGroup();
  if (!lib || !g) return;
  SortDialog dialog(this);
  if (dialog.DoModal() != IDOK) return;
  const EditorGlobals& s = Globals();
  const bool children = s.sortWhat == kSortChildren;
  auto less = [&](const std::string& a, const std::string& b) {
    // Decides the order for components and groups alike; CompareNatural serves the other choice of
    // the dialog.
    return s.sortBy == kSortAlpha ? LessNoCaseText(a, b) : CompareNatural(a.c_str(), b.c_str()) < 0;
  };
  if (s.sortParts) {
    // The groups whose components take part, as ids: the selected group alone or with those below
    // it.
    std::vector<int> ids;
    if (children) g->CollectIds(ids);
    else ids.push_back(g->GroupId);
    auto marked = [&](const ComponentDef& d) { return std::find(ids.begin(), ids.end(), d.GroupId) != ids.end(); };
    std::vector<ComponentDef*> sorted;
    for (auto& d : lib->definitions)
      if (marked(*d)) sorted.push_back(d.get());
    // An empty selection must stop here, as sorted.front() is used below.
    if (!sorted.empty()) {
      ResetUndo();
      SetModified();
      std::stable_sort(sorted.begin(), sorted.end(),
                       [&](const ComponentDef* a, const ComponentDef* b) { return less(a->Name, b->Name); });
      // The first in order keeps its place; the others follow it in order.
      std::vector<std::unique_ptr<ComponentDef>> rest;
      auto& list = lib->definitions;
      // Example: in the list C, x, A, B, where x belongs to another group, A is first in order and
      // stays. C and B are taken out, leaving x, A; then B and C go in after A, giving x, A, B, C.
      for (auto it = list.begin(); it != list.end();) {
        if (marked(**it) && it->get() != sorted.front()) {
          rest.push_back(std::move(*it));
          it = list.erase(it);
        } else {
          ++it;
        }
      }
      auto at = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.get() == sorted.front(); });
      size_t pos = size_t(at - list.begin()) + 1;
      for (size_t i = 1; i < sorted.size(); ++i) {
        // Entries already moved out are null and match no definition, so each owner is found once.
        auto owner = std::find_if(rest.begin(), rest.end(), [&](const auto& d) { return d.get() == sorted[i]; });
        list.insert(list.begin() + long(pos++), std::move(*owner));
      }
    }
  }
  // Groups are sorted only when the subgroups were chosen too, as the sort works on the children
  // of the selected group and of those below it.
  if (s.sortGroups && children) {
    std::function<void(ComponentGroup&)> sortKids = [&](ComponentGroup& parent) {
      std::stable_sort(parent.Children.begin(), parent.Children.end(),
                       [&](const auto& a, const auto& b) { return less(a->Name, b->Name); });
      for (auto& c : parent.Children) sortKids(*c);
    };
    sortKids(*g);
    SetModified();
  }
  FillTree();
  ShowFields();
}

ComponentDef* ComponentEditor::MoveDefinition(ComponentDef* def, ComponentLibrary& toLib, int16_t groupId,
                                              const ComponentDef* before, bool copy) {
  // Within one library the same object is filed anew, so its address, and with it part links and
  // selection, stays valid.
  if (!copy && LibraryOfDef(def) >= 0 && Libs()[size_t(LibraryOfDef(def))].get() == &toLib) {
    auto owned = TakeDefinition(def);
    owned->GroupId = groupId;
    return PutDefinition(toLib, std::move(owned), before);
  }
  auto made = std::make_unique<ComponentDef>(*def);
  made->GroupId = groupId;
  if (!copy) {
    // The links are moved while the old definition still exists, and the pointers to it are
    // cleared before TakeDefinition frees it. The new address is final already, since inserting
    // moves only the owning pointer.
    FollowMovedDefinition(def, made.get());
    if (GetUiState().placingComponent == def) GetUiState().placingComponent = nullptr;
    if (current_ == def) current_ = nullptr;
    TakeDefinition(def);
  }
  return PutDefinition(toLib, std::move(made), before);
}

void ComponentEditor::OnMoveParts() {
  ComponentLibrary* lib = SelectedLibrary();
  ComponentGroup* g = SelectedGroup();
  // A root with no component selected has nothing to move.
  if (!lib || !g || (!current_ && !g->Parent)) return;
  ResetUndo();
  // The dialog calls back for each component. Without `before`, each goes to the front of the
  // target library's list.
  MovePartsDialog dialog(this, *lib, *g, current_,
                         [this](ComponentDef* def, ComponentLibrary& to, ComponentGroup& group) {
                           MoveDefinition(def, to, group.GroupId, nullptr, false);
                           group.Expanded = true;
                         });
  dialog.DoModal();
  // Nothing changed, so the tree need not be rebuilt and no question about saving arises.
  if (!dialog.moved) return;
  // The current component may have gone to another library.
  if (!current_ && !group_) group_ = g;
  SetModified();
  FillTree();
  ShowFields();
}

// Registers a library file and shows its root (Open: read from the file;
// New: empty, with a first group, in the user's library folder when the
// chosen file is loaded already). A library added here is dropped again
// when the editor's changes are.
void ComponentEditor::OpenLibrary(const std::string& path, bool makeNew) {
  if (path.empty()) return;
  auto& libs = Libs();
  size_t before = libs.size();
  int at = LoadComponentLibrary(path);
  if (at < 0) return;
  // LoadComponentLibrary also gives an index for a file that is loaded already; the growth of the
  // table tells the two cases apart.
  bool added = libs.size() > before;
  if (!makeNew) {
    if (added) {
      // An empty original path marks a library added in this run: Close does not read it again
      // when the changes are dropped.
      libs[size_t(at)]->OriginalPath.clear();
      if (int err = libs[size_t(at)]->Read(path, true)) {
        // A library that cannot be read is taken off the table again. Error 15055 is passed over
        // without a message here.
        RemoveComponentLibrary(at);
        if (err != 15055) ReportMessage("PE", this, err);
        if (!current_ && !group_ && !libs.empty()) group_ = &libs[0]->Root;
        FillTree();
        ShowFields();
        return;
      }
    }
    group_ = &libs[size_t(at)]->Root;
    libs[size_t(at)]->Index.clear();
  } else {
    // Entered when the chosen file was loaded already: new1.cmp, new2.cmp and so on are tried
    // until one adds a library.
    for (int n = 1; !added; ++n) {
      before = libs.size();
      at = LoadComponentLibrary(UserLibraryPath("new" + std::to_string(n) + ".cmp"));
      if (at < 0) return;
      added = libs.size() > before;
    }
    ComponentLibrary& lib = *libs[size_t(at)];
    lib.OriginalPath.clear();
    // Components cannot be filed directly under the root, so a new library starts with a group to
    // hold them.
    ComponentGroup* g = lib.Root.AddChild();
    if (!g) return;
    g->GroupId = FreshGroupId(lib);
    g->Name = "New Group";
    lib.Root.Expanded = true;
    group_ = g;
  }
  // The group was set above in both cases; the component must go, or SelectedLibrary would still
  // follow it.
  current_ = nullptr;
  SetModified();
  ComponentLibrary& lib = *libs[size_t(at)];
  lib.Root.Level = 0;
  lib.Root.Name = FileNameOf(lib.Path);
  FillTree();
  ShowFields();
}

void ComponentEditor::OnNewOrOpen(bool makeNew) {
  std::string name;
  const std::string folder = UserLibraryPath("");
  const bool chosen = makeNew ? FileSaveDialog(this, folder.c_str(), name, 10127, "New Component Library", nullptr)
                              : FileOpenDialog(this, folder.c_str(), name, 10127, "Open Component Library");
  if (chosen) OpenLibrary(name, makeNew);
}

// Merge: the groups and components of a library file join the library of
// the selection. A group goes into the group of its name found first below
// where its parent went (a new group when there is none); a component whose
// name is loaded already is passed over.
void ComponentEditor::OnMerge() {
  ComponentLibrary* lib = SelectedLibrary();
  if (!lib) return;
  std::string name;
  const std::string folder = UserLibraryPath("");
  if (!FileOpenDialog(this, folder.c_str(), name, 10127, "Merge Component Library") || name.empty()) return;
  // Both paths are compared, as the path the library was read from may differ from its present
  // one.
  for (auto& loaded : Libs())
    if (EqualsNoCase(loaded->Path.c_str(), name.c_str()) || EqualsNoCase(loaded->OriginalPath.c_str(), name.c_str())) {
      ReportMessage("PF", this, "%s is loaded already.", name.c_str());
      return;
    }
  // A local library: definitions that are not moved out of it are freed when this function
  // returns.
  ComponentLibrary other;
  if (int err = other.Read(name, true)) {
    if (err != 15055) ReportMessage("PE", this, err);
    return;
  }
  ResetUndo();
  // Maps group ids of the file to ids of the receiving library, because the same number may mean
  // different groups. If the file's group 3 joins group 7 here, its components are filed under 7.
  std::map<int, int16_t> ids;
  std::function<void(const ComponentGroup&, ComponentGroup&)> join = [&](const ComponentGroup& from, ComponentGroup& to) {
    for (auto& c : from.Children) {
      ComponentGroup* same = to.FindByName(c->Name);
      if (!same) {
        same = to.AddChild();
        // Without a group here the whole branch is left out of the map, and its components go to
        // the `unfiled` group below.
        if (!same) continue;
        same->GroupId = FreshGroupId(*lib);
        same->Name = c->Name;
      }
      ids[c->GroupId] = same->GroupId;
      join(*c, *same);
    }
  };
  join(other.Root, lib->Root);
  int merged = 0, passed = 0;
  ComponentGroup* unfiled = nullptr;  // for components of no group of the file
  for (auto& d : other.definitions) {
    if (FindComponentDef(d->Name)) {
      ++passed;
      continue;
    }
    auto id = ids.find(d->GroupId);
    if (id == ids.end()) {
      // Made when the first such component turns up, so a file whose groups all match adds no
      // extra group.
      if (!unfiled && (unfiled = lib->Root.AddChild())) {
        unfiled->GroupId = FreshGroupId(*lib);
        unfiled->Name = FileNameOf(name);
      }
      if (!unfiled) {
        ++passed;
        continue;
      }
      d->GroupId = unfiled->GroupId;
    } else {
      d->GroupId = id->second;
    }
    lib->definitions.push_back(std::move(d));
    ++merged;
  }
  // Cleared because the list has changed; RunComponentEditor builds the index again when the
  // dialog has ended.
  lib->Index.clear();
  SetModified();
  FillTree();
  ShowFields();
  ReportMessage("PF", this, "%d components of %s merged; %d loaded already were passed over.", merged, name.c_str(),
                passed);
}

void ComponentEditor::RefreshInfo() {
  if (!IsInfoWindowOpen()) return;
  // A component shows its own information and a library's root that of the library; a group below
  // the root clears the window.
  if (current_) ShowComponentInfo(*current_);
  else if (group_ && !group_->Parent && SelectedLibrary())
    ShowInfo(LibraryInfoOf(SelectedLibrary()->Path, int(SelectedLibrary()->definitions.size())));
  else ShowInfo({});
}

void ComponentEditor::OnDrop(const NMTVDRAG& drag) {
  const Node* from = NodeOf(drag.source);
  const Node* to = NodeOf(drag.target);
  // A drop on the item itself or on one below it would make a group its own ancestor.
  if (!from || !to || drag.source == drag.target || tree_->IsDescendant(drag.target, drag.source)) {
    PlayMessageBeep(0);
    return;
  }
  // The spot on the target decides: on its button the source goes into the group, elsewhere beside
  // it.
  const bool into = drag.targetPart == TVHT_ONITEMBUTTON;
  const bool copy = drag.copy;
  ComponentLibrary& toLib = *Libs()[size_t(to->lib)];
  ResetUndo();
  if (from->def) {
    // The group the component goes into, and the definition it goes before.
    ComponentGroup* group = nullptr;
    const ComponentDef* before = nullptr;
    if (to->group) {
      group = into ? to->group : to->group->Parent;
      if (!group || !group->Parent) return;  // never straight under a library's root
    } else {
      group = toLib.Root.FindById(to->def->GroupId);
      before = to->def;
      if (!group) return;
    }
    // MoveDefinition may have freed the dragged definition, so from here on only the returned one
    // is used.
    ComponentDef* moved = MoveDefinition(from->def, toLib, group->GroupId, before, copy);
    group->Expanded = true;
    MakeCurrent(moved);
  } else if (from->group) {
    ComponentGroup* source = from->group;
    ComponentLibrary& fromLib = *Libs()[size_t(from->lib)];
    if (!to->group) return;
    if (!source->Parent) {
      // A library dropped after another one takes its place in the table.
      if (into || to->group->Parent) return;
      auto& libs = Libs();
      auto owned = std::move(libs[size_t(from->lib)]);
      libs.erase(libs.begin() + from->lib);
      // The index is looked up after the erase, which may have shifted it. With libraries A, B, C
      // and A dropped on C, C is then at 1 and the order becomes B, A, C.
      int at = LibraryOfGroup(to->group);
      libs.insert(libs.begin() + at, std::move(owned));
      current_ = nullptr;
      group_ = source;
    } else {
      // A root has no parent to stand beside, so a drop anywhere on it counts as a drop into it,
      // at the front.
      ComponentGroup* parent = into || !to->group->Parent ? to->group : to->group->Parent;
      const size_t position = into || !to->group->Parent ? 0 : IndexInParent(to->group);
      // The deepest level after the move: a group with two levels below it, put under a parent at
      // level 10, would reach 13 and is refused.
      if (parent->Level + 1 + Depth(*source) > kMaxGroupLevel) {
        PlayMessageBeep(0);
        return;
      }
      if (!copy && from->lib == to->lib) {
        if (IsInside(parent, source)) {
          PlayMessageBeep(0);
          return;
        }
        // Relinked within the library: the ids stay.
        auto& kids = source->Parent->Children;
        auto it = std::find_if(kids.begin(), kids.end(), [&](const auto& c) { return c.get() == source; });
        std::unique_ptr<ComponentGroup> owned = std::move(*it);
        const bool sameParent = source->Parent == parent;
        const size_t oldIndex = size_t(it - kids.begin());
        kids.erase(it);
        // Taking the group out shifts the siblings after it. With A, B, C and A dropped on C,
        // position 2 becomes 1 and the result is B, A, C.
        size_t at = std::min(position - (sameParent && oldIndex < position ? 1 : 0), parent->Children.size());
        parent->Children.insert(parent->Children.begin() + long(at), std::move(owned));
        SetLevels(*source, parent);
        group_ = source;
      } else {
        std::vector<std::pair<const ComponentDef*, ComponentDef*>> copies;
        // A copy, or a move to another library, needs new group ids there, so the tree is built
        // anew. For a move the part links follow through `copies` before the originals are freed.
        group_ = CopyGroupInto(fromLib, *source, toLib, *parent, position, copies);
        if (!copy) {
          for (const auto& [was, now] : copies) FollowMovedDefinition(was, now);
          RemoveGroupTree(fromLib, source);
        }
      }
      parent->Expanded = true;
      current_ = nullptr;
    }
  }
  SetModified();
  FillTree();
  ShowFields();
}

// ---------------------------------------------------------------- the views

void ComponentEditor::RedrawViews() {
  for (auto& v : views_)
    if (v) v->Invalidate();
}

void ComponentEditor::OnZoom(bool in) {
  if (!current_) return;
  // The views are redrawn only if the zoom changed; at its limit the preview reports false.
  if (in ? preview_.ZoomIn() : preview_.ZoomOut()) RedrawViews();
}

void ComponentEditor::PaintView(PreviewView view, CDC& dc) {
  CWnd* w = views_[int(view)].get();
  // Once the editor is closing, tree_ is null and the view is painted without a component, as the
  // current one may have been freed.
  preview_.Paint(dc, view, tree_ ? current_ : nullptr, w->GetClientRect());
}

void ComponentEditor::ViewButtonDown(PreviewView view, CPoint p, bool twice) {
  if (!current_ || !tree_) return;
  CWnd* w = views_[int(view)].get();
  const CPoint at = ViewPoint(view, p);
  if (view != PreviewView::Pins) {
    // Where the attribute texts go, as placed or turned; dragging goes on
    // setting it.
    SaveUndo();
    SetModified();
    // LabelOffset holds two points: 0 and 1 for the text as placed, 2 and 3 for the turned text.
    const int k = view == PreviewView::Text ? 0 : 2;
    current_->LabelOffset[k] = int16_t(at.x);
    current_->LabelOffset[k + 1] = int16_t(at.y);
    placingTexts_ = true;
    w->SetCapture();
    RedrawViews();
    return;
  }
  const PinViewHit hit = preview_.HitPin(*current_, at);
  // Only for these kinds does the definition carry its own pins, which can be named, added or
  // deleted; for others a double click gives a message.
  const bool ownPins = ComponentKindTable[current_->Kind].definitionType == kDefTypeOwnPins;
  if (twice) {
    // The first click of the pair has begun a drag, which must not go on behind the dialog.
    dragPin_ = -1;
    if (hit.pin < 0) return;
    if (ownPins) EditPin(hit.pin, {});
    else ReportMessage("PE", this, 13625);
    return;
  }
  if (hit.pin >= 0) {
    const ComponentPin& pin = current_->Pins[size_t(hit.pin)];
    dragPin_ = hit.pin;
    dragLabel_ = hit.label;
    firstMove_ = true;
    // Pins are counted in grid units of 8, names in single units from their pin. For a pin at X 3
    // with LabelX 4, grabbed at 30, the offset is 24 + 4 - 30 = -2; dragged to 38, LabelX becomes
    // 38 - 2 - 24 = 12.
    grab_ = {8 * pin.X + pin.LabelX - at.x, 8 * pin.Y + pin.LabelY - at.y};
    w->SetCapture();
    return;
  }
  // A handle of an automatic macro's body.
  if (IsAutoMacroShape(current_->ShapeRef)) {
    const CPoint o = preview_.Origin(view, *current_, w->GetClientRect());
    const double z = preview_.zoom;
    // The handles are hit in window pixels, so the body's corners are brought back from shape
    // units; zoom is the number of units per pixel.
    auto pixel = [&](int x, int y) { return CPoint{int((x + o.x) / z) + 1, int((y + o.y) / z) + 1}; };
    const int16_t* r = current_->AutoRect;
    const CPoint a = pixel(r[0], r[1]), b = pixel(r[2], r[3]);
    if (const int handle = HitResizeHandle({a.x, a.y, b.x, b.y}, p, 4, 0xFF)) {
      SaveUndo();
      resizing_ = handle;
      // Keeps the view's origin where it is during the drag. Otherwise the changing body could
      // shift the picture under the mouse.
      preview_.HoldPinView(o);
      w->SetCapture();
      return;
    }
  }
  // A new pin on the nearest grid point.
  if (ownPins) EditPin(-1, {int(std::lround(at.x / 8.0)), int(std::lround(at.y / 8.0))});
}

void ComponentEditor::ViewMouseMove(PreviewView view, UINT flags, CPoint p) {
  if (!current_ || !tree_) return;
  if (scrolling_ && view == PreviewView::Pins) {
    // The scroll is kept in shape units: at a zoom of 2 a move of 5 pixels adds 10.
    preview_.scroll.x += int((p.x - scrollFrom_.x) * preview_.zoom);
    preview_.scroll.y += int((p.y - scrollFrom_.y) * preview_.zoom);
    scrollFrom_ = p;
    views_[int(view)]->Invalidate();
    return;
  }
  if (!(flags & MK_LBUTTON)) return;
  const CPoint at = ViewPoint(view, p);
  if (placingTexts_ && view != PreviewView::Pins) {
    const int k = view == PreviewView::Text ? 0 : 2;
    current_->LabelOffset[k] = int16_t(at.x);
    current_->LabelOffset[k + 1] = int16_t(at.y);
    RedrawViews();
    return;
  }
  if (view == PreviewView::Pins && resizing_) {
    // The body's dragged edges on the grid; the pins beyond an edge keep
    // their place to it. A body without width or height is not taken.
    int16_t* r = current_->AutoRect;
    const int16_t old[4] = {r[0], r[1], r[2], r[3]};
    // Rounded to the nearest multiple of 8, so 29 gives 32 and 27 gives 24.
    const int16_t gx = int16_t(8 * std::lround(at.x / 8.0)), gy = int16_t(8 * std::lround(at.y / 8.0));
    // The handle is a set of edge bits; a corner carries two of them and moves both edges.
    if (resizing_ & 0x100) r[0] = gx;
    if (resizing_ & 0x200) r[2] = gx;
    if (resizing_ & 0x400) r[1] = gy;
    if (resizing_ & 0x800) r[3] = gy;
    if (r[2] <= r[0] || r[3] <= r[1]) {
      std::copy(old, old + 4, r);
      return;
    }
    for (ComponentPin& pin : current_->Pins) {
      // Compared with the old edge, as the pin has not moved yet. With the left edge going from 0
      // to -16, a pin at X -2 goes to -4. Pins between the two edges keep their place.
      if (8 * pin.X <= old[0]) pin.X = int16_t(pin.X + (r[0] - old[0]) / 8);
      else if (8 * pin.X >= old[2]) pin.X = int16_t(pin.X + (r[2] - old[2]) / 8);
      if (8 * pin.Y <= old[1]) pin.Y = int16_t(pin.Y + (r[1] - old[1]) / 8);
      else if (8 * pin.Y >= old[3]) pin.Y = int16_t(pin.Y + (r[3] - old[3]) / 8);
    }
    SetModified();
    RedrawViews();
    return;
  }
  // The pin index is checked again on each move before it is used on the pin list.
  if (view != PreviewView::Pins || dragPin_ < 0 || dragPin_ >= current_->PinCount()) return;
  const int16_t x = int16_t(std::lround(at.x / 8.0)), y = int16_t(std::lround(at.y / 8.0));
  // An automatic macro's pin goes with its body's pin; a place inside the
  // body, where the pin would have no stub, is not taken: the pin stays
  // where it was.
  const AutoMacroBox* body = dragLabel_ ? nullptr : preview_.Body(*current_);
  if (body && !body->CanHoldPin(8 * x, 8 * y)) return;
  // The snapshot is taken at the first accepted move, so a mere click on a pin adds no undo step
  // and a whole drag adds one.
  if (firstMove_) {
    SaveUndo();
    firstMove_ = false;
  }
  ComponentPin& pin = current_->Pins[size_t(dragPin_)];
  if (dragLabel_) {
    pin.LabelX = int16_t(at.x + grab_.x - 8 * pin.X);
    pin.LabelY = int16_t(at.y + grab_.y - 8 * pin.Y);
  } else {
    pin.X = x;
    pin.Y = y;
  }
  SetModified();
  RedrawViews();
}

void ComponentEditor::ViewButtonUp() {
  // The capture is given back only if a drag took it; the button may also come up without one.
  if (placingTexts_ || dragPin_ >= 0 || scrolling_ || resizing_) CWnd::ReleaseCapture();
  placingTexts_ = scrolling_ = false;
  dragPin_ = -1;
  if (resizing_) {
    resizing_ = 0;
    // Ends the hold set when the drag began, so the view can settle on the resized body.
    preview_.ReleasePinView();
    RedrawViews();
  }
}

void ComponentEditor::ViewRightDown(CPoint p) {
  if (!current_) return;
  scrolling_ = true;
  scrollFrom_ = p;
  views_[int(PreviewView::Pins)]->SetCapture();
}

// The "Pin Name" dialog of the component's kind for a pin (index -1: a new
// pin at a grid point). A path of a PINDLY (its input and output pin) is
// named, added and deleted as one.
void ComponentEditor::EditPin(int index, CPoint grid) {
  ComponentDef* d = current_;
  const int kind = d->Kind;
  const bool isNew = index < 0;
  // A new pin starts with the kind chosen last, an existing one with its own.
  const char had = isNew ? Globals().pinKind : d->PinKindChar(index);
  // A path of a PINDLY: its input and output pins.
  int input = -1, output = -1;
  if (kind == kKindPinDly && !isNew && (had == 'i' || had == 'o')) {
    // The distance between the two pins of a path, which relies on the pins being grouped by kind.
    // With two 'i', one 'r' and one 'e' pin, input 0 belongs to output 4.
    const int shift = d->CountPinsOfKind('r') + d->CountPinsOfKind('e') + d->CountPinsOfKind('i');
    input = had == 'i' ? index : index - shift;
    output = input + shift;
    if (input < 0 || output >= d->PinCount()) return;
  }
  InputDlgDesc desc;
  desc.parent = this;
  desc.flags = InputDlgDesc::kFocusText;
  desc.textLimit = 64;
  desc.secondLimit = 64;
  // Passed to the dialog by address: it goes in as whether the pin has a second text and comes
  // back as the user's choice.
  int hidden = 0;
  std::string name = isNew ? std::string() : d->PinStoredName(index), second;
  switch (kind) {
    case kKindMacro:
    case kKindSubckt:
      desc.templateId = kInputPinAnalog;
      desc.choice = char(std::tolower((unsigned char)had)) == 'd' ? 'd' : 'a';
      hidden = !isNew && d->PinHasSecondText(index);
      if (hidden) second = d->PinSecondText(index);
      desc.hiddenFlag = &hidden;
      desc.flags |= InputDlgDesc::kTwoFields;
      break;
    case kKindConstraint: desc.templateId = kInputPin; break;
    case kKindLogicExp:
      desc.templateId = kInputPinInOut;
      desc.choice = had == 'o' ? 'o' : 'i';
      break;
    case kKindPinDly:
      desc.flags |= InputDlgDesc::kTwoFields;
      if (isNew) {
        desc.templateId = kInputPinChoice;
        desc.choice = had == 'e' ? 'e' : 'r';
      } else if (input >= 0) {
        desc.templateId = kInputPinPath;
        name = d->PinStoredName(input);
        second = d->PinStoredName(output);
      } else {
        desc.templateId = kInputPinEnable;
        desc.choice = had;
      }
      break;
    // Other kinds have no pins of their own to edit, so no dialog opens.
    default: return;
  }
  SetString(desc.text, name.c_str());
  SetString(desc.secondText, second.c_str());
  const int result = desc.Run();
  // Texts, template and choice are copied out before Free releases the descriptor's strings. The
  // template is read again because the dialog may have ended as another one, which is how a new
  // PINDLY path comes about.
  const std::string typed = TrimmedCopy(TextOrEmpty(desc.text));
  const std::string typed2 = TrimmedCopy(TextOrEmpty(desc.secondText));
  const UINT chosen = desc.templateId;
  const char choice = desc.choice;
  desc.Free();
  if (result == int(kInputDelete) && !isNew) {
    SaveUndo();
    if (input >= 0) {
      // The output has the higher index and goes first, so the input's index still holds.
      d->DeletePin(output);
      d->DeletePin(input);
    } else {
      d->DeletePin(index);
    }
  } else if (result == IDOK) {
    // Returns before the snapshot, so an unnamed new pin leaves no trace.
    if (isNew && typed.empty()) return;
    SaveUndo();
    if (kind == kKindPinDly && chosen == kInputPinPath) {
      if (isNew) {
        // The output one grid unit below the input.
        const int n = d->PinCount();
        d->SetPinCount(n + 2);
        d->Pins[size_t(n)].X = d->Pins[size_t(n + 1)].X = int16_t(grid.x);
        d->Pins[size_t(n)].Y = int16_t(grid.y);
        d->Pins[size_t(n + 1)].Y = int16_t(grid.y + 1);
        d->SetPin(n, 'i', typed);
        d->SetPin(n + 1, 'o', typed2);
      } else {
        d->SetPin(input, 'i', typed);
        d->SetPin(output, 'o', typed2);
      }
    } else {
      char pinKind = 'i';
      std::string connect;
      if (kind == kKindMacro || kind == kKindSubckt) {
        pinKind = choice;
        // The second text is stored only with its flag on; otherwise an empty one is passed.
        if (hidden) connect = typed2;
      } else if (kind != kKindConstraint) {
        pinKind = choice;
      }
      if (isNew) {
        const int n = d->PinCount();
        d->SetPinCount(n + 1);
        d->Pins[size_t(n)].X = int16_t(grid.x);
        d->Pins[size_t(n)].Y = int16_t(grid.y);
        index = n;
        Globals().pinKind = pinKind;
      }
      d->SetPin(index, pinKind, typed, connect);
    }
    // Brings the pins back into their groups, on which the pairing of a path depends. The indexes
    // used above no longer hold after this.
    d->SortPinsByKind();
  } else {
    return;
  }
  SetModified();
  ShowFields();
}

// ---------------------------------------------------------------- commands and closing

std::string ComponentEditor::HoverText(CWnd* window) const {
  if (window == tree_) {
    const Node* n = NodeOf(tree_->HitTest(tree_->ScreenToClient(GetMessagePos())));
    if (!n) return {};
    if (n->group) return (n->group->Parent ? "Group=" : "File=") + n->group->Name;
    const ComponentDef* d = n->def;
    std::string text = d->GetDisplayName();
    if (d->ShapeRef) text += ": Shape=" + (IsAutoMacroShape(d->ShapeRef) ? std::string("AutoMacro") : d->ShapeRef->name);
    return text;
  }
  // The dialog's own surface gives 0, which clears the prompt.
  const UINT id = window == this ? 0u : window->GetDlgCtrlID();
  const int kind = current_ ? current_->Kind : 0;
  if (id == kCeAssignName) {
    const std::string attribute = KindAssignNameAttribute(kind);
    return "Copies the Name field to the " + (attribute.empty() ? std::string("MODEL") : attribute) +
           " attribute when the part is placed in a schematic.";
  }
  if (id == kCeShowValue) {
    const std::string attribute = KindValueAttribute(kind);
    return "Displays the " + (attribute.empty() ? std::string("VALUE") : attribute) +
           " name when the component is placed in a schematic.";
  }
  return id ? FormatPromptText(id) : std::string();
}

bool ComponentEditor::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  // The tool bar tells its buttons' prompts itself.
  if (statusBar_.attached && tree_ && window && window != &statusBar_ && window != &bar_)
    statusBar_.SetPaneText(0, HoverText(window));
  return CDialog2::OnSetCursor(window, hitTest, message);
}

bool ComponentEditor::PreTranslateMessage(MSG& msg) {
  if (msg.message == WM_KEYDOWN && tree_)
    if (const AccelTable* t = FindAccelTable(kEditorAccelerators))
      if (const UINT command = t->Find(int(msg.wParam), unsigned(msg.lParam))) {
        // The 1 in the high word marks a key and not a click; OnCommand accepts it for the
        // commands that have accelerators here.
        SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
        return true;
      }
  return CDialog2::PreTranslateMessage(msg);
}

bool ComponentEditor::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // While the controls are filled, or once tree_ is null, the notifications are not edits and go
  // to the base class.
  if (filling_ || !tree_) return CDialog2::OnCommand(wParam, lParam);
  auto field = [&](void (ComponentEditor::*handler)()) {
    if (inField_) return;
    inField_ = true;
    (this->*handler)();
    inField_ = false;
  };
  switch (id) {
    case kCeName: if (code == EN_KILLFOCUS) field(&ComponentEditor::OnName); return true;
    case kCeMemo: if (code == EN_KILLFOCUS) field(&ComponentEditor::OnMemo); return true;
    case kCeData1:
    case kCeData2:
      // The same guard as in `field`, written out because this handler needs the id.
      if (code == EN_KILLFOCUS && !inField_) {
        inField_ = true;
        OnNumber(id);
        inField_ = false;
      }
      return true;
    case kCeCost:
    case kCePower:
      if (code == EN_KILLFOCUS) OnMoney(id);
      return true;
    case kCeShape: if (code == CBN_SELCHANGE) OnShape(); return true;
    case kCeDefinition: if (code == CBN_SELCHANGE) OnDefinition(); return true;
    case kCePalette: if (code == CBN_SELCHANGE) OnPalette(); return true;
    default: break;
  }
  // A key of the editor's accelerators counts as a click on its button.
  const bool key = code == 1 && (id == kCeZoomIn || id == kCeZoomOut || id == kCeNew || id == kCeOpen);
  if (code != BN_CLICKED && !key) return CDialog2::OnCommand(wParam, lParam);
  switch (id) {
    case kCeZoomIn: OnZoom(true); return true;
    case kCeNew: OnNewOrOpen(true); return true;
    case kCeOpen: OnNewOrOpen(false); return true;
    case kCeMerge: OnMerge(); return true;
    case kCeMoveParts: OnMoveParts(); return true;
    case kCeInfo:
      if (OpenInfoWindow(this)) RefreshInfo();
      return true;
    case kCeZoomOut: OnZoom(false); return true;
    case kCeAssignName: case kCeShowPart: case kCeShowValue: case kCeShowModel: case kCePinNames: case kCePinNumbers:
      OnCheck(id);
      return true;
    case kCeAddPart:
      ResetUndo();
      if (!AddPart(true)) PlayMessageBeep(0);
      return true;
    case kCeAddGroup: ResetUndo(); OnAddGroup(); return true;
    case kCmdAddPartWizard: OnAddPartWizard(); return true;
    case kCmdImportWizard:
      if (ComponentLibrary* lib = SelectedLibrary(); lib && SelectedGroup() && (current_ || group_->Parent)) {
        ResetUndo();
        if (RunComponentImport(this, *lib, *SelectedGroup())) {
          SelectedGroup()->Expanded = true;
          SetModified();
          FillTree();
          ShowFields();
        }
      }
      return true;
    case kCmdExportKv6: OnExport(); return true;
    case kCeDelete: OnDelete(); return true;
    case kCeCopy:
      // A copy of its own, so later edits of the component, or its deletion, do not change what
      // Paste inserts.
      if (current_) Globals().copied = std::make_unique<ComponentDef>(*current_);
      UpdateCommands();
      return true;
    case kCePaste: OnPaste(); return true;
    case kCeReplace: OnReplace(); return true;
    case kCeUndo: OnUndo(); return true;
    case kCeRedo: OnRedo(); return true;
    case kCeFind: OnFind(); return true;
    case kCeSort: OnSort(); return true;
    case kCeClearPalettes: OnClearPalettes(); return true;
    case kCePartsList:
      if (ComponentLibrary* lib = SelectedLibrary()) RunPartsList(this, *lib, SelectedGroup());
      return true;
    default: return CDialog2::OnCommand(wParam, lParam);
  }
}

void ComponentEditor::OnCancel() {
  // A field being typed into counts before the question.
  if (CWnd* focus = CWnd::GetFocus(); focus && focus->GetParent() == this && !inField_) {
    // Closing need not take the focus from the field first, so its handler is run here; without it
    // the last typed text would be lost and might not count as a change.
    inField_ = true;
    switch (focus->GetDlgCtrlID()) {
      case kCeName: OnName(); break;
      case kCeMemo: OnMemo(); break;
      case kCeData1: case kCeData2: OnNumber(focus->GetDlgCtrlID()); break;
      case kCeCost: case kCePower: OnMoney(focus->GetDlgCtrlID()); break;
      default: break;
    }
    inField_ = false;
  }
  if (modified_) {
    const int answer = ReportMessage("PSE", this, MB_YESNOCANCEL | MB_ICONQUESTION, 13626);
    // Returns before anything is torn down, so the editor goes on as it was.
    if (answer == IDCANCEL) return;
    Close(answer == IDYES);
  }
  // From here on the handlers see the editor as closed. Close may have freed the definitions that
  // current_ and the nodes point at, while notifications still arrive.
  tree_ = nullptr;
  CloseInfoWindow();
  CDialog2::OnCancel();
}

void ComponentEditor::Close(bool save) {
  auto& libs = Libs();
  if (save) {
    // Every library with a file is written, unchanged ones too; the others go.
    for (size_t i = 0; i < libs.size();) {
      ComponentLibrary& lib = *libs[i];
      if (lib.Path.empty()) {
        // The next library moves to this index, so the index is not advanced.
        libs.erase(libs.begin() + long(i));
        continue;
      }
      // The folder comes from the file that was read and the name from the root, so renaming the
      // root in the tree saves the library under the new name.
      const std::string target = ComponentLibrarySavePath(lib.OriginalPath.empty() ? lib.Path : lib.OriginalPath,
                                                          NormalizeLibraryFileName(lib.Root.Name));
      if (!EqualsNoCase(target.c_str(), lib.Path.c_str())) lib.FileTime = 0;  // a new file: nothing to overwrite
      lib.Path = target;
      ++i;
    }
    SaveComponentLibraries();
    ending = Ending::Saved;
  } else {
    // Every library is read again from the file it came from.
    std::vector<std::string> paths;
    for (auto& lib : libs)
      if (!lib->OriginalPath.empty()) paths.push_back(lib->OriginalPath);
    libs.clear();
    for (const std::string& p : paths) LoadComponentLibrary(p);
    EnsureComponentLibraryLoaded();
    // The old pointer would lead to a freed definition; RunComponentEditor looks for the component
    // again by its name.
    GetUiState().placingComponent = nullptr;
    ending = Ending::Dropped;
  }
}

}  // namespace

// ---------------------------------------------------------------- public

std::string NormalizeLibraryFileName(const std::string& name) {
  // Folder and drive are cut off and the extension is added when it is not there: "C:\lib\Parts"
  // gives "Parts.cmp", while "parts.CMP" stays as it is. An empty name stays empty.
  std::string n = name;
  if (size_t sep = n.find_last_of("\\/"); sep != std::string::npos) n = n.substr(sep + 1);
  if (size_t colon = n.find_last_of(':'); colon != std::string::npos) n = n.substr(colon + 1);
  if (n.empty()) return n;
  if (n.size() < 4 || !EqualsNoCase(n.substr(n.size() - 4).c_str(), ".cmp")) n += ".cmp";
  return n;
}

std::string ComponentLibrarySavePath(const std::string& readFrom, const std::string& fileName) {
  // The shipped library is never written: its changes go to the user's
  // copy, which is read in its place from then on; so do the changes of a
  // library in a folder the user may not write to.
  const size_t sep = readFrom.find_last_of("/\\");
  if (sep == std::string::npos || IsShippedComponentLibrary(readFrom) ||
      !platform::IsFolderWritable(readFrom.substr(0, sep)))
    return UserLibraryPath(fileName);
  return platform::JoinPath(readFrom.substr(0, sep), fileName);
}

int SaveComponentLibraries() {
  int failures = 0;
  for (auto& lib : Libs()) {
    if (lib->Path.empty()) continue;
    const size_t sep = lib->Path.find_last_of("/\\");
    // The folder is made first, as the user's library folder may not exist yet.
    if (sep != std::string::npos) platform::CreateFolders(lib->Path.substr(0, sep));
    if (int err = lib->Save()) {
      // One failure is reported and counted, and the remaining libraries are still saved.
      ++failures;
      ReportMessage("E", err);
    }
  }
  return failures;
}

bool IsComponentEditorOpen() { return Globals().open; }

bool ComponentEditorGridSize(int& originX, int& originY, double& zoom) {
  CPoint o;
  // Without a running editor or a current component the result is false and the origin is not set.
  if (!Globals().editor || !Globals().editor->PinViewGrid(o, zoom)) return false;
  originX = o.x;
  originY = o.y;
  return true;
}

void RunComponentEditor(CWnd* parent) {
  // A second editor would work on the same libraries and replace the pointer to the first.
  if (Globals().open) return;
  // Packages point at definitions: they are read again afterwards.
  ClearPackageList();
  ComponentEditor editor(parent);
  // Kept as a name, because the definition itself may be renamed, freed or read anew before the
  // editor ends.
  const std::string lastUsed = GetUiState().placingComponent ? GetUiState().placingComponent->Name : std::string();
  ForEachOpenPart([&](SchematicItem& part, CCirDraw* view) {
    if (!part.def) return;
    editor.links.push_back({&part, view, part.def, part.def->Name});
    editor.used.insert(part.def);
  });
  Globals().open = true;
  Globals().editor = &editor;
  editor.DoModal();
  Globals().editor = nullptr;
  Globals().open = false;
  auto& libs = Libs();
  for (auto& lib : libs) {
    // Undoes the naming of the roots by file, and rebuilds the indexes for the lookups by name
    // that follow.
    lib->Root.Name = "Component";
    lib->BuildIndex();
  }
  if (editor.ending != ComponentEditor::Ending::Unchanged) {
    // Each part finds its definition again: after Yes the same one while it
    // is still loaded, else the one of its name. After No every library was
    // read anew: the old definitions are gone (a new one may even stand
    // where an old one was), and each part takes the one of its name.
    std::set<const ComponentDef*> alive;
    if (editor.ending == ComponentEditor::Ending::Saved)
      for (auto& lib : libs)
        for (auto& d : lib->definitions) alive.insert(d.get());
    // A circuit with parts may have changed after Yes (its file holds the
    // definitions its parts use); after No only where a part now names
    // another definition. A circuit without parts has not changed.
    std::set<CCirDraw*> changed;
    ComponentDef* fallback = GetUiState().placingComponent;
    // After the changes were dropped `alive` is empty, so the fallback is found by name; if that
    // fails too, the missing component stands in.
    if (!fallback || !alive.count(fallback)) fallback = FindComponentDef(lastUsed);
    if (!fallback) fallback = MissingComponent();
    for (const PartLink& link : editor.links) {
      // A part without a real definition before the editor ran keeps that state.
      if (link.def == MissingComponent()) continue;
      ComponentDef* def = alive.count(link.def) ? link.def : FindComponentDef(link.name, nullptr, true);
      if (!def) def = fallback;
      if (link.view && (editor.ending == ComponentEditor::Ending::Saved || def->Name != link.name))
        changed.insert(link.view);
      SchematicItem& part = *link.part;
      part.def = def;
      // The new definition may have other texts, pins or size, so the stored layout and extent
      // must be worked out again.
      part.attrLayoutStale = part.extentStale = true;
      if (!IsAutoMacroShape(def->ShapeRef)) {
        part.macroBox.reset();
      } else if (!part.macroBox) {
        part.macroBox = NewAutoMacroBox(*def);
      } else if (part.macroBox->pins.size() != def->Pins.size()) {
        // The part keeps its body and the places of the pins both boxes
        // have; the others come from the definition.
        auto box = NewAutoMacroBox(*def);
        // If the part's box has 4 pins and the definition now 6, the first four keep their places
        // and the last two take the definition's.
        std::copy(part.macroBox->rect, part.macroBox->rect + 4, box->rect);
        for (size_t i = 0; i < box->pins.size(); ++i) {
          const AutoMacroBox::Pin& from = i < part.macroBox->pins.size() ? part.macroBox->pins[i] : box->pins[i];
          box->SetPin(i, from.v[0], from.v[1]);
        }
        part.macroBox = std::move(box);
      }
    }
    ForEachSchematicWindow([&changed](CCirDraw& view) {
      if (changed.count(&view)) view.SetModified(true);
      view.Refresh(0x20000 | 0x38);
    });
  }
  // The component to be placed is checked by address against the loaded definitions; if it is
  // gone, the one of the remembered name takes its place, or else the default.
  ComponentDef* current = GetUiState().placingComponent;
  bool alive = false;
  for (auto& lib : libs)
    for (auto& d : lib->definitions) alive = alive || d.get() == current;
  if (!alive) {
    GetUiState().placingComponent = lastUsed.empty() ? nullptr : FindComponentDef(lastUsed);
    if (!GetUiState().placingComponent) SelectDefaultComponent();
  }
  // Read only now, when the libraries have their final definitions for the packages to point at.
  ReadPackageLibrary();
  // The user buttons and the palettes name definitions the editor may have
  // freed or given another palette: they are found again.
  AssignUserButtonComponents();
  ReloadPalettes();
  SaveSettingsFile();
}

}  // namespace kv
