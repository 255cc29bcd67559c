/*
 * Asks the X server itself, over an xcb connection apart from the toolkit's, where a window lies,
 * what holds the focus and whether a window manager runs, and compares pixels grabbed from the
 * screen with what a window has drawn. Questions about a CWnd go through the platform backend,
 * which gives a server window id and an offset, and that id is then looked up on the server. The
 * picture checks share one loop: it grabs an area, lets a judging function count pixels and pumps
 * events until the judge agrees or ten seconds pass. The judges leave their counts in captured
 * variables, from which the checks word their failures.
 */
#include "real_display.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/window_backend.h"
#include "platform/wnd.h"

namespace kv::test {

using platform::CPoint;
using platform::CRect;
using platform::CWnd;
using platform::PixelImage;

namespace {

// The tests' own connection to the X server of $DISPLAY, opened once.
struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  Connection() {
    int screen = 0;
    c = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even when it fails, so the error has to be asked for. Root
    // then stays 0, Usable() says no, and the destructor still disconnects the object.
    if (xcb_connection_has_error(c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // xcb_connect puts the display's default screen number in `screen`, and the list can be walked
    // only one step at a time: for screen 1 the iterator moves once. Root stays 0 if the list ends
    // first.
    for (; it.rem && screen > 0; --screen) xcb_screen_next(&it);
    if (it.rem) root = it.data->root;
  }
  ~Connection() {
    if (c) xcb_disconnect(c);
  }
  bool Usable() const { return c && !xcb_connection_has_error(c) && root; }
};

// The connection is opened by the first call and closed when the process ends. A server that could
// not be reached then is not tried again.
Connection& X() {
  static Connection connection;
  return connection;
}

// A reply of the server, freed with it.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
// xcb allocates replies with malloc, so they go back through free, not delete. A failed request
// gives a null reply, which makes an empty pointer that callers test before use.
template <class Reply>
Owned<Reply> Own(Reply* reply) {
  return Owned<Reply>(reply, &std::free);
}

// Gives a default ServerWindow when there is no server, no id, or one of the three replies is
// missing, as when the window is destroyed between two requests. The id is filled in last, so
// callers can tell by it whether the lookup worked.
ServerWindow Query(xcb_window_t id) {
  ServerWindow w;
  Connection& x = X();
  if (!x.Usable() || !id) return w;
  auto geometry = Own(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, id), nullptr));
  // Geometry positions are relative to the parent, which may be a manager's frame, so the window's
  // own 0,0 is translated to the root. A borderless window at 5,25 in a borderless frame at
  // 100,100 comes out at 105,125.
  auto at = Own(xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, id, x.root, 0, 0), nullptr));
  auto attributes = Own(xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, id), nullptr));
  if (!geometry || !at || !attributes) return w;
  w.id = id;
  w.rect = CRect{at->dst_x, at->dst_y, at->dst_x + geometry->width, at->dst_y + geometry->height};
  // Viewable is stricter than mapped: a mapped window with an unmapped ancestor does not count.
  w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  return w;
}

// The backend is handed clientOffset to fill in, which ServerClientOrigin adds to the server
// window's corner. Without a backend the id is 0, which the callers take as no window.
xcb_window_t TopLevelId(CWnd& w, CPoint& clientOffset) {
  platform::WindowBackend* b = platform::GetBackend();
  return b ? xcb_window_t(b->NativeWindowHandle(w, clientOffset)) : 0;
}

// The 0 asks the server to create the atom if nobody has used the name yet, so XCB_ATOM_NONE comes
// back only when the request fails. Each call is a round trip to the server.
xcb_atom_t Atom(const char* name) {
  Connection& x = X();
  auto reply = Own(xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, uint16_t(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window a window property names, 0 when none.
xcb_window_t WindowProperty(xcb_window_t on, xcb_atom_t property) {
  Connection& x = X();
  // The length is counted in 32-bit units, so 1 asks for a single window id. The value length
  // tested next is in bytes, hence the 4.
  auto reply = Own(xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, on, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4) return 0;
  return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

// The whole value must be "xcb": unset, or with anything added to it, it counts as no real
// display. Whether the server can be reached is not tried here.
bool OnRealDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::strcmp(platform, "xcb") == 0;
}

ServerWindow ServerWindowOf(CWnd& w) {
  CPoint offset;
  return Query(TopLevelId(w, offset));
}

CPoint ServerClientOrigin(CWnd& w) {
  CPoint offset;
  const ServerWindow top = Query(TopLevelId(w, offset));
  // Without a window of its own on the server, where the toolkit has it.
  if (!top.id) return w.ClientToScreen({0, 0});
  // With the server window at 100,50 and an offset of 4,30 the client area starts at 104,80.
  return CPoint{top.rect.left + offset.x, top.rect.top + offset.y};
}

// The position is the server's but the size is the toolkit's, so a resize the server has not
// carried out yet already shows in this rectangle.
CRect ServerClientRect(CWnd& w) {
  const CPoint at = ServerClientOrigin(w);
  const CRect r = w.GetClientRect();
  return CRect{at.x, at.y, at.x + r.Width(), at.y + r.Height()};
}

// Climbs from the window to the ancestor that is a direct child of the root. Under a manager that
// puts windows in frames this is the frame; otherwise it is the window itself.
ServerWindow ServerFrameOf(CWnd& w) {
  Connection& x = X();
  CPoint offset;
  xcb_window_t id = TopLevelId(w, offset);
  while (id && x.Usable()) {
    auto tree = Own(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, id), nullptr));
    if (!tree) return {};
    if (tree->parent == x.root) return Query(id);
    id = tree->parent;
  }
  return {};
}

// The server lists children from the bottom of the stacking order to the top, and that order is
// kept. A child that goes away before it is queried leaves a default entry, so the list keeps its
// length.
std::vector<ServerWindow> ServerChildren(unsigned long id) {
  std::vector<ServerWindow> children;
  Connection& x = X();
  if (!x.Usable()) return children;
  auto tree = Own(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, xcb_window_t(id)), nullptr));
  if (!tree) return children;
  const xcb_window_t* ids = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) children.push_back(Query(ids[i]));
  return children;
}

unsigned long ServerActiveWindow() {
  Connection& x = X();
  return x.Usable() ? WindowProperty(x.root, Atom("_NET_ACTIVE_WINDOW")) : 0;
}

platform::CSize ServerScreenSize() {
  const ServerWindow root = Query(X().root);
  return {root.rect.Width(), root.rect.Height()};
}

bool WindowManagerRuns() {
  Connection& x = X();
  if (!x.Usable()) return false;
  // The manager's check window names itself under the same property: a
  // name left on the root by a manager that has gone does not count.
  const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
  const xcb_window_t named = WindowProperty(x.root, check);
  // Testing `named` first matters: without a check window both lookups give 0 and would compare
  // equal. If the window named on the root is gone, its lookup fails and gives 0, which does not
  // match.
  return named && WindowProperty(named, check) == named;
}

namespace {
// A window's title (its own, or that of the client a manager's frame
// holds), else its id.
std::string Named(xcb_window_t id) {
  Connection& x = X();
  // Goes down through the first child at each level until a title turns up. The limit of four
  // levels keeps the search short.
  for (int depth = 0; id && depth < 4; ++depth) {
    auto name = Own(xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    // The property's bytes have no closing zero, so the string is built from pointer and length.
    // The request above asked for 256 units of four bytes, which cuts a title at 1024 bytes.
    if (name && xcb_get_property_value_length(name.get()) > 0)
      return "\"" + std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                                 size_t(xcb_get_property_value_length(name.get()))) + "\"";
    auto tree = Own(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, id), nullptr));
    if (!tree || xcb_query_tree_children_length(tree.get()) == 0) break;
    id = xcb_query_tree_children(tree.get())[0];
  }
  char text[32];
  // Also covers values that are no windows: 0 gives "0x0", and the focus value 1, which X uses for
  // "follow the pointer", gives "0x1".
  std::snprintf(text, sizeof text, "0x%x", unsigned(id));
  return text;
}
}  // namespace

void SendFocusOutByGrab(CWnd& w) {
  Connection& x = X();
  CPoint offset;
  const xcb_window_t id = TopLevelId(w, offset);
  if (!x.Usable() || !id) return;
  xcb_focus_out_event_t out{};
  out.response_type = XCB_FOCUS_OUT;
  out.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
  out.event = id;
  // Grab mode marks a focus change caused by a keyboard grab, not by the focus moving to another
  // window. The server's real focus stays where it was.
  out.mode = XCB_NOTIFY_MODE_GRAB;
  xcb_send_event(x.c, 0, id, XCB_EVENT_MASK_FOCUS_CHANGE, reinterpret_cast<const char*>(&out));
  xcb_flush(x.c);
}

// True means the request was sent, not that the window has its new size; a caller has to wait for
// that. Sizes of zero or less are refused, since the unsigned casts would turn -1 into 4294967295.
bool ResizeOnServer(CWnd& w, int width, int height) {
  Connection& x = X();
  CPoint offset;
  const xcb_window_t id = TopLevelId(w, offset);
  if (!x.Usable() || !id || width <= 0 || height <= 0) return false;
  if (WindowManagerRuns()) {
    // Width and height given (bits 10 and 11), the request from the user's
    // side (source 2), the window's own gravity.
    xcb_client_message_event_t resize{};
    resize.response_type = XCB_CLIENT_MESSAGE;
    resize.format = 32;
    resize.window = id;
    resize.type = Atom("_NET_MOVERESIZE_WINDOW");
    // The three parts add up to 1024 + 2048 + 8192 = 11264. The bits for x and y (8 and 9) stay
    // off, so the zeros in data32[1] and data32[2] do not move the window.
    resize.data.data32[0] = (1u << 10) | (1u << 11) | (2u << 12);
    resize.data.data32[3] = uint32_t(width);
    resize.data.data32[4] = uint32_t(height);
    // A manager listens for such requests on the root, so the message goes there with the window
    // named inside it, under the event masks a manager selects.
    xcb_send_event(x.c, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&resize));
  } else {
    const uint32_t size[] = {uint32_t(width), uint32_t(height)};
    // With no manager to redirect the request, the server resizes the window directly.
    xcb_configure_window(x.c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  }
  xcb_flush(x.c);
  return true;
}

// Maximising is a state the manager keeps, so without a manager nothing is sent and the answer is
// false. As with ResizeOnServer, true means only that the request went out.
bool RestoreOnServer(CWnd& w) {
  Connection& x = X();
  CPoint offset;
  const xcb_window_t id = TopLevelId(w, offset);
  if (!x.Usable() || !id || !WindowManagerRuns()) return false;
  // Both maximised states taken away (action 0), at the user's request (source 2).
  xcb_client_message_event_t state{};
  state.response_type = XCB_CLIENT_MESSAGE;
  state.format = 32;
  state.window = id;
  state.type = Atom("_NET_WM_STATE");
  state.data.data32[0] = 0;
  state.data.data32[1] = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
  state.data.data32[2] = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  state.data.data32[3] = 2;
  xcb_send_event(x.c, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&state));
  xcb_flush(x.c);
  return true;
}

unsigned long ServerFocusWindow() {
  Connection& x = X();
  if (!x.Usable()) return 0;
  auto focus = Own(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
  // The value is passed on as the server gives it: 0 for no focus or no reply, 1 when the focus
  // follows the pointer, else a window id.
  return focus ? focus->focus : 0;
}

std::string ServerFocusReport() {
  Connection& x = X();
  if (!x.Usable()) return "no X server";
  auto focus = Own(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
  std::string report = "the server's focus: " + (focus ? Named(focus->focus) : std::string("?"));
  if (WindowManagerRuns())
    report += ", the manager's active window: " + Named(WindowProperty(x.root, Atom("_NET_ACTIVE_WINDOW")));
  return report;
}

bool WaitForWindowManager(int seconds) {
  Connection& x = X();
  if (!x.Usable()) return false;
  // The server tells of the root's properties as they change: a manager
  // names its check window there when it starts.
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Selected before the first check, so that a manager starting between the check and the wait
  // still causes an event.
  xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &events);
  xcb_flush(x.c);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!WindowManagerRuns()) {
    // Worked out anew each round, so that changes to other root properties do not lengthen the
    // wait. The loop asks for the manager once more after the time has run out, before giving up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd connection{xcb_get_file_descriptor(x.c), POLLIN, 0};
    poll(&connection, 1, int(left.count()));
    while (xcb_generic_event_t* e = xcb_poll_for_event(x.c)) std::free(e);
  }
  return true;
}

// The condition is tested before the clock and before events are handled, so one that already
// holds succeeds even with 0 seconds. A backend must exist, as its events are pumped between
// tests.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    platform::GetBackend()->ProcessPendingEvents();
  }
  return true;
}

// Returns the last grab whether or not it was accepted, so callers must judge the result
// themselves. The area is asked for again each round because the window may still be moving or
// resizing.
PixelImage ScreenUntil(const std::function<CRect()>& area, const ScreenLook& good, const std::string& name) {
  platform::WindowBackend& b = *platform::GetBackend();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  PixelImage shot;
  for (;;) {
    shot = PixelImage();
    const CRect where = area();
    if (b.GrabScreenImage(where, shot) && good(shot, where)) return shot;
    if (std::chrono::steady_clock::now() > deadline) break;
    b.ProcessPendingEvents();
  }
  // Reached only when time ran out: the last grab and the whole screen are saved for someone to
  // look at. The file name uses the running test's name, so this needs a test in progress; test
  // "Opens" with name "ListBox" gives "Opens-ListBox.png".
  if (const char* folder = std::getenv("KV_SCREENSHOT_DIR")) {
    const std::string stem =
        std::string(folder) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
    b.SaveImagePng(shot, stem + ".png");
    PixelImage whole;
    if (b.GrabScreenImage(b.ScreenRect(), whole)) b.SaveImagePng(whole, stem + "-screen.png");
  }
  return shot;
}

::testing::AssertionResult ShowsItsPicture(CWnd* w, int ink, const std::vector<CWnd*>& over) {
  if (!w || !w->IsWindow()) return ::testing::AssertionFailure() << "no window";
  platform::WindowBackend& b = *platform::GetBackend();
  // The part on the screen (a window may reach past its edges).
  auto onScreen = [&] {
    const CRect client = ServerClientRect(*w), screen = b.ScreenRect();
    return CRect{std::max(client.left, screen.left), std::max(client.top, screen.top),
                 std::min(client.right, screen.right), std::min(client.bottom, screen.bottom)};
  };
  // The visible children and the windows in `over` hide parts of w, so their pixels are left out.
  // The list is made once, but their positions are looked up again for each grab.
  std::vector<CWnd*> above;
  for (CWnd* c : w->Children())
    if (c->IsWindowVisible()) above.push_back(c);
  for (CWnd* c : over)
    if (c && c->IsWindow() && c->IsWindowVisible()) above.push_back(c);
  long agree = 0, total = 0, marked = 0;
  CRect measured;
  auto measure = [&](const PixelImage& shot, const CRect& area) {
    // The counts are captured from outside and the judge runs once per grab, so each run must
    // start from zero.
    agree = total = marked = 0;
    measured = area;
    if (area.IsRectEmpty()) return false;
    const CPoint origin = ServerClientOrigin(*w);
    std::vector<CRect> hidden;
    for (CWnd* c : above) {
      const CPoint at = ServerClientOrigin(*c);
      const CRect r = c->GetWindowRect();
      hidden.push_back(CRect{at.x, at.y, at.x + r.Width(), at.y + r.Height()});
    }
    auto covered = [&](int x, int y) {
      for (const CRect& r : hidden)
        if (r.PtInRect({x, y})) return true;
      return false;
    };
    const PixelImage& own = w->BackingImage();
    std::unordered_map<std::uint32_t, long> counts;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) {
        if (covered(x + area.left, y + area.top)) continue;
        // Keeps the low 24 bits, the colour, so that a differing top byte does not count as a
        // difference.
        const std::uint32_t p = shot.Pixel(x, y) & 0xffffffu;
        ++counts[p];
        ++total;
        // From the grab's pixels to the window's own. If the window starts at -30 and the visible
        // area at 0, grab column 0 is column 30 of the window's picture.
        const int ox = x + area.left - origin.x, oy = y + area.top - origin.y;
        if (own.Contains(ox, oy) && (own.Pixel(ox, oy) & 0xffffffu) == p) ++agree;
      }
    // The commonest colour is taken as the ground, and every other counted pixel is ink. This
    // keeps a blank window from passing merely because its blank picture agrees with the screen.
    long ground = 0;
    for (const auto& [colour, n] : counts) ground = std::max(ground, n);
    marked = total - ground;
    // At least 98 in 100 pixels must agree, rounded down: 980 of 1000, 49 of 50. With everything
    // covered the total is 0 and the check fails.
    return total > 0 && agree >= total * 98 / 100 && marked >= ink;
  };
  // The returned grab is judged again, since ScreenUntil does not say whether it was accepted.
  // `measured` goes in by reference, so it holds the area of the last judged round by the time it
  // is read.
  if (measure(ScreenUntil(onScreen, measure, w->ClassName()), measured)) return ::testing::AssertionSuccess();
  if (measured.IsRectEmpty()) return ::testing::AssertionFailure() << w->ClassName() << " is off the screen";
  return ::testing::AssertionFailure() << w->ClassName() << " at " << measured.left << "," << measured.top << " "
                                       << measured.Width() << "x" << measured.Height() << ": " << agree << " of "
                                       << total << " pixels as drawn, " << marked << " off the ground (" << ink
                                       << " wanted)";
}

::testing::AssertionResult ShowsInk(CWnd* w, int ink) {
  if (!w || !w->IsWindow()) return ::testing::AssertionFailure() << "no window";
  long marked = 0;
  auto measure = [&](const PixelImage& shot, const CRect&) {
    std::unordered_map<std::uint32_t, long> counts;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) ++counts[shot.Pixel(x, y) & 0xffffffu];
    long ground = 0;
    for (const auto& [colour, n] : counts) ground = std::max(ground, n);
    // A grab of 100 by 20 with 1900 pixels of the commonest colour has 100 marked. Children are
    // not left out here, so what they draw counts too.
    marked = long(shot.Width()) * shot.Height() - ground;
    return marked >= ink;
  };
  // The returned picture is not needed: the judge has left the last count in `marked`.
  ScreenUntil([w] { return ServerClientRect(*w); }, measure, w->ClassName());
  if (marked >= ink) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << w->ClassName() << ": " << marked << " pixels off the ground";
}

::testing::AssertionResult ShowsAsDrawn(CWnd* w) {
  if (!w || !w->IsWindow()) return ::testing::AssertionFailure() << "no window";
  platform::WindowBackend& b = *platform::GetBackend();
  long agree = 0, total = 0;
  auto measure = [&](const PixelImage& shot, const CRect&) {
    agree = total = 0;
    PixelImage own;
    // The toolkit draws the window afresh for each round, so a control that changes during the
    // wait is compared with its present look. ShowsItsPicture uses the backing image instead.
    if (!b.GrabWindowImage(*w, own)) return false;
    for (int y = 0; y < shot.Height() && y < own.Height(); ++y)
      for (int x = 0; x < shot.Width() && x < own.Width(); ++x, ++total)
        agree += (shot.Pixel(x, y) & 0xffffffu) == (own.Pixel(x, y) & 0xffffffu);
    // Only the part both pictures share, from the top left corner, is counted, so a difference in
    // size alone does not fail the check.
    return total > 0 && agree >= total * 98 / 100;
  };
  // Taken before the wait and used for the failure message; the judge ignores its area, and the
  // grab asks for the rectangle again.
  const CRect area = ServerClientRect(*w);
  const std::string name = w->ClassName() + "-" + std::to_string(w->GetDlgCtrlID());
  if (measure(ScreenUntil([w] { return ServerClientRect(*w); }, measure, name), area))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " \"" << w->GetWindowText() << "\" at " << area.left << ","
                                       << area.top << " " << area.Width() << "x" << area.Height() << ": " << agree
                                       << " of " << total << " pixels as the toolkit draws it";
}

::testing::AssertionResult FillsOnScreen(CWnd* w, const CRect& area, const std::string& name) {
  if (!w || !w->IsWindow()) return ::testing::AssertionFailure() << "no window";
  if (area.IsRectEmpty()) return ::testing::AssertionFailure() << "no area";
  long wrong = 0;
  CRect where;  // around the pixels that are not the window's
  auto measure = [&](const PixelImage& shot, const CRect&) {
    // The box starts inside out, right and bottom edges as left and top, so that the first wrong
    // pixel sets all four sides.
    wrong = 0;
    where = CRect{area.right, area.bottom, area.left, area.top};
    const PixelImage& own = w->BackingImage();
    const CRect client = w->GetClientRect(), frame = w->GetWindowRect();
    const CPoint origin = ServerClientOrigin(*w);
    const CWnd::CaretState& caret = CWnd::Caret();
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) {
        const CPoint at{x + area.left - origin.x, y + area.top - origin.y};
        // The caret's pixels are passed over, whether or not they match. Its state is reached by
        // reference, so each round sees where it is now.
        if (caret.owner == w && caret.rect.PtInRect(at)) continue;
        // The scroll bars beside the drawing area are the toolkit's.
        const bool bars = !client.PtInRect(at) && at.x >= 0 && at.y >= 0 && at.x < frame.Width() &&
                          at.y < frame.Height();
        if (bars) continue;
        if (own.Contains(at.x, at.y) && client.PtInRect(at) &&
            (own.Pixel(at.x, at.y) & 0xffffffu) == (shot.Pixel(x, y) & 0xffffffu))
          continue;
        // Counts pixels that differ and those of the area lying outside the window altogether;
        // unlike the 98 in 100 elsewhere, one is enough to refuse the grab. The far edges get one
        // added because they are exclusive: a lone pixel at 10,20 gives a box 1 by 1.
        ++wrong;
        where = CRect{std::min(where.left, x + area.left), std::min(where.top, y + area.top),
                      std::max(where.right, x + area.left + 1), std::max(where.bottom, y + area.top + 1)};
      }
    return wrong == 0;
  };
  ScreenUntil([&area] { return area; }, measure, name);
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << w->ClassName() << " does not fill " << area.left << "," << area.top << " "
                                       << area.Width() << "x" << area.Height() << " on the screen: " << wrong
                                       << " pixels are not its picture, within " << where.left << "," << where.top
                                       << " " << where.Width() << "x" << where.Height();
}

}  // namespace kv::test
