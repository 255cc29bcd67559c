#include "app/walkthrough.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/calculator_dialog.h"
#include "app/component_palettes.h"
#include "app/find_component.h"
#include "app/main_frame.h"
#include "app/open_documents.h"
#include "app/settings_file.h"
#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "core/text_helpers.h"
#include "core/walkthrough_file.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/list_ctrl.h"
#include "platform/menu.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/tool_bar.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "plot/analysis_window.h"
#include "schematic/schematic_view.h"
#include "ui/dialog_bases.h"
#include "ui/document_frames.h"
#include "ui/frame_view.h"
#include "ui/text_editor.h"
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
constexpr size_t kMostCalls = 30;
constexpr int kMargin = 8;       // pixels a grid point keeps from the view's edge
constexpr int kScrollStep = 32;  // pixels a right-button drag scrolls the schematic
constexpr int kMostScrollSteps = 200;
constexpr int kMenuWait = 10;         // ms between looks for a submenu to open
constexpr int kMostMenuWaits = 500;   // then the walkthrough ends
constexpr int kSettleWait = 10;       // ms between looks for a window made active

// One input event: what reaches which window where, after how long, with
// which of Shift, Ctrl and Alt held (MK_ bits). Menu steps, list entries,
// tabs and choices are found when they are played, once the menu is open
// and the dialog laid out: `key` is then the command's id, the entry, the
// row or the page; for an edit the start of its selection.
struct PlaybackEvent {
  enum Kind {
    kMove, kLeftDown, kLeftUp, kRightDown, kRightUp, kKey, kMenuItem, kChoose, kListItem, kTab, kMultiSelect,
    kListViewItem, kEditSelect, kEditReplace
  } kind = kMove;
  CWnd* window = nullptr;
  CPoint client{};
  int key = 0;
  int delay = 0;
  int depth = 0;  // kMenuItem: the level of sub-menus, 1 for the menu-bar popup
  unsigned keys = 0;
  int end = 0;       // kEditSelect: the end of the selection
  std::string text{};  // kEditReplace: what is typed
};

// A document of the user's closed while a walkthrough plays: its file,
// its kind, and whether it was the window in front.
struct ClosedDocument {
  std::string path;
  int kind = kKindCircuit;
  bool active = false;
};

// A script called by another: where the caller goes on, and its argument.
struct PlaybackCall {
  size_t back = 0;
  std::string argument;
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
  std::function<void()> stepObserver;
  std::deque<PlaybackEvent> ring;
  CWnd* pointerWindow = nullptr;  // where the pointer was moved last
  CPoint pointer;                 // its place there
  // The documents open at the start, by window and title (a window of the
  // walkthrough may take the place of one closed meanwhile).
  std::vector<std::pair<CDraw*, std::string>> before;
  // Those of them with nothing unsaved, closed for the walkthrough's own
  // (which may be the same files) and opened again at its end.
  std::vector<ClosedDocument> closed;
  // Why the walkthrough could not play, said once the user's windows are back.
  std::string refusal;
  bool statusHidden = false;
  std::unique_ptr<CDialog2> note;
  std::string noteText;
  std::vector<std::string> notesShown;  // every note shown, in order
  std::unique_ptr<PlaybackClock> clock;
  unsigned command = 0;
  std::map<int, int> ownKeys;  // presses of the script itself, by key, still to come
  std::vector<PlaybackCall> calls;
  std::string argument;  // what "$1" stands for in the script now playing
  bool paused = false;   // the user's P or Pause; Enter goes on
  bool leftHeld = false; // the script holds the left button down
  bool rightHeld = false;
  int scrollSteps = 0;    // right-button drags towards a point out of sight
  int menuWaits = 0;      // looks for a submenu still to open
  int deliveringLevel = -1;  // the event loop level of an event being given, else -1
  bool restoreAtEnd = false;
  CMDIFrame* activeBefore = nullptr;  // the user's window in front at the start
};

PlayerState& Player() {
  static RunMemory<PlayerState> state;
  return *state;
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

// A drag from one point of a window to another with a button and keys held.
void QueueDrag(CWnd* window, CPoint from, CPoint to, bool right, unsigned keys) {
  QueueMouseMove(window, from, 8);
  const auto down = right ? PlaybackEvent::kRightDown : PlaybackEvent::kLeftDown;
  const auto up = right ? PlaybackEvent::kRightUp : PlaybackEvent::kLeftUp;
  PlayerState& p = Player();
  Queue({down, window, from, 0, PauseDelay(2), 0, keys});
  const size_t first = p.ring.size();
  QueueMouseMove(window, to, 4);
  for (size_t i = first; i < p.ring.size(); ++i) p.ring[i].keys = keys;
  Queue({up, window, to, 0, PauseDelay(2), 0, keys});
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
  p.notesShown.push_back(p.noteText);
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
  const std::string& argument;
  bool ok = true;
  int Short() {
    if (at + 2 > s.size()) return ok = false, 0;
    const int v = int16_t(uint16_t(s[at] | s[at + 1] << 8));
    at += 2;
    return v;
  }
  // Command and control ids are unsigned.
  int Word() { return uint16_t(Short()); }
  int Byte() {
    if (at >= s.size()) return ok = false, 0;
    return s[at++];
  }
  std::string Text() {
    std::string t;
    while (at < s.size() && s[at]) t += char(s[at++]);
    if (at >= s.size()) return ok = false, t;
    ++at;
    return t == "$1" ? argument : t;
  }
};

int FindPlaybackStart(int command) {
  const WalkthroughScripts& w = Player().scripts;
  const auto found = std::find(w.ids.begin(), w.ids.end(), int32_t(command));
  return found == w.ids.end() ? -1 : w.starts[size_t(found - w.ids.begin())];
}

// The positions leading to a command through the menu and its sub-menus.
bool MenuPath(const CMenu& menu, UINT command, std::vector<int>& path) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    path.push_back(i);
    if (const CMenu* sub = menu.GetSubMenu(i)) {
      if (MenuPath(*sub, command, path)) return true;
    } else if (menu.GetMenuItemID(i) == int(command)) {
      return true;
    }
    path.pop_back();
  }
  return false;
}

std::vector<int> MainMenuPath(UINT command) {
  std::vector<int> path;
  CMainFrame* frame = GetMainFrame();
  if (!frame || !frame->GetMenu() || !MenuPath(*frame->GetMenu(), command, path)) path.clear();
  return path;
}

// The dialog the script's controls are in: the modal one open, else the
// modeless one in front.
CDialog* ActiveDialog() {
  UiState& s = GetUiState();
  CWnd* w = s.modalDepth > 0 && s.currentDialog ? s.currentDialog : s.activeModeless;
  auto* d = dynamic_cast<CDialog*>(w);
  return d && CWnd::IsLiveWindow(d) ? d : nullptr;
}

// A child window of the active dialog by id: on the page in front first
// when the dialog is a sheet.
CWnd* DialogItem(int id) {
  CDialog* d = ActiveDialog();
  if (!d) return nullptr;
  if (auto* sheet = dynamic_cast<CPropertySheet*>(d))
    if (CPropertyPage* page = sheet->GetActivePage(); page && page->IsWindow())
      if (CWnd* c = page->GetDlgItem(UINT(id))) return c;
  return d->GetDlgItem(UINT(id));
}

CControl* DialogControl(int id) { return dynamic_cast<CControl*>(DialogItem(id)); }

CPoint Centre(const CRect& r) { return CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Every open menu closes, as Esc closes them one after another.
void CloseMenus() {
  WindowBackend* b = GetBackend();
  for (int i = 0; b && i < 8 && b->PopupMenuOpen(); ++i) {
    b->InjectKey(nullptr, VK_ESCAPE, 0, false);
    PumpPendingMessages();
  }
}

void PostCommand(UINT command) {
  if (CMainFrame* m = GetMainFrame()) m->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0));
}

CCirDraw* ActiveSchematic() {
  CMDIFrame* f = GetActiveDocumentFrame();
  auto* view = f ? dynamic_cast<CCirDraw*>(f->view) : nullptr;
  return view && view->IsWindow() ? view : nullptr;
}

// Where a point of the view lies beyond its edges (less a margin): -1, 0
// or 1 on each axis.
CPoint OutOfSight(CCirDraw& view, CPoint client) {
  const CRect rc = view.GetClientRect();
  auto side = [](int v, int low, int high) { return v < low ? -1 : v >= high ? 1 : 0; };
  return CPoint{side(client.x, rc.left + kMargin, rc.right - kMargin), side(client.y, rc.top + kMargin, rc.bottom - kMargin)};
}

// A point out of sight: the schematic is dragged with the right button a
// step towards the first such point, and the operation that started at
// `opStart` is read again after it. False when all the points show.
bool ScrollTowards(CCirDraw& view, std::initializer_list<CPoint> points, size_t opStart) {
  PlayerState& p = Player();
  CPoint away;
  for (CPoint point : points)
    if (away = OutOfSight(view, point); away.x || away.y) break;
  if (!away.x && !away.y) {
    p.scrollSteps = 0;
    return false;
  }
  if (++p.scrollSteps > kMostScrollSteps) {
    p.stopRequest = true;
    return true;
  }
  const CPoint centre = Centre(view.GetClientRect());
  QueueDrag(&view, centre, CPoint{centre.x - away.x * kScrollStep, centre.y - away.y * kScrollStep}, true, 0);
  p.position = opStart;
  return true;
}

// Where a grid text of the page in the view's main pane shows, found by the
// beginning of its text.
bool GridTextPoint(CCirDraw& view, const std::string& text, CPoint& client) {
  const int page = view.PaneOfPage(3);
  for (const auto& t : view.doc.gridTexts) {
    if (t->page != page || t->text.rfind(text, 0) != 0) continue;
    // The rectangle it was last drawn in, else its grid point.
    CRect r = t->drawnRect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    client = r.IsRectEmpty() ? view.GridToClient(CPoint{t->x, t->y}, 3) : Centre(view.EighthsToClient(r, 3));
    return true;
  }
  return false;
}

// The key byte of a drag as MK_ bits.
unsigned DragKeys(int byte) {
  return ((byte & kWalkthroughShift) ? MK_SHIFT : 0u) | ((byte & kWalkthroughCtrl) ? MK_CONTROL : 0u) |
         ((byte & kWalkthroughAlt) ? MK_ALT : 0u);
}

unsigned ModifiersOf(unsigned keys) {
  return ((keys & MK_SHIFT) ? MOD_SHIFT : 0u) | ((keys & MK_CONTROL) ? MOD_CONTROL : 0u) |
         ((keys & MK_ALT) ? MOD_ALT : 0u);
}

// The palette that lists a component, its control and entry: one on the
// screen first (a floating palette is away while a walkthrough plays).
bool PaletteEntry(const std::string& name, CControl*& control, int& index) {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return false;
  for (bool shown : {true, false})
    for (auto& palette : frame->palettes) {
      if (!palette || !palette->IsWindow() || palette->IsWindowVisible() != shown) continue;
      for (size_t i = 0; i < palette->items.size(); ++i)
        if (EqualsNoCase(palette->items[i]->Name.c_str(), name.c_str())) {
          control = palette->listForm ? &palette->list : &palette->combo;
          index = int(i);
          return true;
        }
    }
  return false;
}

void EndPlayback(bool restore);

// Runs operations until an event is queued, the script waits or ends.
void InterpretPlaybackScript() {
  PlayerState& p = Player();
  while (p.ring.empty() && !p.stopRequest) {
    const size_t opStart = p.position;
    Reader r{p.scripts.script, p.position, p.argument};
    const int op = r.Byte();
    if (!r.ok) {
      p.stopRequest = true;
      return;
    }
    switch (op) {
      case kOpKey: {
        const int key = r.Short();
        ++p.ownKeys[key];
        Queue({PlaybackEvent::kKey, nullptr, {}, key, PauseDelay(4)});
        break;
      }
      case kOpAltKey:
        // Alt held with it: a menu's letter, a command's Alt key.
        Queue({PlaybackEvent::kKey, nullptr, {}, r.Byte(), PauseDelay(4), 0, MK_ALT});
        break;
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
        // The user's window of the same file holds changes not saved: the
        // walkthrough neither takes nor changes it.
        CMDIFrame* users = path.empty() ? nullptr : FindDocumentFrame(path);
        if (users && users->view && UsersDocument(users->view)) {
          p.refusal = "The demo opens " + path +
                      ", which is open with changes that are not saved. Save or close it, then start the demo again.";
          p.stopRequest = true;
          break;
        }
        if (path.empty() || !OpenFileByKind(path, kKindCircuit)) p.stopRequest = true;
        QueuePause(10);
        break;
      }
      case kOpClickControl: case kOpClickControlB: case kOpClickControlC: case kOpClickControlAt:
      case kOpClickDialogControl: case kOpPointAtControl: {
        // The dialog named (0: any), the control; clicked at its centre or
        // near its left edge, or only pointed at.
        const int dialog = op == kOpClickDialogControl ? r.Word() : 0;
        CControl* control = DialogControl(r.Word());
        const bool centre = op != kOpClickControlAt || r.Byte();
        CDialog* active = ActiveDialog();
        auto* sheet = dynamic_cast<CPropertySheet*>(active);
        CPropertyPage* page = sheet ? sheet->GetActivePage() : nullptr;
        if (dialog && active && UINT(dialog) != active->TemplateId() && !(page && UINT(dialog) == page->TemplateId()))
          control = nullptr;
        if (!control) {
          p.stopRequest = true;
          break;
        }
        const CRect rc = control->GetClientRect();
        const CPoint at = centre ? Centre(rc) : CPoint{rc.left + 4, Centre(rc).y};
        if (op == kOpPointAtControl) QueueMouseMove(control, at, 8);
        else QueueClick(control, at, 8);
        break;
      }
      case kOpSelectMultiList: case kOpSelectListView: {
        // The entry with exactly the text, or the list view's row whose
        // first cell begins with it: the pointer goes to it, and it is
        // selected besides what was.
        CControl* control = DialogControl(r.Word());
        const std::string text = r.Text();
        auto* listView = dynamic_cast<CListCtrl*>(control);
        int index = -1;
        if (op == kOpSelectMultiList && control && !listView) index = control->FindStringExact(text);
        for (int row = 0; listView && op == kOpSelectListView && row < listView->GetItemCount() && index < 0; ++row)
          if (listView->GetItemText(row, 0).rfind(text, 0) == 0) index = row;
        if (index < 0) {
          p.stopRequest = true;
          break;
        }
        CRect item = control->GetClientRect();
        if (listView) {
          listView->EnsureVisible(index);
          listView->GetItemRect(index, &item);
        }
        QueueMouseMove(control, CPoint{item.left + 4, Centre(item).y}, 8);
        Queue({listView ? PlaybackEvent::kListViewItem : PlaybackEvent::kMultiSelect, control, {}, index, PauseDelay(4)});
        break;
      }
      case kOpEditSelection: case kOpEditReplace: {
        // An edit's selection set, or typed over.
        CWnd* edit = DialogItem(r.Word());
        PlaybackEvent e{op == kOpEditSelection ? PlaybackEvent::kEditSelect : PlaybackEvent::kEditReplace, edit};
        if (op == kOpEditSelection) {
          e.key = r.Short();
          e.end = r.Short();
        } else {
          e.text = r.Text();
        }
        if (!edit || !(dynamic_cast<CControl*>(edit) || dynamic_cast<CTxtEditWnd*>(edit))) {
          p.stopRequest = true;
          break;
        }
        if (op == kOpEditSelection) QueueMouseMove(edit, Centre(edit->GetClientRect()), 8);
        e.delay = PauseDelay(4);
        Queue(e);
        break;
      }
      case kOpSelectList: case kOpSelectCombo: {
        CControl* control = DialogControl(r.Word());
        const std::string text = r.Text();
        const int index = control ? control->FindString(-1, text) : -1;
        if (index < 0) {
          p.stopRequest = true;
          break;
        }
        // A combo's entry is chosen as its list would choose it; a list's
        // entry is clicked.
        QueueMouseMove(control, Centre(control->GetClientRect()), 8);
        Queue({op == kOpSelectCombo ? PlaybackEvent::kChoose : PlaybackEvent::kListItem, control, {}, index,
               PauseDelay(4)});
        break;
      }
      case kOpChooseComponent: case kOpPaletteComponent: {
        // The component to place, by name: chosen directly, or in a
        // palette on the screen that lists it.
        const std::string name = r.Text();
        CControl* control = nullptr;
        int index = -1;
        if (op == kOpPaletteComponent) {
          if (!PaletteEntry(name, control, index)) {
            p.stopRequest = true;
            break;
          }
          if (control->IsWindowVisible() && control->GetParent()->IsWindowVisible()) QueueMouseMove(control, Centre(control->GetClientRect()), 8);
          Queue({PlaybackEvent::kChoose, control, {}, index, PauseDelay(4)});
          QueuePause(4);
          break;
        }
        ComponentDef* def = FindComponentDef(name);
        if (!def || !EqualsNoCase(def->Name.c_str(), name.c_str())) {
          p.stopRequest = true;
          break;
        }
        MakeCurrentComponent(def);
        QueuePause(2);
        break;
      }
      case kOpSheetPage: {
        const int page = r.Short();
        auto* sheet = dynamic_cast<CPropertySheet*>(ActiveDialog());
        CWnd* tabs = sheet ? sheet->GetDlgItem(AFX_IDC_TAB_CONTROL) : nullptr;
        if (!tabs || page < 0 || page >= sheet->GetPageCount()) {
          p.stopRequest = true;
          break;
        }
        QueueMouseMove(tabs, Centre(tabs->GetClientRect()), 8);
        Queue({PlaybackEvent::kTab, tabs, {}, page, PauseDelay(4)});
        break;
      }
      case kOpDrag: case kOpDragBytes: case kOpKeyDrag: case kOpRightDrag: {
        // Grid points in shorts or bytes; keys held with the left button;
        // the right button.
        const unsigned keys = op == kOpKeyDrag ? DragKeys(r.Byte()) : 0;
        int v[4];
        for (int& x : v) x = op == kOpDrag ? r.Short() : r.Byte();
        CCirDraw* view = ActiveSchematic();
        if (!view || !r.ok) {
          p.stopRequest = true;
          break;
        }
        const CPoint a = view->GridToClient({v[0], v[1]}, 3), b = view->GridToClient({v[2], v[3]}, 3);
        if (!ScrollTowards(*view, {a, b}, opStart)) QueueDrag(view, a, b, op == kOpRightDrag, keys);
        break;
      }
      case kOpMoveToGrid: case kOpMoveToGridText: case kOpClickGridText: {
        // A grid point, or where a grid text shows, brought into sight.
        CPoint grid;
        std::string text;
        if (op == kOpMoveToGrid) grid = CPoint{r.Short(), r.Short()};
        else text = r.Text();
        const int speed = r.Short();
        CCirDraw* view = ActiveSchematic();
        CPoint at;
        if (!view || !r.ok || (op == kOpMoveToGrid ? (at = view->GridToClient(grid, 3), false)
                                                   : !GridTextPoint(*view, text, at))) {
          p.stopRequest = true;
          break;
        }
        if (ScrollTowards(*view, {at}, opStart)) break;
        if (op == kOpClickGridText) QueueClick(view, at, speed);
        else QueueMouseMove(view, at, speed);
        break;
      }
      case kOpMoveInMainWindow: case kOpMoveOnScreen: {
        CPoint at{r.Short(), r.Short()};
        const int speed = r.Short();
        CMainFrame* frame = GetMainFrame();
        if (!frame || !GetBackend()) {
          p.stopRequest = true;
          break;
        }
        if (op == kOpMoveOnScreen) {
          const CPoint origin = GetBackend()->MapClientToScreen(*frame, CPoint{0, 0});
          at = CPoint{at.x - origin.x, at.y - origin.y};
        }
        QueueMouseMove(frame, at, speed);
        break;
      }
      case kOpLeftDown: case kOpLeftUp: case kOpRightDown: case kOpRightUp: {
        // Where the pointer is now.
        static const PlaybackEvent::Kind kinds[] = {PlaybackEvent::kLeftDown, PlaybackEvent::kLeftUp,
                                                    PlaybackEvent::kRightDown, PlaybackEvent::kRightUp};
        const int n = r.Short();
        if (!p.pointerWindow || !CWnd::IsLiveWindow(p.pointerWindow)) {
          p.stopRequest = true;
          break;
        }
        Queue({kinds[op - kOpLeftDown], p.pointerWindow, p.pointer, 0, PauseDelay(1)});
        QueuePause(n);
        break;
      }
      case kOpMenu: {
        // The pointer opens the menu on the menu bar, then each sub-menu,
        // and clicks the command.
        const UINT command = UINT(r.Word());
        CMainFrame* frame = GetMainFrame();
        const std::vector<int> path = MainMenuPath(command);
        CRect title;
        if (!frame || path.size() < 2 || !GetBackend() || !GetBackend()->MenuBarItemRect(*frame, path[0], title)) {
          PostCommand(command);
          QueuePause(4);
          break;
        }
        const CPoint origin = GetBackend()->MapClientToScreen(*frame, CPoint{0, 0});
        const CPoint at{Centre(title).x - origin.x, Centre(title).y - origin.y};
        QueueClick(frame, at, 8);
        for (size_t depth = 1; depth < path.size(); ++depth)
          Queue({PlaybackEvent::kMenuItem, frame, {}, int(command), PauseDelay(6), int(depth)});
        QueuePause(4);
        break;
      }
      case kOpCall: {
        const int command = r.Word();
        r.Byte();
        const std::string argument = r.Text();
        const int start = FindPlaybackStart(command);
        if (!r.ok || start < 0 || p.calls.size() >= kMostCalls) {
          p.stopRequest = true;
          break;
        }
        p.calls.push_back({p.position, p.argument});
        p.position = size_t(start);
        p.argument = argument;
        break;
      }
      case kOpReturn:
        if (p.calls.empty()) {
          p.stopRequest = true;
          break;
        }
        p.position = p.calls.back().back;
        p.argument = p.calls.back().argument;
        p.calls.pop_back();
        break;
      case kOpJump: {
        const bool holds = WalkthroughFlag(uint8_t(r.Byte()));
        const int start = FindPlaybackStart(r.Word());
        if (!holds || !r.ok) break;
        if (start < 0) p.stopRequest = true;
        else p.position = size_t(start);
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
        const UINT command = UINT(r.Word());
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
      case kOpCommand: case kOpCommandB: case kOpCommandC:
        PostCommand(UINT(r.Word()));
        QueuePause(4);
        break;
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
  // A run or the user's pause: the player waits.
  if (RunInProgress() || (p.paused && !p.stopRequest)) return Schedule(p.fast ? 20 : kBusyWait);
  // An event still being given (its handlers pump pending events while they
  // wait, for a window to come forward say): the next step waits until the
  // program is done with it, as the user's next action would. A modal loop
  // the event opened (a dialog, a menu) is the script's to go on in.
  WindowBackend* b = GetBackend();
  if (b && p.deliveringLevel >= 0 && b->EventLoopLevel() <= p.deliveringLevel) return Schedule(1);
  // The user acts on what the program shows once it shows it: the window a
  // step opened (the dialog of a command) is active before the next step is
  // read, as the steps that follow look for the active dialog and its
  // controls. On an X server, and beside a window manager on a busy machine,
  // the activation comes some time after the window showed, and the
  // program's wait for it handles this timer meanwhile: the step then comes
  // again after the wait.
  if (b && !b->SettleActivation()) return Schedule(kSettleWait);
  if (!p.playing) return;  // ended by what the wait handled
  if (p.ring.empty() && !p.stopRequest) InterpretPlaybackScript();
  if (p.stopRequest) return EndPlayback(true);
  if (p.ring.empty()) return Schedule(p.fast ? 20 : kBusyWait);  // waiting for the run
  // Each event comes after its delay, waited once: one the script has just
  // queued (a pause after a note) waits here before it is given.
  if (p.ring.front().delay > 0) return Schedule(std::exchange(p.ring.front().delay, 0));
  // An item of a submenu waits until the submenu the click before opens
  // shows (the toolkit opens it a moment after the click), as the eye does;
  // the parent menu's item at that place is another command.
  if (const PlaybackEvent& next = p.ring.front();
      next.kind == PlaybackEvent::kMenuItem && b && b->PopupMenuDepth() < next.depth) {
    if (++p.menuWaits > kMostMenuWaits) return EndPlayback(true);
    return Schedule(kMenuWait);
  }
  p.menuWaits = 0;
  const PlaybackEvent e = p.ring.front();
  p.ring.pop_front();
  // The next one is due whatever this one does: a click that opens a
  // modal dialog returns only once the dialog has closed, and the script
  // goes on in it meanwhile.
  Schedule(p.ring.empty() ? 1 : std::exchange(p.ring.front().delay, 0));
  if (b) {
    const int outerLevel = std::exchange(p.deliveringLevel, b->EventLoopLevel());
    // The keys the event holds, and the pointer where it happens, are what
    // the program reads as the keyboard's and the mouse's.
    CPoint pointer = GetMessagePos();
    if (e.window && CWnd::IsLiveWindow(e.window) && e.kind <= PlaybackEvent::kRightUp)
      pointer = b->MapClientToScreen(*e.window, e.client);
    SetRecordedInput(true, e.keys, pointer);
    switch (e.kind) {
      case PlaybackEvent::kMove: {
        if (!e.window || !CWnd::IsLiveWindow(e.window)) break;
        // A point beyond the screen (a script made for a larger one) ends it.
        const CPoint at = b->MapClientToScreen(*e.window, e.client);
        if (!b->ScreenRect().PtInRect(at)) {
          p.stopRequest = true;
          break;
        }
        b->InjectMouse(*e.window, MouseAction::Move,
                       p.leftHeld ? MouseButton::Left : p.rightHeld ? MouseButton::Right : MouseButton::None, e.client, 0,
                       0);
        break;
      }
      case PlaybackEvent::kLeftDown:
      case PlaybackEvent::kLeftUp:
      case PlaybackEvent::kRightDown:
      case PlaybackEvent::kRightUp: {
        if (!e.window || !CWnd::IsLiveWindow(e.window)) {
          p.stopRequest = true;
          break;
        }
        const bool left = e.kind == PlaybackEvent::kLeftDown || e.kind == PlaybackEvent::kLeftUp;
        const bool down = e.kind == PlaybackEvent::kLeftDown || e.kind == PlaybackEvent::kRightDown;
        (left ? p.leftHeld : p.rightHeld) = down;
        b->InjectMouse(*e.window, down ? MouseAction::Press : MouseAction::Release,
                       left ? MouseButton::Left : MouseButton::Right, e.client, 0, 0);
        break;
      }
      case PlaybackEvent::kKey:
        b->InjectKey(nullptr, e.key, ModifiersOf(e.keys), true);
        break;
      case PlaybackEvent::kMenuItem: {
        // The item at this level of the menu now open, clicked; a menu
        // that cannot show where its items are has the command given
        // to the main window.
        const std::vector<int> path = MainMenuPath(UINT(e.key));
        CRect item;
        if (size_t(e.depth) >= path.size() || !b->PopupMenuOpen()) {
          p.stopRequest = true;
          break;
        }
        if (!b->PopupMenuItemRect(path[size_t(e.depth)], item)) {
          CloseMenus();
          PostCommand(UINT(e.key));
          // The deeper levels have nothing to do.
          while (!p.ring.empty() && p.ring.front().kind == PlaybackEvent::kMenuItem) p.ring.pop_front();
          break;
        }
        b->InjectPopupMouse(MouseAction::Move, MouseButton::None, Centre(item));
        b->InjectPopupMouse(MouseAction::Click, MouseButton::Left, Centre(item));
        break;
      }
      case PlaybackEvent::kListItem:
      case PlaybackEvent::kTab: {
        // The entry or tab where it shows now: a list scrolls the entry
        // into sight first.
        auto* control = static_cast<CControl*>(e.window);
        CRect item;
        bool found = CWnd::IsLiveWindow(control) && b->ListBoxItemRect(*control, e.key, item);
        if (found && e.kind == PlaybackEvent::kListItem && !control->GetClientRect().PtInRect(Centre(item))) {
          control->SetTopIndex(e.key);
          found = b->ListBoxItemRect(*control, e.key, item);
        }
        if (!found) {
          p.stopRequest = true;
          break;
        }
        const CPoint at = e.kind == PlaybackEvent::kTab ? Centre(item) : CPoint{item.left + 4, Centre(item).y};
        p.pointerWindow = control;
        p.pointer = at;
        b->InjectMouse(*control, MouseAction::Move, MouseButton::None, at, 0, 0);
        b->InjectMouse(*control, MouseAction::Click, MouseButton::Left, at, 0, 0);
        break;
      }
      case PlaybackEvent::kChoose:
      case PlaybackEvent::kMultiSelect: {
        // A combo's or a palette's entry chosen, an entry of a list of
        // several choices added; the owner is told as by the user's choice.
        auto* control = static_cast<CControl*>(e.window);
        if (!CWnd::IsLiveWindow(control) || !control->GetParent()) {
          p.stopRequest = true;
          break;
        }
        if (e.kind == PlaybackEvent::kChoose) control->SetCurSel(e.key);
        else control->SetSel(e.key, true);
        control->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(control->GetDlgCtrlID(), CBN_SELCHANGE),
                                          reinterpret_cast<LPARAM>(control));
        break;
      }
      case PlaybackEvent::kListViewItem: {
        auto* list = static_cast<CListCtrl*>(e.window);
        if (!CWnd::IsLiveWindow(list) || e.key >= list->GetItemCount()) {
          p.stopRequest = true;
          break;
        }
        list->EnsureVisible(e.key);
        list->SetItemState(e.key, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        break;
      }
      case PlaybackEvent::kEditSelect:
      case PlaybackEvent::kEditReplace: {
        if (!CWnd::IsLiveWindow(e.window)) {
          p.stopRequest = true;
          break;
        }
        if (auto* edit = dynamic_cast<CControl*>(e.window)) {
          if (e.kind == PlaybackEvent::kEditSelect) edit->SetEditSel(e.key, e.end);
          else edit->ReplaceSel(e.text);
        } else if (auto* editor = dynamic_cast<CTxtEditWnd*>(e.window)) {
          if (e.kind == PlaybackEvent::kEditSelect) editor->SetSel(e.key, e.end);
          else editor->ReplaceSel(e.text);
        }
        break;
      }
    }
    p.deliveringLevel = outerLevel;
  }
  if (const auto observe = p.stepObserver) observe();  // a copy: it may replace itself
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
  // No button stays pressed, no menu stays open.
  for (auto [held, button] : {std::pair{&p.leftHeld, MouseButton::Left}, std::pair{&p.rightHeld, MouseButton::Right}}) {
    if (*held && p.pointerWindow && CWnd::IsLiveWindow(p.pointerWindow) && GetBackend())
      GetBackend()->InjectMouse(*p.pointerWindow, MouseAction::Release, button, p.pointer, 0, 0);
    *held = false;
  }
  CloseMenus();
  // A dialog the walkthrough opened is cancelled; the rest waits until its
  // loop has returned to whoever opened it.
  if (CDialog* open = GetUiState().modalDepth > 0 ? ActiveDialog() : nullptr) {
    if (!open->IsEnded()) open->EndDialog(IDCANCEL);
    if (restore) p.restoreAtEnd = true;
    return Schedule(1);
  }
  restore |= p.restoreAtEnd;
  // The last look before the walkthrough's windows go: what a dialog left
  // once its loop had returned came after the last step.
  if (const auto observe = p.stepObserver) observe();
  if (p.note && p.note->IsWindow()) p.note->DestroyWindow();
  p.note.reset();
  if (p.clock && p.clock->IsWindow()) {
    p.clock->KillTimer(kStepTimer);
    p.clock->DestroyWindow();
  }
  SetRecordedInput(false);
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
  if (restore) {
    ResetUntitledCounters();
    // The user's own settings again, as the walkthrough found them.
    LoadSettingsFile();
    if (CMainFrame* frame = GetMainFrame()) frame->RestoreUserBars(p.statusHidden);
    // The user's closed documents again, from the back; the one in front last.
    std::stable_partition(p.closed.begin(), p.closed.end(), [](const ClosedDocument& d) { return d.active; });
    for (auto d = p.closed.rbegin(); d != p.closed.rend(); ++d)
      if (CMDIFrame* f = OpenFileByKind(d->path, d->kind); f && f->view) {
        p.before.emplace_back(f->view, f->GetTitle());
        if (d->active) p.activeBefore = f;
      }
    p.closed.clear();
  }
  ResumePalettes(1);
  // The keys go where they went before: the user's window in front, once
  // the windows that had them are gone.
  PumpPendingMessages();
  if (CMainFrame* frame = GetMainFrame()) frame->BringWindowToTop();
  if (p.activeBefore && CWnd::IsLiveWindow(p.activeBefore) && p.activeBefore->view && UsersDocument(p.activeBefore->view)) {
    p.activeBefore->Activate();
    p.activeBefore->view->SetFocus();
  } else if (CMainFrame* frame = GetMainFrame())
    frame->SetFocus();
  if (!p.refusal.empty()) ReportMessage("sF", 'E', "%s", std::exchange(p.refusal, std::string()).c_str());
}

}  // namespace

void StartPlayback(unsigned command) {
  PlayerState& p = Player();
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  // A walkthrough that plays ends; the documents it closed come back at
  // the end of the next.
  std::vector<ClosedDocument> closed;
  if (p.playing) {
    EndPlayback(false);
    closed = std::move(p.closed);
  }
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
  if (found == scripts.ids.end() || command < kCmdFirstWalkthrough || command > kCmdLastWalkthrough) {
    ReportMessage("sF", 'E', "%s", "This walkthrough is not in the walkthrough file.");
    return;
  }
  const bool fast = p.fast;
  auto observer = std::move(p.stepObserver);
  p = PlayerState{};
  p.fast = fast;
  p.stepObserver = std::move(observer);
  p.closed = std::move(closed);
  p.command = command;
  p.scripts = std::move(scripts);
  p.position = size_t(p.scripts.starts[size_t(found - p.scripts.ids.begin())]);
  ResetSettingsToDefaults(false);
  p.statusHidden = frame->ShowWalkthroughBars();
  p.playing = true;
  GetUiState().walkthroughPlaying = true;
  SuspendPalettes(1);
  if (IsAnalysisActive())
    if (auto leave = GetMainFrameHooks().leaveAnalysis) leave();
  CloseCalculator();
  // The user's documents saved as they show give way to the walkthrough's
  // and come back at its end; one with changes not saved stays open as it
  // is, for closing it would lose them.
  p.activeBefore = GetActiveDocumentFrame();
  for (bool closing = true; closing;) {
    closing = false;
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) {
      auto* io = dynamic_cast<CIODraw*>(v);
      if (!v->frame || !io || io->IsUntitled() || io->IsModified() ||
          (v->windowKind != kKindCircuit && v->windowKind != kKindSpiceText))
        continue;
      p.closed.push_back({v->frame->GetTitle(), v->windowKind, v->frame == p.activeBefore});
      if (v->frame == p.activeBefore) p.activeBefore = nullptr;
      v->frame->SendMessage(WM_CLOSE);
      PumpPendingMessages();
      closing = true;
      break;
    }
  }
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->frame) p.before.emplace_back(v, v->frame->GetTitle());
  // Untitled windows get the names the scripts expect.
  ResetUntitledCounters();
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  SetRecordedInput(true, 0, GetMessagePos());
  p.clock = std::make_unique<PlaybackClock>();
  if (!p.clock->CreateWindowObj("KvPlaybackClock", "", WS_CHILD, CRect{0, 0, 1, 1}, frame, 0)) return EndPlayback(true);
  Schedule(1);
}

void RequestPlaybackStop() {
  PlayerState& p = Player();
  if (!p.playing) return;
  p.stopRequest = true;
  p.paused = false;
  p.ring.clear();
  Schedule(1);
}

void StopPlayback() {
  PlayerState& p = Player();
  if (!p.playing) return;
  EndPlayback(true);
}

bool PlaybackKeyFilter(const MSG& msg) {
  PlayerState& p = Player();
  if (!p.playing || msg.message != WM_KEYDOWN) return false;
  const int key = int(msg.wParam);
  if (auto own = p.ownKeys.find(key); own != p.ownKeys.end() && own->second > 0) {
    --own->second;
    return false;
  }
  const unsigned modifiers = unsigned(msg.lParam) & MOD_MASK;
  // Esc or Ctrl+Break: the walkthrough ends. During a run the key stops the
  // run too; otherwise it is the player's.
  if (key == VK_ESCAPE || key == VK_CANCEL || (key == VK_PAUSE && (modifiers & MOD_CONTROL))) {
    RequestPlaybackStop();
    return !RunInProgress();
  }
  // P or Pause holds the walkthrough and goes on; Enter goes on. The
  // user's Enter never reaches the windows the script drives.
  if (key == VK_PAUSE || (key == 'P' && !(modifiers & (MOD_CONTROL | MOD_ALT)))) {
    p.paused = !p.paused;
    return true;
  }
  if (key == VK_RETURN) {
    p.paused = false;
    return true;
  }
  return false;
}
bool PlaybackPaused() { return Player().playing && Player().paused; }
bool PlaybackRunning() { return Player().playing; }
void SetPlaybackFast(bool fast) { Player().fast = fast; }
std::function<void()> SetPlaybackStepObserver(std::function<void()> observer) {
  return std::exchange(Player().stepObserver, std::move(observer));
}
const char* PlaybackNoteText() { return Player().noteText.c_str(); }
const std::vector<std::string>& PlaybackNotesShown() { return Player().notesShown; }

void InstallWalkthroughCommands(CMainFrame& frame) {
  frame.MapCommandRange(kCmdFirstWalkthrough, kCmdLastWalkthrough, [](UINT id) { StartPlayback(id); });
  frame.MapUpdateRange(kCmdFirstWalkthrough, kCmdLastWalkthrough, [](CCmdUI& ui) {
    // Offered when the walkthrough file holds the command's script.
    static RunMemory<WalkthroughScripts> listed;
    static RunMemory<std::string> read;
    const std::string path = ResolvePathCase(JoinPath(ProgramFolder(), kWalkthroughFileName));
    if (*read != path) {
      *read = path;
      ReadWalkthroughFile(path.c_str(), *listed);
    }
    ui.Enable(std::find(listed->ids.begin(), listed->ids.end(), int32_t(ui.m_nID)) != listed->ids.end() &&
              !RunInProgress());
  });
}

}  // namespace kv
