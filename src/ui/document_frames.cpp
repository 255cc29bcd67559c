/*
 * Carries document windows through their life: naming and creating them, finding one by its file,
 * saving, reverting and closing. A frame's title is the document's path, so the title decides both
 * where a save goes and whether a file counts as open. OpenDocument loads nothing itself: it
 * resolves the name and returns a window that already shows the file, or null and a code for the
 * caller to act on. SaveDocument and SaveWithPrompt return 15055 once the user has cancelled or
 * been told of a failure.
 */
#include "ui/document_frames.h"
#include "core/run_state.h"

#include <cctype>
#include <cstdio>

#include "core/file_paths.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/circuit_text_view.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {
constexpr int kMsgRevert = 13511;     // "Revert to the disk version ?"
constexpr int kMsgSaveChanges = 13556;
constexpr int kMsgFileNotFound = 15022;

struct DocumentState {
  int untitled[4] = {1, 1, 1, 1};
  NewDocumentWindowFn newWindow[4] = {};  // by kind 1, 2 and 3
  ShowLibraryModelFn showLibraryModel = nullptr;
};
DocumentState& State() {
  static DocumentState state;
  return state;
}

// Name and extension of a title or path.
std::string FileNamePart(const std::string& title) {
  size_t slash = title.find_last_of("/\\");
  return slash == std::string::npos ? title : title.substr(slash + 1);
}

bool IsDocumentKind(int kind) { return kind == kKindCircuit || kind == kKindSpiceText || kind == kKindModelLibrary; }

// The path services find open documents through the window list.
void InstallDocumentListHooks() {
  DocumentListHooks& h = GetDocumentListHooks();
  if (h.findOpenDocument) return;
  // Views cross this interface as void*, so the hooks that receive one cast it to CDraw* first;
  // dynamic_cast cannot start from void*.
  h.findOpenDocument = [](const char* name) -> void* {
    CMDIFrame* f = FindDocumentFrame(name);
    return f ? f->view : nullptr;
  };
  h.frameOf = [](void* view) -> void* { return static_cast<CDraw*>(view)->frame; };
  h.textSourceOf = [](void* view) -> TextWindowSource* {
    auto* ct = dynamic_cast<CCTDraw*>(static_cast<CDraw*>(view));
    return ct ? &ct->textSource : nullptr;
  };
  h.isModified = [](void* view) {
    auto* io = dynamic_cast<CIODraw*>(static_cast<CDraw*>(view));
    return io && io->IsModified();
  };
  h.saveDocument = [](void* view) {
    auto* io = dynamic_cast<CIODraw*>(static_cast<CDraw*>(view));
    return io ? io->SaveDocument(std::string()) : 0;
  };
  // A file the program rewrote shows its new text, unless the window holds
  // changes of its own.
  h.reloadDocument = [](void* view, const char*) {
    auto* io = dynamic_cast<CIODraw*>(static_cast<CDraw*>(view));
    if (io && !io->IsModified()) io->RevertToDisk();
  };
  h.appendTextLine = [](void* view, const char* line) {
    auto* text = dynamic_cast<CTxtDraw*>(static_cast<CDraw*>(view));
    if (!text) return false;
    CTxtEditWnd& editor = text->textEditor;
    const int end = editor.GetTextLength();
    // An empty selection at the end makes the replacement an append. With the text "a", adding "b"
    // leaves a, CR LF, b, CR LF; text already ending in a line feed gets no extra break.
    editor.SetSel(end, end);
    const char* now = editor.GetBuffer();
    const bool needsBreak = end > 0 && now && now[end - 1] != '\n';
    editor.ReplaceSel(std::string(needsBreak ? "\r\n" : "") + line + "\r\n");
    return true;
  };
  h.activeWindow = []() -> void* { return CWnd::GetFocus(); };
  h.focusWindow = [](void* window) {
    if (CWnd::IsLiveWindow(static_cast<CWnd*>(window))) static_cast<CWnd*>(window)->SetFocus();
  };
  h.recentFilesSuppressed = [] { return GetUiState().walkthroughPlaying || GetRunControl().batchMode != 0; };
}
}  // namespace

std::string MakeUntitledName(int kind) {
  const char* format = kind == 2 ? "circuit%i.ckt" : kind == 3 ? "lib%i.lbr" : "circuit%i.cir";
  int k = (kind >= 1 && kind <= 3) ? kind : 1;
  char name[kMaxPathText];
  // The counter moves on with each name: the first circuit is circuit1.cir, the next circuit2.cir,
  // while kind 2 counts separately from kind 1.
  std::snprintf(name, sizeof name, format, State().untitled[k]++);
  // Circuits and texts go to the data folder, libraries to the library folder.
  MakeFullPath(name, k == 3 ? kDirLibrary : kDirData);
  return name;
}

void ResetUntitledCounters() {
  for (int& c : State().untitled) c = 1;
}

void SetNewDocumentWindowHook(int kind, NewDocumentWindowFn fn) {
  if (IsDocumentKind(kind)) State().newWindow[kind] = fn;
}

// An installed hook takes precedence and receives the name unchanged, null included. Without one,
// a library cannot be opened and the result is null; the other kinds are built here, a null name
// meaning a fresh untitled document.
CMDIFrame* NewDocumentWindow(int kind, const char* name) {
  if (!IsDocumentKind(kind)) return nullptr;
  if (NewDocumentWindowFn fn = State().newWindow[kind]) return fn(name);
  if (kind == kKindModelLibrary) return nullptr;
  std::string title = name ? std::string(name) : MakeUntitledName(kind);
  if (kind == kKindSpiceText) {
    CTxtFrame* frame = CreateTextFrame(title);
    if (frame && name) frame->TextView()->untitled = false;
    return frame;
  }
  auto* frame = new CCTFrame(kind);
  frame->IoView()->untitled = name == nullptr;
  if (!frame->CreateFrame("CCirFrame", title.c_str())) {
    delete frame;
    return nullptr;
  }
  return frame;
}

void SetShowLibraryModelHook(ShowLibraryModelFn fn) { State().showLibraryModel = fn; }

bool ShowLibraryModel(const std::string& path, int row, const std::string& name) {
  return State().showLibraryModel && State().showLibraryModel(path, row, name);
}

// Two passes, so a window titled with this very name wins over an earlier one in the list that
// merely reaches the same file by another path.
CMDIFrame* FindDocumentFrame(const std::string& name) {
  if (name.empty()) return nullptr;
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame && IsDocumentKind(v->windowKind) && EqualsNoCase(v->frame->GetTitle(), name)) return v->frame;
  // The same file named another way (through a link): one window edits it,
  // or the one saved last would overwrite the other's changes.
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame && IsDocumentKind(v->windowKind) && IsSameFile(v->frame->GetTitle(), name)) return v->frame;
  return nullptr;
}

// ---------------------------------------------------------------- CIODraw

CIODraw::CIODraw() {
  InstallDocumentListHooks();
  MapCommand(kCmdFileSave, [this](UINT) { SaveWithPrompt(); });
  MapUpdate(kCmdFileSave, [this](CCmdUI& ui) { OnUpdateSave(ui); });
  MapCommand(kCmdFileSaveAs, [this](UINT) {
    auto* f = dynamic_cast<CIOFrame*>(frame);
    std::string name;
    if (f && f->AskSaveAsName(name) == 1) SaveDocument(name);
  });
  MapUpdate(kCmdFileSaveAs, [this](CCmdUI& ui) { OnUpdateSave(ui); });
  MapCommand(kCmdFileRevert, [this](UINT) { OnRevert(); });
  MapUpdate(kCmdFileRevert, [this](CCmdUI& ui) { OnUpdateRevert(ui); });
}

void CIODraw::SetModified(bool on) {
  if (on && (windowKind == kKindCircuit || windowKind == kKindSpiceText)) changedSinceBuild = 1;
  modified = on;
}

int CIODraw::SaveDocument(const std::string& path) {
  std::string name = path.empty() ? GetTitle() : path;
  if (name.empty()) return 0;
  BeginWaitCursor();
  int code = SaveToFile(name);
  EndWaitCursor();
  if (code != 0) {
    // The window keeps naming the file it came from: nothing was written.
    ReportMessage("E", code);
    return 15055;
  }
  // The title changes only after a successful write, because later saves and FindDocumentFrame
  // take it as the document's path.
  SetFrameTitle(name);
  untitled = false;
  AddToRecentFiles(name.c_str());
  return 0;
}

int CIODraw::SaveWithPrompt() {
  std::string name = GetTitle();
  if (untitled) {
    auto* f = dynamic_cast<CIOFrame*>(frame);
    if (!f || f->AskSaveAsName(name) != 1) return 15055;
  }
  return SaveDocument(name);
}

// Returns -1 when there is nothing to ask, which includes changed documents while the warning
// preference is off or a batch run is on. A walkthrough answers No without a prompt.
int CIODraw::AskSaveChanges(bool several) {
  UiState& s = GetUiState();
  if (!modified || !GetPreferences().fileWarning || GetRunControl().batchMode) return -1;
  if (s.walkthroughPlaying) return IDNO;
  if (frame) frame->Activate();
  int style = (several ? MB_YESNOALLCANCEL : MB_YESNOCANCEL) | MB_ICONQUESTION;
  std::string name = FileNamePart(GetTitle());
  int answer = ReportMessage("SCE", style, &GetPreferences().fileWarning, kMsgSaveChanges, name.c_str());
  // A save that fails or is cancelled turns the answer into Cancel, so the closing code keeps the
  // window and its changes.
  if (answer == IDYES || answer == IDYESTOALL)
    if (SaveWithPrompt() != 0) answer = IDCANCEL;
  return answer;
}

// Returns 1 to stop the closing and 0 to go on. The answer is meant to be carried from window to
// window: with three open, Yes to All on the first is stored in it, and the other two are saved
// without a question. A failed save still stops the closing.
int CIODraw::CloseQuery(int& answer, int count) {
  if (answer == kAnswerYesToAll) {
    if (modified && GetPreferences().fileWarning && !GetRunControl().batchMode && SaveWithPrompt() != 0) return 1;
  } else if (answer != kAnswerNoToAll) {
    int a = AskSaveChanges(count > 1);
    if (a == IDCANCEL) return 1;
    if (a == kAnswerYesToAll || a == kAnswerNoToAll) answer = a;
  }
  // With the mark cleared, AskSaveChanges in OnClose finds nothing to ask, so the user is not
  // prompted twice.
  modified = false;
  return 0;
}

void CIODraw::OnRevert() {
  std::string path = GetTitle();
  // The file is checked before the question, so nobody agrees to drop changes for a disk version
  // that is not there.
  if (int code = CheckFileExists(path.c_str())) {
    SetErrorFileName(path.c_str());
    ReportMessage("E", code);
    return;
  }
  if (ReportMessage("PSE", this, MB_YESNO | MB_ICONQUESTION, kMsgRevert) != IDYES) return;
  // The options are copied out beforehand and only the returned view is used afterwards, since the
  // view RevertToDisk returns need not be this one.
  unsigned kept = options;
  CIODraw* view = RevertToDisk();
  if (!view) return;
  view->options = kept;
  if (view->frame) {
    view->frame->Invalidate(true);
    view->frame->SendMessageToDescendants(WM_PAINT);
  }
}

namespace {
// During an analysis circuits and libraries are blocked altogether, a text only if it is the
// document being analysed.
bool SaveBlocked(const CIODraw& view) {
  const UiState& s = GetUiState();
  if (s.digitalPathWindow) return true;
  return IsAnalysisActive() && (view.windowKind != kKindSpiceText || s.analysis.docView == &view);
}
}  // namespace

void CIODraw::OnUpdateSave(CCmdUI& ui) { ui.Enable(!SaveBlocked(*this)); }

void CIODraw::OnUpdateRevert(CCmdUI& ui) { ui.Enable(!SaveBlocked(*this) && !untitled); }

// ---------------------------------------------------------------- frames

int CIOFrame::AskSaveAsName(std::string& name) {
  // The title is the dialog's starting name; an empty name afterwards means cancelled and returns
  // 2, a chosen one returns 1.
  name = GetTitle();
  RunFileDialogForKind(this, this, name, windowKind);
  return name.empty() ? 2 : 1;
}

// Returning before the base call keeps the window open: while a digital path window exists, while
// this frame's own document is under analysis, or after Cancel.
void CIOFrame::OnClose() {
  const UiState& s = GetUiState();
  if (s.digitalPathWindow) return;
  if (s.analysis.currentAnalysis != -1 && s.analysis.docFrame == this) return;
  if (view && IoView()->AskSaveChanges(false) == IDCANCEL) return;
  CMDIFrame::OnClose();
}

// ---------------------------------------------------------------- OpenDocument

CMDIFrame* OpenDocument(std::string& target, const std::string& name, unsigned flags, int kind, int* error) {
  int code = 0;
  target = name;
  if (name.empty()) code = kMsgFileNotFound;
  if (code == 0 && !(flags & kOpenAsGiven)) {
    char buffer[kFileNameSize];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    FindFileByKind(buffer, 1, kind);
    target = buffer;
    code = CheckFileExists(buffer);
  }
  // Open windows are searched before any error is reported, so a document that is open but not on
  // disk is still found.
  if (CMDIFrame* open = FindDocumentFrame(target)) {
    if (error) *error = 0;
    if (!(flags & kOpenIncludeTable)) {
      if (!(flags & (kOpenAsGiven | kOpenNoRecent))) AddToRecentFiles(target.c_str());
      open->Activate();
    }
    return open;
  }
  if (flags & kOpenIncludeTable) {
    if (auto* doc = dynamic_cast<CCTDraw*>(GetUiState().analysis.docView))
      for (const auto& [file, window] : doc->includeWindows)
        if (EqualsNoCase(FileNamePart(file), FileNamePart(target)) && window) {
          if (error) *error = 0;
          return window;
        }
  }
  if (code != 0) {
    char full[kMaxPathText];
    std::snprintf(full, sizeof full, "%s", target.c_str());
    const FileKindRow* row = FindFileKindRow(full);
    MakeFullPath(full, row ? row->folderKind : kDirData);
    // The message names the file by its name and extension, upper-cased.
    std::string shown = FileNamePart(full);
    for (char& c : shown) c = char(std::toupper(static_cast<unsigned char>(c)));
    SetErrorText(shown.c_str());
    if (!(flags & kOpenQuiet)) {
      ReportMessage("PE", GetMainMDIFrame(), code);
      // The user has seen the message, so the caller gets 15055 in place of the real code; a quiet
      // call keeps the real one.
      code = 15055;
    }
    if (!(flags & kOpenIncludeTable))
      if (CMDIFrameWnd* main = GetMainMDIFrame()) main->Invalidate(true);
  }
  // Null with code 0 means the name was accepted but no window shows it yet, leaving the caller to
  // create one for target.
  if (error) *error = code;
  return nullptr;
}

// Untitled documents are skipped, since SaveDocument would write them under their made-up name
// without asking. A failed save does not stop the loop.
void SaveModifiedDocuments() {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if ((v->options & 0x40) && v->windowKind >= 1 && v->windowKind <= 3)
      if (auto* io = dynamic_cast<CIODraw*>(v); io && io->modified && !io->untitled) io->SaveDocument(io->GetTitle());
}

}  // namespace kv
