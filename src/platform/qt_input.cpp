#include "platform/qt_input.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

// The toolkit's GUI library exports these entries for input that does not
// come from the display connection; they feed the same event queue.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace kv::platform::qt {
namespace {

struct InputState {
  Qt::MouseButtons buttons;
  // Our own clock for mouse events: two clicks are one double click only
  // when asked for, however fast the events come.
  int timestamp = 0;
  // The pointer as synthetic input left it, and where the system's pointer
  // stood then: once the user moves the real one, it counts again.
  QPoint pointer, systemPointer;
  bool pointerMoved = false;
  // The window the last mouse event went to.
  QPointer<QWindow> window;
  // Keys typed together: how many scopes are open, and the time of the
  // first key given since the outermost opened.
  int together = 0;
  bool togetherStamped = false;
  unsigned long togetherAt = 0;
};
InputState& State() {
  static InputState state;
  return state;
}

constexpr int kDoubleClickGap = 1000;

// The modifier keys in the order they go down, with the modifiers already
// held when each goes down.
struct ModifierKey {
  Qt::KeyboardModifier modifier;
  int key;
};
constexpr ModifierKey kModifierKeys[] = {
    {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}};

template <class Send>
void WithModifiers(Qt::KeyboardModifiers mods, Send send, bool press) {
  Qt::KeyboardModifiers held;
  if (press) {
    for (const ModifierKey& m : kModifierKeys)
      if (mods & m.modifier) {
        send(true, m.key, held, QString(), false);
        held |= m.modifier;
      }
    return;
  }
  held = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  for (int i = int(std::size(kModifierKeys)) - 1; i >= 0; --i)
    if (mods & kModifierKeys[i].modifier) {
      send(false, kModifierKeys[i].key, held, QString(), false);
      held &= ~Qt::KeyboardModifiers(kModifierKeys[i].modifier);
    }
}

}  // namespace

QString KeyText(int qtKey, Qt::KeyboardModifiers mods) {
  if (mods & (Qt::ControlModifier | Qt::AltModifier)) {
    // Control letters still carry their control character, as keyboards do.
    if ((mods & Qt::ControlModifier) && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
      return QString(QChar(char16_t(qtKey - Qt::Key_A + 1)));
    // and so do the bracket keys (Ctrl+[ is Esc, Ctrl+] the group separator)
    if (mods == Qt::ControlModifier && (qtKey == Qt::Key_BracketLeft || qtKey == Qt::Key_BracketRight))
      return QString(QChar(char16_t(qtKey == Qt::Key_BracketLeft ? 27 : 29)));
    // An X keyboard gives an Alt chord its letter (Alt+M carries "m").
    if (mods & Qt::ControlModifier) return {};
    return KeyText(qtKey, mods & ~Qt::KeyboardModifiers(Qt::AltModifier));
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
    return QString(QChar(char16_t((mods & Qt::ShiftModifier ? 'A' : 'a') + (qtKey - Qt::Key_A))));
  if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) return QString(QChar(char16_t(qtKey)));
  switch (qtKey) {
    case Qt::Key_Return: case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Escape: return QString(QChar(char16_t(27)));
    default: return {};
  }
}

void KeyClick(QWindow* window, int qtKey, Qt::KeyboardModifiers mods, const QString& text, int repeats) {
  QPointer<QWindow> w(window);
  auto send = [&w](bool press, int key, Qt::KeyboardModifiers m, const QString& t, bool autoRepeat) {
    if (!w) return;
    qt_handleKeyEvent(w, press ? QEvent::KeyPress : QEvent::KeyRelease, key, m, t, autoRepeat);
    QCoreApplication::processEvents();
  };
  WithModifiers(mods, send, true);
  send(true, qtKey, mods, text, false);
  for (int i = 0; i < repeats; ++i) send(true, qtKey, mods, text, true);
  send(false, qtKey, mods, text, false);
  WithModifiers(mods, send, false);
}

void KeyClick(QWidget* widget, int qtKey, Qt::KeyboardModifiers mods, const QString& text, int repeats) {
  QPointer<QWidget> w(widget);
  auto send = [&w](bool press, int key, Qt::KeyboardModifiers m, const QString& t, bool autoRepeat) {
    if (!w) return;
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, m, t, autoRepeat);
    // Stamped when given, as the window system stamps a key when typed.
    e.setTimestamp(ulong(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count()));
    // A shortcut of the widget's window takes the press first, as it would
    // from the keyboard.
    if (press && qt_sendShortcutOverrideEvent(w, e.timestamp(), key, m, t, autoRepeat)) return;
    QApplication::sendEvent(w, &e);
  };
  WithModifiers(mods, send, true);
  send(true, qtKey, mods, text, false);
  for (int i = 0; i < repeats; ++i) send(true, qtKey, mods, text, true);
  send(false, qtKey, mods, text, false);
  WithModifiers(mods, send, false);
}

void Mouse(QWindow* window, MouseStep step, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at) {
  InputState& s = State();
  QPointer<QWindow> w(window);
  QPointF local(at);
  QPointF global = window->mapToGlobal(at);
  // A window that came up under the resting pointer (a dialog opened where
  // the last one was clicked, a program started again) hears of the pointer
  // only when it moves: the toolkit takes a move to where the pointer is
  // for none. The hand brings the pointer there from beside it.
  const bool resting = s.pointerMoved && s.pointer == global.toPoint() && s.window != window;
  s.window = window;
  if (step == MouseStep::Move && resting && !s.buttons) {
    const QPointF beside(at.x() > 0 ? at.x() - 1 : at.x() + 1, at.y());
    qt_handleMouseEvent(window, beside, window->mapToGlobal(beside), s.buttons, Qt::NoButton, QEvent::MouseMove, mods,
                        ++s.timestamp);
  }
  s.pointer = global.toPoint();
  s.systemPointer = QCursor::pos();
  s.pointerMoved = true;
  auto event = [&](QEvent::Type type, Qt::MouseButton b) {
    if (!w) return;
    qt_handleMouseEvent(w, local, global, s.buttons, b, type, mods, s.timestamp);
  };
  s.timestamp += 1;
  auto press = [&] {
    s.buttons |= button;
    event(QEvent::MouseButtonPress, button);
  };
  auto release = [&] {
    s.buttons &= ~Qt::MouseButtons(button);
    event(QEvent::MouseButtonRelease, button);
  };
  switch (step) {
    case MouseStep::Move: event(QEvent::MouseMove, Qt::NoButton); break;
    case MouseStep::Press: press(); break;
    case MouseStep::Release:
      release();
      s.timestamp += kDoubleClickGap;
      break;
    case MouseStep::Click:
      press();
      release();
      s.timestamp += kDoubleClickGap;
      break;
    case MouseStep::DoubleClick:
      press();
      release();
      press();
      release();
      s.timestamp += kDoubleClickGap;
      break;
  }
  QCoreApplication::processEvents();
}

bool InjectedPointer(QPoint& global) {
  const InputState& s = State();
  if (!s.pointerMoved || QCursor::pos() != s.systemPointer) return false;
  global = s.pointer;
  return true;
}

namespace {

int activationWaits = 0;
int activationWaitLevel = -1;  // the event loop level of the innermost wait

// An atom of the X server's, by name.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

xcb_connection_t* Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

bool ManagerRuns(xcb_connection_t* c) {
  xcb_get_property_reply_t* check = xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root(c), Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool manager = check && xcb_get_property_value_length(check) >= 4;
  std::free(check);
  return manager;
}

// The window manager's news of the frames it gives windows: it sets the
// extents of a frame on the window framed. A top-level window of the program
// then gets FramedEvent, posted (the toolkit has read the news by the time
// it comes).
//
// The same news answers the round trip of CaughtUp. A window manager answers
// the program's requests in the order they were made, each in its own time.
// A window shown is made active twice: by the manager as it maps the window,
// and by the program's own request, which the toolkit sends once the window
// is mapped. The keys may be in the new window by the first while the second
// still waits in the manager's queue: a window the program makes active next
// (the focus set back into the main window) is active at once, and the
// manager's late answer then takes the keys away from it again. So the wait
// for a window to become active ends only once the manager has answered
// every request made before: asked for an estimate of the frame it would
// give a window it does not manage (a request every manager of the desktop
// standard answers by setting the frame's extents on it), its answer comes
// after all of them.
class FrameNews final : public QAbstractNativeEventFilter {
 public:
  explicit FrameNews(xcb_connection_t* c) : extents_(Atom(c, "_NET_FRAME_EXTENTS")) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (p->atom != extents_) return false;
    if (auto asked = questions_.find(p->window); asked != questions_.end()) asked->second = true;
    for (QWindow* window : QGuiApplication::topLevelWindows())
      if (window->handle() && xcb_window_t(window->winId()) == p->window)
        QCoreApplication::postEvent(window, new QEvent(FramedEvent()));
    return false;
  }
  // True once the manager has answered all the program asked of it until
  // now; false when it did not within `ms`.
  bool CaughtUp(xcb_connection_t* c, int ms) {
    // A manager that did not answer is not asked again.
    if (silent_) return false;
    // Each question about a window of its own, which the answer names.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, Root(c), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    questions_[window] = false;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
    QTimer bound;  // ends the wait for events below at the bound
    bound.setSingleShot(true);
    bound.start(ms);
    while (!questions_[window] && bound.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const bool answered = questions_[window];
    questions_.erase(window);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    if (!answered) silent_ = true;
    return answered;
  }

 private:
  xcb_atom_t extents_;
  // The windows asked about, and whether the answer came (a wait may hold
  // another).
  std::map<xcb_window_t, bool> questions_;
  bool silent_ = false;
};

std::unique_ptr<FrameNews>& News() {
  static std::unique_ptr<FrameNews> news;
  return news;
}

// Asks for `top` to become the active window. The toolkit asks the window
// manager, except when the focus goes from a window's own dialog (a tool
// window, the Limits window) back to that window: that move it makes
// itself, stamped with the last time it heard from the server. Input the
// program makes itself (a walkthrough's, a test's) never came from the
// server, so that time may be older than the manager's last focus change,
// and the server then ignores the move: the dialog keeps the keys. Beside
// a manager that move is asked of the manager too, as every other one is,
// so that the manager answers the requests in the order they were made.
void RequestActivation(QWidget* top) {
  top->activateWindow();
  xcb_connection_t* c = Connection();
  QWindow* window = top->windowHandle();
  QWindow* focus = QGuiApplication::focusWindow();
  if (!c || !window || !focus || focus == window || !window->isAncestorOf(focus) || !ManagerRuns(c)) return;
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = xcb_window_t(window->winId());
  request.type = Atom(c, "_NET_ACTIVE_WINDOW");
  request.data.data32[0] = 1;                 // from an application
  request.data.data32[1] = XCB_CURRENT_TIME;  // now, as the manager has it
  request.data.data32[2] = xcb_window_t(focus->winId());
  xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(c);
}

// The toolkit's window for the keys is `top`'s own, while its widgets count
// another window active, or none: `top` was hidden and shown again and kept
// the focus (a floating bar the toolkit hides and shows again as a drag drops
// it). Hiding it left no window active; the focus coming back to the same
// window changed nothing the toolkit tells its widgets of. They are told.
void ActiveAgain(QWidget* top) {
  QWindow* focus = QGuiApplication::focusWindow();
  if (focus && focus == top->windowHandle() && QApplication::activeWindow() != top &&
      !QApplication::activePopupWidget())
    QApplication::setActiveWindow(top);
}

}  // namespace

QWindow* ServerFocusWindow(QWindow* leaving) {
  xcb_connection_t* c = Connection();
  if (!c) return nullptr;
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
  std::free(reply);
  if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) return nullptr;
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window != leaving && window->isVisible() && window->handle() && xcb_window_t(window->winId()) == focus &&
        window->type() != Qt::Popup && window->type() != Qt::ToolTip)
      return window;
  return nullptr;
}

// The toolkit learns of the keyboard focus from the server's focus events,
// and from a window manager's offer of the focus (a message, which moves
// nothing on the server). When the window that had the focus goes (a
// floating palette docked) it gives the keys up for as long as it takes a
// focus event to arrive; if none arrives, because the server's focus is
// already in another window of the program (a manager gave that one the
// focus by the message alone), it ends with no active window while the
// server sends it every key: the menu bar's letters and the accelerators
// then do nothing until the user clicks some other program and comes back.
// The server says where the focus is; the window holding it is told so by
// the focus event the toolkit waits for.
void FollowServerFocus(QWindow* leaving) {
  QWindow* window = ServerFocusWindow(leaving);
  if (!window) return;
  xcb_connection_t* c = Connection();
  xcb_focus_in_event_t in{};
  in.response_type = XCB_FOCUS_IN;
  in.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
  in.event = xcb_window_t(window->winId());
  in.mode = XCB_NOTIFY_MODE_NORMAL;
  xcb_send_event(c, 0, in.event, XCB_EVENT_MASK_FOCUS_CHANGE, reinterpret_cast<const char*>(&in));
  xcb_flush(c);
}

QEvent::Type FramedEvent() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

void WatchFrames() {
  xcb_connection_t* c = Connection();
  if (!c || News()) return;
  News() = std::make_unique<FrameNews>(c);
  qApp->installNativeEventFilter(News().get());
}

bool WaitingForActivation() { return activationWaits > 0; }

bool WaitingForActivationHere() {
  return activationWaits > 0 && activationWaitLevel == QThread::currentThread()->loopLevel();
}

bool ActivateAndWait(QWidget* widget, int ms) {
  // The events handled while waiting may close the window and delete it.
  QPointer<QWidget> top = widget->window();
  // Active as the toolkit routes the keys: the platform window may count as
  // active already while the toolkit has still to hear of it (the server's
  // focus change waits in its queue), and keys sent meanwhile go nowhere.
  auto active = [&top] { return top && QApplication::activeWindow() == top; };
  if (!active()) ActiveAgain(top);
  xcb_connection_t* c = Connection();
  const bool managed = c && News() && ManagerRuns(c);
  if (active() && !managed) return true;
  QTimer bound;  // ends the wait for events below at the bound
  bound.setSingleShot(true);
  bound.start(ms);
  // The program is in the middle of what it does, not waiting for input:
  // its idle work is not done while it waits here.
  ++activationWaits;
  const int outerLevel = std::exchange(activationWaitLevel, QThread::currentThread()->loopLevel());
  for (int asked = 0; top && top->isVisible() && bound.isActive(); ++asked) {
    if (!active()) {
      // Asked once, and again only when the active window changed meanwhile
      // (the request lost to a later one). The toolkit holds a request until
      // the window is mapped, and a window manager answers in its own time;
      // each request also rewrites the window's user time, so asking again
      // and again while waiting floods the manager with work, and a manager
      // that falls behind answers every later window late, or never.
      RequestActivation(top);
      QWidget* seen = QApplication::activeWindow();
      while (top && top->isVisible() && !active() && bound.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (top) ActiveAgain(top);
        if (QWidget* now = QApplication::activeWindow(); top && now != seen && !active()) {
          seen = now;
          RequestActivation(top);
        }
      }
    }
    // Active: so it stays once the manager has answered the requests made
    // before (see FrameNews), also when the window was active already as the
    // wait began: a window shown just before (a dialog) may have a request
    // of its own still in the manager's queue, whose late answer takes the
    // keys away. The server says where they are once it has answered; the
    // toolkit hears of it after.
    if (!active() || !managed || !bound.isActive() || asked == 2 || !News()->CaughtUp(c, bound.remainingTime())) break;
    QWindow* focus = ServerFocusWindow(nullptr);
    if (!top || !focus || focus == top->windowHandle()) break;
    // The keys went elsewhere in the program: asked again.
    RequestActivation(top);
    QCoreApplication::processEvents();
  }
  activationWaitLevel = outerLevel;
  --activationWaits;
  return active();
}

TypedTogether::TypedTogether() {
  if (State().together++ == 0) State().togetherStamped = false;
}
TypedTogether::~TypedTogether() { --State().together; }

unsigned long TypedAt(const QKeyEvent& key) {
  InputState& s = State();
  if (!s.together) return key.timestamp();
  if (!s.togetherStamped) {
    s.togetherAt = key.timestamp();
    s.togetherStamped = true;
  }
  return s.togetherAt;
}

}  // namespace kv::platform::qt
