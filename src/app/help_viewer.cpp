/*
 * Keeps one current help window, found through Viewer(), and shows pages of the program's help
 * book in it. The OpenHelp functions get the window from EnsureViewer, then call ShowPage or
 * ShowList on it; clicks and buttons inside the window reach the same two methods through
 * OnCommand. ShowList fills `listed` in step with the list's rows, and ShowPage keeps `current`
 * and `history`, which Back consumes. InstallHelpHooks must have run before dialogs, keywords and
 * the SPICE text views lead here.
 */
#include "app/help_viewer.h"

#include "app/help_book.h"
#include "core/pending_error.h"
#include "core/run_memory.h"
#include "netlist/spice_text.h"
#include "platform/win_app.h"
#include "ui/circuit_text_view.h"
#include "ui/frame_view.h"
#include "ui/text_editor.h"
#include "ui/ui_state.h"

using namespace kv::platform;

namespace kv {
namespace {

CHelpViewerDlg*& Viewer() {
  static CHelpViewerDlg* viewer = nullptr;
  return viewer;
}

// Static because the constructor hands its address to the base class: the place has to outlive
// each viewer, so that the next one can open there.
CPoint& ViewerPosition() {
  static RunMemory<CPoint> at{-1, -1};
  return *at;
}

// The viewer, opened when closed. It belongs to the modal dialog that is
// open, if any, so that it takes input beside it; a viewer of another owner
// is closed first.
CHelpViewerDlg* EnsureViewer() {
  // Stays null when there is neither a live modal dialog nor an application; the comparison below
  // then looks for a viewer without a parent.
  CWnd* owner = nullptr;
  const UiState& s = GetUiState();
  if (s.modalDepth > 0 && s.currentDialog && CWnd::IsLiveWindow(s.currentDialog)) owner = s.currentDialog;
  else if (CWinApp* app = CWinApp::Current()) owner = app->m_pMainWnd;
  if (CHelpViewerDlg* open = Viewer()) {
    if (open->ParentWindow() == owner) return open;
    CloseHelpViewer();
  }
  auto* dialog = new CHelpViewerDlg;
  // Set before Create, so code that runs during creation already finds this dialog through
  // Viewer().
  Viewer() = dialog;
  // The viewer is no dialog the program waits for: the modal one stays current.
  CWnd* current = GetUiState().currentDialog;
  const bool made = dialog->Create(kHelpViewerDialog, owner);
  GetUiState().currentDialog = current;
  if (!made) {
    Viewer() = nullptr;
    delete dialog;
    return nullptr;
  }
  dialog->ShowWindow(SW_SHOW);
  return dialog;
}

// The viewer beside a dialog that goes closes with it.
void DialogGoing(CWnd* dialog) {
  // A viewer owned by the main window stays open, and when the viewer itself is the dialog that
  // goes, it is not closed a second time.
  if (CHelpViewerDlg* viewer = Viewer(); viewer && viewer != dialog && viewer->ParentWindow() == dialog)
    CloseHelpViewer();
}

void ContextHook(UINT context) { OpenHelpContext(context); }

// A null keyword becomes an empty one, because a string_view must not be built from a null
// pointer.
void KeywordHook(void*, const char* keyword) { OpenHelpKeyword(keyword ? keyword : ""); }

bool IsNameText(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!CTxtEditWnd::IsWordChar(c)) return false;
  return true;
}

// The SPICE word help of a text view: a selected name of one line is looked
// up as a keyword; otherwise the first word of the selection's line names
// the topic (a dot command, or an element letter while the editor is active).
void SpiceWordHook(CCTDraw* view, const std::string& word) {
  CTxtEditWnd& editor = view->textEditor;
  int start = 0, end = 0;
  if (editor.IsWindow()) editor.GetSel(start, end);
  // The rest relies on start being the lower end: a selection reported as 12 to 9 becomes 9 to 12,
  // and the line read further down is then the first selected one.
  if (start > end) std::swap(start, end);
  std::string name = word;
  if (editor.IsWindow() && start != end && editor.LineFromChar(start) == editor.LineFromChar(end))
    name = editor.GetSelText();
  // The keyword is looked up here first because OpenHelpKeyword would show the index for an
  // unknown one, and the line's topic would never be tried.
  if (IsNameText(name) && HelpBook::Program().FindKeyword(name)) {
    OpenHelpKeyword(name);
    return;
  }
  if (!editor.IsWindow()) return;
  std::string line = editor.GetLineText(editor.LineFromChar(start));
  if (line.size() > 2048) line.resize(2048);
  // A SPICE text window counts as active even without the focus; other kinds count only while the
  // view has it.
  const bool editorActive = view->windowKind == kKindSpiceText || view->HasInputFocus();
  // Topic 0 means the line names none, and no help opens.
  if (const int topic = GetTextHelpTopic(line, view->windowKind, editorActive)) OpenHelpContext(UINT(topic));
}

// The context of a window kind's page.
constexpr UINT kWindowContextBase = 90000;

}  // namespace

CHelpViewerDlg::CHelpViewerDlg() : CDialog2(kHelpViewerDialog, &ViewerPosition(), nullptr) {}

bool CHelpViewerDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  ShowList(kContents);
  return true;
}

// The viewer owns itself once created, so it must come from new. The pointer is cleared only if it
// still names this object: when EnsureViewer has replaced a viewer, the old one's end must not
// drop the new one.
void CHelpViewerDlg::PostNcDestroy() {
  if (Viewer() == this) Viewer() = nullptr;
  delete this;
}

void CHelpViewerDlg::OnActivate(UINT state, CWnd*) {
  if (state != WA_INACTIVE) GetUiState().activeModeless = this;
}

// The position is saved first, while the window still exists.
void CHelpViewerDlg::OnCancel() {
  SavePos();
  OnModelessClose();
}

void CHelpViewerDlg::OnOK() {
  // Enter in the word field: the index at the word, or the search.
  if (mode == kIndex) {
    if (const HelpPage* page = HelpBook::Program().FindKeyword(GetDlgItemText(kHelpWord))) ShowPage(page);
    else ShowList(kIndex);
  } else {
    // Enter searches in contents mode too, which switches the list to the search results.
    ShowList(kSearch);
  }
}

// Row i of the list stands for listed[i], which is how OnCommand finds the page of a click. Each
// AddString therefore needs its push_back, in the same order, and the list must not sort its rows.
void CHelpViewerDlg::ShowList(ListMode newMode) {
  mode = newMode;
  auto* list = static_cast<CControl*>(GetDlgItem(kHelpTopics));
  if (!list) return;
  list->ResetContent();
  listed.clear();
  const HelpBook& book = HelpBook::Program();
  const std::string word = GetDlgItemText(kHelpWord);
  if (mode == kContents) {
    for (const HelpPage* p : book.Contents()) {
      list->AddString(p->title);
      listed.push_back(p);
    }
  } else if (mode == kIndex) {
    for (const auto& [keyword, page] : book.Index(word)) {
      // A keyword "probe" of a page titled "Plots" reads "probe (Plots)"; one equal to its page's
      // title stands alone.
      list->AddString(keyword == page->title ? keyword : keyword + " (" + page->title + ")");
      listed.push_back(page);
    }
  } else {
    for (const HelpPage* p : book.Search(word)) {
      list->AddString(p->title);
      listed.push_back(p);
    }
  }
  // If the current page has several rows, the last of them ends up selected.
  for (size_t i = 0; i < listed.size(); ++i)
    if (listed[i] == current) list->SetCurSel(int(i));
}

// A null page is ignored, so callers can pass on a failed lookup. Showing the current page again
// adds nothing to the history, so the second notification of a double click leaves no extra Back
// step.
void CHelpViewerDlg::ShowPage(const HelpPage* page, bool remember) {
  if (!page) return;
  if (remember && current && current != page) history.push_back(current);
  current = page;
  std::string text = HelpBook::PageText(*page);
  // The edit shows its lines with CR LF breaks.
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  SetDlgItemText(kHelpPageText, shown);
  if (auto* links = static_cast<CControl*>(GetDlgItem(kHelpLinks))) {
    links->ResetContent();
    const HelpBook& book = HelpBook::Program();
    // Each link carries its page's index in Pages(), the third page giving 2, so the row's place
    // does not matter. Keys without a page are left out.
    for (const std::string& key : page->links)
      if (const HelpPage* p = book.FindKey(key)) links->SetItemData(links->AddString(p->title), std::intptr_t(p - book.Pages().data()));
  }
  if (auto* list = static_cast<CControl*>(GetDlgItem(kHelpTopics))) {
    // -1 clears the selection when the page is not among the listed ones.
    int at = -1;
    for (size_t i = 0; i < listed.size(); ++i)
      if (listed[i] == page) at = int(i);
    list->SetCurSel(at);
  }
  if (CWnd* back = GetDlgItem(kHelpBack)) back->EnableWindow(!history.empty());
  SetWindowText("Help - " + page->title);
}

// After pages A, B and C the history holds A, B. Back takes B off and shows it without remembering
// C, leaving A. The entry is removed before ShowPage, which enables the Back button by what is
// left.
void CHelpViewerDlg::Back() {
  if (history.empty()) return;
  const HelpPage* page = history.back();
  history.pop_back();
  ShowPage(page, false);
}

bool CHelpViewerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kHelpContentsButton: ShowList(kContents); return true;
    case kHelpIndexButton: ShowList(kIndex); return true;
    case kHelpSearchButton: ShowList(kSearch); return true;
    case kHelpBack: Back(); return true;
    case kHelpWord:
      // Typing in the index narrows it to the entries that begin with the text.
      if (code == EN_CHANGE && mode == kIndex) ShowList(kIndex);
      return true;
    case kHelpTopics:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
        auto* list = static_cast<CControl*>(GetDlgItem(kHelpTopics));
        const int at = list ? list->GetCurSel() : -1;
        if (at >= 0 && at < int(listed.size())) ShowPage(listed[size_t(at)]);
      }
      return true;
    case kHelpLinks:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
        auto* links = static_cast<CControl*>(GetDlgItem(kHelpLinks));
        const int at = links ? links->GetCurSel() : -1;
        const auto& pages = HelpBook::Program().Pages();
        if (at >= 0) {
          // The cast turns a negative value into a huge one, so the single comparison with the
          // size rejects it as well.
          const auto index = size_t(links->GetItemData(at));
          if (index < pages.size()) ShowPage(&pages[index]);
        }
      }
      return true;
    default: return CDialog2::OnCommand(wParam, lParam);
  }
}

CHelpViewerDlg* TheHelpViewer() { return Viewer(); }

bool OpenHelpContext(UINT context) {
  // The lookup comes before EnsureViewer, so an unknown context neither opens a viewer nor closes
  // one of another owner.
  const HelpPage* page = HelpBook::Program().FindContext(context);
  if (!page) return false;
  if (CHelpViewerDlg* viewer = EnsureViewer()) {
    viewer->ShowPage(page);
    viewer->BringWindowToTop();
  }
  return true;
}

bool OpenHelpKeyword(std::string_view keyword) {
  CHelpViewerDlg* viewer = EnsureViewer();
  if (!viewer) return false;
  viewer->BringWindowToTop();
  if (const HelpPage* page = HelpBook::Program().FindKeyword(keyword)) {
    viewer->ShowPage(page);
    return true;
  }
  // The word goes into the field before ShowList, which reads it from there to narrow the index.
  viewer->SetDlgItemText(kHelpWord, std::string(keyword));
  viewer->ShowList(CHelpViewerDlg::kIndex);
  if (CWnd* word = viewer->GetDlgItem(kHelpWord)) word->SetFocus();
  return false;
}

void OpenHelpContents(UINT context) {
  CHelpViewerDlg* viewer = EnsureViewer();
  if (!viewer) return;
  viewer->ShowList(CHelpViewerDlg::kContents);
  const HelpBook& book = HelpBook::Program();
  // Context 0 stands for none; it and a context without a page both lead to the page with the key
  // "contents".
  const HelpPage* page = context ? book.FindContext(context) : nullptr;
  viewer->ShowPage(page ? page : book.FindKey("contents"));
  viewer->BringWindowToTop();
}

// Goes through OnCancel so that the position is saved here as well.
void CloseHelpViewer() {
  if (CHelpViewerDlg* viewer = Viewer()) viewer->OnCancel();
}

void OnHelpContentsCommand() {
  // F1 in a modeless dialog of the program: its page.
  if (auto* dialog = dynamic_cast<CDialog*>(GetUiState().activeModeless); dialog && CWnd::IsLiveWindow(dialog))
    for (CWnd* w = CWnd::GetFocus(); w; w = w->GetParent())
      if (w == dialog) {
        // The focus must lie inside the dialog, since activeModeless can still name one the user
        // has left. A dialog without a page of its own falls through to the window's help.
        if (OpenHelpContext(dialog->TemplateId())) return;
        break;
      }
  const CMDIFrame* frame = GetActiveDocumentFrame();
  // A window of kind 2 asks for context 90002; no frame, or a kind of 0 or less, asks for the
  // contents.
  OpenHelpContents(frame && frame->windowKind > 0 ? kWindowContextBase + UINT(frame->windowKind) : 0);
}

void InstallHelpHooks() {
  DialogHelpHook() = &ContextHook;
  DialogGoingHook() = &DialogGoing;
  SetHelpKeywordHook(&KeywordHook);
  GetCircuitTextHooks().spiceHelp = &SpiceWordHook;
}

}  // namespace kv
