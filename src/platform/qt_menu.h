// Menus the toolkit cannot show itself: items in several columns (a column
// break starts a new one) and items their owner draws. Such a menu is laid
// out and drawn here, inside the toolkit's menu that hosts it, and answers
// the mouse and keys as the other menus do.
#pragma once

#include <QColor>
#include <QRect>

#include <functional>

#include "platform/window_types.h"

class QMenu;
class QPainter;

namespace kv::platform {
class CMenu;
class CWnd;
struct DRAWITEMSTRUCT;
}  // namespace kv::platform

namespace kv::platform::qt {

// True when the menu has a column break or an owner-drawn item.
bool NeedsOwnMenu(const CMenu& menu);

// Fills `host` (emptied first) with the menu's items in columns. A choice is
// written to `chosen` when given, else sent to `owner` as WM_COMMAND; either
// way every open menu closes first. `buildSubmenu` fills the toolkit menu of
// a sub-menu (as for any other menu).
void FillOwnMenu(QMenu* host, CMenu* menu, CWnd* owner, UINT* chosen,
                 const std::function<void(QMenu*, CMenu*)>& buildSubmenu);

// The owner draws one item into a picture of the item's size through the
// context `item.hDC` it is handed (rcItem from 0, 0); the picture starts in
// `ground` and lands at `r`.
void PaintOwnerItem(QPainter& painter, CWnd* owner, DRAWITEMSTRUCT& item, const QRect& r, const QColor& ground);

}  // namespace kv::platform::qt
