#include "platform/win_app.h"

#include <utility>

#include "platform/window_backend.h"
#include "platform/wnd.h"

namespace kv::platform {
namespace {

struct AppState {
  CWinApp* current = nullptr;
  bool capturing = false;
  int capturedKey = 0;
};

AppState& State() {
  static AppState state;
  return state;
}

}  // namespace

CWinApp::CWinApp() { State().current = this; }

CWinApp::~CWinApp() {
  if (State().current == this) State().current = nullptr;
}

CWinApp* CWinApp::Current() { return State().current; }

bool CWinApp::OnIdle(long count) {
  // First pass: windows refresh the enabled and checked state of their bars.
  if (count == 0 && m_pMainWnd && CWnd::IsLiveWindow(m_pMainWnd)) {
    m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, 1);
    m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1);
  }
  return false;
}

bool PreTranslateChain(MSG& msg) {
  for (CWnd* w = msg.hwnd; w && CWnd::IsLiveWindow(w); w = w->GetParent())
    if (w->PreTranslateMessage(msg)) return true;
  return false;
}

bool CWinApp::PreTranslateMessage(MSG& msg) { return PreTranslateChain(msg); }

void CWinApp::PumpMessage(MSG& msg) {
  ResetIdle();
  if (msg.message == WM_QUIT) {
    PostQuitMessage(int(msg.wParam));
    return;
  }
  if (PreTranslateMessage(msg)) return;
  DispatchMessage(msg);
}

void CWinApp::RunIdleOnce(long count) {
  if (inIdle_) return;
  inIdle_ = true;
  OnIdle(count);
  inIdle_ = false;
}

void CWinApp::IdleBeforeWait() {
  if (inIdle_) return;
  inIdle_ = true;
  // Idle passes until the application wants no more or something arrived.
  while (OnIdle(idleCount_++)) {
    if (PostedMessageCount() > 0) break;
  }
  inIdle_ = false;
}

int CWinApp::Run() {
  if (QuitPosted()) {
    // Quit was asked for before the loop started.
  } else if (WindowBackend* b = GetBackend()) {
    b->RunEventLoop();
  } else {
    // Without a backend: deliver what is posted, idle once, and end when
    // nothing is left (nothing could ever arrive).
    while (!QuitPosted()) {
      if (PumpPostedMessages() == 0) {
        IdleBeforeWait();
        if (PostedMessageCount() == 0) break;
      }
    }
  }
  QuitPosted(&exitCode_);
  return ExitInstance();
}

void PumpPendingMessages() {
  PumpPostedMessages();
  if (WindowBackend* b = GetBackend()) b->ProcessPendingEvents();
}

bool KeyCaptureActive() { return State().capturing; }

void CaptureKeyPress(int key) {
  if (State().capturedKey == 0) State().capturedKey = key;
}

KeyCaptureSuspended::KeyCaptureSuspended() : saved_(std::exchange(State().capturing, false)) {}
KeyCaptureSuspended::~KeyCaptureSuspended() { State().capturing = saved_; }

int PeekKeyPress(PumpFn pump) {
  AppState& s = State();
  if (s.capturing) return 0;  // a poll inside a poll finds nothing
  s.capturing = true;
  s.capturedKey = 0;
  // Posted messages first: a posted key (Esc posted to stop a run) counts.
  MSG msg;
  size_t budget = PostedMessageCount();
  while (budget-- > 0 && PeekMessage(msg)) {
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && s.capturedKey == 0) {
      s.capturedKey = int(msg.wParam);
      continue;
    }
    if (pump) pump(msg);
    else if (CWinApp* app = CWinApp::Current()) app->PumpMessage(msg);
    else DispatchMessage(msg);
  }
  PaintPendingWindows();
  if (WindowBackend* b = GetBackend()) b->ProcessPendingEvents();
  s.capturing = false;
  return std::exchange(s.capturedKey, 0);
}

}  // namespace kv::platform
