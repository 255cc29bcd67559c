#include "platform/qt_tool_bar.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QChildEvent>
#include <QEnterEvent>
#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolBar>
#include <QToolTip>

#include <string>

#include "platform/frame.h"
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
    if (watched != widget_) {
      if (e->type() == QEvent::ChildAdded) {
        // A window of the bar's own: the mouse is followed over it.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) Follow(child);
      } else if (e->type() == QEvent::Enter || e->type() == QEvent::MouseMove) {
        OverWindow(static_cast<QWidget*>(watched), e);
      }
      return false;
    }
    switch (e->type()) {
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
};

const char* const kFilterProperty = "kvToolBarFilter";

ToolBarFilter* FilterOf(QToolBar* widget) {
  return reinterpret_cast<ToolBarFilter*>(widget->property(kFilterProperty).value<quintptr>());
}

}  // namespace

QToolBar* CreateToolBar(CToolBar& bar, QMainWindow* main, QWidget* host, QWidget** content) {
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
  if (main) main->addToolBar(Qt::TopToolBarArea, widget);
  else widget->setParent(host);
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

void SyncToolBarButtons(CToolBar& bar, QToolBar* widget) {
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
  const PixelImage& strip = bar.Images();
  const QImage all(reinterpret_cast<const uchar*>(strip.Bits()), strip.Width(), strip.Height(), strip.BytesPerLine(),
                   QImage::Format_RGB32);
  CWnd* target = bar.CommandTarget();
  for (int i = 0; i < bar.GetCount(); ++i) {
    const CToolBar::Button& b = bar.GetButton(i);
    if (b.style & TBBS_SEPARATOR) {
      widget->addSeparator();
      continue;
    }
    QAction* a = widget->addAction(QString());
    const int w = bar.ImageSize().cx;
    if (b.image >= 0 && (b.image + 1) * w <= strip.Width()) {
      a->setIcon(QIcon(QPixmap::fromImage(all.copy(b.image * w, 0, w, bar.ImageSize().cy))));
    } else {
      a->setText(QString::fromLatin1(ShortPrompt(b.id).c_str()));  // a button without a picture shows its name
    }
    // Its tip comes from the program when the toolkit asks (see ToolBarFilter).
    const int index = i;
    if (ToolBarFilter* filter = FilterOf(widget))
      QObject::connect(a, &QAction::hovered, filter, [filter, index] { filter->Hover(index); });
    a->setEnabled(!(b.style & TBBS_DISABLED));
    a->setCheckable((b.style & (TBBS_CHECKBOX | TBBS_CHECKED)) != 0);
    a->setChecked((b.style & TBBS_CHECKED) != 0);
    const UINT id = b.id;
    QObject::connect(a, &QAction::triggered, a, [target, id] {
      if (target && CWnd::IsLiveWindow(target)) target->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0));
    });
  }
  // A floating bar's window follows its content.
  if (widget->isWindow()) widget->adjustSize();
}

void SyncToolBarDocking(CToolBar& bar, QToolBar* widget) {
  CFrameWnd* frame = bar.DockFrame();
  const unsigned sides = bar.DockingSides() & (frame ? frame->DockingSides() : 0u);
  widget->setAllowedAreas(sides ? AreasOf(sides) : Qt::TopToolBarArea);
  // The user may drag a bar that docks somewhere.
  widget->setMovable(sides != 0);
  widget->setFloatable(sides != 0);
  QMainWindow* main = MainOf(widget);
  if (!main) {
    // A document window's bar runs along its top or down its left side.
    const unsigned side = bar.DockedSide();
    widget->setMovable(false);
    widget->setFloatable(false);
    widget->setOrientation(side == CBRS_ALIGN_LEFT || side == CBRS_ALIGN_RIGHT ? Qt::Vertical : Qt::Horizontal);
    return;
  }
  const bool visible = bar.IsWindowVisible();
  if (bar.IsFloating()) {
    main->removeToolBar(widget);
    widget->setParent(main, Qt::Tool);
    widget->setWindowTitle(QString::fromStdString(std::string(bar.GetWindowText())));
    widget->adjustSize();
    widget->move(bar.FloatPosition().x, bar.FloatPosition().y);
  } else {
    // A bar that floated becomes a child again before it goes back.
    if (widget->isWindow()) widget->setWindowFlags(Qt::Widget);
    main->addToolBar(AreaOf(bar.DockedSide()), widget);
  }
  widget->setVisible(visible);
}

bool ToolBarItemRect(QToolBar* widget, int index, CRect& client) {
  if (!widget->isVisible()) return false;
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
