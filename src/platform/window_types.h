// Basic types of the window system: points and rectangles in pixels, colour
// references, message parameters, the message numbers our window objects
// understand, key codes, and the button and style numbers the program's
// dialogs and message boxes use. The numbers of messages are our own; the
// command ids, control ids and button ids are the program's.
#pragma once

#include <cstdint>

namespace kv::platform {

class CWnd;
using HWND = CWnd*;
using UINT = unsigned;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct CPoint {
  int x = 0, y = 0;
  bool operator==(const CPoint&) const = default;
};

struct CSize {
  int cx = 0, cy = 0;
  bool operator==(const CSize&) const = default;
};

struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  // The two share a pixel (rectangles that only touch do not).
  bool Overlaps(const CRect& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  CPoint TopLeft() const { return {left, top}; }
  bool operator==(const CRect&) const = default;
};

// Where a window stands: shown normally, minimised or maximised, and its
// rectangle when shown normally (files store the ten numbers).
struct WINDOWPLACEMENT {
  unsigned length = 0;
  unsigned flags = 0;
  int showCmd = 0;
  CPoint ptMinPosition;
  CPoint ptMaxPosition;
  CRect rcNormalPosition;
};

// A colour reference: red in the low byte, then green, then blue (the value
// red + green * 256 + blue * 65536 that settings files store). A palette
// reference carries 0x01 in the high byte and the palette index below.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(r & 255) | (COLORREF(g & 255) << 8) | (COLORREF(b & 255) << 16);
}
constexpr COLORREF PALETTEINDEX(int index) { return 0x01000000u | COLORREF(index & 0xffff); }
constexpr bool IsPaletteRef(COLORREF c) { return (c >> 24) == 1; }
constexpr int GetRValue(COLORREF c) { return int(c & 255); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 255); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 255); }

constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) { return WPARAM((low & 0xffff) | ((high & 0xffff) << 16)); }
constexpr LPARAM MAKELPARAM(int low, int high) { return LPARAM(unsigned(low & 0xffff) | (unsigned(high & 0xffff) << 16)); }
constexpr unsigned LOWORD(std::uintptr_t v) { return unsigned(v & 0xffff); }
constexpr unsigned HIWORD(std::uintptr_t v) { return unsigned((v >> 16) & 0xffff); }
constexpr int GET_X(LPARAM lp) { return int(short(lp & 0xffff)); }
constexpr int GET_Y(LPARAM lp) { return int(short((lp >> 16) & 0xffff)); }

// Messages. WM_USER and above are free for the program's own messages.
enum : UINT {
  WM_NULL = 0,
  WM_CREATE, WM_DESTROY, WM_SIZE, WM_MOVE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS,
  WM_PAINT, WM_ERASEBKGND, WM_CLOSE, WM_QUERYENDSESSION, WM_QUIT, WM_SETTEXT,
  WM_SHOWWINDOW, WM_TIMER, WM_COMMAND, WM_NOTIFY, WM_SYSCOMMAND,
  WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP,
  WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
  WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_MOUSEWHEEL,
  WM_HSCROLL, WM_VSCROLL, WM_SETCURSOR, WM_DROPFILES,
  WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_ENTERIDLE,
  WM_MDIACTIVATE, WM_IDLEUPDATECMDUI, WM_INITDIALOG, WM_DRAWITEM,
  WM_CTLCOLOR, WM_CANCELJOURNAL, WM_SYSCOLORCHANGE, WM_ACTIVATEAPP,
  WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_CAPTURECHANGED, WM_MEASUREITEM, WM_SETFONT,
  // control messages
  PBM_SETRANGE, PBM_SETPOS,
  WM_USER = 0x400,
};

// Notification codes carried in the high word of WM_COMMAND.
enum : unsigned {
  BN_CLICKED = 0, EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, CBN_SELCHANGE = 1, LBN_SELCHANGE = 1, LBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CLBN_CHKCHANGE = 40,
};

// Mouse-message key state (wParam of the mouse messages).
enum : unsigned { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 0x10 };
// Alt held with a mouse message (Windows asks GetKeyState(VK_MENU) for it;
// the toolkit gives it with the event, so it travels with the MK_ bits).
constexpr unsigned MK_ALT = 0x100;

// WM_ACTIVATE states (wParam).
enum : UINT { WA_INACTIVE = 0, WA_ACTIVE = 1 };

// Command routing codes of OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// Key codes. Letters and digits are their upper-case characters.
enum : int {
  VK_CANCEL = 3, VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
  VK_PAUSE = 19,  // Break is Ctrl with Pause (VK_CANCEL)
  VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
  VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
  VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110,
  VK_DIVIDE = 111, VK_F1 = 112, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9,
  VK_F10, VK_F11, VK_F12,
  // the bracket keys of a US keyboard
  VK_OEM_4 = 0xDB, VK_OEM_6 = 0xDD,
};

// The lParam of a key message: the modifier bits held, KF_REPEAT when the key
// was already down (a held key repeating), and the repeat count in the high
// word. The flags argument of OnKeyDown/OnKeyUp/OnChar is the low word.
enum : unsigned { MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4, MOD_MASK = 7, KF_REPEAT = 0x4000 };
constexpr LPARAM MakeKeyParam(unsigned modifiers, bool repeat, unsigned count = 1) {
  return LPARAM((modifiers & MOD_MASK) | (repeat ? KF_REPEAT : 0u) | ((count & 0xffffu) << 16));
}
// At least 1: a message built without a count is one press.
constexpr unsigned KeyRepeatCount(LPARAM lParam) {
  unsigned n = HIWORD(std::uintptr_t(lParam));
  return n ? n : 1u;
}

// Dialog result and button ids.
enum : int {
  IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
  IDHELP = 9, IDYESTOALL = 32, IDNOTOALL = 33,
};

// Message-box styles: buttons in bits 0-3, icon in bits 4-7.
enum : int {
  MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
  MB_RETRYCANCEL = 5, MB_YESNOALLCANCEL = 6,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
  MB_SYSTEMMODAL = 0x1000,
};

// ShowWindow commands.
// System commands (WM_SYSCOMMAND): what the title bar's buttons, a double
// click on it and its window menu ask of a window.
enum : UINT {
  SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_NEXTWINDOW = 0xF040,
  SC_CLOSE = 0xF060, SC_RESTORE = 0xF120,
};
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5, SW_RESTORE = 9 };

// A message as the application filter sees it.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

}  // namespace kv::platform
