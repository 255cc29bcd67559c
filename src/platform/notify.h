// Notifications of the common controls (WM_NOTIFY): wParam is the control's
// id, lParam points to a record that starts with an NMHDR. The codes keep
// the numbers the controls have always had, so code that compares them
// reads as it would anywhere.
#pragma once

#include <string>

#include "platform/window_types.h"

namespace kv::platform {

class CWnd;

// Notification codes by control family.
enum : int {
  // every control
  NM_CLICK = -2, NM_DBLCLK = -3, NM_RETURN = -4, NM_RCLICK = -5,
  // list views
  LVN_ITEMCHANGED = -101, LVN_BEGINLABELEDIT = -105, LVN_ENDLABELEDIT = -106, LVN_COLUMNCLICK = -108,
  LVN_KEYDOWN = -155,
  // tree views (TVN_DRAGOVER and TVN_DROP are the tree's own drag and drop)
  TVN_SELCHANGED = -402, TVN_GETDISPINFO = -403, TVN_ITEMEXPANDING = -405, TVN_ITEMEXPANDED = -406,
  TVN_BEGINDRAG = -407, TVN_BEGINLABELEDIT = -410, TVN_ENDLABELEDIT = -411, TVN_KEYDOWN = -412,
  TVN_DRAGOVER = -480, TVN_DROP = -481,
  // list-view headers: a column's width changed
  HDN_ITEMCHANGED = -301,
  // tool tips: the tip asks its owner for the text
  TTN_NEEDTEXT = -520,
  // tab controls: the selection is about to change (answer nonzero to keep
  // it), has changed
  TCN_SELCHANGE = -551, TCN_SELCHANGING = -552,
};

struct NMHDR {
  CWnd* hwndFrom = nullptr;
  UINT idFrom = 0;
  int code = 0;
};

// List-view item states.
enum : UINT { LVIS_FOCUSED = 1, LVIS_SELECTED = 2 };

// NM_CLICK, NM_DBLCLK, NM_RCLICK, LVN_ITEMCHANGED, LVN_COLUMNCLICK: the row
// (-1 for none) and column, the states, and the point in client coordinates.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0, uOldState = 0;
  CPoint ptAction;
};

// LVN_BEGINLABELEDIT (answer nonzero to refuse the edit) and
// LVN_ENDLABELEDIT (`cancelled` when the user pressed Esc; answer nonzero to
// keep the text in the list).
struct NMLVDISPINFO {
  NMHDR hdr;
  int iItem = -1;
  std::string text;
  bool cancelled = false;
};

// LVN_KEYDOWN: a key pressed in the list, and what it types (UTF-8):
// empty for a key that types nothing (a function or movement key, a Ctrl
// or Alt chord).
struct NMLVKEYDOWN {
  NMHDR hdr;
  int wVKey = 0;
  std::string text;
};

// HDN_ITEMCHANGED: the column and its new width.
struct NMHEADER {
  NMHDR hdr;
  int iItem = 0;
  int cxy = 0;
};

// TTN_NEEDTEXT: the owner writes the text (at most 79 characters are shown).
struct NMTTDISPINFO {
  NMHDR hdr;
  UINT uId = 0;
  std::string text;
};

}  // namespace kv::platform
