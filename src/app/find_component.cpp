/*
 * Finds component definitions by text and makes one of them the component to place. The dialog
 * searches the loaded libraries, lists the matches with their definition pointers as item data,
 * and returns the chosen pointer. That pointer, or one looked up by name from the recent
 * components menu, goes through MakeCurrentComponent, which stores it in the UI state and puts an
 * active circuit view into placing mode. Search options, the last text and the record of what was
 * added to the menu live in the application state, so they carry over between calls.
 */
#include "app/find_component.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "app/main_app.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape_library.h"
#include "core/history_list.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/program_folder.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/frame_view.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr unsigned kModeComponentPlacing = 17562;

FindComponentState& State() { return GetAppState().findComponent; }

// The texts a definition is searched by: name, shape, kind, memo.
std::string FieldText(const ComponentDef& def, UINT field) {
  switch (field) {
    case kFindFieldName: return def.Name;
    case kFindFieldShape: return def.ShapeName;
    case kFindFieldDefinition:
      // A kind outside the table yields an empty text, which Matches rejects.
      return def.Kind >= 0 && def.Kind < kComponentKindCount ? ComponentKindTable[def.Kind].name : "";
    case kFindFieldMemo: return def.Memo;
    default: return "";
  }
}

bool Matches(const std::string& field, const std::string& pattern, bool beginning) {
  // WildcardMismatch returns 0 for a match. An empty field fails in both modes, whatever the
  // pattern, so a definition without a memo is not found through its memo.
  if (beginning) return !field.empty() && WildcardMismatch(pattern.c_str(), field.c_str()) == 0;
  return !field.empty() && FindNoCase(field.c_str(), pattern.c_str()) != nullptr;
}

class FindComponentDialog : public CDialog2 {
 public:
  FindComponentDialog(CWnd* parent, std::string text) : CDialog2(kFindComponentDialog, nullptr, parent), text_(std::move(text)) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    CheckRadioButton(kFindFieldName, kFindFieldAll, State().field);
    CheckDlgButton(kFindBeginning, State().beginning ? 1 : 0);
    SetDlgItemText(kFindText, text_);
    // Cut off below the buttons until something is found.
    if (CControl* list = List()) {
      // The full height has to be read before the window shrinks, since Find uses it to bring the
      // list back. With a height of 400 and a list of 150, the window is cut to 400 - 150 - 8 =
      // 242.
      fullHeight_ = GetWindowRect().Height();
      list->ShowWindow(SW_HIDE);
      const CRect r = GetWindowRect();
      MoveWindow(CRect{r.left, r.top, r.right, r.top + fullHeight_ - list->GetWindowRect().Height() - 8});
    }
    EnableItem(IDOK, false);
    EnableItem(kFindMakeFile, false);
    if (CControl* edit = Item(kFindText)) {
      edit->SetFocus();
      edit->SetEditSel(0, -1);
    }
    // False tells the dialog manager that the focus has already been set, here to the search text.
    return false;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kFindButton && code == BN_CLICKED) {
      Find();
      return true;
    }
    if (id == kFindMakeFile && code == BN_CLICKED) {
      MakeFile();
      return true;
    }
    if (id == kFindList && code == LBN_DBLCLK) {
      OnOK();
      return true;
    }
    return CDialog2::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    // Enter in the search text finds; OK takes the entry once there is one.
    CControl* ok = Item(IDOK);
    // OK is enabled by a search with matches and disabled by one without, so until something is
    // found this runs the search instead of closing.
    if (!ok || !ok->IsWindowEnabled()) {
      Find();
      return;
    }
    TakeValues();
    CControl* list = List();
    const int sel = list ? list->GetCurSel() : -1;
    chosen = sel >= 0 ? reinterpret_cast<ComponentDef*>(list->GetItemData(sel)) : nullptr;
    // With no row selected the dialog stays open.
    if (!chosen) return;
    CDialog2::OnOK();
  }
  void OnCancel() override {
    TakeValues();
    CDialog2::OnCancel();
  }

  // Points at a definition owned by its library; null unless the dialog ended with OK.
  ComponentDef* chosen = nullptr;
  std::string finalText;

 private:
  CControl* Item(UINT id) { return GetDlgItem(id); }
  CControl* List() { return Item(kFindList); }
  void EnableItem(UINT id, bool on) {
    if (CControl* c = Item(id)) c->EnableWindow(on);
  }
  // Runs on Find, OK and Cancel alike, so the field and the beginning switch are remembered even
  // when the dialog is cancelled. If no radio button is checked, the previous field is kept.
  void TakeValues() {
    finalText = TrimmedCopy(GetDlgItemText(kFindText));
    const int field = GetCheckedRadioButton(kFindFieldName, kFindFieldAll);
    if (field) State().field = UINT(field);
    State().beginning = IsDlgButtonChecked(kFindBeginning) != 0;
  }

  void Find() {
    TakeValues();
    CControl* list = List();
    if (!list) return;
    if (!list->IsWindowVisible()) {
      // Grows from the current top left corner, so a window the user has moved stays where it is.
      const CRect r = GetWindowRect();
      MoveWindow(CRect{r.left, r.top, r.right, r.top + fullHeight_});
      list->ShowWindow(SW_SHOW);
    }
    list->ResetContent();
    const UINT field = State().field;
    size_t widest = 0;
    for (const auto& library : Libraries().componentLibraries)
      for (const auto& def : library->definitions) {
        if (def->Name.empty() || def->Kind == kKindShort) continue;
        bool found = false;
        if (field == kFindFieldAll) {
          // Walks the control ids from name to memo, which therefore must stay consecutive, and
          // stops at the first field that matches, so a definition is listed once.
          for (UINT f = kFindFieldName; f <= kFindFieldMemo && !found; ++f)
            found = Matches(FieldText(*def, f), finalText, State().beginning);
        } else {
          found = Matches(FieldText(*def, field), finalText, State().beginning);
        }
        if (!found) continue;
        const int row = list->AddString(def->Memo.empty() ? def->Name : def->Name + "\t[" + def->Memo + "]");
        // Uses the row AddString returned, which keeps text and pointer together wherever the list
        // puts the entry. The pointer is borrowed from the library.
        list->SetItemData(row, reinterpret_cast<std::intptr_t>(def.get()));
        widest = std::max(widest, def->Name.size());
      }
    // Counted before the "No items found." line goes in, or that line would enable OK and the file
    // button.
    const bool any = list->GetCount() > 0;
    if (!any) list->AddString("No items found.");
    else {
      // The memo column starts past the widest name: 10 characters give a tab stop at 44.
      list->SetTabStops({int(widest) * 4 + 4});
      list->SetCurSel(0);
    }
    EnableItem(IDOK, any);
    EnableItem(kFindMakeFile, any);
  }

  // "Find.txt" in the program folder: name and memo of every match, then
  // shown in a text window.
  void MakeFile() {
    CControl* list = List();
    if (!list) return;
    const std::string path = WritableProgramFolder() + "/Find.txt";
    std::string text;
    for (int i = 0; i < list->GetCount(); ++i)
      if (const auto* def = reinterpret_cast<const ComponentDef*>(list->GetItemData(i)))
        text += def->Name + " " + def->Memo + "\n";
    if (!WriteReportFile(path, text)) return;
    int openError = 0;
    OpenTextDocument(path, kOpenShow, &openError);
  }

  std::string text_;
  int fullHeight_ = 0;
};

}  // namespace

void MakeCurrentComponent(ComponentDef* def) {
  // Null, as after a cancelled search, leaves the current component and the edit mode alone.
  if (!def) return;
  GetUiState().placingComponent = def;
  // The component is stored even if no circuit is active; just the switch of mode depends on the
  // view.
  if (CDraw* view = GetActiveDocumentView(); view && view->windowKind == kKindCircuit)
    view->SetEditMode(kModeComponentPlacing);
}

ComponentDef* RunFindComponentDialog(CWnd* owner, bool makeCurrent, const char* startText) {
  FindComponentDialog dialog(owner, startText ? startText : State().lastText);
  const bool ok = dialog.DoModal() == IDOK;
  // Without makeCurrent the caller merely gets the definition, and the remembered text is left as
  // it was. With it the text is kept after Cancel too.
  if (makeCurrent) State().lastText = dialog.finalText;
  ComponentDef* chosen = ok ? dialog.chosen : nullptr;
  if (makeCurrent) MakeCurrentComponent(chosen);
  return chosen;
}

void UpdateRecentComponentsMenu(CMenu& menu) {
  FindComponentState& s = State();
  // Old entries go first, so repeated calls do not pile up duplicates. recentInMenu is the highest
  // slot added, not a count: with slots 1 and 3 filled it is 3, and the id of slot 2 is tried as
  // well.
  for (int i = 0; i < s.recentInMenu; ++i) menu.RemoveMenu(kRecentFirst + UINT(i), MF_BYCOMMAND);
  if (s.separatorAdded) menu.RemoveMenu(kRecentSeparator, MF_BYCOMMAND);
  s.recentInMenu = 0;
  s.separatorAdded = false;
  const HistoryList& recent = RecentComponents();
  for (int slot = 1; slot <= recent.Size() && slot <= 10; ++slot) {
    const char* name = recent.Text(slot);
    if (!*name) continue;
    // Added with the first name that is not empty, so an empty history leaves no stray separator.
    if (!s.separatorAdded) {
      menu.AppendMenu(MF_SEPARATOR, kRecentSeparator);
      s.separatorAdded = true;
    }
    char text[300];
    // The shortcut digit is the slot modulo 10: slot 1 shows "&1" and slot 10 shows "&0". Longer
    // texts are cut to fit the buffer.
    std::snprintf(text, sizeof text, "&%d %s", slot % 10, name);
    menu.AppendMenu(MF_STRING, kRecentFirst + UINT(slot - 1), text);
    s.recentInMenu = slot;
  }
}

namespace {
ComponentDef* RecentDefinition(UINT id) {
  // Ids map to slots counted from 1, so kRecentFirst + 2 is slot 3. Null comes back for an id
  // outside the ten, an empty slot or a name without a definition.
  if (id < kRecentFirst || id >= kRecentFirst + 10) return nullptr;
  const char* name = RecentComponents().Text(int(id - kRecentFirst) + 1);
  return *name ? FindComponentDef(name) : nullptr;
}
}  // namespace

void OnRecentComponent(UINT id) {
  // Refused unless currentAnalysis is -1, the same condition that enables the menu entry below.
  if (GetUiState().analysis.currentAnalysis != -1) return;
  MakeCurrentComponent(RecentDefinition(id));
}

void OnUpdateRecentComponent(CCmdUI& ui) {
  const ComponentDef* def = RecentDefinition(ui.m_nID);
  // An entry is greyed when its name no longer leads to a definition or the definition has no
  // shape.
  ui.Enable(def && def->ShapeRef && GetUiState().analysis.currentAnalysis == -1);
}

const char* RecentComponentPrompt(UINT id) {
  // Static because the caller receives a pointer into it; the next call that finds a name
  // overwrites the text.
  static std::string text;
  const char* name = id >= kRecentFirst && id < kRecentFirst + 10 ? RecentComponents().Text(int(id - kRecentFirst) + 1) : "";
  if (!*name) return nullptr;
  const ComponentDef* def = FindComponentDef(name);
  text = def ? def->GetDisplayName() : std::string(name);
  return text.c_str();
}

// Tries the latest recent component, then "RESISTOR", then the first definition of the first
// library that has one. With none of these the current component becomes null. Unlike
// MakeCurrentComponent, it leaves the edit mode of the view unchanged.
void SelectDefaultComponent() {
  ComponentDef* def = nullptr;
  if (const char* recent = RecentComponents().Text(1); *recent) def = FindComponentDef(recent);
  if (!def && !Libraries().componentLibraries.empty()) def = FindComponentDef("RESISTOR");
  if (!def)
    for (const auto& library : Libraries().componentLibraries)
      if (!library->definitions.empty()) {
        def = library->definitions.front().get();
        break;
      }
  GetUiState().placingComponent = def;
}

}  // namespace kv
