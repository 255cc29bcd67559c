// The native backend over Qt Widgets. Every window object gets the widget its
// class asks for; the widget reports user input back as messages and shows
// the window's backing image. Keys pass the application filter before any
// widget sees them, so the program's accelerator tables decide first.
// Injected mouse input goes through the window system's event path (double
// clicks, implicit grabs and the widget under the point as for real input).
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QGroupBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyleOptionTitleBar>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPixmap>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStatusBar>
#include <QHeaderView>
#include <QTreeWidget>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QStyleOptionComboBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTabBar>
#include <QWidgetAction>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include "platform/control_text.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "platform/list_ctrl.h"
#include "platform/message_sink.h"
#include "platform/notify.h"
#include "platform/program_folder.h"
#include "platform/menu.h"
#include "platform/native_backend.h"
#include "platform/qt_devices.h"
#include "platform/qt_input.h"
#include "platform/qt_menu.h"
#include "platform/qt_tool_bar.h"
#include "platform/qt_type_ahead.h"
#include "platform/tool_bar.h"
#include "platform/win_app.h"
#include "platform/window_class.h"
#include "platform/window_backend.h"
#include "platform/wnd.h"

namespace kv::platform {
namespace {

const char* const kWndProperty = "kvWindow";

CWnd* WindowOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property(kWndProperty);
    if (v.isValid()) {
      auto* wnd = reinterpret_cast<CWnd*>(v.value<quintptr>());
      return CWnd::IsLiveWindow(wnd) ? wnd : nullptr;
    }
  }
  return nullptr;
}

// The show command a window's native state corresponds to.
int ShowCommandOf(Qt::WindowStates s) {
  return s & Qt::WindowMinimized ? SW_SHOWMINIMIZED : s & Qt::WindowMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

// How long a window brought forward may take to become active. The wait
// ends as soon as it is; the bound only keeps a window that never can (one
// hidden meanwhile) from holding the program. A fixed half second was too
// short on a loaded machine: the keys that followed a menu found no active
// window, and the menu bar's letters did nothing.
constexpr int kActivationWait = 5000;

// The top-level window made active last (shown, brought forward, given the
// keys back when a dialog or menu closed), until it is active. On an X
// server the activation is the server's answer, which comes some time after
// the request was handled; the program's pending work is done only once it
// has come (see ProcessPendingEvents).
QPointer<QWidget> gToActivate;

void Activate(QWidget* top) {
  top->activateWindow();
  gToActivate = top;
}

// The program places a top-level window's own rectangle in the work area;
// a window manager then frames it (a title bar, borders) where it sees fit.
// The frame too stays in the work area: moved into it, and a window as large
// as the area (a print preview, the main window restored) given the area
// less the frame. A window the program put partly beyond the area stays as
// it was put.
void KeepFrameInWorkArea(QWidget* top, const QRect& placed) {
  QWindow* handle = top->windowHandle();
  if (!top->isWindow() || !top->isVisible() || !handle || !top->screen()) return;
  const QMargins frame = handle->frameMargins();
  if (frame.isNull()) return;  // not framed (no window manager), or not yet
  const QRect area = top->screen()->availableGeometry();
  if (!area.contains(placed) || area.contains(top->frameGeometry())) return;
  const QSize most(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  if (top->width() > most.width() || top->height() > most.height()) top->resize(top->size().boundedTo(most));
  const QRect framed = top->frameGeometry();
  const int x = std::clamp(framed.x(), area.left(), area.left() + area.width() - framed.width());
  const int y = std::clamp(framed.y(), area.top(), area.top() + area.height() - framed.height());
  if (x != framed.x() || y != framed.y()) top->move(x, y);
}

// A static control's text as it shows: "&x" marks the mnemonic x (the
// marker is not shown; "&&" is one "&"), unless the control asks for its
// text as it stands (SS_NOPREFIX).
QString LabelText(const QString& text, unsigned style) {
  if (style & SS_NOPREFIX) return text;
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QChar('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// The letter after a single '&' ("&&" is an ampersand), upper case.
QChar MnemonicLetter(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    if (text[i] == QChar('&')) {
      if (text[i + 1] != QChar('&')) return text[i + 1].toUpper();
      ++i;
    }
  return {};
}

// A letter typed without Alt while a button of a dialog has the focus is
// that dialog's mnemonic key, as Alt with the letter is: the one button it
// underlines is pressed ("Y" answers a Yes/No question), several that share
// it take the focus in turn. A button takes no text, so nothing else wants
// the letter.
bool PressMnemonicButton(QAbstractButton* focused, QKeyEvent* k) {
  if (k->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier) || k->text().size() != 1) return false;
  const QChar typed = k->text().at(0).toUpper();
  if (!typed.isLetterOrNumber()) return false;
  QWidget* window = focused->window();
  if (!qobject_cast<QDialog*>(window)) return false;
  std::vector<QAbstractButton*> matches;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->isEnabled() && b->window() == window && MnemonicLetter(b->text()) == typed)
      matches.push_back(b);
  if (matches.empty()) return false;
  if (matches.size() == 1) {
    matches.front()->setFocus(Qt::ShortcutFocusReason);
    matches.front()->click();
    return true;
  }
  auto at = std::find(matches.begin(), matches.end(), focused);
  (at == matches.end() || at + 1 == matches.end() ? matches.front() : *(at + 1))->setFocus(Qt::ShortcutFocusReason);
  return true;
}

QString ToQ(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
std::string FromQ(const QString& s) { return s.toLatin1().toStdString(); }

unsigned Modifiers(Qt::KeyboardModifiers m) {
  unsigned bits = 0;
  if (m & Qt::ShiftModifier) bits |= MOD_SHIFT;
  if (m & Qt::ControlModifier) bits |= MOD_CONTROL;
  if (m & Qt::AltModifier) bits |= MOD_ALT;
  return bits;
}

// Named keys: the program's key code, Qt's key, and whether the key is the
// keypad's. Letters, digits and function keys go by their ranges.
struct NamedKey {
  int code;
  int qtKey;
  bool keypad;
};
constexpr NamedKey kNamedKeys[] = {
    {VK_ESCAPE, Qt::Key_Escape, false},  {VK_RETURN, Qt::Key_Return, false},  {VK_RETURN, Qt::Key_Enter, false},
    {VK_TAB, Qt::Key_Tab, false},        {VK_TAB, Qt::Key_Backtab, false},    {VK_BACK, Qt::Key_Backspace, false},
    {VK_SPACE, Qt::Key_Space, false},    {VK_DELETE, Qt::Key_Delete, false},  {VK_INSERT, Qt::Key_Insert, false},
    {VK_HOME, Qt::Key_Home, false},      {VK_END, Qt::Key_End, false},        {VK_PRIOR, Qt::Key_PageUp, false},
    {VK_NEXT, Qt::Key_PageDown, false},  {VK_LEFT, Qt::Key_Left, false},      {VK_RIGHT, Qt::Key_Right, false},
    {VK_UP, Qt::Key_Up, false},          {VK_DOWN, Qt::Key_Down, false},      {VK_ADD, Qt::Key_Plus, true},
    {0xBB, Qt::Key_Plus, false},         {VK_SUBTRACT, Qt::Key_Minus, true},  {0xBD, Qt::Key_Minus, false},
    {VK_MULTIPLY, Qt::Key_Asterisk, true}, {VK_DIVIDE, Qt::Key_Slash, true},  {0xBF, Qt::Key_Slash, false},
    {VK_DECIMAL, Qt::Key_Period, true},  {0xBE, Qt::Key_Period, false},   {VK_OEM_4, Qt::Key_BracketLeft, false},
    {VK_OEM_6, Qt::Key_BracketRight, false}, {VK_PAUSE, Qt::Key_Pause, false}, {VK_CANCEL, Qt::Key_Cancel, false},
};

// The key code of a key event, 0 for keys the program has no code for.
int KeyCode(const QKeyEvent* e) {
  int k = e->key();
  bool keypad = e->modifiers() & Qt::KeypadModifier;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return VK_F1 + (k - Qt::Key_F1);
  // A key that exists on both keyboards takes the code of the one it came from.
  const NamedKey* other = nullptr;
  for (const NamedKey& n : kNamedKeys)
    if (n.qtKey == k) {
      if (n.keypad == keypad) return n.code;
      if (!other) other = &n;
    }
  return other ? other->code : 0;
}

// The Latin-1 character a key event typed, 0 for none.
int CharCode(const QKeyEvent* e) {
  QString t = e->text();
  if (t.size() != 1) return 0;
  unsigned c = t[0].unicode();
  return c < 256 && c != 127 ? int(c) : 0;
}

// Qt's key for a key code (0 when there is none); `keypad` tells whether it
// is the keypad's key.
int QtKeyOf(int code, bool* keypad) {
  *keypad = false;
  if (code >= 'A' && code <= 'Z') return Qt::Key_A + (code - 'A');
  if (code >= '0' && code <= '9') return Qt::Key_0 + (code - '0');
  if (code >= VK_NUMPAD0 && code <= VK_NUMPAD0 + 9) {
    *keypad = true;
    return Qt::Key_0 + (code - VK_NUMPAD0);
  }
  if (code >= VK_F1 && code <= VK_F12) return Qt::Key_F1 + (code - VK_F1);
  for (const NamedKey& n : kNamedKeys)
    if (n.code == code) {
      *keypad = n.keypad;
      return n.qtKey;
    }
  return 0;
}

Qt::KeyboardModifiers QtModifiers(unsigned bits) {
  Qt::KeyboardModifiers m;
  if (bits & MOD_SHIFT) m |= Qt::ShiftModifier;
  if (bits & MOD_CONTROL) m |= Qt::ControlModifier;
  if (bits & MOD_ALT) m |= Qt::AltModifier;
  return m;
}

unsigned MouseFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  unsigned f = 0;
  if (b & Qt::LeftButton) f |= MK_LBUTTON;
  if (b & Qt::RightButton) f |= MK_RBUTTON;
  if (m & Qt::ShiftModifier) f |= MK_SHIFT;
  if (m & Qt::ControlModifier) f |= MK_CONTROL;
  if (m & Qt::AltModifier) f |= MK_ALT;
  if (b & Qt::MiddleButton) f |= MK_MBUTTON;
  return f;
}

LPARAM PointParam(const QPointF& p) { return MAKELPARAM(int(p.x()), int(p.y())); }

void SendDropped(CWnd* wnd, const QMimeData* mime) {
  std::vector<std::string> paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  if (!paths.empty() && wnd) wnd->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&paths));
}

// The caret's blink phase: drawn while on. A move or a show starts it on.
struct CaretBlink {
  bool on = true;
};
CaretBlink& Blink() {
  static CaretBlink blink;
  return blink;
}

// A group box as the dialogs' templates lay their controls out in it: the
// frame's top line runs through the middle of the title, which stands on
// the dialog's ground over the line. The toolkit's own puts the whole
// title above the line, a line lower, where the first row of controls is.
class GroupFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // An etched frame: a dark line with a light one inside and below it.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    const QString text = title();
    if (text.isEmpty()) return;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
    const int indent = metrics.averageCharWidth();
    QRect place = style()->itemTextRect(metrics, QRect(indent + 2, 0, width(), metrics.height()), flags, isEnabled(), text);
    painter.fillRect(place.adjusted(-2, 0, 2, 0), palette().brush(QPalette::Window));
    style()->drawItemText(&painter, place, flags, palette(), isEnabled(), text, QPalette::WindowText);
  }
};

// A toolkit scroll bar that behaves as the program's: its input becomes
// WM_HSCROLL/WM_VSCROLL codes, and its thumb stays where the window puts
// it (SetScrollPos), except while the user drags it.
// List items drawn with their tabs at the list's tab stops (the toolkit's
// own drawing puts them every eight blanks).
class TabbedItems : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QList<QTextOption::Tab> stops;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    item.text.clear();
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    r.adjust(margin, 0, -margin, 0);
    QTextOption to(Qt::AlignLeft | Qt::AlignVCenter);
    to.setWrapMode(QTextOption::NoWrap);
    to.setTabs(stops);
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRectF(r), text, to);
    painter->restore();
  }
};

// A control's tab stops for the toolkit, measured from the text's left edge.
QList<QTextOption::Tab> TabPositions(const CControl& control) {
  QList<QTextOption::Tab> tabs;
  for (int px : control.TabStopPixels(32)) tabs.append(QTextOption::Tab(qreal(px), QTextOption::LeftTab));
  return tabs;
}

class ScrollBarLink : public QObject {
 public:
  // `owner` holds the bar's state (`bar` of it); the messages go to `target`
  // with the scroll-bar control (or null for a window's own bar).
  ScrollBarLink(QScrollBar* sb, CWnd* owner, int bar, CWnd* target, CWnd* control)
      : QObject(sb), sb_(sb), owner_(owner), bar_(bar), target_(target), control_(control) {
    sb->setTracking(false);
    sb->setFocusPolicy(Qt::NoFocus);
    sb->installEventFilter(this);
    QObject::connect(sb, &QAbstractSlider::actionTriggered, this, [this](int action) {
      static constexpr std::pair<int, UINT> kCodes[] = {
          {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN}, {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
          {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},   {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
          {QAbstractSlider::SliderToMinimum, SB_TOP},          {QAbstractSlider::SliderToMaximum, SB_BOTTOM}};
      for (const auto& [qtAction, code] : kCodes)
        if (qtAction == action) Send(code, 0);
    });
    QObject::connect(sb, &QAbstractSlider::sliderMoved, this, [this](int pos) {
      if (Live()) owner_->NativeScrollTrack(bar_, pos);
      Send(SB_THUMBTRACK, pos);
    });
    QObject::connect(sb, &QAbstractSlider::sliderReleased, this, [this] {
      int pos = sb_->sliderPosition();
      if (Live()) owner_->NativeScrollTrack(bar_, pos);
      Send(SB_THUMBPOSITION, pos);
      Send(SB_ENDSCROLL, 0);
    });
    QObject::connect(sb, &QAbstractSlider::valueChanged, this, [this] { Sync(); });
  }
  void Sync() {
    if (!Live()) return;
    const ScrollBarState& st = owner_->ScrollBar(bar_);
    QSignalBlocker block(sb_);
    sb_->setRange(st.min, st.MaxPos());
    sb_->setPageStep(std::max(1, int(st.page)));
    sb_->setSingleStep(1);
    if (!sb_->isSliderDown()) sb_->setValue(st.pos);
    sb_->setEnabled(st.enabled);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // An arrow or the trough let go: the scrolling ends (the thumb's own
    // release ends it after its final position).
    if (e->type() == QEvent::MouseButtonRelease && sb_->isEnabled() && !sb_->isSliderDown())
      QMetaObject::invokeMethod(this, [this] { Send(SB_ENDSCROLL, 0); }, Qt::QueuedConnection);
    return false;
  }

 private:
  bool Live() const { return CWnd::IsLiveWindow(owner_) && CWnd::IsLiveWindow(target_); }
  void Send(UINT code, int pos) {
    if (!Live()) return;
    UINT message = sb_->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
    target_->SendMessage(message, MAKEWPARAM(code, unsigned(pos)), reinterpret_cast<LPARAM>(control_));
    Sync();
  }
  QScrollBar* sb_;
  CWnd* owner_;
  int bar_;
  CWnd* target_;
  CWnd* control_;
};

// A drawing window: shows the backing image and turns input into messages.
// Its own scroll bars stand at its right and bottom edges, outside the
// client area.
class SurfaceWidget : public QWidget {
 public:
  SurfaceWidget(CWnd* wnd, QWidget* parent) : QWidget(parent), wnd_(wnd) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
  }
  void Detach() { wnd_ = nullptr; }

  // Shows, hides and places the window's own bars as its state says.
  void SyncScrollBars() {
    if (!Live()) return;
    for (int bar : {SB_HORZ, SB_VERT}) {
      QPointer<QScrollBar>& sb = bars_[bar];
      if (wnd_->ScrollBar(bar).shown && !sb) {
        sb = new QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, this);
        links_[bar] = new ScrollBarLink(sb, wnd_, bar, wnd_, nullptr);
      }
      if (sb) {
        sb->setVisible(wnd_->ScrollBar(bar).shown);
        links_[bar]->Sync();
      }
    }
    LayoutScrollBars();
  }

 protected:
  bool Live() const { return wnd_ && CWnd::IsLiveWindow(wnd_); }
  void LayoutScrollBars() {
    if (!Live()) return;
    CRect c = wnd_->GetClientRect();
    if (QScrollBar* v = bars_[SB_VERT]; v && v->isVisibleTo(this)) v->setGeometry(c.right, 0, width() - c.right, c.bottom);
    if (QScrollBar* h = bars_[SB_HORZ]; h && h->isVisibleTo(this)) h->setGeometry(0, c.bottom, c.right, height() - c.bottom);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!Live()) return;
    CRect c = wnd_->GetClientRect();
    if (c.right < width() && c.bottom < height())  // the corner between two bars
      p.fillRect(c.right, c.bottom, width() - c.right, height() - c.bottom, palette().color(QPalette::Button));
    PixelImage& img = wnd_->BackingImage();
    if (img.IsEmpty()) return;
    QImage view(reinterpret_cast<const uchar*>(img.Bits()), img.Width(), img.Height(), img.BytesPerLine(),
                QImage::Format_RGB32);
    p.drawImage(0, 0, view);
    // The caret inverts what lies under it; it is never part of the picture.
    const CWnd::CaretState& caret = CWnd::Caret();
    if (caret.owner == wnd_ && caret.hidden == 0 && Blink().on) {
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      const CRect& r = caret.rect;
      p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), Qt::white);
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    if (Live()) wnd_->NativeResized(e->size().width(), e->size().height());
    LayoutScrollBars();
  }
  void mousePressEvent(QMouseEvent* e) override { SendButton(e, 0); }
  void mouseReleaseEvent(QMouseEvent* e) override { SendButton(e, 1); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { SendButton(e, 2); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!Live()) return;
    // The cursor is chosen with the keys as they are now (Shift held shows another).
    CWnd::NoteMouseKeys(WM_MOUSEMOVE, MouseFlags(e->buttons(), e->modifiers()));
    CWnd::NoteMousePosition(wnd_->ClientToScreen(CPoint{int(e->position().x()), int(e->position().y())}));
    wnd_->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd_), MAKELPARAM(1, WM_MOUSEMOVE));
    if (Live()) wnd_->SendMessage(WM_MOUSEMOVE, MouseFlags(e->buttons(), e->modifiers()), PointParam(e->position()));
  }
  void wheelEvent(QWheelEvent* e) override {
    if (!Live()) return;
    WPARAM wp = MAKEWPARAM(MouseFlags(e->buttons(), e->modifiers()), unsigned(short(e->angleDelta().y())));
    wnd_->SendMessage(WM_MOUSEWHEEL, wp, PointParam(e->position()));
  }
  // Press (0), release (1) or double click (2) of the event's button.
  void SendButton(QMouseEvent* e, int what) {
    static constexpr UINT kMessages[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                             {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                             {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};
    int row = e->button() == Qt::LeftButton ? 0 : e->button() == Qt::RightButton ? 1 : e->button() == Qt::MiddleButton ? 2 : -1;
    if (!Live() || row < 0) return;
    wnd_->SendMessage(kMessages[row][what], MouseFlags(e->buttons(), e->modifiers()), PointParam(e->position()));
  }
  bool event(QEvent* e) override {
    // Tab is a key like any other here (the text editor types it); only
    // dialogs move the focus with it.
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
        keyPressEvent(k);
        return true;
      }
    }
    return QWidget::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!Live()) return;
    int key = KeyCode(e);
    unsigned mods = Modifiers(e->modifiers());
    LPARAM param = MakeKeyParam(mods, e->isAutoRepeat(), unsigned(std::max(1, e->count())));
    if (key) wnd_->SendMessage((mods & MOD_ALT) ? WM_SYSKEYDOWN : WM_KEYDOWN, WPARAM(key), param);
    // The character the key typed, control characters included (Enter 13,
    // Backspace 8, Tab 9, Esc 27, Ctrl+letter 1-26); Delete types none.
    if (int ch = CharCode(e); ch && !(mods & MOD_ALT) && Live()) wnd_->SendMessage(WM_CHAR, WPARAM(ch), param);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (e->isAutoRepeat() || !Live()) return;  // a held key is released once, at the end
    if (int key = KeyCode(e)) wnd_->SendMessage(WM_KEYUP, WPARAM(key), MakeKeyParam(Modifiers(e->modifiers()), true));
  }
  void focusInEvent(QFocusEvent*) override {
    if (Live()) wnd_->SendMessage(WM_SETFOCUS);
  }
  void focusOutEvent(QFocusEvent*) override {
    if (Live()) wnd_->SendMessage(WM_KILLFOCUS);
  }

 private:
  CWnd* wnd_;
  QPointer<QScrollBar> bars_[2];
  ScrollBarLink* links_[2] = {nullptr, nullptr};
};

// Owner-drawn controls. The owner draws an item into a picture of the
// item's size through the context it is handed (WM_DRAWITEM); the picture
// starts in the ground the toolkit would have painted there.
void DrawOwnerItem(QPainter& painter, CWnd* control, UINT type, int item, UINT state, const QRect& r,
                   const QColor& ground) {
  if (!control || !CWnd::IsLiveWindow(control) || r.isEmpty()) return;
  DRAWITEMSTRUCT d;
  d.CtlType = type;
  d.CtlID = control->GetDlgCtrlID();
  d.itemID = item;
  d.itemAction = ODA_DRAWENTIRE;
  d.itemState = state;
  d.hwndItem = control;
  auto* list = dynamic_cast<CControl*>(control);
  if (list && item >= 0 && item < list->GetCount()) d.itemData = list->GetItemData(item);
  qt::PaintOwnerItem(painter, control->GetParent(), d, r, ground);
}

// A control's colours are its parent's to choose (WM_CTLCOLOR), asked
// before the control is drawn; the toolkit's stand where it chooses none.
void ApplyControlColours(QWidget* widget, CWnd* control) {
  CWnd* parent = control && CWnd::IsLiveWindow(control) ? control->GetParent() : nullptr;
  if (!parent) return;
  constexpr COLORREF kUnset = 0xFFFFFFFFu;
  CDC dc;
  dc.SetTextColor(kUnset);
  dc.SetBkColor(kUnset);
  auto* brush = reinterpret_cast<CBrush*>(
      parent->SendMessage(WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(control)));
  const COLORREF text = dc.GetTextColor();
  const COLORREF ground = brush && brush->spec.kind == BrushKind::Solid ? brush->spec.color : dc.GetBkColor();
  const QString key = QString::number(text) + QLatin1Char('/') + QString::number(ground);
  if (widget->property("kvColours").toString() == key) return;
  widget->setProperty("kvColours", key);
  QPalette palette = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette();
  auto colour = [](COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); };
  if (text != kUnset)
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
      palette.setColor(role, colour(text));
  if (ground != kUnset)
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
      palette.setColor(role, colour(ground));
  widget->setAutoFillBackground(ground != kUnset && qobject_cast<QLabel*>(widget));
  widget->setPalette(palette);
}

// The state flags of an owner-drawn item from the toolkit's.
UINT OwnerState(QStyle::State s) {
  UINT state = 0;
  if (s & QStyle::State_Selected) state |= ODS_SELECTED;
  if (!(s & QStyle::State_Enabled)) state |= ODS_DISABLED;
  if (s & QStyle::State_HasFocus) state |= ODS_FOCUS;
  return state;
}

// A button whose owner draws it (BS_OWNERDRAW): pressed it is selected.
class OwnerDrawButton : public QPushButton {
 public:
  OwnerDrawButton(CWnd* wnd, QWidget* parent) : QPushButton(parent), wnd_(wnd) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    UINT state = (isDown() ? UINT(ODS_SELECTED) : 0) | (hasFocus() ? UINT(ODS_FOCUS) : 0) | (isEnabled() ? 0 : UINT(ODS_DISABLED));
    DrawOwnerItem(p, wnd_, ODT_BUTTON, -1, state, rect(), palette().color(QPalette::Button));
  }

 private:
  CWnd* wnd_;
};

// The entries of an owner-drawn combo or list box, at the height the owner
// gave them.
class OwnerDrawItems : public QStyledItemDelegate {
 public:
  OwnerDrawItems(CWnd* wnd, UINT type, QObject* parent) : QStyledItemDelegate(parent), wnd_(wnd), type_(type) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    QRect owned = option.rect;
    if (index.data(Qt::CheckStateRole).isValid()) {
      // A check list: the check box is the list's own, the owner draws the
      // rest of the entry.
      QStyleOptionViewItem item = option;
      initStyleOption(&item, index);
      const QWidget* widget = option.widget;
      QStyle* style = widget ? widget->style() : QApplication::style();
      painter->fillRect(option.rect, option.palette.color(QPalette::Base));
      QStyleOptionViewItem check = item;
      check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, widget);
      check.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
      check.state |= item.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
      style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
      owned.setLeft(check.rect.right() + 3);
      DrawOwnerItem(*painter, wnd_, type_, index.row(), OwnerState(option.state), owned,
                    option.palette.color(QPalette::Base));
      return;
    }
    DrawOwnerItem(*painter, wnd_, type_, index.row(), OwnerState(option.state), owned,
                  option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    auto* control = CWnd::IsLiveWindow(wnd_) ? dynamic_cast<CControl*>(wnd_) : nullptr;
    if (control && control->GetItemHeight(0) > 0) size.setHeight(control->GetItemHeight(0));
    return size;
  }

 private:
  CWnd* wnd_;
  UINT type_;
};

// A combo box whose owner draws the entries and the selection field.
class OwnerDrawCombo : public QComboBox {
 public:
  OwnerDrawCombo(CWnd* wnd, QWidget* parent) : QComboBox(parent), wnd_(wnd) {
    setItemDelegate(new OwnerDrawItems(wnd, ODT_COMBOBOX, this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const bool focus = hasFocus() && !view()->isVisible();
    UINT state = ODS_COMBOBOXEDIT | (focus ? UINT(ODS_SELECTED | ODS_FOCUS) : 0) | (isEnabled() ? 0 : UINT(ODS_DISABLED));
    DrawOwnerItem(p, wnd_, ODT_COMBOBOX, currentIndex(), state, field,
                  palette().color(focus ? QPalette::Highlight : QPalette::Base));
  }

 private:
  CWnd* wnd_;
};

// A plain container (the client area of a child frame, a property page).
class ContainerWidget : public QWidget {
 public:
  ContainerWidget(CWnd* wnd, QWidget* parent) : QWidget(parent), wnd_(wnd) {}
  void Detach() { wnd_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    if (!wnd_ || !CWnd::IsLiveWindow(wnd_)) return;
    // A document window's client area lies inside its caption and border:
    // the window keeps its whole rectangle, and its client area is this.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
      const QRect outer = frame->geometry(), inner = geometry();
      wnd_->NativeFrameGeometry(CRect{outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()},
                                CRect{inner.left(), inner.top(), inner.left() + inner.width(), inner.top() + inner.height()});
      return;
    }
    wnd_->NativeResized(e->size().width(), e->size().height());
  }

 private:
  CWnd* wnd_;
};

class MainWindowWidget : public QMainWindow {
 public:
  explicit MainWindowWidget(CWnd* wnd) : wnd_(wnd) {}
  void Detach() { wnd_ = nullptr; }
  // Where the program puts the window's own rectangle when it is restored
  // (the toolkit chooses the place of one put at 0, 0).
  void Place(const QRect& r) {
    placed_ = r;
    if (r.topLeft().isNull()) resize(r.size());
    else setGeometry(r);
  }

 private:
  // The program records a state before the window follows it; a change it
  // did not ask for comes from the title bar (the window manager's) and is
  // put to the window as the system command, whose handler may take it (by
  // default) or keep the window as it was.
  void StateChanged() {
    const int now = ShowCommandOf(windowState());
    const int recorded = ShowCommandOf(StatesOf(wnd_->ShowState()));
    if (asking_ || !isVisible() || wnd_->ShowState() == SW_HIDE || now == recorded) {
      wnd_->NativeShowStateChanged(now);
      return;
    }
    const UINT command = now == SW_SHOWMAXIMIZED ? SC_MAXIMIZE : now == SW_SHOWMINIMIZED ? SC_MINIMIZE : SC_RESTORE;
    QPointer<MainWindowWidget> self(this);
    asking_ = true;
    wnd_->SendMessage(WM_SYSCOMMAND, command);
    if (!self) return;
    asking_ = false;
    if (!Live()) return;
    const Qt::WindowStates kept = StatesOf(wnd_->ShowState());
    if (ShowCommandOf(windowState()) != ShowCommandOf(kept)) setWindowState(kept);
  }
  static Qt::WindowStates StatesOf(int showState) {
    switch (showState) {
      case SW_SHOWMAXIMIZED: return Qt::WindowMaximized;
      case SW_SHOWMINIMIZED: return Qt::WindowMinimized;
      default: return Qt::WindowNoState;
    }
  }
  bool asking_ = false;
  QRect placed_;

 protected:
  bool Live() const { return wnd_ && CWnd::IsLiveWindow(wnd_); }
  void closeEvent(QCloseEvent* e) override {
    // The frame decides: its close may ask questions and end by destroying it.
    e->ignore();
    if (Live()) wnd_->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  }
  void resizeEvent(QResizeEvent* e) override {
    QMainWindow::resizeEvent(e);
    if (Live()) wnd_->NativeResized(e->size().width(), e->size().height());
    KeepRestoredFrameInWorkArea();
  }
  // Restored from maximised (by the title bar, or started so), the window
  // with its frame stays on the work area: a window as large as the area
  // (where it is placed when no placement was kept) would leave its status
  // bar beyond the screen's edge. Where the user moves it is the user's.
  void KeepRestoredFrameInWorkArea() {
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
      KeepFrameInWorkArea(this, placed_);
  }
  void changeEvent(QEvent* e) override {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && Live()) StateChanged();
    if (e->type() == QEvent::WindowStateChange) KeepRestoredFrameInWorkArea();
    // The frame's title already names the active document; the document
    // area would add it once more while a document window is maximised.
    if (e->type() == QEvent::WindowTitleChange && Live()) {
      QString own = ToQ(wnd_->GetWindowText());
      if (windowTitle() != own) setWindowTitle(own);
    }
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (Live()) SendDropped(wnd_, e->mimeData());
  }
  bool event(QEvent* e) override {
    // Menu prompts go to the frame's own status bar (WM_MENUSELECT); the
    // toolkit's status tips would cover its panes.
    if (e->type() == QEvent::StatusTip) return true;
    // The manager may frame the restored window after its size and state
    // came (its title bar given back last): the frame is known only now.
    if (e->type() == qt::FramedEvent()) KeepRestoredFrameInWorkArea();
    return QMainWindow::event(e);
  }

 private:
  CWnd* wnd_;
};

class MdiAreaWidget : public QMdiArea {
 public:
  explicit MdiAreaWidget(CWnd* wnd) : wnd_(wnd) {
    QObject::connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
      if (!sub || !wnd_ || !CWnd::IsLiveWindow(wnd_)) return;
      auto* frame = dynamic_cast<CMDIFrameWnd*>(wnd_->GetParent());
      auto* child = dynamic_cast<CMDIChildWnd*>(WindowOf(sub));
      if (frame && child) frame->NativeChildActivated(child);
    });
  }
  void Detach() { wnd_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QMdiArea::resizeEvent(e);
    if (wnd_ && CWnd::IsLiveWindow(wnd_)) wnd_->NativeResized(viewport()->width(), viewport()->height());
  }

 private:
  CWnd* wnd_;
};

// A document window. Its title bar's maximise, minimise and restore (the
// buttons, a double click, the window menu) are system commands: the
// window's handler decides what they do (by default it takes that state).
class ChildFrameWidget : public QMdiSubWindow {
 public:
  explicit ChildFrameWidget(CWnd* wnd) : wnd_(wnd) {
    // The keys belong to the program's accelerator tables: the toolkit's
    // own system-menu shortcuts (Ctrl+W closes, Ctrl+F4 ...) would take
    // keys such as the schematic's Ctrl+W (Wire mode) before any window saw them.
    if (QMenu* menu = systemMenu())
      for (QAction* action : menu->actions()) {
        action->setShortcut(QKeySequence());
        // The menu's Restore, Minimize and Maximize are system commands too.
        const QString text = action->text().remove(QLatin1Char('&'));
        const UINT command = text == QLatin1String("Restore")    ? UINT(SC_RESTORE)
                             : text == QLatin1String("Minimize") ? UINT(SC_MINIMIZE)
                             : text == QLatin1String("Maximize") ? UINT(SC_MAXIMIZE)
                                                                 : 0;
        if (!command) continue;
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QObject::connect(action, &QAction::triggered, this, [this, command] { Command(command); });
      }
  }
  void Detach() { wnd_ = nullptr; }
  // The title bar's button under a point of the window (SC_ codes), 0 for none.
  UINT TitleButtonAt(QPoint at) const {
    QStyleOptionTitleBar option;
    option.initFrom(this);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = windowFlags();
    option.titleBarState = windowState();
    option.rect = QRect(0, 0, width(), style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this));
    switch (style()->hitTestComplexControl(QStyle::CC_TitleBar, &option, at, this)) {
      case QStyle::SC_TitleBarMaxButton: return SC_MAXIMIZE;
      case QStyle::SC_TitleBarMinButton: return SC_MINIMIZE;
      case QStyle::SC_TitleBarNormalButton: return SC_RESTORE;
      default: return 0;
    }
  }
  // The middle of a title-bar button; null when the bar has none.
  QPoint TitleButtonPoint(UINT command) const {
    QRect found;
    for (int y = 0; y < style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this); ++y)
      for (int x = 0; x < width(); ++x)
        if (TitleButtonAt(QPoint(x, y)) == command) found |= QRect(x, y, 1, 1);
    return found.isNull() ? QPoint() : found.center();
  }
  // Maximised, the window's buttons stand at the end of the main window's
  // menu bar: the one there for the command (SC_MINIMIZE, SC_RESTORE), as
  // the widget holding them and the middle of the button in it.
  QWidget* MenuBarButton(UINT command, QPoint& at) const {
    auto* main = qobject_cast<QMainWindow*>(window());
    QMenuBar* bar = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    QWidget* corner = bar ? bar->cornerWidget(Qt::TopRightCorner) : nullptr;
    const QStyle::SubControl wanted = command == SC_MINIMIZE  ? QStyle::SC_MdiMinButton
                                      : command == SC_RESTORE ? QStyle::SC_MdiNormalButton
                                                              : QStyle::SC_None;
    if (!corner || !corner->isVisible() || wanted == QStyle::SC_None) return nullptr;
    QStyleOptionComplex option;
    option.initFrom(corner);
    option.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
    QRect found;
    for (int y = 0; y < corner->height(); ++y)
      for (int x = 0; x < corner->width(); ++x)
        if (corner->style()->hitTestComplexControl(QStyle::CC_MdiControls, &option, QPoint(x, y), corner) == wanted)
          found |= QRect(x, y, 1, 1);
    at = found.center();
    return found.isNull() ? nullptr : corner;
  }

 protected:
  bool Live() const { return wnd_ && CWnd::IsLiveWindow(wnd_); }
  void Command(UINT command) {
    if (Live()) wnd_->SendMessage(WM_SYSCOMMAND, command);
  }
  void moveEvent(QMoveEvent* e) override {
    QMdiSubWindow::moveEvent(e);
    // Dragged by its title, the window stands elsewhere at the same size:
    // its rectangle follows (what its placement is saved from). Maximised
    // or minimised it keeps the one it had; a resize tells that one.
    if (Live() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
      wnd_->NativeMoved(e->pos().x(), e->pos().y());
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    Command(SC_CLOSE);
  }
  void mousePressEvent(QMouseEvent* e) override {
    pressed_ = e->button() == Qt::LeftButton ? TitleButtonAt(e->position().toPoint()) : 0;
    if (!pressed_) QMdiSubWindow::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const UINT pressed = pressed_;
    pressed_ = 0;
    if (!pressed) return QMdiSubWindow::mouseReleaseEvent(e);
    if (TitleButtonAt(e->position().toPoint()) == pressed) Command(pressed);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // A double click on the caption maximises, or restores a maximised window.
    const int bar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    if (e->button() != Qt::LeftButton || e->position().y() >= bar || TitleButtonAt(e->position().toPoint()))
      return QMdiSubWindow::mouseDoubleClickEvent(e);
    Command(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized) ? SC_RESTORE : SC_MAXIMIZE);
  }
  void changeEvent(QEvent* e) override {
    QMdiSubWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && Live()) wnd_->NativeShowStateChanged(ShowCommandOf(windowState()));
  }

 private:
  CWnd* wnd_;
  UINT pressed_ = 0;
};

// The report list view: a tree of one level with a header. The list's
// object sees each mouse press first (a derived list acts on it), then the
// toolkit's own handling selects; the parent hears of clicks, keys, header
// clicks and column drags.
class ListViewWidget : public QTreeWidget {
 public:
  ListViewWidget(CListCtrl* list, QWidget* parent) : QTreeWidget(parent), list_(list) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(list->GetStyle() & LVS_SINGLESEL ? QAbstractItemView::SingleSelection
                                                       : QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(!(list->GetStyle() & LVS_NOSORTHEADER));
    viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
      if (Live()) list_->Notify(LVN_COLUMNCLICK, -1, column);
    });
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
      if (Live() && !filling_) list_->NativeColumnResized(column, width);
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionFromScreen(); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { SelectionFromScreen(); });
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
      connect(bar, &QScrollBar::valueChanged, this, [this, bar](int pos) {
        if (!Live() || filling_) return;
        ReportLayout();
        list_->SendMessage(bar == verticalScrollBar() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos));
      });
    Fill();
  }
  void Detach() { list_ = nullptr; }

  // The rows, columns and widths of the list object.
  void Fill() {
    filling_ = true;
    QSignalBlocker block(this);
    setColumnCount(std::max(1, list_->GetColumnCount()));
    QStringList titles;
    for (int c = 0; c < list_->GetColumnCount(); ++c) titles << ToQ(list_->GetColumn(c)->title);
    setHeaderLabels(titles);
    for (int c = 0; c < list_->GetColumnCount(); ++c) {
      header()->resizeSection(c, list_->GetColumnWidth(c));
      const int f = list_->GetColumn(c)->format;
      headerItem()->setTextAlignment(c, (f == LVCFMT_RIGHT ? Qt::AlignRight : f == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    while (topLevelItemCount() > list_->GetItemCount()) delete takeTopLevelItem(topLevelItemCount() - 1);
    while (topLevelItemCount() < list_->GetItemCount()) addTopLevelItem(new QTreeWidgetItem);
    for (int r = 0; r < list_->GetItemCount(); ++r) {
      QTreeWidgetItem* item = topLevelItem(r);
      for (int c = 0; c < list_->GetColumnCount(); ++c) {
        QString text = ToQ(list_->GetItemText(r, c));
        if (item->text(c) != text) item->setText(c, text);
        const int f = list_->GetColumn(c)->format;
        item->setTextAlignment(c, (f == LVCFMT_RIGHT ? Qt::AlignRight : f == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
      }
    }
    filling_ = false;
    ShowSelection();
  }

  // The states of the list object on screen.
  void ShowSelection() {
    filling_ = true;
    {
      QSignalBlocker block(this);
      QSignalBlocker blockModel(selectionModel());
      clearSelection();
      for (int r : list_->GetSelItems())
        if (QTreeWidgetItem* item = topLevelItem(r)) item->setSelected(true);
      if (QTreeWidgetItem* item = topLevelItem(list_->GetNextItem(-1, LVNI_FOCUSED)))
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
      if (QTreeWidgetItem* top = topLevelItem(list_->GetTopIndex())) scrollToItem(top, QAbstractItemView::PositionAtTop);
      viewport()->update();
    }
    filling_ = false;
    ReportLayout();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != viewport() || !Live()) return QTreeWidget::eventFilter(watched, e);
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
      auto* m = static_cast<QMouseEvent*>(e);
      QPoint p = viewport()->mapTo(this, m->position().toPoint());
      ReportLayout();
      const bool left = m->button() == Qt::LeftButton;
      if (!left && m->button() != Qt::RightButton) return false;
      QPointer<ListViewWidget> self(this);
      const UINT message = t == QEvent::MouseButtonDblClick ? (left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK)
                                                            : (left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN);
      list_->SendMessage(message, MouseFlags(m->buttons(), m->modifiers()), MAKELPARAM(p.x(), p.y()));
      if (!self || !Live()) return true;
      pressPoint_ = p;
      if (t == QEvent::MouseButtonDblClick && left) {
        QTreeWidget::eventFilter(watched, e);
        int column = -1;
        const int row = list_->HitTest({p.x(), p.y()}, nullptr, &column);
        list_->Notify(NM_DBLCLK, row, std::max(0, column), {p.x(), p.y()});
        return false;
      }
      return false;
    }
    if (t == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(e);
      QPoint p = viewport()->mapTo(this, m->position().toPoint());
      QPointer<ListViewWidget> self(this);
      const bool left = m->button() == Qt::LeftButton;
      list_->SendMessage(left ? WM_LBUTTONUP : WM_RBUTTONUP, MouseFlags(m->buttons(), m->modifiers()),
                         MAKELPARAM(p.x(), p.y()));
      if (!self || !Live()) return true;
      // The click is told once the toolkit has selected the row.
      QTimer::singleShot(0, this, [this, self, p, left] {
        if (!self || !Live()) return;
        int column = -1;
        const int row = list_->HitTest({p.x(), p.y()}, nullptr, &column);
        list_->Notify(left ? NM_CLICK : NM_RCLICK, row, std::max(0, column), {p.x(), p.y()});
      });
      return false;
    }
    return QTreeWidget::eventFilter(watched, e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (Live()) {
      QPointer<ListViewWidget> self(this);
      NMLVKEYDOWN key;
      key.wVKey = KeyCode(e);
      key.hdr.hwndFrom = list_;
      key.hdr.idFrom = list_->GetDlgCtrlID();
      key.hdr.code = LVN_KEYDOWN;
      if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !e->text().isEmpty() &&
          e->text().at(0).isPrint())
        key.text = e->text().toStdString();
      if (key.wVKey || !key.text.empty())
        if (CWnd* parent = list_->GetParent())
          parent->SendMessage(WM_NOTIFY, WPARAM(list_->GetDlgCtrlID()), reinterpret_cast<LPARAM>(&key.hdr));
      if (!self || !Live()) return;
      if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) list_->Notify(NM_RETURN);
      if (!self || !Live()) return;
    }
    QTreeWidget::keyPressEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QTreeWidget::resizeEvent(e);
    if (Live()) ReportLayout();
  }

 private:
  bool Live() const { return list_ && CWnd::IsLiveWindow(list_); }
  void SelectionFromScreen() {
    if (!Live() || filling_) return;
    std::vector<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    const QModelIndex current = selectionModel()->currentIndex();
    list_->NativeSelection(rows, current.isValid() ? current.row() : -1);
  }
  // Rows and header as laid out, in the list's client coordinates.
  void ReportLayout() {
    const QPoint origin = viewport()->mapTo(this, QPoint(0, 0));
    int rowHeight = 0, topRow = 0;
    if (QTreeWidgetItem* top = itemAt(QPoint(1, 1))) {
      topRow = indexOfTopLevelItem(top);
      rowHeight = visualItemRect(top).height();
    } else {
      rowHeight = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height() + 4;
    }
    // A row partly scrolled away still counts from where it starts.
    int firstTop = 0;
    if (QTreeWidgetItem* top = topLevelItem(topRow)) firstTop = visualItemRect(top).top();
    list_->NativeLayout(origin.y() + firstTop, rowHeight, origin.x() - horizontalScrollBar()->value(), topRow);
  }

  CListCtrl* list_;
  bool filling_ = false;
  QPoint pressPoint_;
};

// The in-place edit of a list's row or a tree's item ends on Enter, is
// cancelled by Esc and ends when it loses the keyboard.
class LabelEditEnd : public QObject {
 public:
  LabelEditEnd(CWnd* window, LabelEditHost* list, QObject* parent) : QObject(parent), window_(window), list_(list) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (!CWnd::IsLiveWindow(window_)) return false;
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        list_->EndLabelEdit(key == Qt::Key_Escape);
        return true;
      }
    } else if (e->type() == QEvent::FocusOut) {
      CWnd* window = window_;
      LabelEditHost* list = list_;
      QTimer::singleShot(0, qApp, [window, list] {
        if (CWnd::IsLiveWindow(window) && list->GetEditControl()) list->EndLabelEdit(false);
      });
    }
    return false;
  }

 private:
  CWnd* window_;
  LabelEditHost* list_;
};

class DialogWidget : public QDialog {
 public:
  DialogWidget(CWnd* wnd, QWidget* parent) : QDialog(parent), wnd_(wnd) {}
  void Detach() { wnd_ = nullptr; }
  // Where the program puts the dialog's own rectangle.
  void Place(const QRect& r) {
    placed_ = r;
    setGeometry(r);
  }
  void moveEvent(QMoveEvent* e) override {
    // Where the user put the dialog is where it is remembered.
    QDialog::moveEvent(e);
    if (wnd_ && CWnd::IsLiveWindow(wnd_) && isWindow()) wnd_->NativeMoved(geometry().x(), geometry().y());
    KeepFrameInWorkArea(this, placed_);
  }
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    if (wnd_ && CWnd::IsLiveWindow(wnd_) && isWindow()) wnd_->NativeResized(width(), height());
    KeepFrameInWorkArea(this, placed_);
  }
  void closeEvent(QCloseEvent* e) override {
    // The close box is a system command (by default the dialog's close).
    if (wnd_ && CWnd::IsLiveWindow(wnd_)) {
      e->ignore();
      wnd_->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    } else {
      QDialog::closeEvent(e);
    }
  }
  void reject() override {
    // Esc goes through the dialog's own Cancel.
    if (wnd_ && CWnd::IsLiveWindow(wnd_)) wnd_->SendMessage(WM_CLOSE);
    else QDialog::reject();
  }

 protected:
  void hideEvent(QHideEvent* e) override {
    QDialog::hideEvent(e);
    // A closing dialog hands the activation back to its owner, which gives
    // the keyboard to the control that had it before the dialog opened. A
    // window manager does this on a desktop; without one (offscreen, a bare
    // X server) nothing would, and typed keys would reach no window.
    if (e->spontaneous()) return;
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QWidget* active = QApplication::activeWindow();
    if (owner && owner->isVisible() && (!active || active == this)) Activate(owner);
  }

  bool event(QEvent* e) override {
    // A modeless dialog learns when it becomes the active window (it then
    // takes the keyboard navigation of the application filter).
    if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) && wnd_ &&
        CWnd::IsLiveWindow(wnd_))
      wnd_->SendMessage(WM_ACTIVATE, e->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE);
    return QDialog::event(e);
  }

 private:
  CWnd* wnd_;
  QRect placed_;
};

enum class Kind { Main, MdiClient, ChildFrame, Dialog, Sheet, Page, StatusBar, Surface, Button, Check, Radio, Group,
                  LineEdit, TextEdit, Label, Icon, Combo, List, Progress, UpDown, ScrollBar, ListView, Tabs, Tip,
                  ToolBar };

struct NativeEntry {
  Kind kind = Kind::Surface;
  QPointer<QWidget> widget;
  QPointer<QWidget> container;  // where child windows go
  std::vector<QPointer<QLabel>> panes;
  std::vector<bool> paneStretch;
  std::vector<QPointer<QMenu>> menus;  // menus of the menu bar
  unsigned menuChange = ~0u;
  CMenu* menuShown = nullptr;
  ScrollBarLink* link = nullptr;  // scroll-bar controls
  int cursorImage = 0;            // the id of the program's cursor picture set, 0 none
};

NativeEntry* EntryOf(const CWnd& w) { return static_cast<NativeEntry*>(w.Native()); }

// How deep the toolkit is in delivering events (handlers inside handlers).
int eventDepth = 0;

// A dialog or page shows its controls in the font of its template.
void SetTemplateFont(CWnd& w, QWidget& widget) {
  auto* dialog = dynamic_cast<CDialog*>(&w);
  const DialogTemplate* t = dialog ? dialog->Template() : nullptr;
  if (!t) return;
  QFont f(QString::fromStdString(MapFontFace(t->fontName)));
  f.setPixelSize(std::max(8, (t->fontSize * 96 + 36) / 72));
  widget.setFont(f);
}

class QtBackend : public WindowBackend {
 public:
  QtBackend() {
    drain_ = std::make_unique<QObject>();
    mnemonicFilter_.mainWidget = [this] { return MainWidget(); };
    auto* dispatcher = QAbstractEventDispatcher::instance(qApp->thread());
    if (dispatcher) {
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, drain_.get(), [this] { BeforeWait(); });
      QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, drain_.get(), [] {
        if (CWinApp* app = CWinApp::Current()) app->ResetIdle();
      });
    }
    QObject::connect(QApplication::clipboard(), &QClipboard::changed, drain_.get(), [this](QClipboard::Mode mode) {
      if (mode == QClipboard::Clipboard) ++clipboardChanges_;
    });
  }
  ~QtBackend() override {
    for (auto& [key, timer] : timers_) delete timer;
  }

  // ------------------------------------------------------------ windows
  bool CreateNative(CWnd& w) override {
    auto entry = std::make_unique<NativeEntry>();
    const std::string& cls = w.ClassName();
    CWnd* parent = w.GetParent();
    NativeEntry* pe = parent ? EntryOf(*parent) : nullptr;
    QWidget* host = pe ? (pe->container ? pe->container.data() : pe->widget.data()) : nullptr;
    unsigned style = w.GetStyle();
    unsigned type = style & BS_TYPEMASK;
    QWidget* widget = nullptr;

    if (cls == "#dialog" || cls == "#modeless" || cls == "#sheet") {
      auto* d = new DialogWidget(&w, OwnerWidget(w));
      d->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
      SetTemplateFont(w, *d);
      entry->kind = cls == "#sheet" ? Kind::Sheet : Kind::Dialog;
      widget = d;
    } else if (cls == "tooltips_class32") {
      // A window of its own above the others, in the toolkit's tip colours.
      auto* tip = new QLabel(nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
      tip->setForegroundRole(QPalette::ToolTipText);
      tip->setBackgroundRole(QPalette::ToolTipBase);
      tip->setAutoFillBackground(true);
      tip->setFrameStyle(QFrame::Box | QFrame::Plain);
      tip->setMargin(2);
      tip->setTextFormat(Qt::PlainText);
      entry->kind = Kind::Tip;
      widget = tip;
    } else if (cls == "#childsheet") {
      auto* c = new ContainerWidget(&w, host);
      entry->kind = Kind::Sheet;
      widget = c;
    } else if (!parent) {
      auto* m = new MainWindowWidget(&w);
      // A maximised document window gives its caption and buttons to the
      // menu bar and fills the document area, as the program's users expect;
      // the style would otherwise keep an empty caption band above it.
      m->setAttribute(Qt::WA_CanHostQMdiSubWindowTitleBar);
      entry->kind = Kind::Main;
      widget = m;
    } else if (cls == "MDIClient") {
      auto* area = new MdiAreaWidget(&w);
      area->setViewMode(QMdiArea::SubWindowView);
      entry->kind = Kind::MdiClient;
      widget = area;
      if (auto* main = qobject_cast<QMainWindow*>(pe ? pe->widget.data() : nullptr)) main->setCentralWidget(area);
    } else if (pe && pe->kind == Kind::MdiClient) {
      auto* sub = new ChildFrameWidget(&w);
      // Shown in the menu bar while the window is maximised.
      sub->setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
      auto* inner = new ContainerWidget(&w, nullptr);
      sub->setWidget(inner);
      sub->setAttribute(Qt::WA_DeleteOnClose, false);
      static_cast<QMdiArea*>(pe->widget.data())->addSubWindow(sub);
      entry->kind = Kind::ChildFrame;
      entry->container = inner;
      inner->setProperty(kWndProperty, QVariant::fromValue(quintptr(&w)));
      widget = sub;
    } else if (cls == "ToolbarWindow32") {
      auto* bar = dynamic_cast<CToolBar*>(&w);
      if (!bar) return false;
      QWidget* content = nullptr;
      widget = qt::CreateToolBar(*bar, qobject_cast<QMainWindow*>(pe ? pe->widget.data() : nullptr), host, &content);
      entry->container = content;
      entry->kind = Kind::ToolBar;
    } else if (cls == "StatusBar") {
      auto* bar = new QStatusBar(nullptr);
      bar->setSizeGripEnabled(false);
      if (auto* main = qobject_cast<QMainWindow*>(pe ? pe->widget.data() : nullptr)) main->setStatusBar(bar);
      else bar->setParent(host);
      entry->kind = Kind::StatusBar;
      widget = bar;
    } else if (cls == "#page") {
      auto* page = new ContainerWidget(&w, host);
      // A page shows its controls in its own template's font, in which they
      // were measured and placed, whatever font the sheet around it has.
      SetTemplateFont(w, *page);
      entry->kind = Kind::Page;
      widget = page;
    } else if (cls == "Button") {
      CWnd* owner = &w;
      if (type == BS_GROUPBOX) {
        widget = new GroupFrame(host);
        entry->kind = Kind::Group;
      } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
        auto* b = new QCheckBox(host);
        QObject::connect(b, &QCheckBox::clicked, b, [owner, b, type] {
          if (!CWnd::IsLiveWindow(owner)) return;
          auto* c = static_cast<CControl*>(owner);
          if (type == BS_AUTOCHECKBOX) c->NativeChecked(b->isChecked() ? 1 : 0);
          else {
            QSignalBlocker block(b);
            b->setChecked(c->GetCheck() != 0);
          }
          Clicked(owner);
        });
        widget = b;
        entry->kind = Kind::Check;
      } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        auto* b = new QRadioButton(host);
        b->setAutoExclusive(false);  // groups follow the dialog's own rules
        QObject::connect(b, &QRadioButton::clicked, b, [owner, b, type] {
          if (!CWnd::IsLiveWindow(owner)) return;
          auto* c = static_cast<CControl*>(owner);
          if (type == BS_AUTORADIOBUTTON) {
            CheckAutoRadioButton(*c);
            // A click on the checked button leaves it checked (the toolkit
            // took it off, and the control's own state did not change).
            QSignalBlocker block(b);
            b->setChecked(true);
          } else {
            QSignalBlocker block(b);
            b->setChecked(c->GetCheck() != 0);
          }
          Clicked(owner);
        });
        widget = b;
        entry->kind = Kind::Radio;
      } else if (type == BS_OWNERDRAW) {
        auto* b = new OwnerDrawButton(&w, host);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [owner] { Clicked(owner); });
        widget = b;
        entry->kind = Kind::Button;
      } else {
        auto* b = new QPushButton(host);
        b->setDefault(type == BS_DEFPUSHBUTTON);
        b->setAutoDefault(type == BS_DEFPUSHBUTTON);
        QObject::connect(b, &QPushButton::clicked, b, [owner] { Clicked(owner); });
        widget = b;
        entry->kind = Kind::Button;
      }
    } else if (cls == "Edit") {
      CWnd* owner = &w;
      if (style & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(host);
        e->setReadOnly(style & ES_READONLY);
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [owner, e] {
          if (!CWnd::IsLiveWindow(owner)) return;
          std::string t = FromQ(e->toPlainText());
          std::string crlf;
          for (char ch : t) {
            if (ch == '\n') crlf += '\r';
            crlf += ch;
          }
          if (crlf == owner->GetWindowText()) return;
          const int limit = static_cast<CControl*>(owner)->GetLimitText();
          if (limit > 0 && crlf.size() > size_t(limit) && crlf.size() > owner->GetWindowText().size()) {
            // Typing past the limit is refused: the text stays as it was.
            QSignalBlocker block(e);
            QTextCursor cursor = e->textCursor();
            const int back = int(crlf.size() - owner->GetWindowText().size());
            const int at = std::max(0, cursor.position() - back);
            QString plain = ToQ(owner->GetWindowText());
            plain.remove(QChar('\r'));
            e->setPlainText(plain);
            cursor = e->textCursor();
            cursor.setPosition(std::min(at, int(plain.size())));
            e->setTextCursor(cursor);
            return;
          }
          owner->NativeTextChanged(crlf);
          Notify(owner, EN_CHANGE);
        });
        widget = e;
        entry->kind = Kind::TextEdit;
      } else {
        auto* e = new QLineEdit(host);
        e->setReadOnly(style & ES_READONLY);
        if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        if (auto* list = dynamic_cast<LabelEditHost*>(parent)) e->installEventFilter(new LabelEditEnd(parent, list, e));
        QObject::connect(e, &QLineEdit::textEdited, e, [owner](const QString& t) {
          if (!CWnd::IsLiveWindow(owner)) return;
          owner->NativeTextChanged(FromQ(t));
          Notify(owner, EN_CHANGE);
        });
        // The control keeps the selection the user makes (EM_GETSEL), also
        // when the focus leaves it (a button clicked then replaces it), where
        // the line edit drops it.
        auto selection = [owner, e] {
          if (!CWnd::IsLiveWindow(owner)) return;
          auto* control = static_cast<CControl*>(owner);
          const int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
          const int end = e->hasSelectedText() ? e->selectionEnd() : start;
          int keptStart = 0, keptEnd = 0;
          control->GetEditSel(keptStart, keptEnd);
          if (!e->hasFocus() && !e->hasSelectedText() && (start == keptStart || start == keptEnd)) return;
          control->NativeEditSelection(start, end);
        };
        QObject::connect(e, &QLineEdit::selectionChanged, e, selection);
        QObject::connect(e, &QLineEdit::cursorPositionChanged, e, selection);
        widget = e;
        entry->kind = Kind::LineEdit;
      }
    } else if (cls == "Static" && (style & 3) == SS_ICON) {
      // A message icon named by the control's text.
      auto* l = new QLabel(host);
      std::string name = w.GetWindowText();
      QStyle::StandardPixmap which = name == "error"      ? QStyle::SP_MessageBoxCritical
                                     : name == "question" ? QStyle::SP_MessageBoxQuestion
                                     : name == "warning"  ? QStyle::SP_MessageBoxWarning
                                                          : QStyle::SP_MessageBoxInformation;
      l->setPixmap(QApplication::style()->standardIcon(which).pixmap(32, 32));
      widget = l;
      entry->kind = Kind::Icon;
    } else if (cls == "Static") {
      auto* l = new QLabel(host);
      l->setWordWrap(true);
      l->setTextFormat(Qt::PlainText);
      int align = style & 3;
      l->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                      Qt::AlignTop);
      widget = l;
      entry->kind = Kind::Label;
    } else if (cls == "ComboBox") {
      auto* c = (style & CBS_OWNERDRAWFIXED) ? new OwnerDrawCombo(&w, host) : new QComboBox(host);
      c->setEditable((style & 3) == CBS_DROPDOWN && !(style & CBS_OWNERDRAWFIXED));
      // What is typed stays as typed: no completion from the list's entries.
      if (c->isEditable()) c->setCompleter(nullptr);
      // The list holds what the program puts there; Enter never adds to it.
      c->setInsertPolicy(QComboBox::NoInsert);
      qt::AddTypeAhead(c);
      CWnd* owner = &w;
      QObject::connect(c, QOverload<int>::of(&QComboBox::activated), c, [owner, c](int index) {
        if (!CWnd::IsLiveWindow(owner)) return;
        static_cast<CControl*>(owner)->NativeSelected(index);
        owner->NativeTextChanged(FromQ(c->currentText()));
        Notify(owner, CBN_SELCHANGE);
      });
      if (QLineEdit* line = c->lineEdit())
        QObject::connect(line, &QLineEdit::textEdited, c, [owner](const QString& t) {
          if (!CWnd::IsLiveWindow(owner)) return;
          owner->NativeTextChanged(FromQ(t));
          Notify(owner, CBN_EDITCHANGE);
        });
      widget = c;
      entry->kind = Kind::Combo;
    } else if (cls == "ListBox" || cls == "CheckListBox") {
      auto* l = new QListWidget(host);
      qt::AddTypeAhead(l);
      if (style & LBS_OWNERDRAWFIXED) l->setItemDelegate(new OwnerDrawItems(&w, ODT_LISTBOX, l));
      else l->setItemDelegate(new TabbedItems(l));
      CWnd* owner = &w;
      const bool several = style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
      if (several) {
        l->setSelectionMode((style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::MultiSelection);
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [owner, l] {
          if (!CWnd::IsLiveWindow(owner)) return;
          std::vector<int> rows;
          for (const QModelIndex& i : l->selectionModel()->selectedRows()) rows.push_back(i.row());
          std::sort(rows.begin(), rows.end());
          static_cast<CControl*>(owner)->NativeSelectedItems(std::move(rows));
          static_cast<CControl*>(owner)->NativeSelected(l->currentRow());
          Notify(owner, LBN_SELCHANGE);
        });
      }
      QObject::connect(l, &QListWidget::currentRowChanged, l, [owner, several](int row) {
        if (!CWnd::IsLiveWindow(owner)) return;
        static_cast<CControl*>(owner)->NativeSelected(row);
        if (!several) Notify(owner, LBN_SELCHANGE);
      });
      QObject::connect(l, &QListWidget::itemDoubleClicked, l, [owner] {
        if (CWnd::IsLiveWindow(owner)) Notify(owner, LBN_DBLCLK);
      });
      if (cls == "CheckListBox") {
        // A check box before every item; the user's toggle reaches the owner.
        l->setProperty("kvChecks", true);
        QObject::connect(l, &QListWidget::itemChanged, l, [owner, l](QListWidgetItem* item) {
          if (!CWnd::IsLiveWindow(owner)) return;
          auto* c = static_cast<CControl*>(owner);
          const int row = l->row(item);
          const int state = item->checkState() == Qt::Checked ? 1 : 0;
          if (c->GetItemCheck(row) == state) return;
          c->NativeItemChecked(row, state);
          Notify(owner, CLBN_CHKCHANGE);
        });
      }
      // The user's scrolling moves the first item shown; a list not yet
      // shown keeps the one the program asked for.
      QObject::connect(l->verticalScrollBar(), &QScrollBar::valueChanged, l, [owner, l] {
        if (!CWnd::IsLiveWindow(owner) || !l->isVisible()) return;
        const QModelIndex top = l->indexAt(QPoint(0, 0));
        static_cast<CControl*>(owner)->NativeTopIndex(top.isValid() ? top.row() : 0);
      });
      widget = l;
      entry->kind = Kind::List;
    } else if (cls == "SysTabControl32") {
      auto* tabs = new QTabBar(host);
      tabs->setDrawBase(true);
      CWnd* owner = &w;
      QObject::connect(tabs, &QTabBar::currentChanged, tabs, [owner, tabs](int index) {
        if (!CWnd::IsLiveWindow(owner)) return;
        auto* c = static_cast<CControl*>(owner);
        const int before = c->GetCurSel();
        if (index == before) return;
        QPointer<QTabBar> guard(tabs);
        if (NotifyParent(owner, TCN_SELCHANGING)) {
          if (guard) {
            QSignalBlocker block(tabs);
            tabs->setCurrentIndex(before);
          }
          return;
        }
        if (!CWnd::IsLiveWindow(owner)) return;
        c->NativeSelected(index);
        NotifyParent(owner, TCN_SELCHANGE);
      });
      widget = tabs;
      entry->kind = Kind::Tabs;
    } else if (cls == "SysListView32") {
      widget = new ListViewWidget(static_cast<CListCtrl*>(&w), host);
      entry->kind = Kind::ListView;
    } else if (cls == "msctls_updown32") {
      // Two arrow buttons that step the buddy edit's number.
      auto* box = new QWidget(host);
      auto* layout = new QVBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      CWnd* owner = &w;
      for (int delta : {1, -1}) {
        auto* b = new QToolButton(box);
        b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
        QObject::connect(b, &QToolButton::clicked, b, [owner, delta] {
          if (CWnd::IsLiveWindow(owner)) static_cast<CControl*>(owner)->Step(delta);
        });
      }
      widget = box;
      entry->kind = Kind::UpDown;
    } else if (cls == "ScrollBar") {
      auto* sb = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, host);
      entry->link = new ScrollBarLink(sb, &w, SB_CTL, parent ? parent : &w, &w);
      widget = sb;
      entry->kind = Kind::ScrollBar;
    } else if (cls == "msctls_progress32") {
      widget = new QProgressBar(host);
      static_cast<QProgressBar*>(widget)->setTextVisible(false);
      entry->kind = Kind::Progress;
    } else {
      widget = new SurfaceWidget(&w, host);
      entry->kind = Kind::Surface;
    }
    entry->widget = widget;
    widget->setProperty(kWndProperty, QVariant::fromValue(quintptr(&w)));
    if (IsControlKind(entry->kind)) {
      widget->installEventFilter(&hoverFilter_);
      // A control that scrolls (multi-line edit, list box) takes the mouse
      // in its viewport: the right button is looked at there.
      if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) area->viewport()->installEventFilter(&hoverFilter_);
    }
    if (const WindowClass* wc = FindWindowClass(cls); wc && wc->cursor != ClassCursor::Arrow)
      widget->setCursor(QtCursor(wc->cursor));
    w.SetNative(entry.release());
    NativeEntry* e = EntryOf(w);
    Apply(w, *e, NativeChange::Text);
    Apply(w, *e, NativeChange::Enabled);
    Apply(w, *e, NativeChange::Geometry);
    Apply(w, *e, NativeChange::Style);
    Apply(w, *e, NativeChange::ScrollBars);
    if (e->kind == Kind::Page) {
      // a page becomes visible when its sheet activates it
      widget->setVisible(w.IsWindowVisible());
    } else if (e->kind != Kind::Main && e->kind != Kind::Dialog && e->kind != Kind::Sheet) {
      Apply(w, *e, NativeChange::ShowState);
    } else if (e->kind == Kind::Sheet && parent) {
      widget->setVisible(w.IsWindowVisible());
    }
    return true;
  }

  void DestroyNative(CWnd& w) override {
    NativeEntry* e = EntryOf(w);
    if (!e) return;
    w.SetNative(nullptr);
    // Its timers go with it: a window made later at the same address starts
    // its own.
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->first.first != &w) {
        ++it;
        continue;
      }
      it->second->stop();
      it->second->deleteLater();
      it = timers_.erase(it);
    }
    QWidget* widget = e->widget.data();
    if (widget) {
      widget->setProperty(kWndProperty, QVariant());
      if (auto* s = dynamic_cast<SurfaceWidget*>(widget)) s->Detach();
      if (auto* c = dynamic_cast<ContainerWidget*>(widget)) c->Detach();
      if (auto* m = dynamic_cast<MainWindowWidget*>(widget)) m->Detach();
      if (auto* a = dynamic_cast<MdiAreaWidget*>(widget)) a->Detach();
      if (auto* f = dynamic_cast<ChildFrameWidget*>(widget)) {
        f->Detach();
        if (auto* inner = dynamic_cast<ContainerWidget*>(e->container.data())) inner->Detach();
        if (QMdiArea* area = f->mdiArea()) area->removeSubWindow(f);
      }
      if (auto* d = dynamic_cast<DialogWidget*>(widget)) d->Detach();
      if (auto* l = dynamic_cast<ListViewWidget*>(widget)) l->Detach();
      widget->hide();
      widget->deleteLater();
    }
    for (auto& m : e->menus)
      if (m) m->deleteLater();
    delete e;
  }

  void SyncNative(CWnd& w, NativeChange what) override {
    if (NativeEntry* e = EntryOf(w)) Apply(w, *e, what);
  }

  void RepaintNative(CWnd& w, const CRect* r) override {
    NativeEntry* e = EntryOf(w);
    if (!e || !e->widget) return;
    if (IsControlKind(e->kind)) ApplyControlColours(e->widget, &w);
    if (r) e->widget->update(QRect(r->left, r->top, r->Width(), r->Height()));
    else e->widget->update();
  }

  // ------------------------------------------------------------ queue, timers
  void WakeQueue() override {
    if (wakePending_) return;
    wakePending_ = true;
    QMetaObject::invokeMethod(drain_.get(), [this] {
      wakePending_ = false;
      Drain();
    }, Qt::QueuedConnection);
  }

  void StartTimer(CWnd& w, UINT id, UINT ms) override {
    auto key = std::make_pair(&w, id);
    QTimer*& t = timers_[key];
    if (!t) {
      t = new QTimer;
      CWnd* wnd = &w;
      QObject::connect(t, &QTimer::timeout, t, [wnd, id] {
        if (CWnd::IsLiveWindow(wnd) && HasTimer(wnd, id)) wnd->SendMessage(WM_TIMER, id);
      });
    }
    t->start(int(ms));
  }

  void StopTimer(CWnd& w, UINT id) override {
    auto it = timers_.find(std::make_pair(&w, id));
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
  }

  std::unique_ptr<RenderDevice> CreateImageDevice(PixelImage& image) override { return MakeImageRenderDevice(image); }
  std::unique_ptr<RenderDevice> CreatePrinterDevice(const std::string& path) override { return MakePdfRenderDevice(path); }
  std::unique_ptr<RenderDevice> CreatePageDevice(const PageSetup& setup) override { return MakePageRenderDevice(setup); }
  // The system's printers, its default one first.
  std::vector<std::string> PrinterNames() override { return SystemPrinterNames(); }

  bool ToolBarItemRect(CWnd& w, int index, CRect& client) override {
    NativeEntry* e = EntryOf(w);
    QWidget* bar = e && e->kind == Kind::ToolBar ? e->widget.data() : nullptr;
    return bar && qt::ToolBarItemRect(bar, index, client);
  }

  bool ListBoxItemRect(CWnd& w, int index, CRect& client) override {
    NativeEntry* e = EntryOf(w);
    auto* l = e && e->kind == Kind::List ? qobject_cast<QListWidget*>(e->widget.data()) : nullptr;
    if (auto* tabs = e && e->kind == Kind::Tabs ? qobject_cast<QTabBar*>(e->widget.data()) : nullptr) {
      if (index < 0 || index >= tabs->count()) return false;
      const QRect r = tabs->tabRect(index);
      client = CRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      return true;
    }
    QListWidgetItem* item = l ? l->item(index) : nullptr;
    if (!item) return false;
    // Item rectangles are the viewport's; the client area holds the frame too.
    const QRect r = l->visualItemRect(item).translated(l->viewport()->geometry().topLeft());
    client = CRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return true;
  }

  int RunModal(CDialog& dialog) override {
    NativeEntry* e = EntryOf(dialog);
    auto* d = e ? qobject_cast<QDialog*>(e->widget.data()) : nullptr;
    if (!d) {
      dialog.EndDialog(IDCANCEL);
      return IDCANCEL;
    }
    d->setModal(true);
    // The dialog shows while it runs, so the drawing windows in it (a tree,
    // a preview, a picture) paint: only windows shown with all their parents
    // are painted.
    if (!dialog.IsWindowVisible()) dialog.ShowWindow(SW_SHOW);
    Drain();
    d->exec();
    return dialog.IsEnded() ? dialog.Result() : IDCANCEL;
  }

  void EndModal(CDialog& dialog, int result) override {
    NativeEntry* e = EntryOf(dialog);
    if (auto* d = e ? qobject_cast<QDialog*>(e->widget.data()) : nullptr) d->done(result);
  }

  UINT TrackPopupMenu(CMenu& menu, CPoint screen, CWnd* owner) override {
    NotePopupMenuOpening(menu);
    QMenu qm;
    UINT chosen = 0;
    BuildMenu(&qm, &menu, owner, &chosen);
    qm.exec(QPoint(screen.x, screen.y));
    // The menu closed: no item is selected any more.
    if (owner && CWnd::IsLiveWindow(owner)) owner->SendMessage(WM_MENUSELECT, MAKEWPARAM(0xFFFF, 0xFFFF), 0);
    // The owner has the keyboard again when the choice returns, as it never
    // lost it on a desktop: without a window manager the menu's own
    // activation may arrive after it closed, so that is let through first.
    QCoreApplication::processEvents();
    NativeEntry* e = owner ? EntryOf(*owner) : nullptr;
    QWidget* back = e && e->widget ? e->widget->window() : MainWidget();
    if (back && back->isVisible()) qt::ActivateAndWait(back, kActivationWait);
    return chosen;
  }

  // The window the program made active last becomes active, unless a modal
  // dialog holds it back.
  static void CompleteActivation() {
    if (QPointer<QWidget> top = std::exchange(gToActivate, nullptr); top && top->isVisible() && !top->isMinimized()) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == top) qt::ActivateAndWait(top, kActivationWait);
    }
  }

  void ProcessPendingEvents() override {
    Drain();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What the program has done is done once the window it made active is
    // active: the keys that come next go there, as they would once the user
    // sees it. A window a modal dialog holds back never becomes active.
    CompleteActivation();
    // Widgets let go with no event being handled and no loop running (a
    // program started and closed without its loop, a test's own steps) go
    // now. The toolkit keeps them until some loop starts: the next menu or
    // modal dialog would delete them in its midst, a later test's too.
    if (eventDepth == 0 && !mainLoopRunning_ && QThread::currentThread()->loopLevel() == 0)
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  int EventLoopLevel() override { return QThread::currentThread()->loopLevel(); }
  bool SettleActivation() override {
    if (qt::WaitingForActivationHere()) return false;
    CompleteActivation();
    return true;
  }
  void WaitForEvents() override { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }
  int RunEventLoop() override {
    mainLoopRunning_ = true;
    int code = QApplication::exec();
    mainLoopRunning_ = false;
    return code;
  }
  // Only a running loop is told to end: told with none running, the toolkit
  // would end every later loop (modal dialogs, menus) at once.
  void QuitEventLoop(int code) override {
    if (mainLoopRunning_) QCoreApplication::exit(code);
  }

  int SystemMetric(int index) override {
    QStyle* style = QApplication::style();
    QScreen* screen = QGuiApplication::primaryScreen();
    switch (index) {
      case SM_CXVSCROLL: case SM_CYHSCROLL: return style->pixelMetric(QStyle::PM_ScrollBarExtent);
      case SM_CXSCREEN: return screen ? screen->geometry().width() : 0;
      case SM_CYSCREEN: return screen ? screen->geometry().height() : 0;
      case SM_CYCAPTION: return style->pixelMetric(QStyle::PM_TitleBarHeight);
      case SM_CYMENU: return style->pixelMetric(QStyle::PM_MenuBarItemSpacing) + QFontMetrics(QApplication::font()).height() + 6;
      default: return 0;
    }
  }

  void CaretChanged(CWnd* owner, const CRect& before) override {
    Blink().on = true;
    if (!caretTimer_) {
      caretTimer_ = new QTimer(drain_.get());
      QObject::connect(caretTimer_, &QTimer::timeout, caretTimer_, [this] {
        Blink().on = !Blink().on;
        const CWnd::CaretState& c = CWnd::Caret();
        if (c.owner && c.hidden == 0) RepaintCaret(c.owner, c.rect);
      });
    }
    int flash = QApplication::cursorFlashTime();
    if (flash > 0) caretTimer_->start(flash / 2);
    if (!owner) return;
    if (!before.IsRectEmpty()) RepaintCaret(owner, before);
    const CWnd::CaretState& c = CWnd::Caret();
    if (c.owner == owner && c.hidden == 0) RepaintCaret(owner, c.rect);
  }
  void RepaintCaret(CWnd* owner, const CRect& r) {
    NativeEntry* e = EntryOf(*owner);
    if (e && e->widget) e->widget->update(QRect(r.left, r.top, r.Width(), r.Height()));
  }

  void Beep() override {
    ++beeps_;
    QApplication::beep();
  }
  CRect ScreenRect() override {
    QRect r = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  }
  CRect WorkArea() override {
    QRect r = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                               : QRect(0, 0, 1024, 768);
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  }
  CRect FrameExtents() override {
    QWidget* main = MainWidget();
    if (!main || !main->isVisible()) return {};
    const QRect outer = main->frameGeometry(), inner = main->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
  }
  COLORREF SystemColor(int which) override {
    QPalette p = QApplication::palette();
    QColor c;
    switch (which) {
      case 0: c = p.color(QPalette::Base); break;
      case 1: c = p.color(QPalette::Button); break;
      case 2: c = p.color(QPalette::ButtonText); break;
      case 3: c = p.color(QPalette::Shadow); break;
      case 4: c = p.color(QPalette::Dark); break;
      case 5: c = p.color(QPalette::Light); break;
      default: c = Qt::white; break;
    }
    return RGB(c.red(), c.green(), c.blue());
  }
  CWnd* GetFocus() override { return WindowOf(QApplication::focusWidget()); }
  void SetFocus(CWnd& w) override {
    if (NativeEntry* e = EntryOf(w); e && e->widget) e->widget->setFocus();
  }
  // Cursor shapes: ours and the toolkit's, one table both ways.
  static constexpr std::pair<ClassCursor, Qt::CursorShape> kCursors[] = {
      {ClassCursor::Arrow, Qt::ArrowCursor},     {ClassCursor::IBeam, Qt::IBeamCursor},
      {ClassCursor::Wait, Qt::WaitCursor},       {ClassCursor::Cross, Qt::CrossCursor},
      {ClassCursor::SizeAll, Qt::SizeAllCursor}, {ClassCursor::SizeWE, Qt::SizeHorCursor},
      {ClassCursor::SizeNS, Qt::SizeVerCursor},  {ClassCursor::Blank, Qt::BlankCursor},
  };
  static Qt::CursorShape QtCursor(ClassCursor c) {
    for (const auto& [ours, qt] : kCursors)
      if (ours == c) return qt;
    return Qt::ArrowCursor;
  }
  void SetNativeCursor(CWnd& w, ClassCursor shape) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? (e->container ? e->container.data() : e->widget.data()) : nullptr;
    if (widget) widget->setCursor(QtCursor(shape));
    if (e) e->cursorImage = 0;
  }
  void SetNativeCursorImage(CWnd& w, const CursorImage& image) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? (e->container ? e->container.data() : e->widget.data()) : nullptr;
    if (!widget) return;
    auto made = cursorImages_.find(image.id);
    if (made == cursorImages_.end()) {
      QImage picture(32, 32, QImage::Format_ARGB32);
      picture.fill(Qt::transparent);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32 && size_t(x) < image.rows[y].size(); ++x) {
          const char c = image.rows[y][size_t(x)];
          if (c == '#') picture.setPixel(x, y, qRgba(0, 0, 0, 255));
          else if (c == '+') picture.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
      made = cursorImages_.emplace(image.id, QCursor(QPixmap::fromImage(picture), image.hotX, image.hotY)).first;
    }
    widget->setCursor(made->second);
    e->cursorImage = image.id;
  }
  int NativeCursorImage(CWnd& w) override {
    NativeEntry* e = EntryOf(w);
    return e && NativeCursor(w) == ClassCursor::Image ? e->cursorImage : 0;
  }
  void SetWaitCursor(bool on) override {
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  }
  ClassCursor NativeCursor(CWnd& w) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? (e->container ? e->container.data() : e->widget.data()) : nullptr;
    Qt::CursorShape shape = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                            : widget                       ? widget->cursor().shape()
                                                           : Qt::ArrowCursor;
    for (const auto& [ours, qt] : kCursors)
      if (qt == shape) return ours;
    return shape == Qt::BitmapCursor ? ClassCursor::Image : ClassCursor::Arrow;
  }

  void SetNativeCapture(CWnd* w) override {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    NativeEntry* e = w ? EntryOf(*w) : nullptr;
    if (e && e->widget && e->widget->isVisible()) e->widget->grabMouse();
  }

  bool SetClipboardText(const std::string& text) override {
    QApplication::clipboard()->setText(ToQ(text));
    return true;
  }
  std::string GetClipboardText() override { return FromQ(QApplication::clipboard()->text()); }
  bool SetClipboardImage(const PixelImage& image) override {
    QImage q(reinterpret_cast<const uchar*>(image.Bits()), image.Width(), image.Height(), image.BytesPerLine(),
             QImage::Format_RGB32);
    QApplication::clipboard()->setImage(q.copy());
    return true;
  }
  bool GetClipboardImage(PixelImage& image) override {
    QImage q = QApplication::clipboard()->image();
    return !q.isNull() && ToPixels(QPixmap::fromImage(q), image);
  }
  bool ClipboardHasImage() override {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasImage();
  }
  unsigned ClipboardChangeCount() override { return clipboardChanges_; }

  CPoint MapClientToScreen(CWnd& w, CPoint client) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? (e->container ? e->container.data() : e->widget.data()) : nullptr;
    if (!widget) return client;
    QPoint g = widget->mapToGlobal(QPoint(client.x, client.y));
    return {g.x(), g.y()};
  }
  CPoint GetCursorPos() override {
    QPoint p;
    if (!qt::InjectedPointer(p)) p = QCursor::pos();
    return {p.x(), p.y()};
  }

  bool ActivatePreviousInstance(const std::string& key) override {
    QString name = QString::fromStdString(key);
    {
      QLocalSocket probe;
      probe.connectToServer(name);
      if (probe.waitForConnected(300)) {
        probe.write("raise\n");
        probe.flush();
        probe.waitForBytesWritten(300);
        probe.disconnectFromServer();
        return true;
      }
    }
    server_ = std::make_unique<QLocalServer>();
    QLocalServer::removeServer(name);  // a stale socket of a copy that crashed
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(name)) {
      QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
          QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
          RaiseMainWindow();
        }
      });
    }
    return false;
  }

  bool GrabWindowToPng(CWnd& w, const std::string& path) override {
    NativeEntry* e = EntryOf(w);
    if (!e || !e->widget) return false;
    Drain();
    QCoreApplication::processEvents();
    return e->widget->grab().save(QString::fromStdString(path), "PNG");
  }

  bool ReadImageFile(const std::string& path, PixelImage& image) override {
    QImage q;
    if (!q.load(QString::fromStdString(path)) || q.isNull()) return false;
    // Transparent parts show white, as on a sheet of paper.
    QImage flat(q.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, q);
    image = PixelImage(flat.width(), flat.height());
    for (int y = 0; y < flat.height(); ++y)
      std::memcpy(image.Bits() + std::size_t(y) * image.BytesPerLine() / 4, flat.constScanLine(y),
                  std::size_t(flat.width()) * 4);
    return !image.IsEmpty();
  }

  bool SaveImagePng(const PixelImage& image, const std::string& path) override {
    if (IsInReadOnlyProgramFolder(path)) {
      errno = EACCES;
      return false;
    }
    QImage q(reinterpret_cast<const uchar*>(image.Bits()), image.Width(), image.Height(), image.BytesPerLine(),
             QImage::Format_RGB32);
    return q.save(QString::fromStdString(path), "PNG");
  }

  std::string ShownToolTip() override {
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  }
  std::string NativeWindowText(CWnd& w) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? e->widget.data() : nullptr;
    if (!widget) return {};
    if (widget->isWindow() || qobject_cast<QMdiSubWindow*>(widget)) return FromQ(widget->windowTitle());
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) return FromQ(b->text());
    if (auto* l = qobject_cast<QLabel*>(widget)) return FromQ(l->text());
    if (auto* l = qobject_cast<QLineEdit*>(widget)) return FromQ(l->text());
    return {};
  }

  bool GrabWindowImage(CWnd& w, PixelImage& image) override {
    NativeEntry* e = EntryOf(w);
    if (!e || !e->widget) return false;
    Drain();
    QCoreApplication::processEvents();
    return ToPixels(e->widget->grab(), image);
  }

  unsigned long NativeWindowHandle(CWnd& w, CPoint& clientOffset) override {
    NativeEntry* e = EntryOf(w);
    // The client area as MapClientToScreen has it.
    QWidget* widget = e ? (e->container ? e->container.data() : e->widget.data()) : nullptr;
    if (!widget) return 0;
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    clientOffset = CPoint{at.x(), at.y()};
    // The top-level's own handle, never one made for an inner widget.
    QWindow* handle = top->windowHandle();
    return handle && handle->handle() ? static_cast<unsigned long>(handle->winId()) : 0;
  }

  bool GrabScreenImage(const CRect& r, PixelImage& image) override {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    Drain();
    QCoreApplication::processEvents();
    QPixmap shot = screen->grabWindow(0, r.left, r.top, r.Width(), r.Height());
    return !shot.isNull() && ToPixels(shot, image);
  }

  static bool ToPixels(const QPixmap& pixmap, PixelImage& image) {
    QImage shot = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    image = PixelImage(shot.width(), shot.height());
    for (int y = 0; y < shot.height(); ++y)
      std::memcpy(image.Bits() + std::size_t(y) * image.BytesPerLine() / 4, shot.constScanLine(y),
                  std::size_t(shot.width()) * 4);
    return !image.IsEmpty();
  }

  bool InjectCloseBox(CWnd& w) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? e->widget.data() : nullptr;
    if (!widget || !widget->isWindow() || !widget->windowHandle()) return false;
    // Through the platform window, as the window manager's request comes.
    widget->windowHandle()->close();
    Drain();
    return true;
  }

  bool InjectTitleButton(CWnd& w, UINT command) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? e->widget.data() : nullptr;
    if (!widget) return false;
    if (auto* child = dynamic_cast<ChildFrameWidget*>(widget)) {
      QPoint at;
      QWidget* bar = child->isMaximized() ? child->MenuBarButton(command, at) : nullptr;
      if (!bar) at = child->TitleButtonPoint(command);
      QWidget* top = child->window();
      QWindow* window = top->windowHandle();
      if (at.isNull() || !window) return false;
      const QPoint local = window->mapFromGlobal((bar ? bar : child)->mapToGlobal(at));
      qt::Mouse(window, qt::MouseStep::Click, Qt::LeftButton, Qt::NoModifier, local);
      Drain();
      return true;
    }
    // A top-level window's title bar is the window manager's: it changes
    // the platform window's state, which the window then hears of.
    QWindow* window = widget->isWindow() ? widget->windowHandle() : nullptr;
    if (!window) return false;
    Qt::WindowStates states = window->windowStates();
    switch (command) {
      case SC_MAXIMIZE: states = (states & ~Qt::WindowMinimized) | Qt::WindowMaximized; break;
      case SC_MINIMIZE: states |= Qt::WindowMinimized; break;
      case SC_RESTORE:
        states = (states & Qt::WindowMinimized) ? states & ~Qt::WindowMinimized : states & ~Qt::WindowMaximized;
        break;
      default: return false;
    }
    window->setWindowStates(states);
    QCoreApplication::processEvents();
    Drain();
    return true;
  }

  bool InjectMoveWindow(CWnd& w, CPoint screen) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? e->widget.data() : nullptr;
    if (!widget || !widget->isWindow()) return false;
    widget->setGeometry(QRect(QPoint(screen.x, screen.y), widget->size()));
    QCoreApplication::processEvents();
    return true;
  }

  // ------------------------------------------------------------ input
  bool PopupMenuOpen() override { return QApplication::activePopupWidget() != nullptr; }
  int PopupMenuDepth() override {
    int depth = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMenu*>(w) && w->isVisible()) ++depth;
    return depth;
  }

  bool InjectKey(CWnd* target, int key, unsigned modifiers, bool queued) override {
    return InjectHeldKey(target, key, modifiers, 0, queued);
  }

  bool InjectHeldKey(CWnd* target, int key, unsigned modifiers, int repeats, bool queued) override {
    bool keypad = false;
    int qtKey = QtKeyOf(key, &keypad);
    if (!qtKey) return false;
    Qt::KeyboardModifiers mods = QtModifiers(modifiers);
    if (keypad) mods |= Qt::KeypadModifier;
    // A key typed now comes after the window the program made active is
    // active, as the user sees it: on an X server the activation is the
    // server's (and a window manager's) to give, some time after it was
    // asked for.
    if (!queued && !target) CompleteActivation();
    if (queued && !target) {
      // The window with the focus when the key comes: a menu opened by the
      // key before it takes it.
      QTimer::singleShot(0, drain_.get(), [this, qtKey, mods, repeats] {
        if (QWidget* widget = KeyTarget(nullptr)) SendKeyTo(widget, qtKey, mods, qt::KeyText(qtKey, mods), repeats);
      });
      return true;
    }
    QPointer<QWidget> widget = KeyTarget(target);
    if (!widget) return false;
    auto press = [widget, qtKey, mods, repeats] {
      if (widget) SendKeyTo(widget, qtKey, mods, qt::KeyText(qtKey, mods), repeats);
    };
    if (queued) QTimer::singleShot(0, drain_.get(), press);
    else press();
    return true;
  }

  bool InjectText(CWnd* target, const std::string& text) override {
    if (!target) CompleteActivation();
    QPointer<QWidget> widget = KeyTarget(target);
    if (!widget) return false;
    // Typed as one burst, however long each character takes to handle.
    qt::TypedTogether together;
    for (unsigned char c : text) {
      if (!widget) return false;
      // The key that types the character: letters by their key (capitals
      // with Shift), other characters by their own code.
      int qtKey = c;
      Qt::KeyboardModifiers mods;
      if (c >= 'a' && c <= 'z') qtKey = Qt::Key_A + (c - 'a');
      else if (c >= 'A' && c <= 'Z') mods = Qt::ShiftModifier;
      else if (c == '\r' || c == '\n') qtKey = Qt::Key_Return;
      else if (c == '\t') qtKey = Qt::Key_Tab;
      SendKeyTo(widget, qtKey, mods, QString(QChar(char16_t(c))), 0);
    }
    return true;
  }

  bool InjectMouse(CWnd& w, MouseAction action, MouseButton button, CPoint client, unsigned modifiers,
                   int wheelDelta) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? (e->container ? e->container.data() : e->widget.data()) : nullptr;
    if (!widget) return false;
    Qt::KeyboardModifiers mods = QtModifiers(modifiers);
    QPoint local(client.x, client.y);
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (!window || !top->isVisible()) return false;
    QPoint at = window->mapFromGlobal(widget->mapToGlobal(local));
    switch (action) {
      default: SendMouse(window, action, button, mods, at); break;
      case MouseAction::Wheel: {
        QWidget* under = widget->childAt(local);
        QWidget* receiver = under ? under : widget;
        QPointF pos = receiver->mapFrom(widget, QPointF(local));
        QWheelEvent wheel(pos, receiver->mapToGlobal(pos), QPoint(), QPoint(0, wheelDelta), QGuiApplication::mouseButtons(),
                          mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &wheel);
        break;
      }
    }
    Drain();
    return true;
  }

  static void SendMouse(QWindow* window, MouseAction action, MouseButton button, Qt::KeyboardModifiers mods, QPoint at) {
    Qt::MouseButton b = button == MouseButton::Left    ? Qt::LeftButton
                        : button == MouseButton::Right ? Qt::RightButton
                        : button == MouseButton::Middle ? Qt::MiddleButton
                                                        : Qt::NoButton;
    switch (action) {
      case MouseAction::Move: qt::Mouse(window, qt::MouseStep::Move, b, mods, at); break;
      case MouseAction::Press: qt::Mouse(window, qt::MouseStep::Press, b, mods, at); break;
      case MouseAction::Release: qt::Mouse(window, qt::MouseStep::Release, b, mods, at); break;
      case MouseAction::Click: qt::Mouse(window, qt::MouseStep::Click, b, mods, at); break;
      case MouseAction::DoubleClick: qt::Mouse(window, qt::MouseStep::DoubleClick, b, mods, at); break;
      case MouseAction::Wheel: break;
    }
  }

  bool PopupMenuRect(CRect& screen) override {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return false;
    const QRect g = popup->geometry();
    screen = CRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    return true;
  }

  static CRect ScreenRect(QWidget* w, const QRect& r) {
    const QPoint g = w->mapToGlobal(r.topLeft());
    return CRect{g.x(), g.y(), g.x() + r.width(), g.y() + r.height()};
  }

  bool MenuBarItemRect(CWnd& frame, int position, CRect& screen) override {
    NativeEntry* e = EntryOf(frame);
    auto* main = e ? qobject_cast<QMainWindow*>(e->widget.data()) : nullptr;
    CMenu* menu = frame.GetMenu();
    if (!main || !menu || position < 0 || position >= menu->GetMenuItemCount()) return false;
    if (menu != e->menuShown || menu->changeCount != e->menuChange) RebuildMenuBar(frame, *e);
    // The bar holds no separators.
    int index = 0;
    for (int i = 0; i < position; ++i)
      if (!(menu->ItemAt(i)->flags & MF_SEPARATOR)) ++index;
    QMenuBar* bar = main->menuBar();
    const QList<QAction*> actions = bar->actions();
    if (index >= actions.size() || (menu->ItemAt(position)->flags & MF_SEPARATOR)) return false;
    const QRect r = bar->actionGeometry(actions[index]);
    if (r.isEmpty()) return false;
    screen = ScreenRect(bar, r);
    return true;
  }

  bool PopupMenuItemRect(int position, CRect& screen) override {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    const QList<QAction*> actions = menu->actions();
    // A menu laid out here holds one action that shows all of it.
    if (position < 0 || position >= actions.size() || actions[position]->isSeparator() ||
        qobject_cast<QWidgetAction*>(actions[0]))
      return false;
    const QRect r = menu->actionGeometry(actions[position]);
    if (r.isEmpty()) return false;
    screen = ScreenRect(menu, r);
    return true;
  }

  bool InjectPopupMouse(MouseAction action, MouseButton button, CPoint screen) override {
    QWidget* popup = QApplication::activePopupWidget();
    QWindow* window = popup ? popup->windowHandle() : nullptr;
    if (!window || action == MouseAction::Wheel) return false;
    SendMouse(window, action, button, Qt::NoModifier, window->mapFromGlobal(QPoint(screen.x, screen.y)));
    Drain();
    return true;
  }

  void InjectSystemColor(int which, COLORREF c) override {
    static constexpr QPalette::ColorRole kRoles[] = {QPalette::Base, QPalette::Button, QPalette::ButtonText,
                                                      QPalette::Shadow, QPalette::Dark, QPalette::Light};
    if (which < 0 || which >= int(std::size(kRoles))) return;
    QPalette p = QApplication::palette();
    const QColor colour(GetRValue(c), GetGValue(c), GetBValue(c));
    p.setColor(kRoles[which], colour);
    if (kRoles[which] == QPalette::Button) p.setColor(QPalette::Window, colour);
    QApplication::setPalette(p);
  }
  void RestoreSystemColors() override { QApplication::setPalette(QPalette()); }
  bool InjectDropFiles(CWnd& w, const std::vector<std::string>& paths) override {
    NativeEntry* e = EntryOf(w);
    QWidget* widget = e ? e->widget.data() : nullptr;
    if (!widget || !widget->acceptDrops()) return false;  // the window takes no files
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime.setUrls(urls);
    QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    Drain();
    return true;
  }

  static void Clicked(CWnd* control) {
    if (CWnd* p = control->GetParent()) p->SendMessage(WM_COMMAND, MAKEWPARAM(control->GetDlgCtrlID(), BN_CLICKED),
                                                       reinterpret_cast<LPARAM>(control));
  }
  // WM_NOTIFY with a bare header to the control's parent; its answer.
  static LRESULT NotifyParent(CWnd* control, int code) {
    NMHDR hdr;
    hdr.hwndFrom = control;
    hdr.idFrom = control->GetDlgCtrlID();
    hdr.code = code;
    CWnd* p = control->GetParent();
    return p ? p->SendMessage(WM_NOTIFY, WPARAM(hdr.idFrom), reinterpret_cast<LPARAM>(&hdr)) : 0;
  }
  static void Notify(CWnd* control, unsigned code) {
    if (CWnd* p = control->GetParent())
      p->SendMessage(WM_COMMAND, MAKEWPARAM(control->GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(control));
  }

 private:
  // The window a dialog stands over: its owner's (a window opened from a
  // modal dialog, the help viewer, shows above that dialog and takes input
  // beside it), else the main window.
  QWidget* OwnerWidget(CWnd& w) {
    auto* dialog = dynamic_cast<CDialog*>(&w);
    CWnd* owner = dialog ? dialog->ParentWindow() : nullptr;
    NativeEntry* e = owner && CWnd::IsLiveWindow(owner) ? EntryOf(*owner) : nullptr;
    if (e && e->widget && e->widget->window()) return e->widget->window();
    return MainWidget();
  }
  QWidget* MainWidget() {
    CWinApp* app = CWinApp::Current();
    if (!app || !app->m_pMainWnd || !CWnd::IsLiveWindow(app->m_pMainWnd)) return nullptr;
    NativeEntry* e = EntryOf(*app->m_pMainWnd);
    return e ? e->widget.data() : nullptr;
  }

  // Where a key goes: the given window (given the focus), else an open
  // menu, else the focus widget, else the active window, else the main window.
  QWidget* KeyTarget(CWnd* target) {
    if (target) {
      NativeEntry* e = EntryOf(*target);
      QWidget* w = e ? e->widget.data() : nullptr;
      if (w && w->isVisible()) {
        // Keys go to the active window: bring the target's forward first.
        qt::ActivateAndWait(w, kActivationWait);
        w->setFocus(Qt::OtherFocusReason);
      }
      return w;
    }
    // An open menu or list takes the keyboard.
    if (QWidget* popup = QApplication::activePopupWidget()) return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* f = QApplication::focusWidget()) return f;
    if (QWidget* a = QApplication::activeWindow()) return a;
    return MainWidget();
  }

  // Through the window when the widget holds its window's focus, as a key
  // from the keyboard arrives; else straight to the widget.
  static void SendKeyTo(QWidget* widget, int qtKey, Qt::KeyboardModifiers mods, const QString& text, int repeats) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (window && top->isVisible() && top->focusWidget() == widget) qt::KeyClick(window, qtKey, mods, text, repeats);
    else qt::KeyClick(widget, qtKey, mods, text, repeats);
  }

  void RaiseMainWindow() {
    QWidget* main = MainWidget();
    if (!main) return;
    if (main->isMinimized()) main->showNormal();
    QWidget* popup = QApplication::activeModalWidget();
    QWidget* target = popup ? popup : main;
    target->raise();
    Activate(target);
  }

  void Drain() {
    PumpPostedMessages();
    SyncMenus();
  }

  void BeforeWait() {
    if (inWait_ || qt::WaitingForActivation()) return;
    inWait_ = true;
    Drain();
    if (CWinApp* app = CWinApp::Current()) app->IdleBeforeWait();
    Drain();
    inWait_ = false;
  }

  void SyncMenus() {
    CWinApp* app = CWinApp::Current();
    if (!app || !app->m_pMainWnd || !CWnd::IsLiveWindow(app->m_pMainWnd)) return;
    CWnd& frame = *app->m_pMainWnd;
    NativeEntry* e = EntryOf(frame);
    if (!e || e->kind != Kind::Main) return;
    CMenu* menu = frame.GetMenu();
    if (menu == e->menuShown && (!menu || menu->changeCount == e->menuChange)) return;
    RebuildMenuBar(frame, *e);
  }

  void RebuildMenuBar(CWnd& frame, NativeEntry& e) {
    auto* main = qobject_cast<QMainWindow*>(e.widget.data());
    if (!main) return;
    QMenuBar* bar = main->menuBar();
    bar->clear();
    for (auto& m : e.menus)
      if (m) m->deleteLater();
    e.menus.clear();
    CMenu* menu = frame.GetMenu();
    e.menuShown = menu;
    e.menuChange = menu ? menu->changeCount : 0;
    if (!menu) return;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      const CMenu::Item* item = menu->ItemAt(i);
      if (item->popup) {
        QMenu* qm = bar->addMenu(ToQ(item->text));
        qm->setEnabled(!(item->flags & (MF_GRAYED | MF_DISABLED)));
        e.menus.push_back(qm);
        CMenu* sub = item->popup.get();
        CWnd* owner = &frame;
        QObject::connect(qm, &QMenu::aboutToShow, qm, [this, qm, sub, owner, i] {
          if (!CWnd::IsLiveWindow(owner)) return;
          owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(i, 0));
          BuildMenu(qm, sub, owner, nullptr);
        });
        // The menu closed: no item is selected any more.
        QObject::connect(qm, &QMenu::aboutToHide, qm, [owner] {
          if (CWnd::IsLiveWindow(owner)) owner->SendMessage(WM_MENUSELECT, MAKEWPARAM(0xFFFF, 0xFFFF), 0);
        });
        BuildMenu(qm, sub, owner, nullptr);
      } else if (!(item->flags & MF_SEPARATOR)) {
        QAction* a = bar->addAction(ToQ(item->text));
        UINT id = item->id;
        CWnd* owner = &frame;
        QObject::connect(a, &QAction::triggered, a, [owner, id] {
          if (CWnd::IsLiveWindow(owner)) owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0));
        });
      }
    }
  }

  // Mirrors a menu; with `chosen`, choosing an item records its id instead
  // of sending the command (popup menus that return their choice).
  void BuildMenu(QMenu* qm, CMenu* menu, CWnd* owner, UINT* chosen) {
    qm->clear();
    qm->installEventFilter(&mnemonicFilter_);
    // Columns and owner-drawn items: the layer lays the menu out itself.
    if (qt::NeedsOwnMenu(*menu)) {
      qt::FillOwnMenu(qm, menu, owner, chosen,
                      [this, owner, chosen](QMenu* sub, CMenu* subMenu) { BuildMenu(sub, subMenu, owner, chosen); });
      return;
    }
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      const CMenu::Item* item = menu->ItemAt(i);
      if (item->flags & MF_SEPARATOR) {
        qm->addSeparator();
      } else if (item->popup) {
        QMenu* sub = qm->addMenu(ToQ(item->text));
        sub->setEnabled(!(item->flags & (MF_GRAYED | MF_DISABLED)));
        CMenu* subMenu = item->popup.get();
        QObject::connect(sub->menuAction(), &QAction::hovered, sub, [owner, menu] {
          if (owner && CWnd::IsLiveWindow(owner))
            owner->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), reinterpret_cast<LPARAM>(menu));
        });
        QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, subMenu, owner, chosen, i] {
          if (owner && CWnd::IsLiveWindow(owner))
            owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(subMenu), MAKELPARAM(i, 0));
          BuildMenu(sub, subMenu, owner, chosen);
        });
        BuildMenu(sub, subMenu, owner, chosen);
      } else {
        QAction* a = qm->addAction(ToQ(item->text));
        a->setEnabled(!(item->flags & (MF_GRAYED | MF_DISABLED)));
        if (!item->tip.empty()) {
          a->setToolTip(ToQ(item->tip));
          qm->setToolTipsVisible(true);
        }
        if (item->flags & MF_CHECKED) {
          a->setCheckable(true);
          a->setChecked(true);
        }
        UINT id = item->id;
        QObject::connect(a, &QAction::triggered, a, [owner, id, chosen] {
          if (chosen) *chosen = id;
          else if (owner && CWnd::IsLiveWindow(owner)) owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0));
        });
        QObject::connect(a, &QAction::hovered, a, [owner, id, menu] {
          if (owner && CWnd::IsLiveWindow(owner))
            owner->SendMessage(WM_MENUSELECT, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(menu));
        });
      }
    }
  }

  void Apply(CWnd& w, NativeEntry& e, NativeChange what) {
    if (what == NativeChange::Visible) what = NativeChange::ShowState;
    QWidget* widget = e.widget.data();
    if (!widget) return;
    if (e.kind == Kind::ToolBar) {
      auto& bar = static_cast<CToolBar&>(w);
      QWidget* tb = widget;
      switch (what) {
        case NativeChange::Items: qt::SyncToolBarButtons(bar, tb); return;
        case NativeChange::Docking: qt::SyncToolBarDocking(bar, tb); return;
        case NativeChange::Geometry:
          // The main window lays its bars out; a bar of a document window sits where it is put.
          qt::PlaceToolBar(bar, tb);
          return;
        case NativeChange::ShowState: tb->setVisible(w.IsWindowVisible()); return;
        default: break;
      }
    }
    QString text = ToQ(w.GetWindowText());
    switch (what) {
      case NativeChange::Text:
        switch (e.kind) {
          case Kind::Main: case Kind::Dialog: case Kind::Sheet: case Kind::ChildFrame: widget->setWindowTitle(text); break;
          case Kind::Button: static_cast<QPushButton*>(widget)->setText(text); break;
          case Kind::Check: static_cast<QCheckBox*>(widget)->setText(text); break;
          case Kind::Radio: static_cast<QRadioButton*>(widget)->setText(text); break;
          case Kind::Group: static_cast<QGroupBox*>(widget)->setTitle(text); break;
          case Kind::Label: static_cast<QLabel*>(widget)->setText(LabelText(text, w.GetStyle())); break;
          case Kind::Tip:
            static_cast<QLabel*>(widget)->setText(text);
            widget->adjustSize();
            break;
          case Kind::LineEdit:
            if (static_cast<QLineEdit*>(widget)->text() != text) static_cast<QLineEdit*>(widget)->setText(text);
            break;
          case Kind::TextEdit: {
            QString plain = text;
            plain.remove(QChar('\r'));
            auto* edit = static_cast<QPlainTextEdit*>(widget);
            if (edit->toPlainText() != plain) {
              QSignalBlocker block(edit);
              edit->setPlainText(plain);
            }
            break;
          }
          case Kind::Combo:
            if (static_cast<QComboBox*>(widget)->isEditable()) static_cast<QComboBox*>(widget)->setEditText(text);
            break;
          default: break;
        }
        break;
      case NativeChange::Enabled: widget->setEnabled(w.IsWindowEnabled()); break;
      case NativeChange::Geometry: {
        CRect r = w.GetWindowRect();
        switch (e.kind) {
          case Kind::Main:
            if (auto* main = dynamic_cast<MainWindowWidget*>(widget); main && main->isWindow())
              main->Place(QRect(r.left, r.top, r.Width(), r.Height()));
            else widget->setGeometry(r.left, r.top, r.Width(), r.Height());
            break;
          case Kind::Dialog: case Kind::Sheet:
            // Dialogs are placed by the program (over its window, on the
            // screen), at (0, 0) too: a print preview fills the work area.
            if (auto* dialog = dynamic_cast<DialogWidget*>(widget)) dialog->Place(QRect(r.left, r.top, r.Width(), r.Height()));
            else widget->setGeometry(r.left, r.top, r.Width(), r.Height());
            break;
          case Kind::ChildFrame: widget->setGeometry(r.left, r.top, r.Width(), r.Height()); break;
          case Kind::Tip:
            // Placed on the screen; as large as its text.
            widget->adjustSize();
            widget->move(r.left, r.top);
            break;
          case Kind::MdiClient: break;
          case Kind::StatusBar:
            // The main window lays its own bar out; a dialog's prompt line sits where it is put.
            if (!qobject_cast<QMainWindow*>(widget->parentWidget())) widget->setGeometry(r.left, r.top, r.Width(), r.Height());
            break;
          case Kind::Combo:
            // A combo box's rectangle includes its drop-down list; the box
            // itself is one line high.
            widget->setGeometry(r.left, r.top, r.Width(), std::min(r.Height(), widget->sizeHint().height()));
            break;
          case Kind::Tabs: {
            // A tab control's rectangle includes the area of its pages; the
            // bar is one row of tabs high, its scroll arrows in that row.
            QTabBar row;
            row.setFont(widget->font());
            row.addTab(QStringLiteral("1:"));
            widget->setGeometry(r.left, r.top, r.Width(), std::min(r.Height(), row.sizeHint().height()));
            break;
          }
          default: widget->setGeometry(r.left, r.top, r.Width(), r.Height()); break;
        }
        break;
      }
      case NativeChange::Visible:
      case NativeChange::ShowState: {
        int s = w.ShowState();
        if (e.kind == Kind::Main || e.kind == Kind::ChildFrame) {
          if (!w.IsWindowVisible()) widget->hide();
          else if (s == SW_SHOWMAXIMIZED) widget->showMaximized();
          else if (s == SW_SHOWMINIMIZED) widget->showMinimized();
          else widget->showNormal();
        } else if (e.kind == Kind::Dialog || e.kind == Kind::Sheet) {
          if (w.GetParent() || !static_cast<QDialog*>(widget)->isModal()) widget->setVisible(w.IsWindowVisible());
        } else {
          widget->setVisible(w.IsWindowVisible());
        }
        break;
      }
      case NativeChange::Check:
        if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
          QSignalBlocker block(b);
          b->setCheckable(true);
          b->setChecked(static_cast<CControl&>(w).GetCheck() != 0);
        }
        break;
      case NativeChange::Items: case NativeChange::Selection: {
        auto& c = static_cast<CControl&>(w);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
          QSignalBlocker block(combo);
          if (what == NativeChange::Items) {
            combo->clear();
            for (const std::string& s : c.Items()) combo->addItem(ToQ(s));
          }
          combo->setCurrentIndex(c.GetCurSel());
          // The edit field keeps the control's text (a selection sets it).
          if (combo->isEditable()) combo->setEditText(ToQ(w.GetWindowText()));
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
          int start = 0, end = 0;
          c.GetEditSel(start, end);
          QSignalBlocker block(line);
          if (end > start) line->setSelection(start, end - start);
          else line->setCursorPosition(start);
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
          QSignalBlocker block(tabs);
          if (what == NativeChange::Items) {
            while (tabs->count()) tabs->removeTab(0);
            for (const std::string& t : c.Items()) tabs->addTab(ToQ(t));
          }
          tabs->setCurrentIndex(c.GetCurSel());
        } else if (auto* view = dynamic_cast<ListViewWidget*>(widget)) {
          if (what == NativeChange::Items) view->Fill();
          else view->ShowSelection();
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
          QSignalBlocker block(list);
          if (what == NativeChange::Items) {
            list->clear();
            for (const std::string& s : c.Items()) list->addItem(ToQ(s));
            if (list->property("kvChecks").toBool())
              for (int row = 0; row < list->count(); ++row) {
                QListWidgetItem* item = list->item(row);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(c.GetItemCheck(row) ? Qt::Checked : Qt::Unchecked);
              }
          }
          if (list->selectionMode() == QAbstractItemView::SingleSelection) {
            list->setCurrentRow(c.GetCurSel());
          } else {
            list->clearSelection();
            for (int row : c.GetSelItems())
              if (QListWidgetItem* item = list->item(row)) item->setSelected(true);
          }
          if (QListWidgetItem* top = list->item(c.GetTopIndex()); top && c.GetTopIndex() > 0)
            list->scrollToItem(top, QAbstractItemView::PositionAtTop);
        }
        break;
      }
      case NativeChange::Range:
        if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
          auto& c = static_cast<CControl&>(w);
          bar->setRange(c.RangeLow(), std::max(c.RangeLow(), c.RangeHigh()));
          bar->setValue(c.GetPos());
        }
        break;
      case NativeChange::Menu:
        if (e.kind == Kind::Main) RebuildMenuBar(w, e);
        break;
      case NativeChange::Focus: {
        widget->setFocus();
        // The focus given to a window of another top-level window activates
        // that one, so that the keys go there (not past an open modal dialog).
        QWidget* top = widget->window();
        QWidget* modal = QApplication::activeModalWidget();
        if (top->isVisible() && !top->isActiveWindow() && (!modal || modal == top)) Activate(top);
        break;
      }
      case NativeChange::Activate:
        if (e.kind == Kind::ChildFrame) {
          if (QMdiArea* area = static_cast<QMdiSubWindow*>(widget)->mdiArea())
            area->setActiveSubWindow(static_cast<QMdiSubWindow*>(widget));
        } else if (e.kind == Kind::Page) {
          widget->raise();
        } else {
          widget->raise();
          if (widget->isWindow()) Activate(widget);
        }
        break;
      case NativeChange::Panes: {
        auto* bar = qobject_cast<QStatusBar*>(widget);
        auto* sb = dynamic_cast<CStatusBar*>(&w);
        if (!bar || !sb) break;
        const auto& panes = sb->Panes();
        std::vector<bool> stretch;
        for (const auto& p : panes) stretch.push_back((p.style & SBPS_STRETCH) != 0);
        if (e.panes.size() != panes.size() || e.paneStretch != stretch) {
          e.paneStretch = stretch;
          for (auto& l : e.panes)
            if (l) {
              bar->removeWidget(l);
              l->deleteLater();
            }
          e.panes.clear();
          for (const auto& p : panes) {
            auto* l = new QLabel(bar);
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // A long text in the stretching pane is cut at its edge; it never
            // widens the bar.
            if (p.style & SBPS_STRETCH) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            bar->addWidget(l, (p.style & SBPS_STRETCH) ? 1 : 0);
            // A window the program lays over a pane (the progress meter)
            // stays above the panes made after it.
            l->lower();
            e.panes.push_back(l);
          }
        }
        for (size_t i = 0; i < panes.size(); ++i) {
          QLabel* l = e.panes[i];
          if (!l) continue;
          if (l->text() != ToQ(panes[i].text)) l->setText(ToQ(panes[i].text));
          if (!(panes[i].style & SBPS_STRETCH)) l->setFixedWidth(std::max(1, panes[i].width));
        }
        break;
      }
      case NativeChange::Font:
        if (const LogFont* font = w.GetFont()) widget->setFont(MakeQtFont(*font));
        // An owner-drawn list's entries take their new height.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) combo->view()->doItemsLayout();
        if (auto* list = qobject_cast<QListWidget*>(widget)) list->doItemsLayout();
        widget->updateGeometry();
        widget->update();
        break;
      case NativeChange::Colors:
        ApplyControlColours(widget, &w);
        break;
      case NativeChange::Style:
        if (e.kind == Kind::Main) widget->setAcceptDrops(w.GetStyle() & WS_ACCEPTFILES);
        if (auto* push = qobject_cast<QPushButton*>(widget); push && e.kind == Kind::Button) {
          // Enter presses the dialog's default button (one at a time).
          const bool isDefault = (w.GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
          push->setAutoDefault(isDefault);
          push->setDefault(isDefault);
        }
        if (e.kind == Kind::Surface) static_cast<SurfaceWidget*>(widget)->SyncScrollBars();
        if (e.kind == Kind::LineEdit) {
          auto* line = static_cast<QLineEdit*>(widget);
          line->setReadOnly(w.GetStyle() & ES_READONLY);
          const int limit = static_cast<CControl&>(w).GetLimitText();
          line->setMaxLength(limit > 0 ? limit : 32767);
        }
        if (e.kind == Kind::TextEdit) {
          auto* edit = static_cast<QPlainTextEdit*>(widget);
          edit->setReadOnly(w.GetStyle() & ES_READONLY);
          QTextOption option = edit->document()->defaultTextOption();
          option.setTabs(TabPositions(static_cast<CControl&>(w)));
          edit->document()->setDefaultTextOption(option);
        }
        if (e.kind == Kind::List)
          if (auto* tabs = dynamic_cast<TabbedItems*>(static_cast<QListWidget*>(widget)->itemDelegate())) {
            tabs->stops = TabPositions(static_cast<CControl&>(w));
            widget->update();
          }
        break;
      case NativeChange::ScrollBars:
        if (e.kind == Kind::Surface) static_cast<SurfaceWidget*>(widget)->SyncScrollBars();
        else if (e.link) e.link->Sync();
        break;
      case NativeChange::Docking:  // tool bars only, above
        break;
    }
  }

  // The mouse came over a control: WM_SETCURSOR goes to the control's
  // parents, nearest first, until one answers (dialog prompt lines). A
  // control that takes the right button gets WM_RBUTTONDOWN instead of the
  // toolkit's own context menu; a one-line edit tells its parent when it
  // takes and loses the focus (EN_SETFOCUS, EN_KILLFOCUS).
  class HoverFilter : public QObject {
   protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
      auto* widget = qobject_cast<QWidget*>(watched);
      CWnd* control = WindowOf(widget);
      if (!control) return false;
      // The viewport of a scrolling control: only its mouse buttons.
      const bool viewport = widget && widget->property(kWndProperty).isNull();
      if (viewport && e->type() != QEvent::MouseButtonPress && e->type() != QEvent::ContextMenu) return false;
      switch (e->type()) {
        // Asked before it is first drawn, and again whenever it is shown
        // (a property page coming back), as a control asks before it paints.
        case QEvent::Polish:
        case QEvent::Show:
          ApplyControlColours(widget, control);
          return false;
        case QEvent::Enter:
          for (CWnd* p = control->GetParent(); p && CWnd::IsLiveWindow(p); p = p->GetParent())
            if (p->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(control), MAKELPARAM(1, WM_MOUSEMOVE))) break;
          return false;
        case QEvent::MouseButtonPress: {
          auto* m = static_cast<QMouseEvent*>(e);
          auto* c = dynamic_cast<CControl*>(control);
          if (m->button() != Qt::RightButton || !c || !c->TakesRightButton()) return false;
          c->SendMessage(WM_RBUTTONDOWN, MouseFlags(m->buttons(), m->modifiers()), PointParam(m->position()));
          return true;
        }
        case QEvent::ContextMenu: {
          auto* c = dynamic_cast<CControl*>(control);
          return c && c->TakesRightButton();
        }
        case QEvent::KeyPress: {
          // An Alt chord is a menu or mnemonic key, never text: the keyboard
          // still gives it its letter, which a text control would type.
          auto* k = static_cast<QKeyEvent*>(e);
          if (auto* button = qobject_cast<QAbstractButton*>(widget); button && PressMnemonicButton(button, k)) return true;
          const Qt::KeyboardModifiers chord = k->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
          if (chord != Qt::AltModifier || k->text().isEmpty()) return false;
          if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QPlainTextEdit*>(widget) &&
              !qobject_cast<QComboBox*>(widget))
            return false;
          QKeyEvent bare(QEvent::KeyPress, k->key(), k->modifiers(), QString(), k->isAutoRepeat(), ushort(k->count()));
          QCoreApplication::sendEvent(widget, &bare);
          k->setAccepted(bare.isAccepted());
          return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
          const bool in = e->type() == QEvent::FocusIn;
          if (!CWnd::IsLiveWindow(control)) return false;
          if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget))
            Notify(control, in ? EN_SETFOCUS : EN_KILLFOCUS);
          // A combo box tells when the focus leaves it (its list or edit
          // keeps the focus within).
          else if (qobject_cast<QComboBox*>(widget) &&
                   (in || static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason))
            Notify(control, in ? CBN_SETFOCUS : CBN_KILLFOCUS);
          return false;
        }
        default: return false;
      }
    }
  };
  static bool IsControlKind(Kind k) {
    switch (k) {
      case Kind::Button: case Kind::Check: case Kind::Radio: case Kind::Group: case Kind::LineEdit:
      case Kind::TextEdit: case Kind::Label: case Kind::Icon: case Kind::Combo: case Kind::List:
      case Kind::Progress: case Kind::UpDown: case Kind::ScrollBar: case Kind::ListView: case Kind::Tabs:
        return true;
      default: return false;
    }
  }

  // A letter typed in an open menu picks the item it underlines. Greyed
  // items cannot be chosen and take no part: a letter that only one item
  // that can be chosen underlines chooses it at once; one shared by several
  // moves the highlight to the next of them in turn (Enter chooses).
  //
  // A menu that closes hands the activation back to the window that had it.
  // A window manager does that on a desktop; without one the toolkit makes
  // each shown window active once its show is processed, which on a busy
  // machine can be after the menu has closed again, leaving no window to
  // take the keys (the program's accelerators and menu letters then do
  // nothing). The request made here is queued behind that late one.
  class MnemonicFilter : public QObject {
   public:
    std::function<QWidget*()> mainWidget;

   protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
      auto* menu = qobject_cast<QMenu*>(watched);
      if (!menu) return false;
      if (e->type() == QEvent::Show) {
        QWidget* active = QApplication::activeWindow();
        if (active && !(active->windowType() == Qt::Popup)) returnTo_ = active;
        else if (!returnTo_ && mainWidget) returnTo_ = mainWidget();
        return false;
      }
      if (e->type() == QEvent::Hide) {
        QWidget* popup = QApplication::activePopupWidget();
        if ((!popup || popup == menu) && returnTo_ && returnTo_->isVisible()) Activate(returnTo_);
        return false;
      }
      if (e->type() != QEvent::KeyPress) return false;
      auto* key = static_cast<QKeyEvent*>(e);
      if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier) || key->text().size() != 1) return false;
      const QChar typed = key->text().at(0).toUpper();
      if (!typed.isLetterOrNumber()) return false;
      std::vector<QAction*> matches;
      for (QAction* a : menu->actions())
        if (a->isVisible() && a->isEnabled() && !a->isSeparator() && MnemonicLetter(a->text()) == typed) matches.push_back(a);
      if (matches.empty()) return false;
      if (matches.size() == 1) {
        menu->setActiveAction(matches.front());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
        return true;
      }
      auto current = std::find(matches.begin(), matches.end(), menu->activeAction());
      menu->setActiveAction(current == matches.end() || current + 1 == matches.end() ? matches.front() : *(current + 1));
      return true;
    }
   private:
    QPointer<QWidget> returnTo_;
  };

  HoverFilter hoverFilter_;
  MnemonicFilter mnemonicFilter_;
  std::unique_ptr<QObject> drain_;
  unsigned clipboardChanges_ = 0;
  std::map<int, QCursor> cursorImages_;  // the program's cursor pictures, made once
  QTimer* caretTimer_ = nullptr;
  bool wakePending_ = false;
  bool inWait_ = false;
  bool mainLoopRunning_ = false;
  std::map<std::pair<CWnd*, UINT>, QTimer*> timers_;
  std::unique_ptr<QLocalServer> server_;
};

// A key press passes the program's filter once, before any widget sees it.
// The filter runs in the application's notify, which Qt calls once per
// delivered event; an application event filter would instead see the same
// press again at every parent it travels up to, and Qt builds successive
// presses at one address, so a filter cannot tell a new press from an old one
// travelling on.
bool FilterKeyPress(QObject* receiver, QKeyEvent* e) {
  // An open menu or popup takes the keys itself, as menus do.
  if (QApplication::activePopupWidget()) return false;
  int key = KeyCode(e);
  if (!key) return false;
  if (KeyCaptureActive()) {
    CaptureKeyPress(key);
    return true;
  }
  CWinApp* app = CWinApp::Current();
  if (!app) return false;
  MSG msg;
  msg.hwnd = WindowOf(qobject_cast<QWidget*>(receiver));
  if (!msg.hwnd) msg.hwnd = app->m_pMainWnd;
  unsigned mods = Modifiers(e->modifiers());
  msg.message = (mods & MOD_ALT) ? WM_SYSKEYDOWN : WM_KEYDOWN;
  msg.wParam = WPARAM(key);
  msg.lParam = MakeKeyParam(mods, e->isAutoRepeat());
  return app->PreTranslateMessage(msg);
}

class Application : public QApplication {
 public:
  Application(int& argc, char** argv) : QApplication(argc, argv) { qt::WatchFrames(); }
  bool notify(QObject* receiver, QEvent* event) override {
    struct Depth {
      Depth() { ++eventDepth; }
      ~Depth() { --eventDepth; }
    } depth;
    // An Alt chord is offered to the toolkit's shortcuts (a button's
    // mnemonic, the menu bar's letters) before it comes as a press. The
    // program's own keys come first, as accelerators come before a dialog's
    // mnemonics: such a chord passes the program's filter when the toolkit
    // asks, and the press that follows (the same key, stamped alike) is then
    // used up.
    if (event->type() == QEvent::ShortcutOverride && receiver->isWidgetType()) {
      auto* k = static_cast<QKeyEvent*>(event);
      if ((k->modifiers() & Qt::AltModifier) && FilterKeyPress(receiver, k)) {
        takenChord_ = {k->key(), k->modifiers(), k->timestamp(), true};
        k->accept();
        return true;
      }
    }
    if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
      auto* k = static_cast<QKeyEvent*>(event);
      const bool taken = takenChord_.pending && takenChord_.key == k->key() && takenChord_.mods == k->modifiers() &&
                         takenChord_.timestamp == k->timestamp();
      takenChord_.pending = false;
      if (taken || FilterKeyPress(receiver, k)) return true;
    }
    // The toolkit counts the program inactive when a window of it lost the
    // keyboard and none got it within a tenth of a second, and then closes
    // the open menus. A menu opened takes the keyboard by a grab, which the
    // X server tells as the focus going from the window to the menu; on a
    // busy machine the menu's half of that news may come later than that,
    // and the menu closed under the user's hand. It stays open while the
    // server has the focus in a window of the program.
    if (receiver == this && event->type() == QEvent::ApplicationDeactivate && activePopupWidget() &&
        qt::ServerFocusWindow())
      return true;
    // The toolkit's active window follows the server's focus (see
    // FollowServerFocus): when a window goes, and when the toolkit is left
    // with no active window.
    if (event->type() == QEvent::PlatformSurface && receiver->isWindowType()) {
      auto* window = static_cast<QWindow*>(receiver);
      if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
              QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed &&
          window->isTopLevel() && window->type() != Qt::Popup && window->type() != Qt::ToolTip)
        qt::FollowServerFocus(window);
    }
    if (event->type() == QEvent::WindowDeactivate && receiver->isWidgetType() &&
        static_cast<QWidget*>(receiver)->isWindow() && !QApplication::activeWindow())
      QTimer::singleShot(0, this, [] {
        if (!QApplication::activeWindow() && !QApplication::activePopupWidget()) qt::FollowServerFocus();
      });
    // A window shown becomes the active one, as on a desktop (a dialog
    // opens with the keys in it). A window manager gives it the keys; with
    // none the request is the program's, made once the show is handled,
    // unless the program has made another window active meanwhile (a note
    // that leaves the keys where they were).
    if (event->type() == QEvent::Show && receiver->isWidgetType()) {
      auto* shown = static_cast<QWidget*>(receiver);
      const Qt::WindowType type = shown->windowType();
      if (shown->isWindow() && type != Qt::Popup && type != Qt::ToolTip &&
          !shown->testAttribute(Qt::WA_ShowWithoutActivating) && !(shown->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
        gToActivate = shown;
        QTimer::singleShot(0, shown, [shown] {
          QWidget* modal = QApplication::activeModalWidget();
          if (gToActivate == shown && shown->isVisible() && !shown->isActiveWindow() && (!modal || modal == shown))
            shown->activateWindow();
        });
      }
    }
    // A press in a window that is not the active one activates it, so that
    // the keys then go where the user clicked. A window manager does this on
    // a desktop; without one (offscreen, a bare X server) a click into a
    // modeless dialog would leave the keyboard with the window before it.
    if (event->type() == QEvent::MouseButtonPress && receiver->isWidgetType()) {
      QWidget* top = static_cast<QWidget*>(receiver)->window();
      const Qt::WindowType type = top->windowType();
      if (!top->isActiveWindow() && type != Qt::Popup && type != Qt::ToolTip && top->isVisible())
        Activate(top);
    }
    // The system's colours changed: once the toolkit has taken them, every
    // window hears it, as the system tells every window.
    const bool colours = event->type() == QEvent::ApplicationPaletteChange && receiver == this;
    bool done = true;
    try {
      done = QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
      // A handler that asked for more memory than there is ends there, not
      // the program: the user's windows stay, and the program says why.
      ReportOutOfMemory();
    }
    if (colours)
      for (const CWnd* w : CWnd::LiveWindows())
        if (CWnd::IsLiveWindow(w)) const_cast<CWnd*>(w)->SendMessage(WM_SYSCOLORCHANGE);
    return done;
  }

 private:
  // The chord the program took when the toolkit asked; its press is used up.
  struct TakenChord {
    int key = 0;
    Qt::KeyboardModifiers mods;
    quint64 timestamp = 0;
    bool pending = false;
  } takenChord_;
};

struct NativeState {
  int argc = 1;
  char* argv[2] = {const_cast<char*>("kirvane"), nullptr};
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QtBackend> backend;
};

NativeState& Native() {
  static NativeState state;
  return state;
}

// What dialog controls need to show their texts (see control_text.h).
static int TextControlWidth(std::string_view cls, unsigned style, std::string_view text, const LogFont& lf, int height) {
  if (text.empty()) return 0;
  const QFont font = MakeQtFont(lf);
  const QString t = ToQ(text);
  const unsigned type = style & BS_TYPEMASK;
  if (cls == "Static") {
    if ((style & 3) == SS_ICON) return 0;
    const QString shown = LabelText(t, style);
    const QFontMetrics fm(font);
    const int line = fm.horizontalAdvance(shown) + 1;
    // A label of one line shows its text on that line; a taller one
    // wraps its words as the label does.
    if (height < 2 * fm.lineSpacing()) return line;
    auto fits = [&](int w) {
      return fm.boundingRect(QRect(0, 0, w, 1 << 20), Qt::TextWordWrap, shown).height() <= height;
    };
    int low = 1, high = line;
    while (low < high) {
      const int mid = (low + high) / 2;
      if (fits(mid)) high = mid;
      else low = mid + 1;
    }
    return high;
  }
  if (cls != "Button" || type == BS_OWNERDRAW) return 0;
  // The toolkit's own button of that kind, asked what it needs.
  std::unique_ptr<QWidget> probe;
  if (type == BS_GROUPBOX) {
    auto* g = new QGroupBox(t);
    probe.reset(g);
    g->setFont(font);
    return g->minimumSizeHint().width();
  }
  if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
    QAbstractButton* b = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ? static_cast<QAbstractButton*>(new QCheckBox(t))
                                                                        : new QRadioButton(t);
    probe.reset(b);
    b->setFont(font);
    return b->sizeHint().width();
  }
  // A push button: its text and the margins of its face (the style's
  // least width for a button is no need of the text).
  QStyle* s = QApplication::style();
  QString shown = t;
  shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return QFontMetrics(font).horizontalAdvance(shown) + 2 * s->pixelMetric(QStyle::PM_ButtonMargin) +
         2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

static int CaptionWidth(std::string_view caption) {
  if (caption.empty()) return 0;
  // The title in the font of title bars, beside the window's icon and its
  // three buttons, each about a title bar high.
  QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  title.setBold(true);
  const int bar = std::max(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight),
                           QFontMetrics(title).height() + 8);
  return QFontMetrics(title).horizontalAdvance(ToQ(caption)) + 4 * bar + 16;
}

bool InstallQtBackend(int& argc, char** argv) {
  NativeState& n = Native();
  if (n.backend) return true;
  if (!QApplication::instance()) {
    if (argc > 0 && argv) n.argv[0] = argv[0];
    n.app = std::make_unique<Application>(n.argc, n.argv);
  }
  (void)argc;
  QApplication::setQuitOnLastWindowClosed(false);
  QFont font(QString::fromStdString(MapFontFace("MS Sans Serif")));
  font.setPixelSize(12);
  QApplication::setFont(font);
  n.backend = std::make_unique<QtBackend>();
  SetBackend(n.backend.get());
  SetControlTextMeasures({TextControlWidth, CaptionWidth});
  return true;
}

bool QtDisplayOpens() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string chosen = platform ? platform : "";
  const char* display = std::getenv("DISPLAY");
  // Only the X server is asked; without DISPLAY the toolkit looks elsewhere.
  if (!(chosen.empty() || chosen.rfind("xcb", 0) == 0) || !display || !*display) return true;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool opens = !xcb_connection_has_error(c);
  xcb_disconnect(c);
  // Left to choose, the toolkit may take a Wayland display instead.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return opens || (chosen.empty() && wayland && *wayland);
}

void RemoveQtBackend() {
  NativeState& n = Native();
  if (GetBackend() == n.backend.get()) {
    SetBackend(nullptr);
    SetControlTextMeasures({});
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  n.backend.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  n.app.reset();
}

}  // namespace

}  // namespace kv::platform

extern "C" const kv::platform::NativeBackendEntry kv_native_backend_entry = {
    &kv::platform::InstallQtBackend, &kv::platform::RemoveQtBackend, &kv::platform::QtDisplayOpens};
