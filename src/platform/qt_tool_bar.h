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

// The bar's widget: in `main`'s dock areas when there is a main window,
// else a plain child of `host`.
// `content` is where the bar's child windows go.
QToolBar* CreateToolBar(CToolBar& bar, QMainWindow* main, QWidget* host, QWidget** content);
// The buttons as the bar holds them: pictures, enabled and checked states.
void SyncToolBarButtons(CToolBar& bar, QToolBar* widget);
// Docked along the bar's side, or floating at its point.
void SyncToolBarDocking(CToolBar& bar, QToolBar* widget);
bool ToolBarItemRect(QToolBar* widget, int index, CRect& client);

}  // namespace kv::platform::qt
