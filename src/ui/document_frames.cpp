#include "ui/document_frames.h"

#include <cstdio>

#include "core/messages.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {
struct DocumentState {
  int untitled[4] = {1, 1, 1, 1};
  NewDocumentWindowFn newWindow[3] = {};  // by kind 1 and 2
  AskSaveAsNameFn askSaveAs = nullptr;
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
}  // namespace

std::string MakeUntitledName(int kind) {
  const char* format = kind == 2 ? "circuit%i.ckt" : kind == 3 ? "lib%i.lbr" : "circuit%i.cir";
  int k = (kind >= 1 && kind <= 3) ? kind : 1;
  char name[64];
  std::snprintf(name, sizeof name, format, State().untitled[k]++);
  return name;
}

void ResetUntitledCounters() {
  for (int& c : State().untitled) c = 1;
}

void SetNewDocumentWindowHook(int kind, NewDocumentWindowFn fn) {
  if (kind == kKindCircuit || kind == kKindSpiceText) State().newWindow[kind] = fn;
}
void SetAskSaveAsNameHook(AskSaveAsNameFn fn) { State().askSaveAs = fn; }

CMDIFrame* NewDocumentWindow(int kind, const char* name) {
  if (kind != kKindCircuit && kind != kKindSpiceText) return nullptr;
  if (NewDocumentWindowFn fn = State().newWindow[kind]) return fn(name);
  auto* frame = new CCTFrame(kind);
  std::string title = name ? std::string(name) : MakeUntitledName(kind);
  frame->IoView()->untitled = name == nullptr;
  if (!frame->CreateFrame(kind == kKindCircuit ? "CCirFrame" : "CTxtFrame", title.c_str())) {
    delete frame;
    return nullptr;
  }
  frame->path = title;
  return frame;
}

// ---------------------------------------------------------------- CIODraw

int CIODraw::SaveDocument(const std::string& path) {
  int code = SaveToFile(path);
  if (code == 0) {
    // The title names the file only once it has been written.
    untitled = false;
    modified = false;
    SetFrameTitle(path);
  }
  return code;
}

int CIODraw::SaveWithPrompt() {
  std::string name = GetTitle();
  if (untitled) {
    auto* f = dynamic_cast<CIOFrame*>(frame);
    if (!State().askSaveAs || !f || State().askSaveAs(f, &name) != 1) return 15055;
  }
  return SaveDocument(name);
}

int CIODraw::AskSaveChanges(bool several) {
  UiState& s = GetUiState();
  if (!modified || !s.fileWarning || s.batchMode) return -1;
  if (s.walkthroughPlaying) return IDNO;
  if (frame) frame->Activate();
  int style = (several ? MB_YESNOALLCANCEL : MB_YESNOCANCEL) | MB_ICONQUESTION;
  std::string name = FileNamePart(GetTitle());
  int answer = ReportMessage("SCE", style, &s.fileWarning, 13556, name.c_str());
  if (answer == IDYES || answer == IDYESTOALL)
    if (SaveWithPrompt() != 0) answer = IDCANCEL;
  return answer;
}

int CIODraw::CloseQuery(int& answer, int count) {
  UiState& s = GetUiState();
  if (answer == kAnswerYesToAll) {
    if (modified && s.fileWarning && !s.batchMode && SaveWithPrompt() != 0) return 1;
  } else if (answer != kAnswerNoToAll) {
    int a = AskSaveChanges(count > 1);
    if (a == IDCANCEL) return 1;
    if (a == kAnswerYesToAll || a == kAnswerNoToAll) answer = a;
  }
  modified = false;
  return 0;
}

// ---------------------------------------------------------------- frames

void CIOFrame::OnClose() {
  const UiState& s = GetUiState();
  if (s.digitalPathWindow) return;
  if (s.analysis.currentAnalysis != -1 && s.analysis.docFrame == this) return;
  if (view && IoView()->AskSaveChanges(false) == IDCANCEL) return;
  CMDIFrame::OnClose();
}

CCTFrame::CCTFrame(int kind) {
  windowKind = kind;
  view = &ownView_;
  ownView_.frame = this;
  ownView_.windowKind = kind;
  ownView_.options = 0x40;
}

void CCTFrame::SetTitle(const std::string& text) {
  CMDIFrame::SetTitle(text);
  path = text;
}

}  // namespace kv
