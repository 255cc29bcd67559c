/*
 * Implements window objects that work with or without a native backend, on one shared state record
 * with the live windows, posted messages, timers, focus and capture. A sent message runs at once
 * through SendMessage and WindowProc into a virtual handler; a posted one waits until
 * PumpPostedMessages hands it to the application object or to DispatchMessage. Drawing goes into a
 * backing image per window, and at the end of a pump the invalid windows are painted and the
 * changed images shown. A window counts as live only once CreateWindowObj has run, and queued
 * messages for windows no longer live are dropped.
 */
#include "platform/wnd.h"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <utility>

#include "platform/menu.h"
#include "platform/win_app.h"

namespace kv::platform {
namespace {

// What a control's parent is asked to colour, by the control's class (a
// read-only edit shows like static text).
UINT CtlColorKind(const CWnd* control) {
  if (!control) return CTLCOLOR_DLG;
  const std::string& cls = control->ClassName();
  if (cls == "Edit") return (control->GetStyle() & ES_READONLY) ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
  if (cls == "ListBox" || cls == "CheckListBox" || cls == "ComboBox") return CTLCOLOR_LISTBOX;
  if (cls == "Button") return CTLCOLOR_BTN;
  if (cls == "Static") return CTLCOLOR_STATIC;
  if (cls == "ScrollBar") return CTLCOLOR_SCROLLBAR;
  return CTLCOLOR_DLG;
}

struct TimerEntry {
  CWnd* window;
  UINT id;
  UINT interval;
  std::uint32_t due;  // for runs without a backend
  // False until FireDueTimers first meets the timer; `due` holds no time before that.
  bool dueSet;
};

// All module-level state of the window system in one place.
struct WindowSystemState {
  // IsLiveWindow looks a pointer up here without reading through it, so it can be asked about a
  // window already deleted.
  std::unordered_set<const CWnd*> live;
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<TimerEntry> timers;
  CWnd* focus = nullptr;
  CWnd* capture = nullptr;
  int waitCursors = 0;
  unsigned mouseKeys = 0;  // MK_ bits as the last mouse and key messages left them
  CPoint messagePos;       // screen point of the last mouse message
  bool recorded = false;   // a walkthrough's key state and pointer stand for the real ones
  unsigned recordedKeys = 0;
  CPoint recordedPos;
  WindowBackend* backend = nullptr;
  CommandObserver commandObserver;
  bool drawingDiscarded = false;
  PixelImage scratch{1, 1, 0xffffffffu};
  CRect workAreaForTest;
  std::vector<CWnd*> presentPending;  // windows whose backing image waits to be shown
};

WindowSystemState& State() {
  static WindowSystemState state;
  return state;
}

// A window goes: its timers stop and the messages posted to it are dropped,
// so none of them reaches a window made later at the same address.
void ForgetWindow(CWnd* window) {
  auto& timers = State().timers;
  if (WindowBackend* b = GetBackend())
    for (const TimerEntry& t : timers)
      if (t.window == window) b->StopTimer(*window, t.id);
  timers.erase(std::remove_if(timers.begin(), timers.end(), [window](const TimerEntry& t) { return t.window == window; }),
               timers.end());
  auto& posted = State().posted;
  posted.erase(std::remove_if(posted.begin(), posted.end(), [window](const MSG& m) { return m.hwnd == window; }),
               posted.end());
  std::erase(State().presentPending, window);
}

}  // namespace

WindowBackend* GetBackend() { return State().backend; }

CRect GetWorkArea() {
  if (!State().workAreaForTest.IsRectEmpty()) return State().workAreaForTest;
  if (WindowBackend* b = GetBackend()) return b->WorkArea();
  return {0, 0, 1024, 768};
}
CRect GetFrameExtents() {
  WindowBackend* b = GetBackend();
  return b ? b->FrameExtents() : CRect{};
}
void SetWorkAreaForTest(const CRect& area) { State().workAreaForTest = area; }
WindowBackend* SetBackend(WindowBackend* backend) { return std::exchange(State().backend, backend); }

// ---------------------------------------------------------------- CWnd

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (created_) {
    // A window object going away while still a window: take it down quietly
    // (no handlers run: the derived parts are already gone).
    destroying_ = true;
    for (CWnd* child : std::vector<CWnd*>(children_)) child->parent_ = nullptr;
    if (WindowBackend* b = GetBackend(); b && native_) b->DestroyNative(*this);
    if (parent_) parent_->RemoveChild(this);
  }
  // The children are not deleted here; they lose their parent_ so that no walk up the tree reads a
  // destroyed object.
  for (CWnd* child : children_) child->parent_ = nullptr;
  ForgetWindow(this);
  if (State().focus == this) State().focus = nullptr;
  if (State().capture == this) State().capture = nullptr;
  if (Caret().owner == this) DestroyCaret();
  State().live.erase(this);
}

// Sets the plain state first, links the window to its parent, then asks the backend for a native
// widget and sends WM_CREATE, so OnCreate finds a live window with its parent set. Returns false
// for an object that is already a window, and when OnCreate answers -1.
bool CWnd::CreateWindowObj(std::string_view className, std::string_view text, unsigned style, const CRect& rect,
                           CWnd* parent, UINT id) {
  if (created_) return false;
  className_ = className;
  text_ = text;
  style_ = style;
  rect_ = rect;
  id_ = id;
  parent_ = parent;
  visible_ = (style & WS_VISIBLE) != 0;
  enabled_ = (style & WS_DISABLED) == 0;
  showState_ = visible_ ? ((style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL) : SW_HIDE;
  // A window's own scroll bars start shown with the range 0 to 100.
  for (int bar : {SB_HORZ, SB_VERT}) {
    ScrollBarState& sb = scroll_[bar];
    sb = ScrollBarState{};
    if (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) {
      sb.max = 100;
      sb.shown = true;
    }
  }
  scroll_[2] = ScrollBarState{};
  // The scroll bars must be set by now, because GetClientRect subtracts the ones shown. Recording
  // the size here keeps NativeResized from sending WM_SIZE until the client size differs from it.
  CRect client = GetClientRect();
  backing_ = PixelImage();
  clientCx_ = client.Width();
  clientCy_ = client.Height();
  created_ = true;
  State().live.insert(this);
  if (parent_) {
    parent_->children_.push_back(this);
    parent_->OnChildAdded(this);
  }
  if (WindowBackend* b = GetBackend()) b->CreateNative(*this);
  if (SendMessage(WM_CREATE) == -1) {
    // DestroyWindow ends in PostNcDestroy, which may delete the object, so no member is touched
    // after it.
    DestroyWindow();
    return false;
  }
  invalid_ = erasePending_ = true;
  updateRect_ = GetClientRect();
  return true;
}

// Takes the window down in order: children, WM_DESTROY, timers and posted messages, native widget,
// parent link, shared state. If PostNcDestroy does not delete the object, it may be created again.
// Returns false when it is no window or is already being destroyed, so a handler calling this
// again changes nothing.
bool CWnd::DestroyWindow() {
  if (!created_ || destroying_) return false;
  destroying_ = true;
  // Children first, last created first.
  while (!children_.empty()) {
    CWnd* child = children_.back();
    // A destroyed child removes itself from children_. One that refuses, because its own
    // destruction is under way, is unlinked here, or the loop would never end.
    if (!child->DestroyWindow()) RemoveChild(child);
  }
  // Handlers still see a live window with its native widget; ForgetWindow follows so that timers
  // set or messages posted by OnDestroy go too.
  SendMessage(WM_DESTROY);
  ForgetWindow(this);
  // ForgetWindow took the window off the present list. With the flag left set, PresentBacking
  // after a new creation would only widen the rectangle and never queue the window.
  presentPending_ = false;
  if (WindowBackend* b = GetBackend(); b && native_) b->DestroyNative(*this);
  native_ = nullptr;
  if (parent_) parent_->RemoveChild(this);
  parent_ = nullptr;
  if (State().focus == this) State().focus = nullptr;
  if (State().capture == this) State().capture = nullptr;
  if (Caret().owner == this) DestroyCaret();
  State().live.erase(this);
  created_ = false;
  visible_ = false;
  destroying_ = false;
  PostNcDestroy();  // may delete this
  return true;
}

void CWnd::RemoveChild(CWnd* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) {
    children_.erase(it);
    OnChildRemoved(child);
  }
}

bool CWnd::IsLiveWindow(const CWnd* window) { return window && State().live.count(window) != 0; }

std::vector<const CWnd*> CWnd::LiveWindows() { return {State().live.begin(), State().live.end()}; }

namespace {
constexpr unsigned kKeyBits = MK_SHIFT | MK_CONTROL | MK_ALT;
// Relies on the order of the message enum: the left, right and wheel messages lie between
// WM_MOUSEMOVE and WM_MOUSEWHEEL, the middle button's form a second range. A number added inside
// either range counts as a mouse message.
bool IsMouseMessage(UINT message) {
  return (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || (message >= WM_MBUTTONDOWN && message <= WM_MBUTTONDBLCLK);
}
}  // namespace

// Calls the window directly, past the queue, and returns the handler's result. The command
// observer hears WM_COMMAND before the handler does.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // During recorded input the Shift, Ctrl and Alt bits of mouse messages are replaced and the
  // buttons kept: wParam 9 (left button, Ctrl) with Shift recorded becomes 9 & ~0x10C = 1, then 1
  // | 4 = 5.
  if (State().recorded && IsMouseMessage(message))
    wParam = (wParam & ~WPARAM(kKeyBits)) | State().recordedKeys;
  if (message == WM_COMMAND && State().commandObserver) {
    CommandObserver observe = State().commandObserver;  // it may replace itself
    observe(*this, LOWORD(wParam), HIWORD(wParam));
  }
  return WindowProc(message, wParam, lParam);
}

CommandObserver SetCommandObserver(CommandObserver observer) {
  return std::exchange(State().commandObserver, std::move(observer));
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::PostMessage(this, message, wParam, lParam);
}

// Notes keys and pointer first, so that GetMouseKeyState and GetMessagePos already describe this
// message when its handler asks. Then unpacks the parameters for the virtual handler of the
// message; numbers without a case go to DefWindowProc.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CPoint p{GET_X(lParam), GET_Y(lParam)};
  NoteMouseKeys(message, wParam);
  if ((message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK && message != WM_MOUSEWHEEL) ||
      (message >= WM_MBUTTONDOWN && message <= WM_MBUTTONDBLCLK))
    NoteMousePosition(ClientToScreen(p));
  switch (message) {
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_SIZE: OnSize(UINT(wParam), LOWORD(WPARAM(lParam)), HIWORD(WPARAM(lParam))); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam)) ? 1 : 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_QUERYENDSESSION: return OnQueryEndSession() ? 1 : 0;
    case WM_TIMER: OnTimer(UINT(wParam)); return 0;
    case WM_COMMAND: return OnCommand(wParam, lParam) ? 1 : 0;
    case WM_NOTIFY: return OnNotify(wParam, lParam);
    case WM_SYSCOMMAND: OnSysCommand(UINT(wParam), lParam); return 0;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: OnKeyDown(UINT(wParam), KeyRepeatCount(lParam), LOWORD(WPARAM(lParam))); return 0;
    case WM_KEYUP: case WM_SYSKEYUP: OnKeyUp(UINT(wParam), KeyRepeatCount(lParam), LOWORD(WPARAM(lParam))); return 0;
    case WM_CHAR: OnChar(UINT(wParam), KeyRepeatCount(lParam), LOWORD(WPARAM(lParam))); return 0;
    case WM_MOUSEMOVE: OnMouseMove(UINT(wParam), p); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(wParam), p); return 0;
    case WM_LBUTTONUP: OnLButtonUp(UINT(wParam), p); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(UINT(wParam), p); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(UINT(wParam), p); return 0;
    case WM_RBUTTONUP: OnRButtonUp(UINT(wParam), p); return 0;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(UINT(wParam), p); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(UINT(wParam), p); return 0;
    case WM_MBUTTONUP: OnMButtonUp(UINT(wParam), p); return 0;
    case WM_MBUTTONDBLCLK: OnMButtonDblClk(UINT(wParam), p); return 0;
    // The high word is a signed turn: 0xFF88 becomes -120, one notch towards the user.
    case WM_MOUSEWHEEL: return OnMouseWheel(LOWORD(wParam), int(short(HIWORD(wParam))), p) ? 1 : 0;
    case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_SETCURSOR: return OnSetCursor(reinterpret_cast<CWnd*>(wParam), LOWORD(WPARAM(lParam)), HIWORD(WPARAM(lParam))) ? 1 : 0;
    case WM_DROPFILES: OnDropFiles(*reinterpret_cast<const std::vector<std::string>*>(wParam)); return 0;
    case WM_INITMENU: OnInitMenu(reinterpret_cast<CMenu*>(wParam)); return 0;
    case WM_INITMENUPOPUP: OnInitMenuPopup(reinterpret_cast<CMenu*>(wParam), LOWORD(WPARAM(lParam)), HIWORD(WPARAM(lParam)) != 0); return 0;
    case WM_MENUSELECT: OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CMenu*>(lParam)); return 0;
    case WM_SETFOCUS: OnSetFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_KILLFOCUS: OnKillFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_ACTIVATE: OnActivate(UINT(wParam), reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_MDIACTIVATE: OnMDIActivate(wParam != 0, reinterpret_cast<CWnd*>(lParam), nullptr); return 0;
    case WM_SHOWWINDOW: OnShowWindow(wParam != 0); return 0;
    case WM_IDLEUPDATECMDUI: OnIdleUpdateCmdUI(wParam != 0); return 0;
    case WM_SYSCOLORCHANGE: OnSysColorChange(); return 0;
    case WM_ENTERIDLE: OnEnterIdle(UINT(wParam), reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_DRAWITEM: OnDrawItem(int(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return 1;
    case WM_MEASUREITEM: OnMeasureItem(int(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return 1;
    case WM_CTLCOLOR: {
      auto* control = reinterpret_cast<CWnd*>(lParam);
      return reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<CDC*>(wParam), control, CtlColorKind(control)));
    }
    case WM_SETFONT:
      if (const auto* font = reinterpret_cast<const LogFont*>(wParam)) SetFont(*font, lParam != 0);
      return 0;
    default: return DefWindowProc(message, wParam, lParam);
  }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      SetWindowText(reinterpret_cast<const char*>(lParam));
      return 1;
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    default:
      (void)wParam;
      return 0;
  }
}

bool CWnd::PreTranslateMessage(MSG&) { return false; }

// Depth first, each child before its own children. The list is copied and each child checked
// before and after its message, because a handler may destroy windows, the child itself among
// them.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam) {
  for (CWnd* child : std::vector<CWnd*>(children_)) {
    if (!IsLiveWindow(child)) continue;
    child->SendMessage(message, wParam, lParam);
    if (IsLiveWindow(child)) child->SendMessageToDescendants(message, wParam, lParam);
  }
}

void CWnd::OnSize(UINT, int, int) {}

void CWnd::OnPaint() { CPaintDC dc(this); }

bool CWnd::OnEraseBkgnd(CDC* dc) {
  if (dc && dc->HasDevice()) dc->FillSolidRect(GetClientRect(), PixelImage::ToColor(backingFill_));
  else backing_.Fill(backingFill_);
  return true;
}

void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }

bool CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr); }

LRESULT CWnd::OnNotify(WPARAM, LPARAM) { return 0; }

bool CWnd::OnSetCursor(CWnd*, UINT, UINT) { return false; }

CPoint CWnd::ClientToScreen(CPoint p) const {
  if (WindowBackend* b = GetBackend(); b && native_) return b->MapClientToScreen(const_cast<CWnd&>(*this), p);
  // Without a native widget the corners up the parent chain add up: (5, 5) in a window at (10, 20)
  // inside a parent at (100, 50) gives (115, 75).
  for (const CWnd* w = this; w; w = w->parent_) {
    p.x += w->rect_.left;
    p.y += w->rect_.top;
  }
  return p;
}

CPoint CWnd::ScreenToClient(CPoint p) const {
  // Mapping is taken as a pure shift, so the screen place of the client origin is enough: with
  // that origin at (110, 70), (115, 75) goes back to (5, 5).
  CPoint origin = ClientToScreen(CPoint{0, 0});
  return {p.x - origin.x, p.y - origin.y};
}

CWnd* CWnd::ChildWindowFromPoint(CPoint p) const {
  for (CWnd* child : children_)
    if (child->IsWindowVisible() && child->rect_.PtInRect(p)) return child;
  return nullptr;
}

// Only a frame greys the commands nobody handles (its menus route every
// command). A menu a window or dialog shows itself returns its choice to it,
// so entries without an update handler stay as the window built them.
void CWnd::OnInitMenuPopup(CMenu* popup, UINT, bool sysMenu) {
  if (popup && !sysMenu) popup->UpdateItems(this, false);
}

bool CWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui) { return DispatchOwnCommand(id, code, ui); }

CWnd* CWnd::GetDescendantWindow(UINT id) const {
  for (CWnd* child : children_)
    if (child->id_ == id) return child;
  for (CWnd* child : children_)
    if (CWnd* found = child->GetDescendantWindow(id)) return found;
  return nullptr;
}

CWnd* CWnd::GetTopLevelParent() {
  CWnd* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

// Adding comes after removing, so a bit named in both ends up set: style 6, remove 2, add 3 gives
// 7.
void CWnd::ModifyStyle(unsigned remove, unsigned add) {
  style_ = (style_ & ~remove) | add;
  SyncNative(NativeChange::Style);
}

void CWnd::SetFont(const LogFont& font, bool redraw) {
  // hasFont_ is checked too: a first font that equals the initial value of font_ still has to
  // reach the native widget.
  if (hasFont_ && font_ == font) return;
  font_ = font;
  hasFont_ = true;
  SyncNative(NativeChange::Font);
  if (redraw) Invalidate();
}

void CWnd::OnDrawItem(int, DRAWITEMSTRUCT* item) {
  if (item && item->CtlType != ODT_MENU && item->hwndItem) item->hwndItem->DrawItem(*item);
}

void CWnd::OnMeasureItem(int id, MEASUREITEMSTRUCT* item) {
  if (!item || item->CtlType == ODT_MENU) return;
  for (CWnd* child : children_)
    if (child->id_ == UINT(id)) return child->MeasureItem(*item);
}

void CWnd::SetWindowText(std::string_view text) {
  if (text_ == text) return;
  text_ = text;
  SyncNative(NativeChange::Text);
}

void CWnd::OnSysCommand(UINT id, LPARAM) {
  // The low four bits do not take part in the choice: 0xF032 is handled as SC_MAXIMIZE, 0xF030.
  switch (id & 0xFFF0u) {
    case SC_CLOSE: SendMessage(WM_CLOSE); break;
    case SC_MAXIMIZE: ShowWindow(SW_SHOWMAXIMIZED); break;
    case SC_MINIMIZE: ShowWindow(SW_SHOWMINIMIZED); break;
    case SC_RESTORE: ShowWindow(SW_RESTORE); break;
    default: break;
  }
}

bool CWnd::ShowWindow(int command) {
  bool wasVisible = visible_;
  visible_ = command != SW_HIDE;
  // A window hidden and shown again (SW_SHOW) comes back in the state it
  // had: maximised stays maximised.
  if (command == SW_HIDE && showState_ != SW_HIDE) stateBeforeHide_ = showState_;
  if (command == SW_SHOW) {
    // Maximised (3), hidden, shown: hiding saves 3 and stores 0, SW_SHOW brings 3 back. A second
    // hide saves nothing, so it cannot overwrite the 3 with 0. On a window already shown SW_SHOW
    // keeps the state.
    if (showState_ == SW_HIDE) showState_ = stateBeforeHide_;
  } else if (command == SW_SHOWNORMAL || command == SW_RESTORE) {
    showState_ = SW_SHOWNORMAL;
  } else {
    showState_ = command;
  }
  if (visible_) style_ |= WS_VISIBLE;
  else style_ &= ~WS_VISIBLE;
  if (wasVisible != visible_ && created_) SendMessage(WM_SHOWWINDOW, visible_ ? 1 : 0);
  SyncNative(NativeChange::ShowState);
  return wasVisible;
}

bool CWnd::EnableWindow(bool enable) {
  bool wasDisabled = !enabled_;
  enabled_ = enable;
  SyncNative(NativeChange::Enabled);
  return wasDisabled;
}

void CWnd::MoveWindow(const CRect& rect, bool repaint) {
  bool resized = rect.Width() != rect_.Width() || rect.Height() != rect_.Height();
  rect_ = rect;
  SyncNative(NativeChange::Geometry);
  if (resized) NativeResized(rect.Width(), rect.Height());
  if (repaint) Invalidate();
}

CRect CWnd::GetClientRect() const {
  // Client size is what the borders and shown scroll bars leave, at least 0: without scroll bars,
  // 200 wide with borders of 4 on both sides leaves 192, and 5 wide leaves 0.
  int cx = rect_.Width() - nonClient_.left - nonClient_.right;
  int cy = rect_.Height() - nonClient_.top - nonClient_.bottom;
  if (scroll_[SB_VERT].shown) cx -= GetSystemMetrics(SM_CXVSCROLL);
  if (scroll_[SB_HORZ].shown) cy -= GetSystemMetrics(SM_CYHSCROLL);
  return {0, 0, std::max(0, cx), std::max(0, cy)};
}

// `client` is relative to the window's corner. A 200 by 150 window with client {4, 24, 196, 146}
// gets nonClient_ {4, 24, 4, 4}, which gives a client area of 192 by 122 when no scroll bar is
// shown. The borders are stored first because NativeResized computes the client size from them.
void CWnd::NativeFrameGeometry(const CRect& window, const CRect& client) {
  nonClient_ = CRect{client.left, client.top, window.Width() - client.right, window.Height() - client.bottom};
  rect_ = window;
  NativeResized(window.Width(), window.Height());
}

// Takes the outer size, keeps the corner, and works on with the client size. An unchanged client
// size ends it, so a second report of the same size sends no second WM_SIZE.
void CWnd::NativeResized(int cx, int cy) {
  rect_.right = rect_.left + std::max(0, cx);
  rect_.bottom = rect_.top + std::max(0, cy);
  CRect client = GetClientRect();
  cx = client.Width();
  cy = client.Height();
  if (clientCx_ == cx && clientCy_ == cy) return;
  clientCx_ = cx;
  clientCy_ = cy;
  // The image takes the new size when it is next drawn or shown: a window
  // laid out several times before that reshapes it once.
  invalid_ = erasePending_ = true;
  updateRect_ = GetClientRect();
  if (created_)
    SendMessage(WM_SIZE, showState_ == SW_SHOWMAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(cx, cy));
}

bool CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
  if (!placement) return false;
  *placement = placement_;
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->showCmd = showState_;
  if (showState_ == SW_SHOWNORMAL || placement_.rcNormalPosition.IsRectEmpty()) placement->rcNormalPosition = rect_;
  return true;
}

bool CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement) {
  if (!placement) return false;
  placement_ = *placement;
  // The normal rectangle is where the window stands while it is neither
  // maximised nor minimised. A maximised window keeps filling its parent
  // (moved, it would show at the normal size though counted maximised);
  // it goes there once it is normal again. A normal window goes there
  // before it is maximised, so that it returns there when restored.
  const CRect& normal = placement->rcNormalPosition;
  // A hidden window counts by the state it will return to, so one hidden while maximised is still
  // treated as maximised.
  auto zoomed = [this] {
    const int now = showState_ == SW_HIDE ? stateBeforeHide_ : showState_;
    return now == SW_SHOWMAXIMIZED || now == SW_SHOWMINIMIZED;
  };
  const bool zoomedBefore = zoomed();
  if (!normal.IsRectEmpty() && !zoomedBefore) MoveWindow(normal, false);
  ShowWindow(placement->showCmd ? placement->showCmd : SW_SHOWNORMAL);
  // Covers a window that was maximised or minimised and that ShowWindow just made normal. If it
  // stays zoomed, the rectangle is only kept in placement_.
  if (!normal.IsRectEmpty() && zoomedBefore && !zoomed()) MoveWindow(normal, false);
  return true;
}

// The new owner is in place before the old one hears WM_CAPTURECHANGED, whose lParam names the new
// owner; setting the capture again on the same window sends nothing.
CWnd* CWnd::SetCapture() {
  CWnd* old = State().capture;
  State().capture = this;
  if (WindowBackend* b = GetBackend()) b->SetNativeCapture(this);
  if (old && old != this && IsLiveWindow(old)) old->SendMessage(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(this));
  return old;
}

void CWnd::SetCursor(ClassCursor shape) {
  if (WindowBackend* b = GetBackend(); b && native_) b->SetNativeCursor(*this, shape);
}

void CWnd::SetCursor(const CursorImage& image) {
  if (WindowBackend* b = GetBackend(); b && native_) b->SetNativeCursorImage(*this, image);
}

// The buttons and Shift, Ctrl and Alt keys as the messages delivered so far left
// them: what GetKeyState tells a handler that has no mouse message at hand.
void CWnd::NoteMouseKeys(UINT message, WPARAM wParam) {
  constexpr unsigned kMouseBits = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL | MK_ALT;
  unsigned& keys = State().mouseKeys;
  if ((message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || (message >= WM_MBUTTONDOWN && message <= WM_MBUTTONDBLCLK)) {
    unsigned flags = unsigned(LOWORD(wParam));
    // A press message carries its own button; the release its absence.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) flags |= MK_LBUTTON;
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) flags |= MK_RBUTTON;
    if (message == WM_LBUTTONUP) flags &= ~unsigned(MK_LBUTTON);
    if (message == WM_RBUTTONUP) flags &= ~unsigned(MK_RBUTTON);
    keys = (keys & ~kMouseBits) | (flags & kMouseBits);
  } else if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
    const unsigned bit = wParam == VK_SHIFT ? MK_SHIFT : wParam == VK_CONTROL ? MK_CONTROL : wParam == VK_MENU ? MK_ALT : 0;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) keys |= bit;
    else keys &= ~bit;
  }
}

unsigned GetMouseKeyState() {
  const WindowSystemState& s = State();
  return s.recorded ? (s.mouseKeys & ~kKeyBits) | s.recordedKeys : s.mouseKeys;
}
void CWnd::NoteMousePosition(CPoint screen) { State().messagePos = screen; }
CPoint GetMessagePos() { return State().recorded ? State().recordedPos : State().messagePos; }
void SetRecordedInput(bool on, unsigned keys, CPoint screen) {
  WindowSystemState& s = State();
  s.recorded = on;
  s.recordedKeys = on ? keys & kKeyBits : 0;
  s.recordedPos = screen;
}
bool WaitCursorShown() { return State().waitCursors > 0; }

// Calls nest: the backend is told only at the change from 0 to 1 here and from 1 to 0 in
// EndWaitCursor.
void BeginWaitCursor() {
  if (State().waitCursors++ == 0)
    if (WindowBackend* b = GetBackend()) b->SetWaitCursor(true);
}

void EndWaitCursor() {
  if (State().waitCursors == 0) return;
  if (--State().waitCursors == 0)
    if (WindowBackend* b = GetBackend()) b->SetWaitCursor(false);
}

CWnd* CWnd::GetCapture() { return IsLiveWindow(State().capture) ? State().capture : nullptr; }

bool CWnd::ReleaseCapture() {
  // Cleared before the message goes out, so a WM_CAPTURECHANGED handler that asks GetCapture gets
  // null.
  CWnd* old = std::exchange(State().capture, nullptr);
  if (WindowBackend* b = GetBackend()) b->SetNativeCapture(nullptr);
  if (old && IsLiveWindow(old)) old->SendMessage(WM_CAPTURECHANGED, 0, 0);
  return true;
}

void CWnd::SetFocus() {
  CWnd* old = State().focus;
  // The toolkit may have moved the focus itself (a click into a control):
  // the window it gave the focus to is the one that loses it.
  if (WindowBackend* b = GetBackend())
    if (CWnd* native = b->GetFocus(); native && IsLiveWindow(native)) old = native;
  // The focus is already here: record it, but send neither WM_KILLFOCUS nor WM_SETFOCUS.
  if (old == this) {
    State().focus = this;
    return;
  }
  // The new focus is recorded before either message, so a handler can move it on by its own
  // SetFocus and the check at the end notices.
  State().focus = this;
  if (old && IsLiveWindow(old)) old->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(this));
  SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(old));
  // A window that passed the focus on (to a child) keeps it passed.
  if (State().focus == this) SyncNative(NativeChange::Focus);
}

CWnd* CWnd::GetFocus() {
  if (WindowBackend* b = GetBackend())
    if (CWnd* w = b->GetFocus()) return w;
  return State().focus;
}

void CWnd::BringWindowToTop() { SyncNative(NativeChange::Activate); }

void CWnd::SetMenu(CMenu* menu) {
  menu_ = menu;
  SyncNative(NativeChange::Menu);
}

void CWnd::SyncNative(NativeChange what) {
  if (!native_) return;
  if (WindowBackend* b = GetBackend()) b->SyncNative(*this, what);
}

PixelImage& CWnd::BackingImage() {
  CRect client = GetClientRect();
  ReshapeBacking(client.Width(), client.Height());
  return backing_;
}

void CWnd::ReshapeBacking(int cx, int cy) {
  if (backing_.Width() == cx && backing_.Height() == cy) return;
  // A device context held across a resize (a run draws through one while
  // events, a resize among them, are handled) moves to the new image; it
  // would otherwise draw into freed pixels.
  std::vector<CDC*> held;
  for (auto& dc : dcs_)
    if (dc->Image() == &backing_) {
      // Detached before ResizeKeep replaces the pixels, attached again after it; contexts on the
      // scratch image do not match and are left alone.
      dc->Detach();
      held.push_back(dc.get());
    }
  backing_.ResizeKeep(cx, cy, backingFill_);
  for (CDC* dc : held) dc->AttachImage(backing_);
}

void SetWindowDrawingDiscarded(bool discarded) { State().drawingDiscarded = discarded; }

// dcs_ owns the context and the caller gets a plain pointer, good until ReleaseDC or the end of
// the window object. The contexts sit behind unique_ptr, so growing the vector does not move them.
CDC* CWnd::GetDC() {
  auto dc = std::make_unique<CDC>();
  // With drawing discarded the context gets the shared 1 by 1 scratch image, and the backing image
  // is not even reshaped.
  dc->AttachImage(State().drawingDiscarded ? State().scratch : BackingImage());
  dcs_.push_back(std::move(dc));
  return dcs_.back().get();
}

void CWnd::ReleaseDC(CDC* dc) {
  auto it = std::find_if(dcs_.begin(), dcs_.end(), [dc](const auto& p) { return p.get() == dc; });
  if (it == dcs_.end()) return;
  dcs_.erase(it);
  PresentBacking();
}

void CWnd::InvalidateRect(const CRect* rect, bool erase) {
  CRect client = GetClientRect();
  CRect r = rect ? *rect : client;
  // Clipped to the client area. An explicit rectangle wholly outside is dropped; a null one goes
  // on even with an empty client area, so the window is still marked invalid.
  r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, client.right), std::min(r.bottom, client.bottom)};
  if (r.IsRectEmpty() && rect) return;
  // The update area is one bounding box: {10, 10, 20, 20} and then {30, 5, 40, 15} give {10, 5,
  // 40, 20}. A valid window or an empty box starts afresh.
  if (!invalid_ || updateRect_.IsRectEmpty()) updateRect_ = r;
  else
    updateRect_ = {std::min(updateRect_.left, r.left), std::min(updateRect_.top, r.top),
                   std::max(updateRect_.right, r.right), std::max(updateRect_.bottom, r.bottom)};
  invalid_ = true;
  erasePending_ = erasePending_ || erase;
  if (WindowBackend* b = GetBackend()) b->WakeQueue();
}

void CWnd::UpdateWindow() {
  if (invalid_ && created_) SendMessage(WM_PAINT);
}

void CWnd::PresentBacking(const CRect* rect) {
  WindowBackend* b = GetBackend();
  if (!native_ || !b) return;
  if (rect && rect->IsRectEmpty()) return;
  // A run draws a few pixels at every point: the screen takes them as one
  // copy, at the queue's next pump.
  if (!presentPending_) {
    // The first request queues the window and wakes the queue; later ones until FlushPresents only
    // widen the area, so the window is listed once.
    presentPending_ = true;
    presentWhole_ = !rect;
    if (rect) presentRect_ = *rect;
    State().presentPending.push_back(this);
    b->WakeQueue();
    return;
  }
  if (!rect) presentWhole_ = true;
  if (presentWhole_) return;
  presentRect_ = CRect{std::min(presentRect_.left, rect->left), std::min(presentRect_.top, rect->top),
                       std::max(presentRect_.right, rect->right), std::max(presentRect_.bottom, rect->bottom)};
}

void CWnd::FlushPresents() {
  WindowBackend* b = GetBackend();
  // The list is taken whole, and each flag cleared before the repaint, so a present asked for
  // meanwhile queues anew for the next flush.
  std::vector<CWnd*> pending = std::exchange(State().presentPending, {});
  for (CWnd* w : pending) {
    if (!IsLiveWindow(w) || !w->presentPending_) continue;
    w->presentPending_ = false;
    if (b && w->native_) b->RepaintNative(*w, w->presentWhole_ ? nullptr : &w->presentRect_);
  }
}

UINT CWnd::SetTimer(UINT id, UINT milliseconds) {
  auto& timers = State().timers;
  // A known id is restarted with the new interval, not added twice; clearing dueSet makes
  // FireDueTimers arm it afresh.
  for (TimerEntry& t : timers)
    if (t.window == this && t.id == id) {
      t.interval = milliseconds;
      t.dueSet = false;
      if (WindowBackend* b = GetBackend()) b->StartTimer(*this, id, milliseconds);
      return id;
    }
  timers.push_back({this, id, milliseconds, 0, false});
  if (WindowBackend* b = GetBackend()) b->StartTimer(*this, id, milliseconds);
  return id;
}

bool CWnd::KillTimer(UINT id) {
  auto& timers = State().timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.window == this && t.id == id; });
  if (it == timers.end()) return false;
  timers.erase(it);
  if (WindowBackend* b = GetBackend()) b->StopTimer(*this, id);
  return true;
}

bool HasTimer(const CWnd* window, UINT id) {
  for (const TimerEntry& t : State().timers)
    if (t.window == window && t.id == id) return true;
  return false;
}

// Fires timers by hand from the caller's clock. With interval 50, a call at 1000 only arms the
// timer for 1050, one at 1040 does nothing, one at 1070 fires and sets 1120. Missed periods are
// not made up.
int FireDueTimers(std::uint32_t nowMs) {
  int fired = 0;
  // Copy: a timer handler may set or kill timers.
  std::vector<TimerEntry> timers = State().timers;
  for (const TimerEntry& t : timers) {
    auto& live = State().timers;
    // Looked up again for each copy, since an earlier handler may have killed the timer or its
    // window; such entries are skipped.
    auto it = std::find_if(live.begin(), live.end(), [&](const TimerEntry& e) { return e.window == t.window && e.id == t.id; });
    if (it == live.end()) continue;
    if (!it->dueSet) {
      it->due = nowMs + it->interval;
      it->dueSet = true;
      continue;
    }
    // The signed difference survives the wrap of the 32-bit clock: due 4294967290 and now 4 differ
    // by 10, so the timer fires.
    if (std::int32_t(nowMs - it->due) < 0) continue;
    // Updated before the handler runs, because the handler may change the list and leave `it`
    // invalid.
    it->due = nowMs + it->interval;
    ++fired;
    t.window->SendMessage(WM_TIMER, t.id);
  }
  return fired;
}

// ---------------------------------------------------------------- CPaintDC

CPaintDC::CPaintDC(CWnd* window) : window_(window) {
  AttachImage(window->BackingImage());
  // The erase request is read before the window is validated, and the erase then runs through this
  // context.
  bool erase = window->ErasePending();
  window->ValidatePaint();
  if (erase) window->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this)));
}

CPaintDC::~CPaintDC() {
  Detach();  // finish drawing before the image is shown
  window_->PresentBacking();
}

// ---------------------------------------------------------------- queue

bool PostMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam) {
  // No check of the window here: DispatchMessage drops the message if the window is not live by
  // then, and ForgetWindow drops it when the window goes.
  State().posted.push_back({window, message, wParam, lParam});
  if (WindowBackend* b = GetBackend()) b->WakeQueue();
  return true;
}

// Never waits. With `remove` false the message stays at the front; on an empty queue `msg` is left
// as it was.
bool PeekMessage(MSG& msg, bool remove) {
  auto& q = State().posted;
  if (q.empty()) return false;
  msg = q.front();
  if (remove) q.pop_front();
  return true;
}

LRESULT DispatchMessage(const MSG& msg) {
  if (msg.message == WM_QUIT) return 0;
  if (!CWnd::IsLiveWindow(msg.hwnd)) return 0;
  return msg.hwnd->SendMessage(msg.message, msg.wParam, msg.lParam);
}

void PostQuitMessage(int code) {
  State().quitPosted = true;
  State().quitCode = code;
  if (WindowBackend* b = GetBackend()) b->QuitEventLoop(code);
}

bool QuitPosted(int* code) {
  if (code) *code = State().quitCode;
  return State().quitPosted;
}

void ClearQuit() {
  State().quitPosted = false;
  State().quitCode = 0;
}

namespace {
// A window is painted only while it and every window above it are shown,
// as the screen would show it; a batch run, whose main window is never
// shown, paints nothing it does not draw itself.
bool ShownWithItsParents(const CWnd* window) {
  for (const CWnd* w = window; w; w = w->GetParent())
    if (!w->IsWindowVisible()) return false;
  return true;
}
}  // namespace

void PaintPendingWindows() {
  // A snapshot, since paint handlers may create or destroy windows; a window created meanwhile
  // waits for the next pass. The set has no order, so painting must not depend on parents coming
  // first.
  std::vector<const CWnd*> windows(State().live.begin(), State().live.end());
  for (const CWnd* w : windows) {
    CWnd* window = const_cast<CWnd*>(w);
    if (CWnd::IsLiveWindow(window) && window->NeedsPaint() && ShownWithItsParents(window)) window->UpdateWindow();
  }
  CWnd::FlushPresents();
}

int PumpPostedMessages() {
  int delivered = 0;
  MSG msg;
  // Only what was posted before the pump started: a handler that posts again
  // is served by the next pump, so this always ends.
  size_t budget = State().posted.size();
  // With 3 messages posted and a handler posting a fourth, 3 are delivered and the fourth waits.
  // PeekMessage can still fail earlier, when a handler empties the queue by pumping or discarding.
  while (budget-- > 0 && PeekMessage(msg)) {
    ++delivered;
    // A key posted while a run polls for keys (Esc posted to stop it) is
    // the poll's key, whoever pumps the queue meanwhile.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && KeyCaptureActive()) {
      // The key goes to the poll in place of its window, and still counts as delivered.
      CaptureKeyPress(int(msg.wParam));
      continue;
    }
    if (CWinApp* app = CWinApp::Current()) app->PumpMessage(msg);
    else DispatchMessage(msg);
  }
  PaintPendingWindows();
  return delivered;
}

size_t PostedMessageCount() { return State().posted.size(); }
void DiscardPostedMessages() { State().posted.clear(); }

}  // namespace kv::platform
