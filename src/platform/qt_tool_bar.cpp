#include "platform/qt_tool_bar.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QToolBar>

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
  CFrameWnd* frame = bar.DockFrame();
  for (int i = 0; i < bar.GetCount(); ++i) {
    const CToolBar::Button& b = bar.GetButton(i);
    if (b.style & TBBS_SEPARATOR) {
      widget->addSeparator();
      continue;
    }
    QAction* a = widget->addAction(QString());
    const int w = bar.ImageSize().cx;
    if (b.image >= 0 && (b.image + 1) * w <= strip.Width())
      a->setIcon(QIcon(QPixmap::fromImage(all.copy(b.image * w, 0, w, bar.ImageSize().cy))));
    // The tip is the short text after the prompt's newline.
    std::string tip = LoadString(b.id);
    if (size_t nl = tip.find('\n'); nl != std::string::npos) tip = tip.substr(nl + 1);
    a->setToolTip(QString::fromLatin1(tip.c_str()));
    a->setEnabled(!(b.style & TBBS_DISABLED));
    a->setCheckable((b.style & (TBBS_CHECKBOX | TBBS_CHECKED)) != 0);
    a->setChecked((b.style & TBBS_CHECKED) != 0);
    const UINT id = b.id;
    QObject::connect(a, &QAction::triggered, a, [frame, id] {
      if (frame && CWnd::IsLiveWindow(frame)) frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0));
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
