// The application object of the window system: the message loop, the
// application-wide message filter, idle processing, and the pump that long
// work uses to keep the interface alive (with the key poll of runs).
#pragma once

#include "platform/cmd_target.h"
#include "platform/window_types.h"

namespace kv::platform {

class CWnd;

class CWinApp : public CCmdTarget {
 public:
  CWinApp();
  ~CWinApp() override;

  static CWinApp* Current();

  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return exitCode_; }
  // Idle work; `count` is 0 on the first pass after a message. Returns
  // whether more idle passes are wanted.
  virtual bool OnIdle(long count);
  // The application filter: every message passes it before dispatch.
  // Default: the window the message is for, then its parents, each apply
  // their own filter.
  virtual bool PreTranslateMessage(MSG& msg);
  // Filters and dispatches one message the caller has taken.
  virtual void PumpMessage(MSG& msg);

  // The message loop: runs until WM_QUIT; returns ExitInstance().
  int Run();
  // One idle pass run on demand ("run idle once").
  void RunIdleOnce(long count = 0);
  // Called by the event loop when it is about to wait.
  void IdleBeforeWait();
  // A message arrived: the next idle pass starts again at count 0.
  void ResetIdle() { idleCount_ = 0; }

  CWnd* m_pMainWnd = nullptr;

 protected:
  int exitCode_ = 0;

 private:
  long idleCount_ = 0;
  bool inIdle_ = false;
};

// Filters the message through the window it is for and its parents.
bool PreTranslateChain(MSG& msg);

// Pumps everything pending (posted messages, native events) once.
void PumpPendingMessages();

// The key poll of long runs: delivers pending messages and native events,
// and returns the key code of the first key pressed meanwhile (that key is
// taken away from the windows), or 0. `pump` delivers each posted message
// (the program's run pump); null uses the application's full filter.
using PumpFn = void (*)(MSG& msg);
int PeekKeyPress(PumpFn pump = nullptr);

// While key capture is on, the backend hands key presses to
// CaptureKeyPress instead of the windows. Returns true when taken.
bool KeyCaptureActive();
void CaptureKeyPress(int key);

// A loop that something a key poll delivered starts (the pause the Pause
// command begins, a dialog) takes its keys as usual: the poll's capture is
// set aside while the loop runs and comes back with the poll.
class KeyCaptureSuspended {
 public:
  KeyCaptureSuspended();
  ~KeyCaptureSuspended();
  KeyCaptureSuspended(const KeyCaptureSuspended&) = delete;
  KeyCaptureSuspended& operator=(const KeyCaptureSuspended&) = delete;

 private:
  bool saved_;
};

}  // namespace kv::platform
