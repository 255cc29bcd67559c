// The report list view ("SysListView32"): rows of cells under a header of
// columns. Rows and their first cells are the control's items; the other
// cells, the row states and the layout are kept here. The user's clicks,
// keys, header clicks and column drags reach the parent as WM_NOTIFY
// (notify.h); a derived class sees the mouse first (OnLButtonDown ...), as
// the default handling follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/notify.h"

namespace kv::platform {

// List-view styles.
enum : unsigned {
  LVS_REPORT = 1, LVS_SINGLESEL = 4, LVS_SHOWSELALWAYS = 8, LVS_EDITLABELS = 0x200, LVS_NOSORTHEADER = 0x8000,
};
// Column alignment.
enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
// GetNextItem: the next row after `start` with every one of the states.
enum : UINT { LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2 };
// HitTest flags.
enum : UINT { LVHT_NOWHERE = 1, LVHT_ONITEMLABEL = 4 };

class CListCtrl : public CControl, public LabelEditHost {
 public:
  struct Column {
    std::string title;
    int format = LVCFMT_LEFT;
    int width = 60;
  };

  // Columns
  int InsertColumn(int column, std::string_view title, int format = LVCFMT_LEFT, int width = 60);
  bool DeleteColumn(int column);
  int GetColumnCount() const { return int(columns_.size()); }
  const Column* GetColumn(int column) const;
  int GetColumnWidth(int column) const;
  bool SetColumnWidth(int column, int width);

  // Rows and cells
  int InsertItem(int row, std::string_view text);
  bool DeleteItem(int row);
  bool DeleteAllItems();
  int GetItemCount() const { return GetCount(); }
  bool SetItemText(int row, int column, std::string_view text);
  std::string GetItemText(int row, int column) const;

  // States: selected rows and the focused row.
  UINT GetItemState(int row, UINT mask) const;
  bool SetItemState(int row, UINT state, UINT mask);
  int GetNextItem(int start, UINT flags) const;
  bool EnsureVisible(int row);

  // Geometry in client coordinates (the header included).
  int HitTest(CPoint p, UINT* flags = nullptr, int* column = nullptr) const;
  bool GetItemRect(int row, CRect* rect) const;
  bool GetSubItemRect(int row, int column, CRect* rect) const;
  int GetCountPerPage() const;
  int HeaderHeight() const { return headerBottom_; }

  // In-place editing of a row's first cell (LVS_EDITLABELS): the parent may
  // refuse it (LVN_BEGINLABELEDIT); Enter or leaving the edit ends it,
  // Esc cancels it (LVN_ENDLABELEDIT, whose answer keeps the text).
  CControl* EditLabel(int row);
  CControl* GetEditControl() const override { return labelEdit_; }
  void EndLabelEdit(bool cancel) override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The backend reports its layout, and what the user did.
  void NativeLayout(int headerBottom, int rowHeight, int left, int topRow);
  void NativeColumnResized(int column, int width);
  void NativeSelection(const std::vector<int>& rows, int focused);
  // A notification with a row, column and point (NM_CLICK, LVN_COLUMNCLICK ...).
  LRESULT Notify(int code, int row = -1, int column = 0, CPoint p = {});

 private:
  // Fills the header and sends the record to the parent.
  LRESULT SendNotify(NMHDR& header, int code);
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> cells_;  // cells of columns 1...
  int headerBottom_ = 20;
  int rowHeight_ = 16;
  int left_ = 0;
  int labelRow_ = -1;
  CControl* labelEdit_ = nullptr;
};

}  // namespace kv::platform
