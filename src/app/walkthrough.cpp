#include "app/walkthrough.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/component_palettes.h"
#include "app/main_frame.h"
#include "app/open_documents.h"
#include "app/settings_file.h"
#include "core/messages.h"
#include "core/walkthrough_file.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/tool_bar.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "plot/analysis_window.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"
#include "ui/window_tool_bar.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kStepTimer = 1;
constexpr int kRingSize = 2200;
constexpr UINT kNoteDialog = 3890;
constexpr int kBusyWait = 1000;  // ms while a run goes on
constexpr int kStepDelay = 20;   // ms between pointer steps

// One input event: what reaches which window where, after how long.
struct PlaybackEvent {
  enum Kind { kMove, kLeftDown, kLeftUp, kKey } kind = kMove;
  CWnd* window = nullptr;
  CPoint client;
  int key = 0;
  int delay = 0;
};

// The player's clock: a hidden child of the main window whose timer plays
// the next event.
class PlaybackClock : public CWnd {
 public:
  void OnTimer(UINT id) override;
};

struct PlayerState {
  WalkthroughScripts scripts;
  size_t position = 0;
  bool playing = false;
  bool stopRequest = false;
  bool fast = false;
  std::deque<PlaybackEvent> ring;
  CWnd* pointerWindow = nullptr;  // where the pointer was moved last
  CPoint pointer;                 // its place there
  // The documents open at the start, by window and title (a window of the
  // walkthrough may take the place of one closed meanwhile).
  std::vector<std::pair<CDraw*, std::string>> before;
  bool statusHidden = false;
  std::unique_ptr<CDialog2> note;
  std::string noteText;
  std::unique_ptr<PlaybackClock> clock;
  unsigned command = 0;
  int ownEscapes = 0;  // Esc presses of the script itself, still to come
};

PlayerState& Player() {
  static PlayerState state;
  return state;
}

void Schedule(int delay) {
  PlayerState& p = Player();
  if (!p.clock || !p.clock->IsWindow()) return;
  p.clock->KillTimer(kStepTimer);
  p.clock->SetTimer(kStepTimer, UINT(std::max(1, delay)));
}

void Queue(PlaybackEvent e) {
  PlayerState& p = Player();
  // A full ring ends the walkthrough.
  if (int(p.ring.size()) >= kRingSize) {
    p.stopRequest = true;
    p.ring.clear();
    return;
  }
  p.ring.push_back(e);
}

int PauseDelay(int n) { return Player().fast ? 1 : n * 50; }

// The pointer goes from where it was to the point in steps (faster in the
// middle of the way), as a hand moves it.
void QueueMouseMove(CWnd* window, CPoint target, int speed) {
  PlayerState& p = Player();
  if (!window) return;
  CPoint from = target;
  if (p.pointerWindow && CWnd::IsLiveWindow(p.pointerWindow) && GetBackend()) {
    const CPoint screen = GetBackend()->MapClientToScreen(*p.pointerWindow, p.pointer);
    const CPoint origin = GetBackend()->MapClientToScreen(*window, CPoint{0, 0});
    from = CPoint{screen.x - origin.x, screen.y - origin.y};
  }
  const int dx = target.x - from.x, dy = target.y - from.y;
  const int length = std::max(std::abs(dx), std::abs(dy));
  const int step = std::max(1, speed);
  for (int done = 0; !p.fast && length > 0 && done < length && !p.stopRequest;) {
    const double share = double(done) / length;
    int s = step;
    if ((share > 0.2 && share < 0.4) || (share > 0.6 && share < 0.8)) s = 2 * step;
    else if (share >= 0.4 && share <= 0.6) s = 4 * step;
    done = std::min(length, done + s);
    Queue({PlaybackEvent::kMove, window, CPoint{from.x + dx * done / length, from.y + dy * done / length}, 0, kStepDelay});
  }
  Queue({PlaybackEvent::kMove, window, target, 0, p.fast ? 1 : kStepDelay});
  p.pointerWindow = window;
  p.pointer = target;
}

void QueueClick(CWnd* window, CPoint at, int speed) {
  QueueMouseMove(window, at, speed);
  Queue({PlaybackEvent::kLeftDown, window, at, 0, PauseDelay(2)});
  Queue({PlaybackEvent::kLeftUp, window, at, 0, PauseDelay(2)});
}

void QueuePause(int n) {
  PlayerState& p = Player();
  Queue({PlaybackEvent::kMove, p.pointerWindow, p.pointer, 0, PauseDelay(n)});
}

bool UsersDocument(CDraw* v) {
  const auto& before = Player().before;
  return v->frame && std::find(before.begin(), before.end(), std::pair{v, v->frame->GetTitle()}) != before.end();
}

// The circuit or text window in front among those the walkthrough opened.
CMDIFrame* TopDocument() {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame && (v->windowKind == kKindCircuit || v->windowKind == kKindSpiceText) && !UsersDocument(v))
      return v->frame;
  return nullptr;
}

void ShowNote(const std::string& caption, const std::string& text) {
  PlayerState& p = Player();
  p.noteText = caption + "\n" + text;
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  if (!p.note || !p.note->IsWindow()) {
    p.note = std::make_unique<CDialog2>(kNoteDialog, nullptr, frame);
    if (!p.note->Create(kNoteDialog, frame)) return;
  }
  p.note->SetWindowText(caption);
  p.note->SetDlgItemText(101, text);
  p.note->ShowWindow(SW_SHOW);
  frame->SetFocus();  // the note does not take the keys
}

// Script operands.
struct Reader {
  const std::vector<uint8_t>& s;
  size_t& at;
  bool ok = true;
  int Short() {
    if (at + 2 > s.size()) return ok = false, 0;
    const int v = int16_t(uint16_t(s[at] | s[at + 1] << 8));
    at += 2;
    return v;
  }
  int Byte() {
    if (at >= s.size()) return ok = false, 0;
    return s[at++];
  }
  std::string Text() {
    std::string t;
    while (at < s.size() && s[at]) t += char(s[at++]);
    if (at >= s.size()) return ok = false, t;
    ++at;
    return t;
  }
};

void EndPlayback(bool restore);

// Runs operations until an event is queued, the script waits or ends.
void InterpretPlaybackScript() {
  PlayerState& p = Player();
  while (p.ring.empty() && !p.stopRequest) {
    Reader r{p.scripts.script, p.position};
    const int op = r.Byte();
    if (!r.ok) {
      p.stopRequest = true;
      return;
    }
    switch (op) {
      case kOpKey: {
        const int key = r.Short();
        if (key == VK_ESCAPE) ++p.ownEscapes;
        Queue({PlaybackEvent::kKey, nullptr, {}, key, PauseDelay(4)});
        break;
      }
      case kOpActivateCircuit: case kOpActivatePlot: {
        CMDIFrame* f = nullptr;
        if (op == kOpActivatePlot) {
          if (CG2DDraw* plot = AnalysisPlotView()) f = plot->frame;
        } else {
          f = TopDocument();
        }
        if (!f) p.stopRequest = true;
        else f->Activate();
        break;
      }
      case kOpOpenExample: {
        const std::string name = r.Text();
        // The examples beside the program, else in its "examples" folder.
        std::string path;
        for (const std::string& folder : {JoinPath(ProgramFolder(), "examples"), ProgramFolder()}) {
          const std::string candidate = ResolvePathCase(JoinPath(folder, name));
          if (FileExists(candidate) == 0) {
            path = candidate;
            break;
          }
        }
        if (path.empty() || !OpenFileByKind(path, kKindCircuit)) p.stopRequest = true;
        QueuePause(10);
        break;
      }
      case kOpClickControl: {
        const int id = r.Short();
        auto* dialog = dynamic_cast<CDialog*>(GetUiState().activeModeless);
        if (dialog && !CWnd::IsLiveWindow(dialog)) dialog = nullptr;
        CWnd* control = dialog ? dialog->GetDlgItem(UINT(id)) : nullptr;
        if (!control) {
          p.stopRequest = true;
          break;
        }
        const CRect rc = control->GetClientRect();
        QueueClick(control, CPoint{rc.Width() / 2, rc.Height() / 2}, 8);
        break;
      }
      case kOpNote: {
        r.Byte();
        const std::string text = r.Text(), caption = r.Text();
        r.Short();
        r.Short();
        ShowNote(caption, text);
        QueuePause(20);
        break;
      }
      case kOpPause:
        QueuePause(r.Short());
        break;
      case kOpWaitRun:
        if (RunInProgress()) {
          p.position -= 1;  // read again once the run is over
          return;
        }
        break;
      case kOpToolButton: {
        const UINT command = UINT(r.Short());
        CToolBar* bar = nullptr;
        int index = -1;
        auto look = [&](CToolBar* b) {
          if (!bar && b && b->IsWindow() && b->IsWindowVisible() && (index = b->CommandToIndex(command)) >= 0) bar = b;
        };
        if (CMDIFrame* f = GetActiveDocumentFrame()) look(f->toolBar.get());
        if (CMainFrame* m = GetMainFrame())
          for (auto& b : m->toolBars) look(b.get());
        const CRect rc = bar ? bar->GetItemRect(index) : CRect{};
        if (rc.IsRectEmpty()) {
          p.stopRequest = true;
          break;
        }
        QueueClick(bar, CPoint{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}, 8);
        break;
      }
      case kOpCommand: {
        const UINT command = UINT(r.Short());
        if (CMainFrame* m = GetMainFrame()) m->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0));
        QueuePause(4);
        break;
      }
      case kOpViewClick: {
        // Thousandths of the active view's width and height.
        const int x = r.Short(), y = r.Short(), speed = r.Short();
        CMDIFrame* f = GetActiveDocumentFrame();
        CDraw* view = f ? f->view : nullptr;
        if (CG2DDraw* plot = AnalysisPlotView(); plot && f == plot->frame) view = plot;
        if (!view || !view->IsWindow()) {
          p.stopRequest = true;
          break;
        }
        const CRect rc = view->GetClientRect();
        QueueClick(view, CPoint{rc.Width() * x / 1000, rc.Height() * y / 1000}, speed);
        break;
      }
      case kOpCloseWindow:
        if (CMDIFrame* f = GetActiveDocumentFrame()) f->PostMessage(WM_CLOSE);
        QueuePause(4);
        break;
      case kOpEnd:
      default:
        p.stopRequest = true;
        break;
    }
    if (!r.ok) p.stopRequest = true;
  }
}

// One event to its window, then the next one after its delay.
void PlayNext() {
  PlayerState& p = Player();
  if (!p.playing) return;
  // A run, a modal dialog or the user's pause: the player waits.
  if (RunInProgress()) return Schedule(p.fast ? 20 : kBusyWait);
  if (p.ring.empty()) InterpretPlaybackScript();
  if (p.ring.empty()) {
    if (p.stopRequest) return EndPlayback(true);
    return Schedule(p.fast ? 20 : kBusyWait);  // waiting for the run
  }
  const PlaybackEvent e = p.ring.front();
  p.ring.pop_front();
  WindowBackend* b = GetBackend();
  if (b) {
    switch (e.kind) {
      case PlaybackEvent::kMove:
        if (e.window && CWnd::IsLiveWindow(e.window)) b->InjectMouse(*e.window, MouseAction::Move, MouseButton::None, e.client, 0, 0);
        break;
      case PlaybackEvent::kLeftDown:
      case PlaybackEvent::kLeftUp:
        if (!e.window || !CWnd::IsLiveWindow(e.window)) {
          p.stopRequest = true;
          break;
        }
        b->InjectMouse(*e.window, e.kind == PlaybackEvent::kLeftDown ? MouseAction::Press : MouseAction::Release,
                       MouseButton::Left, e.client, 0, 0);
        break;
      case PlaybackEvent::kKey:
        b->InjectKey(nullptr, e.key, 0, true);
        break;
    }
  }
  if (!p.playing) return;  // the event ended it
  Schedule(p.ring.empty() ? 1 : p.ring.front().delay);
}

void PlaybackClock::OnTimer(UINT id) {
  if (id != kStepTimer) return;
  KillTimer(kStepTimer);
  PlayNext();
}

void EndPlayback(bool restore) {
  PlayerState& p = Player();
  if (!p.playing) return;
  p.stopRequest = true;
  p.ring.clear();
  if (p.note && p.note->IsWindow()) p.note->DestroyWindow();
  p.note.reset();
  if (p.clock && p.clock->IsWindow()) p.clock->DestroyWindow();
  // What the walkthrough opened goes, unsaved: the analysis, then every
  // document that was not open before.
  if (IsAnalysisActive())
    if (auto leave = GetMainFrameHooks().leaveAnalysis) leave();
  for (bool closed = true; closed;) {
    closed = false;
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) {
      if (!v->frame || UsersDocument(v)) continue;
      v->frame->SendMessage(WM_CLOSE);
      PumpPendingMessages();
      closed = true;
      break;
    }
  }
  p.playing = false;
  GetUiState().walkthroughPlaying = false;
  ResumePalettes(1);
  if (restore) {
    // The user's own settings again, as the walkthrough found them.
    LoadSettingsFile();
    if (CMainFrame* frame = GetMainFrame()) {
      frame->RefreshToolBitmaps();
      frame->ApplyToolButtonVisibility(true);
      ReloadPalettes();
      if (p.statusHidden && frame->StatusShown()) frame->ToggleStatusBar();
    }
  }
}

}  // namespace

void StartPlayback(unsigned command) {
  PlayerState& p = Player();
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  if (p.playing) EndPlayback(false);
  // The user's settings are kept in their file; the walkthrough runs on the defaults.
  SaveSettingsFile();
  frame->SaveBarState();
  WalkthroughScripts scripts;
  const std::string path = JoinPath(ProgramFolder(), kWalkthroughFileName);
  if (int code = ReadWalkthroughFile(ResolvePathCase(path).c_str(), scripts)) {
    ReportMessage("E", code);
    return;
  }
  const auto found = std::find(scripts.ids.begin(), scripts.ids.end(), int32_t(command));
  if (found == scripts.ids.end()) {
    ReportMessage("sF", 'E', "%s", "This walkthrough is not in the walkthrough file.");
    return;
  }
  const bool fast = p.fast;
  p = PlayerState{};
  p.fast = fast;
  p.command = command;
  p.scripts = std::move(scripts);
  p.position = size_t(p.scripts.starts[size_t(found - p.scripts.ids.begin())]);
  ResetSettingsToDefaults(false);
  frame->RefreshToolBitmaps();
  frame->ShowAllToolBars();
  ReloadPalettes();
  p.statusHidden = !frame->StatusShown();
  if (p.statusHidden) frame->ToggleStatusBar();
  p.playing = true;
  GetUiState().walkthroughPlaying = true;
  SuspendPalettes(1);
  // The documents open now stay as they are, their changes too.
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame) p.before.emplace_back(v, v->frame->GetTitle());
  if (IsAnalysisActive())
    if (auto leave = GetMainFrameHooks().leaveAnalysis) leave();
  p.clock = std::make_unique<PlaybackClock>();
  if (!p.clock->CreateWindowObj("KvPlaybackClock", "", WS_CHILD, CRect{0, 0, 1, 1}, frame, 0)) return EndPlayback(true);
  Schedule(1);
}

void RequestPlaybackStop() {
  PlayerState& p = Player();
  if (!p.playing) return;
  p.stopRequest = true;
  p.ring.clear();
  Schedule(1);
}

bool PlaybackKeyFilter(const MSG& msg) {
  PlayerState& p = Player();
  if (!p.playing || msg.message != WM_KEYDOWN || msg.wParam != VK_ESCAPE) return false;
  if (p.ownEscapes > 0) {
    --p.ownEscapes;
    return false;
  }
  RequestPlaybackStop();
  // During a run the key stops the run too; otherwise it is the player's.
  return !RunInProgress();
}
bool PlaybackRunning() { return Player().playing; }
void SetPlaybackFast(bool fast) { Player().fast = fast; }
const char* PlaybackNoteText() { return Player().noteText.c_str(); }

void InstallWalkthroughCommands(CMainFrame& frame) {
  frame.MapCommandRange(kCmdFirstWalkthrough, kCmdLastWalkthrough, [](UINT id) { StartPlayback(id); });
  frame.MapUpdateRange(kCmdFirstWalkthrough, kCmdLastWalkthrough, [](CCmdUI& ui) {
    // Offered when the walkthrough file holds the command's script.
    static WalkthroughScripts listed;
    static std::string read;
    const std::string path = ResolvePathCase(JoinPath(ProgramFolder(), kWalkthroughFileName));
    if (read != path) {
      read = path;
      ReadWalkthroughFile(path.c_str(), listed);
    }
    ui.Enable(std::find(listed.ids.begin(), listed.ids.end(), int32_t(ui.m_nID)) != listed.ids.end() &&
              !RunInProgress());
  });
}

}  // namespace kv
