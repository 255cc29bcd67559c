// The native side of tool bars (tool_bar.h): a toolkit tool bar in the main
// window's dock areas, or floating in a small window of its own.
#pragma once

#include "platform/window_types.h"

class QMainWindow;
class QToolBar;
class QWidget;

namespace kv::platform {
class CToolBar;
}

namespace kv::platform::qt {

// The bar's widget: a toolkit tool bar in `main`'s dock areas when there
// is a main window, else a child of `host` whose buttons wrap to rows or
// columns (CToolBar::WrapLayout).
// `content` is where the bar's child windows go.
QWidget* CreateToolBar(CToolBar& bar, QMainWindow* main, QWidget* host, QWidget** content);
// The buttons as the bar holds them: pictures, enabled and checked states.
void SyncToolBarButtons(CToolBar& bar, QWidget* widget);
// Docked along the bar's side, or floating at its point.
void SyncToolBarDocking(CToolBar& bar, QWidget* widget);
// A bar standing in a window (not the main window's): put where the
// program puts it, its buttons laid out again.
void PlaceToolBar(CToolBar& bar, QWidget* widget);
bool ToolBarItemRect(QWidget* widget, int index, CRect& client);

}  // namespace kv::platform::qt
