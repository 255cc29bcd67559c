/*
 * Lays out, paints and works a menu in columns, for menus with column breaks or items their owner
 * draws. NeedsOwnMenu tells whether a menu is one of these, and FillOwnMenu then puts a single
 * grid widget into the host QMenu in place of ordinary actions. The grid measures its items once,
 * when it is built, and from then on painting, mouse and keys all work on the same cells and the
 * one highlighted cell. The owner window is sent messages to measure, draw, follow the highlight
 * and prepare sub-menus. A choice closes the open popups and then either stores the item's id for
 * the caller or sends it as a command.
 */
#include "platform/qt_menu.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

#include <vector>

#include "platform/dc.h"
#include "platform/menu.h"
#include "platform/pixel_image.h"
#include "platform/wnd.h"

namespace kv::platform::qt {

// The owner draws into an off-screen image of the item's size, so its coordinates start at 0,0
// wherever the item stands; the result is then copied to r's corner. The image starts out filled
// with the ground colour, which shows wherever the owner paints nothing. With no live owner or an
// empty r, nothing is sent or drawn.
void PaintOwnerItem(QPainter& painter, CWnd* owner, DRAWITEMSTRUCT& item, const QRect& r, const QColor& ground) {
  if (!owner || !CWnd::IsLiveWindow(owner) || r.isEmpty()) return;
  PixelImage image(r.width(), r.height(), PixelImage::FromColor(RGB(ground.red(), ground.green(), ground.blue())));
  CDC dc;
  if (!dc.AttachImage(image)) return;
  item.hDC = &dc;
  item.rcItem = CRect{0, 0, r.width(), r.height()};
  owner->SendMessage(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  dc.Detach();
  // The DC is a local of this function, so the caller's struct must not keep pointing to it.
  item.hDC = nullptr;
  // The view wraps the image's pixels without copying them; the image has to live until drawImage
  // is done.
  QImage view(reinterpret_cast<const uchar*>(image.Bits()), image.Width(), image.Height(), image.BytesPerLine(),
              QImage::Format_RGB32);
  painter.drawImage(r.topLeft(), view);
}

// One such item is enough. Sub-menus are not looked into, and an empty menu gives false.
bool NeedsOwnMenu(const CMenu& menu) {
  for (const CMenu::Item& item : menu.Items())
    if (item.flags & (MF_MENUBREAK | MF_MENUBARBREAK | MF_OWNERDRAW)) return true;
  return false;
}

namespace {

constexpr int kSeparatorHeight = 7;
constexpr int kBarBreakGap = 5;  // room for the line a bar break draws between columns

// The letter after a single '&' ("&&" is an ampersand), upper case.
QChar MnemonicOf(const std::string& text) {
  // Stopping one short of the end means a trailing '&' marks nothing, and an empty text never
  // enters the loop. "A && &B" skips the pair and gives 'B'.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&') {
      if (text[i + 1] != '&') return QChar(text[i + 1]).toUpper();
      ++i;
    }
  return {};
}

// Asks for the active popup afresh each time, since closing one uncovers the one beneath it. The
// loop ends only when no popup is left, so it relies on every close going through.
void CloseEveryMenu() {
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// The items of one menu in columns, drawn and worked here.
class MenuGrid : public QWidget {
 public:
  MenuGrid(QMenu* host, CMenu* menu, CWnd* owner, UINT* chosen, std::function<void(QMenu*, CMenu*)> buildSubmenu)
      : QWidget(host), menu_(menu), owner_(owner), chosen_(chosen), buildSubmenu_(std::move(buildSubmenu)) {
    // Without tracking, moves arrive only while a button is held, and the highlight would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(host->font());
    // Must come after setFont, as the cells are measured with this widget's font.
    Layout();
  }

 protected:
  void showEvent(QShowEvent*) override {
    // Keys have to reach the grid itself, which does its own stepping and choosing, and not the
    // host menu.
    setFocus(Qt::PopupFocusReason);
    openedAt_ = QCursor::pos();
    armed_ = false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor ground = pal.color(QPalette::Window);
    p.fillRect(rect(), ground);
    const QFontMetrics fm(font());
    for (size_t i = 0; i < cells_.size(); ++i) {
      const Cell& c = cells_[i];
      const CMenu::Item& item = *menu_->ItemAt(c.index);
      if (c.barBreak) {
        // Puts the line in the middle of the gap: with a column starting at 85 the gap covers 80
        // to 84, and the line falls on 85 - 2 - 1 = 82.
        const int x = c.rect.left() - kBarBreakGap / 2 - 1;
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(x, 0, x, height() - 1);
      }
      const bool selected = int(i) == current_;
      const bool greyed = item.flags & (MF_GRAYED | MF_DISABLED);
      if (item.flags & MF_SEPARATOR) {
        p.setPen(pal.color(QPalette::Mid));
        const int y = c.rect.center().y();
        p.drawLine(c.rect.left() + 2, y, c.rect.right() - 2, y);
        continue;
      }
      if (item.flags & MF_OWNERDRAW) {
        DRAWITEMSTRUCT d;
        d.CtlType = ODT_MENU;
        d.itemID = int(item.id);
        d.itemAction = ODA_DRAWENTIRE;
        // The highlight and the greying reach the owner only as state bits; the grid draws neither
        // for such an item.
        d.itemState = (selected ? ODS_SELECTED : 0u) | (greyed ? ODS_GRAYED : 0u) |
                      ((item.flags & MF_CHECKED) ? ODS_CHECKED : 0u);
        d.itemData = item.data;
        PaintOwnerItem(p, owner_, d, c.rect, ground);
        continue;
      }
      QColor text = pal.color(greyed ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
      if (selected) {
        p.fillRect(c.rect, pal.color(QPalette::Highlight));
        if (!greyed) text = pal.color(QPalette::HighlightedText);
      }
      p.setPen(text);
      const int check = CheckWidth();
      if (item.flags & MF_CHECKED) {
        const int cx = c.rect.left() + check / 2, cy = c.rect.center().y();
        p.drawLine(cx - 3, cy, cx - 1, cy + 2);
        p.drawLine(cx - 1, cy + 2, cx + 3, cy - 2);
      }
      std::string label = item.text, accel;
      if (size_t tab = label.find('\t'); tab != std::string::npos) {
        accel = label.substr(tab + 1);
        label.resize(tab);
      }
      // Keeps the text clear of the check mark on the left and of the sub-menu arrow, or a plain
      // margin, on the right. Layout reserves the same room, so the two have to change together.
      QRect inner = c.rect.adjusted(check, 0, -(item.popup ? fm.height() : 6), 0);
      p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, QString::fromLatin1(label.c_str()));
      if (!accel.empty())
        p.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, QString::fromLatin1(accel.c_str()));
      if (item.popup) {
        const int x = c.rect.right() - fm.height() / 2 - 2, y = c.rect.center().y(), h = fm.height() / 4;
        p.setBrush(text);
        p.drawPolygon(QPolygon({QPoint(x - h, y - h), QPoint(x, y), QPoint(x - h, y + h)}));
        p.setBrush(Qt::NoBrush);
      }
    }
  }

  void mousePressEvent(QMouseEvent*) override { armed_ = true; }

  void mouseMoveEvent(QMouseEvent* e) override {
    // A move away from where the menu opened arms it: releasing the button
    // that opened the menu, where it opened, chooses nothing.
    if ((e->globalPosition().toPoint() - openedAt_).manhattanLength() > 3) armed_ = true;
    const int cell = CellAt(e->position().toPoint());
    // Off the items, or over a separator, the last highlight stays.
    if (cell < 0 || cell == current_) return;
    Select(cell);
    if (menu_->ItemAt(cells_[size_t(cell)].index)->popup) OpenSubmenu(false);
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !armed_) return;
    const int cell = CellAt(e->position().toPoint());
    if (cell < 0) return;
    Select(cell);
    Choose();
  }

  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Up: Step(-1); return;
      case Qt::Key_Down: Step(+1); return;
      case Qt::Key_Left:
      case Qt::Key_Right: {
        // Right on an item with a sub-menu goes into it; otherwise both keys move between columns.
        const bool right = e->key() == Qt::Key_Right;
        if (right && current_ >= 0 && menu_->ItemAt(cells_[size_t(current_)].index)->popup) {
          OpenSubmenu(true);
          return;
        }
        if (!StepColumn(right ? 1 : -1)) e->ignore();  // beyond the last column: the menu bar's next menu
        return;
      }
      case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Space: Choose(); return;
      default: break;
    }
    // Keys with Ctrl or Meta, or that type no single character, are left for others to handle. Alt
    // is not held back, so Alt with a letter works like the letter.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier) || e->text().size() != 1) {
      e->ignore();
      return;
    }
    // A letter underlined by one item that can be chosen chooses it; shared
    // by several it moves between them; greyed items take no part.
    const QChar typed = e->text().at(0).toUpper();
    std::vector<int> matches;
    for (size_t i = 0; i < cells_.size(); ++i) {
      const CMenu::Item& item = *menu_->ItemAt(cells_[i].index);
      if (Selectable(int(i)) && !(item.flags & (MF_GRAYED | MF_DISABLED)) && MnemonicOf(item.text) == typed)
        matches.push_back(int(i));
    }
    if (matches.empty()) {
      e->ignore();
      return;
    }
    if (matches.size() == 1) {
      Select(matches.front());
      Choose();
      return;
    }
    // Goes to the match after the highlighted one and wraps: with matches 1, 4 and 6, from 4 to 6
    // and from 6 to 1. From an item that is no match it starts at 1.
    auto at = std::find(matches.begin(), matches.end(), current_);
    Select(at == matches.end() || at + 1 == matches.end() ? matches.front() : *(at + 1));
  }

 private:
  struct Cell {
    int index;     // the item's position in the menu
    QRect rect;
    int column;
    bool barBreak;  // a line stands left of this column's first item
  };

  // The room left of each text for the check mark; measuring and painting both take it from here,
  // so they agree.
  int CheckWidth() const { return QFontMetrics(font()).height() + 4; }

  // Finds each item's size and column, then the widest item of each column, then the columns' left
  // edges, and last stacks the cells downwards. It appends to cells_ without clearing it, so it
  // may run only once. One cell is made per item, in menu order.
  void Layout() {
    const QFontMetrics fm(font());
    const int textRow = fm.height() + 6;
    std::vector<QSize> sizes;
    std::vector<int> columnOf;
    std::vector<bool> barOf;
    int column = 0;
    for (int i = 0; i < menu_->GetMenuItemCount(); ++i) {
      const CMenu::Item& item = *menu_->ItemAt(i);
      const bool bar = (item.flags & MF_MENUBARBREAK) != 0;
      // A break on the very first item starts no new column, so column 0 is never empty in a menu
      // that has items.
      if (i > 0 && (item.flags & (MF_MENUBREAK | MF_MENUBARBREAK))) ++column;
      QSize size;
      if (item.flags & MF_SEPARATOR) {
        // A separator asks for no width, but its cell gets the full width of its column like every
        // other.
        size = QSize(0, kSeparatorHeight);
      } else if (item.flags & MF_OWNERDRAW) {
        MEASUREITEMSTRUCT m;
        m.CtlType = ODT_MENU;
        m.itemID = int(item.id);
        m.itemData = item.data;
        if (owner_ && CWnd::IsLiveWindow(owner_)) owner_->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
        size = QSize(int(m.itemWidth), int(m.itemHeight));
      } else {
        std::string label = item.text, accel;
        if (size_t tab = label.find('\t'); tab != std::string::npos) {
          accel = label.substr(tab + 1);
          label.resize(tab);
        }
        int w = CheckWidth() + fm.horizontalAdvance(QString::fromLatin1(label.c_str()).remove(QLatin1Char('&'))) + 6;
        // Two text heights keep label and accelerator apart. With a height of 16, a label of 40
        // and an accelerator of 30, the width is 20 + 40 + 6 + 32 + 30 = 128.
        if (!accel.empty()) w += 2 * fm.height() + fm.horizontalAdvance(QString::fromLatin1(accel.c_str()));
        if (item.popup) w += fm.height();
        size = QSize(w, textRow);
      }
      sizes.push_back(size);
      columnOf.push_back(column);
      barOf.push_back(bar && i > 0);
    }
    const int columns = column + 1;
    std::vector<int> widths(size_t(columns), 0);
    for (size_t i = 0; i < sizes.size(); ++i) widths[size_t(columnOf[i])] = std::max(widths[size_t(columnOf[i])], sizes[i].width());
    std::vector<int> left(size_t(columns), 0);
    int x = 0;
    for (int c = 0; c < columns; ++c) {
      // A bar break leaves room for its line; a plain break a small gap.
      bool barred = false;
      for (size_t i = 0; i < sizes.size(); ++i)
        if (columnOf[i] == c && barOf[i]) barred = true;
      // Columns 80 and 60 wide put the second at 85 after a bar break, at 81 after a plain one.
      if (c > 0) x += barred ? kBarBreakGap : 1;
      left[size_t(c)] = x;
      x += widths[size_t(c)];
    }
    std::vector<int> y(size_t(columns), 0);
    int bottom = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const int c = columnOf[i];
      Cell cell{int(i), QRect(left[size_t(c)], y[size_t(c)], widths[size_t(c)], sizes[i].height()), c, bool(barOf[i])};
      y[size_t(c)] += sizes[i].height();
      bottom = std::max(bottom, y[size_t(c)]);
      cells_.push_back(cell);
    }
    // The tallest column sets the height. An empty menu still gets a size of 1 by 1.
    setFixedSize(std::max(x, 1), std::max(bottom, 1));
  }

  // Greyed items count as selectable: they can be highlighted, but Choose and OpenSubmenu turn
  // them down.
  bool Selectable(int cell) const {
    return cell >= 0 && !(menu_->ItemAt(cells_[size_t(cell)].index)->flags & MF_SEPARATOR);
  }

  int CellAt(QPoint p) const {
    for (size_t i = 0; i < cells_.size(); ++i)
      if (cells_[i].rect.contains(p)) return Selectable(int(i)) ? int(i) : -1;
    return -1;
  }

  // Highlights a cell and tells the owner which item is under the highlight.
  void Select(int cell) {
    // Staying on the same cell sends the owner no second message and leaves its open sub-menu
    // alone.
    if (cell == current_) return;
    current_ = cell;
    update();
    if (submenu_ && submenuCell_ != cell) submenu_->close();
    if (!owner_ || !CWnd::IsLiveWindow(owner_)) return;
    const CMenu::Item& item = *menu_->ItemAt(cells_[size_t(cell)].index);
    // An item with a sub-menu is named by its position, any other by its id.
    const WPARAM w = item.popup ? MAKEWPARAM(UINT(cells_[size_t(cell)].index), MF_POPUP) : MAKEWPARAM(item.id, item.flags & 0xFFFF);
    owner_->SendMessage(WM_MENUSELECT, w, reinterpret_cast<LPARAM>(menu_));
  }

  // With nothing highlighted, down starts at the first item and up at the last. Separators are
  // passed over and the ends wrap; trying at most n cells ends the search in a menu of separators
  // alone.
  void Step(int direction) {
    const int n = int(cells_.size());
    int cell = current_;
    for (int k = 0; k < n; ++k) {
      cell = cell < 0 ? (direction > 0 ? 0 : n - 1) : (cell + direction + n) % n;
      if (Selectable(cell)) {
        Select(cell);
        return;
      }
    }
  }

  // To the item of the next column nearest the highlighted one's height.
  bool StepColumn(int direction) {
    const int from = current_ < 0 ? 0 : cells_[size_t(current_)].column;
    const int y = current_ < 0 ? 0 : cells_[size_t(current_)].rect.center().y();
    int best = -1, distance = 0;
    for (size_t i = 0; i < cells_.size(); ++i) {
      if (cells_[i].column != from + direction || !Selectable(int(i))) continue;
      const int d = std::abs(cells_[i].rect.center().y() - y);
      if (best < 0 || d < distance) best = int(i), distance = d;
    }
    if (best < 0) return false;
    Select(best);
    return true;
  }

  void Choose() {
    if (current_ < 0) return;
    const CMenu::Item& item = *menu_->ItemAt(cells_[size_t(current_)].index);
    if (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return;
    if (item.popup) {
      OpenSubmenu(true);
      return;
    }
    // Whatever is needed after the menus close is copied first, since closing them may take this
    // widget with it. The command goes out last, so its handler runs with no menu open.
    const UINT id = item.id;
    if (chosen_) *chosen_ = id;
    CWnd* owner = owner_;
    const bool send = !chosen_;
    CloseEveryMenu();
    if (send && owner && CWnd::IsLiveWindow(owner)) owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0));
  }

  void OpenSubmenu(bool fromKeyboard) {
    if (current_ < 0) return;
    const Cell& cell = cells_[size_t(current_)];
    const CMenu::Item& item = *menu_->ItemAt(cell.index);
    if (!item.popup || (item.flags & (MF_GRAYED | MF_DISABLED))) return;
    // Already open for this item: hovering and then clicking must not build it twice.
    if (submenu_ && submenuCell_ == current_) return;
    if (submenu_) submenu_->close();
    CMenu* sub = item.popup.get();
    // Sent before the entries are built, so that changes the owner makes to the sub-menu now still
    // show up in it.
    if (owner_ && CWnd::IsLiveWindow(owner_))
      owner_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(cell.index, 0));
    auto* qm = new QMenu(this);
    qm->setAttribute(Qt::WA_DeleteOnClose);
    buildSubmenu_(qm, sub);
    // A choice in the sub-menu closes this menu too.
    QObject::connect(qm, &QMenu::triggered, qm, [] { CloseEveryMenu(); });
    submenu_ = qm;
    submenuCell_ = current_;
    qm->popup(mapToGlobal(cell.rect.topRight()));
    // Opened by key or click, the sub-menu starts on its first usable entry; opened by hovering,
    // it starts with none highlighted.
    if (fromKeyboard)
      for (QAction* a : qm->actions())
        if (a->isEnabled() && !a->isSeparator()) {
          qm->setActiveAction(a);
          break;
        }
  }

  // Not owned, and has to outlive the grid. Cells hold positions in it that are looked up without
  // a check, so items must not be removed while the grid lives.
  CMenu* menu_;
  CWnd* owner_;
  // Where the chosen id goes; when null, the owner gets WM_COMMAND instead.
  UINT* chosen_;
  std::function<void(QMenu*, CMenu*)> buildSubmenu_;
  std::vector<Cell> cells_;
  int current_ = -1;
  QPoint openedAt_;     // the cursor when the menu opened
  bool armed_ = false;  // a release may choose (pressed in the menu, or moved)
  // The sub-menu deletes itself on closing; the guarded pointer then turns null instead of
  // dangling.
  QPointer<QMenu> submenu_;
  // Keeps its old value after the sub-menu is gone, so it counts only while submenu_ is set.
  int submenuCell_ = -1;
};

}  // namespace

// Replaces whatever the host held. The action belongs to the host and the grid to the action, so
// both go when the host is cleared or destroyed.
void FillOwnMenu(QMenu* host, CMenu* menu, CWnd* owner, UINT* chosen,
                 const std::function<void(QMenu*, CMenu*)>& buildSubmenu) {
  host->clear();
  auto* action = new QWidgetAction(host);
  action->setDefaultWidget(new MenuGrid(host, menu, owner, chosen, buildSubmenu));
  host->addAction(action);
}

}  // namespace kv::platform::qt
