// A bar of the main window dragged by its grip (the dotted handle at its
// start) with the left button, as a hand drags it: pressed on the grip,
// moved in steps to a point of the screen and let go there; and where the
// bar then stands, as the X server has it on a real display.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/tool_bar.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "platform/wnd.h"
#include "real_display.h"

namespace kv::test {

// A point on the grip of a bar, in its client area. The grip stands at the
// bar's start, before its first item: down its left edge when the bar runs
// from left to right, along its top when it runs downwards. Either way it
// covers the square at the bar's top left corner as wide as the gap before
// the first item (the bar's first button, or the room of its lists, where
// its client area begins inside its window while it floats): the middle of
// that square, whichever way the bar runs just now.
inline platform::CPoint GripPoint(platform::CToolBar& bar) {
  const platform::CRect first = bar.GetItemRect(0);
  if (!first.IsRectEmpty()) {
    const int middle = std::max(first.left, first.top) / 2;
    return {middle, middle};
  }
  platform::CPoint room;
  platform::GetBackend()->NativeWindowHandle(bar, room);
  const int middle = std::max(room.x, room.y) / 2;
  return {middle - room.x, middle - room.y};
}

// Drags `bar` by its grip to `to`, a point of the screen.
inline void DragByGrip(platform::CToolBar& bar, platform::CPoint to) {
  using platform::MouseAction;
  using platform::MouseButton;
  platform::WindowBackend& b = *platform::GetBackend();
  // Each step at a point of the screen, wherever the bar stands by then.
  auto mouse = [&](MouseAction action, MouseButton button, platform::CPoint screen) {
    const platform::CPoint origin = b.MapClientToScreen(bar, platform::CPoint{0, 0});
    b.InjectMouse(bar, action, button, platform::CPoint{screen.x - origin.x, screen.y - origin.y}, 0, 0);
    platform::PumpPendingMessages();
  };
  const platform::CPoint from = b.MapClientToScreen(bar, GripPoint(bar));
  mouse(MouseAction::Move, MouseButton::None, from);
  mouse(MouseAction::Press, MouseButton::Left, from);
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i)
    mouse(MouseAction::Move, MouseButton::Left,
          platform::CPoint{from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps});
  mouse(MouseAction::Release, MouseButton::Left, to);
}

// A top-level window is where the X server shows it, at most 30 s (a window
// manager just started may take its time, as it waits for the manager):
// viewable, framed with a title bar beside a window manager, and the toolkit
// has it where the server has it (the manager places a window in its own
// time; the points a hand goes to are reckoned from the toolkit's). Off an X
// server at once.
inline ::testing::AssertionResult Placed(platform::CWnd& w) {
  if (!OnRealDisplay()) return ::testing::AssertionSuccess();
  auto placed = [&w] {
    const ServerWindow window = ServerWindowOf(w), around = ServerFrameOf(w);
    const bool framed = !WindowManagerRuns() || (around.id != window.id && window.rect.top - around.rect.top > 10);
    return window.viewable && framed &&
           ServerClientOrigin(w) == platform::GetBackend()->MapClientToScreen(w, platform::CPoint{0, 0});
  };
  if (WaitUntil(placed, 30)) return ::testing::AssertionSuccess();
  const ServerWindow window = ServerWindowOf(w), around = ServerFrameOf(w);
  return ::testing::AssertionFailure() << "window " << window.id << (window.viewable ? " viewable at " : " unmapped at ")
                                       << ::testing::PrintToString(window.rect) << " in the frame " << around.id
                                       << " at " << ::testing::PrintToString(around.rect);
}

// A floating bar stands where its place says, as the X server has it: shown
// and placed (above), its frame (its window itself without a window manager)
// at the bar's place. Beside a manager the program moves the bar once the
// manager has framed it, so that the frame stands there, a moment after it
// shows: a hand reaches for the grip where the bar stands then.
inline ::testing::AssertionResult FloatsAtItsPlace(platform::CToolBar& bar) {
  if (!bar.IsFloating()) return ::testing::AssertionFailure() << "docked";
  if (::testing::AssertionResult placed = Placed(bar); !placed) return placed;
  if (!OnRealDisplay()) return ::testing::AssertionSuccess();
  // The frame's own border (a pixel or two) may be counted in or left out.
  auto atPlace = [&bar] {
    const platform::CPoint place = bar.FloatPosition();
    const platform::CRect frame = ServerFrameOf(bar).rect;
    return std::abs(frame.left - place.x) <= 2 && std::abs(frame.top - place.y) <= 2 &&
           ServerClientOrigin(bar) == platform::GetBackend()->MapClientToScreen(bar, platform::CPoint{0, 0});
  };
  if (WaitUntil(atPlace, 30)) return ::testing::AssertionSuccess();
  const platform::CPoint place = bar.FloatPosition();
  return ::testing::AssertionFailure() << "its place " << place.x << "," << place.y << ", framed at "
                                       << ::testing::PrintToString(ServerFrameOf(bar).rect);
}

// A bar let go at `to` (a point of the screen) floats there: its record, and
// its window framed where the hand left it (the frame holds the point on an
// X server; the window itself without a window manager).
inline ::testing::AssertionResult FloatsWhereDropped(platform::CToolBar& bar, platform::CPoint to) {
  if (!bar.IsFloating()) return ::testing::AssertionFailure() << "docked";
  auto near = [to](platform::CPoint at) { return std::abs(at.x - to.x) < 60 && std::abs(at.y - to.y) < 60; };
  const platform::CPoint recorded = bar.FloatPosition();
  if (!near(recorded)) return ::testing::AssertionFailure() << "recorded at " << recorded.x << "," << recorded.y;
  if (!OnRealDisplay()) {
    const platform::CPoint at = platform::GetBackend()->MapClientToScreen(bar, platform::CPoint{0, 0});
    if (near(at)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown at " << at.x << "," << at.y;
  }
  if (::testing::AssertionResult placed = FloatsAtItsPlace(bar); !placed) return placed;
  const platform::CRect frame = ServerFrameOf(bar).rect;
  if (frame.PtInRect(to)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "framed at " << ::testing::PrintToString(frame);
}

}  // namespace kv::test
