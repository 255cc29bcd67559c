/*
 * Searches a copy of the editor's text with FindInText and shows the result as the editor's
 * selection, which is also where the next search starts. The dialogs store their controls in one
 * shared SearchSettings before they search, and the menu commands may put the selected text there
 * first, so the find text passes from one command to the next through the settings. ReplaceAll
 * works differently: it builds the whole new text aside and sets it in one go.
 */
#include "ui/text_search.h"

#include <cstdio>
#include <new>

#include "core/char_classes.h"
#include "core/history_list.h"
#include "core/key_file.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "ui/circuit_text_view.h"

namespace kv {

using namespace kv::platform;

namespace {
constexpr int kMsgNoItems = 15049;  // "%WNo items found."

// Each dialog opens where it was last closed in this run of the program.
RunMemory<CPoint> searchPosition{-1, -1};
RunMemory<CPoint> replacePosition{-1, -1};

// A history list that a start of the program empties (the settings file
// fills it again).
struct KeptHistory {
  HistoryList list;
  // The callback keeps `this`, so the object must neither move nor die while the callback is
  // registered. The two function statics below meet that.
  KeptHistory(int size, const char* prefix) : list(size, prefix) {
    AddRunMemory([this, size] {
      list.Clear();
      list.SetSize(size);
    });
  }
};

// Lets a HistoryList fill a combo box through the sink interface. The control is borrowed and must
// outlive the fill.
class ComboFill : public ComboBoxSink {
 public:
  explicit ComboFill(CControl* combo) : combo_(combo) {}
  void ResetContent() override { combo_->ResetContent(); }
  void AddString(const char* text) override { combo_->AddString(text); }
  void SetCurSel(int index) override { combo_->SetCurSel(index); }

 private:
  CControl* combo_;
};

void FillCombo(CDialog& d, UINT id, const HistoryList& list) {
  if (CControl* combo = d.GetDlgItem(id)) {
    ComboFill fill(combo);
    list.FillComboBox(fill);
  }
}

bool IsWordCharacter(char c) { return IsCharClass(c, kClassAlnum) || c == '_'; }
}  // namespace

SearchSettings& GetSearchSettings() {
  // Built at the first call. Callers hold references to it, so they see what a dialog stores while
  // it is open.
  static RunMemory<SearchSettings> settings;
  return *settings;
}

HistoryList& SearchTextHistory() {
  static KeptHistory history(10, "SEARCHTEXT_");
  return history.list;
}

HistoryList& ReplaceTextHistory() {
  static KeptHistory history(10, "REPLACETEXT_");
  return history.list;
}

int SerializeSearchTexts(CKeyFile& file) { return SearchTextHistory().Serialize(file); }
int SerializeReplaceTexts(CKeyFile& file) { return ReplaceTextHistory().Serialize(file); }

int FindInText(std::string_view text, int from, std::string_view pattern, bool wholeWord) {
  int n = int(pattern.size());
  if (n == 0) return -1;
  // Tries each position in turn; a negative `from` starts at 0. With wholeWord, "r1" in "R12 R1"
  // is refused at 0 because "2" follows, and found at 4.
  for (int p = std::max(from, 0); p + n <= int(text.size()); ++p) {
    bool equal = true;
    for (int i = 0; i < n && equal; ++i) equal = UpperChar(text[size_t(p + i)]) == UpperChar(pattern[size_t(i)]);
    if (!equal) continue;
    if (wholeWord) {
      if (p + n < int(text.size()) && IsWordCharacter(text[size_t(p + n)])) continue;
      // In "xR1" a whole-word "R1" is found when `from` is 1 but not when it is 0, where the "x"
      // is looked at.
      if (p != from && p > 0 && IsWordCharacter(text[size_t(p - 1)])) continue;
    }
    return p;
  }
  return -1;
}

// ---------------------------------------------------------------- finding and replacing

int SearchDialog::FindNext(CCTDraw* view, const std::string& find, const std::string* replace, bool report) {
  CTxtEditWnd& editor = view->textEditor;
  std::string text = editor.GetTextCopy();
  int selStart, selEnd;
  editor.GetSel(selStart, selEnd);
  bool whole = GetSearchSettings().wholeWord != 0;
  // Searching from the end of the selection moves past the current match, while replacing starts
  // at its beginning to find it again. In "R1 C1 R1" with the first "R1" selected, Find starts at
  // 2 and selects 6; Replace starts at 0 and finds 0.
  int start = replace ? selStart : selEnd;
  int n = FindInText(text, start, find, whole);
  // The wrapped search covers the whole text, so a sole occurrence that is already selected is
  // found again.
  if (n < 0 && start != 0) n = FindInText(text, 0, find, whole);
  if (n < 0) {
    if (report) ReportMessage("E", kMsgNoItems);
    return 2;
  }
  editor.EnsureLineVisible(n);
  editor.SetSel(n, n + int(find.size()));
  // Also true when nothing is selected and the caret stands just before an occurrence, which is
  // then replaced at once. The inner call has no replace text, so it goes no deeper, and it takes
  // a fresh copy of the changed text. The result is 6 even if no further occurrence follows.
  if (replace && n == start) {
    editor.ReplaceSel(*replace);
    FindNext(view, find, nullptr, false);
  }
  return 6;
}

int SearchDialog::ReplaceAll(CCTDraw* view, const std::string& find, const std::string& replace) {
  BeginWaitCursor();
  CTxtEditWnd& editor = view->textEditor;
  std::string text = editor.GetTextCopy();
  bool whole = GetSearchSettings().wholeWord != 0;
  int count = 0;
  // Counting first gives the size to reserve and avoids an undo step when nothing matches.
  for (int p = FindInText(text, 0, find, whole); p >= 0; p = FindInText(text, p + int(find.size()), find, whole))
    ++count;
  if (count > 0) {
    std::string result;
    try {
      result.reserve(text.size() + size_t(count) * replace.size());
      int from = 0;
      // Matches are looked for in the old text only, so replacing "a" with "aa" comes to an end.
      // `from` is the end of the previous match: "a1b1" with "1" to "22" is built from "a", "22",
      // "b", "22" and an empty tail.
      for (int p = FindInText(text, 0, find, whole); p >= 0;
           from = p + int(find.size()), p = FindInText(text, from, find, whole)) {
        result.append(text, size_t(from), size_t(p - from));
        result += replace;
      }
      result.append(text, size_t(from), std::string::npos);
    } catch (const std::bad_alloc&) {
      ReportMessage("E", 15002);
      // A count of 0 skips the change below, so the text stays as it was.
      count = 0;
    }
    if (count > 0) {
      // One step: Undo brings back the whole text and its selection.
      view->SaveTextForUndo("Replace All");
      // Must follow the undo copy, which needs the old text.
      editor.SetText(result);
      view->OnDocumentChanged();
    }
  }
  EndWaitCursor();
  return count;
}

// ---------------------------------------------------------------- the dialogs

SearchDialog::SearchDialog(UINT templateId, CCTDraw* view)
    : CDialog2(templateId, templateId == kReplaceDialogId ? &*replacePosition : &*searchPosition,
               view ? static_cast<CWnd*>(view) : nullptr),
      view_(view) {}

bool SearchDialog::OnInitDialog() {
  CDialog2::OnInitDialog();
  const SearchSettings& s = GetSearchSettings();
  FillCombo(*this, kIdFindWhat, SearchTextHistory());
  // Set after the list, because filling a combo box can change its edit field. An empty find text
  // leaves whatever the filling put there.
  if (!s.findText.empty()) SetDlgItemText(kIdFindWhat, s.findText);
  if (TemplateId() == kReplaceDialogId) {
    FillCombo(*this, kIdReplaceWith, ReplaceTextHistory());
    SetDlgItemText(kIdReplaceWith, s.replaceText);
  }
  CheckDlgButton(kIdWholeWord, s.wholeWord);
  UpdateButtons();
  return true;
}

void SearchDialog::UpdateButtons() {
  if (TemplateId() != kReplaceDialogId) return;
  // Replace All stays enabled; with an empty find text FindInText matches nothing and the count is
  // 0.
  bool any = !GetDlgItemText(kIdFindWhat).empty();
  EnableDlgItem(kIdFindNext, any);
  EnableDlgItem(kIdReplaceOne, any);
}

void SearchDialog::ReadControls(bool replaceToo) {
  SearchSettings& s = GetSearchSettings();
  s.findText = GetDlgItemText(kIdFindWhat).substr(0, kSearchTextMax);
  s.wholeWord = IsDlgButtonChecked(kIdWholeWord);
  // The list is filled again to show the new entry, and the text is then put back into the field.
  SearchTextHistory().Add(s.findText.c_str());
  FillCombo(*this, kIdFindWhat, SearchTextHistory());
  SetDlgItemText(kIdFindWhat, s.findText);
  if (replaceToo) {
    s.replaceText = GetDlgItemText(kIdReplaceWith).substr(0, kSearchTextMax);
    ReplaceTextHistory().Add(s.replaceText.c_str());
    FillCombo(*this, kIdReplaceWith, ReplaceTextHistory());
    SetDlgItemText(kIdReplaceWith, s.replaceText);
  }
}

void SearchDialog::OnOK() {
  if (TemplateId() == kReplaceDialogId) return;  // the Replace dialog ends with Close
  // The controls must be read before the base class closes the dialog; OnTextSearch then searches
  // with the stored text.
  ReadControls(false);
  CDialog2::OnOK();
}

bool SearchDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  UINT code = HIWORD(wParam);
  if (TemplateId() == kReplaceDialogId) {
    // A reference, so after ReadControls it holds the texts just read.
    const SearchSettings& s = GetSearchSettings();
    switch (id) {
      case kIdFindWhat:
        if (code == CBN_EDITCHANGE || code == CBN_SELCHANGE) UpdateButtons();
        return true;
      case kIdFindNext:
        ReadControls(true);
        FindNext(view_, s.findText, nullptr, true);
        return true;
      case kIdReplaceOne:
        ReadControls(true);
        FindNext(view_, s.findText, &s.replaceText, true);
        return true;
      case kIdReplaceAll: {
        ReadControls(true);
        int count = ReplaceAll(view_, s.findText, s.replaceText);
        char text[64];
        std::snprintf(text, sizeof text, "%d occurrences changed.", count);
        SetDlgItemText(kIdReplaceResult, text);
        return true;
      }
      case kIdReplaceClose:
        EndDialogSavePos(IDCANCEL);
        return true;
      default:
        break;
    }
  }
  return CDialog2::OnCommand(wParam, lParam);
}

void OnTextSearch(CCTDraw* view, bool dialog) {
  SearchSettings& s = GetSearchSettings();
  CTxtEditWnd& editor = view->textEditor;
  std::string selected = editor.GetSelText().substr(0, kSearchTextMax);
  bool run = dialog;
  if (!dialog) {
    // Without the dialog, a selection is used only while no find text is stored yet. If there is
    // neither, the dialog opens after all.
    if (s.findText.empty() && !selected.empty()) s.findText = selected;
    run = s.findText.empty();
    if (!run) SearchDialog::FindNext(view, s.findText, nullptr, true);
  } else if (!selected.empty()) {
    s.findText = selected;
  }
  if (run) {
    SearchDialog d(kSearchDialogId, view);
    if (d.DoModal() == IDOK) SearchDialog::FindNext(view, s.findText, nullptr, true);
  }
  if (editor.IsWindow()) editor.SetFocus();
}

void OnTextReplace(CCTDraw* view) {
  SearchSettings& s = GetSearchSettings();
  std::string selected = view->textEditor.GetSelText().substr(0, kSearchTextMax);
  // Only fills in the find text; the searching itself is done by the dialog's buttons while
  // DoModal runs.
  if (!selected.empty()) s.findText = selected;
  SearchDialog d(kReplaceDialogId, view);
  d.DoModal();
  if (view->textEditor.IsWindow()) view->textEditor.SetFocus();
}

}  // namespace kv
