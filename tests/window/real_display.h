// What the X server holds, for the tests that run the program on a real
// display (Xvfb with the xcb platform: the window_x11 and window_display
// entries, with and without a window manager). Not what the program's
// window objects or the toolkit's widgets believe: the rectangles of the
// top-level windows, and of the window manager's frames around them, as
// the server reports them over a connection of the tests' own; and the
// pixels of the screen, read back from the server until they show what
// they should, within a bound. The windows inside a top-level window are
// the toolkit's own drawing in that one X window: what they cover is read
// from the screen's pixels.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pixel_image.h"
#include "platform/window_types.h"

namespace kv::platform {
class CWnd;
// Rectangles in failure messages: left,top widthxheight.
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
}
}  // namespace kv::platform

namespace kv::test {

// The program runs on an X server (QT_QPA_PLATFORM=xcb).
bool OnRealDisplay();

// A window as the X server holds it.
struct ServerWindow {
  unsigned long id = 0;   // 0: no such window
  platform::CRect rect;   // on the screen (root coordinates), its border left out
  bool viewable = false;  // mapped, and every window it lies in too
};

// The X window of the top-level window that shows `w`.
ServerWindow ServerWindowOf(platform::CWnd& w);
// Where `w`'s client area begins on the screen: its top-level window where
// the X server has it (a window manager places it, and tells the toolkit
// later) and the client area's place inside that one.
platform::CPoint ServerClientOrigin(platform::CWnd& w);
// `w`'s client area on the screen, so placed.
platform::CRect ServerClientRect(platform::CWnd& w);
// The window manager's frame around that window (the window itself when
// no window manager runs): the window under the root that holds it.
ServerWindow ServerFrameOf(platform::CWnd& w);
// The X windows directly inside a window, bottom first.
std::vector<ServerWindow> ServerChildren(unsigned long id);
// The window the window manager has made the active one (_NET_ACTIVE_WINDOW
// on the root, the desktop's convention), 0 when none or no manager runs.
unsigned long ServerActiveWindow();
// The size of the server's screen (its root window).
platform::CSize ServerScreenSize();
// A window manager runs: it has named its check window on the root (the
// desktop's window-manager convention, _NET_SUPPORTING_WM_CHECK).
bool WindowManagerRuns();
// Waits until a window manager runs, at most `seconds`.
bool WaitForWindowManager(int seconds);
// Tells `w`'s top-level window, as the X server does when another window
// takes the keyboard by a grab (a menu opened), that the keyboard left it;
// the other half of that news (the grabbing window's) is not sent.
void SendFocusOutByGrab(platform::CWnd& w);
// The user drags the lower-right corner of `w`'s top-level window until
// that window is `width` by `height`: asked of the window manager as a
// desktop's tools ask it (_NET_MOVERESIZE_WINDOW), or of the X server
// when no manager runs. False when the request could not be sent.
bool ResizeOnServer(platform::CWnd& w, int width, int height);
// The window that has the keyboard as the X server has it (0: none).
unsigned long ServerFocusWindow();
// The user restores `w`'s maximised top-level window with the title bar's
// button: asked of the window manager (_NET_WM_STATE). False when no
// manager runs or the request could not be sent.
bool RestoreOnServer(platform::CWnd& w);
// Which window has the keyboard as the X server has it, and which one the
// window manager counts active, by their titles: for failure messages.
std::string ServerFocusReport();

// Handles the program's events until `done` holds, at most `seconds`:
// false when it never held.
bool WaitUntil(const std::function<bool()>& done, int seconds = 10);

// The screen over `area` (screen coordinates, asked again before each
// grab: a window manager may still be placing the window), grabbed until
// `good` holds for the grab and the area it covers, the program's pending
// events handled between grabs, at most 10 s; then the last grab (saved
// into KV_SCREENSHOT_DIR, when set, as <test>-<name>.png beside the whole
// screen).
using ScreenLook = std::function<bool(const platform::PixelImage& shot, const platform::CRect& area)>;
platform::PixelImage ScreenUntil(const std::function<platform::CRect()>& area, const ScreenLook& good,
                                 const std::string& name);

// The screen over a window's drawing area shows the window's own picture
// (98 of 100 pixels), and that picture holds at least `ink` pixels off its
// ground (its commonest colour). Pixels under the window's own shown
// children (its scroll bars, a tab strip) and under the windows `over` it
// are not counted.
::testing::AssertionResult ShowsItsPicture(platform::CWnd* w, int ink = 200,
                                           const std::vector<platform::CWnd*>& over = {});
// The screen over a window holds at least `ink` pixels off its ground: for
// a window the toolkit draws (a list), whose picture the program does not
// hold.
::testing::AssertionResult ShowsInk(platform::CWnd* w, int ink);
// The screen over a control the toolkit draws (a button, a check box, a
// list) shows it as the toolkit draws it (98 of 100 pixels): no other
// window covers any of it.
::testing::AssertionResult ShowsAsDrawn(platform::CWnd* w);
// Every pixel of `area` (screen coordinates) shows `w`'s picture, its
// scroll bars standing beside its drawing area and its caret left out: on
// the screen the window fills the area, wherever the program or the
// toolkit believes it stands.
::testing::AssertionResult FillsOnScreen(platform::CWnd* w, const platform::CRect& area, const std::string& name);

}  // namespace kv::test
