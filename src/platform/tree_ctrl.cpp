/*
 * Keeps a tree of items under a hidden root and shows it as a flat list of rows, found by walking
 * depth-first through expanded items. Painting, hit testing, scrolling and keys all use row
 * numbers from that walk, offset by top_; deleting, expanding and resizing pass through SetTop so
 * the offset stays in range. A press arms pressed_, enough movement turns it into a drag, and
 * release, Esc or loss of the capture ends it. Notifications go to the parent synchronously
 * through SendTree, and its handler may change the tree, so several paths look an item up again
 * before using it afterwards.
 */
#include "platform/tree_ctrl.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dc.h"
#include "platform/gdi_objects.h"
#include "platform/pixel_image.h"

namespace kv::platform {

// A node owns its children, while its parent link is a plain pointer. Erasing a child therefore
// frees the whole subtree and leaves handles into it dangling. HTREEITEM is the node's address,
// which survives sibling inserts and removals because the vector moves only the unique_ptrs.
struct TreeItem {
  std::string text;
  // While set, text is ignored and each read asks the parent window; SetItemText clears it.
  bool supplied = false;
  bool hasChildren = false;
  bool expanded = false;
  std::intptr_t data = 0;
  // Null for the hidden root. Top-level items point to the root, so upward walks that count or
  // return items stop at root_.
  TreeItem* parent = nullptr;
  std::vector<std::unique_ptr<TreeItem>> children;
};

namespace {

// Pixels tolerated on each axis: a move of 4 both ways is still a click, 5 on either axis starts a
// drag.
constexpr int kDragDistance = 4;
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kSelection = RGB(0, 84, 166);
constexpr COLORREF kSelectedText = RGB(255, 255, 255);
constexpr COLORREF kButton = RGB(128, 128, 128);

// Compares addresses without reading child, so a handle that is not a direct child gives -1.
int IndexIn(const TreeItem& parent, const TreeItem* child) {
  for (size_t i = 0; i < parent.children.size(); ++i)
    if (parent.children[i].get() == child) return int(i);
  return -1;
}

// Counts descendants without the item itself, so a caller removing the item adds 1. Two children,
// one of which has a child of its own, give 3.
int CountItems(const TreeItem& item) {
  int n = 0;
  for (const auto& c : item.children) n += 1 + CountItems(*c);
  return n;
}

// Climbs the parent links from inside, so the cost is the depth and not the subtree's size. An
// item contains itself; a null inside gives false.
bool Contains(const TreeItem* item, const TreeItem* inside) {
  for (const TreeItem* i = inside; i; i = i->parent)
    if (i == item) return true;
  return false;
}

// The width of a text in the control's font (an estimate without a screen).
int TextWidth(const CWnd& w, std::string_view text) {
  // Measuring goes through a device context, so a one-pixel image is attached to it; nothing is
  // drawn.
  PixelImage scratch(1, 1);
  CDC dc;
  dc.AttachImage(scratch);
  std::unique_ptr<CFont> font;
  if (const LogFont* lf = w.GetFont()) {
    font = std::make_unique<CFont>(*lf);
    dc.SelectObject(font.get());
  }
  return dc.GetTextExtent(text).cx;
}

}  // namespace

CTreeCtrl::CTreeCtrl() : root_(std::make_unique<TreeItem>()) { root_->expanded = true; }

CTreeCtrl::~CTreeCtrl() = default;

// Both insert methods come through here. A null parent means the root, and a null or unknown after
// appends at the end. With children A, B, C and after = A, IndexIn gives 0 and the new item lands
// at position 1.
HTREEITEM CTreeCtrl::Make(HTREEITEM parent, HTREEITEM after) {
  TreeItem* p = parent ? parent : root_.get();
  auto item = std::make_unique<TreeItem>();
  item->parent = p;
  size_t at = p->children.size();
  if (after == TVI_FIRST) at = 0;
  else if (after != TVI_LAST && after) {
    int i = IndexIn(*p, after);
    if (i >= 0) at = size_t(i) + 1;
  }
  // Taken before the move below, which leaves item empty.
  TreeItem* made = item.get();
  p->children.insert(p->children.begin() + long(at), std::move(item));
  ++count_;
  Redraw();
  return made;
}

HTREEITEM CTreeCtrl::InsertItem(std::string_view text, HTREEITEM parent, HTREEITEM after) {
  HTREEITEM item = Make(parent, after);
  item->text = std::string(text);
  return item;
}

HTREEITEM CTreeCtrl::InsertItemSupplied(std::intptr_t data, HTREEITEM parent, HTREEITEM after) {
  HTREEITEM item = Make(parent, after);
  item->supplied = true;
  item->data = data;
  return item;
}

// Everything that refers into the subtree is ended or cleared before the erase. A null item
// empties the tree, and an item without a parent, such as the root, is refused.
bool CTreeCtrl::DeleteItem(HTREEITEM item) {
  if (!item) return DeleteAllItems();
  TreeItem* p = item->parent;
  int i = p ? IndexIn(*p, item) : -1;
  if (i < 0) return false;
  // The edit ends while its item still exists, because TVN_ENDLABELEDIT carries the handle to the
  // parent.
  if (labelItem_ && Contains(item, labelItem_)) EndLabelEdit(true);
  if (dragging_ && (Contains(item, pressed_) || Contains(item, dropTarget_))) EndDrag(false);
  // Covers a press that has not become a drag; EndDrag clears both pointers otherwise.
  if (Contains(item, pressed_)) pressed_ = nullptr;
  if (Contains(item, dropTarget_)) dropTarget_ = nullptr;
  // This test and the count below read links inside the subtree, so both must run before the
  // erase.
  const bool wasSelected = Contains(item, selected_);
  count_ -= 1 + CountItems(*item);
  p->children.erase(p->children.begin() + i);
  // The selection simply becomes empty; no TVN_SELCHANGED is sent for it.
  if (wasSelected) selected_ = nullptr;
  // Fewer rows can leave the offset too far down: with 20 rows, 10 fitting and top_ at 10,
  // removing 5 rows brings it to 5.
  SetTop(top_);
  Redraw();
  return true;
}

// The hidden root stays, so inserting works again at once. The selection is cleared without a
// notification.
bool CTreeCtrl::DeleteAllItems() {
  if (labelItem_) EndLabelEdit(true);
  if (dragging_) EndDrag(false);
  root_->children.clear();
  selected_ = dropTarget_ = pressed_ = nullptr;
  count_ = 0;
  top_ = 0;
  Redraw();
  return true;
}

// Goes through DeleteItem for each child so that the count, selection, drag and edit stay
// consistent. Working from the back means no siblings have to shift. Null stands for the root.
void CTreeCtrl::DeleteChildren(HTREEITEM item) {
  TreeItem* p = item ? item : root_.get();
  while (!p->children.empty()) DeleteItem(p->children.back().get());
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
  if (!item) return {};
  if (!item->supplied) return item->text;
  NMTVDISPINFO info;
  info.item = item;
  // The parent writes into info.text during the call, so it can be returned right after; without
  // an answer it stays empty. The cast is needed because SendTree stores this as the sender.
  const_cast<CTreeCtrl*>(this)->SendTree(info.hdr, TVN_GETDISPINFO);
  return info.text;
}

// A supplied item owns its text from here on, and the parent is no longer asked for it.
bool CTreeCtrl::SetItemText(HTREEITEM item, std::string_view text) {
  if (!item) return false;
  item->text = std::string(text);
  item->supplied = false;
  Redraw();
  return true;
}

std::intptr_t CTreeCtrl::GetItemData(HTREEITEM item) const { return item ? item->data : 0; }

bool CTreeCtrl::SetItemData(HTREEITEM item, std::intptr_t data) {
  if (!item) return false;
  item->data = data;
  return true;
}

void CTreeCtrl::SetItemHasChildren(HTREEITEM item, bool has) {
  if (!item) return;
  item->hasChildren = has;
  Redraw();
}

bool CTreeCtrl::ItemHasChildren(HTREEITEM item) const { return item && (item->hasChildren || !item->children.empty()); }

// Gives the first top-level item, not the hidden root_, and null for an empty tree.
HTREEITEM CTreeCtrl::GetRootItem() const { return GetChildItem(TVI_ROOT); }

// Top-level items answer null, which keeps the hidden root from reaching callers.
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
  return item && item->parent != root_.get() ? item->parent : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  const TreeItem* p = item ? item : root_.get();
  return p->children.empty() ? nullptr : p->children.front().get();
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  if (!item || !item->parent) return nullptr;
  int i = IndexIn(*item->parent, item);
  return size_t(i + 1) < item->parent->children.size() ? item->parent->children[size_t(i + 1)].get() : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
  if (!item || !item->parent) return nullptr;
  int i = IndexIn(*item->parent, item);
  return i > 0 ? item->parent->children[size_t(i - 1)].get() : nullptr;
}

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const { return GetRootItem(); }

// Takes the first child of an open item, else the next sibling of the item or of its nearest
// ancestor that has one. With A open over A1 and A2, followed by B, the order is A, A1, A2, B:
// from A2 the walk climbs to A and finds B.
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const {
  if (!item) return nullptr;
  if (item->expanded && !item->children.empty()) return item->children.front().get();
  for (const TreeItem* i = item; i && i != root_.get(); i = i->parent)
    if (HTREEITEM next = GetNextSiblingItem(const_cast<TreeItem*>(i))) return next;
  return nullptr;
}

// Reverses GetNextVisibleItem: the deepest last shown descendant of the previous sibling, or the
// parent when there is none. In the order A, A1, A2, B, the item before B is A2 and the one before
// A1 is A.
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM item) const {
  if (!item) return nullptr;
  HTREEITEM prev = GetPrevSiblingItem(item);
  if (!prev) return GetParentItem(item);
  while (prev->expanded && !prev->children.empty()) prev = prev->children.back().get();
  return prev;
}

bool CTreeCtrl::IsDescendant(HTREEITEM item, HTREEITEM ancestor) const { return item && ancestor && Contains(ancestor, item); }

// Asking for the state the item already has succeeds without notifying. False means a null item or
// a refusal by the parent.
bool CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  if (!item) return false;
  const bool open = code == TVE_TOGGLE ? !item->expanded : code == TVE_EXPAND;
  if (open == item->expanded) return true;
  NMTREEVIEW nm;
  nm.action = open ? TVE_EXPAND : TVE_COLLAPSE;
  nm.itemNew = item;
  // Sent before the state changes, so the parent can insert children before they would be shown.
  if (SendTree(nm.hdr, TVN_ITEMEXPANDING)) return false;
  item->expanded = open;
  // A closed item's selected descendant gives the selection to it.
  if (!open && selected_ && selected_ != item && Contains(item, selected_)) ChangeSelection(item, TVC_UNKNOWN);
  // Closing removes rows, which can leave the scroll offset beyond the new end.
  SetTop(top_);
  Redraw();
  NMTREEVIEW done;
  done.action = nm.action;
  done.itemNew = item;
  SendTree(done.hdr, TVN_ITEMEXPANDED);
  return true;
}

bool CTreeCtrl::IsExpanded(HTREEITEM item) const { return item && item->expanded; }

bool CTreeCtrl::SelectItem(HTREEITEM item) {
  for (TreeItem* p = item ? item->parent : nullptr; p && p != root_.get(); p = p->parent)
    if (!p->expanded) Expand(p, TVE_EXPAND);
  ChangeSelection(item, TVC_UNKNOWN);
  if (item) EnsureVisible(item);
  return true;
}

// Selecting the current item again sends nothing. selected_ is set before the message, so a
// handler asking for the selection sees the new one. The handler may also delete the item, so
// callers must check it afterwards.
void CTreeCtrl::ChangeSelection(HTREEITEM item, UINT action) {
  if (item == selected_) return;
  NMTREEVIEW nm;
  nm.action = action;
  nm.itemOld = selected_;
  nm.itemNew = item;
  selected_ = item;
  Redraw();
  SendTree(nm.hdr, TVN_SELCHANGED);
}

// Walks live items and compares addresses without reading item. Callers therefore also use it
// after a notification to ask whether the item is still in the tree and shown.
int CTreeCtrl::VisibleIndex(HTREEITEM item) const {
  int row = 0;
  for (HTREEITEM i = GetFirstVisibleItem(); i; i = GetNextVisibleItem(i), ++row)
    if (i == item) return row;
  return -1;
}

int CTreeCtrl::VisibleRowCount() const {
  int n = 0;
  for (HTREEITEM i = GetFirstVisibleItem(); i; i = GetNextVisibleItem(i)) ++n;
  return n;
}

// A row below 0 or past the end gives null.
HTREEITEM CTreeCtrl::VisibleAt(int row) const {
  if (row < 0) return nullptr;
  HTREEITEM i = GetFirstVisibleItem();
  while (i && row-- > 0) i = GetNextVisibleItem(i);
  return i;
}

int CTreeCtrl::Depth(HTREEITEM item) const {
  int d = 0;
  for (TreeItem* p = item ? item->parent : nullptr; p && p != root_.get(); p = p->parent) ++d;
  return d;
}

// A partly fitting row is not counted: a height of 100 with rows of 16 gives 6. The minimum of 1
// keeps page steps moving in a very low window.
int CTreeCtrl::GetVisibleCount() const { return std::max(1, GetClientRect().Height() / rowHeight_); }

// Limits the offset so that the last page stays full: 25 rows with 10 fitting give a limit of 15,
// so a request for 30 becomes 15. It does not invalidate; callers that need a repaint call Redraw
// afterwards.
void CTreeCtrl::SetTop(int row) {
  const int last = std::max(0, VisibleRowCount() - GetVisibleCount());
  top_ = std::clamp(row, 0, last);
  UpdateScrollBar();
}

void CTreeCtrl::UpdateScrollBar() {
  if (!(GetStyle() & WS_VSCROLL) || !IsWindow()) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // The index of the last row, not the last offset, because a scroll bar with a page size stops at
  // nMax - nPage + 1. For 25 rows and a page of 10 that is 24 - 10 + 1 = 15, the same limit as in
  // SetTop.
  si.nMax = std::max(0, VisibleRowCount() - 1);
  si.nPage = UINT(GetVisibleCount());
  si.nPos = top_;
  SetScrollInfo(SB_VERT, si);
}

bool CTreeCtrl::EnsureVisible(HTREEITEM item) {
  for (TreeItem* p = item ? item->parent : nullptr; p && p != root_.get(); p = p->parent)
    if (!p->expanded) Expand(p, TVE_EXPAND);
  const int row = VisibleIndex(item);
  if (row < 0) return false;
  // Scrolls by the least amount needed. With top_ at 0 and 10 rows fitting, row 12 gives 12 - 10 +
  // 1 = 3, which puts it on the bottom row.
  if (row < top_) SetTop(row);
  else if (row >= top_ + GetVisibleCount()) SetTop(row - GetVisibleCount() + 1);
  Redraw();
  return true;
}

bool CTreeCtrl::GetItemRect(HTREEITEM item, CRect* rect, bool textOnly) const {
  const int row = VisibleIndex(item);
  if (row < 0 || !rect) return false;
  // Negative for a row scrolled off above; such an item still has a rectangle, while one inside a
  // closed parent has none.
  const int top = (row - top_) * rowHeight_;
  CRect client = GetClientRect();
  if (!textOnly) {
    *rect = {client.left, top, client.right, top + rowHeight_};
    return true;
  }
  // One indent step per level plus one for the button column. This and the 4 extra pixels match
  // OnPaint, so a click on the drawn highlight hits the label.
  const int left = (Depth(item) + 1) * indent_;
  *rect = {left, top, left + TextWidth(*this, GetItemText(item)) + 4, top + rowHeight_};
  return true;
}

HTREEITEM CTreeCtrl::HitTest(CPoint p, UINT* flags) const {
  UINT f = TVHT_NOWHERE;
  HTREEITEM hit = nullptr;
  const CRect client = GetClientRect();
  // Tested before the division, which rounds toward zero and would place y = -5 on the top row.
  if (p.y < 0) f = TVHT_ABOVE;
  else if (p.y >= client.bottom) f = TVHT_BELOW;
  else if (HTREEITEM item = VisibleAt(top_ + p.y / rowHeight_)) {
    hit = item;
    // At depth 1 with an indent of 20, x below 20 is indent, 20 to 39 is the button column, and 40
    // up to the end of the text is the label. The button column counts as indent when the item has
    // no children.
    const int buttonLeft = Depth(item) * indent_;
    CRect text;
    GetItemRect(item, &text, true);
    if (p.x < buttonLeft) f = TVHT_ONITEMINDENT;
    else if (p.x < buttonLeft + indent_) f = ItemHasChildren(item) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    else if (p.x < text.right) f = TVHT_ONITEMLABEL;
    else f = TVHT_ONITEMRIGHT;
  }
  if (flags) *flags = f;
  return hit;
}

void CTreeCtrl::MeasureRows() {
  PixelImage scratch(1, 1);
  CDC dc;
  dc.AttachImage(scratch);
  std::unique_ptr<CFont> font;
  if (const LogFont* lf = GetFont()) {
    font = std::make_unique<CFont>(*lf);
    dc.SelectObject(font.get());
  }
  // "Ag" reaches both above and below the letter body, so the height suits any label. The floor of
  // 16 also keeps the divisions by rowHeight_ away from zero.
  rowHeight_ = std::max(16, dc.GetTextExtent("Ag").cy + 4);
  indent_ = std::max(16, rowHeight_);
}

// Does nothing before the window exists, so items can be inserted ahead of its creation.
void CTreeCtrl::Redraw() {
  if (!IsWindow()) return;
  UpdateScrollBar();
  Invalidate();
}

bool CTreeCtrl::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  CWnd* parent = GetParent();
  return parent && IsLiveWindow(parent) &&
         parent->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(hitTest, message)) != 0;
}

void CTreeCtrl::OnPaint() {
  CPaintDC dc(this);
  const CRect client = GetClientRect();
  dc.FillSolidRect(client, kBackground);
  std::unique_ptr<CFont> font;
  if (const LogFont* lf = GetFont()) {
    font = std::make_unique<CFont>(*lf);
    dc.SelectObject(font.get());
  }
  CPen pen(PS_SOLID, 1, kButton);
  dc.SelectObject(&pen);
  dc.SetBkMode(TRANSPARENT);
  int y = 0;
  // Ends at the first row starting below the client area, so a partial last row is drawn and
  // supplied texts are requested only for rows on screen.
  for (HTREEITEM item = VisibleAt(top_); item && y < client.bottom; item = GetNextVisibleItem(item), y += rowHeight_) {
    const int left = Depth(item) * indent_;
    if (ItemHasChildren(item)) {
      // A box with a minus while open, a plus while closed.
      const int cx = left + indent_ / 2, cy = y + rowHeight_ / 2;
      // A 9 by 9 grey square with a 7 by 7 white one inside leaves a one-pixel frame around the
      // sign.
      dc.FillSolidRect({cx - 4, cy - 4, cx + 5, cy + 5}, kButton);
      dc.FillSolidRect({cx - 3, cy - 3, cx + 4, cy + 4}, kBackground);
      dc.FillSolidRect({cx - 2, cy, cx + 3, cy + 1}, kText);
      if (!item->expanded) dc.FillSolidRect({cx, cy - 2, cx + 1, cy + 3}, kText);
    }
    const std::string text = GetItemText(item);
    CRect r{left + indent_, y, left + indent_ + dc.GetTextExtent(text).cx + 4, y + rowHeight_};
    // During a drag the highlight shows the drop target in place of the selection.
    const bool marked = dragging_ ? item == dropTarget_ : item == selected_;
    if (marked) dc.FillSolidRect(r, kSelection);
    dc.SetTextColor(marked ? kSelectedText : kText);
    CRect tr = r;
    tr.left += 2;
    dc.DrawText(text, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// Each notification struct begins with its NMHDR, so the parent can cast the header's address back
// to the whole struct. Without a parent the result is 0, which callers take as no objection or as
// not handled.
LRESULT CTreeCtrl::SendTree(NMHDR& header, int code) {
  header.hwndFrom = this;
  header.idFrom = GetDlgCtrlID();
  header.code = code;
  CWnd* parent = GetParent();
  return parent ? parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header)) : 0;
}

void CTreeCtrl::OnLButtonDown(UINT flags, CPoint p) {
  (void)flags;
  // Commits an open edit before the hit test, since the parent may change the tree in answer.
  if (labelEdit_) EndLabelEdit(false);
  SetFocus();
  UINT where = 0;
  HTREEITEM item = HitTest(p, &where);
  if (!item) return;
  // Returns before pressed_ is set, so a press on the button cannot start a drag.
  if (where == TVHT_ONITEMBUTTON) {
    Expand(item, TVE_TOGGLE);
    return;
  }
  ChangeSelection(item, TVC_BYMOUSE);
  // The parent may have refilled the tree on the selection.
  if (VisibleIndex(item) < 0) return;
  // Only arms a drag; OnMouseMove decides whether it begins. The capture keeps moves and the
  // release coming when the pointer leaves the window.
  pressed_ = item;
  pressPoint_ = p;
  SetCapture();
}

void CTreeCtrl::OnMouseMove(UINT flags, CPoint p) {
  if (dragging_) {
    DragTo(p, (flags & MK_CONTROL) != 0);
    return;
  }
  if (!pressed_ || !(flags & MK_LBUTTON)) return;
  if (std::abs(p.x - pressPoint_.x) <= kDragDistance && std::abs(p.y - pressPoint_.y) <= kDragDistance) return;
  NMTREEVIEW nm;
  nm.action = TVC_BYMOUSE;
  nm.itemNew = pressed_;
  nm.ptDrag = pressPoint_;
  // The parent may delete the item while answering, which clears pressed_, so that is checked
  // along with a refusal.
  if (SendTree(nm.hdr, TVN_BEGINDRAG) || !pressed_) {
    pressed_ = nullptr;
    return;
  }
  dragging_ = true;
  // Starting from no target makes the DragTo below report the first item under the pointer as a
  // change.
  dropTarget_ = nullptr;
  dropPart_ = 0;
  dragCopy_ = (flags & MK_CONTROL) != 0;
  DragTo(p, dragCopy_);
}

void CTreeCtrl::DragTo(CPoint p, bool copy) {
  const CRect client = GetClientRect();
  if (p.y < 0) SetTop(top_ - 1);
  else if (p.y >= client.bottom) SetTop(top_ + 1);
  UINT where = 0;
  // Pulls y back inside so the edge row becomes the target: y = -7 is tested as 0. The inner max
  // keeps the upper bound from falling below the lower one when the client height is 0.
  HTREEITEM target = HitTest({p.x, std::clamp(p.y, 0, std::max(0, int(client.bottom) - 1))}, &where);
  // Reduces the hit to two parts; the space right of the text counts as the label.
  const UINT part = !target ? 0 : (where & (TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT)) ? UINT(TVHT_ONITEMBUTTON)
                                                                                      : UINT(TVHT_ONITEMLABEL);
  // Moves within the same part of an item neither repaint nor notify.
  if (target == dropTarget_ && part == dropPart_ && copy == dragCopy_) return;
  dropTarget_ = target;
  dropPart_ = part;
  dragCopy_ = copy;
  Redraw();
  NMTVDRAG nm;
  nm.source = pressed_;
  nm.target = target;
  nm.targetPart = part;
  nm.copy = copy;
  SendTree(nm.hdr, TVN_DRAGOVER);
}

void CTreeCtrl::EndDrag(bool drop) {
  if (!dragging_) return;
  NMTVDRAG nm;
  // Copied now because the fields are cleared before the drop is sent.
  nm.source = pressed_;
  nm.target = dropTarget_;
  nm.targetPart = dropPart_;
  nm.copy = dragCopy_;
  // Cleared before the capture is released, since WM_CAPTURECHANGED also calls EndDrag; the nested
  // call then returns at once. TVN_DROP goes out last, when no drag state remains for the parent's
  // changes to disturb.
  dragging_ = false;
  pressed_ = dropTarget_ = nullptr;
  if (GetCapture() == this) ReleaseCapture();
  Redraw();
  if (drop && nm.source) SendTree(nm.hdr, TVN_DROP);
}

void CTreeCtrl::OnLButtonUp(UINT flags, CPoint p) {
  (void)flags, (void)p;
  if (dragging_) {
    EndDrag(true);
    return;
  }
  pressed_ = nullptr;
  if (GetCapture() == this) ReleaseCapture();
}

void CTreeCtrl::OnLButtonDblClk(UINT flags, CPoint p) {
  (void)flags;
  UINT where = 0;
  HTREEITEM item = HitTest(p, &where);
  if (!item) return;
  // The second press of a quick pair arrives as a double click, so the button has to toggle here
  // too or that press would be lost.
  if (where == TVHT_ONITEMBUTTON) {
    Expand(item, TVE_TOGGLE);
    return;
  }
  NMHDR hdr;
  // A nonzero answer replaces the default toggle. The row lookup skips an item the parent removed
  // or hid while handling the message.
  if (!SendTree(hdr, NM_DBLCLK) && VisibleIndex(item) >= 0) Expand(item, TVE_TOGGLE);
}

bool CTreeCtrl::OnMouseWheel(UINT flags, int delta, CPoint p) {
  (void)flags, (void)p;
  // A standard wheel notch of 120 moves three rows, and a positive delta scrolls toward the top.
  SetTop(top_ - delta / 40);
  Redraw();
  return true;
}

void CTreeCtrl::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  (void)bar;
  const int page = GetVisibleCount();
  switch (code) {
    case SB_LINEUP: SetTop(top_ - 1); break;
    case SB_LINEDOWN: SetTop(top_ + 1); break;
    case SB_PAGEUP: SetTop(top_ - page); break;
    case SB_PAGEDOWN: SetTop(top_ + page); break;
    // The position needs no conversion because UpdateScrollBar sets the range in rows.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTop(int(pos)); break;
    default: return;
  }
  Redraw();
}

void CTreeCtrl::OnSize(UINT type, int cx, int cy) {
  CControl::OnSize(type, cx, cy);
  // A taller window lowers the largest offset: 25 rows at offset 15 with 10 fitting move to 5 when
  // 20 fit.
  SetTop(top_);
}

// Keys that return are used up here, and those that break out of the switch go to the parent as
// TVN_KEYDOWN. During a drag only Esc acts and other keys are swallowed.
void CTreeCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  (void)repeat;
  if (dragging_) {
    if (key == VK_ESCAPE) EndDrag(false);
    return;
  }
  HTREEITEM sel = selected_;
  // A null item leaves the selection alone, so Up on the first row does nothing. The item is
  // scrolled into view only if it is still shown after the parent heard of the change.
  auto moveTo = [&](HTREEITEM item) {
    if (!item) return;
    ChangeSelection(item, TVC_BYKEYBOARD);
    if (VisibleIndex(item) >= 0) EnsureVisible(item);
  };
  switch (key) {
    case VK_UP: moveTo(sel ? GetPrevVisibleItem(sel) : GetFirstVisibleItem()); return;
    case VK_DOWN: moveTo(sel ? GetNextVisibleItem(sel) : GetFirstVisibleItem()); return;
    case VK_HOME: moveTo(GetFirstVisibleItem()); return;
    // An empty tree asks for row -1, which gives null and no move.
    case VK_END: moveTo(VisibleAt(VisibleRowCount() - 1)); return;
    // From row 3 with a page of 10 the result is limited to row 0. With no selection VisibleIndex
    // gives -1, which also leads to row 0.
    case VK_PRIOR: moveTo(VisibleAt(std::max(0, VisibleIndex(sel) - GetVisibleCount()))); return;
    case VK_NEXT: moveTo(VisibleAt(std::min(VisibleRowCount() - 1, VisibleIndex(sel) + GetVisibleCount()))); return;
    // The first press closes an open item, the next moves to its parent; Right mirrors this with
    // opening and the first child.
    case VK_LEFT:
      if (sel && sel->expanded && ItemHasChildren(sel)) Expand(sel, TVE_COLLAPSE);
      else moveTo(GetParentItem(sel));
      return;
    case VK_RIGHT:
      if (sel && !sel->expanded && ItemHasChildren(sel)) Expand(sel, TVE_EXPAND);
      else if (sel && sel->expanded) moveTo(GetChildItem(sel));
      return;
    case VK_F2:
      // Without the style or a selection, F2 is passed on to the parent.
      if ((GetStyle() & TVS_EDITLABELS) && sel) {
        EditLabel(sel);
        return;
      }
      break;
    default: break;
  }
  (void)flags;
  NMTVKEYDOWN nm;
  nm.wVKey = int(key);
  SendTree(nm.hdr, TVN_KEYDOWN);
}

CControl* CTreeCtrl::EditLabel(HTREEITEM item) {
  if (labelEdit_) EndLabelEdit(false);
  if (!item || !EnsureVisible(item)) return nullptr;
  NMTVDISPINFO info;
  info.item = item;
  info.text = GetItemText(item);
  // The edit is filled from info.text after this call, so a text the parent writes there is what
  // the user starts with.
  if (SendTree(info.hdr, TVN_BEGINLABELEDIT)) return nullptr;
  CRect r;
  // Asked after the notification, because the parent may have moved or removed the item.
  if (!GetItemRect(item, &r, true)) return nullptr;
  // Gives a short label at least 80 pixels to type in.
  r.right = std::max(r.right, r.left + 80);
  auto* edit = new CControl;
  edit->DeleteWhenDestroyed();
  if (!edit->CreateWindowObj("Edit", info.text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, this, 1)) {
    delete edit;
    return nullptr;
  }
  if (const LogFont* lf = GetFont()) edit->SetFont(*lf);
  labelEdit_ = edit;
  labelItem_ = item;
  edit->SetFocus();
  return edit;
}

void CTreeCtrl::EndLabelEdit(bool cancel) {
  CControl* edit = labelEdit_;
  if (!edit) return;
  labelEdit_ = nullptr;  // ending twice (Enter, then the focus leaving) ends once
  NMTVDISPINFO info;
  info.item = labelItem_;
  // Read while the edit window still exists; DestroyWindow follows below.
  info.text = edit->GetWindowText();
  info.cancelled = cancel;
  HTREEITEM item = labelItem_;
  labelItem_ = nullptr;
  edit->DestroyWindow();
  if (IsLiveWindow(this)) SetFocus();
  // The parent hears of a cancelled edit as well, but the text is stored only on a nonzero answer
  // to an uncancelled one, and only if the item is still shown. Storing it also turns a supplied
  // item into one with its own text.
  if (SendTree(info.hdr, TVN_ENDLABELEDIT) && !cancel && item && VisibleIndex(item) >= 0) SetItemText(item, info.text);
}

LRESULT CTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      LRESULT r = CControl::WindowProc(message, wParam, lParam);
      MeasureRows();
      return r;
    }
    case WM_SETFONT: {
      // The base class runs first so that GetFont returns the new font when the rows are measured.
      LRESULT r = CControl::WindowProc(message, wParam, lParam);
      MeasureRows();
      Redraw();
      return r;
    }
    case WM_CAPTURECHANGED:
      // Another window took the mouse: a drag ends without a drop.
      if (GetCapture() != this) {
        if (dragging_) EndDrag(false);
        // A press that has not yet become a drag is dropped too, so a later move cannot start one.
        pressed_ = nullptr;
      }
      break;
    // The edit is a child window and goes down with the tree, so forgetting it makes a later
    // EndLabelEdit return at once.
    case WM_DESTROY: labelEdit_ = nullptr; break;
    default: break;
  }
  return CControl::WindowProc(message, wParam, lParam);
}

}  // namespace kv::platform
