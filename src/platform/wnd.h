// Window objects. A CWnd is a plain C++ object first: its message handlers,
// commands, timers, children and backing image exist without any native
// widget. Creating the window (`CreateWindowObj`) makes it a live window of
// the window system; when a native backend is installed it also gets its
// native widget. Messages reach it through `SendMessage` (a direct call of
// `WindowProc`) or `PostMessage` (queued, delivered by the message pump).
// Each window draws into its own persistent backing image; the screen only
// ever copies that image.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cmd_target.h"
#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "platform/window_backend.h"
#include "platform/window_class.h"
#include "platform/window_types.h"

namespace kv::platform {

class CMenu;

// Window styles our windows and controls understand.
enum : unsigned {
  WS_CHILD = 0x40000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
  WS_MAXIMIZE = 0x01000000u, WS_OVERLAPPEDWINDOW = 0x00CF0000u, WS_CLIPSIBLINGS = 0x04000000u,
  WS_BORDER = 0x00800000u, WS_VSCROLL = 0x00200000u, WS_HSCROLL = 0x00100000u, WS_TABSTOP = 0x00010000u,
  WS_GROUP = 0x00020000u, WS_POPUP = 0x80000000u,
  // button styles (low bits)
  BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3, BS_RADIOBUTTON = 4,
  BS_AUTORADIOBUTTON = 9, BS_GROUPBOX = 7, BS_OWNERDRAW = 11, BS_TYPEMASK = 0xf,
  // edit styles
  ES_MULTILINE = 0x4, ES_READONLY = 0x800, ES_AUTOHSCROLL = 0x80, ES_AUTOVSCROLL = 0x40, ES_PASSWORD = 0x20,
  // combo box and list box styles
  CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3, CBS_SORT = 0x100, LBS_SORT = 2, LBS_MULTIPLESEL = 8, LBS_USETABSTOPS = 0x80, LBS_EXTENDEDSEL = 0x800,
  // static styles
  SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_ICON = 3, SS_NOPREFIX = 0x80,
};
// Scroll-bar control styles (class "ScrollBar").
enum : unsigned { SBS_HORZ = 0, SBS_VERT = 1 };
// Frames only: the window takes files dropped on it (WM_DROPFILES).
constexpr unsigned WS_ACCEPTFILES = 0x00000010u;

// Owner-drawn controls and menu items: the owner (the control's parent, the
// window a popup menu is shown for) is asked for each item's size
// (WM_MEASUREITEM) and draws it through the context it is handed
// (WM_DRAWITEM). By default a control draws and measures itself.
enum : UINT { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4 };
enum : UINT { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum : UINT {
  ODS_SELECTED = 1, ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8, ODS_FOCUS = 0x10, ODS_COMBOBOXEDIT = 0x1000,
};
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  int itemID = -1;  // the list entry; -1 for a button, or a combo box's empty field
  UINT itemAction = ODA_DRAWENTIRE;
  UINT itemState = 0;
  CWnd* hwndItem = nullptr;  // the control (null for a menu item)
  CDC* hDC = nullptr;
  CRect rcItem;
  std::intptr_t itemData = 0;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  int itemID = -1;  // -1: a combo box's selection field
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  std::intptr_t itemData = 0;
};
// What WM_CTLCOLOR asks about (the parent chooses a control's text and
// background colours through the context it is handed).
enum : UINT {
  CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3, CTLCOLOR_DLG = 4,
  CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6,
};
// Combo and list box styles of owner-drawn entries.
enum : unsigned { CBS_OWNERDRAWFIXED = 0x10, CBS_HASSTRINGS = 0x200, LBS_OWNERDRAWFIXED = 0x10 };

// WM_SIZE types.
enum : UINT { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Scroll bars: the window's own (SB_HORZ, SB_VERT, shown by WS_HSCROLL and
// WS_VSCROLL beside the client area) or a scroll-bar control (SB_CTL).
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
// WM_HSCROLL/WM_VSCROLL codes (low word of wParam; the position is the high word).
enum : UINT {
  SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
  SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8,
};
enum : UINT { SIF_RANGE = 1, SIF_PAGE = 2, SIF_POS = 4, SIF_DISABLENOSCROLL = 8, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17 };
struct SCROLLINFO {
  UINT fMask = SIF_ALL;
  int nMin = 0, nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};
// One scroll bar's state. A window's bar is shown while there is something
// to scroll (the range is larger than the page), or always with
// SIF_DISABLENOSCROLL (then disabled while there is nothing to scroll).
struct ScrollBarState {
  int min = 0, max = 0;
  UINT page = 0;
  int pos = 0, trackPos = 0;
  bool shown = false;
  bool enabled = true;
  bool keepShown = false;  // SIF_DISABLENOSCROLL was given
  // The highest position the thumb can take.
  int MaxPos() const;
  bool CanScroll() const;
};

// System metrics (GetSystemMetrics).
enum : int {
  SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4, SM_CXBORDER = 5,
  SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CYMENU = 15,
  SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXEDGE = 45, SM_CYEDGE = 46,
};
int GetSystemMetrics(int index);
// The desktop without the task bar (SPI_GETWORKAREA); 1024 x 768 without a screen.
CRect GetWorkArea();
// The window manager's frame around a top-level window: how far it reaches
// beyond the window's rectangle on each side (left, top, right, bottom);
// all 0 without one.
CRect GetFrameExtents();
// Test hook: the work area GetWorkArea reports; an empty rectangle gives
// the screen's again.
void SetWorkAreaForTest(const CRect& area);

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // --- creation and destruction ---
  // Makes the object a live window of class `className` (which chooses the
  // native widget). Sends WM_CREATE; a handler answering -1 fails the creation.
  bool CreateWindowObj(std::string_view className, std::string_view text, unsigned style, const CRect& rect,
                       CWnd* parent, UINT id);
  // Sends WM_DESTROY to the children and the window, removes the native
  // widget, then calls PostNcDestroy (where frames delete themselves).
  virtual bool DestroyWindow();
  bool IsWindow() const { return created_; }
  virtual void PostNcDestroy() {}

  // --- messages ---
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  static void NoteMouseKeys(UINT message, WPARAM wParam);
  static void NoteMousePosition(CPoint screen);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's own message filter (accelerators of the window kind).
  virtual bool PreTranslateMessage(MSG& msg);
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // One handler per message. Defaults do what an unhandled message does.
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnPaint();
  virtual bool OnEraseBkgnd(CDC* dc);
  virtual void OnClose();
  virtual bool OnQueryEndSession() { return true; }
  virtual void OnTimer(UINT id) { (void)id; }
  // WM_COMMAND: the command id in the low word, the notification code high.
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
  // A system command: the window closes (WM_CLOSE), maximises, minimises or
  // is restored unless the override does something else.
  virtual void OnSysCommand(UINT id, LPARAM lParam);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags) { (void)key, (void)repeat, (void)flags; }
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags) { (void)key, (void)repeat, (void)flags; }
  virtual void OnChar(UINT ch, UINT repeat, UINT flags) { (void)ch, (void)repeat, (void)flags; }
  virtual void OnMouseMove(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnLButtonDown(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnLButtonUp(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnLButtonDblClk(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnRButtonDown(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnRButtonUp(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnRButtonDblClk(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnMButtonDown(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnMButtonUp(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual void OnMButtonDblClk(UINT flags, CPoint p) { (void)flags, (void)p; }
  virtual bool OnMouseWheel(UINT flags, int delta, CPoint p) { (void)flags, (void)delta, (void)p; return false; }
  // Scroll-bar input: the code, the thumb position of SB_THUMBTRACK and
  // SB_THUMBPOSITION, and the scroll-bar control (null for the window's own bars).
  virtual void OnHScroll(UINT code, UINT pos, CWnd* bar) { (void)code, (void)pos, (void)bar; }
  virtual void OnVScroll(UINT code, UINT pos, CWnd* bar) { (void)code, (void)pos, (void)bar; }
  virtual bool OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  virtual void OnDropFiles(const std::vector<std::string>& paths) { (void)paths; }
  virtual void OnInitMenu(CMenu* menu) { (void)menu; }
  virtual void OnInitMenuPopup(CMenu* popup, UINT index, bool sysMenu);
  virtual void OnMenuSelect(UINT id, UINT flags, CMenu* menu) { (void)id, (void)flags, (void)menu; }
  virtual void OnSetFocus(CWnd* old) { (void)old; }
  virtual void OnKillFocus(CWnd* next) { (void)next; }
  virtual void OnActivate(UINT state, CWnd* other) { (void)state, (void)other; }
  virtual void OnMDIActivate(bool activate, CWnd* activated, CWnd* deactivated) {
    (void)activate, (void)activated, (void)deactivated;
  }
  virtual void OnShowWindow(bool show) { (void)show; }
  virtual void OnIdleUpdateCmdUI(bool disableIfNoHandler) { (void)disableIfNoHandler; }
  virtual void OnSysColorChange() {}
  virtual void OnEnterIdle(UINT reason, CWnd* window) { (void)reason, (void)window; }
  // An owner-drawn control or menu item of this window is drawn or measured;
  // by default a control does it itself (DrawItem, MeasureItem).
  virtual void OnDrawItem(int id, DRAWITEMSTRUCT* item);
  virtual void OnMeasureItem(int id, MEASUREITEMSTRUCT* item);
  // A control of this window is about to be drawn: the handler may set the
  // context's text colour (SetTextColor) and background colour (SetBkColor)
  // and return a brush for the control's background. Null: the defaults.
  virtual CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT what) { (void)dc, (void)control, (void)what; return nullptr; }
  // An owner-drawn control draws and measures itself when its owner leaves
  // it the work.
  virtual void DrawItem(DRAWITEMSTRUCT& item) { (void)item; }
  virtual void MeasureItem(MEASUREITEMSTRUCT& item) { (void)item; }

  // Command routing: this window's table, then (for child windows) nothing
  // more; frames extend the route.
  bool OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

  // --- attributes ---
  const std::string& ClassName() const { return className_; }
  UINT GetDlgCtrlID() const { return id_; }
  void SetDlgCtrlID(UINT id) { id_ = id; }
  CWnd* GetParent() const { return parent_; }
  const std::vector<CWnd*>& Children() const { return children_; }
  CWnd* GetDescendantWindow(UINT id) const;
  CWnd* GetTopLevelParent();
  unsigned GetStyle() const { return style_; }
  void ModifyStyle(unsigned remove, unsigned add);
  void SetWindowText(std::string_view text);
  // The font a control shows its text in (WM_SETFONT); none set: the
  // dialog's or the toolkit's.
  virtual void SetFont(const LogFont& font, bool redraw = true);
  const LogFont* GetFont() const { return hasFont_ ? &font_ : nullptr; }
  const std::string& GetWindowText() const { return text_; }
  bool IsWindowVisible() const { return visible_; }
  virtual bool ShowWindow(int command);
  int ShowState() const { return showState_; }
  bool IsZoomed() const { return showState_ == SW_SHOWMAXIMIZED; }
  bool IsIconic() const { return showState_ == SW_SHOWMINIMIZED; }
  bool IsWindowEnabled() const { return enabled_; }
  bool EnableWindow(bool enable = true);
  // Position relative to the parent's client area (a framed window's whole
  // rectangle, its caption and border included), and the client size.
  void MoveWindow(const CRect& rect, bool repaint = true);
  void MoveWindow(int x, int y, int w, int h, bool repaint = true) { MoveWindow(CRect{x, y, x + w, y + h}, repaint); }
  CRect GetWindowRect() const { return rect_; }
  // The window less its caption and border and its own scroll bars.
  CRect GetClientRect() const;
  bool GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  bool SetWindowPlacement(const WINDOWPLACEMENT* placement);
  // Screen and client coordinates (through the native window when there is
  // one, else from the rectangles of the window and its parents).
  CPoint ClientToScreen(CPoint p) const;
  CPoint ScreenToClient(CPoint p) const;
  // The visible child whose rectangle holds a client point, or null.
  CWnd* ChildWindowFromPoint(CPoint p) const;
  void SetFocus();
  static CWnd* GetFocus();
  // Mouse capture: every mouse message goes to this window, wherever the
  // mouse is, until the capture is released (drags). The window that loses
  // the capture gets WM_CAPTURECHANGED.
  CWnd* SetCapture();
  static CWnd* GetCapture();
  static bool ReleaseCapture();
  // The mouse cursor over this window (a window starts with its class's);
  // set it again from WM_SETCURSOR to change it while the mouse moves.
  void SetCursor(ClassCursor shape);
  void SetCursor(const CursorImage& image);
  void BringWindowToTop();

  // --- scroll bars (SB_HORZ, SB_VERT, or SB_CTL on a scroll-bar control) ---
  int SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw = true);
  bool GetScrollInfo(int bar, SCROLLINFO& info, UINT mask = SIF_ALL) const;
  int SetScrollPos(int bar, int pos, bool redraw = true);
  int GetScrollPos(int bar) const;
  void SetScrollRange(int bar, int min, int max, bool redraw = true);
  void GetScrollRange(int bar, int* min, int* max) const;
  void ShowScrollBar(int bar, bool show = true);
  bool EnableScrollBar(int bar, bool enable = true);
  const ScrollBarState& ScrollBar(int bar) const { return scroll_[bar == SB_VERT ? 1 : bar == SB_CTL ? 2 : 0]; }
  // The thumb is being dragged to `pos` (the backend reports it; SIF_TRACKPOS).
  void NativeScrollTrack(int bar, int pos) { scroll_[bar == SB_VERT ? 1 : bar == SB_CTL ? 2 : 0].trackPos = pos; }
  // Moves the client area's pixels by (dx, dy) inside `rect` (null: all of
  // it); the area uncovered is invalidated.
  void ScrollWindow(int dx, int dy, const CRect* rect = nullptr);

  // --- the caret: one for the whole program, owned by one window ---
  // A solid caret of the given size (hidden until ShowCaret).
  void CreateSolidCaret(int width, int height);
  // Shows or hides the caret when this window owns it; hides nest.
  void ShowCaret();
  void HideCaret();
  static void DestroyCaret();
  static void SetCaretPos(CPoint p);
  static CPoint GetCaretPos();
  struct CaretState {
    CWnd* owner = nullptr;
    CRect rect;      // client coordinates of the owner
    int hidden = 1;  // shown while 0
  };
  static const CaretState& Caret();

  // --- drawing ---
  // The persistent backing image, sized to the client area. It is made on
  // first use: most windows of a batch run, and the covered frames of an
  // interactive one, never draw, and a screen-sized image per window was
  // most of the start-up time.
  PixelImage& BackingImage();
  // A context drawing on the backing image; ReleaseDC copies the result to
  // the screen.
  CDC* GetDC();
  void ReleaseDC(CDC* dc);
  void Invalidate(bool erase = true) { InvalidateRect(nullptr, erase); }
  void InvalidateRect(const CRect* rect, bool erase = true);
  // Sends WM_PAINT at once when part of the window is invalid.
  void UpdateWindow();
  // The area invalidated since the last paint (the client area when the
  // whole window is invalid); empty when nothing is.
  CRect GetUpdateRect() const { return invalid_ ? updateRect_ : CRect{}; }
  bool NeedsPaint() const { return invalid_; }
  bool ErasePending() const { return erasePending_; }
  void ValidatePaint() {
    invalid_ = false;
    erasePending_ = false;
    updateRect_ = {};
  }
  // Backing image changed inside `rect` (null: all): copy it to the screen.
  // The copies asked for until the queue is next served go as one.
  void PresentBacking(const CRect* rect = nullptr);
  // Hands the gathered copies to the screen (the queue's pumps do).
  static void FlushPresents();
  // Background colour the backing image gets when it grows.
  void SetBackingFill(COLORREF color) { backingFill_ = PixelImage::FromColor(color); }

  // --- timers by (window, id) ---
  UINT SetTimer(UINT id, UINT milliseconds);
  bool KillTimer(UINT id);

  // --- menus (top-level windows) ---
  CMenu* GetMenu() const { return menu_; }
  void SetMenu(CMenu* menu);

  // --- native side ---
  void* Native() const { return native_; }
  void SetNative(void* native) { native_ = native; }
  // The backend reports a new client size or show state of the native widget.
  // (cx, cy) is the whole window, its own scroll bars included.
  void NativeResized(int cx, int cy);
  // A framed window (a document window with its own caption and border)
  // has the rectangle `window` in its parent, and its client area lies at
  // `client` inside it (window coordinates).
  void NativeFrameGeometry(const CRect& window, const CRect& client);
  void NativeShowStateChanged(int state) { showState_ = state; }
  // The user (through the window manager) moved the window.
  void NativeMoved(int x, int y) { rect_ = CRect{x, y, x + rect_.Width(), y + rect_.Height()}; }
  void NativeTextChanged(std::string_view text) { text_ = text; }
  // Tells the native widget what changed.
  void SyncNative(NativeChange what);

  // Windows alive right now (a posted message to a dead one is dropped).
  static bool IsLiveWindow(const CWnd* window);
  static std::vector<const CWnd*> LiveWindows();

 protected:
  virtual void OnChildAdded(CWnd* child) { (void)child; }
  virtual void OnChildRemoved(CWnd* child) { (void)child; }
  void RemoveChild(CWnd* child);

  std::string className_;
  std::string text_;
  unsigned style_ = 0;
  UINT id_ = 0;
  CWnd* parent_ = nullptr;
  std::vector<CWnd*> children_;
  CRect rect_;
  // The caption and border around the client area: the widths of the
  // non-client area on the left, top, right and bottom.
  CRect nonClient_;
  bool created_ = false;
  bool visible_ = false;
  bool enabled_ = true;
  int showState_ = SW_HIDE;
  int stateBeforeHide_ = SW_SHOWNORMAL;  // what SW_SHOW brings back
  bool invalid_ = false;
  bool erasePending_ = false;
  bool destroying_ = false;
  CMenu* menu_ = nullptr;
  LogFont font_;
  bool hasFont_ = false;
  PixelImage backing_;
  // Resizes the backing image; the contexts drawing on it follow it.
  void ReshapeBacking(int cx, int cy);
  int clientCx_ = 0, clientCy_ = 0;  // client size last announced by WM_SIZE
  std::uint32_t backingFill_ = 0xffffffffu;
  void* native_ = nullptr;
  CDC* openDc_ = nullptr;
  std::vector<std::unique_ptr<CDC>> dcs_;
  WINDOWPLACEMENT placement_;
  CRect updateRect_;
  // What the backing image changed in since the last copy to the screen.
  bool presentPending_ = false;
  bool presentWhole_ = false;
  CRect presentRect_;
  ScrollBarState scroll_[3];  // horizontal, vertical, control

 private:
  void ScrollBarChanged(int bar, bool redraw);
};

// The context of a paint pass: draws on the backing image, erases first when
// an erase is pending, and presents the image when it ends.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;

 private:
  CWnd* window_;
};

// Every WM_COMMAND a window receives (a menu choice, an accelerator, a
// control's notification) is shown to the observer first: the walkthrough
// recorder and the window tests watch the commands the user gives with it.
using CommandObserver = std::function<void(CWnd& window, UINT id, UINT code)>;
// Installs an observer (empty: none); returns the previous one.
CommandObserver SetCommandObserver(CommandObserver observer);

// The wait cursor over every window while long work runs; calls nest.
void BeginWaitCursor();
void EndWaitCursor();
bool WaitCursorShown();
// GetKeyState of the mouse buttons and of Shift, Ctrl and Alt, as MK_ bits: the
// state the mouse and key messages delivered so far leave.
unsigned GetMouseKeyState();
// The screen point of the last mouse message (GetMessagePos): where the
// mouse is while WM_SETCURSOR, which carries no point, is handled.
CPoint GetMessagePos();
// While a walkthrough plays, the Shift, Ctrl and Alt state (MK_ bits) and
// the pointer position it recorded stand for the keyboard's and the
// mouse's: in the key bits of every mouse message, in GetMouseKeyState and
// in GetMessagePos. Off: the real ones again.
void SetRecordedInput(bool on, unsigned keys = 0, CPoint screen = {});

// --- the message queue ---
bool PostMessage(CWnd* window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Takes the next posted message; false when the queue is empty.
bool PeekMessage(MSG& msg, bool remove = true);
// Delivers a message (dropped when its window is gone).
LRESULT DispatchMessage(const MSG& msg);
// Posts WM_QUIT: the message loop ends with this code.
void PostQuitMessage(int code);
bool QuitPosted(int* code = nullptr);
void ClearQuit();
// Paints every live window with an invalid area (WM_PAINT comes last, after
// the posted messages, as on the system we mirror).
void PaintPendingWindows();
// A batch run shows no window: drawing through a window's context then
// lands in a one-pixel scratch picture (text is still measured with the
// window's fonts), and no window makes a picture nobody looks at.
void SetWindowDrawingDiscarded(bool discarded);
// Delivers every posted message through the application filter, then paints.
// Returns the number of messages delivered.
int PumpPostedMessages();
size_t PostedMessageCount();
void DiscardPostedMessages();

// --- timers ---
// Delivers WM_TIMER for every timer due at `nowMs` (for runs without a
// backend; the backend fires timers itself). Returns the number fired.
int FireDueTimers(std::uint32_t nowMs);
bool HasTimer(const CWnd* window, UINT id);

}  // namespace kv::platform
