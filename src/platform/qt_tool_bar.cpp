#include "platform/qt_tool_bar.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QEnterEvent>
#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QPalette>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <optional>
#include <string>

#include "platform/frame.h"
#include "platform/qt_input.h"
#include "platform/resource_registry.h"
#include "platform/tool_bar.h"

namespace kv::platform::qt {

namespace {

Qt::ToolBarArea AreaOf(unsigned side) {
  switch (side) {
    case CBRS_ALIGN_LEFT: return Qt::LeftToolBarArea;
    case CBRS_ALIGN_RIGHT: return Qt::RightToolBarArea;
    case CBRS_ALIGN_BOTTOM: return Qt::BottomToolBarArea;
    default: return Qt::TopToolBarArea;
  }
}

unsigned SideOf(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::LeftToolBarArea: return CBRS_ALIGN_LEFT;
    case Qt::RightToolBarArea: return CBRS_ALIGN_RIGHT;
    case Qt::BottomToolBarArea: return CBRS_ALIGN_BOTTOM;
    case Qt::TopToolBarArea: return CBRS_ALIGN_TOP;
    default: return 0;
  }
}

Qt::ToolBarAreas AreasOf(unsigned sides) {
  Qt::ToolBarAreas areas;
  for (unsigned side : {CBRS_ALIGN_LEFT, CBRS_ALIGN_TOP, CBRS_ALIGN_RIGHT, CBRS_ALIGN_BOTTOM})
    if (sides & side) areas |= AreaOf(side);
  return areas;
}

const QString kContentName = QStringLiteral("kvContent");

QAction* ContentAction(QToolBar* widget) {
  const QList<QAction*> actions = widget->actions();
  return !actions.isEmpty() && actions.front()->objectName() == kContentName ? actions.front() : nullptr;
}

QMainWindow* MainOf(QToolBar* widget) { return qobject_cast<QMainWindow*>(widget->parentWidget()); }

// The user dragged the bar to another side or out of the frame.
void Report(CToolBar* bar, QToolBar* widget) {
  if (!CWnd::IsLiveWindow(bar)) return;
  QMainWindow* main = MainOf(widget);
  const bool floating = widget->isWindow();
  const QPoint at = widget->pos();
  bar->NativeDocked(main && !floating ? SideOf(main->toolBarArea(widget)) : 0, floating, CPoint{at.x(), at.y()});
}

// The index of a button's action among the bar's buttons, -1 for none.
int ButtonIndex(QToolBar* widget, QAction* action) {
  if (!action) return -1;
  QList<QAction*> actions = widget->actions();
  if (ContentAction(widget)) actions.removeFirst();
  return int(actions.indexOf(action));
}

// The mouse over the bar: the program hears which button it is over (or
// the bar beside them), and a tool tip asks the program for its text.
class ToolBarFilter : public QObject {
 public:
  ToolBarFilter(CToolBar* bar, QToolBar* widget) : QObject(widget), bar_(bar), widget_(widget) {}
  // A button's action was hovered.
  void Hover(int index) {
    if (index == last_ || !CWnd::IsLiveWindow(bar_)) return;
    last_ = index;
    if (auto& hover = GetToolBarHooks().hover) hover(*bar_, index);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!CWnd::IsLiveWindow(bar_)) return false;
    if (watched == window_) {
      // Shown on the screen, or framed: the frame's place is known once both
      // have come (a window manager tells the frame in its own time).
      if (e->type() == QEvent::Expose || e->type() == FramedEvent()) FrameWhereWanted();
      return false;
    }
    if (watched != widget_) {
      if (e->type() == QEvent::ChildPolished) {
        // A window of the bar's own, made whole: the mouse is followed over it.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) Follow(child);
      } else if (e->type() == QEvent::Enter || e->type() == QEvent::MouseMove) {
        OverWindow(static_cast<QWidget*>(watched), e);
      }
      return false;
    }
    switch (e->type()) {
      case QEvent::Show:
        WatchWindow();
        FrameWhereWanted();
        return false;
      case QEvent::Move:  // framed by a window manager, which moved it into the frame
        FrameWhereWanted();
        return false;
      case QEvent::Enter:
        last_ = -2;
        [[fallthrough]];
      case QEvent::MouseMove: {
        const QPoint p = e->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(e)->position().toPoint()
                                                        : static_cast<QEnterEvent*>(e)->position().toPoint();
        if (!widget_->actionAt(p) && !InContent(p)) Hover(-1);
        return false;
      }
      case QEvent::Leave:
        last_ = -2;
        if (auto& leave = GetToolBarHooks().leave) leave(*bar_);
        return false;
      // A drag by the grip: the toolkit keeps the point pressed under the
      // pointer (the bar's window, or its frame, where the pointer is less
      // that point); once the toolkit has dropped the bar, Dropped.
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
          pressed_ = static_cast<QMouseEvent*>(e)->position().toPoint();
        return false;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
          dropAt_ = static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - pressed_;
          QMetaObject::invokeMethod(this, &ToolBarFilter::Dropped, Qt::QueuedConnection);
        }
        return false;
      case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(e);
        UINT id = 0;
        QRect tool;  // the tip goes when the pointer leaves it
        QAction* action = widget_->actionAt(help->pos());
        if (const int index = ButtonIndex(widget_, action); index >= 0) {
          id = bar_->GetButton(index).id;
          tool = widget_->actionGeometry(action);
        } else if (QWidget* child = widget_->childAt(help->pos())) {
          // A window of the bar's own (a list, a drop-down list): its id.
          for (QWidget* w = child; w && w != widget_ && !id; w = w->parentWidget())
            if (QVariant v = w->property("kvWindow"); v.isValid())
              if (auto* wnd = reinterpret_cast<CWnd*>(v.value<quintptr>()); CWnd::IsLiveWindow(wnd)) {
                id = wnd->GetDlgCtrlID();
                tool = QRect(w->mapTo(widget_, QPoint(0, 0)), w->size());
              }
        }
        const std::string text = id ? ToolTipText(*bar_, id) : std::string();
        if (text.empty()) {
          QToolTip::hideText();
          e->ignore();
        } else {
          QToolTip::showText(help->globalPos(), QString::fromLatin1(text.c_str()), widget_, tool);
        }
        return true;
      }
      default:
        return false;
    }
  }

 public:
  // A floating bar's place is where its frame stands, title bar included
  // (where the user left it, as the toolkit reports it). Until a window
  // manager has framed a bar it has not shown before, the toolkit puts the
  // bar's own window there and the frame's title bar lands above the place
  // (over the tool bars above the document area, for a palette's first
  // place): the bar moves once its frame is known.
  void PlaceFrameAt(QPoint at) {
    frameAt_ = at;
    WatchWindow();
    FrameWhereWanted();
  }
  // The user dropped the bar dragged by its grip. On an edge where it may
  // dock the toolkit has docked it (and the program heard, Report); off the
  // edges the toolkit leaves it floating in a window without a frame: it
  // floats as the program floats a bar, framed and titled, its frame where
  // the drag put the bar (not where the toolkit last heard of its window: a
  // window manager reports each step of the move later).
  void Dropped() {
    if (!CWnd::IsLiveWindow(bar_) || !widget_->isWindow() || !(widget_->windowFlags() & Qt::FramelessWindowHint))
      return;
    bar_->NativeDocked(0, true, CPoint{dropAt_.x(), dropAt_.y()});
    SyncToolBarDocking(*bar_, widget_);
  }
  // Watches a window placed in the bar (and the part of it that scrolls).
  void Follow(QWidget* w) {
    w->installEventFilter(this);
    w->setMouseTracking(true);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      area->viewport()->installEventFilter(this);
      area->viewport()->setMouseTracking(true);
    }
  }

 private:
  // The bar's window on the screen, while it floats, tells when it shows.
  void WatchWindow() {
    QWindow* handle = widget_->isWindow() ? widget_->windowHandle() : nullptr;
    if (handle == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = handle;
    if (window_) window_->installEventFilter(this);
  }
  void FrameWhereWanted() {
    if (!frameAt_ || !widget_->isWindow() || !widget_->isVisible()) return;
    QWindow* handle = widget_->windowHandle();
    // Not before the manager has framed and mapped the window: a move asked
    // for while it maps the window is lost.
    if (!handle || !handle->isExposed()) return;
    // Not framed (no window manager), or not yet: a frame has its title bar
    // above the window. (While the window is framed anew, its old state may
    // still be counted: shown, and margins without a title bar.)
    const QMargins frame = handle->frameMargins();
    if (frame.top() <= 0) return;
    // The bar's own window inside the frame (the toolkit may not yet have
    // taken the frame into what it believes of the bar's position).
    const QPoint inside = *frameAt_ + QPoint(frame.left(), frame.top());
    frameAt_.reset();
    if (widget_->geometry().topLeft() != inside) widget_->setGeometry(QRect(inside, widget_->size()));
  }
  // The mouse over a window of the bar's own: its id and the point in it.
  void OverWindow(QWidget* watched, QEvent* e) {
    const QPoint p = e->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(e)->position().toPoint()
                                                    : static_cast<QEnterEvent*>(e)->position().toPoint();
    for (QWidget* w = watched; w && w != widget_; w = w->parentWidget())
      if (QVariant v = w->property("kvWindow"); v.isValid()) {
        auto* wnd = reinterpret_cast<CWnd*>(v.value<quintptr>());
        if (!CWnd::IsLiveWindow(wnd)) return;
        last_ = -2;  // back on the bar, the bar's line again
        const QPoint at = watched->mapTo(w, p);
        if (auto& hover = GetToolBarHooks().hoverWindow) hover(*bar_, UINT(wnd->GetDlgCtrlID()), CPoint{at.x(), at.y()});
        return;
      }
  }
  bool InContent(QPoint p) const {
    QAction* room = ContentAction(widget_);
    QWidget* w = room && room->isVisible() ? widget_->widgetForAction(room) : nullptr;
    return w && w->geometry().contains(p);
  }
  CToolBar* bar_;
  QToolBar* widget_;
  int last_ = -2;
  std::optional<QPoint> frameAt_;  // the frame's place, until the frame is known
  QPoint pressed_;                  // where the left button went down on the bar
  QPoint dropAt_;                   // the bar's place where a drag let it go
  QPointer<QWindow> window_;        // the floating bar's window, watched
};

const char* const kFilterProperty = "kvToolBarFilter";

ToolBarFilter* FilterOf(QToolBar* widget) {
  return reinterpret_cast<ToolBarFilter*>(widget->property(kFilterProperty).value<quintptr>());
}

// A button's action: its picture from the bar's strip (or its short name
// when the strip has none), its state, and its command sent to the target.
void SetUpButtonAction(QAction* a, const CToolBar& bar, const QImage& all, const CToolBar::Button& b) {
  const CSize image = bar.ImageSize();
  if (b.image >= 0 && (b.image + 1) * image.cx <= all.width()) {
    // The picture pixel for pixel, and each pixel doubled for a screen of
    // twice the density: the toolkit would blur a picture it enlarges.
    const QImage picture = all.copy(b.image * image.cx, 0, image.cx, image.cy);
    QPixmap doubled = QPixmap::fromImage(picture.scaled(2 * image.cx, 2 * image.cy, Qt::IgnoreAspectRatio,
                                                        Qt::FastTransformation));
    doubled.setDevicePixelRatio(2.0);
    QIcon icon(QPixmap::fromImage(picture));
    icon.addPixmap(doubled);
    a->setIcon(icon);
  } else
    a->setText(QString::fromLatin1(ShortPrompt(b.id).c_str()));
  a->setEnabled(!(b.style & TBBS_DISABLED));
  a->setCheckable((b.style & (TBBS_CHECKBOX | TBBS_CHECKED)) != 0);
  a->setChecked((b.style & TBBS_CHECKED) != 0);
  CWnd* target = bar.CommandTarget();
  const UINT id = b.id;
  QObject::connect(a, &QAction::triggered, a, [target, id] {
    if (target && CWnd::IsLiveWindow(target)) target->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0));
  });
}

// The bar of a document window or a dialog: buttons placed where
// CToolBar::WrapLayout puts them, in rows along a top or columns down a
// side; the bar beside them takes the double clicks.
class WindowBar : public QWidget {
 public:
  WindowBar(CToolBar* bar, QWidget* parent) : QWidget(parent), bar_(bar) {
    setMouseTracking(true);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAutoFillBackground(true);
    ShowFace();
  }
  // The ground: the system's button face.
  void ShowFace() {
    QPalette p = palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    setPalette(p);
  }
  void Sync() {
    if (!CWnd::IsLiveWindow(bar_)) return;
    ShowFace();
    // The old buttons go once control is back in the event loop: one of them
    // may be the button whose click is being handled (a command that runs
    // an analysis changes the bar's buttons while it polls the keyboard).
    for (QToolButton* b : buttons_)
      if (b) {
        b->removeEventFilter(this);
        b->hide();
        b->deleteLater();
      }
    buttons_.clear();
    const PixelImage strip = ShownToolImage(bar_->Images());
    const QImage all(reinterpret_cast<const uchar*>(strip.Bits()), strip.Width(), strip.Height(), strip.BytesPerLine(),
                     QImage::Format_RGB32);
    const CSize image = bar_->ImageSize();
    for (int i = 0; i < bar_->GetCount(); ++i) {
      const CToolBar::Button& b = bar_->GetButton(i);
      if (b.style & TBBS_SEPARATOR) {
        buttons_.push_back(nullptr);
        continue;
      }
      auto* button = new QToolButton(this);
      // A bar's button never takes the keyboard: a window brought forward
      // gives it to its view (Ctrl+P, the arrows and Esc reach the view).
      button->setFocusPolicy(Qt::NoFocus);
      auto* a = new QAction(button);
      SetUpButtonAction(a, *bar_, all, b);
      button->setDefaultAction(a);
      button->setAutoRaise(true);
      button->setIconSize(QSize(image.cx, image.cy));
      button->setToolTip(QString());
      button->installEventFilter(this);
      button->setVisible(true);
      buttons_.push_back(button);
    }
    Relayout();
  }
  void Relayout() {
    if (!CWnd::IsLiveWindow(bar_)) return;  // the bar went before its widget
    const std::vector<CRect> rects = bar_->WrapLayout(CSize{width(), height()}, nullptr);
    for (size_t i = 0; i < buttons_.size() && i < rects.size(); ++i)
      if (QToolButton* b = buttons_[i]) b->setGeometry(rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height());
  }
  QToolButton* Button(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
  }

 protected:
  void resizeEvent(QResizeEvent*) override { Relayout(); }
  // Clicks beside the buttons stay with the bar.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (!CWnd::IsLiveWindow(bar_) || e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    bar_->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
  }
  bool event(QEvent* e) override {
    if (CWnd::IsLiveWindow(bar_)) {
      switch (e->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
          Hover(-1);
          break;
        case QEvent::Leave:
          last_ = -2;
          if (auto& leave = GetToolBarHooks().leave) leave(*bar_);
          break;
        case QEvent::ToolTip:
          QToolTip::hideText();
          e->ignore();
          return true;
        default:
          break;
      }
    }
    return QWidget::event(e);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!CWnd::IsLiveWindow(bar_)) return false;
    int index = -1;
    for (size_t i = 0; i < buttons_.size(); ++i)
      if (buttons_[i] == watched) index = int(i);
    if (index < 0) return false;
    if (e->type() == QEvent::Enter) {
      Hover(index);
    } else if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      const std::string text = ToolTipText(*bar_, bar_->GetButton(index).id);
      QToolButton* b = buttons_[size_t(index)];
      if (text.empty()) QToolTip::hideText();
      else QToolTip::showText(help->globalPos(), QString::fromLatin1(text.c_str()), b, b->rect());
      return true;
    }
    return false;
  }

 private:
  void Hover(int index) {
    if (index == last_) return;
    last_ = index;
    if (auto& hover = GetToolBarHooks().hover) hover(*bar_, index);
  }
  CToolBar* bar_;
  std::vector<QToolButton*> buttons_;
  int last_ = -2;
};

}  // namespace

QWidget* CreateToolBar(CToolBar& bar, QMainWindow* main, QWidget* host, QWidget** content) {
  if (!main) {
    auto* widget = new WindowBar(&bar, host);
    widget->setObjectName(QStringLiteral("kvToolBar%1").arg(bar.GetDlgCtrlID()));
    *content = widget;
    return widget;
  }
  auto* widget = new QToolBar(QString::fromStdString(std::string(bar.GetWindowText())));
  // The first item: room for child windows, empty until the bar asks for it.
  auto* room = new QWidget;
  room->setFixedSize(0, 0);
  QAction* roomAction = widget->addWidget(room);
  roomAction->setObjectName(kContentName);
  roomAction->setVisible(false);
  *content = room;
  widget->setObjectName(QStringLiteral("kvToolBar%1").arg(bar.GetDlgCtrlID()));
  widget->setIconSize(QSize(bar.ImageSize().cx, bar.ImageSize().cy));
  widget->setMovable(false);
  widget->setFloatable(false);
  main->addToolBar(Qt::TopToolBarArea, widget);
  // A bar dropped on an edge docks there at once (the toolkit would slide it
  // into place after the drag ends).
  main->setAnimated(false);
  CToolBar* owner = &bar;
  // Tips also while another window is active, as a tool bar shows them.
  widget->setAttribute(Qt::WA_AlwaysShowToolTips);
  widget->setMouseTracking(true);
  auto* filter = new ToolBarFilter(owner, widget);
  widget->installEventFilter(filter);
  widget->setProperty(kFilterProperty, QVariant::fromValue(reinterpret_cast<quintptr>(filter)));
  room->installEventFilter(filter);
  QObject::connect(widget, &QToolBar::topLevelChanged, widget, [owner, widget] { Report(owner, widget); });
  QObject::connect(widget, &QToolBar::orientationChanged, widget, [owner, widget] { Report(owner, widget); });
  return widget;
}

void SyncToolBarButtons(CToolBar& bar, QWidget* w) {
  if (auto* own = dynamic_cast<WindowBar*>(w)) {
    own->Sync();
    return;
  }
  auto* widget = static_cast<QToolBar*>(w);
  QAction* room = ContentAction(widget);
  for (QAction* a : widget->actions())
    if (a != room) {
      widget->removeAction(a);
      delete a;
    }
  if (room) {
    const CSize size = bar.ContentSize();
    if (QWidget* w = widget->widgetForAction(room)) w->setFixedSize(size.cx, size.cy);
    room->setVisible(size.cx > 0 && size.cy > 0);
  }
  widget->setIconSize(QSize(bar.ImageSize().cx, bar.ImageSize().cy));
  const PixelImage strip = ShownToolImage(bar.Images());
  const QImage all(reinterpret_cast<const uchar*>(strip.Bits()), strip.Width(), strip.Height(), strip.BytesPerLine(),
                   QImage::Format_RGB32);
  for (int i = 0; i < bar.GetCount(); ++i) {
    const CToolBar::Button& b = bar.GetButton(i);
    if (b.style & TBBS_SEPARATOR) {
      widget->addSeparator();
      continue;
    }
    QAction* a = widget->addAction(QString());
    SetUpButtonAction(a, bar, all, b);
    // Its tip comes from the program when the toolkit asks (see ToolBarFilter).
    const int index = i;
    if (ToolBarFilter* filter = FilterOf(widget))
      QObject::connect(a, &QAction::hovered, filter, [filter, index] { filter->Hover(index); });
  }
  // A floating bar's window follows its content.
  if (widget->isWindow()) widget->adjustSize();
}

void SyncToolBarDocking(CToolBar& bar, QWidget* w) {
  if (auto* own = dynamic_cast<WindowBar*>(w)) {
    // Along a top or down a side: the buttons in rows or columns.
    own->Relayout();
    return;
  }
  auto* widget = static_cast<QToolBar*>(w);
  CFrameWnd* frame = bar.DockFrame();
  const unsigned sides = bar.DockingSides() & (frame ? frame->DockingSides() : 0u);
  widget->setAllowedAreas(sides ? AreasOf(sides) : Qt::TopToolBarArea);
  // The user may drag a bar that docks somewhere.
  widget->setMovable(sides != 0);
  widget->setFloatable(sides != 0);
  QMainWindow* main = MainOf(widget);
  if (!main) return;
  const bool visible = bar.IsWindowVisible();
  if (bar.IsFloating()) {
    // In a framed window of its own and still one of the main window's bars:
    // a drag by its grip may dock it again.
    if (!widget->isWindow()) {
      widget->setWindowFlags(Qt::Tool);
    } else if (widget->windowFlags() & Qt::FramelessWindowHint) {
      // The toolkit's own floating bar (a drag left it off the edges) has no
      // frame: it gets one as it stands. Hidden and shown again at once, a
      // window manager may leave it unmapped.
      widget->overrideWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowCloseButtonHint);
      if (QWindow* handle = widget->windowHandle()) handle->setFlags(widget->windowFlags());
    }
    widget->setWindowTitle(QString::fromStdString(std::string(bar.GetWindowText())));
    widget->adjustSize();
    const QPoint at(bar.FloatPosition().x, bar.FloatPosition().y);
    widget->move(at);
    if (ToolBarFilter* filter = FilterOf(widget)) filter->PlaceFrameAt(at);
  } else {
    // A bar that floated becomes a child again before it goes back.
    if (widget->isWindow()) widget->setWindowFlags(Qt::Widget);
    main->addToolBar(AreaOf(bar.DockedSide()), widget);
  }
  widget->setVisible(visible);
}

void PlaceToolBar(CToolBar& bar, QWidget* widget) {
  if (qobject_cast<QMainWindow*>(widget->parentWidget()) || widget->isWindow()) return;
  const CRect r = bar.GetWindowRect();
  widget->setGeometry(r.left, r.top, r.Width(), r.Height());
}

bool ToolBarItemRect(QWidget* w, int index, CRect& client) {
  if (!w->isVisible()) return false;
  if (auto* own = dynamic_cast<WindowBar*>(w)) {
    QToolButton* b = own->Button(index);
    if (!b || !b->isVisible()) return false;
    const QRect g = b->geometry();
    client = CRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    return true;
  }
  auto* widget = static_cast<QToolBar*>(w);
  QList<QAction*> actions = widget->actions();
  if (ContentAction(widget)) actions.removeFirst();
  if (index < 0 || index >= actions.size()) return false;
  QWidget* button = widget->widgetForAction(actions[index]);
  if (!button || !button->isVisible()) return false;
  const QRect g = button->geometry();
  client = CRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
  return true;
}

}  // namespace kv::platform::qt
