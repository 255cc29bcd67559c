// The narrow interface through which the plain window system reaches a
// native toolkit. The native backend installs one at start-up; with none
// installed, window objects stay plain objects: messages, commands, timers
// (fired by hand), dialogs (answered by the modal runner) and backing images
// all work, nothing is shown and nothing is drawn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window_class.h"
#include "platform/window_types.h"

namespace kv::platform {

class CDialog;
class CMenu;
class PixelImage;
class RenderDevice;
struct PageSetup;

// Synthetic user input (see InjectMouse).
enum class MouseAction { Move, Press, Release, Click, DoubleClick, Wheel };
enum class MouseButton { None, Left, Right, Middle };

// What changed on a window object that its native widget must follow.
enum class NativeChange {
  Text, Visible, Enabled, Geometry, Check, Items, Selection, Range, Menu, Focus,
  Activate, ShowState, Panes, Style, ScrollBars, Font, Colors, Docking,
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  virtual bool CreateNative(CWnd& window) = 0;
  virtual void DestroyNative(CWnd& window) = 0;
  virtual void SyncNative(CWnd& window, NativeChange what) = 0;
  // The backing image of the window changed inside `rect` (null: all of it).
  virtual void RepaintNative(CWnd& window, const CRect* rect) = 0;

  // Posted messages are waiting: drain them soon from the event loop.
  virtual void WakeQueue() = 0;
  virtual void StartTimer(CWnd& window, UINT id, UINT milliseconds) = 0;
  virtual void StopTimer(CWnd& window, UINT id) = 0;

  virtual std::unique_ptr<RenderDevice> CreateImageDevice(PixelImage& image) = 0;
  // A printer document; with no printer the pages go to a PDF file.
  virtual std::unique_ptr<RenderDevice> CreatePrinterDevice(const std::string& pdfPath) = 0;
  // A printer document on the chosen printer, paper and orientation (the
  // PDF file of the choice when no printer is named).
  virtual std::unique_ptr<RenderDevice> CreatePageDevice(const PageSetup& setup) = 0;
  // The printers the system offers (often none).
  virtual std::vector<std::string> PrinterNames() = 0;

  // Runs the dialog's native modal loop until EndModal; returns its result.
  virtual int RunModal(CDialog& dialog) = 0;
  virtual void EndModal(CDialog& dialog, int result) = 0;
  // Shows a popup menu at screen point; returns the chosen command or 0.
  virtual UINT TrackPopupMenu(CMenu& menu, CPoint screen, CWnd* owner) = 0;
  // A popup menu is open and takes the keyboard.
  virtual bool PopupMenuOpen() = 0;
  // How many menus are open one inside the other: a menu of the menu bar
  // or a context menu is 1, each submenu shown from it one more.
  virtual int PopupMenuDepth() = 0;
  // The screen rectangle of the open menu that holds the keyboard (the
  // innermost); false when none is open.
  virtual bool PopupMenuRect(CRect& screen) = 0;
  // A tool bar button's rectangle in the bar's client area on screen.
  virtual bool ToolBarItemRect(CWnd& bar, int index, CRect& client) = 0;
  // A list box item's rectangle in the list's client area as it is shown
  // now (after the user's scrolling), or a tab's in its tab control; false
  // for an item the control lacks.
  virtual bool ListBoxItemRect(CWnd& list, int index, CRect& client) = 0;
  // The screen rectangle of the item at `position` of the window's menu bar,
  // and of the open menu that holds the keyboard (the innermost); false when
  // there is no such item or the menu is one the layer lays out itself.
  virtual bool MenuBarItemRect(CWnd& frame, int position, CRect& screen) = 0;
  virtual bool PopupMenuItemRect(int position, CRect& screen) = 0;

  // Event processing: one pass over what is pending, or wait for one event.
  virtual void ProcessPendingEvents() = 0;
  // How many event loops run one inside the other (the main loop, a modal
  // dialog's, a menu's); a handler that pumps pending events while it waits
  // runs no loop of its own.
  virtual int EventLoopLevel() = 0;
  // The window the program made active last is active before the program
  // goes on: on an X server the server, and a window manager, give the
  // activation some time after it was asked for (waited for within a bound;
  // not while a modal dialog holds the window back). False, with nothing
  // done, when the event being handled came from such a wait's own pass
  // over the events: the program is in the middle of what it does, and the
  // caller comes back later.
  virtual bool SettleActivation() = 0;
  virtual void WaitForEvents() = 0;
  virtual int RunEventLoop() = 0;
  virtual void QuitEventLoop(int code) = 0;

  // A system metric (GetSystemMetrics), 0 for one the toolkit does not know.
  virtual int SystemMetric(int index) = 0;
  // The caret moved, changed size, or was shown or hidden: `before` is where
  // it was drawn (client coordinates of `owner`, empty when nowhere).
  virtual void CaretChanged(CWnd* owner, const CRect& before) = 0;
  // The system beep. The backend counts the beeps it sounded: an offscreen
  // toolkit is silent, so the count is what tests can hear.
  virtual void Beep() = 0;
  int BeepsSounded() const { return beeps_; }
  virtual CRect ScreenRect() = 0;
  virtual CRect WorkArea() = 0;
  // How far the window manager's frame (caption and borders) reaches
  // beyond a top-level window on each side, as it frames the main window;
  // empty while no window manager frames it.
  virtual CRect FrameExtents() = 0;
  // System colours by the rows of the colour table (0 window, 1 button face,
  // 2 button text, 3 window frame, 4 button shadow, 5 button highlight).
  virtual COLORREF SystemColor(int which) = 0;
  virtual CWnd* GetFocus() = 0;
  virtual void SetFocus(CWnd& window) = 0;
  virtual CPoint GetCursorPos() = 0;
  // Mouse cursors: a window's own, and the wait cursor over all windows.
  virtual void SetNativeCursor(CWnd& window, ClassCursor shape) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // A cursor of the program's own pictures (made once per id and kept).
  virtual void SetNativeCursorImage(CWnd& window, const CursorImage& image) = 0;
  // The cursor the mouse shows over the window; for Image, the picture's id.
  virtual ClassCursor NativeCursor(CWnd& window) = 0;
  virtual int NativeCursorImage(CWnd& window) = 0;
  // The mouse goes to this window only (null: as usual again).
  virtual void SetNativeCapture(CWnd* window) = 0;
  // The clipboard: text, and pictures (a bitmap of a window).
  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual std::string GetClipboardText() = 0;
  virtual bool SetClipboardImage(const PixelImage& image) = 0;
  virtual bool GetClipboardImage(PixelImage& image) = 0;
  // Whether the clipboard holds a picture (cheap: nothing is converted).
  virtual bool ClipboardHasImage() = 0;
  // Counts every change of the clipboard's content, by this program or
  // another: a copy remembers it to know later whether it is still the
  // clipboard's newest content.
  virtual unsigned ClipboardChangeCount() = 0;
  // A point of the window's client area in screen coordinates.
  virtual CPoint MapClientToScreen(CWnd& window, CPoint client) = 0;

  // Single instance: true when another copy with this key runs (it was asked
  // to come forward); otherwise this copy now answers the key.
  virtual bool ActivatePreviousInstance(const std::string& key) = 0;
  // Writes what the window shows on screen (frame, menus, children) to a PNG.
  virtual bool GrabWindowToPng(CWnd& window, const std::string& path) = 0;
  virtual bool SaveImagePng(const PixelImage& image, const std::string& path) = 0;
  // Reads a picture file (BMP, PNG, GIF, JPEG: the format by its content);
  // false when the file is missing or not a picture the toolkit reads.
  virtual bool ReadImageFile(const std::string& path, PixelImage& image) = 0;
  // The title (or text) the window shows on screen.
  virtual std::string NativeWindowText(CWnd& window) = 0;
  // The text of the tool tip on the screen now, "" when none shows.
  virtual std::string ShownToolTip() = 0;
  // What the window shows on screen (with its children), as pixels.
  virtual bool GrabWindowImage(CWnd& window, PixelImage& image) = 0;
  // The window system's own handle (an X window) of the top-level window
  // that shows `window`, 0 while it has none, and where the window's client
  // area begins in it: the windows inside a top-level window are drawn by
  // the toolkit into that one, while the window system (and a window
  // manager) places the top-level window itself.
  virtual unsigned long NativeWindowHandle(CWnd& window, CPoint& clientOffset) = 0;

  // Input as the user's hands give it, through the toolkit's own event path:
  // the walkthrough player and the window tests drive the program with it.
  // A key goes to `target` (which takes the focus), or with none to the
  // focus window; `queued` delivers it on the event loop's next pass, as a
  // key pressed while the program is busy.
  virtual bool InjectKey(CWnd* target, int key, unsigned modifiers, bool queued) = 0;
  // A key held down: it repeats `repeats` times (each press marked as a
  // repeat, KF_REPEAT) before it is released.
  virtual bool InjectHeldKey(CWnd* target, int key, unsigned modifiers, int repeats, bool queued) = 0;
  virtual bool InjectText(CWnd* target, const std::string& text) = 0;
  // Mouse input at a point of the window's client area. A wheel turn is in
  // 1/120 notches (positive away from the user).
  virtual bool InjectMouse(CWnd& window, MouseAction action, MouseButton button, CPoint client,
                           unsigned modifiers, int wheelDelta) = 0;
  // Mouse input at a screen point of the open menu (see PopupMenuRect).
  virtual bool InjectPopupMouse(MouseAction action, MouseButton button, CPoint screen) = 0;
  // The user drags a top-level window by its title bar to a new place.
  virtual bool InjectMoveWindow(CWnd& window, CPoint screen) = 0;
  // The user clicks the close box of a top-level window (the window
  // manager's close request).
  virtual bool InjectCloseBox(CWnd& window) = 0;
  // The user clicks the maximise, minimise or restore button of a document
  // window's title bar (SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE). False for a
  // top-level window, whose title bar is the window manager's.
  virtual bool InjectTitleButton(CWnd& window, UINT command) = 0;
  // What the screen shows inside `rect`.
  virtual bool GrabScreenImage(const CRect& rect, PixelImage& image) = 0;
  // Files dropped on the window from a file manager.
  virtual bool InjectDropFiles(CWnd& window, const std::vector<std::string>& paths) = 0;
  // The user picks another colour of the desktop's scheme (`which` as for
  // SystemColor; the button face is also the windows' ground). Every
  // window hears WM_SYSCOLORCHANGE. RestoreSystemColors: the system's own
  // colours again.
  virtual void InjectSystemColor(int which, COLORREF color) = 0;
  virtual void RestoreSystemColors() = 0;

 protected:
  int beeps_ = 0;
};

WindowBackend* GetBackend();
// Installs the backend (null removes it); returns the previous one.
WindowBackend* SetBackend(WindowBackend* backend);

}  // namespace kv::platform
