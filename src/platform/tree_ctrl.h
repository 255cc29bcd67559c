// The tree view ("SysTreeView32"): items in levels under the root, each with
// a text (or a text its parent supplies when it is drawn), a data value and
// children shown while it is expanded. The control draws itself: an
// expand button before an item that has or may have children, the text,
// the selection. The user's clicks, keys and drags reach the parent as
// WM_NOTIFY (notify.h):
// - TVN_SELCHANGED when a click or a key selects another item;
// - TVN_ITEMEXPANDING before an item opens or closes (the parent may insert
//   the children now; a nonzero answer keeps the state), TVN_ITEMEXPANDED
//   after;
// - TVN_GETDISPINFO for the text of an item inserted with a supplied text;
// - TVN_BEGINDRAG when the left button drags an item by more than a few
//   pixels (a nonzero answer refuses the drag); while dragging, the item
//   under the pointer is the drop target, TVN_DRAGOVER tells the parent
//   whenever the target, its part or the copy state (Ctrl held) changes,
//   and releasing the button sends TVN_DROP (Esc or losing the capture ends
//   the drag without it); the pointer above or below the tree scrolls it by
//   an item;
// - TVN_BEGINLABELEDIT and TVN_ENDLABELEDIT around an in-place edit of an
//   item's text (F2 or EditLabel with TVS_EDITLABELS; Enter or leaving the
//   edit ends it, Esc cancels; a nonzero answer to the end keeps the text);
// - TVN_KEYDOWN for the keys the tree does not use itself; NM_DBLCLK.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/notify.h"

namespace kv::platform {

// Tree-view styles: F2 edits the selected item's text.
enum : unsigned { TVS_EDITLABELS = 8 };

struct TreeItem;
using HTREEITEM = TreeItem*;
// Insertion places and the root.
inline HTREEITEM const TVI_ROOT = nullptr;
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x10000));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(std::intptr_t(-0xFFFF));

// Expand codes.
enum : UINT { TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3 };
// What changed the selection (NMTREEVIEW::action).
enum : UINT { TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2 };
// HitTest flags.
enum : UINT {
  TVHT_NOWHERE = 1, TVHT_ONITEMINDENT = 8, TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20,
  TVHT_ONITEMLABEL = 4, TVHT_ABOVE = 0x100, TVHT_BELOW = 0x200,
};

// TVN_SELCHANGED, TVN_ITEMEXPANDING (action: TVE_EXPAND or TVE_COLLAPSE),
// TVN_ITEMEXPANDED, TVN_BEGINDRAG: the old and the new item, the point.
struct NMTREEVIEW {
  NMHDR hdr;
  UINT action = 0;
  HTREEITEM itemOld = nullptr;
  HTREEITEM itemNew = nullptr;
  CPoint ptDrag;
};

// TVN_GETDISPINFO (the parent writes the text), TVN_BEGINLABELEDIT (answer
// nonzero to refuse), TVN_ENDLABELEDIT (the text typed; `cancelled` after
// Esc; answer nonzero to keep the text).
struct NMTVDISPINFO {
  NMHDR hdr;
  HTREEITEM item = nullptr;
  std::string text;
  bool cancelled = false;
};

// TVN_KEYDOWN: a key the tree passes on.
struct NMTVKEYDOWN {
  NMHDR hdr;
  int wVKey = 0;
};

// TVN_DRAGOVER and TVN_DROP: the dragged item, the item under the pointer
// (none over empty space), where on it (TVHT_ONITEMBUTTON over its expand
// button or indent, TVHT_ONITEMLABEL else), and whether Ctrl is held.
struct NMTVDRAG {
  NMHDR hdr;
  HTREEITEM source = nullptr;
  HTREEITEM target = nullptr;
  UINT targetPart = 0;
  bool copy = false;
};

class CTreeCtrl : public CControl, public LabelEditHost {
 public:
  CTreeCtrl();
  ~CTreeCtrl() override;

  // Items. An item inserted with a supplied text asks for it
  // (TVN_GETDISPINFO) each time it is shown or read.
  HTREEITEM InsertItem(std::string_view text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItemSupplied(std::intptr_t data, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  bool DeleteItem(HTREEITEM item);
  bool DeleteAllItems();
  // Removes the children (the item keeps its expanded state).
  void DeleteChildren(HTREEITEM item);
  int GetCount() const { return count_; }

  std::string GetItemText(HTREEITEM item) const;
  bool SetItemText(HTREEITEM item, std::string_view text);
  std::intptr_t GetItemData(HTREEITEM item) const;
  bool SetItemData(HTREEITEM item, std::intptr_t data);
  // An item marked as having children shows its button before any child is
  // inserted (children inserted when it opens).
  void SetItemHasChildren(HTREEITEM item, bool has);
  bool ItemHasChildren(HTREEITEM item) const;

  // Navigation.
  HTREEITEM GetRootItem() const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
  // The items shown, top to bottom (inside expanded items).
  HTREEITEM GetFirstVisibleItem() const;
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const;
  bool IsDescendant(HTREEITEM item, HTREEITEM ancestor) const;  // an item is its own

  // Expanding: TVN_ITEMEXPANDING first, whose parent may refuse it.
  bool Expand(HTREEITEM item, UINT code);
  bool IsExpanded(HTREEITEM item) const;

  // The selection: SelectItem tells the parent (TVN_SELCHANGED, TVC_UNKNOWN)
  // when it changes; none clears it. Its parents are expanded.
  bool SelectItem(HTREEITEM item);
  HTREEITEM GetSelectedItem() const { return selected_; }
  HTREEITEM GetDropHilightItem() const { return dropTarget_; }

  // Scrolling and geometry (client coordinates).
  bool EnsureVisible(HTREEITEM item);
  int GetTopIndex() const { return top_; }
  int GetVisibleCount() const;  // whole rows that fit
  int RowHeight() const { return rowHeight_; }
  int Indent() const { return indent_; }
  HTREEITEM HitTest(CPoint p, UINT* flags = nullptr) const;
  // The row of an item that is shown (all of it, or only the text).
  bool GetItemRect(HTREEITEM item, CRect* rect, bool textOnly) const;

  // In-place editing (TVS_EDITLABELS).
  CControl* EditLabel(HTREEITEM item);
  CControl* GetEditControl() const override { return labelEdit_; }
  void EndLabelEdit(bool cancel) override;

  bool IsDragging() const { return dragging_; }

  void OnPaint() override;
  // As the mouse moves over the items the parent is asked first, as a
  // child window asks (a dialog's prompt line names the item under it).
  bool OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
  void OnLButtonDown(UINT flags, CPoint p) override;
  void OnLButtonUp(UINT flags, CPoint p) override;
  void OnLButtonDblClk(UINT flags, CPoint p) override;
  void OnMouseMove(UINT flags, CPoint p) override;
  bool OnMouseWheel(UINT flags, int delta, CPoint p) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnSize(UINT type, int cx, int cy) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int VisibleIndex(HTREEITEM item) const;  // -1 when hidden
  int VisibleRowCount() const;
  HTREEITEM VisibleAt(int row) const;
  int Depth(HTREEITEM item) const;
  void ChangeSelection(HTREEITEM item, UINT action);
  void SetTop(int row);
  void UpdateScrollBar();
  void MeasureRows();
  void Redraw();
  LRESULT SendTree(NMHDR& header, int code);
  void DragTo(CPoint p, bool copy);
  void EndDrag(bool drop);
  HTREEITEM Make(HTREEITEM parent, HTREEITEM after);

  std::unique_ptr<TreeItem> root_;
  HTREEITEM selected_ = nullptr;
  HTREEITEM dropTarget_ = nullptr;
  int count_ = 0;
  int top_ = 0;
  int rowHeight_ = 16;
  int indent_ = 16;
  // Mouse state: the item pressed, where, and the drag under way.
  HTREEITEM pressed_ = nullptr;
  CPoint pressPoint_;
  bool dragging_ = false;
  bool dragCopy_ = false;
  UINT dropPart_ = 0;
  HTREEITEM labelItem_ = nullptr;
  CControl* labelEdit_ = nullptr;
};

}  // namespace kv::platform
