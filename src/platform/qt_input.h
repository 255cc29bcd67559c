// Synthetic input as the window system delivers it: key and mouse events
// enter the toolkit where the display connection would put them, so they
// take the same path as the user's own (focus, shortcuts, double clicks,
// implicit grabs). The walkthrough player and the window tests use it; it
// needs nothing beyond the toolkit's GUI library.
#pragma once

#include <QEvent>
#include <QPoint>
#include <QString>

class QKeyEvent;
class QWidget;
class QWindow;

namespace kv::platform::qt {

// A key pressed (and released) at the window's focus widget; the modifier
// keys go down before it and up after it. `repeats` further presses with the
// auto-repeat mark follow the first one while the key is held.
void KeyClick(QWindow* window, int qtKey, Qt::KeyboardModifiers mods, const QString& text, int repeats = 0);
// The same straight to a widget that does not hold its window's focus.
void KeyClick(QWidget* widget, int qtKey, Qt::KeyboardModifiers mods, const QString& text, int repeats = 0);
// The text a key types (letters in lower case unless Shift is down); empty
// for keys that type nothing.
QString KeyText(int qtKey, Qt::KeyboardModifiers mods);

enum class MouseStep { Move, Press, Release, Click, DoubleClick };
// Mouse input at a point of the window (window coordinates).
void Mouse(QWindow* window, MouseStep step, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at);
// Where synthetic mouse input last put the pointer (screen coordinates), as
// playback moves the pointer; false before any came and once the user moved
// the system's pointer since.
bool InjectedPointer(QPoint& global);

// Brings the widget's window forward and waits (at most `ms`) until it is the
// active window.
bool ActivateAndWait(QWidget* widget, int ms);
// Within ActivateAndWait: the program waits for a window to become active
// in the middle of what it does, not for input.
bool WaitingForActivation();
// The same, with the wait's own pass over the events the one now handling
// an event (not a dialog's or a menu's loop opened since in the wait).
bool WaitingForActivationHere();

// Tells the toolkit where the X server has the keyboard focus when that is
// a window of the program other than `leaving`: see the definition.
void FollowServerFocus(QWindow* leaving = nullptr);
// The event a top-level window of the program gets, posted, each time the
// window manager has told the frame it gives the window: the toolkit knows
// the frame's margins by then. WatchFrames starts posting it (on an X
// server; nothing elsewhere).
QEvent::Type FramedEvent();
void WatchFrames();
// The program's shown top-level window (other than `leaving`) that holds the
// X server's keyboard focus; null when none does, or off an X server.
QWindow* ServerFocusWindow(QWindow* leaving = nullptr);

// Keys the program gives one after the other while this lives count as typed
// together, at the moment the first of them was: a script types a word as
// one burst however long the program takes over each key.
class TypedTogether {
 public:
  TypedTogether();
  ~TypedTogether();
  TypedTogether(const TypedTogether&) = delete;
  TypedTogether& operator=(const TypedTogether&) = delete;
};
// When a key was typed (milliseconds): the window system's stamp on the
// user's keys, the first key's time for keys typed together.
unsigned long TypedAt(const QKeyEvent& key);

}  // namespace kv::platform::qt
