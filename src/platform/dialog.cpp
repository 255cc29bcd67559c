/*
 * Creates dialogs, their controls and property sheets from templates, and runs them modally
 * through a replaceable runner. Template positions pass through MapDialogRect, which turns dialog
 * units into pixels and makes room for texts too long for their control. The window comes first,
 * then its controls, then WM_INITDIALOG, so that start-up code finds every control in place.
 * Controls hold their items, selection, check and range themselves and report a change through
 * SyncNative. EndDialog only records the result and ends the modal run or hides the window;
 * DoModal then destroys the window and returns the result.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "platform/control_text.h"
#include "platform/list_ctrl.h"
#include "platform/tooltip.h"
#include "platform/tree_ctrl.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "platform/window_placement.h"

namespace kv::platform {
namespace {

struct DialogSystemState {
  ModalRunner runner;
};

DialogSystemState& State() {
  static DialogSystemState state;
  return state;
}

bool IsButtonClass(const std::string& c) { return c == "Button"; }

}  // namespace

// ---------------------------------------------------------------- CControl

void CControl::SetCheck(int state) {
  // An unchanged state stops here and causes no native update.
  if (check_ == state) return;
  check_ = state;
  SyncNative(NativeChange::Check);
}

// A sorted list places the text behind the entries that compare equal or lower: "Fig" added to
// "Apple", "Pear" gets index 1. The comparison is by character code, so capitals come before small
// letters. The search relies on the list being in order already, which InsertString does not
// check.
int CControl::AddString(std::string_view text) {
  int index = int(items_.size());
  if (style_ & (className_ == "ComboBox" ? unsigned(CBS_SORT) : unsigned(LBS_SORT))) {
    index = int(std::upper_bound(items_.begin(), items_.end(), std::string(text)) - items_.begin());
  }
  return InsertString(index, text);
}

// An index out of range appends. Texts, data and item checks are parallel lists and must grow and
// shrink together, as one index addresses all three.
int CControl::InsertString(int index, std::string_view text) {
  if (index < 0 || index > int(items_.size())) index = int(items_.size());
  items_.insert(items_.begin() + index, std::string(text));
  data_.insert(data_.begin() + index, 0);
  itemChecks_.insert(itemChecks_.begin() + index, 0);
  // Selections follow their items: with item 2 selected, an insertion at 1 or 2 moves the
  // selection to 3. The -1 for no selection is below every index and stays.
  if (curSel_ >= index) ++curSel_;
  for (int& s : selItems_)
    if (s >= index) ++s;
  SyncNative(NativeChange::Items);
  return index;
}

// Returns the number of items left, or -1 for a bad index.
int CControl::DeleteString(int index) {
  if (index < 0 || index >= int(items_.size())) return -1;
  items_.erase(items_.begin() + index);
  data_.erase(data_.begin() + index);
  itemChecks_.erase(itemChecks_.begin() + index);
  // Deleting the selected item leaves none selected; no neighbour takes its place.
  if (curSel_ == index) curSel_ = -1;
  else if (curSel_ > index) --curSel_;
  // Erasing must come before shifting. With 1 and 2 selected and item 1 deleted, this leaves 2,
  // which becomes 1. Shifted first, the 2 would turn into a second 1 and be erased too.
  std::erase(selItems_, index);
  for (int& s : selItems_)
    if (s > index) --s;
  SyncNative(NativeChange::Items);
  return int(items_.size());
}

// Clears everything tied to item positions, then updates the native control once. The control's
// own text stays.
void CControl::ResetContent() {
  items_.clear();
  data_.clear();
  itemChecks_.clear();
  curSel_ = -1;
  selItems_.clear();
  topIndex_ = 0;
  SyncNative(NativeChange::Items);
}

int CControl::GetItemCheck(int index) const {
  return index >= 0 && index < int(itemChecks_.size()) ? itemChecks_[size_t(index)] : 0;
}

void CControl::SetItemCheck(int index, int state) {
  if (index < 0 || index >= int(itemChecks_.size()) || itemChecks_[size_t(index)] == state) return;
  itemChecks_[size_t(index)] = state;
  SyncNative(NativeChange::Items);
}

// Records a check the user made in the native control. Unlike SetItemCheck it sends no update
// back, as the native side already shows it.
void CControl::NativeItemChecked(int index, int state) {
  if (index < 0 || index >= int(itemChecks_.size())) return;
  itemChecks_[size_t(index)] = state;
}

std::string CControl::GetItemText(int index) const {
  return index >= 0 && index < int(items_.size()) ? items_[index] : std::string();
}

// Keeps 0 <= start <= end <= text length for non-negative input. In a text of 5 characters, (0,
// -1) selects 0 to 5 and (7, 9) gives an empty selection at 5. A negative start drops the
// selection and leaves the caret at its old end.
void CControl::SetEditSel(int start, int end) {
  const int n = int(text_.size());
  if (start < 0) {
    selStart_ = selEnd_ = std::clamp(selEnd_, 0, n);
  } else {
    // The end is settled first because the start is limited by it.
    selEnd_ = end < 0 ? n : std::min(end, n);
    selStart_ = std::min(start, selEnd_);
  }
  SyncNative(NativeChange::Selection);
}

void CControl::ReplaceSel(std::string_view text) {
  const int n = int(text_.size());
  // Clamped again, since the text may have become shorter after the selection was made. Replacing
  // 1 to 3 of "hello" by "XY" gives "hXYlo" with the caret at 3.
  const int start = std::clamp(std::min(selStart_, selEnd_), 0, n), end = std::clamp(std::max(selStart_, selEnd_), 0, n);
  std::string t = text_.substr(0, size_t(start));
  t += text;
  t += text_.substr(size_t(end));
  SetWindowText(t);
  selStart_ = selEnd_ = start + int(text.size());
  SyncNative(NativeChange::Selection);
  // The parent hears of the change as it would of typing, so its EN_CHANGE handling runs here too.
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), reinterpret_cast<LPARAM>(this));
}

// Both -1 and an index out of range clear the selection and return -1. Choosing an entry of a
// combo box also makes it the control's text; clearing leaves the text alone.
int CControl::SetCurSel(int index) {
  if (index < -1 || index >= int(items_.size())) {
    curSel_ = -1;
    SyncNative(NativeChange::Selection);
    return -1;
  }
  curSel_ = index;
  if (className_ == "ComboBox" && index >= 0) text_ = items_[index];
  SyncNative(NativeChange::Selection);
  return index;
}

int CControl::SetItemData(int index, std::intptr_t data) {
  if (index < 0 || index >= int(data_.size())) return -1;
  data_[index] = data;
  return 0;
}

// A bad index gives -1, which looks the same as a stored -1.
std::intptr_t CControl::GetItemData(int index) const {
  return index >= 0 && index < int(data_.size()) ? data_[index] : -1;
}

int CControl::FindStringExact(std::string_view text) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].size() == text.size() &&
        std::equal(text.begin(), text.end(), items_[i].begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return int(i);
  return -1;
}

// Searches from the item after `start`, wraps round and tries `start` itself last: with 4 items
// and start 2 the order is 3, 0, 1, 2. A negative start begins at item 0. An empty list skips the
// loop, and with it the division by n.
int CControl::FindString(int start, std::string_view prefix) const {
  const int n = int(items_.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((start < 0 ? -1 : start) + k) % n;
    const std::string& s = items_[i];
    // The length test keeps the comparison inside the item. An empty prefix matches the first item
    // tried.
    if (s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return i;
  }
  return -1;
}

void CControl::LimitText(int chars) {
  limit_ = std::max(0, chars);
  SyncNative(NativeChange::Style);
}

void CControl::SetTabStops(std::vector<int> dialogUnits) {
  tabStops_ = std::move(dialogUnits);
  SyncNative(NativeChange::Style);
}

// Gives exactly `count` stops. Stops at 20 and 50 units go on in steps of 30 to 80 and 110, which
// with a base width of 6 are 30, 75, 120 and 165 pixels. With none set they lie every 32 units.
std::vector<int> CControl::TabStopPixels(int count) const {
  auto* dialog = dynamic_cast<const CDialog*>(GetParent());
  // Outside a dialog the base width falls back to 6, the same as a TemplateMap starts with.
  const int baseX = dialog ? dialog->BaseUnits().cx : 6;
  std::vector<int> units = tabStops_;
  // One stop repeats at its own distance; two or more go on at the last step.
  const int step = units.empty()                ? 32
                   : units.size() == 1          ? std::max(1, units[0])
                                                : std::max(1, units.back() - units[units.size() - 2]);
  if (units.empty()) units.push_back(step);
  while (int(units.size()) < count) units.push_back(units.back() + step);
  std::vector<int> pixels;
  // Each stop is converted from its own position, so rounding errors do not add up along the line.
  for (int i = 0; i < count; ++i) pixels.push_back(units[size_t(i)] * baseX / 4);
  return pixels;
}

bool CControl::GetSel(int index) const { return std::find(selItems_.begin(), selItems_.end(), index) != selItems_.end(); }

// A negative index selects or clears all items.
void CControl::SetSel(int index, bool select) {
  if (index < 0) {
    selItems_.clear();
    if (select)
      for (int i = 0; i < int(items_.size()); ++i) selItems_.push_back(i);
  } else if (index < int(items_.size())) {
    // Removing the index first keeps it from being listed twice, and the insertion keeps the list
    // ascending.
    std::erase(selItems_, index);
    if (select) selItems_.insert(std::upper_bound(selItems_.begin(), selItems_.end(), index), index);
  }
  SyncNative(NativeChange::Selection);
}

// Only the backend knows where entries lie, so without one the answer is false.
bool CControl::GetItemRect(int index, CRect* rect) const {
  WindowBackend* b = GetBackend();
  return index >= 0 && index < GetCount() && b && b->ListBoxItemRect(const_cast<CControl&>(*this), index, *rect);
}

int CControl::SetTopIndex(int index) {
  if (index < 0 || index >= int(items_.size())) return -1;
  topIndex_ = index;
  SyncNative(NativeChange::Selection);
  return 0;
}

// The bounds may come in either order, as Step sorts them. The position is not pulled into the new
// range.
void CControl::SetRange(int low, int high) {
  low_ = low;
  high_ = high;
  SyncNative(NativeChange::Range);
}

// Shows the position in the buddy as well. The buddy is not owned and may be destroyed earlier,
// hence the check that it is still live.
void CControl::SetPos(int pos) {
  pos_ = pos;
  if (buddy_ && IsLiveWindow(buddy_)) buddy_->SetWindowText(std::to_string(pos));
  SyncNative(NativeChange::Range);
}

void CControl::SetBuddy(CWnd* buddy) { buddy_ = buddy; }

// Starts from the number in the buddy, so that a typed value counts. In a range of 0 to 10, a text
// of "9" and a delta of 5 give 10.
void CControl::Step(int delta) {
  if (!buddy_ || !IsLiveWindow(buddy_)) return;
  const std::string& text = buddy_->GetWindowText();
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // An empty text, or one with anything behind the number, does not count; the last known position
  // is used instead.
  if (text.empty() || *end) value = pos_;
  long next = std::clamp(value + delta, long(std::min(low_, high_)), long(std::max(low_, high_)));
  pos_ = int(next);
  buddy_->SetWindowText(std::to_string(pos_));
  SyncNative(NativeChange::Range);
  // Sent in the buddy's name, so the dialog handles a step as it would an edit of that field.
  if (CWnd* p = buddy_->GetParent())
    p->SendMessage(WM_COMMAND, MAKEWPARAM(buddy_->GetDlgCtrlID(), EN_CHANGE), reinterpret_cast<LPARAM>(buddy_));
}

bool CControl::IsOwnerDrawn() const {
  // A button's type is a number held in a few style bits, so it is compared whole. For the list
  // kinds owner drawing is a single flag, which combo boxes and list boxes share.
  if (className_ == "Button") return (style_ & BS_TYPEMASK) == BS_OWNERDRAW;
  if (className_ == "ComboBox" || className_ == "ListBox" || className_ == "CheckListBox")
    return (style_ & CBS_OWNERDRAWFIXED) != 0;
  return false;
}

void CControl::SetItemHeight(int index, int height) {
  // Slot 0 is the selection field (index -1) and slot 1 serves all entries, so entries cannot
  // differ in height.
  int& slot = itemHeights_[index < 0 ? 0 : 1];
  if (slot == height) return;
  slot = height;
  SyncNative(NativeChange::Font);
}

LRESULT CControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // An owner-drawn list's owner says how tall its entries and (of a
      // combo box) its selection field are.
      if (IsOwnerDrawn() && className_ != "Button" && parent_) {
        // -1 asks for the selection field and 0 for the entries, the same numbers SetItemHeight
        // takes. An answer of zero leaves the present height.
        for (int item : {-1, 0}) {
          MEASUREITEMSTRUCT m;
          m.CtlType = className_ == "ComboBox" ? ODT_COMBOBOX : ODT_LISTBOX;
          m.CtlID = id_;
          m.itemID = item;
          m.itemWidth = UINT(rect_.Width());
          parent_->SendMessage(WM_MEASUREITEM, id_, reinterpret_cast<LPARAM>(&m));
          if (m.itemHeight) SetItemHeight(item, int(m.itemHeight));
        }
      }
      return CWnd::WindowProc(message, wParam, lParam);
    // Both bounds come packed in lParam, the low one in the low word, so each lies between 0 and
    // 65535.
    case PBM_SETRANGE: SetRange(LOWORD(WPARAM(lParam)), HIWORD(WPARAM(lParam))); return 0;
    case PBM_SETPOS: {
      int old = pos_;
      SetPos(int(wParam));
      return old;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------- CDialog

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parentWindow_(parent) {}

CDialog::~CDialog() {
  // By now the derived part of the object is gone, so its overrides no longer see the messages of
  // this destruction.
  if (IsWindow()) DestroyWindow();
}

// A template set by SetTemplate wins over the one found by id. The result can be null, and callers
// test for it.
const DialogTemplate* CDialog::Template() const {
  if (ownTemplate_) return ownTemplate_.get();
  return FindDialogTemplate(templateId_);
}

void CDialog::SetTemplate(const DialogTemplate& t) { ownTemplate_ = std::make_unique<DialogTemplate>(t); }

namespace {

ControlTextMeasures& Measures() {
  static ControlTextMeasures measures;
  return measures;
}

LogFont TemplateFont(const DialogTemplate* t) {
  LogFont lf;
  lf.faceName = t ? t->fontName : "MS Sans Serif";
  const int points = t ? t->fontSize : 8;
  // Points to pixels at 96 dpi, rounded: 8 points give (768 + 36) / 72 = 11. The minus sign asks
  // for character height rather than line height, as in a Windows LOGFONT.
  lf.height = -(points * 96 + 36) / 72;
  return lf;
}

// How a template's dialog units become pixels: the base units of its font,
// and where the map widens for a control whose text needs more room than
// the template gives it. From template x `first` (dialog units) on, pixels
// move right by `second`, ascending in both.
struct TemplateMap {
  CSize base{6, 13};
  std::vector<std::pair<int, int>> widening;

  // Each entry holds the whole shift from its position on, not an addition to the one before. With
  // (50, 10) and (90, 25), x = 49 moves by 0, x = 50 by 10 and x = 90 by 25.
  int WideningAt(int x) const {
    int by = 0;
    for (const auto& [at, pixels] : widening) {
      if (x < at) break;
      by = pixels;
    }
    return by;
  }
};

// What a map depends on: the template's font and texts, and the measures.
std::string TemplateKey(const DialogTemplate* t) {
  // The address of the measuring function stands for the measures, so installing another function
  // makes the kept maps out of date.
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(Measures().controlWidth));
  if (!t) return key;
  key += '|' + t->fontName + '|' + std::to_string(t->fontSize);
  for (const DialogItemTemplate& item : t->items)
    key += '|' + item.className + ':' + std::to_string(item.style) + ':' + std::to_string(item.rect.left) + ',' +
           std::to_string(item.rect.top) + ',' + std::to_string(item.rect.right) + ',' +
           std::to_string(item.rect.bottom) + ':' + item.text;
  return key;
}

// Finds the base units by measuring the template's font, then widens for texts. The measuring
// context draws on a one-pixel image, because without a device it would only estimate.
TemplateMap BuildTemplateMap(const DialogTemplate* t) {
  TemplateMap map;
  if (!GetBackend()) return map;
  const LogFont lf = TemplateFont(t);
  CDC dc;
  PixelImage scratch(1, 1);
  dc.AttachImage(scratch);
  CFont font(lf);
  dc.SelectObject(&font);
  const CSize abc = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const TextMetrics tm = dc.GetTextMetrics();
  // Average letter width, rounded: dividing the 52 letters by 26 gives twice the average, and (n +
  // 1) / 2 rounds it. 312 pixels give 12 and then 6; 338 give 13 and then 7. The lower limit of 1
  // keeps mapped controls from collapsing to nothing.
  map.base = {std::max(1, (abc.cx / 26 + 1) / 2), std::max(1, tm.height)};
  const auto measure = Measures().controlWidth;
  if (!t || !measure) return map;
  // Each control short of room for its text, in the order of its right
  // edge: what lies right of it moves by what it lacks, on top of what its
  // own left edge moved.
  struct Lack {
    // The edges are in dialog units, the lack in pixels.
    int left, right, pixels;
  };
  std::vector<Lack> lacks;
  const CSize b = map.base;
  for (const DialogItemTemplate& item : t->items) {
    const CRect& r = item.rect;  // x, y, width, height
    // Subtracts two rounded edges, as MapDialogRect places them, instead of scaling the width.
    // With base 6, left 3 and width 5 this gives 12 - 4 = 8, where 5 * 6 / 4 would be 7.
    const int width = (r.left + r.right) * b.cx / 4 - r.left * b.cx / 4;
    const int height = (r.top + r.bottom) * b.cy / 8 - r.top * b.cy / 8;
    const int needed = measure(item.className, item.style, item.text, lf, height);
    if (needed > width) lacks.push_back({r.left, r.left + r.right, needed - width});
  }
  // WideningAt needs ascending positions, and this order also enters whatever ends left of a
  // control before that control is handled.
  std::sort(lacks.begin(), lacks.end(), [](const Lack& x, const Lack& y) { return x.right < y.right; });
  for (const Lack& lack : lacks) {
    // Lacks side by side add up: 8 at edge 50, then a control from 60 to 100 lacking 5, give 13
    // from 100 on.
    const int by = map.WideningAt(lack.left) + lack.pixels;
    // Controls above one another share the room: where 8 pixels are already gained at an edge,
    // another control there lacking 5 adds nothing. The shifts therefore only ever rise.
    if (by <= map.WideningAt(lack.right)) continue;
    // A greater lack at the same right edge replaces the entry, so that no position appears twice.
    if (!map.widening.empty() && map.widening.back().first == lack.right) map.widening.back().second = by;
    else map.widening.emplace_back(lack.right, by);
  }
  return map;
}

// The map of a template, kept while its texts and the measures stay.
const TemplateMap& MapOf(const DialogTemplate* t) {
  struct Kept {
    std::string key;
    TemplateMap map;
  };
  // Entries are found by address but checked by content, so a changed template, or another one at
  // the same address, is measured again. References into the map survive later insertions, though
  // a rebuild changes what they show.
  static std::map<const DialogTemplate*, Kept> kept;
  // The plain map is not kept under the template, so real measuring starts once a backend is
  // installed.
  if (!GetBackend()) {
    static const TemplateMap plain;
    return plain;
  }
  std::string key = TemplateKey(t);
  Kept& k = kept[t];
  // A new entry has an empty key, which no template's key equals, so the first use builds the map.
  if (k.key != key) {
    k.map = BuildTemplateMap(t);
    k.key = std::move(key);
  }
  return k.map;
}

}  // namespace

void SetControlTextMeasures(const ControlTextMeasures& measures) { Measures() = measures; }
const ControlTextMeasures& GetControlTextMeasures() { return Measures(); }

CSize CDialog::BaseUnits() const { return MapOf(Template()).base; }
LogFont CDialog::DialogFont() const { return TemplateFont(Template()); }

// Where a control of the template lacks room for its text in the font in
// use, everything right of that control moves right by what it lacks, and
// the dialog grows by it: the map widens there. So what is placed by
// template positions (controls, pages, the dialog's own size) keeps its
// place beside what it stood beside.
void CDialog::MapDialogRect(CRect& rect) const {
  const TemplateMap& map = MapOf(Template());
  const CSize base = map.base;
  // Expects edges, not width and height. With base 6 by 13 and 8 pixels gained from 50 on, the box
  // 60, 8, 100, 16 becomes 98, 13, 158, 26.
  rect.left = rect.left * base.cx / 4 + map.WideningAt(rect.left);
  rect.right = rect.right * base.cx / 4 + map.WideningAt(rect.right);
  rect.top = rect.top * base.cy / 8;
  rect.bottom = rect.bottom * base.cy / 8;
}

// The control belongs to its window and is deleted with it, so callers must not delete the pointer
// they get. If no window could be made, nothing would trigger that, hence the delete here.
CControl* CDialog::CreateControl(std::string_view className, std::string_view text, unsigned style, const CRect& rect,
                                 UINT id) {
  CControl* control = className == "SysListView32"   ? static_cast<CControl*>(new CListCtrl)
                      : className == "SysTreeView32" ? static_cast<CControl*>(new CTreeCtrl)
                                                     : new CControl;
  control->DeleteWhenDestroyed();
  if (!control->CreateWindowObj(className, text, style | WS_CHILD, rect, this, id)) {
    delete control;
    return nullptr;
  }
  return control;
}

void CDialog::CreateTemplateControls() {
  const DialogTemplate* t = Template();
  if (!t) return;
  for (const DialogItemTemplate& item : t->items) {
    CRect ir = item.rect;
    ir.right += ir.left;   // template rectangles are x, y, width, height
    ir.bottom += ir.top;
    MapDialogRect(ir);
    unsigned style = item.style | (item.hidden ? 0u : unsigned(WS_VISIBLE)) | (item.disabled ? unsigned(WS_DISABLED) : 0u);
    CreateControl(item.className, item.text, style, ir, item.id);
  }
}

CRect KeptOnWorkArea(const CRect& r) {
  const CRect work = GetWorkArea();
  // The outer max wins, so a window wider than the work area shows its left edge. On an area from
  // 0 to 1000, a window 300 wide at 900 moves to 700, and one 1200 wide starts at 0.
  const int x = std::max(work.left, std::min(r.left, work.right - r.Width()));
  const int y = std::max(work.top, std::min(r.top, work.bottom - r.Height()));
  return {x, y, x + r.Width(), y + r.Height()};
}

// Centres over the main window if that is alive and visible, otherwise over the work area.
CRect CentredOverMainWindow(CSize size) {
  CRect around = GetWorkArea();
  if (CWinApp* app = CWinApp::Current();
      app && app->m_pMainWnd && CWnd::IsLiveWindow(app->m_pMainWnd) && app->m_pMainWnd->IsWindowVisible())
    around = app->m_pMainWnd->GetWindowRect();
  const int x = around.left + (around.Width() - size.cx) / 2, y = around.top + (around.Height() - size.cy) / 2;
  return KeptOnWorkArea({x, y, x + size.cx, y + size.cy});
}

namespace {
// A new top-level dialog or sheet opens over the program, wholly on the
// screen (its own placing may follow).
void PlaceNewTopLevel(CWnd& w) {
  const CRect r = w.GetWindowRect();
  w.MoveWindow(CentredOverMainWindow({r.Width(), r.Height()}), false);
}
}  // namespace

bool CDialog::CreateFromTemplate(CWnd* parent, bool modal) {
  // Everything left from an earlier run is reset, so that one object can be shown again.
  modal_ = modal;
  ended_ = false;
  result_ = 0;
  parentWindow_ = parent;
  const DialogTemplate* t = Template();
  if (!t) return false;
  CRect r{0, 0, t->rect.Width(), t->rect.Height()};
  MapDialogRect(r);
  // Wide enough for its title bar to show the whole caption.
  if (const auto caption = Measures().captionWidth) r.right = std::max(r.right, caption(t->caption));
  if (!CreateWindowObj(modal ? "#dialog" : "#modeless", t->caption, WS_POPUP, r, nullptr, templateId_)) return false;
  CreateTemplateControls();
  // Placed before WM_INITDIALOG, so that OnInitDialog can still move the window.
  PlaceNewTopLevel(*this);
  SendMessage(WM_INITDIALOG);
  return true;
}

// Makes the dialog a page inside `parent`. `topLeft` is in pixels and so is added after the
// mapping. Without a template the page is an empty one of 100 by 100 units.
bool CDialog::CreateChild(UINT templateId, CWnd* parent, CPoint topLeft) {
  templateId_ = templateId;
  modal_ = ended_ = false;
  result_ = 0;
  parentWindow_ = parent;
  const DialogTemplate* t = Template();
  CRect r{0, 0, t ? t->rect.Width() : 100, t ? t->rect.Height() : 100};
  MapDialogRect(r);
  r.OffsetRect(topLeft.x, topLeft.y);
  if (!CreateWindowObj("#page", t ? t->caption : std::string(), WS_CHILD | WS_VISIBLE, r, parent, templateId))
    return false;
  CreateTemplateControls();
  SendMessage(WM_INITDIALOG);
  return true;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog() ? 1 : 0;
  // Closing the window and pressing Escape both go through OnCancel, so an override of it covers
  // every way of leaving.
  if (message == WM_CLOSE) {
    OnCancel();
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    OnCancel();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

bool CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  // Handlers of the dialog itself come first; the standard OK and Cancel act only if none took the
  // command.
  if (CWnd::OnCommand(wParam, lParam)) return true;
  // Other notifications, such as a change in a field, must not close the dialog, even from a
  // control with the id of OK or Cancel.
  if (HIWORD(wParam) != BN_CLICKED) return false;
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

// Returns -1 if the dialog could not be created.
int CDialog::DoModal() {
  if (!CreateFromTemplate(parentWindow_, true)) return -1;
  // OnInitDialog may already have ended the dialog; then no modal run starts.
  int result = ended_ ? result_ : RunModal(*this);
  // A result given to EndDialog counts before the one the run returned.
  if (ended_) result = result_;
  if (IsWindow()) DestroyWindow();
  return result;
}

bool CDialog::Create(UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  return CreateFromTemplate(parent, false);
}

// The window is not destroyed here. A modal run returns to DoModal, which does that, while a
// modeless dialog is only hidden and stays with its owner.
void CDialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
  if (modal_) {
    if (WindowBackend* b = GetBackend()) b->EndModal(*this, result);
  } else {
    ShowWindow(SW_HIDE);
  }
}

// A dialog may hold windows of its own kinds beside its controls (a strip
// the dialog paints): those are no controls, and only found as windows.
CControl* CDialog::GetDlgItem(UINT id) const { return dynamic_cast<CControl*>(GetDescendantWindow(id)); }

void CDialog::SetDlgItemText(UINT id, std::string_view text) {
  if (CControl* c = GetDlgItem(id)) c->SetWindowText(text);
}

std::string CDialog::GetDlgItemText(UINT id) const {
  CControl* c = GetDlgItem(id);
  return c ? c->GetWindowText() : std::string();
}

void CDialog::SetDlgItemInt(UINT id, int value, bool isSigned) {
  // Unsigned, a value of -1 appears as 4294967295.
  SetDlgItemText(id, isSigned ? std::to_string(value) : std::to_string(unsigned(value)));
}

int CDialog::GetDlgItemInt(UINT id, bool* ok, bool isSigned) const {
  std::string text = GetDlgItemText(id);
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "12" passes, while "12x" and an empty field fail, as does
  // "-5" when unsigned is asked for. Failure returns 0, so only `ok` tells it from a real 0.
  bool good = !text.empty() && end && *end == 0 && (isSigned || v >= 0);
  if (ok) *ok = good;
  return good ? int(v) : 0;
}

void CDialog::CheckDlgButton(UINT id, int state) {
  if (CControl* c = GetDlgItem(id)) c->SetCheck(state);
}

int CDialog::IsDlgButtonChecked(UINT id) const {
  CControl* c = GetDlgItem(id);
  return c ? c->GetCheck() : 0;
}

void CDialog::CheckRadioButton(UINT first, UINT last, UINT checked) {
  // Both ends belong to the range, and ids without a control are passed over.
  for (UINT id = first; id <= last; ++id) CheckDlgButton(id, id == checked ? 1 : 0);
}

// Returns the lowest checked id, or 0 if none is checked.
int CDialog::GetCheckedRadioButton(UINT first, UINT last) const {
  for (UINT id = first; id <= last; ++id)
    if (IsDlgButtonChecked(id)) return int(id);
  return 0;
}

void CDialog::EnableDlgItem(UINT id, bool enable) {
  // Looks for any window, not only a control, so it also reaches windows that GetDlgItem leaves
  // out.
  if (CWnd* w = GetDescendantWindow(id)) w->EnableWindow(enable);
}

void CDialog::ShowDlgItem(UINT id, bool show) {
  if (CWnd* w = GetDescendantWindow(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Acts as a click by the user: the check changes first, so the command handler already reads the
// new state.
void CDialog::ClickButton(UINT id) {
  CControl* c = GetDlgItem(id);
  if (c && IsButtonClass(c->ClassName())) {
    unsigned type = c->GetStyle() & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX) c->SetCheck(c->GetCheck() ? 0 : 1);
    if (type == BS_AUTORADIOBUTTON) CheckAutoRadioButton(*c);
  }
  // The command goes to the control's direct parent, which may be a page further down rather than
  // this dialog.
  CWnd* target = c && c->GetParent() ? c->GetParent() : this;
  target->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

void CheckAutoRadioButton(CControl& button) {
  // The group runs from the nearest control with WS_GROUP at or before the
  // button to the next control with WS_GROUP, in creation order.
  CWnd* parent = button.GetParent();
  if (parent) {
    const std::vector<CWnd*>& kids = parent->Children();
    auto at = std::find(kids.begin(), kids.end(), &button);
    auto first = at;
    while (first != kids.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
    // With R1 (WS_GROUP), R2, R3 and a further control with WS_GROUP, a click on R3 walks back to
    // R1, clears R1 and R2 and stops at the last one.
    for (auto it = first; it != kids.end(); ++it) {
      if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
      // Other controls inside the group keep their state. The cast relies on windows of class
      // "Button" being CControl objects.
      if (*it != &button && IsButtonClass((*it)->ClassName()) && ((*it)->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        static_cast<CControl*>(*it)->SetCheck(0);
    }
  }
  button.SetCheck(1);
}

// ---------------------------------------------------------------- runner

ModalRunner SetModalRunner(ModalRunner runner) {
  ModalRunner old = std::move(State().runner);
  State().runner = std::move(runner);
  return old;
}

int RunModalDefault(CDialog& dialog) {
  if (WindowBackend* b = GetBackend()) return b->RunModal(dialog);
  // With nothing to run a message loop the dialog is cancelled at once instead of waiting for
  // ever.
  dialog.EndDialog(IDCANCEL);
  return IDCANCEL;
}

int RunModal(CDialog& dialog) {
  const KeyCaptureSuspended keys;  // a dialog a run's key poll opened takes its keys
  PopAllToolTips();                // no tip stays over the dialog
  if (State().runner) {
    ModalRunner runner = State().runner;  // the runner may replace itself
    int result = runner(dialog);
    // A runner may return without ending the dialog; its value then becomes the result. If the
    // dialog was ended already, that earlier result stands.
    if (!dialog.IsEnded()) dialog.EndDialog(result);
    return dialog.Result();
  }
  return RunModalDefault(dialog);
}

// ---------------------------------------------------------------- sheets

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId), captionId_(captionId) {}

void CPropertyPage::SetModified(bool changed) {
  modified_ = changed;
  // Clearing the flag does not turn Apply off, because other pages may still hold changes.
  if (sheet_ && changed) sheet_->ApplyEnabled(true);
}

std::string CPropertyPage::Caption() const {
  if (captionId_) {
    std::string s = LoadString(captionId_);
    if (!s.empty()) return s;
  }
  const DialogTemplate* t = Template();
  return t ? t->caption : std::string();
}

CPropertySheet::CPropertySheet(std::string_view caption, CWnd* parent, int startPage)
    : CDialog(0, parent), caption_(caption), active_(startPage) {}

// The sheet keeps a bare pointer, so the page must live as long as the sheet uses it.
void CPropertySheet::AddPage(CPropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < int(pages_.size()) ? pages_[index] : nullptr;
}

bool CPropertySheet::BuildSheet(CWnd* parent, bool modal, bool child, const CRect* rect) {
  modal_ = modal;
  ended_ = false;
  parentWindow_ = parent;
  // The sheet is as large as its largest page, plus tabs and the button row.
  CSize page{0, 0};
  for (CPropertyPage* p : pages_)
    if (const DialogTemplate* t = p->Template()) {
      // Each page is measured with the font and widening of its own template.
      CRect r{0, 0, t->rect.Width(), t->rect.Height()};
      p->MapDialogRect(r);
      page.cx = std::max(page.cx, r.Width());
      page.cy = std::max(page.cy, r.Height());
    }
  // OK, Cancel, Apply and Help along the bottom, right-aligned.
  const int buttonW = 75, buttonH = 23, gap = 6, buttonsW = 4 * (buttonW + gap) + 8;
  const int tabs = wizard_ ? 4 : 28, buttons = child ? 0 : 36;
  // A page of 300 by 200 pixels with tabs gives a width of max(316, 332) = 332, set by the
  // buttons, and a height of 200 + 28 + 36 + 16 = 280.
  CRect r = rect ? *rect : CRect{0, 0, std::max(page.cx + 16, buttonsW), page.cy + tabs + buttons + 16};
  if (!CreateWindowObj(child ? "#childsheet" : "#sheet", caption_, child ? WS_CHILD | WS_VISIBLE : WS_POPUP, r,
                       child ? parent : nullptr, 0))
    return false;
  if (!wizard_)
    if (CControl* tabControl = CreateControl("SysTabControl32", "", WS_VISIBLE | WS_TABSTOP,
                                             CRect{8, 4, std::max(108, r.Width() - 8), tabs}, AFX_IDC_TAB_CONTROL))
      for (CPropertyPage* p : pages_) tabControl->AddString(p->Caption());
  if (wizard_ && !child) {
    // Back, then Next and Finish in one place, Cancel and Help.
    const int w = buttonW, h = buttonH, y = r.Height() - h - 8, x = r.Width() - buttonsW + gap;
    auto button = [&](UINT id, const char* label, int slot, unsigned style) {
      CreateControl("Button", label, style | WS_TABSTOP, CRect{x + slot * (w + gap), y, x + slot * (w + gap) + w, y + h},
                    id);
    };
    button(ID_WIZBACK, "< &Back", 0, WS_VISIBLE | BS_PUSHBUTTON);
    button(ID_WIZNEXT, "&Next >", 1, WS_VISIBLE | BS_DEFPUSHBUTTON);
    // Created hidden in the same slot as Next; SetWizardButtons lets one of the two show at a
    // time.
    button(ID_WIZFINISH, "Finish", 1, BS_DEFPUSHBUTTON);
    button(IDCANCEL, "Cancel", 2, WS_VISIBLE | BS_PUSHBUTTON);
    button(IDHELP, "Help", 3, WS_VISIBLE | BS_PUSHBUTTON);
    // Set before the first page is activated, so that its OnSetActive can choose other buttons.
    SetWizardButtons(PSWIZB_NEXT);
  } else if (!child) {
    int w = buttonW, h = buttonH, y = r.Height() - h - 8, x = r.Width() - buttonsW + gap;
    const UINT ids[] = {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP};
    const char* labels[] = {"OK", "Cancel", "&Apply", "Help"};
    for (int i = 0; i < 4; ++i)
      CreateControl("Button", labels[i], WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                    CRect{x + i * (w + gap), y, x + i * (w + gap) + w, y + h}, ids[i]);
    ApplyEnabled(false);
  }
  if (active_ < 0 || active_ >= int(pages_.size())) active_ = 0;
  // Here the page to show is already the active one, so no page is asked to give way.
  SetActivePage(active_);
  // Only a free-standing sheet of computed size is centred; a child or a given rectangle keeps its
  // place.
  if (!child && !rect) PlaceNewTopLevel(*this);
  SendMessage(WM_INITDIALOG);
  return true;
}

bool CPropertySheet::SetActivePage(int index) {
  CPropertyPage* next = GetPage(index);
  if (!next) return false;
  CPropertyPage* current = GetPage(active_);
  if (current && current != next && current->IsWindow()) {
    // Asked before anything changes, so a page that refuses stays visible and active.
    if (!current->OnKillActive()) return false;
    current->ShowWindow(SW_HIDE);
  }
  active_ = index;
  if (!next->IsWindow()) {
    // A page is built when it is first shown.
    const DialogTemplate* t = next->Template();
    CRect r{0, 0, t ? t->rect.Width() : 100, t ? t->rect.Height() : 100};
    next->MapDialogRect(r);
    // Moves the page below the tab strip, by the same 28 or 4 pixels BuildSheet allowed for it.
    r.OffsetRect(8, wizard_ ? 4 : 28);
    if (!next->CreateWindowObj("#page", next->Caption(), WS_CHILD | WS_VISIBLE, r, this, 0)) return false;
    next->CreateTemplateControls();
    next->SendMessage(WM_INITDIALOG);
  }
  // Keeps the tab in step when the program, not a click, changes the page. A wizard has no tabs.
  if (CControl* tabs = Tabs()) tabs->SetCurSel(index);
  next->ShowWindow(SW_SHOW);
  next->SyncNative(NativeChange::Activate);
  // Runs at each showing, whereas WM_INITDIALOG reaches a page once, when its window is made.
  next->OnSetActive();
  // A wizard's page takes the keyboard at its first field (unless the page
  // chose one itself), so that the user types the answer at once.
  if (wizard_) {
    CWnd* focus = CWnd::GetFocus();
    if (!focus || focus->GetParent() != next)
      for (CWnd* c : next->Children())
        if ((c->GetStyle() & WS_TABSTOP) && c->IsWindowVisible() && c->IsWindowEnabled()) {
          c->SetFocus();
          break;
        }
  }
  return true;
}

bool CPropertySheet::CreateChild(CWnd* parent, const CRect& rect) { return BuildSheet(parent, false, true, &rect); }

int CPropertySheet::DoModal() {
  if (!BuildSheet(parentWindow_, true, false, nullptr)) return -1;
  int result = ended_ ? result_ : RunModal(*this);
  if (ended_) result = result_;
  if (IsWindow()) DestroyWindow();
  return result;
}

// Takes the path of the Cancel button, so that closing or Escape also reaches the pages' OnCancel.
void CPropertySheet::OnCancel() { OnCommand(MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

void CPropertySheet::ApplyEnabled(bool on) {
  if (CControl* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(on);
}

bool CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  if (CWnd::OnCommand(wParam, lParam)) return true;
  switch (id) {
    case IDOK:
      // Only the page on view can refuse. The command then still counts as handled, and the sheet
      // stays open.
      if (CPropertyPage* p = GetActivePage(); p && p->IsWindow() && !p->OnKillActive()) return true;
      // Pages never shown have no window and so nothing to apply.
      for (CPropertyPage* p : pages_)
        if (p->IsWindow()) p->OnApply();
      EndDialog(IDOK);
      return true;
    case IDCANCEL:
      for (CPropertyPage* p : pages_)
        if (p->IsWindow()) p->OnCancel();
      EndDialog(IDCANCEL);
      return true;
    case ID_WIZBACK:
    case ID_WIZNEXT:
      if (CPropertyPage* p = GetActivePage(); wizard_ && p)
        WizardStep(id == ID_WIZBACK ? p->OnWizardBack() : p->OnWizardNext(), id == ID_WIZBACK ? -1 : 1);
      return true;
    case ID_WIZFINISH:
      // The page is first asked to give way and only then to finish; a refusal at either point
      // keeps the wizard open.
      if (CPropertyPage* p = GetActivePage(); wizard_ && p && p->OnKillActive() && p->OnWizardFinish())
        EndDialog(int(ID_WIZFINISH));
      return true;
    case ID_APPLY_NOW:
      for (CPropertyPage* p : pages_)
        if (p->IsWindow()) {
          p->OnApply();
          p->modified_ = false;
        }
      ApplyEnabled(false);
      return true;
    default:
      return false;
  }
}

void CPropertySheet::SetWizardButtons(unsigned flags) {
  if (CControl* back = GetDlgItem(ID_WIZBACK)) back->EnableWindow((flags & PSWIZB_BACK) != 0);
  const bool finish = (flags & PSWIZB_FINISH) != 0;
  CControl* next = GetDlgItem(ID_WIZNEXT);
  CControl* end = GetDlgItem(ID_WIZFINISH);
  // Enter presses the one of Next and Finish that shows.
  CControl* shown = finish ? end : next;
  CControl* hidden = finish ? next : end;
  // The hidden button gives up the default style, so that there is just one default button.
  if (hidden) {
    hidden->ShowWindow(SW_HIDE);
    hidden->ModifyStyle(BS_TYPEMASK, BS_PUSHBUTTON);
  }
  if (shown) {
    shown->ModifyStyle(BS_TYPEMASK, BS_DEFPUSHBUTTON);
    shown->ShowWindow(SW_SHOW);
  }
  if (next) next->EnableWindow((flags & PSWIZB_NEXT) != 0);
}

void CPropertySheet::WizardStep(LRESULT choice, int direction) {
  // The page's answer decides: -1 stays, 0 goes to the neighbour in `direction`, and anything else
  // names a page by its template id.
  if (choice == -1) return;
  int index = active_ + direction;
  if (choice != 0) {
    index = -1;
    for (int i = 0; i < int(pages_.size()); ++i)
      if (pages_[size_t(i)]->TemplateId() == UINT(choice)) index = i;
  }
  // An unknown id, or a step beyond the first or last page, leaves the wizard where it is.
  if (index >= 0 && index < int(pages_.size())) SetActivePage(index);
}

CControl* CPropertySheet::Tabs() const { return GetDlgItem(AFX_IDC_TAB_CONTROL); }

LRESULT CPropertySheet::OnNotify(WPARAM, LPARAM lParam) {
  // A tab clicked: its page shows, unless the page shown refuses to go;
  // then its tab stays chosen.
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  CControl* tabs = Tabs();
  // SetActivePage does the switching inside this condition, so it must stay last, behind the
  // checks on sender and code.
  if (hdr && tabs && hdr->hwndFrom == tabs && hdr->code == TCN_SELCHANGE && !SetActivePage(tabs->GetCurSel()))
    tabs->SetCurSel(active_);
  return 0;
}

}  // namespace kv::platform
